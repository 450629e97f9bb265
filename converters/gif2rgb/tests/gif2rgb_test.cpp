// The gif2rgb program as fieldweaver and framehalver run it, and the picture
// rules of the decoder on hand-made files, with our LZW and giflib's. FIFOs
// and file-size limits are in gif2rgb_posix_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frametools_version.h"
#include "gif2rgb_tool_test.h"
#include "gif_builder.h"
#include "gif_frame_decode.h"
#include "giflib_reference.h"
#include "test_support.h"

// Runs the built gif2rgb with the given arguments, with dir_ as the working directory. Both
// captured streams go through lf_lines before they are returned, so every test that uses run
// compares the normalised text.
ProcessResult Gif2rgbTool::run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {gif2rgb_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = run_process(argv, dir_);
    r.out = lf_lines(r.out);
    r.err = lf_lines(r.err);
    return r;
}

// Built from GIF2RGB_PATH on the first call only. The function-local static makes that first
// initialisation thread-safe, and the returned reference stays valid for the rest of the program.
const std::string& gif2rgb_path() {
    static const std::string kPath = native_path(GIF2RGB_PATH);
    return kPath;
}

// The same once-only conversion for FIXTURE_DIR; every fixture name below is joined onto it with
// "/".
const std::string& fixture_dir() {
    static const std::string kDir = native_path(FIXTURE_DIR);
    return kDir;
}

namespace {

// Each fixture goes through the real program and must match its .rgb file byte for byte. The same
// .gif then goes through giflib_decode_memory, which must give the same bytes.
TEST_F(Gif2rgbTool, FixturesGiveImageMagicksPicture) {
    const char* names[] = {"plain",
                           "interlaced",
                           "local_table",
                           "offset",
                           "transparent",
                           "dispose_background",
                           "dispose_previous",
                           "dispose_last",
                           "larger_than_screen"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string fixture = fixture_dir() + "/" + name;
        std::string out = dir_ + "/" + name + ".raw";
        ProcessResult r = convert(fixture + ".gif", out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string expected = read_file(fixture + ".rgb");
        // An empty expectation would let an empty output pass the comparison. ASSERT here ends the
        // whole test, not just this fixture.
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(read_file(out) == expected);
        // The reference the other tests trust agrees with ImageMagick too.
        std::string gif = read_file(fixture + ".gif");
        RgbImage image;
        ToolError error;
        ASSERT_EQ(giflib_decode_memory(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), &image, &error), 0)
            << error.reason;
        // The product is formed in size_t so that width * height * 3 cannot overflow int; 65535 *
        // 65535 * 3 already does.
        std::string got(reinterpret_cast<char*>(image.pixels), static_cast<size_t>(image.width) * image.height * 3);
        std::free(image.pixels);
        EXPECT_TRUE(got == expected);
    }
}

// -h prints the version line and the usage to stdout and exits 0. Every malformed command line
// exits 2, with nothing on stdout and only the usage on stderr: no arguments, no input, no -1, no
// -o, -o without a value, two inputs, -o twice, an unknown option, and -h mixed with other
// options.
TEST_F(Gif2rgbTool, CommandLine) {
    const std::string usage = "usage: gif2rgb -1 -o OUTFILE GIFFILE\n";
    ProcessResult help = run({"-h"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, "gif2rgb (frametools) " FRAMETOOLS_VERSION "\n" + usage);
    EXPECT_EQ(help.err, "");
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"-1", "-o", "x.raw"},
        {"-o", "x.raw", "a.gif"},
        {"-1", "a.gif"},
        {"-1", "-o"},
        {"-1", "-o", "x.raw", "a.gif", "b.gif"},
        {"-1", "-o", "x.raw", "-o", "y.raw", "a.gif"},
        {"-1", "-x", "-o", "x.raw", "a.gif"},
        {"-h", "-1"},
    };
    for (const std::vector<std::string>& args : bad) {
        ProcessResult r = run(args);
        // The argument count is the only hint of which bad command line failed, since there is no
        // SCOPED_TRACE here.
        EXPECT_EQ(r.exit_code, 2) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage);
    }
}

