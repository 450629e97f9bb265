/*
 * Decodes a GIF held in memory with giflib into one RGB picture the size of the logical screen.
 * giflib_decode_memory opens the data through read_memory, which reads from a Memory cursor, and
 * hands the open file to decode. decode fills the screen with the background colour, then walks
 * the records. It keeps the disposal and transparent index from the latest control block, applies
 * the previous image's disposal, and draws each row of the next image where row_order places it.
 * Pixels off the screen are dropped by put.
 */
#include "giflib_reference.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int read_memory(GifFileType* gif, GifByteType* dst, int want) {
    Memory* m = static_cast<Memory*>(gif->UserData);
    // Copies at most what is left: with 10 bytes left and 255 wanted, it copies and returns 10,
    // and 0 once the data is used up.
    size_t n = m->size - m->pos < static_cast<size_t>(want) ? m->size - m->pos : static_cast<size_t>(want);
    std::memcpy(dst, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

int giflib_failed(ToolError* error, int code) {
    const char* text = GifErrorString(code);
    return tool_fail(error, "giflib: %s", text ? text : "unknown error");
}

// Where each stored row of an image goes: in order, or for an interlaced
// image every 8th row from 0, every 8th from 4, every 4th from 2, then every
// 2nd from 1.
std::vector<int> row_order(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // For an interlaced height of 10 the stored rows land at 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int start[] = {0, 4, 2, 1};
    const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

struct Screen {
    int w, h;
    std::vector<uint8_t> rgb;
};

// Anything off the screen is dropped.
void put(Screen* s, long x, long y, const uint8_t* colour) {
    // Coordinates are long so that Left plus x is checked against the screen without int overflow.
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    std::memcpy(&s->rgb[(static_cast<size_t>(y) * s->w + x) * 3], colour, 3);
}

int decode(GifFileType* gif, Screen* s, ToolError* error) {
    s->w = gif->SWidth;
    s->h = gif->SHeight;
    if (s->w <= 0 || s->h <= 0) return tool_fail(error, "screen of zero size");
    // The RGB buffer must fit in an int32 byte count, so a 65535 by 65535 screen is refused.
    if (static_cast<int64_t>(s->w) * s->h * 3 > INT32_MAX) return tool_fail(error, "screen over 2147483647 bytes");
    uint8_t bg[3] = {0, 0, 0};
    const ColorMapObject* global = gif->SColorMap;
    // The background is black unless the global table has the index.
    if (global && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < global->ColorCount) {
        bg[0] = global->Colors[gif->SBackGroundColor].Red;
        bg[1] = global->Colors[gif->SBackGroundColor].Green;
        bg[2] = global->Colors[gif->SBackGroundColor].Blue;
    }
    s->rgb.resize(static_cast<size_t>(s->w) * s->h * 3);
    for (size_t i = 0; i < s->rgb.size(); i += 3) std::memcpy(&s->rgb[i], bg, 3);

    int images = 0;
    int disposal = 0, transparent = -1;  // from the latest control block
    // The previous image: its disposal, where it was, the screen before it.
    int prev_disposal = 0;
    GifImageDesc prev = {};
    std::vector<uint8_t> before;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return giflib_failed(error, gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return giflib_failed(error, gif->Error);
            // block[0] is the sub-block length; the packed byte block[1] holds disposal in bits 2
            // to 4 and the transparency flag in bit 0, and block[4] holds the transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                disposal = (block[1] >> 2) & 7;
                transparent = (block[1] & 1) ? block[4] : -1;
            }
            // Every remaining sub-block is read, so the next record type is read from the right
            // byte.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflib_failed(error, gif->Error);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return tool_fail(error, "unknown record");
        if (DGifGetImageDesc(gif) == GIF_ERROR) return giflib_failed(error, gif->Error);
        // Only the current image is needed, so the saved image giflib keeps for each descriptor is
        // dropped.
        GifFreeSavedImages(gif);
        gif->ImageCount = 0;
        ++images;
        const GifImageDesc desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : global;
        if (desc.Width <= 0 || desc.Height <= 0) return tool_fail(error, "image of zero size");
        if (map == nullptr) return tool_fail(error, "no colour table");

        // An image's disposal takes effect only when a later image arrives, so the last image's
        // disposal is never applied.
        if (prev_disposal == DISPOSE_BACKGROUND) {
            // Only the part on the screen, so that a huge image costs no time.
            for (long y = prev.Top; y < long{prev.Top} + prev.Height && y < s->h; ++y)
                for (long x = prev.Left; x < long{prev.Left} + prev.Width && x < s->w; ++x) put(s, x, y, bg);
        } else if (prev_disposal == DISPOSE_PREVIOUS) {
            s->rgb = before;
        }
        prev_disposal = disposal;
        prev = desc;
        // The screen is saved after the previous disposal has been applied, which is what a
        // restore-previous image puts back.
        if (disposal == DISPOSE_PREVIOUS) before = s->rgb;

        std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
        for (int y : row_order(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return giflib_failed(error, gif->Error);
            for (int x = 0; x < desc.Width; ++x) {
                const int v = line[x];
                // Transparency is tested first, so a transparent index beyond the table is skipped
                // rather than refused.
                if (v == transparent) continue;
                if (v >= map->ColorCount) return tool_fail(error, "colour index %d beyond the table", v);
                const uint8_t colour[3] = {map->Colors[v].Red, map->Colors[v].Green, map->Colors[v].Blue};
                put(s, long{desc.Left} + x, long{desc.Top} + y, colour);
            }
        }
        // A control block applies to the next image only; an image without one gets disposal 0 and
        // no transparency.
        disposal = 0;
        transparent = -1;
    }
    if (images == 0) return tool_fail(error, "no image");
    return 0;
}

}  // namespace

int giflib_decode_memory(const uint8_t* data, size_t size, RgbImage* out, ToolError* error) {
    *out = RgbImage{0, 0, nullptr};
    Memory memory = {data, size, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&memory, read_memory, &code);
    if (gif == nullptr) return giflib_failed(error, code);
    Screen screen;
    int rc = decode(gif, &screen, error);
    // The giflib handle is closed on failure and success alike, before the result is looked at.
    DGifCloseFile(gif, nullptr);
    if (rc < 0) return -1;
    // The caller owns the pixels and releases them with free.
    out->pixels = static_cast<uint8_t*>(std::malloc(screen.rgb.size()));
    if (out->pixels == nullptr) return tool_fail(error, "out of memory");
    std::memcpy(out->pixels, screen.rgb.data(), screen.rgb.size());
    out->width = screen.w;
    out->height = screen.h;
    return 0;
}
