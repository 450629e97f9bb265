// The marks a program writes for framefarm's worker step, which runs it
// over a part of a frame range and must tell each output frame's share of
// its standard output and error, and what each frame's reads did to the
// buffers. Set FRAME_MARKS_VARIABLE to the number of the first output frame
// to make (for fieldweaver, the first frame of its pair): frames before it
// are only decoded and read, to bring the buffers to the state a run from
// the range's start would have there (their output is not made), and marks
// are written. Nothing changes when it is not set. Each mark is one line
// that begins with MARK_BYTE (ASCII RS), which neither the programs nor
// their helpers ever write:
//   RS "frame" N F   on both streams, as the output frame of frame N begins;
//                    F failures reported so far
//   RS "read" B...   on standard error, after the frame's reads: for each
//                    buffer (fieldweaver's field 0 and 1) the bytes the
//                    frame's picture replaced, from the buffer's start (all
//                    of them for a picture of the right size, none when
//                    nothing was read)
//   RS "once"        on standard error, before a line that a run says only
//                    once (the size that fits the GIFs): said every time here
//   RS "end" F       on both streams, after the last frame
//   RS "done" F      on standard error, as the program ends (F in all)
// On Windows the streams are text: each line ends in CR LF.
#pragma once

#define FRAME_MARKS_VARIABLE "FRAMETOOLS_FRAME_MARKS"
#define MARK_BYTE '\x1e'