// A valid 2x2 GIF and the bytes of its parts, for breaking it.
Bytes tiny_gif_with(const Bytes& after_header, int sw = 2, int sh = 2) {
    // The global table has 2 entries, since the "index beyond table" case expects "2-entry" from
    // it. sw and sh let a case change the screen size while keeping the same header layout.
    Bytes b = gif_header(sw, sh, 1, 0);
    b.insert(b.end(), after_header.begin(), after_header.end());
    return b;
}

// Appends the trailer byte 0x3B after the single image, so the result is a complete file body once
// it follows a header.
Bytes tiny_image(ImageDescriptor shape, const Bytes& codes) {
    Bytes b;
    put_image(&b, shape, codes);
    b.push_back(0x3B);
    return b;
}

// An image at the origin that covers the whole 2x2 screen, with minimum code size 2. It has no
// local table, so it draws on the header's global table.
const ImageDescriptor k2x2 = {0, 0, 2, 2, false, 0, 2, 255};

// Writes the codes exactly as given. With minimum code size 2, code 4 is clear and 5 is the end
// code. So {4, 1, 7, 5} uses 7 when only 6 can be the next definition, and {4, 1, 0, 5} ends after
// 2 of the 4 pixels.
Bytes codes_of(int min_code_size, std::vector<int> codes) {
    CodeWriter w = code_writer(min_code_size);
    for (int c : codes) put_code(&w, c);
    return finish_codes(&w);
}

// reason is the text expected after "gif2rgb: <input path>: " on stderr.
struct Broken {
    const char* name;
    Bytes bytes;
    const char* reason;
};

