// The two sides of the helpers' temporary name together: a helper writing
// its output through the named temporary file (where the file system has no
// unnamed files) is killed outright at chosen moments, and the programs'
// leftover removal then clears what it left. A change of the name on one
// side only shows here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "atomic_output.h"
#include "test_support.h"
#include "work_files.h"

namespace {

TEST(HelperLeftovers, WhatAKilledHelperLeavesIsRemovedByThePrograms) {
    enum Moment { AfterOpen, HalfWritten, Written, Committed };
    const std::string data(100000, 'x');
    for (Moment moment : {AfterOpen, HalfWritten, Written, Committed}) {
        SCOPED_TRACE(moment);
        ScratchDir dir;
        write_file(dir / "im00001.raw", "another frame's");  // not ours to touch
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(2);
            AtomicOutput out;
            ToolError error;
            if (atomic_output_open(&out, "im00000.raw", &error) != 0) _exit(3);
            if (moment > AfterOpen && atomic_output_write(&out, data.data(), data.size() / 2, &error) != 0) _exit(4);
            if (moment > HalfWritten &&
                atomic_output_write(&out, data.data() + data.size() / 2, data.size() - data.size() / 2, &error) != 0)
                _exit(5);
            if (moment > Written && atomic_output_commit(&out, &error) != 0) _exit(6);
            raise(SIGKILL);
            _exit(7);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Killed before its commit, the helper left its whole temporary file.
        EXPECT_EQ(list_dir(dir.path).size(), 2u);

        std::string cwd(4096, '\0');
        ASSERT_NE(getcwd(&cwd[0], cwd.size()), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        remove_helper_leftovers("im00000.raw");
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        std::vector<std::string> left = {"im00001.raw"};
        if (moment == Committed) left.insert(left.begin(), "im00000.raw");
        EXPECT_EQ(list_dir(dir.path), left);
        if (moment == Committed) {
            EXPECT_EQ(read_file(dir / "im00000.raw"), data);
        }
    }
}

}  // namespace
