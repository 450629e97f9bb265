// What the programs say, end to end: every command-line slip, option and
// empty range, and the lines that tell what a TIFF holds when its frame
// could not be read as it should.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frametools_version.h"
#include "program_runs.h"

namespace {

const char* path_of(const std::string& program) { return program == "framehalver" ? kFramehalver : kFieldweaver; }

std::string syntax_of(const std::string& program) {
    return "Syntax is :\n " + program + " im#start im#end width height\n";
}

// The lines of standard error that start with the program's name: its own,
// without the helpers' (or, on Windows, cmd's del speaking for itself).
std::vector<std::string> own_lines(const std::string& err, const std::string& program) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, program.size() + 2, program + ": ") == 0) lines.push_back(line);
    return lines;
}

// A slip on the command line ends with its status and one line, and writes
// nothing: the GIFs and a TIFF already there stay exactly as they were.
TEST(CommandLine, EverySlipIsOneLineAndTouchesNothing) {
    const std::string after = " after FIRST LAST WIDTH HEIGHT; the frames are read from the current directory\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        int exit_code;
        std::string out, err;
    } cases[] = {
        {"framehalver", {}, 0, syntax_of("framehalver"), ""},
        {"fieldweaver", {"3"}, 0, syntax_of("fieldweaver"), ""},
        {"framehalver", {"--version"}, 0, "framehalver (frametools) " FRAMETOOLS_VERSION "\n", ""},
        {"fieldweaver", {"--version"}, 0, "fieldweaver (frametools) " FRAMETOOLS_VERSION "\n", ""},
        {"framehalver", {"1", "3", "4", "4", "shot/"}, 2, "", "framehalver: unexpected argument 'shot/'" + after},
        {"fieldweaver", {"0", "2", "4", "2", "a", "b"}, 2, "", "fieldweaver: unexpected arguments 'a' 'b'" + after},
        {"framehalver",
         {"--help", "me"},
         2,
         "",
         "framehalver: FIRST '--help' is not a number; see framehalver --help\n"},
        {"framehalver", {"x", "3"}, 2, "", "framehalver: FIRST 'x' is not a number; see framehalver --help\n"},
        {"fieldweaver", {"0", ""}, 2, "", "fieldweaver: LAST '' is not a number; see fieldweaver --help\n"},
        {"fieldweaver",
         {"0", "4", "720", "x"},
         2,
         "",
         "fieldweaver: HEIGHT 'x' is not a number; see fieldweaver --help\n"},
        {"framehalver",
         {"0", "4", "720"},
         2,
         "",
         "framehalver: a width needs a height too\n" + syntax_of("framehalver")},
        {"framehalver",
         {"0", "4", "-5", "3"},
         2,
         "",
         "framehalver: invalid size -5 x 3: width and height must be at least 1\n"},
        {"fieldweaver",
         {"0", "4", "30000", "30000"},
         2,
         "",
         "fieldweaver: invalid size 30000 x 30000: a 60000 x 30000 frame would need more than 2147483647 bytes\n"},
        {"framehalver",
         {"-2147483649", "4"},
         2,
         "",
         "framehalver: invalid number '-2147483649': outside -2147483648..2147483647\n"},
        // Not an error, but nothing is written: said, status 0.
        {"framehalver", {"5", "4", "4", "4"}, 0, "", "framehalver: no frame to halve: FIRST 5 is after LAST 4\n"},
        {"fieldweaver", {"3", "1", "4", "2"}, 0, "", "fieldweaver: no pair to weave: FIRST 3 is after LAST 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + testing::PrintToString(c.args));
        Sequence s;
        s.add_frames(0, 1, 8, 4);
        write_file(s.dir / "im00000.tif", "a TIFF made earlier");
        const std::vector<std::string> before = s.files();
        ProcessResult r = s.run(path_of(c.program), c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, as_console_text(c.out));
        if (c.exit_code == 0 && c.out.empty())  // a run, whose del of _tmp.ppm may speak on Windows
            EXPECT_EQ(own_lines(r.err, c.program), own_lines(c.err, c.program));
        else
            EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(s.files(), before);
        EXPECT_EQ(read_file(s.dir / "im00000.tif"), "a TIFF made earlier");
    }
}

