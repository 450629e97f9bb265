// What stops a run on Windows: Ctrl-C in the middle of it, as a console
// control event.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runs.h"

namespace {

constexpr DWORD kControlCExit = 0xC000013AUL;

// Started in a process group of its own, then Ctrl-C to that group: the
// program and the interpreter and helper it waits for all get it. The run
// stops, leaves only GIFs and whole TIFFs, and ends as a console program
// ended by Ctrl-C does. Needs a console: under a bare pipe (ctest without a
// terminal) Wine has none, and the test says so.
TEST(Stops, CtrlCStopsTheRunAndLeavesOnlyWholeFiles) {
    Sequence s;
    s.add_frames(0, 29, 200, 100);
    int pid = spawn_process({kFramehalver, "0", "29", "100", "50"}, s.dir.path);
    ASSERT_GT(pid, 0);
    // A few frames in: the first TIFF exists.
    for (int i = 0; i < 600 && !file_exists(s.dir / "im00001.tif"); ++i) Sleep(50);
    bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, static_cast<DWORD>(pid)) != 0;
    DWORD error = GetLastError();
    Waited w = wait_process(pid, sent ? 60 : 0.001);  // not sent: ended at once
    if (!sent) GTEST_SKIP() << "no console to send Ctrl-C on (error " << error << ")";
    ASSERT_FALSE(w.timed_out) << "the run did not stop";
    EXPECT_EQ(static_cast<DWORD>(w.exit_code), kControlCExit);
    size_t tiffs = 0;
    EXPECT_EQ(s.first_stray(0, 0, &tiffs), "");
    EXPECT_LT(tiffs, 30u) << "the run was not stopped";
}

}  // namespace
