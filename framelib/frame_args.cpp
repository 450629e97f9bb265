#include "frame_args.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frametools_version.h"

namespace {

// Writes a text that is all this run gives: not writing it is a failure.
int print_alone(const char* program, const char* text, const char* more) {
    std::fputs(text, stdout);
    if (more) std::fputs(more, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(errno));
    return 1;
}

}  // namespace

int parse_frame_number(const char* text, int32_t* value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(*p)) {
        errno = EINVAL;
        return -1;
    }
    int64_t magnitude = 0;
    for (; std::isdigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) break;
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX || v < INT32_MIN) {
        errno = ERANGE;
        return -1;
    }
    *value = static_cast<int32_t>(v);
    return 0;
}

int parse_frame_args(int argc, char** argv, const ProgramUsage* usage, FrameArgs* args, int* exit_status) {
    const char* program = usage->program;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        *exit_status = print_alone(program, usage->syntax, usage->help);
        return -1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char version[128];
        std::snprintf(version, sizeof version, "%s (frametools) %s\n", program, FRAMETOOLS_VERSION);
        *exit_status = print_alone(program, version, nullptr);
        return -1;
    }
    if (argc < 3) {
        *exit_status = print_alone(program, usage->syntax, nullptr);
        return -1;
    }
    *exit_status = 2;
    if (argc == 4) {
        std::fprintf(stderr, "%s: a width needs a height too\n", program);
        std::fputs(usage->syntax, stderr);
        return -1;
    }
    // A directory or a list of files after the size would otherwise be
    // ignored, and the frames of the current directory converted instead.
    if (argc > 5) {
        std::fprintf(stderr, "%s: unexpected argument%s", program, argc > 6 ? "s" : "");
        for (int i = 5; i < argc; ++i) std::fprintf(stderr, " '%s'", argv[i]);
        std::fputs(" after FIRST LAST WIDTH HEIGHT; the frames are read from the current directory\n", stderr);
        return -1;
    }
    args->argv0 = argv[0];
    args->width = usage->default_width;
    args->height = usage->default_height;
    int32_t* targets[] = {&args->first, &args->last, &args->width, &args->height};
    const char* roles[] = {"FIRST", "LAST", "WIDTH", "HEIGHT"};
    for (int i = 0; i < argc - 1; ++i) {
        if (parse_frame_number(argv[i + 1], targets[i]) == 0) continue;
        if (errno == ERANGE)
            std::fprintf(stderr, "%s: invalid number '%s': outside %" PRId32 "..%" PRId32 "\n", program, argv[i + 1],
                         INT32_MIN, INT32_MAX);
        else  // read as 0 it would start at frame 0, or make a size that fails later
            std::fprintf(stderr, "%s: %s '%s' is not a number; see %s --help\n", program, roles[i], argv[i + 1],
                         program);
        return -1;
    }
    *exit_status = 0;
    return 0;
}

void report_empty_range(const char* program, const char* nothing, const FrameArgs* args) {
    if (args->first <= args->last) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: FIRST %" PRId32 " is after LAST %" PRId32 "\n", program, nothing, args->first,
                 args->last);
}

int check_frame_size(const char* program, int32_t width, int32_t height, const BufferShape* shapes, int shape_count) {
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "%s: invalid size %" PRId32 " x %" PRId32 ": width and height must be at least 1\n",
                     program, width, height);
        return -1;
    }
    for (int i = 0; i < shape_count; ++i) {
        // Both factors are small, so these products stay far inside 64 bits.
        int64_t w = static_cast<int64_t>(width) * shapes[i].width_factor;
        int64_t h = static_cast<int64_t>(height) * shapes[i].height_factor;
        bool fits = w <= INT32_MAX && h <= INT32_MAX && w * h <= INT32_MAX / 3;
        if (!fits) {
            std::fprintf(stderr,
                         "%s: invalid size %" PRId32 " x %" PRId32 ": a %" PRId64 " x %" PRId64
                         " frame would need more than %" PRId32 " bytes\n",
                         program, width, height, w, h, INT32_MAX);
            return -1;
        }
    }
    return 0;
}
