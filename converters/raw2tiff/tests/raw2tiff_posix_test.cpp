// POSIX only: a pipe as the input (/dev/stdin), and writes cut short by a
// file-size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "raw2tiff_tool_test.h"
#include "test_support.h"

namespace {

TEST_F(Raw2tiff, RefusesAPipe) {
    // The header announces the raster and the file must be as long: a pipe
    // has no length, so it is refused before anything is read from it.
    std::string input = ppm(300, 200, make_pixels(300, 200, 3));
    std::string out = scratch_ / "out.tif";
    ProcessResult r = run({"-c", "packbits", "/dev/stdin", out}, 0, &input);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "raw2tiff: /dev/stdin: not a regular file (a FIFO)\n");
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// A TIFF is written with seeks back to its start: into a FIFO, even one of
// the caller's own with a reader, not a byte goes before that is refused.
TEST_F(Raw2tiff, RefusesAFifoAsItsOutputBeforeWritingIntoIt) {
    std::string in = scratch_ / "in.ppm", fifo = scratch_ / "out.tif";
    write_file(in, ppm(30, 20, make_pixels(30, 20, 5)));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ProcessResult r = run({"-c", "packbits", in, fifo});
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0);
    close(reader);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "raw2tiff: " + fifo + ": a TIFF needs a file it can seek in, not a pipe or FIFO\n");
}

TEST_F(Raw2tiff, ReportsFailedWritesAndLeavesNoPartialFile) {
    std::string in = scratch_ / "in.ppm", out = scratch_ / "out.tif";
    write_file(in, ppm(300, 200, make_pixels(300, 200, 7)));
    ASSERT_EQ(run({"-c", "packbits", in, out}).exit_code, 0);
    const uint64_t size = read_file(out).size();
    // The limit also caps stderr, so it stays above the length of our message.
    for (uint64_t limit : {uint64_t(256), uint64_t(4096), size - 1}) {
        SCOPED_TRACE(limit);
        write_file(out, "keep me");
        ProcessResult r = run({"-c", "packbits", in, out}, limit);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "raw2tiff: " + out + ": File too large\n");
        EXPECT_TRUE(read_file(out) == "keep me");
        EXPECT_EQ(listing(), (std::vector<std::string>{"in.ppm", "out.tif"}));
    }
}

}  // namespace
