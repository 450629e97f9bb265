/*
 * Implements the shared helper contract: it tells which helper a command line starts, and it
 * builds, fills and recognizes the temporary names "<dir>.<name>.XXXXXX". A helper builds the
 * pattern first and then replaces its six X's from bytes; is_helper_temp_name checks the same
 * shape on a directory entry.
 */
#include "helper_contract.h"

#include <cstring>
#include <initializer_list>

namespace {

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_letter_or_digit(char c) { return c != '\0' && std::strchr(kLetters, c) != nullptr; }

}  // namespace

const char* helper_of_command(const char* line, const char** arguments) {
    for (const char* helper : {DECODER_NAME, CONVERTER_NAME, DELETER_NAME}) {
        size_t length = std::strlen(helper);
        // The space must follow the name directly, so "del" does not match "delete x", and a bare
        // "del" is not taken.
        if (std::strncmp(line, helper, length) == 0 && line[length] == ' ') {
            if (arguments) *arguments = line + length + 1;
            return helper;
        }
    }
    return nullptr;
}

int helper_temp_pattern(const char* path, size_t dir_length, char* temp, size_t size) {
    size_t name_length = std::strlen(path + dir_length);
    // "." NAME "." XXXXXX and the terminator.
    if (dir_length + name_length + 2 + HELPER_TEMP_SUFFIX_LENGTH + 1 > size) return -1;
    char* p = temp;
    std::memcpy(p, path, dir_length);
    p += dir_length;
    *p++ = '.';
    std::memcpy(p, path + dir_length, name_length);
    p += name_length;
    *p++ = '.';
    std::memset(p, 'X', HELPER_TEMP_SUFFIX_LENGTH);
    p[HELPER_TEMP_SUFFIX_LENGTH] = '\0';
    return 0;
}

void helper_temp_fill(char* temp, const unsigned char bytes[HELPER_TEMP_SUFFIX_LENGTH]) {
    char* x = temp + std::strlen(temp) - HELPER_TEMP_SUFFIX_LENGTH;
    // Each byte picks one of the 62 letters and digits, modulo 62; byte 64 gives index 2, 'C'.
    for (int i = 0; i < HELPER_TEMP_SUFFIX_LENGTH; ++i) x[i] = kLetters[bytes[i] % 62];
}

bool is_helper_temp_name(const char* entry, const char* name) {
    size_t length = std::strlen(name);
    if (std::strlen(entry) != length + 2 + HELPER_TEMP_SUFFIX_LENGTH || entry[0] != '.' ||
        std::strncmp(entry + 1, name, length) != 0 || entry[length + 1] != '.')
        return false;
    // The length test has already fixed the suffix at six characters, and each must be a letter or
    // digit.
    for (const char* x = entry + length + 2; *x != '\0'; ++x)
        if (!is_letter_or_digit(*x)) return false;
    return true;
}
