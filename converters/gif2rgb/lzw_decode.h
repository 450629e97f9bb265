// GIF's variable-width LZW, decoded straight into a caller's buffer, all at
// once or a piece at a time.
//
// Code widths, table growth and the full table (deferred clear) follow giflib
// exactly, so a stream giflib decodes correctly gives the same pixels here.
// Where giflib makes up pixels for a code that is not in the table yet, this
// decoder refuses the stream instead.
//
// Every table entry is a string that has already been written to the output
// once, so the decoder copies from its own earlier output: a caller that
// decodes in pieces lets lzw_compact keep what the table still refers to.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes past the limit the decoder may scribble on: a last string may run
// over it, and copies go 16 bytes at a time.
constexpr size_t kLzwOutputSlack = 4096 + 32;
// The same for RGB output, 3 bytes a pixel.
constexpr size_t kLzwRgbOutputSlack = 3 * 4096 + 32;

constexpr int kLzwMaxCodes = 4096;
constexpr size_t kLzwWindow = 16384;

// The compressed data arrives as GIF sub-blocks. Returns 1 with a block
// (1..255 bytes), 0 at the block terminator, -1 when reading failed.
struct LzwSource {
    void* ctx;
    int (*next_block)(void* ctx, const uint8_t** data, int* size);
};

enum LzwError {
    kLzwOk = 0,
    kLzwBadCodeSize,  // minimum code size not in 0..8
    kLzwInvalidCode,  // a code that is not in the table yet
    kLzwEarlyEnd,     // end-of-information code before the image was full
    kLzwOutOfData,    // the sub-blocks ended before the image was full
    kLzwReadFailed,   // the source reported a read error
};

// One image's decoding, between pieces: the sub-blocks read ahead, the bit
// reader, the code table. About 40 KB; set up by lzw_begin.
struct LzwDecoder {
    LzwSource source;
    bool done;  // terminator seen or the source failed
    bool failed;
    const uint8_t* p;  // unread part of buf
    const uint8_t* end;
    uint8_t buf[kLzwWindow + 8];  // +8 so 8-byte loads near the end stay inside
    uint64_t bits;
    int nbits;
    int min_code_size;
    // giflib's bookkeeping: `running` counts codes read since the last clear
    // (offset by the first free code) and the width grows once it passes
    // 2^width.
    int width;
    int max_code1;
    int running;
    int next_free;  // entries [first free code, next_free) are defined
    bool have_prev;
    size_t prev_pos;  // the string the last code wrote
    size_t prev_len;
    size_t written;                 // pixels in the output buffer, counted from its start
    uint32_t offset[kLzwMaxCodes];  // each entry: a string of the output
    uint16_t length[kLzwMaxCodes];
};

// Gets *z ready for one image's data; -1 with kLzwBadCodeSize for a minimum
// code size outside 0..8.
int lzw_begin(LzwDecoder* z, int min_code_size, LzwSource source, LzwError* error);

// Decodes on into out until z->written >= limit, and reads no further block
// once it is (whatever follows is the caller's to skip). out holds what the
// earlier calls wrote and needs room for limit + kLzwOutputSlack bytes; the
// last string may take z->written up to 4095 past limit. Sets *error and
// returns -1 on failure, after which out holds garbage.
int lzw_decode(LzwDecoder* z, uint8_t* out, size_t limit, LzwError* error);

// The same, but each index goes through lut straight to 3 bytes of RGB (the
// 4th byte of each entry is scratch), and out needs room for limit * 3 +
// kLzwRgbOutputSlack bytes. No index is checked against the colour table:
// use this only when 2^min_code_size entries of lut are real colours.
int lzw_decode_rgb(LzwDecoder* z, const uint8_t (*lut)[4], uint8_t* out, size_t limit, LzwError* error);

// Moves the pixels of out that later codes may still copy from to its start
// and drops the rest; z->written becomes their count and the next pixels go
// after them. At most about 8.4 million stay (4094 strings, each at most one
// longer than the one before). For lzw_decode's output, a byte a pixel.
void lzw_compact(LzwDecoder* z, uint8_t* out);

const char* lzw_error_text(LzwError error);
