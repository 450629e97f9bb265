#include "gif_frame_decode.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "file_io.h"
#include "input_file.h"
#include "lzw_decode.h"
#include "raster_alloc.h"

namespace {

constexpr size_t kFileBuffer = 65536;

// giflib pulls bytes through this; it also remembers the last byte handed
// over, which after DGifGetImageDesc is the LZW minimum code size: giflib
// keeps that to itself.
struct Reader {
    int fd;  // -1 for a memory buffer
    const uint8_t* data;
    size_t size;
    size_t pos;
    size_t total;  // bytes given to giflib so far
    bool eof;
    int read_errno;
    int last_byte;  // -1 when the last request got nothing
    uint8_t* buf;   // kFileBuffer bytes when reading a file
};

int reader_refill(Reader* r) {
    for (;;) {
        int64_t n = fd_read(r->fd, r->buf, kFileBuffer);
        if (n > 0) {
            r->data = r->buf;
            r->size = static_cast<size_t>(n);
            r->pos = 0;
            return 0;
        }
        if (n == 0) {
            r->eof = true;
            return -1;
        }
        r->read_errno = errno;
        return -1;
    }
}

int read_callback(GifFileType* gif, GifByteType* dst, int want) {
    Reader* r = static_cast<Reader*>(gif->UserData);
    int got = 0;
    while (got < want) {
        if (r->pos == r->size) {
            if (r->fd < 0) {
                r->eof = true;
                break;
            }
            if (r->read_errno != 0 || r->eof || reader_refill(r) < 0) break;
        }
        size_t n = r->size - r->pos;
        if (n > static_cast<size_t>(want - got)) n = static_cast<size_t>(want - got);
        std::memcpy(dst + got, r->data + r->pos, n);
        r->pos += n;
        got += static_cast<int>(n);
    }
    r->total += static_cast<size_t>(got);
    r->last_byte = got > 0 ? dst[got - 1] : -1;
    return got;
}

struct Rect {
    int x, y, w, h;  // already clipped to the screen; w or h may be 0
};

struct Decoder {
    GifFileType* gif;
    Reader* reader;
    ToolError* error;
    int sw, sh;
    uint8_t bg[3];
    uint8_t* screen;  // sw * sh * 3, allocated at the first image
    uint8_t* index;   // one image's colour indices, or a piece of them
    size_t index_cap;
    uint8_t* saved;  // what an image with disposal 3 covered
    size_t saved_cap;
    int images;
    // From the latest Graphic Control Extension, for the next image.
    int gce_disposal;
    int gce_transparent;
    // The previous image, whose disposal is due before the next is painted.
    int prev_disposal;
    Rect prev_rect;
};

// One image, as its descriptor and the control block before it tell it.
struct Image {
    int number;  // counted from 1
    int min_code_size;
    int w, h;
    bool interlaced;
    const ColorMapObject* map;  // its own table, else the global one
    int disposal;
    int transparent;  // -1: none
    Rect rect;        // the part on the screen
};

// An image larger than the screen is decoded in pieces of the screen's size,
// but not smaller than this: each piece has a fixed cost, and a tiny screen
// must not make for millions of them.
constexpr size_t kMinPiece = size_t{1} << 16;

int fail(Decoder* d, const char* format, ...) __attribute__((format(TOOL_PRINTF_FORMAT, 2, 3)));
int fail(Decoder* d, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tool_vfail(d->error, format, args);
    va_end(args);
    return -1;
}

// Turns a giflib failure into a reason; a short read says more than its code.
int fail_giflib(Decoder* d, int error) {
    const Reader* r = d->reader;
    if (r->read_errno != 0) return fail(d, "read error: %s", std::strerror(r->read_errno));
    if (r->eof && r->total < 6) return fail(d, "not a GIF file");
    if (r->eof) return fail(d, "truncated file");
    switch (error) {
        case D_GIF_ERR_NOT_GIF_FILE: return fail(d, "not a GIF file");
        case D_GIF_ERR_WRONG_RECORD: return fail(d, "corrupt file (unknown block type)");
        case D_GIF_ERR_NOT_ENOUGH_MEM: return fail(d, "out of memory");
        case D_GIF_ERR_IMAGE_DEFECT: return fail(d, "corrupt image data");
        case D_GIF_ERR_EOF_TOO_SOON: return fail(d, "%s", lzw_error_text(kLzwEarlyEnd));
        default: break;
    }
    const char* text = GifErrorString(error);
    return fail(d, "corrupt file (%s)", text ? text : "giflib error");
}

int fail_lzw(Decoder* d, LzwError error, int image) {
    if (error == kLzwReadFailed) return fail_giflib(d, d->gif->Error);
    return fail(d, "image %d: %s", image, lzw_error_text(error));
}

// Makes room for need bytes; what the buffer held is lost.
void* grow(uint8_t** buffer, size_t* cap, size_t need) {
    if (*cap >= need) return *buffer;
    std::free(*buffer);
    *buffer = static_cast<uint8_t*>(std::malloc(need));
    *cap = *buffer ? need : 0;
    return *buffer;
}

// The same, keeping the first `keep` bytes.
void* grow_keeping(uint8_t** buffer, size_t* cap, size_t need, size_t keep) {
    if (*cap >= need) return *buffer;
    uint8_t* bigger = static_cast<uint8_t*>(std::malloc(need));
    if (bigger == nullptr) return nullptr;
    std::memcpy(bigger, *buffer, keep);
    std::free(*buffer);
    *buffer = bigger;
    *cap = need;
    return bigger;
}

void fill_rect(Decoder* d, Rect r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint8_t* row = d->screen + (static_cast<size_t>(y) * d->sw + r.x) * 3;
        for (int x = 0; x < r.w; ++x) std::memcpy(row + 3 * x, d->bg, 3);
    }
}

