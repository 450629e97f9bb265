// The Windows side of child_start.h.
#include <windows.h>

#include <cwchar>

#include "child_start.h"

namespace {

// The name of "NAME=VALUE" ("=C:=C:\..." entries start with '=').
std::wstring name_of(const std::wstring& entry) {
    // When the entry begins with '=', the search for '=' starts at index 1, so "=C:=C:\dir" gets
    // the name "=C:" rather than an empty name.
    return entry.substr(0, entry.find(L'=', entry.empty() || entry[0] != L'=' ? 0 : 1));
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    // The last argument TRUE ignores case, so "Path" and "PATH" are the same name.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// One argument as CommandLineToArgvW and the C runtime read it back: quoted
// when it is empty or holds a blank or a quote; backslashes doubled only
// before a quote (or the closing quote).
void append_quoted(std::wstring* line, const std::wstring& arg) {
    // An argument with no blank, tab, newline, vertical tab or quote goes in as it is, backslashes
    // included, since backslashes not followed by a quote are read literally.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        *line += arg;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes before a quote is doubled and one more is added to escape the
        // quote, so a\"b becomes a\\\"b inside the quotes. Before any other character the run is
        // copied unchanged.
        line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        *line += c;
    }
    line->append(2 * backslashes, L'\\');
    *line += L'"';
}

}  // namespace

std::wstring wide_text(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    UINT code_page = CP_UTF8;
    // This first call only measures the length. Failing under MB_ERR_INVALID_CHARS means the bytes
    // are not valid UTF-8, so the ANSI code page is used instead.
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) {
        code_page = CP_ACP;
        n = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    }
    // If both measurements fail, the result is empty.
    std::wstring result(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(code_page, 0, text.data(), size, &result[0], n);
    return result;
}

std::wstring command_line_of(const std::vector<std::string>& argv) {
    std::wstring line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += L' ';
        append_quoted(&line, wide_text(argv[i]));
    }
    return line;
}

std::wstring environment_block_with(const std::vector<std::string>& entries) {
    std::vector<std::wstring> added;
    for (const std::string& e : entries) added.push_back(wide_text(e));
    std::wstring block;
    // If no environment is returned, the block holds only the added entries.
    if (wchar_t* current = GetEnvironmentStringsW()) {
        // Each entry ends with its own null, and an empty entry, the second null, ends the block.
        for (const wchar_t* p = current; *p; p += wcslen(p) + 1) {
            std::wstring entry = p;
            bool replaced = false;
            for (const std::wstring& a : added) replaced = replaced || same_name(name_of(entry), name_of(a));
            if (!replaced) block += entry + L'\0';
        }
        FreeEnvironmentStringsW(current);
    }
    for (const std::wstring& a : added) block += a + L'\0';
    // The extra null closes the block, since each entry already ends with one.
    return block + L'\0';
}
