// One run per directory, on every platform: a second run is refused while
// the lock is held. How long it is held and where it cannot be taken:
// lock_posix_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runs.h"

namespace {

TEST(Lock, SecondRunInTheSameDirectoryIsRefused) {
    Sequence s;
    s.add_frames(0, 1, 4, 2);
    int lock = hold_directory_lock(s.dir.path);
    ASSERT_GE(lock, 0);
    ProcessResult r = s.run(kFieldweaver, {"0", "0", "4", "2"});
    release_directory_lock(lock);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fieldweaver: another run is using this directory\n");
    EXPECT_EQ(s.files(), s.gifs_and({}));
}

}  // namespace
