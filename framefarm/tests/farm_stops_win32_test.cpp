// framefarm stopped and resumed, and its lock, on Windows: the console's
// Ctrl-Break to its process group, and the lock file a run holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "farm_cases.h"

namespace {

FarmCase long_case() {
    FarmCase c;
    c.program = "framehalver";
    c.args = {"0", "29", "40", "30"};
    c.lo = 0;
    c.hi = 29;
    c.gif_width = 80;
    c.gif_height = 60;
    c.odd = {{13, Gif::Missing}, {24, Gif::Truncated}};
    c.options = {"-j", "2", "--shard-size", "4"};
    return c;
}

constexpr DWORD kControlCExit = 0xC000013AUL;

// framefarm started in a process group of its own, as a console starts a
// job it can stop alone; its output goes nowhere.
bool start_in_own_group(const FarmCase& c, const std::string& dir, PROCESS_INFORMATION* process) {
    std::vector<std::string> argv = {kFramefarmPath};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.program);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : argv) line += "\"" + a + "\" ";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nowhere = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nowhere;
    bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                  dir.c_str(), &startup, process) != 0;
    CloseHandle(nowhere);
    return started;
}

// Ctrl-Break to framefarm's process group at moments through the run (or
// Ctrl-C, which Wine sends to a group and Windows does not): framefarm
// passes it on to its
// workers, ends as a console program stopped by Ctrl-C does, leaves only
// GIFs, whole TIFFs and its state, and --resume then gives exactly the
// serial run's result, its whole output included. Needs a console: under a
// bare pipe (ctest without a terminal) Wine has none, and the test says so.
TEST(FarmStops, StoppedThenResumedGivesTheSerialResult) {
    FarmCase c = long_case();
    Outcome serial;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScratchDir serial_root;
        serial = run_serial(c, build_case(c, serial_root.path));
        if (!process_start_flaked(serial.err)) break;
    }
    for (int after_ms : {400, 1500, 4000}) {
        SCOPED_TRACE("stopped after " + std::to_string(after_ms) + " ms");
        ScratchDir farm_root;
        std::string dir = build_case(c, farm_root.path);
        PROCESS_INFORMATION process;
        ASSERT_TRUE(start_in_own_group(c, dir, &process));
        Sleep(static_cast<DWORD>(after_ms));
        bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) ||
                    GenerateConsoleCtrlEvent(CTRL_C_EVENT, process.dwProcessId);  // Wine 8 sends only this one
        if (!sent) TerminateProcess(process.hProcess, 1);
        DWORD waited = WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (!sent) GTEST_SKIP() << "no console to send Ctrl-Break on";
        ASSERT_EQ(waited, WAIT_OBJECT_0) << "framefarm did not stop";
        if (code == 0 || code == 1) continue;  // finished before the stop came: nothing to resume
        EXPECT_EQ(code, kControlCExit);
        expect_stopped_directory(dir);
        Outcome resumed = run_farm(c, dir, {"--resume"});
        if (process_start_flaked(resumed.err)) continue;  // Wine failed a start: nothing to compare
        EXPECT_EQ(difference(serial, resumed), "") << c.describe();
    }
}

// framefarm holds the frame directory's lock (the file a serial run holds
// without sharing) for its whole life.
TEST(FarmStops, OneRunPerDirectory) {
    FarmCase c = long_case();
    ScratchDir root;
    std::string dir = build_case(c, root.path);
    HANDLE lock = CreateFileA((dir + "\\.frametools-lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Outcome refused = run_farm(c, dir);
    CloseHandle(lock);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(lf_lines(refused.err), "framefarm: another run is using this directory\n");
    EXPECT_EQ(refused.out, "");

    Outcome farm;
    std::thread running([&] { farm = run_farm(c, dir); });
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
        for (const std::string& name : list_dir(dir)) started |= is_state_dir(name);
        if (!started) Sleep(5);
    }
    ProcessResult beside = run_process({program_path("framehalver"), "0", "3", "40", "30"}, dir);
    running.join();
    if (!started) GTEST_SKIP() << "the run ended before a second one could be started beside it";
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_EQ(lf_lines(beside.err), "framehalver: another run is using this directory\n");
    EXPECT_EQ(farm.exit_code, 1);  // the missing and truncated GIFs
}

}  // namespace