std::vector<Broken> broken_cases() {
    Bytes good = tiny_gif_with(tiny_image(k2x2, literal_codes(2, {0, 1, 1, 0})));
    // Drops only the trailer 0x3B.
    Bytes no_trailer(good.begin(), good.end() - 1);
    // Five bytes from the end reach back past the trailer into the image's data blocks.
    Bytes cut_in_data(good.begin(), good.end() - 5);
    // A 3x2 image on the 2x2 screen. Its third column lies off the screen, yet its index 3 must
    // still be reported, and it needs 6 pixels of data where only 5 are given in one case.
    const ImageDescriptor wide = {0, 0, 3, 2, false, 0, 2, 255};
    // A 2x4 image: the screen's 4 pixels come from its first two rows, but 8 pixels of data are
    // still required, so 5 is too few.
    const ImageDescriptor tall = {0, 0, 2, 4, false, 0, 2, 255};
    // A 65535x65535 image with 2 pixels of data fails on the data rather than on its size. Images
    // are not size-checked; only the screen is, and 65535 * 65535 * 3 = 12884508675 RGB bytes
    // exceeds 2147483647.
    const ImageDescriptor huge = {0, 0, 65535, 65535, false, 0, 2, 255};
    ImageDescriptor zero = k2x2;
    zero.h = 0;
    ImageDescriptor bad_size = k2x2;
    bad_size.min_code_size = 9;
    // A 0 in the third argument gives a header without a global table, and the image has no local
    // one either.
    Bytes no_table = gif_header(2, 2, 0, 0);
    Bytes img = tiny_image(k2x2, literal_codes(2, {0, 1, 1, 0}));
    no_table.insert(no_table.end(), img.begin(), img.end());
    // In "data ends early", the single byte 0x0C, read LSB first in 3-bit codes, gives clear (4)
    // and then 1. Only two bits remain after that, so the decoder runs out of data rather than
    // meeting an end code.
    return {
        {"empty", {}, "not a GIF file"},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0, 0}, "not a GIF file"},
        {"cut header", Bytes(good.begin(), good.begin() + 9), "truncated file"},
        {"zero screen", gif_header(0, 2, 1, 0), "screen has zero size (0x2)"},
        {"huge screen", gif_header(65535, 65535, 1, 0), "screen 65535x65535 is too large (over 2147483647 RGB bytes)"},
        {"no image", tiny_gif_with({0x3B}), "no image in the file"},
        {"cut in data", cut_in_data, "truncated file"},
        {"no trailer", no_trailer, "truncated file"},
        {"unknown block", tiny_gif_with({0x99, 0x3B}), "corrupt file (unknown block type)"},
        {"zero size image", tiny_gif_with(tiny_image(zero, literal_codes(2, {}))), "image 1 has zero size (2x0)"},
        {"no colour table", no_table, "image 1 has no colour table"},
        {"code size 9", tiny_gif_with(tiny_image(bad_size, {0, 0, 0})), "image 1: bad LZW minimum code size 9"},
        {"undefined code", tiny_gif_with(tiny_image(k2x2, codes_of(2, {4, 1, 7, 5}))),
         "image 1: corrupt image data (undefined LZW code)"},
        {"early end code", tiny_gif_with(tiny_image(k2x2, codes_of(2, {4, 1, 0, 5}))),
         "image 1: corrupt image data (end code before the last pixel)"},
        {"data ends early", tiny_gif_with(tiny_image(k2x2, Bytes{0x0C})),
         "image 1: corrupt image data (data ends before the last pixel)"},
        {"index beyond table", tiny_gif_with(tiny_image(k2x2, literal_codes(2, {0, 1, 3, 0}))),
         "image 1: colour index 3 beyond its 2-entry colour table"},
        // What lies off the screen is checked all the same.
        {"index beyond table right of the screen",
         tiny_gif_with(tiny_image(wide, literal_codes(2, {0, 1, 3, 0, 1, 1}))),
         "image 1: colour index 3 beyond its 2-entry colour table"},
        {"data ends below the screen", tiny_gif_with(tiny_image(tall, literal_codes(2, {0, 1, 1, 0, 1}))),
         "image 1: corrupt image data (end code before the last pixel)"},
        {"bad data told before a bad index", tiny_gif_with(tiny_image(wide, literal_codes(2, {3, 0, 1, 0, 1}))),
         "image 1: corrupt image data (end code before the last pixel)"},
        {"huge image, two pixels of data", tiny_gif_with(tiny_image(huge, literal_codes(2, {0, 1}))),
         "image 1: corrupt image data (end code before the last pixel)"},
    };
}

// For each broken input, a fresh run must create no output file. Then an existing out.raw holding
// "old" must survive unchanged, and no extra file may be left in dir_.
TEST_F(Gif2rgbTool, BrokenInputsLeaveNoOutput) {
    for (const Broken& c : broken_cases()) {
        SCOPED_TRACE(c.name);
        std::string gif = dir_ + "/in.gif";
        std::string out = dir_ + "/out.raw";
        write_bytes(gif, c.bytes);
        ProcessResult fresh = convert(gif, out);
        EXPECT_EQ(fresh.exit_code, 1);
        EXPECT_EQ(fresh.err, "gif2rgb: " + gif + ": " + c.reason + "\n");
        EXPECT_FALSE(file_exists(out));

        write_bytes(out, {'o', 'l', 'd'});
        ProcessResult over = convert(gif, out);
        EXPECT_EQ(over.exit_code, 1);
        EXPECT_EQ(read_file(out), "old");
        // Exactly the two files written by the test may be present; any leftover file from the
        // failed run would show up here.
        EXPECT_EQ(list_dir(dir_), (std::vector<std::string>{"in.gif", "out.raw"}));
        // Removed so that the next case's fresh run again starts without out.raw.
        std::filesystem::remove(out);
    }
}

// A missing path reports the open failure with the system's message. A directory is refused before
// any read as "not a regular file".
TEST_F(Gif2rgbTool, UnreadableInputs) {
    struct Case {
        std::string gif, reason;
    } cases[] = {
        {dir_ + "/missing.gif", "cannot open: No such file or directory"},
        {dir_, "not a regular file (a directory)"},
    };
    for (const Case& c : cases) {
        ProcessResult r = convert(c.gif, dir_ + "/out.raw");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "gif2rgb: " + c.gif + ": " + c.reason + "\n");
        EXPECT_FALSE(file_exists(dir_ + "/out.raw"));
    }
}

