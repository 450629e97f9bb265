/*
 * Checks how the frame programs read their command line. parse_frame_number reads a number like
 * atoi but within 32 bits. parse_frame_args deals with argument counts, help and version, and
 * leaves a result, an exit status and texts on stdout or stderr. check_frame_size refuses sizes
 * that are not positive, and for the halving program sizes whose doubled frame would need more
 * than INT32_MAX bytes. Each test walks a table of cases and compares status, error code or
 * reason, and captured output.
 */
#include "frame_args.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "frametools_version.h"

namespace {

// atoi's reading where a number begins; no number (atoi's 0) and numbers
// outside the 32-bit range are refused.
TEST(FrameArgs, NumbersReadLikeAtoiWithinRange) {
    struct Case {
        const char* text;
        int error;  // 0: read
        int32_t value;
    } cases[] = {
        {"42", 0, 42},
        {"  \t42", 0, 42},
        {"+7", 0, 7},
        {"-3", 0, -3},
        {" 12abc", 0, 12},
        {"0007", 0, 7},
        {"2147483647", 0, INT32_MAX},
        {"-2147483648", 0, INT32_MIN},
        {"abc", EINVAL, 0},
        {"", EINVAL, 0},
        {"- 5", EINVAL, 0},
        {"--help", EINVAL, 0},
        {"2147483648", ERANGE, 0},
        {"-2147483649", ERANGE, 0},
        {"99999999999999999999999", ERANGE, 0},
    };
    for (const Case& c : cases) {
        // -99 matches no expected value, so a success that leaves value unwritten shows up.
        int32_t value = -99;
        ToolError error{};
        int status = parse_frame_number(c.text, &value, &error);
        EXPECT_EQ(status, c.error ? -1 : 0) << '"' << c.text << '"';
        // On failure the error code (EINVAL or ERANGE) is compared, on success the value; " 12abc"
        // gives 12 because reading stops at the first non-digit, while "- 5" has no digit right
        // after the sign and is EINVAL.
        EXPECT_EQ(c.error ? error.code : value, c.error ? c.error : c.value) << '"' << c.text << '"';
    }
}

TEST(FrameArgs, ArgumentCountsOptionsAndErrors) {
    // The 720 and 270 here come back as width and height when only FIRST and LAST are given.
    const FrameProgram program = {"p", "SYNTAX\n", "HELP\n", 720, 270, {{2, 1}, {1, 2}}, 2, "nothing"};
    struct Case {
        std::vector<const char*> args;
        // A result of -1 with exit status 0 stops the program without error (syntax, help,
        // version); with 2 it is a usage error whose text goes to stderr.
        int result, exit_status;
        FrameArgs parsed;
        const char *out, *err;
    } cases[] = {
        {{"p"}, -1, 0, {}, "SYNTAX\n", ""},
        {{"p", "1"}, -1, 0, {}, "SYNTAX\n", ""},
        {{"p", "x"}, -1, 0, {}, "SYNTAX\n", ""},
        {{"p", "-h"}, -1, 0, {}, "SYNTAX\nHELP\n", ""},
        {{"p", "--help"}, -1, 0, {}, "SYNTAX\nHELP\n", ""},
        {{"p", "--version"}, -1, 0, {}, "p (frametools) " FRAMETOOLS_VERSION "\n", ""},
        {{"p", "1", "5"}, 0, 0, {1, 5, 720, 270}, "", ""},
        {{"p", "1", "5", "64", "32"}, 0, 0, {1, 5, 64, 32}, "", ""},
        {{"p", "5", "1"}, 0, 0, {5, 1, 720, 270}, "", ""},  // said by the run: report_empty_range
        {{"p", "1", "5", "64"}, -1, 2, {}, "", "p: a width needs a height too\nSYNTAX\n"},
        {{"p", "1", "5", "64", "32", "shot/"},
         -1,
         2,
         {},
         "",
         "p: unexpected argument 'shot/' after FIRST LAST WIDTH HEIGHT; the frames are read from the current "
         "directory\n"},
        {{"p", "1", "5", "64", "32", "a", "b"},
         -1,
         2,
         {},
         "",
         "p: unexpected arguments 'a' 'b' after FIRST LAST WIDTH HEIGHT; the frames are read from the current "
         "directory\n"},
        {{"p", "--help", "me"}, -1, 2, {}, "", "p: FIRST '--help' is not a number; see p --help\n"},
        {{"p", "1", ""}, -1, 2, {}, "", "p: LAST '' is not a number; see p --help\n"},
        {{"p", "1", "5", "64", "x"}, -1, 2, {}, "", "p: HEIGHT 'x' is not a number; see p --help\n"},
        {{"p", "1", "5000000000"}, -1, 2, {}, "", "p: invalid number '5000000000': outside -2147483648..2147483647\n"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        FrameArgs args{};
        // -7 is never a status the parser sets, so each case checks what the parser itself wrote.
        args.exit_status = -7;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = parse_frame_args(static_cast<int>(argv.size()), argv.data(), &program, &args);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(args.exit_status, c.exit_status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        if (result == 0) {
            // The four numbers are compared only after a successful parse; FIRST 5 with LAST 1 is
            // accepted as given.
            EXPECT_EQ(std::vector<int>({args.first, args.last, args.width, args.height}),
                      std::vector<int>({c.parsed.first, c.parsed.last, c.parsed.width, c.parsed.height}));
        }
    }
}

// 13377 is the largest equal side that passes: 26754 x 26754 x 3 = 2147329548, while 13378 gives
// 26756 x 26756 x 3 = 2147650608, past INT32_MAX; for INT32_MAX the message shows 4294967294, so
// the doubling is reported without wrapping at 32 bits.
TEST(FrameArgs, SizesMustBePositiveAndFitEveryBuffer) {
    struct Case {
        int32_t w, h;
        bool ok;
        const char* message;
    } cases[] = {
        {2560, 1440, true, ""},
        {1, 1, true, ""},
        {0, 1440, false, "invalid size 0 x 1440: width and height must be at least 1"},
        {2560, -4, false, "invalid size 2560 x -4: width and height must be at least 1"},
        {13377, 13377, true, ""},  // 26754 x 26754 x 3 = 2147329548 bytes
        {13378, 13378, false,
         "invalid size 13378 x 13378: a 26756 x 26756 frame would need more than 2147483647 bytes"},
        {INT32_MAX, INT32_MAX, false,
         "invalid size 2147483647 x 2147483647: a 4294967294 x 4294967294 frame would need more than "
         "2147483647 bytes"},
    };
    for (const Case& c : cases) {
        ToolError error{};
        int result = check_frame_size(&kFramehalverProgram, c.w, c.h, &error);
        EXPECT_EQ(result, c.ok ? 0 : -1) << c.w << " x " << c.h;
        EXPECT_EQ(c.ok ? std::string() : std::string(error.reason), c.message);
    }
}

}  // namespace
