#include "lzw_decode.h"

#include <cstring>

// Every table entry is a string that has already been written to the output
// once, so an entry is just (offset, length) into the output and emitting a
// code is a copy from earlier output, the way LZ77 decoders work. There are
// no prefix chains to walk and most strings move in one 16-byte copy.

namespace {

constexpr int kMaxWidth = 12;

// Keeps the unread tail and appends sub-blocks until the window is full.
void fill(LzwDecoder* z) {
    size_t left = static_cast<size_t>(z->end - z->p);
    std::memmove(z->buf, z->p, left);
    uint8_t* w = z->buf + left;
    while (!z->done && static_cast<size_t>(z->buf + kLzwWindow - w) >= 255) {
        const uint8_t* data = nullptr;
        int size = 0;
        int r = z->source.next_block(z->source.ctx, &data, &size);
        if (r <= 0) {
            z->done = true;
            z->failed = r < 0;
            break;
        }
        std::memcpy(w, data, static_cast<size_t>(size));
        w += size;
    }
    std::memset(w, 0, 8);
    z->p = z->buf;
    z->end = w;
}

// The rare case: fewer than 8 bytes in the window. Tops the bit buffer up
// byte by byte, refilling the window from the source when it can.
__attribute__((noinline)) int refill_slow(LzwDecoder* z, const uint8_t** p, uint64_t* bits, int* nbits, int width,
                                          LzwError* error) {
    for (;;) {
        while (*nbits <= 56 && *p < z->end) {
            *bits |= static_cast<uint64_t>(*(*p)++) << *nbits;
            *nbits += 8;
        }
        if (*nbits >= width) return 0;
        if (z->done) {
            *error = z->failed ? kLzwReadFailed : kLzwOutOfData;
            return -1;
        }
        z->p = *p;
        fill(z);
        *p = z->p;
    }
}

inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Copies n >= 1 bytes from s to d where s + n <= d, 16 at a time. Each chunk
// is loaded before it is stored, and the bytes that matter all lie before d,
// so the overlap past s + n does no harm.
inline void copy_string(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        uint8_t chunk[16];
        std::memcpy(chunk, s + i, 16);
        std::memcpy(d + i, chunk, 16);
    }
}

void reset_table(LzwDecoder* z) {
    z->width = z->min_code_size + 1;
    z->max_code1 = 1 << z->width;
    z->running = (1 << z->min_code_size) + 2;
    z->next_free = z->running;
    z->have_prev = false;
}

