#include <windows.h>

#include <cerrno>
#include <cstring>

#include "work_directory_lock.h"

namespace {

HANDLE g_lock = INVALID_HANDLE_VALUE;

}  // namespace

// A lock file opened without sharing and deleted when its last handle
// closes. The handle is inheritable, so every command of the run (the
// interpreter and the helper it starts) holds it too: a second run's open
// fails with a sharing violation while any process of this run lives, and
// nothing is left once they have all ended.
int lock_work_directory(ToolError* error) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE lock = CreateFileW(L".frametools-lock", GENERIC_READ | GENERIC_WRITE | DELETE, 0, &inherit, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        g_lock = lock;  // open for the life of the run: that is the lock
        return 0;
    }
    DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION)
        return tool_fail_code(error, EWOULDBLOCK, "another run is using this directory");
    int errnum = code == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return tool_fail_code(error, errnum, "cannot lock this directory against a second run: %s", std::strerror(errnum));
}

void unlock_work_directory() {
    if (g_lock != INVALID_HANDLE_VALUE) CloseHandle(g_lock);
    g_lock = INVALID_HANDLE_VALUE;
}

bool work_directory_removed() { return false; }
