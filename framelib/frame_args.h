// The command line shared by both programs: first, last [width height], or
// one of -h, --help and --version alone.
#pragma once

#include <cstdint>

struct FrameArgs {
    int32_t first;
    int32_t last;
    int32_t width;   // W of the program's output
    int32_t height;  // H of the program's output
    const char* argv0 = nullptr;  // the program as it was started, to find its helpers by
};

// What a program says about its command line.
struct ProgramUsage {
    const char* program;  // prefix of every message; the name --version gives
    const char* syntax;   // the syntax message of a bare run
    const char* help;     // what -h and --help print after the syntax message
    int32_t default_width, default_height;
};

// Decimal text as atoi reads it (leading white space, optional sign, digits
// up to the first other character), but -1 with errno EINVAL when no digit
// follows the white space and the sign (atoi would give 0), or ERANGE when
// the value is outside the 32-bit signed range.
int parse_frame_number(const char* text, int32_t* value);

// Reads the arguments. Returns -1 when the program should end at once, with
// *exit_status set: 0 after the syntax message for fewer than two arguments,
// after the help for -h or --help and after the version for --version; 2 for
// exactly three arguments, more than four, or an argument that is no number
// (one line on stderr naming it). Writes nothing but to standard output and
// standard error.
int parse_frame_args(int argc, char** argv, const ProgramUsage* usage, FrameArgs* args, int* exit_status);

// A range without a frame (first after last) is not an error, but the run
// then writes nothing: says so in one line on standard error,
// "<program>: <nothing>: FIRST <first> is after LAST <last>".
void report_empty_range(const char* program, const char* nothing, const FrameArgs* args);

// A buffer the program needs, as multiples of W and H.
struct BufferShape {
    int32_t width_factor;
    int32_t height_factor;
};

// Checks that W and H are at least 1 and that every buffer's dimensions and
// byte count fit a signed 32-bit int. Otherwise prints
// "<program>: invalid size ..." with the reason and returns -1.
int check_frame_size(const char* program, int32_t width, int32_t height, const BufferShape* shapes, int shape_count);