// The input lives in fixture_dir, so dir_ starts empty and must stay empty. The message names the
// output path, not the input.
TEST_F(Gif2rgbTool, FailedWriteLeavesNothing) {
    std::string gif = fixture_dir() + "/plain.gif";
    ProcessResult no_dir = convert(gif, dir_ + "/nowhere/out.raw");
    EXPECT_EQ(no_dir.exit_code, 1);
    EXPECT_EQ(no_dir.err, "gif2rgb: " + dir_ + "/nowhere/out.raw: No such file or directory\n");
    EXPECT_EQ(list_dir(dir_), std::vector<std::string>{});
}

// Memory follows the screen, not the image: 65535 x 4096 pixels, 256 MiB of
// colour indices, over a 64 x 48 screen.
TEST_F(Gif2rgbTool, ImageFarLargerThanTheScreen) {
    // 65535 * 4096 = 268431360 one-byte indices, about 256 MiB. The RSS limit of 64 * 1024 KiB is
    // a quarter of that. The header's third argument 2 gives 4 table entries, and background index
    // 3 fills what the image at (5, 7) does not cover.
    const int sw = 64, sh = 48, left = 5, top = 7;
    Bytes gif = gif_header(sw, sh, 2, 3);
    put_image(&gif, {left, top, 65535, 4096, false, 0, 2, 255}, solid_codes(2, 1, size_t{65535} * 4096, 1000));
    gif.push_back(0x3B);
    std::string in = dir_ + "/in.gif", out = dir_ + "/out.raw";
    write_bytes(in, gif);
    ProcessResult r = convert(in, out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_LT(r.max_rss_kib, 64 * 1024);
    std::string expected;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            // Pixels at or right of x = 5 and at or below y = 7 take the image's index 1; the rest
            // keep background 3. Colours follow the same (i, 255 - i, 7i) rule that expand uses.
            int i = x >= left && y >= top ? 1 : 3;
            expected += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 7)};
        }
    }
    EXPECT_TRUE(read_file(out) == expected);
}

// What the decoder makes of odd but acceptable files; expected pixels by hand.
struct Odd {
    const char* name;
    Bytes bytes;
    int width, height;
    std::vector<int> pixels;  // per pixel: colour index of put_table, -1 black
};