// -h and --help: the syntax message of a bare run, then what the numbers
// mean, their defaults and where the files go.
TEST(CommandLine, HelpIsTheSyntaxMessageAndWhatItMeans) {
    struct Case {
        std::string program, defaults, example;
    } cases[] = {
        {"framehalver", "default 2560 1440, for GIFs of 5120 x 2880\n", ": framehalver 1 300 320 240\n"},
        {"fieldweaver", "default 720 270, for fields of 1440 x 270\n", ": fieldweaver 0 98 320 240\n"},
    };
    for (const Case& c : cases) {
        Sequence s;
        ProcessResult help = s.run(path_of(c.program), {"--help"});
        ProcessResult h = s.run(path_of(c.program), {"-h"});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(h.out, help.out);
        const std::string out = lf_lines(help.out);
        const std::string syntax = syntax_of(c.program);
        EXPECT_EQ(out.compare(0, syntax.size() + 1, syntax + "\n"), 0) << out;
        EXPECT_NE(out.find("  " + c.program + " FIRST LAST [WIDTH HEIGHT]\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.defaults), std::string::npos) << out;
        EXPECT_NE(out.find(" of the current directory "), std::string::npos) << out;
        EXPECT_NE(out.find(c.example), std::string::npos) << out;
        EXPECT_EQ(s.files(), std::vector<std::string>());
    }
}

// A frame whose GIF is missing, broken or of another shape: one line each,
// first the file and what happened, then what the TIFF holds; the first GIF
// of the wrong shape also names the size that fits.
TEST(FrameMessages, EachLineSaysWhatTheTiffHolds) {
    const std::vector<std::string> fields_8x4 = {
        "fieldweaver: im00000.gif: a 8 x 4 picture, but width 8 and height 2 on the command line need 16 x 2; the "
        "even rows of im00000.tif show its pixels laid out as 16 x 2",
        "fieldweaver: for 8 x 4 GIFs: fieldweaver FIRST LAST 4 4 (GIFs of 2*WIDTH x HEIGHT: WIDTH = 8 / 2, HEIGHT = 4)",
        "fieldweaver: im00001.gif: a 8 x 4 picture, but width 8 and height 2 on the command line need 16 x 2; the "
        "odd rows of im00000.tif show its pixels laid out as 16 x 2"};
    const std::vector<std::string> frames_32x64 = {
        "framehalver: im00000.gif: a 32 x 64 picture, but width 32 and height 16 on the command line need 64 x 32; "
        "im00000.tif shows its pixels laid out as 64 x 32",
        "framehalver: for 32 x 64 GIFs: framehalver FIRST LAST 16 32 (GIFs of 2*WIDTH x 2*HEIGHT: WIDTH = 32 / 2, "
        "HEIGHT = 64 / 2)"};
    struct Case {
        std::string program;
        std::vector<int> frames;  // GIFs written
        int gif_w, gif_h;
        int broken;  // a frame whose GIF is no GIF, or -1
        std::vector<std::string> args;
        int tiffs;  // how many TIFFs are left, from im00000.tif on
        std::vector<std::string> lines;
        // The GIFs under other names, linked in as imNNNNN.gif, with a
        // dangling link for the frame after the last.
        bool linked = false;
    } cases[] = {
        {"framehalver",
         {1, 2},
         8,
         8,
         -1,
         {"0", "3", "4", "4"},
         4,
         {"framehalver: im00000.gif: missing; im00000.tif is black",
          "framehalver: im00003.gif: missing; im00003.tif repeats the previous frame"}},
        {"framehalver",
         {0},
         8,
         8,
         1,
         {"0", "1", "4", "4"},
         2,
         {"framehalver: gif2rgb -1 -o im00001.raw im00001.gif: exited with status 1; im00001.tif repeats the "
          "previous frame"}},
        {"fieldweaver",
         {1, 2},
         8,
         2,
         -1,
         {"0", "2", "4", "2"},
         2,
         {"fieldweaver: im00000.gif: missing; the even rows of im00000.tif are black",
          "fieldweaver: im00003.gif: missing; the odd rows of im00001.tif repeat those of the previous pair"}},
        // More pixels than the buffer holds: the first ones are used.
        {"framehalver",
         {0, 1},
         12,
         8,
         -1,
         {"0", "1", "4", "4"},
         2,
         {"framehalver: im00000.gif: a 12 x 8 picture, but width 4 and height 4 on the command line need 8 x 8; "
          "im00000.tif shows its first 64 of 96 pixels, laid out as 8 x 8",
          "framehalver: for 12 x 8 GIFs: framehalver FIRST LAST 6 4 (GIFs of 2*WIDTH x 2*HEIGHT: WIDTH = 12 / 2, "
          "HEIGHT = 8 / 2)",
          "framehalver: im00001.gif: a 12 x 8 picture, but width 4 and height 4 on the command line need 8 x 8; "
          "im00001.tif shows its first 64 of 96 pixels, laid out as 8 x 8"}},
        // Fewer: the leading part of the buffer is replaced, the rest kept.
        {"fieldweaver",
         {0, 1, 2, 3},
         6,
         2,
         -1,
         {"0", "2", "4", "2"},
         2,
         {"fieldweaver: im00000.gif: a 6 x 2 picture, but width 4 and height 2 on the command line need 8 x 2; "
          "the even rows of im00000.tif show its 12 pixels laid out as 8 x 2, as far as they go; the rest is black",
          "fieldweaver: for 6 x 2 GIFs: fieldweaver FIRST LAST 3 2 (GIFs of 2*WIDTH x HEIGHT: WIDTH = 6 / 2, "
          "HEIGHT = 2)",
          "fieldweaver: im00001.gif: a 6 x 2 picture, but width 4 and height 2 on the command line need 8 x 2; "
          "the odd rows of im00000.tif show its 12 pixels laid out as 8 x 2, as far as they go; the rest is black",
          "fieldweaver: im00002.gif: a 6 x 2 picture, but width 4 and height 2 on the command line need 8 x 2; "
          "the even rows of im00001.tif show its 12 pixels laid out as 8 x 2, as far as they go; the rest repeats "
          "the previous pair's",
          "fieldweaver: im00003.gif: a 6 x 2 picture, but width 4 and height 2 on the command line need 8 x 2; "
          "the odd rows of im00001.tif show its 12 pixels laid out as 8 x 2, as far as they go; the rest repeats "
          "the previous pair's"}},
        // As many: the pixels re-cut into the buffer's rows. No size fits an
        // odd width.
        {"fieldweaver",
         {0, 1},
         5,
         4,
         -1,
         {"0", "0", "5", "2"},
         1,
         {"fieldweaver: im00000.gif: a 5 x 4 picture, but width 5 and height 2 on the command line need 10 x 2; "
          "the even rows of im00000.tif show its pixels laid out as 10 x 2",
          "fieldweaver: 5 x 4 GIFs fit no WIDTH and HEIGHT: fieldweaver reads GIFs of 2*WIDTH x HEIGHT",
          "fieldweaver: im00001.gif: a 5 x 4 picture, but width 5 and height 2 on the command line need 10 x 2; "
          "the odd rows of im00000.tif show its pixels laid out as 10 x 2"}},
        // Read through the links: the shape, and a link to nothing is missing.
        {"framehalver",
         {0, 1},
         12,
         8,
         -1,
         {"0", "2", "4", "4"},
         3,
         {"framehalver: im00000.gif: a 12 x 8 picture, but width 4 and height 4 on the command line need 8 x 8; "
          "im00000.tif shows its first 64 of 96 pixels, laid out as 8 x 8",
          "framehalver: for 12 x 8 GIFs: framehalver FIRST LAST 6 4 (GIFs of 2*WIDTH x 2*HEIGHT: WIDTH = 12 / 2, "
          "HEIGHT = 8 / 2)",
          "framehalver: im00001.gif: a 12 x 8 picture, but width 4 and height 4 on the command line need 8 x 8; "
          "im00001.tif shows its first 64 of 96 pixels, laid out as 8 x 8",
          "framehalver: im00002.gif: missing; im00002.tif repeats the previous frame"},
         true},
        // As many bytes, another shape, as regular files and through links
        // (a usual way to put a sequence together): the screen of a GIF is
        // read the way the decoder reads the GIF. 8 x 4 pictures are 96
        // bytes, as 16 x 2 fields; a 32 x 64 picture has the pixel count of
        // the 64 x 32 source of 32 x 16.
        {"fieldweaver", {0, 1}, 8, 4, -1, {"0", "0", "8", "2"}, 1, fields_8x4},
        {"fieldweaver", {0, 1}, 8, 4, -1, {"0", "0", "8", "2"}, 1, fields_8x4, true},
        {"framehalver", {0, 1}, 32, 64, -1, {"0", "0", "32", "16"}, 1, frames_32x64},
        {"framehalver", {0, 1}, 32, 64, -1, {"0", "0", "32", "16"}, 1, frames_32x64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + testing::PrintToString(c.args) + (c.linked ? " through links" : ""));
        Sequence s;
        for (int n : c.frames) s.add_frames(n, n, c.gif_w, c.gif_h);
        if (c.broken >= 0) write_file(s.dir / frame_name(c.broken, ".gif"), "GIF89a, but nothing after it");
        if (c.linked) {
            namespace fs = std::filesystem;
            std::error_code error;
            for (int n = c.frames.front(); n <= c.frames.back() + 1 && !error; ++n) {
                const std::string shot = "shot_" + std::to_string(n) + ".gif";
                if (file_exists(s.dir / frame_name(n, ".gif"))) fs::rename(s.dir / frame_name(n, ".gif"), s.dir / shot);
                fs::create_symlink(shot, s.dir / frame_name(n, ".gif"), error);
            }
            if (error) {  // Windows, without the right to make links
                std::printf("no symbolic links here (%s): case skipped\n", error.message().c_str());
                continue;
            }
        }
        ProcessResult r = s.run(path_of(c.program), c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(own_lines(r.err, c.program), c.lines) << r.err;
        std::vector<std::string> tiffs;
        for (int n = 0; n < c.tiffs; ++n) tiffs.push_back(frame_name(n, ".tif"));
        EXPECT_EQ(s.files(), s.gifs_and(tiffs));  // the pixels are still used as they are
    }
}

}  // namespace
