// The helpers on Windows: commands go through %COMSPEC%, and through cmd
// where it names no program.
#include <gtest/gtest.h>

#include "program_runs.h"

namespace {

TEST(Helpers, ComspecThatNamesNoProgramFallsBackToCmd) {
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    ProcessResult r = s.run(kFramehalver, {"0", "1", "4", "2"}, {"COMSPEC=C:\\no\\such\\interpreter.exe"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(file_exists(s.dir / "im00000.tif"));
    EXPECT_TRUE(file_exists(s.dir / "im00001.tif"));
}

}  // namespace