// Maps index i to (i, 255 - i, 7i) truncated to bytes, and -1 to black. For example, 3 gives (3,
// 252, 21).
std::vector<uint8_t> expand(const std::vector<int>& indices) {
    std::vector<uint8_t> rgb;
    for (int i : indices) {
        if (i < 0) {
            rgb.insert(rgb.end(), {0, 0, 0});
        } else {
            rgb.insert(rgb.end(),
                       {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
        }
    }
    return rgb;
}

// Concatenates the parts in order after the header and closes the file with the trailer 0x3B.
Bytes with_images(Bytes header, std::vector<Bytes> parts) {
    for (const Bytes& p : parts) header.insert(header.end(), p.begin(), p.end());
    header.push_back(0x3B);
    return header;
}

Bytes image(ImageDescriptor s, const Bytes& codes) {
    Bytes b;
    put_image(&b, s, codes);
    return b;
}

// A transparent value of -1 is how the cases below ask for no transparent index.
Bytes gce(int disposal, int transparent) {
    Bytes b;
    put_gce(&b, disposal, transparent);
    return b;
}

// Each case must decode to the same width, height and pixels with both decoders.
TEST(GifFrameDecode, OddButAcceptedInputs) {
    const ImageDescriptor one = {0, 0, 1, 1, false, 0, 2, 255};
    // On the 3x2 screen only the image's bottom-right pixel lands on the screen, at (2, 1). That
    // pixel is the image's first, index 0, so the expected result is {2, 2, 2, 2, 2, 0}.
    ImageDescriptor off_edge = {2, 1, 2, 2, false, 0, 2, 255};
    ImageDescriptor outside = {9, 9, 1, 1, false, 0, 2, 255};
    ImageDescriptor local = {1, 0, 1, 1, false, 2, 2, 255};
    // The last field, 1, gives the one-byte sub-blocks of the case name. Interlaced rows are
    // stored 0, 4, 2, 1, 3, so the codes {0, 4, 2, 1, 3} put index y on row y.
    ImageDescriptor interlaced = {0, 0, 1, 5, true, 0, 3, 1};
    // In the disposal 3 case, the first image paints {0, 1}. Index 2 then overwrites x = 0, and
    // disposal 3 brings back the 0. The last image paints 2 at x = 1, giving {0, 2}; with disposal
    // 2, x = 0 becomes background 3 instead, giving {3, 2}.
    const std::vector<Odd> cases = {
        {"bg index beyond the global table is black",
         with_images(gif_header(2, 1, 1, 5), {image(one, literal_codes(2, {1}))}),
         2,
         1,
         {1, -1}},
        {"no global table: black background, local table for the image",
         with_images(gif_header(2, 1, 0, 0), {image(local, literal_codes(2, {3}))}),
         2,
         1,
         {-1, 3}},
        {"image partly off the screen is clipped",
         with_images(gif_header(3, 2, 2, 2), {image(off_edge, literal_codes(2, {0, 1, 3, 1}))}),
         3,
         2,
         {2, 2, 2, 2, 2, 0}},
        {"image wholly off the screen paints nothing",
         with_images(gif_header(2, 1, 1, 1), {image(outside, literal_codes(2, {0}))}),
         2,
         1,
         {1, 1}},
        {"missing end code and data after the end code are fine",
         with_images(gif_header(2, 1, 1, 0), {image({0, 0, 2, 1, false, 0, 2, 255}, codes_of(2, {4, 1, 0})),
                                              image({1, 0, 1, 1, false, 0, 2, 255}, codes_of(2, {4, 1, 5, 7, 7, 7}))}),
         2,
         1,
         {1, 1}},
        {"interlaced rows come back in order, one-byte sub-blocks",
         with_images(gif_header(1, 5, 3, 0), {image(interlaced, literal_codes(3, {0, 4, 2, 1, 3}))}),
         1,
         5,
         {0, 1, 2, 3, 4}},
        {"transparent index outside the table is just transparent",
         with_images(gif_header(2, 1, 1, 1),
                     {gce(0, 3), image({0, 0, 2, 1, false, 0, 2, 255}, literal_codes(2, {3, 0}))}),
         2,
         1,
         {1, 0}},
        {"disposal 3 on a later image restores what the first painted",
         with_images(gif_header(2, 1, 2, 3),
                     {image({0, 0, 2, 1, false, 0, 2, 255}, literal_codes(2, {0, 1})), gce(3, -1),
                      image(one, literal_codes(2, {2})), image({1, 0, 1, 1, false, 0, 2, 255}, literal_codes(2, {2}))}),
         2,
         1,
         {0, 2}},
        {"disposal 2 clears to the background, only that rectangle",
         with_images(gif_header(2, 1, 2, 3),
                     {image({0, 0, 2, 1, false, 0, 2, 255}, literal_codes(2, {0, 1})), gce(2, -1),
                      image(one, literal_codes(2, {2})), image({1, 0, 1, 1, false, 0, 2, 255}, literal_codes(2, {2}))}),
         2,
         1,
         {3, 2}},
        {"image wider than the screen is clipped on the right",
         with_images(gif_header(2, 2, 2, 3),
                     {image({0, 0, 3, 2, false, 0, 2, 255}, literal_codes(2, {0, 1, 2, 1, 2, 0}))}),
         2,
         2,
         {0, 1, 1, 2}},
        {"image taller than the screen is clipped at the bottom",
         with_images(gif_header(2, 2, 2, 3),
                     {image({0, 0, 2, 3, false, 0, 2, 255}, literal_codes(2, {0, 1, 2, 1, 2, 0}))}),
         2,
         2,
         {0, 1, 2, 1}},
        {"image larger both ways and offset keeps its top left corner",
         with_images(gif_header(3, 2, 2, 3),
                     {image({1, 1, 3, 3, false, 0, 2, 255}, literal_codes(2, {0, 1, 2, 1, 2, 0, 2, 0, 1}))}),
         3,
         2,
         {3, 3, 3, 3, 0, 1}},
        {"image narrower than the screen with more pixels than it",
         with_images(gif_header(3, 2, 2, 3),
                     {image({0, 0, 1, 7, false, 0, 2, 255}, literal_codes(2, {1, 2, 0, 0, 0, 0, 0}))}),
         3,
         2,
         {1, 3, 3, 2, 3, 3}},
        {"interlaced image taller and wider than the screen",
         with_images(gif_header(2, 3, 2, 3),
                     {image({0, 0, 3, 9, true, 0, 2, 7},
                            // rows stored 0, 8, 4, 2, 6, 1, 3, 5, 7; row y holds y, y + 1, y + 2 (mod 4)
                            literal_codes(2, {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 3, 0, 2, 3,
                                              0, 1, 2, 3, 3, 0, 1, 1, 2, 3, 3, 0, 1}))}),
         2,
         3,
         {0, 1, 1, 2, 2, 3}},
        {"transparent pixels of a larger image leave what is beneath",
         with_images(gif_header(2, 1, 2, 3),
                     {image({0, 0, 2, 1, false, 0, 2, 255}, literal_codes(2, {1, 2})), gce(0, 0),
                      image({0, 0, 3, 2, false, 0, 2, 255}, literal_codes(2, {0, 3, 3, 3, 3, 3}))}),
         2,
         1,
         {1, 3}},
        {"disposal 2 of a larger image clears the screen under it",
         with_images(gif_header(2, 2, 2, 3), {image(k2x2, literal_codes(2, {0, 0, 0, 0})), gce(2, -1),
                                              image({1, 1, 5, 5, false, 0, 2, 255}, literal_codes(2, Bytes(25, 1))),
                                              image(one, literal_codes(2, {2}))}),
         2,
         2,
         {2, 0, 0, 3}},
        {"disposal 3 of a larger image restores what it covered",
         with_images(gif_header(2, 2, 2, 3), {image(k2x2, literal_codes(2, {0, 1, 2, 0})), gce(3, -1),
                                              image({0, 0, 4, 4, false, 0, 2, 255}, literal_codes(2, Bytes(16, 3))),
                                              image(one, literal_codes(2, {2}))}),
         2,
         2,
         {2, 1, 2, 0}},
        {"larger image wholly off the screen paints nothing",
         with_images(gif_header(2, 1, 1, 1),
                     {image({2, 0, 3, 2, false, 0, 2, 255}, literal_codes(2, {0, 0, 0, 0, 0, 0}))}),
         2,
         1,
         {1, 1}},
        {"code sizes 1 and 8 with tables smaller than the codes allow",
         with_images(gif_header(2, 1, 2, 0), {image({0, 0, 1, 1, false, 0, 1, 255}, literal_codes(1, {1})),
                                              image({1, 0, 1, 1, false, 0, 8, 255}, literal_codes(8, {3}))}),
         2,
         1,
         {1, 3}},
    };
    for (const Odd& c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions share one signature, so the loop can take them as plain function
        // pointers.
        for (auto decode : {gif_decode_memory, giflib_decode_memory}) {
            RgbImage image;
            ToolError error;
            ASSERT_EQ(decode(c.bytes.data(), c.bytes.size(), &image, &error), 0) << error.reason;
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            // Again formed in size_t, matching the width * height * 3 bytes that a successful
            // decode returns.
            std::vector<uint8_t> got(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * 3);
            EXPECT_EQ(got, expand(c.pixels));
            std::free(image.pixels);
        }
    }
}

}  // namespace
