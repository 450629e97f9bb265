/*
 * Turns the command line of fieldweaver and framehalver into a FrameArgs and checks the size it
 * names. read_frame_args only classifies argv and fills the arguments. parse_frame_args calls it,
 * prints whatever is not a run, and leaves the status the program should end with in
 * args->exit_status. parse_frame_number reads each numeric argument, and check_frame_size tests
 * WIDTH and HEIGHT against every buffer shape the program declares.
 */
#include "frame_args.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "frametools_version.h"
#include "report.h"

namespace {

// Writes a text that is all this run gives: not writing it is a failure.
int print_alone(const char* program, const char* text, const char* more) {
    std::fputs(text, stdout);
    if (more) std::fputs(more, stdout);
    // A write that failed earlier sets the stream's error flag even when this flush succeeds, so
    // both are checked; either failure makes the exit status 1 instead of 0.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    report_line(program, "standard output: %s", std::strerror(errno));
    return 1;
}

}  // namespace

int parse_frame_number(const char* text, int32_t* value, ToolError* error) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    bool negative = false;
    // The sign is consumed whichever it is; only '-' makes the value negative.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(*p)) return tool_fail_code(error, EINVAL, "'%s' is not a number", text);
    int64_t magnitude = 0;
    for (; std::isdigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Stopping once the magnitude passes 2^31 keeps it from overflowing on long digit strings,
        // while still letting "-2147483648" reach INT32_MIN: "99999999999" stops at 9999999999 and
        // fails with ERANGE below.
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) break;
    }
    int64_t v = negative ? -magnitude : magnitude;
    // Text after the digits is ignored, so "12abc" reads as 12.
    if (v > INT32_MAX || v < INT32_MIN)
        return tool_fail_code(error, ERANGE, "invalid number '%s': outside %" PRId32 "..%" PRId32, text, INT32_MIN,
                              INT32_MAX);
    *value = static_cast<int32_t>(v);
    return 0;
}

ArgsRequest read_frame_args(int argc, char** argv, const FrameProgram* program, FrameArgs* args, ToolError* mistake) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) return ArgsRequest::Help;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ArgsRequest::Version;
    if (argc < 3) return ArgsRequest::Syntax;
    // Four entries in argv means FIRST, LAST and WIDTH with no HEIGHT.
    if (argc == 4) {
        tool_fail(mistake, "a width needs a height too");
        return ArgsRequest::Mistake;
    }
    // A directory or a list of files after the size would otherwise be
    // ignored, and the frames of the current directory converted instead.
    if (argc > 5) {
        std::string extra = argc > 6 ? "unexpected arguments" : "unexpected argument";
        for (int i = 5; i < argc; ++i) extra += std::string(" '") + argv[i] + "'";
        tool_fail(mistake, "%s after FIRST LAST WIDTH HEIGHT; the frames are read from the current directory",
                  extra.c_str());
        return ArgsRequest::Mistake;
    }
    args->argv0 = argv[0];
    // The defaults stay in place when only FIRST and LAST are given (argc 3), because the loop
    // then fills just the first two targets.
    args->width = program->default_width;
    args->height = program->default_height;
    int32_t* targets[] = {&args->first, &args->last, &args->width, &args->height};
    const char* roles[] = {"FIRST", "LAST", "WIDTH", "HEIGHT"};
    // argc is 3 or 5 here, so i never passes 3 and targets[i] and roles[i] stay in bounds, each
    // matching argv[i + 1].
    for (int i = 0; i < argc - 1; ++i) {
        ToolError error;
        if (parse_frame_number(argv[i + 1], targets[i], &error) == 0) continue;
        // An ERANGE reason already quotes the text and the allowed range; anything else means no
        // digit was found.
        if (error.code == ERANGE)
            tool_fail(mistake, "%s", error.reason);
        else  // read as 0 it would start at frame 0, or make a size that fails later
            tool_fail(mistake, "%s '%s' is not a number; see %s --help", roles[i], argv[i + 1], program->name);
        return ArgsRequest::Mistake;
    }
    return ArgsRequest::Run;
}

int parse_frame_args(int argc, char** argv, const FrameProgram* program, FrameArgs* args) {
    ToolError mistake;
    char version[128];
    // Every case except a run returns -1: the status is 0 after a successful print, 1 when
    // standard output fails, and 2 for a mistake.
    switch (read_frame_args(argc, argv, program, args, &mistake)) {
        case ArgsRequest::Run: args->exit_status = 0; return 0;
        case ArgsRequest::Syntax: args->exit_status = print_alone(program->name, program->syntax, nullptr); break;
        case ArgsRequest::Help: args->exit_status = print_alone(program->name, program->syntax, program->help); break;
        case ArgsRequest::Version:
            std::snprintf(version, sizeof version, "%s (frametools) %s\n", program->name, FRAMETOOLS_VERSION);
            args->exit_status = print_alone(program->name, version, nullptr);
            break;
        case ArgsRequest::Mistake:
            report_line(program->name, "%s", mistake.reason);
            // The syntax message follows the mistake only for a width given without a height.
            if (argc == 4) std::fputs(program->syntax, stderr);
            args->exit_status = 2;
            break;
    }
    return -1;
}

void report_empty_range(const FrameProgram* program, const FrameArgs* args) {
    // FIRST equal to LAST is a one-frame range, so only FIRST greater than LAST is empty.
    if (args->first <= args->last) return;
    report_line(program->name, "%s: FIRST %" PRId32 " is after LAST %" PRId32, program->nothing_to_do, args->first,
                args->last);
}

int check_frame_size(const FrameProgram* program, int32_t width, int32_t height, ToolError* error) {
    if (width < 1 || height < 1)
        return tool_fail(error, "invalid size %" PRId32 " x %" PRId32 ": width and height must be at least 1", width,
                         height);
    for (const BufferShape& shape : program->shapes) {
        // Both factors are small, so these products stay far inside 64 bits.
        int64_t w = static_cast<int64_t>(width) * shape.width_factor;
        int64_t h = static_cast<int64_t>(height) * shape.height_factor;
        // Dividing by 3 allows for three bytes per pixel. For example, framehalver's default 2560
        // x 1440 with shape {2, 2} gives 5120 x 2880 = 14745600 pixels, which is 44236800 bytes,
        // well inside the limit.
        bool fits = w <= INT32_MAX && h <= INT32_MAX && w * h <= INT32_MAX / 3;
        if (!fits)
            return tool_fail(error,
                             "invalid size %" PRId32 " x %" PRId32 ": a %" PRId64 " x %" PRId64
                             " frame would need more than %" PRId32 " bytes",
                             width, height, w, h, INT32_MAX);
    }
    return 0;
}
