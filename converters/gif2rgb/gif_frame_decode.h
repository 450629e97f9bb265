// Decodes a GIF to the picture a viewer shows once the whole file has been
// played: its logical screen as RGB24, top row first.
//
// The screen starts as the background colour of the global colour table;
// black when there is no global table or the background index is outside it.
// Images are painted in order with their local table or else the global one;
// transparent pixels leave what is beneath; each image's disposal (2:
// background, 3: previous) is applied before the next image is painted, so
// the last image stays as painted. Disposal values 0, 1 and the undefined
// 4..7 all keep the image.
//
// An image is clipped to the screen: what lies right of it or below it is
// dropped, whether the image starts off the screen, runs over its edge or is
// simply larger than it. Its data is decoded and checked all the same, with
// memory that follows the screen's size, not the image's.
//
// Refused, with a one-line reason: unreadable or truncated files, a file
// that is not a regular file (a FIFO, a device, a directory), anything that
// is not a GIF, a screen of zero size or of more than 2147483647 RGB
// bytes (checked before anything is allocated), a file without images, an
// image of zero size, an image with no colour table, corrupt LZW data, a
// colour index beyond its table (on the screen or off it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rgb_image.h"
#include "tool_error.h"

// Both give 0 and fill *out (pixels malloc'd: release them with std::free,
// which is what framelib's image_free does), or -1 with a reason (no file
// name in it) and out->pixels null. The file must be a regular file
// (input_file.h).
int gif_decode_file(const char* path, RgbImage* out, ToolError* error);
int gif_decode_memory(const uint8_t* data, size_t size, RgbImage* out, ToolError* error);
