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

#include "test_support.h"

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
    return w;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it is empty or holds a space, a tab or a quote; backslashes
// doubled only before a quote (or the closing quote).
void append_quoted(std::wstring* line, const std::wstring& arg) {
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
        if (c == L'"') {
            line->append(2 * backslashes + 1, L'\\');
        } else {
            line->append(backslashes, L'\\');
        }
        backslashes = 0;
        *line += c;
    }
    line->append(2 * backslashes, L'\\');
    *line += L'"';
}

std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += L' ';
        append_quoted(&line, wide(argv[i]));
    }
    return line;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring name_of(const std::wstring& entry) {
    // "=C:=C:\..." entries start with '=': the name runs to the second '='.
    size_t eq = entry.find(L'=', entry.empty() || entry[0] != L'=' ? 0 : 1);
    return entry.substr(0, eq);
}

// The test's environment with "NAME=VALUE" entries added or replaced (names
// compared without case, as Windows does), as a CreateProcessW block.
std::wstring environment_block(const std::vector<std::string>& env) {
    std::vector<std::wstring> added;
    for (const std::string& e : env) added.push_back(wide(e));
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry = p;
            bool replaced = false;
            for (const std::wstring& a : added) replaced = replaced || same_name(name_of(entry), name_of(a));
            if (!replaced) entries.push_back(entry);
        }
        FreeEnvironmentStringsW(block);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    std::wstring result;
    for (const std::wstring& e : entries) {
        result += e;
        result += L'\0';
    }
    result += L'\0';
    return result;
}

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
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
    std::wstring line = command_line(argv);
    std::wstring environment = environment_block(env);
    std::wstring directory = wide(cwd);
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

ProcessResult run_process(const ProcessSpec& request) {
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
