// The Windows side of farm_process.h.
//
// A child is started with CreateProcessW, its command line quoted as the C
// runtime splits it again, and the inheritable handles passed on (its
// standard files, and the directory lock, which it holds with us as on
// POSIX). A child of its own group (CREATE_NEW_PROCESS_GROUP) is also put in
// a job object before it runs, so that what it starts (the program, its
// interpreter and helpers) can be ended with it: Windows has no signal that
// reaches a process group but the console's Ctrl-Break. Such a child has
// ended when its group has: what is left of the job when the child ends is
// ended with it (see reap).
//
// How a child ended: its exit code, but Ctrl-C's status (0xC000013A) counts
// as SIGINT, and an exception that ended it (an access violation, a stack
// overflow...) as the signal POSIX would have ended it with, so that a
// program that crashed is tried again as one killed on POSIX is.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "child_start.h"
#include "farm_process.h"

const char kNullDevice[] = "NUL";

namespace {

constexpr DWORD kControlCExit = 0xC000013AUL;
constexpr DWORD kKilledExit = 1;  // TerminateProcess's status for a child ended outright

// A standard file for the child: a file made new (or the null device), or
// an inheritable copy of ours.
HANDLE child_file(const std::string& path, DWORD access, int ours) {
    if (path.empty()) {
        HANDLE copy = nullptr;
        HANDLE mine = GetStdHandle(ours);
        if (mine == nullptr || mine == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), mine, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            return nullptr;  // none, as we have none
        return copy;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const bool device = path == kNullDevice;
    return CreateFileW(wide_text(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, device || access == GENERIC_READ ? OPEN_EXISTING : CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | (device ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

void close_file(HANDLE h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Starts argv with the given standard files. 0 with *process, or the
// system's error code.
DWORD start(const std::vector<std::string>& argv, const std::string& cwd, const std::wstring* environment,
            HANDLE files[3], DWORD flags, PROCESS_INFORMATION* process) {
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = files[0];
    startup.hStdOutput = files[1];
    startup.hStdError = files[2];
    std::wstring application = wide_text(argv[0]), line = command_line_of(argv), directory = wide_text(cwd);
    std::wstring block = environment ? *environment : std::wstring();
    ZeroMemory(process, sizeof *process);
    if (!CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE, flags | CREATE_UNICODE_ENVIRONMENT,
                        environment ? &block[0] : nullptr, cwd.empty() ? nullptr : directory.c_str(), &startup,
                        process))
        return GetLastError();
    return 0;
}

// The system's error number too: many have no errno of their own.
int start_failed(const std::string& program, DWORD code, ToolError* error) {
    SetLastError(code);
    int errnum = tool_last_errno();
    return tool_fail_code(error, errnum, "cannot start %s: %s (Windows error %lu)", program.c_str(),
                          std::strerror(errnum), static_cast<unsigned long>(code));
}

void fill_end(HANDLE process, ChildEnd* end) {
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    end->ended = true;
    switch (code) {
        case kControlCExit: end->signal = SIGINT; break;
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_IN_PAGE_ERROR: end->signal = SIGSEGV; break;
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION: end->signal = SIGILL; break;
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION: end->signal = SIGFPE; break;
        case 0xC0000409UL: end->signal = SIGABRT; break;  // STATUS_STACK_BUFFER_OVERRUN: a fast fail
        default: end->exit_code = static_cast<int>(code);
    }
}

// Ends what is left in the job and waits a few seconds for it to be gone.
void end_job(HANDLE job) {
    for (int i = 0; i < 500; ++i) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr) ||
            accounting.ActiveProcesses == 0)
            return;
        if (i == 0) TerminateJobObject(job, kKilledExit);
        Sleep(10);
    }
}

// Once it has ended: what it left running of its group goes with it (a
// helper that a Ctrl-C caught as it started, which Wine can leave hanging
// for ever), so that nothing of the run outlives framefarm, holding the
// directory's lock or a scratch directory; then its handles go.
void reap(Child* child, ChildEnd* end) {
    fill_end(child->handle, end);
    CloseHandle(child->handle);
    child->handle = nullptr;
    if (child->job) {
        end_job(child->job);
        CloseHandle(child->job);
        child->job = nullptr;
    }
}

// Framefarm waits for the program that runs in its place: Ctrl-C and
// Ctrl-Break reach the program too, which decides how the run ends.
BOOL WINAPI leave_stop_to_program(DWORD) { return TRUE; }

}  // namespace

int start_child(const ChildLaunch& launch, Child* child, ToolError* error) {
    HANDLE files[3] = {child_file(kNullDevice, GENERIC_READ, STD_INPUT_HANDLE),
                       child_file(launch.stdout_path, GENERIC_WRITE, STD_OUTPUT_HANDLE),
                       child_file(launch.stderr_path, GENERIC_WRITE, STD_ERROR_HANDLE)};
    for (int i = 0; i < 3; ++i) {
        const std::string& path = i == 0 ? std::string(kNullDevice) : i == 1 ? launch.stdout_path : launch.stderr_path;
        if (files[i] == INVALID_HANDLE_VALUE) {
            int rc = tool_fail_code(error, tool_last_errno(), "cannot open %s for %s", path.c_str(),
                                    launch.argv[0].c_str());
            for (HANDLE h : files) close_file(h);
            return rc;
        }
    }
    std::wstring environment = environment_block_with(launch.env);
    DWORD flags = launch.own_group ? CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED : 0;
    PROCESS_INFORMATION process;
    DWORD code = start(launch.argv, launch.cwd, launch.env.empty() ? nullptr : &environment, files, flags, &process);
    for (HANDLE h : files) close_file(h);
    if (code != 0) return start_failed(launch.argv[0], code, error);
    *child = Child{};
    child->id = static_cast<long>(process.dwProcessId);
    child->handle = process.hProcess;
    child->own_group = launch.own_group;
    if (launch.own_group) {
        // Without a job (a system that refuses one) it is ended alone.
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (job && AssignProcessToJobObject(job, process.hProcess))
            child->job = job;
        else
            close_file(job);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    return 0;
}

void poll_child(Child* child, ChildEnd* end) {
    *end = ChildEnd{};
    if (child->handle && WaitForSingleObject(child->handle, 0) == WAIT_OBJECT_0) reap(child, end);
}

void wait_child(Child* child, ChildEnd* end) {
    *end = ChildEnd{};
    if (child->handle && WaitForSingleObject(child->handle, INFINITE) == WAIT_OBJECT_0) reap(child, end);
}

// Ctrl-C and Ctrl-Break ask a group of its own with Ctrl-Break (Windows
// sends no Ctrl-C to a single group), or with Ctrl-C where Ctrl-Break
// cannot be sent (Wine 8 sends only Ctrl-C to a group, and only to the
// process that leads it: there the worker stops when its program has ended,
// or is ended with its job a second later); anything else, or where there
// is no console to send on, ends it outright.
void signal_child(const Child& child, int signal_number) {
    const DWORD group = static_cast<DWORD>(child.id);
    if ((signal_number == SIGINT || signal_number == SIGBREAK) && child.own_group &&
        (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group) || GenerateConsoleCtrlEvent(CTRL_C_EVENT, group)))
        return;
    kill_child(child);
}

// The child, and the whole job when there is one, with a few seconds for
// its processes to be gone: their current directories (a worker's scratch)
// can be removed only then.
void kill_child(const Child& child) {
    if (child.handle) TerminateProcess(child.handle, kKilledExit);
    if (child.job) end_job(child.job);
}

int worker_stop_signal(int requested) { return requested; }

void nap(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

int processor_count() {
    DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (n == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        n = info.dwNumberOfProcessors;
    }
    return n > 0 ? static_cast<int>(n) : 1;
}

// Windows cannot replace a process: the program runs beside framefarm with
// the same standard files, and framefarm ends with its status.
void run_in_place(const std::vector<std::string>& argv, ToolError* error) {
    HANDLE files[3] = {child_file("", 0, STD_INPUT_HANDLE), child_file("", 0, STD_OUTPUT_HANDLE),
                       child_file("", 0, STD_ERROR_HANDLE)};
    SetConsoleCtrlHandler(leave_stop_to_program, TRUE);  // a handler, not "ignore": the child does not inherit it
    std::fflush(stdout);
    std::fflush(stderr);
    PROCESS_INFORMATION process;
    DWORD code = start(argv, "", nullptr, files, 0, &process);
    for (HANDLE h : files) close_file(h);
    if (code != 0) {
        SetConsoleCtrlHandler(leave_stop_to_program, FALSE);
        start_failed(argv[0], code, error);
        return;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    ExitProcess(status);
}
