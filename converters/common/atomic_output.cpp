/*
 * Holds the steps both platform sides share: atomic_output_open starts with
 * atomic_output_take_name, the temporary pattern is built from the kept final_path, and writes
 * loop until every byte is taken.
 */
#include "atomic_output.h"

#include <cerrno>
#include <cstring>

#include "atomic_output_parts.h"
#include "file_io.h"
#include "helper_contract.h"

int atomic_output_take_name(AtomicOutput* out, const char* path, ToolError* error) {
    out->fd = -1;
    out->kind = 0;
    out->temp_path[0] = '\0';
    out->final_path[0] = '\0';
    size_t len = std::strlen(path);
    // The 16 spare bytes leave room for what the temporary name adds to final_path; an empty name
    // fails here before path[len - 1] is read.
    if (len == 0 || len + 16 > sizeof out->final_path) return tool_fail_errno(error, ENAMETOOLONG);
    std::memcpy(out->final_path, path, len + 1);
    if (std::strchr(kAtomicOutputSeparators, path[len - 1]) != nullptr) return tool_fail_errno(error, EISDIR);
    return 0;
}

size_t atomic_output_dir_length(const char* path) {
    size_t dir_len = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (std::strchr(kAtomicOutputSeparators, path[i]) != nullptr) dir_len = i + 1;
    return dir_len;
}

void atomic_output_temp_pattern(AtomicOutput* out) {
    // The name's length was checked: this fits.
    const char* path = out->final_path;
    helper_temp_pattern(path, atomic_output_dir_length(path), out->temp_path, sizeof out->temp_path);
}

int atomic_output_write(AtomicOutput* out, const void* data, size_t size, ToolError* error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        int64_t n = fd_write(out->fd, p, size);
        if (n < 0) return tool_fail_errno(error, errno);
        // A write that takes no bytes would loop forever, so it counts as EIO.
        if (n == 0) return tool_fail_errno(error, EIO);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}