// B is the size of one output pixel: 1 for indices, 3 for RGB through lut.
// The state lives in locals while the loop runs, and goes back into *z when
// it stops.
template <int B>
int decode(LzwDecoder* z, uint8_t* out, size_t limit, const uint8_t (*lut)[4], LzwError* error) {
    *error = kLzwOk;
    const int min_code_size = z->min_code_size;
    const int clear = 1 << min_code_size;
    const int eoi = clear + 1;
    const int first_free = clear + 2;
    int width = z->width;
    int max_code1 = z->max_code1;
    int running = z->running;
    int next_free = z->next_free;
    bool have_prev = z->have_prev;
    size_t prev_pos = z->prev_pos;
    size_t prev_len = z->prev_len;
    const uint8_t* p = z->p;
    uint64_t bits = z->bits;
    int nbits = z->nbits;
    size_t cur = z->written;
    int rc = 0;
    while (cur < limit) {
        if (nbits < width) {
            if (z->end - p >= 8) {
                bits |= load_le64(p) << nbits;
                p += (63 - nbits) >> 3;
                nbits |= 56;
            } else if (refill_slow(z, &p, &bits, &nbits, width, error) < 0) {
                rc = -1;
                break;
            }
        }
        int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        nbits -= width;
        if (running < kLzwMaxCodes + 1 && ++running > max_code1 && width < kMaxWidth) {
            max_code1 <<= 1;
            ++width;
        }

        if (code > eoi && code < next_free) {
            size_t n = z->length[code];
            if (next_free < kLzwMaxCodes) {
                z->offset[next_free] = static_cast<uint32_t>(prev_pos);
                z->length[next_free] = static_cast<uint16_t>(prev_len + 1);
                ++next_free;
            }
            copy_string(out + B * cur, out + B * z->offset[code], B * n);
            prev_pos = cur;
            prev_len = n;
            cur += n;
        } else if (code < clear) {
            if (have_prev && next_free < kLzwMaxCodes) {
                z->offset[next_free] = static_cast<uint32_t>(prev_pos);
                z->length[next_free] = static_cast<uint16_t>(prev_len + 1);
                ++next_free;
            }
            if (B == 1)
                out[cur] = static_cast<uint8_t>(code);
            else
                std::memcpy(out + B * cur, lut[code], 4);
            prev_pos = cur;
            prev_len = 1;
            ++cur;
            have_prev = true;
        } else if (code == clear) {
            width = min_code_size + 1;
            max_code1 = 1 << width;
            running = first_free;
            next_free = first_free;
            have_prev = false;
        } else if (code == eoi) {
            *error = kLzwEarlyEnd;
            rc = -1;
            break;
        } else if (code == next_free && have_prev && next_free < kLzwMaxCodes) {
            // The code being defined right now: the previous string plus its
            // own first byte.
            size_t n = prev_len + 1;
            z->offset[next_free] = static_cast<uint32_t>(prev_pos);
            z->length[next_free] = static_cast<uint16_t>(n);
            ++next_free;
            copy_string(out + B * cur, out + B * prev_pos, B * (n - 1));
            std::memcpy(out + B * (cur + n - 1), out + B * prev_pos, B);
            prev_pos = cur;
            prev_len = n;
            cur += n;
        } else {
            *error = kLzwInvalidCode;
            rc = -1;
            break;
        }
    }
    z->width = width;
    z->max_code1 = max_code1;
    z->running = running;
    z->next_free = next_free;
    z->have_prev = have_prev;
    z->prev_pos = prev_pos;
    z->prev_len = prev_len;
    z->p = p;
    z->bits = bits;
    z->nbits = nbits;
    z->written = cur;
    return rc;
}

}  // namespace

int lzw_begin(LzwDecoder* z, int min_code_size, LzwSource source, LzwError* error) {
    *error = kLzwOk;
    if (min_code_size < 0 || min_code_size > 8) {
        *error = kLzwBadCodeSize;
        return -1;
    }
    z->source = source;
    z->done = false;
    z->failed = false;
    z->p = z->buf;
    z->end = z->buf;
    z->bits = 0;
    z->nbits = 0;
    z->min_code_size = min_code_size;
    reset_table(z);
    z->prev_pos = 0;
    z->prev_len = 0;
    z->written = 0;
    return 0;
}

int lzw_decode(LzwDecoder* z, uint8_t* out, size_t limit, LzwError* error) {
    return decode<1>(z, out, limit, nullptr, error);
}

int lzw_decode_rgb(LzwDecoder* z, const uint8_t (*lut)[4], uint8_t* out, size_t limit, LzwError* error) {
    return decode<3>(z, out, limit, lut, error);
}

// Each entry is the string a code wrote plus the first pixel of the next
// one, so entries start and end in the order they were defined. Until the
// table is full, the last string also counts: the next entry starts with it.
void lzw_compact(LzwDecoder* z, uint8_t* out) {
    const int first_free = (1 << z->min_code_size) + 2;
    size_t start = z->written;
    size_t end = z->written;
    if (z->next_free > first_free) {
        start = z->offset[first_free];
        const int last = z->next_free - 1;
        if (z->next_free == kLzwMaxCodes) end = z->offset[last] + z->length[last];
    } else if (z->have_prev) {
        start = z->prev_pos;
    }
    std::memmove(out, out + start, end - start);
    for (int code = first_free; code < z->next_free; ++code) z->offset[code] -= static_cast<uint32_t>(start);
    // With the table full the last string may lie past end, but nothing
    // reads it again: a full table takes no new entry.
    if (z->have_prev) z->prev_pos -= start;
    z->written = end - start;
}

const char* lzw_error_text(LzwError error) {
    switch (error) {
        case kLzwOk: return "no error";
        case kLzwBadCodeSize: return "bad LZW minimum code size";
        case kLzwInvalidCode: return "corrupt image data (undefined LZW code)";
        case kLzwEarlyEnd: return "corrupt image data (end code before the last pixel)";
        case kLzwOutOfData: return "corrupt image data (data ends before the last pixel)";
        case kLzwReadFailed: return "read failed";
    }
    return "unknown error";
}