void copy_rect(Decoder* d, Rect r, bool to_saved) {
    size_t row_bytes = static_cast<size_t>(r.w) * 3;
    for (int y = 0; y < r.h; ++y) {
        uint8_t* on_screen = d->screen + (static_cast<size_t>(r.y + y) * d->sw + r.x) * 3;
        uint8_t* kept = d->saved + y * row_bytes;
        if (to_saved)
            std::memcpy(kept, on_screen, row_bytes);
        else
            std::memcpy(on_screen, kept, row_bytes);
    }
}

// Row of the image that the r-th decoded row of an interlaced image is.
int interlaced_row(int r, int height) {
    int n = (height + 7) / 8;
    if (r < n) return r * 8;
    r -= n;
    n = (height + 3) / 8;
    if (r < n) return 4 + r * 8;
    r -= n;
    n = (height + 1) / 4;
    if (r < n) return 2 + r * 4;
    r -= n;
    return 1 + r * 2;
}

// 4-byte stores, 3 apart, each overwriting the next pixel's first byte; the
// last pixel gets exactly 3 so nothing right of the row is touched.
void map_row(uint8_t* dst, const uint8_t* src, int n, const uint8_t (*lut)[4]) {
    int i = 0;
    for (; i + 1 < n; ++i) std::memcpy(dst + 3 * i, lut[src[i]], 4);
    std::memcpy(dst + 3 * i, lut[src[i]], 3);
}

void map_row_transparent(uint8_t* dst, const uint8_t* src, int n, const uint8_t (*lut)[4], int transparent) {
    for (int i = 0; i < n; ++i)
        if (src[i] != transparent) std::memcpy(dst + 3 * i, lut[src[i]], 3);
}

struct BlockSource {
    GifFileType* gif;
    bool started;
    bool ended;
    bool failed;
};

int next_code_block(void* ctx, const uint8_t** data, int* size) {
    BlockSource* s = static_cast<BlockSource*>(ctx);
    if (s->ended || s->failed) return s->failed ? -1 : 0;
    GifByteType* block = nullptr;
    int code_size = 0;
    int rc = s->started ? DGifGetCodeNext(s->gif, &block) : DGifGetCode(s->gif, &code_size, &block);
    s->started = true;
    if (rc == GIF_ERROR) {
        s->failed = true;
        return -1;
    }
    if (block == nullptr) {
        s->ended = true;
        return 0;
    }
    *data = block + 1;
    *size = block[0];
    return 1;
}

// The image is full; skip whatever data is left up to the terminator.
int skip_code_blocks(BlockSource* source, LzwError* error) {
    const uint8_t* data;
    int size;
    while (next_code_block(source, &data, &size) > 0) {
    }
    if (!source->failed) return 0;
    *error = kLzwReadFailed;
    return -1;
}

