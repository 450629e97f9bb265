// What the programs make of the frames, with the real helpers: the TIFFs
// and what each shows, the progress text, and nothing else left behind;
// also with frames missing, at the top of the number range, and with a
// name the run must write held by a directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

// fieldweaver's text for the pair of fields a and b, numbered n, that
// becomes the TIFF `out`.
std::string weave_text(const std::string& n, const std::string& a, const std::string& b, const std::string& out) {
    return as_console_text("\n" + n + " == " + a + ".raw+" + b + ".raw==>_tmp.ppm\n") +
           "raw2tiff -c packbits _tmp.ppm " + out + ".tif";
}

// framehalver's text for frame n, whose files are base.*.
std::string halve_text(const std::string& n, const std::string& base) {
    return as_console_text("\n" + n + " == " + base + ".raw ==>_tmp.ppm\nraw2tiff -c packbits _tmp.ppm " + base +
                           ".tif\n");
}

TEST(Frames, EachTiffShowsItsFramesAndNothingElseIsLeft) {
    struct Made {
        const char* tif;
        int a, b;  // the GIF frames it shows (see Sequence::tiff_problem)
    };
    struct Case {
        const char* what;
        const char* program;
        int first_gif, last_gif, gif_width, gif_height;
        std::vector<std::string> args;  // FIRST LAST WIDTH HEIGHT
        int exit_code;
        std::string out;
        const char* reported;  // a line of standard error; null: nothing there
        std::vector<Made> made;
        std::vector<int> missing = {};  // GIFs left out between the first and the last
    } cases[] = {
        {"pairs woven",
         kFieldweaver,
         0,
         5,
         10,
         3,
         {"0", "4", "5", "3"},
         0,
         weave_text("00000", "im00000", "im00001", "im00000") + weave_text("00002", "im00002", "im00003", "im00001") +
             weave_text("00004", "im00004", "im00005", "im00002"),
         nullptr,
         {{"im00000.tif", 0, 1}, {"im00001.tif", 2, 3}, {"im00002.tif", 4, 5}}},
        {"negative fields round toward zero; the third pair converts last",
         kFieldweaver,
         -3,
         2,
         8,
         2,
         {"-3", "1", "4", "2"},
         0,
         weave_text("-0003", "im-0003", "im-0002", "im-0001") + weave_text("-0001", "im-0001", "im00000", "im00000") +
             weave_text("00001", "im00001", "im00002", "im00000"),
         nullptr,
         {{"im-0001.tif", -3, -2}, {"im00000.tif", 1, 2}}},
        {"a missing second field keeps what it held: the pair still gives its TIFF",
         kFieldweaver,
         0,
         2,
         8,
         2,
         {"0", "2", "4", "2"},
         1,
         weave_text("00000", "im00000", "im00001", "im00000") + weave_text("00002", "im00002", "im00003", "im00001"),
         "fieldweaver: im00003.gif: missing; the odd rows of im00001.tif repeat those of the previous pair\n",
         {{"im00000.tif", 0, 1}, {"im00001.tif", 2, 1}}},
        {"frames halved",
         kFramehalver,
         0,
         2,
         12,
         8,
         {"0", "2", "6", "4"},
         0,
         halve_text("00000", "im00000") + halve_text("00001", "im00001") + halve_text("00002", "im00002"),
         nullptr,
         {{"im00000.tif", 0, 0}, {"im00001.tif", 1, 0}, {"im00002.tif", 2, 0}}},
        {"negative frames keep their numbers",
         kFramehalver,
         -1,
         0,
         10,
         6,
         {"-1", "0", "5", "3"},
         0,
         halve_text("-0001", "im-0001") + halve_text("00000", "im00000"),
         nullptr,
         {{"im-0001.tif", -1, 0}, {"im00000.tif", 0, 0}}},
        {"a missing frame repeats the previous picture under its own number",
         kFramehalver,
         0,
         2,
         8,
         8,
         {"0", "2", "4", "4"},
         1,
         halve_text("00000", "im00000") + halve_text("00001", "im00001") + halve_text("00002", "im00002"),
         "framehalver: im00001.gif: missing; im00001.tif repeats the previous frame\n",
         {{"im00000.tif", 0, 0}, {"im00001.tif", 0, 0}, {"im00002.tif", 2, 0}},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sequence s;
        for (int n = c.first_gif; n <= c.last_gif; ++n)
            if (std::find(c.missing.begin(), c.missing.end(), n) == c.missing.end())
                s.add_frames(n, n, c.gif_width, c.gif_height);
        ProcessResult r = s.run(c.program, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.reported)
            EXPECT_NE(r.err.find(c.reported), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
        std::vector<std::string> tiffs;
        for (const Made& m : c.made) tiffs.push_back(m.tif);
        EXPECT_EQ(s.files(), s.gifs_and(tiffs));
        for (const Made& m : c.made)
            EXPECT_EQ(s.tiff_problem(m.tif, c.program, std::stoi(c.args[2]), std::stoi(c.args[3]), m.a, m.b), "");
    }
}

// The loop ends after the frame or pair at the top of the range; a second
// field's name simply has more digits. There are no GIFs, so the TIFF shows
// the zeroed buffers.
TEST(Frames, TopOfTheRangeEnds) {
    struct Case {
        const char* program;
        std::string out;
        const char* tif;
    } cases[] = {
        {kFieldweaver, weave_text("2147483647", "im2147483647", "im2147483648", "im1073741823"), "im1073741823.tif"},
        {kFramehalver, halve_text("2147483647", "im2147483647"), "im2147483647.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        Sequence s;
        ProcessResult r = s.run(c.program, {"2147483647", "2147483647", "1", "1"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(s.files(), std::vector<std::string>({c.tif}));
    }
}

// A directory where the run writes _tmp.ppm or the TIFF: the frame fails
// and says why; the converter never labels an older picture with this
// number.
TEST(Frames, DirectoryInTheWayFailsTheFrame) {
    struct Case {
        const char* name;
        std::vector<std::string> reported;  // lines (or their start) of standard error
    } cases[] = {
        {"_tmp.ppm",
         {"fieldweaver: _tmp.ppm: cannot write: Is a directory; im00000.tif not converted\n",
          "fieldweaver: del _tmp.ppm: "}},  // del deletes files only
        {"im00000.tif", {"fieldweaver: raw2tiff -c packbits _tmp.ppm im00000.tif: exited with status 1\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sequence s;
        s.add_frames(0, 1, 8, 2);
        std::filesystem::create_directory(s.dir / c.name);
        write_bytes(s.dir / c.name + "/keep", {1});
        ProcessResult r = s.run(kFieldweaver, {"0", "0", "4", "2"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, weave_text("00000", "im00000", "im00001", "im00000"));
        for (const std::string& line : c.reported) EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(s.files(), s.gifs_and({c.name}));
    }
}

}  // namespace
