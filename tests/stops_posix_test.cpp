// What stops a run on POSIX, and what it leaves: Ctrl-C to the whole
// process group, a stop sent to the program alone while a helper runs, and
// the work directory removed under the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "program_runs.h"

namespace {

// Ctrl-C reaches the whole process group: the program and the converter it
// is waiting for. The run must stop at once and leave only whole files.
TEST(Stops, CtrlCStopsTheRunAndLeavesOnlyWholeFiles) {
    for (const char* program : {kFramehalver, kFieldweaver}) {
        for (int delay_ms : {40, 90, 170, 260}) {
            Sequence s;
            s.add_frames(0, 59, 600, 400);
            bool halver = program == kFramehalver;
            int pid = spawn_process({program, "0", "59", "300", halver ? "200" : "400"}, s.dir.path);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            auto sent = std::chrono::steady_clock::now();
            kill(-pid, SIGINT);
            Waited w = wait_process(pid, 10);
            double stop = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
            EXPECT_FALSE(w.timed_out);
            EXPECT_LT(stop, 1.0) << program;
            EXPECT_EQ(w.signal, SIGINT) << program << ": a stopped run must not look like a finished one";
            EXPECT_EQ(s.first_stray(300, halver ? 200 : 800), "");
            EXPECT_LT(s.files().size(), 60u + 60u) << "the run was not stopped";
        }
    }
}

// SIGTERM to the program alone (kill PID, a supervisor) while a helper runs:
// the helper gets it too, and the run ends by the signal at once.
TEST(Stops, StopSentToTheProgramAloneReachesItsHelper) {
    for (int sig : {SIGTERM, SIGINT}) {
        StalledRun run("gif2rgb");
        ASSERT_GT(run.helper, 0);
        kill(run.program, sig);
        Waited w = wait_process(run.program, 20);
        EXPECT_FALSE(w.timed_out) << "the program waited for its helper";
        EXPECT_EQ(w.signal, sig);
        EXPECT_TRUE(ends_within_a_second(run.helper)) << "the helper outlived the run";
        std::remove((run.s.dir / "started").c_str());
        EXPECT_EQ(run.s.files(), run.s.gifs_and({}));
    }
}

// The work directory removed in the middle of a run (by the stand-in for
// gif2rgb here): one line says so, not a failure for every frame left.
TEST(Stops, WorkDirectoryRemovedDuringTheRunEndsItWithOneLine) {
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree",
                      {{"gif2rgb", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                   "[ \"$3\" = im00002.raw ] && { rm -rf \"$(pwd)\"; exit 0; }\n"
                                   "exec \"$0.real\" \"$@\"\n"}});
    Sequence s;
    s.add_frames(0, 9, 8, 4);
    ProcessResult r = s.run(tree.program, {"0", "9", "4", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "framehalver: the work directory was removed during the run; stopping\n");
}

}  // namespace