// Step 1: the image descriptor and the control block before it. Refuses an
// image of zero size or without a colour table; whatever lies right of or
// below the screen is left out of rect.
int read_descriptor(Decoder* d, Image* im) {
    GifFileType* gif = d->gif;
    const Reader* reader = d->reader;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        // giflib's last read was the code size; it calls a bad one a read error.
        if (gif->Error == D_GIF_ERR_READ_FAILED && !reader->eof && reader->read_errno == 0 && reader->last_byte > 8)
            return fail(d, "image %d: %s %d", d->images + 1, lzw_error_text(kLzwBadCodeSize), reader->last_byte);
        return fail_giflib(d, gif->Error);
    }
    // The sequential API still keeps a record of every image; drop it so a
    // file of a million tiny images cannot pile them up.
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;

    const GifImageDesc* desc = &gif->Image;
    im->number = ++d->images;
    im->min_code_size = reader->last_byte;
    im->w = desc->Width;
    im->h = desc->Height;
    im->interlaced = desc->Interlace;
    im->map = desc->ColorMap ? desc->ColorMap : gif->SColorMap;
    im->disposal = d->gce_disposal;
    im->transparent = d->gce_transparent;
    d->gce_disposal = 0;
    d->gce_transparent = -1;
    if (im->min_code_size < 0) return fail_giflib(d, D_GIF_ERR_READ_FAILED);
    if (im->w <= 0 || im->h <= 0) return fail(d, "image %d has zero size (%dx%d)", im->number, im->w, im->h);
    if (im->map == nullptr) return fail(d, "image %d has no colour table", im->number);
    im->rect = Rect{desc->Left, desc->Top, 0, 0};
    if (im->rect.x < d->sw && im->rect.y < d->sh) {
        im->rect.w = im->w < d->sw - im->rect.x ? im->w : d->sw - im->rect.x;
        im->rect.h = im->h < d->sh - im->rect.y ? im->h : d->sh - im->rect.y;
    }
    return 0;
}

// Step 2: the screen as the image finds it. Allocated at the first image;
// the previous image's disposal done; what disposal 3 will restore saved.
int prepare_screen(Decoder* d, const Image& im) {
    // Only the first image ever sees the bare background, and not even that
    // when it covers all of the screen.
    if (d->screen == nullptr) {
        size_t bytes = static_cast<size_t>(d->sw) * d->sh * 3;
        d->screen = alloc_raster(bytes + kLzwRgbOutputSlack);
        if (d->screen == nullptr) return fail(d, "out of memory");
        if (!(im.transparent < 0 && im.rect.w == d->sw && im.rect.h == d->sh))
            for (size_t i = 0; i < bytes; i += 3) std::memcpy(d->screen + i, d->bg, 3);
    }
    if (d->prev_disposal == DISPOSE_BACKGROUND) {
        fill_rect(d, d->prev_rect);
    } else if (d->prev_disposal == DISPOSE_PREVIOUS) {
        copy_rect(d, d->prev_rect, false);
    }
    d->prev_disposal = im.disposal;
    d->prev_rect = im.rect;
    if (im.disposal == DISPOSE_PREVIOUS && im.rect.w > 0) {
        if (!grow(&d->saved, &d->saved_cap, static_cast<size_t>(im.rect.w) * im.rect.h * 3))
            return fail(d, "out of memory");
        copy_rect(d, im.rect, true);
    }
    return 0;
}

// Step 3: the colour table as 4-byte entries; indices beyond it give black.
void make_lut(const ColorMapObject* map, uint8_t (*lut)[4]) {
    std::memset(lut, 0, 256 * sizeof *lut);
    for (int i = 0; i < map->ColorCount; ++i) {
        lut[i][0] = map->Colors[i].Red;
        lut[i][1] = map->Colors[i].Green;
        lut[i][2] = map->Colors[i].Blue;
    }
}

