// The command line shared by both programs: first, last [width height], or
// one of -h, --help and --version alone.
#pragma once

#include <cstdint>

#include "frame_program.h"
#include "tool_error.h"

struct FrameArgs {
    int32_t first;
    int32_t last;
    int32_t width;                // W of the program's output
    int32_t height;               // H of the program's output
    const char* argv0 = nullptr;  // the program as it was started, to find its helpers by
    int exit_status = 0;          // when the program is to end before its run
};

// Decimal text as atoi reads it (leading white space, optional sign, digits
// up to the first other character), but -1 with the code EINVAL when no
// digit follows the white space and the sign (atoi would give 0), or ERANGE
// when the value is outside the 32-bit signed range.
int parse_frame_number(const char* text, int32_t* value, ToolError* error);

// What a command line asks for.
enum class ArgsRequest { Run, Syntax, Help, Version, Mistake };

// Reads the arguments without printing anything: a run with *args filled,
// the syntax message (fewer than two arguments), the help (-h or --help
// alone), the version (--version alone), or a mistake with its reason in
// *mistake: exactly three arguments, more than four, an argument that is no
// number or out of range.
ArgsRequest read_frame_args(int argc, char** argv, const FrameProgram* program, FrameArgs* args, ToolError* mistake);

// Reads the arguments and answers what is not a run: the syntax message,
// the help or the version on standard output (exit status 0), or a mistake
// in one line on standard error (exit status 2; with the syntax message
// after it for a width without a height). 0 for a run; -1 when the program
// is to end at once with args->exit_status.
int parse_frame_args(int argc, char** argv, const FrameProgram* program, FrameArgs* args);

// A range without an output frame is not an error, but the run then writes
// nothing: says so in one line on standard error,
// "<program>: <nothing to do>: FIRST <first> is after LAST <last>".
void report_empty_range(const FrameProgram* program, const FrameArgs* args);

// Checks that W and H are at least 1 and that every buffer's dimensions and
// byte count fit a signed 32-bit int. -1 with the reason ("invalid size
// ...") otherwise.
int check_frame_size(const FrameProgram* program, int32_t width, int32_t height, ToolError* error);
