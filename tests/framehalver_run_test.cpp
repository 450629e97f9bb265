// framehalver from its command line to the TIFF files, with the real helpers.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "gaussian_weights.h"
#include "program_runs.h"
#include "reference_frames.h"
#include "tiff_check.h"

namespace {

// The text the program prints before it converts frame n; base is the frame's file name without
// extension.
std::string progress(const std::string& n, const std::string& base) {
    return as_console_text("\n" + n + " == " + base + ".raw ==>_tmp.ppm\n");
}
// The converter command line as the program echoes it before running it.
std::string convert(const std::string& base) {
    return as_console_text("raw2tiff -c packbits _tmp.ppm " + base + ".tif\n");
}

// Reads the TIFF back and checks it against halve_reference. The reference is applied to the 2w by
// 2h source frame with the weights gaussian_weights gives for 0.75, so every byte of the output
// must match.
void expect_halved(const Sequence& s, int n, int w, int h) {
    TiffContents picture;
    std::string tif = frame_name(n, ".tif");
    ASSERT_EQ(tiff_read_back_path(s.dir / tif, &picture), 0) << tif;
    EXPECT_EQ(picture.compression, COMPRESSION_PACKBITS);
    ASSERT_EQ(picture.width, static_cast<uint32_t>(w));
    ASSERT_EQ(picture.height, static_cast<uint32_t>(h));
    TestImage source(2 * w, 2 * h, s.frame_rgb(n)), expected(w, h);
    double centre, edge, corner;
    gaussian_weights(0.75f, &centre, &edge, &corner);
    halve_reference(&source.image, &expected.image, centre, edge, corner);
    EXPECT_EQ(picture.by_scanline, expected.bytes) << tif;
}

// Frames 0 to 2 at 12 by 8 must each become a 6 by 4 TIFF, with the progress and convert lines in
// frame order.
TEST(FramehalverRun, HalvesEveryFrameAndLeavesNothingElse) {
    Sequence s;
    s.add_frames(0, 2, 12, 8);
    ProcessResult r = s.run(kFramehalver, {"0", "2", "6", "4"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, progress("00000", "im00000") + convert("im00000") + progress("00001", "im00001") +
                         convert("im00001") + progress("00002", "im00002") + convert("im00002"));
    // Only the GIFs and their TIFFs remain: no _tmp.ppm or raw file is left behind.
    std::vector<std::string> expected = {"im00000.gif", "im00000.tif", "im00001.gif",
                                         "im00001.tif", "im00002.gif", "im00002.tif"};
    EXPECT_EQ(s.files(), expected);
    for (int n = 0; n < 3; ++n) expect_halved(s, n, 6, 4);
}

TEST(FramehalverRun, NegativeFramesKeepTheirNumbers) {
    Sequence s;
    // Frame -1 is printed as -0001 and named im-0001, five characters like the other numbers.
    s.add_frames(-1, 0, 10, 6);
    ProcessResult r = s.run(kFramehalver, {"-1", "0", "5", "3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              progress("-0001", "im-0001") + convert("im-0001") + progress("00000", "im00000") + convert("im00000"));
    expect_halved(s, -1, 5, 3);
    expect_halved(s, 0, 5, 3);
}

// A missing frame repeats the previous picture under its own number, and
// says so.
TEST(FramehalverRun, MissingFrameIsReportedAndRunGoesOn) {
    Sequence s;
    // Frames 0 and 2 exist; frame 1 is the gap.
    s.add_frames(0, 0, 8, 8);
    s.add_frames(2, 2, 8, 8);
    ProcessResult r = s.run(kFramehalver, {"0", "2", "4", "4"});
    // The missing frame makes the exit status 1, but the run still converts every frame.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("framehalver: im00001.gif: missing; im00001.tif repeats the previous frame\n"),
              std::string::npos)
        << r.err;
    TiffContents first, second;
    ASSERT_EQ(tiff_read_back_path(s.dir / "im00000.tif", &first), 0);
    ASSERT_EQ(tiff_read_back_path(s.dir / "im00001.tif", &second), 0);
    // Frame 1's TIFF must be byte for byte frame 0's picture.
    EXPECT_EQ(first.by_scanline, second.by_scanline);
    // The frame after the gap is halved from its own GIF again, not from the repeated picture.
    expect_halved(s, 2, 4, 4);
}

// Start and end are both the largest int, so the loop must stop after that one frame instead of
// stepping past it.
TEST(FramehalverRun, TopOfTheRangeEnds) {
    Sequence s;
    ProcessResult r = s.run(kFramehalver, {"2147483647", "2147483647", "1", "1"});
    // With no GIF at all the exit status is 1, yet the frame is still converted.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, progress("2147483647", "im2147483647") + convert("im2147483647"));
    // The one TIFF is the only file left, so the loop ran exactly once.
    EXPECT_EQ(s.files(), std::vector<std::string>({"im2147483647.tif"}));
}

}  // namespace
