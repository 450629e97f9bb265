// Running programs for the tests, on Windows: CreateProcessW with the
// arguments quoted as the C runtime splits them again, standard files as
// inheritable handles, and TerminateProcess for the watchdog. There are no
// file-size limits (file_size_limit is ignored) and no signals.
// GetProcessMemoryInfo is kernel32's K32GetProcessMemoryInfo (PSAPI_VERSION 2).
#include <windows.h>
#include <psapi.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "child_start.h"
#include "test_support.h"

namespace {

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide_text(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void close_all(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles)
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Starts argv in cwd with the given standard files, which it closes;
// the process handle, or null with *error set.
HANDLE start(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env,
             HANDLE in, HANDLE out, HANDLE err, DWORD flags, std::string* error) {
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        *error = "cannot open the standard files: error " + std::to_string(GetLastError());
        close_all({in, out, err});
        return nullptr;
    }
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    std::wstring line = command_line_of(argv);
    std::wstring environment = environment_block_with(env);
    std::wstring directory = wide_text(cwd);
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, flags | CREATE_UNICODE_ENVIRONMENT,
                                  &environment[0], directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    DWORD start_error = started ? 0 : GetLastError();
    close_all({in, out, err});
    if (!started) {
        *error = "CreateProcessW failed: error " + std::to_string(start_error);
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for the process, ending it after timeout_seconds when that is above
// 0, and closes its handle.
Waited finish(HANDLE process, double timeout_seconds) {
    Waited result;
    DWORD limit = timeout_seconds > 0 ? static_cast<DWORD>(timeout_seconds * 1000) : INFINITE;
    if (WaitForSingleObject(process, limit) == WAIT_TIMEOUT) {
        result.timed_out = true;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) result.exit_code = static_cast<int>(code);
    PROCESS_MEMORY_COUNTERS memory;
    if (GetProcessMemoryInfo(process, &memory, sizeof memory))
        result.max_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    CloseHandle(process);
    return result;
}

// The processes spawn_process started, until wait_process: their open
// handle also keeps their id from going to another process meanwhile.
std::map<int, HANDLE> g_spawned;

}  // namespace

ProcessResult run_process(const ProcessLaunch& request) {
    ProcessResult result;
    ScratchDir io;
    const std::string in_path = io / "in", out_path = io / "out", err_path = io / "err";
    if (request.stdin_bytes) write_file(in_path, *request.stdin_bytes);
    std::string error;
    HANDLE process = start(request.argv, request.cwd, request.env,
                           inheritable(request.stdin_bytes ? in_path : "NUL", GENERIC_READ, OPEN_EXISTING),
                           inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS),
                           inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS), 0, &error);
    if (!process) {
        result.err = "run_process: " + error + "\n";
        return result;
    }
    static_cast<Waited&>(result) = finish(process, request.timeout_seconds);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

int spawn_process(const std::vector<std::string>& argv, const std::string& cwd) {
    HANDLE err = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        err = inheritable("NUL", GENERIC_WRITE, OPEN_EXISTING);
    std::string error;
    HANDLE process = start(argv, cwd, {}, inheritable("NUL", GENERIC_READ, OPEN_EXISTING),
                           inheritable("NUL", GENERIC_WRITE, OPEN_EXISTING), err, CREATE_NEW_PROCESS_GROUP, &error);
    if (!process) return -1;
    int pid = static_cast<int>(GetProcessId(process));
    g_spawned[pid] = process;
    return pid;
}

Waited wait_process(int pid, double timeout_seconds) {
    auto spawned = g_spawned.find(pid);
    if (spawned == g_spawned.end()) return Waited();
    HANDLE process = spawned->second;
    g_spawned.erase(spawned);
    return finish(process, timeout_seconds);
}
