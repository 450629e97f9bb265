// framehalver: halves GIF frames 2W x 2H with a 3x3 Gaussian into PackBits
// TIFF frames W x H of the same numbers.
#include <cstdint>
#include <cstdio>

#include "frame_args.h"
#include "frame_names.h"
#include "frame_run.h"
#include "gaussian_weights.h"
#include "halve_frame.h"
#include "helper_contract.h"
#include "report.h"
#include "rgb_image.h"

// Parses the frame range and frame size, rejects a size check_frame_size refuses, then runs each
// frame number through a FrameRun. For each frame it decodes the raw frame into a 2W x 2H buffer
// and halves it with Gaussian weights computed once. It then writes a temporary PPM, converts it
// and deletes the raw frame. Both image buffers are allocated once before the loop and freed after
// it, and frame_run_finish gives the exit status. Each frame follows a fixed order of frame_run
// calls: start_frame, decode, read, mark_reads, write_temp and convert, delete, end_frame.
int main(int argc, char** argv) {
    const FrameProgram* const program = &kFramehalverProgram;
    FrameArgs args;
    if (parse_frame_args(argc, argv, program, &args) != 0) return args.exit_status;
    const int32_t w = args.width;
    const int32_t h = args.height;
    ToolError error;
    // A refused size ends the program with status 2 before frame_run_begin is called, so there is
    // no run state to undo.
    if (check_frame_size(program, w, h, &error) != 0) {
        report_line(program->name, "%s", error.reason);
        return 2;
    }

    FrameRun run;
    if (frame_run_begin(&run, program->name, &args) != 0) return run.exit_status;
    report_empty_range(program, &args);

    // The source is twice the destination in each dimension: a 40 x 30 output reads an 80 x 60
    // source. Pixel pointers start null until frame_run_alloc fills them.
    SourceBuffer source = {{2 * w, 2 * h, nullptr}, nullptr, false};
    RgbImage destination = {w, h, nullptr};
    // Both images are freed on failure, because the first allocation may have succeeded when the
    // second failed.
    if (frame_run_alloc(&run, &source.image) != 0 || frame_run_alloc(&run, &destination) != 0) {
        image_free(&source.image);
        image_free(&destination);
        return 1;
    }
    double centre, edge, corner;
    // The weights depend only on the fixed sigma, so they are computed once and reused for every
    // frame.
    gaussian_weights(kFramehalverSigma, &centre, &edge, &corner);

    // 64-bit counter: a last frame of INT32_MAX ends the loop after that frame.
    for (int64_t n = args.first; n <= args.last; ++n) {
        char base[TEXT_BUFFER_SIZE], raw[TEXT_BUFFER_SIZE];
        format_frame_name(base, n);
        format_raw_name(raw, base);
        const char* const in_flight[] = {raw};
        frame_run_start_frame(&run, n, in_flight, 1);

        int decoded = frame_run_decode(&run, raw, base, &source, base);
        // Every frame is decoded and read, but only frames that frame_run_makes_output accepts are
        // halved, written, converted and announced on stdout.
        const bool output = frame_run_makes_output(&run, n);
        if (output) std::printf("\n%05d == %s ==>%s\n", static_cast<int>(n), raw, TEMP_PPM_NAME);
        const int64_t replaced = frame_run_read(&run, decoded, raw, base, &source, base);
        frame_run_mark_reads(&run, &replaced, 1);
        if (output) {
            halve_frame(&source.image, &destination, centre, edge, corner);
            int written = frame_run_write_temp(&run, &destination, base);
            std::printf(CONVERT_COMMAND_FORMAT, TEMP_PPM_NAME, base);
            std::putchar('\n');
            // An older _tmp.ppm would put another frame's picture under this number.
            if (written == 0) frame_run_convert(&run, base);
        }
        // The raw frame is deleted whether or not this frame produced output.
        frame_run_delete(&run, raw);
        frame_run_end_frame(&run);
    }

    frame_run_mark_end(&run);
    // The one temporary PPM is reused by every frame, so it is deleted once, after
    // frame_run_mark_end.
    frame_run_delete(&run, TEMP_PPM_NAME);
    image_free(&source.image);
    image_free(&destination);
    return frame_run_finish(&run);
}
