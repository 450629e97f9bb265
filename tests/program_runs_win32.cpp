/*
 * The Windows side of the harness: CRLF console text, a lock file held open without sharing,
 * batch-file decoys, and a PATH built from the system directory. Lock handles live in g_locks, and
 * callers hold an index into it.
 */
#include <windows.h>

#include <vector>

#include "program_runs.h"

namespace {

// Released slots become INVALID_HANDLE_VALUE and are never reused, so the indices callers hold
// stay stable.
std::vector<HANDLE> g_locks;

}  // namespace

std::string as_console_text(const std::string& text) {
    std::string crlf;
    for (char c : text) {
        // Every LF becomes CR LF, so "a\nb\n" turns into "a\r\nb\r\n".
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The lock file a run keeps open without sharing (work_directory_lock_win32.cpp).
int hold_directory_lock(const std::string& dir) {
    std::string path = dir + "\\.frametools-lock";
    // Share mode 0 makes every other open of the file fail while this handle lives.
    // Delete-on-close removes the file once the handle is released.
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock == INVALID_HANDLE_VALUE) return -1;
    g_locks.push_back(lock);
    return static_cast<int>(g_locks.size() - 1);
}

void release_directory_lock(int lock) {
    CloseHandle(g_locks[static_cast<size_t>(lock)]);
    g_locks[static_cast<size_t>(lock)] = INVALID_HANDLE_VALUE;
}

// A batch file: cmd finds NAME.bat where it would find NAME.exe.
void write_decoy(const std::string& dir, const std::string& name, const std::string& marker) {
    write_file(dir + "\\" + name + ".bat", "@echo off\r\ntype nul > \"" + marker + "\"\r\nexit /b 1\r\n");
}

std::string path_with_first(const std::string& dir) {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    std::string sys(system, n);
    // The system directory's parent is added too, so C:\Windows\System32 also brings in
    // C:\Windows.
    return dir + ";" + sys + ";" + sys.substr(0, sys.find_last_of('\\'));
}
