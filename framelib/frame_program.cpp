/*
 * Defines the two programs' descriptions and a lookup by name. The shapes follow the rule that an
 * input buffer is read first, followed by the output buffer. For fieldweaver that is 2W x H fields
 * woven into W x 2H output, with two fields per output. For framehalver it is 2W x 2H frames
 * halved into W x H output, with one frame per output.
 */
#include "frame_program.h"

#include <cstring>
#include <initializer_list>

// With the defaults 720 x 270, shape {2, 1} makes each field buffer 1440 x 270, and shape {1, 2}
// makes the TIFF 720 x 540.
const FrameProgram kFieldweaverProgram = {
    "fieldweaver",
    "Syntax is :\n fieldweaver im#start im#end width height\n",
    "\n"
    "  fieldweaver FIRST LAST [WIDTH HEIGHT]\n"
    "Weaves the GIF fields imNNNNN.gif of the current directory (field 7 is\n"
    "im00007.gif) in pairs N, N+1 into PackBits TIFFs imM.tif, M = N/2, beside\n"
    "them: field N gives the even rows, N+1 the odd rows. A TIFF already there\n"
    "is replaced.\n"
    "  FIRST LAST    N goes from FIRST up in steps of 2 while N <= LAST\n"
    "  WIDTH HEIGHT  fields of 2*WIDTH x HEIGHT give TIFFs of WIDTH x 2*HEIGHT;\n"
    "                default 720 270, for fields of 1440 x 270\n"
    "For fields of 640 x 240 numbered 0 to 99: fieldweaver 0 98 320 240\n"
    "fieldweaver --version prints the version; the manual page fieldweaver(1)\n"
    "tells more.\n",
    720,
    270,
    {{2, 1}, {1, 2}},
    2,
    "no pair to weave",
};

// With the defaults 2560 x 1440, shape {2, 2} makes the GIF buffer 5120 x 2880, and shape {1, 1}
// makes the TIFF 2560 x 1440.
const FrameProgram kFramehalverProgram = {
    "framehalver",
    "Syntax is :\n framehalver im#start im#end width height\n",
    "\n"
    "  framehalver FIRST LAST [WIDTH HEIGHT]\n"
    "Halves the GIF frames imNNNNN.gif of the current directory (frame 7 is\n"
    "im00007.gif) into PackBits TIFFs imNNNNN.tif beside them; a TIFF already\n"
    "there is replaced.\n"
    "  FIRST LAST    the first and the last frame, both included\n"
    "  WIDTH HEIGHT  the TIFFs' size, half the GIFs' (2*WIDTH x 2*HEIGHT);\n"
    "                default 2560 1440, for GIFs of 5120 x 2880\n"
    "For GIFs of 640 x 480 numbered 1 to 300: framehalver 1 300 320 240\n"
    "framehalver --version prints the version; the manual page framehalver(1)\n"
    "tells more.\n",
    2560,
    1440,
    {{2, 2}, {1, 1}},
    1,
    "no frame to halve",
};

const FrameProgram* frame_program_named(const char* name) {
    // This is an exact, case-sensitive comparison against the two names, so any other spelling
    // gives null.
    for (const FrameProgram* program : {&kFieldweaverProgram, &kFramehalverProgram})
        if (std::strcmp(program->name, name) == 0) return program;
    return nullptr;
}
