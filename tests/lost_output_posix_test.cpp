// Output that is lost: a file that does not fit on the disk, standard output
// that cannot be written, and a reader of standard output that went away.
// Each is reported (or stops the run), and no partial file is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

// A file size limit stands in for a full disk; SIGXFSZ is ignored, so a
// write that does not fit fails with EFBIG.
ProcessResult run_with_file_limit(const Sequence& s, const char* program, long limit,
                                  const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " -- \"$@\"", "sh",
                                     program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, s.dir.path);
}

TEST(LostOutput, FileThatDoesNotFitIsReportedAndLeavesNoPartialFile) {
    struct Case {
        const char* what;
        const char* program;
        int last_gif, gif_width, gif_height;
        long limit;
        std::vector<std::string> args;
        int tiff_width, tiff_height;
        size_t tiffs;                       // whole TIFFs made
        std::vector<std::string> reported;  // lines of standard error
    } cases[] = {
        {"_tmp.ppm (613 bytes; raw files of 600): no TIFF may be made from a truncated one",
         kFieldweaver,
         3,
         20,
         10,
         605,
         {"0", "2", "10", "10"},
         10,
         20,
         0,
         {"fieldweaver: _tmp.ppm: cannot write: File too large; im00000.tif not converted\n",
          "fieldweaver: _tmp.ppm: cannot write: File too large; im00001.tif not converted\n"}},
        {"the TIFF (random pictures: the PackBits TIFF is larger than _tmp.ppm)",
         kFieldweaver,
         3,
         20,
         10,
         640,
         {"0", "2", "10", "10"},
         10,
         20,
         0,
         {"raw2tiff: im00000.tif: File too large\n",
          "fieldweaver: raw2tiff -c packbits _tmp.ppm im00001.tif: exited with status 1\n"}},
        {"a raw file (4800 bytes; _tmp.ppm of 1213)",
         kFramehalver,
         1,
         40,
         40,
         4000,
         {"0", "1", "20", "20"},
         20,
         20,
         2,
         {"framehalver: gif2rgb -1 -o im00001.raw im00001.gif: exited with status 1; im00001.tif is black\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sequence s;
        s.add_frames(0, c.last_gif, c.gif_width, c.gif_height);
        ProcessResult r = run_with_file_limit(s, c.program, c.limit, c.args);
        EXPECT_EQ(r.exit_code, 1);
        for (const std::string& line : c.reported) EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        size_t tiffs = 0;
        EXPECT_EQ(s.first_stray(c.tiff_width, c.tiff_height, &tiffs), "");
        EXPECT_EQ(tiffs, c.tiffs);
    }
}

// A lost progress record is a failure of the run, said once.
TEST(LostOutput, StandardOutputThatCannotBeWrittenIsReported) {
    Sequence s;
    s.add_frames(0, 2, 8, 4);
    ProcessResult r = run_process({"sh", "-c", "exec \"$@\" >/dev/full", "sh", kFramehalver, "0", "2", "4", "2"},
                                  s.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "framehalver: standard output: No space left on device\n");
    EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif", "im00001.tif", "im00002.tif"}));
    ProcessResult syntax = run_process({"sh", "-c", "exec \"$@\" >/dev/full", "sh", kFieldweaver}, s.dir.path);
    EXPECT_EQ(syntax.exit_code, 1);
    EXPECT_EQ(syntax.err, "fieldweaver: standard output: No space left on device\n");
}

// Standard output whose reader went away (| head, or one that never reads),
// with SIGPIPE as the run found it: by default the run stops as on Ctrl-C,
// leaving nothing half-done; ignored (trap '' PIPE, a daemon), the loss is
// reported once, the run goes on and ends with status 1.
TEST(LostOutput, ReaderThatWentAwayWithSigpipeIgnoredOrNot) {
    struct Case {
        const char* program;
        const char* reader;
        bool ignored;
    } cases[] = {
        {kFramehalver, "head -c1 >/dev/null", false},
        {kFramehalver, "head -c1 >/dev/null", true},
        {kFieldweaver, "head -c1 >/dev/null", false},
        {kFieldweaver, "head -c1 >/dev/null", true},
        {kFieldweaver, "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " | " + c.reader + (c.ignored ? ", SIGPIPE ignored" : ""));
        Sequence s;
        s.add_frames(0, 41, 8, 4);
        bool halver = c.program == kFramehalver;
        std::string script = std::string(c.ignored ? "trap '' PIPE; " : "") + "\"$@\" 2>" + (s.dir / "err") + " | " +
                             c.reader + "; echo ${PIPESTATUS[0]} >" + (s.dir / "status");
        ProcessResult r = run_process({"bash", "-c", script, "bash", c.program, "0", "40", "4", halver ? "2" : "4"},
                                      s.dir.path);
        ASSERT_EQ(r.exit_code, 0);
        std::string err = read_file(s.dir / "err"), status = read_file(s.dir / "status");
        std::remove((s.dir / "err").c_str());
        std::remove((s.dir / "status").c_str());
        std::string name = halver ? "framehalver" : "fieldweaver";
        const size_t all_files = 42u + (halver ? 41u : 21u);
        if (c.ignored) {
            EXPECT_EQ(status, "1\n");
            EXPECT_EQ(err, name + ": standard output: Broken pipe\n");
            EXPECT_EQ(s.files().size(), all_files);
        } else {
            EXPECT_EQ(status, "141\n");  // killed by SIGPIPE
            EXPECT_EQ(err, name + ": interrupted (Broken pipe); stopping\n");
            EXPECT_LT(s.files().size(), all_files) << "the run went on without its reader";
        }
        EXPECT_EQ(s.first_stray(4, halver ? 2 : 8), "");
    }
}

}  // namespace
