/*
 * Wraps each platform operation declared in work_files_platform.h so that its failure reaches the
 * caller as a ToolError. Each *_impl reports failure as -1 or null with errno set. Its wrapper
 * passes that errno at once to tool_fail_errno, before any other call can change it. The
 * int-returning wrappers then return whatever tool_fail_errno returns. file_kind_text only turns a
 * FileKind into the words used in messages.
 */
#include "work_files.h"

#include <cerrno>

#include "work_files_platform.h"

const char* file_kind_text(FileKind kind) {
    switch (kind) {
        case FileKind::Missing: return "missing";
        case FileKind::Regular: return "a regular file";
        case FileKind::Directory: return "a directory";
        case FileKind::Symlink: return "a symbolic link";
        case FileKind::Fifo: return "a FIFO";
        case FileKind::Device: return "a device";
        case FileKind::Other: return "a special file";
    }
    // Reached only for a value outside the listed enumerators, such as an int cast to FileKind; it
    // also gives the function a return on every path.
    return "a special file";
}

// The platform's operations, with the failure told as a ToolError.

int probe_file(const char* name, FileProbe* probe, ToolError* error) {
    // errno is read right after the failing call, so it is still the platform's own code for this
    // failure.
    return probe_file_impl(name, probe) == 0 ? 0 : tool_fail_errno(error, errno);
}

FILE* open_for_reading(const char* name, ToolError* error) {
    FILE* file = open_for_reading_impl(name);
    if (!file) tool_fail_errno(error, errno);
    return file;
}

FILE* open_for_rewrite(const char* name, ToolError* error) {
    FILE* file = open_for_rewrite_impl(name);
    if (!file) tool_fail_errno(error, errno);
    return file;
}

// On failure *own has already been reset by the platform code, so the caller must not reuse its
// old identity.
FILE* open_own_file(const char* name, FileProbe* own, ToolError* error) {
    FILE* file = open_own_file_impl(name, own);
    if (!file) tool_fail_errno(error, errno);
    return file;
}

int cut_at_position(FILE* file, ToolError* error) {
    return cut_at_position_impl(file) == 0 ? 0 : tool_fail_errno(error, errno);
}

int remove_name(const char* name, ToolError* error) {
    return remove_name_impl(name) == 0 ? 0 : tool_fail_errno(error, errno);
}

int read_file_start(const char* name, uint8_t* bytes, int count, ToolError* error) {
    return read_file_start_impl(name, bytes, count) == 0 ? 0 : tool_fail_errno(error, errno);
}
