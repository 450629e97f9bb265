// One 5120x2880 256-colour frame, decoded by gif2rgb's decoder and by the
// giflib-based reference the tests compare it with.
// GIF2RGB_BENCH_GIF=path picks a real frame instead of the synthetic one.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "gif_frame_decode.h"
#include "giflib_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Write callback for EGifOpen: appends each chunk giflib emits to the Bytes passed as UserData and
// reports all of it written.
int append(GifFileType* gif, const GifByteType* data, int size) {
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// Smooth gradients plus noise, quantised to 256 levels: compresses about as
// badly as a photograph does.
Bytes synthetic_frame() {
    const int w = 5120, h = 2880;
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>((i * 7) & 255),
                     static_cast<GifByteType>(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> row(w);
    uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The seed advances once per pixel; its top three bits (seed >> 29, 0 to 7) add the
            // noise.
            seed = seed * 1664525u + 1013904223u;
            double v = 96 + 60 * std::sin(x * 0.004 + y * 0.002) + 50 * std::cos(y * 0.007);
            // The gradient spans about -14 to 206, and & 255 wraps negative values; for example,
            // -10 becomes 246.
            row[x] = static_cast<GifPixelType>(static_cast<int>(v + (seed >> 29)) & 255);
        }
        EGifPutLine(gif, row.data(), w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Built or read once and shared by both variants, so preparing the input stays out of the timed
// loop. An unreadable path gives an empty buffer, and the decode then fails.
const Bytes& frame() {
    static Bytes bytes = [] {
        if (const char* path = std::getenv("GIF2RGB_BENCH_GIF")) {
            std::ifstream in(path, std::ios::binary);
            return Bytes(std::istreambuf_iterator<char>(in), {});
        }
        return synthetic_frame();
    }();
    return bytes;
}

void BM_Decode(benchmark::State& state) {
    const Bytes& gif = frame();
    // Arg 0 times gif2rgb's decoder, and arg 1 times the giflib reference, on the same bytes.
    const bool ours = state.range(0) == 0;
    for (auto _ : state) {
        RgbImage image;
        ToolError error;
        int rc = ours ? gif_decode_memory(gif.data(), gif.size(), &image, &error)
                      : giflib_decode_memory(gif.data(), gif.size(), &image, &error);
        // A failed decode stops the run and reports the decoder's reason.
        if (rc < 0) {
            state.SkipWithError(error.reason);
            break;
        }
        // Keeps the result observable so the decode isn't optimised away. The caller owns the
        // pixels, so they are freed each iteration.
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
    state.SetLabel(ours ? "gif2rgb" : "giflib reference");
}
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
