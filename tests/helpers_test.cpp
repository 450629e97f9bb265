// The helpers that run are the programs' own, on every platform: whatever
// else PATH or the frames' directory holds under their names. How the
// helpers are found and what a failed one leaves: helpers_posix_test.cpp,
// helpers_win32_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "program_runs.h"

namespace {

// Another raw2tiff (Debian ships an unrelated one), gif2rgb or del earlier
// on PATH must not be the one that runs.
TEST(Helpers, OwnHelpersComeFirstOnPath) {
    Sequence s;
    s.add_frames(0, 1, 8, 2);
    ScratchDir decoys;
    for (const char* name : {"gif2rgb", "raw2tiff", "del"}) {
        write_decoy(decoys.path, name, decoys / "ran");
        write_decoy(s.dir.path, name, decoys / "ran");  // the current directory comes first on Windows
    }
    ProcessResult r = s.run(kFieldweaver, {"0", "0", "4", "2"}, {"PATH=" + path_with_first(decoys.path)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(file_exists(decoys / "ran"));
    EXPECT_EQ(s.tiff_problem("im00000.tif", kFieldweaver, 4, 2, 0, 1), "");
}

}  // namespace
