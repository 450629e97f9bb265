// A second GIF decoder for the tests, the differential fuzzer and the
// benchmark: giflib's own (DGifGetLine, a row at a time) under the picture
// rules of gif_frame_decode.h written out plainly, pixel by pixel. Never part
// of gif2rgb, which shares none of this code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rgb_image.h"
#include "tool_error.h"

// As gif_decode_memory: 0 and *out (pixels malloc'd), or -1 with a reason,
// the rule that refused the file or giflib's error text.
int giflib_decode_memory(const uint8_t* data, size_t size, RgbImage* out, ToolError* error);
