// What each of the two programs is, as the programs themselves and
// framefarm know it: the name, the command line's texts and defaults, the
// buffers that the size implies, and how frames make up one output frame.
#pragma once

#include <cstdint>

// A buffer a program needs, as multiples of W and H.
struct BufferShape {
    int32_t width_factor;
    int32_t height_factor;
};

struct FrameProgram {
    const char* name;    // prefix of every message; the name --version gives
    const char* syntax;  // the syntax message of a bare run
    const char* help;    // what -h and --help print after the syntax message
    int32_t default_width, default_height;
    BufferShape shapes[2];      // an input buffer (each frame is read into one), the output buffer
    int frames_per_output;      // 2: pairs N, N+1 make output N/2 (fieldweaver); 1: frame N makes N
    const char* nothing_to_do;  // what a range without an output frame says
};

extern const FrameProgram kFieldweaverProgram;
extern const FrameProgram kFramehalverProgram;

// The program of that name, or null.
const FrameProgram* frame_program_named(const char* name);