// Step 4, the usual frame: full rows down to the bottom of the screen, no
// transparency, every index inside the table. It decodes straight to RGB in
// place; whatever the decoder writes past its last pixel lands in the
// screen's slack.
bool straight_to_rgb(const Decoder* d, const Image& im) {
    return im.transparent < 0 && !im.interlaced && im.rect.x == 0 && im.w == d->sw && im.rect.y + im.h == d->sh &&
           (1 << im.min_code_size) <= im.map->ColorCount;
}

int decode_rgb(Decoder* d, const Image& im, const uint8_t (*lut)[4], LzwDecoder* z) {
    uint8_t* dst = d->screen + static_cast<size_t>(im.rect.y) * d->sw * 3;
    LzwError error = kLzwOk;
    if (lzw_decode_rgb(z, lut, dst, static_cast<size_t>(im.w) * im.h, &error) < 0) return fail_lzw(d, error, im.number);
    return 0;
}

// Checks pixels [from, from + n) of the image (file order, held at src)
// against its colour table and paints those that lie on the screen. Returns
// the first index beyond the table, or -1.
int paint_pixels(Decoder* d, const Image& im, const uint8_t (*lut)[4], const uint8_t* src, size_t from, size_t n) {
    int beyond = -1;
    const int ncolors = im.map->ColorCount;
    if ((1 << im.min_code_size) > ncolors) {
        for (size_t i = 0; i < n; ++i) {
            if (src[i] >= ncolors && src[i] != im.transparent) {
                beyond = src[i];
                break;
            }
        }
    }
    const Rect r = im.rect;
    if (r.w == 0) return beyond;
    const size_t w = static_cast<size_t>(im.w);
    const size_t on_screen = static_cast<size_t>(r.w);  // the first pixels of each row
    size_t row = from / w;
    size_t col = from % w;
    for (size_t i = 0; i < n; ++row, col = 0) {
        size_t run = n - i < w - col ? n - i : w - col;
        int y = r.y + (im.interlaced ? interlaced_row(static_cast<int>(row), im.h) : static_cast<int>(row));
        if (col < on_screen && y < d->sh) {
            int visible = static_cast<int>(run < on_screen - col ? run : on_screen - col);
            uint8_t* dst = d->screen + (static_cast<size_t>(y) * d->sw + static_cast<size_t>(r.x) + col) * 3;
            if (im.transparent < 0)
                map_row(dst, src + i, visible, lut);
            else
                map_row_transparent(dst, src + i, visible, lut, im.transparent);
        }
        i += run;
    }
    return beyond;
}

// Step 4, any other image: its indices into d->index, then onto the screen.
// An image larger than the screen goes a piece at a time, the buffer holding
// a screen's worth plus what the code table may still copy from, so memory
// follows the screen, never the size the descriptor claims. *beyond gets the
// first index beyond the colour table.
int decode_indices(Decoder* d, const Image& im, const uint8_t (*lut)[4], LzwDecoder* z, int* beyond) {
    const size_t count = static_cast<size_t>(im.w) * im.h;
    const size_t screen = static_cast<size_t>(d->sw) * d->sh;
    size_t piece = screen > kMinPiece ? screen : kMinPiece;
    if (piece > count) piece = count;
    if (!grow(&d->index, &d->index_cap, piece + kLzwOutputSlack)) return fail(d, "out of memory");
    size_t done = 0;  // pixels painted
    for (;;) {
        const size_t room = d->index_cap - kLzwOutputSlack;
        const size_t from = z->written;  // this piece's first pixel in d->index
        const size_t limit = count - done < room - from ? from + (count - done) : room;
        LzwError error = kLzwOk;
        if (lzw_decode(z, d->index, limit, &error) < 0) return fail_lzw(d, error, im.number);
        const size_t n = z->written - from < count - done ? z->written - from : count - done;
        int bad = paint_pixels(d, im, lut, d->index + from, done, n);
        if (*beyond < 0) *beyond = bad;
        done += n;
        if (done == count) return 0;
        // What the table refers to may be long: room for as much again keeps
        // each piece at least as long as what was moved.
        lzw_compact(z, d->index);
        if (z->written > room / 2 &&
            !grow_keeping(&d->index, &d->index_cap, 2 * z->written + kLzwOutputSlack, z->written))
            return fail(d, "out of memory");
    }
}

