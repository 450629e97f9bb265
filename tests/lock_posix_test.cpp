// The lock on POSIX: it lives as long as any process of the run, and a
// run that cannot take it does not start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "program_runs.h"

namespace {

// A run killed outright leaves its helper running: the directory stays
// locked until that helper has ended too.
TEST(Lock, HoldsWhileAnyProcessOfTheRunLives) {
    StalledRun run("raw2tiff");
    ASSERT_GT(run.helper, 0);
    kill(run.program, SIGKILL);
    wait_process(run.program, 20);
    ProcessResult second = run.s.run(kFieldweaver, {"0", "0", "4", "4"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "fieldweaver: another run is using this directory\n");
    kill(static_cast<pid_t>(run.helper), SIGKILL);
    EXPECT_TRUE(ends_within_a_second(run.helper));
    ProcessResult third = run.s.run(kFieldweaver, {"0", "0", "4", "4"});
    EXPECT_EQ(third.exit_code, 0) << third.err;
}

// A directory the program may write to but not read: the lock cannot be
// taken there, and the run must not go ahead without it.
TEST(Lock, ThatCannotBeTakenStopsTheRun) {
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    chmod(s.dir.path.c_str(), 0333);
    std::vector<std::string> argv = {kFieldweaver, "0", "0", "4", "4"};
    std::vector<std::string> other = as_another_user(argv);  // root would read it all the same
    ProcessResult r = run_process(other.empty() ? argv : other, s.dir.path);
    chmod(s.dir.path.c_str(), 0755);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "fieldweaver: cannot lock this directory against a second run: Permission denied\n");
    EXPECT_EQ(s.files(), s.gifs_and({}));
}

}  // namespace