int read_image(Decoder* d) {
    Image im = {};
    if (read_descriptor(d, &im) < 0 || prepare_screen(d, im) < 0) return -1;
    uint8_t lut[256][4];
    make_lut(im.map, lut);
    BlockSource blocks = {d->gif, false, false, false};
    LzwDecoder z;
    LzwError error = kLzwOk;
    if (lzw_begin(&z, im.min_code_size, LzwSource{&blocks, next_code_block}, &error) < 0)
        return fail_lzw(d, error, im.number);
    int beyond = -1;
    int rc = straight_to_rgb(d, im) ? decode_rgb(d, im, lut, &z) : decode_indices(d, im, lut, &z, &beyond);
    if (rc < 0) return -1;
    if (skip_code_blocks(&blocks, &error) < 0) return fail_lzw(d, error, im.number);
    if (beyond >= 0)
        return fail(d, "image %d: colour index %d beyond its %d-entry colour table", im.number, beyond,
                    im.map->ColorCount);
    return 0;
}

int read_extension(Decoder* d) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(d->gif, &code, &block) == GIF_ERROR) return fail_giflib(d, d->gif->Error);
    // A control block too short to hold its fields is ignored, not fatal.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        d->gce_disposal = (block[1] >> 2) & 7;
        d->gce_transparent = (block[1] & 1) ? block[4] : -1;
    }
    while (block != nullptr)
        if (DGifGetExtensionNext(d->gif, &block) == GIF_ERROR) return fail_giflib(d, d->gif->Error);
    return 0;
}

int decode(Decoder* d) {
    int error = 0;
    d->gif = DGifOpen(d->reader, read_callback, &error);
    if (d->gif == nullptr) return fail_giflib(d, error);
    GifFileType* gif = d->gif;
    d->sw = gif->SWidth;
    d->sh = gif->SHeight;
    if (d->sw <= 0 || d->sh <= 0) return fail(d, "screen has zero size (%dx%d)", d->sw, d->sh);
    if (static_cast<int64_t>(d->sw) * d->sh * 3 > INT32_MAX)
        return fail(d, "screen %dx%d is too large (over 2147483647 RGB bytes)", d->sw, d->sh);
    const ColorMapObject* global = gif->SColorMap;
    if (global && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < global->ColorCount) {
        const GifColorType& c = global->Colors[gif->SBackGroundColor];
        d->bg[0] = c.Red;
        d->bg[1] = c.Green;
        d->bg[2] = c.Blue;
    }
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail_giflib(d, gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        int rc = type == IMAGE_DESC_RECORD_TYPE  ? read_image(d)
                 : type == EXTENSION_RECORD_TYPE ? read_extension(d)
                                                 : fail(d, "corrupt file (unknown block type)");
        if (rc < 0) return -1;
    }
    if (d->images == 0) return fail(d, "no image in the file");
    return 0;
}

int run(Reader* reader, RgbImage* out, ToolError* error) {
    Decoder d;
    std::memset(&d, 0, sizeof d);
    d.reader = reader;
    d.error = error;
    d.gce_transparent = -1;
    error->reason[0] = '\0';
    int rc = decode(&d);
    if (d.gif) DGifCloseFile(d.gif, nullptr);
    std::free(d.index);
    std::free(d.saved);
    if (rc < 0) {
        std::free(d.screen);
        *out = RgbImage{0, 0, nullptr};
        return -1;
    }
    *out = RgbImage{d.sw, d.sh, d.screen};
    return 0;
}

}  // namespace

int gif_decode_file(const char* path, RgbImage* out, ToolError* error) {
    *out = RgbImage{0, 0, nullptr};
    Reader reader;
    std::memset(&reader, 0, sizeof reader);
    int64_t size = 0;
    if (input_open(path, &reader.fd, &size, error) < 0) return -1;
    reader.buf = static_cast<uint8_t*>(std::malloc(kFileBuffer));
    int rc = reader.buf == nullptr ? tool_fail(error, "out of memory") : run(&reader, out, error);
    std::free(reader.buf);
    fd_close(reader.fd);
    return rc;
}

int gif_decode_memory(const uint8_t* data, size_t size, RgbImage* out, ToolError* error) {
    Reader reader;
    std::memset(&reader, 0, sizeof reader);
    reader.fd = -1;
    reader.data = data;
    reader.size = size;
    return run(&reader, out, error);
}
