// fieldweaver: weaves pairs of GIF fields N, N+1 into PackBits TIFF frames N/2.
#include <cstdint>
#include <cstdio>

#include "frame_args.h"
#include "frame_names.h"
#include "frame_run.h"
#include "helper_contract.h"
#include "report.h"
#include "rgb_image.h"
#include "weave_fields.h"

int main(int argc, char** argv) {
    const FrameProgram* const program = &kFieldweaverProgram;
    FrameArgs args;
    if (parse_frame_args(argc, argv, program, &args) != 0) return args.exit_status;
    const int32_t w = args.width;
    const int32_t h = args.height;
    ToolError error;
    // A refused size exits with status 2 before frame_run_begin runs, so the run never starts.
    if (check_frame_size(program, w, h, &error) != 0) {
        report_line(program->name, "%s", error.reason);
        return 2;
    }

    FrameRun run;
    if (frame_run_begin(&run, program->name, &args) != 0) return run.exit_status;
    report_empty_range(program, &args);

    // Field N gives the output's even rows, field N+1 its odd rows.
    SourceBuffer field[2] = {{{2 * w, h, nullptr}, "even", false}, {{2 * w, h, nullptr}, "odd", false}};
    RgbImage output_image = {w, 2 * h, nullptr};
    // If any allocation fails, all three images are freed before exit status 1.
    if (frame_run_alloc(&run, &field[0].image) != 0 || frame_run_alloc(&run, &field[1].image) != 0 ||
        frame_run_alloc(&run, &output_image) != 0) {
        image_free(&field[0].image);
        image_free(&field[1].image);
        image_free(&output_image);
        return 1;
    }

    // 64-bit counter: the pair after one starting at INT32_MAX - 1 ends the
    // loop instead of overflowing.
    for (int64_t n = args.first; n <= args.last; n += 2) {
        char base0[TEXT_BUFFER_SIZE], base1[TEXT_BUFFER_SIZE], out_base[TEXT_BUFFER_SIZE];
        char raw0[TEXT_BUFFER_SIZE], raw1[TEXT_BUFFER_SIZE];
        // Example: n 10 reads fields 10 and 11 and names output frame 5.
        format_frame_name(base0, n);
        format_frame_name(base1, n + 1);
        format_frame_name(out_base, n / 2);
        format_raw_name(raw0, base0);
        format_raw_name(raw1, base1);
        const char* const in_flight[] = {raw0, raw1};
        frame_run_start_frame(&run, n, in_flight, 2);

        int decoded0 = frame_run_decode(&run, raw0, base0, &field[0], out_base);
        int decoded1 = frame_run_decode(&run, raw1, base1, &field[1], out_base);
        // The frame header line is printed only for the numbers where the run makes output. Both
        // fields are still decoded and read either way.
        const bool output = frame_run_makes_output(&run, n);
        if (output) std::printf("\n%05d == %s+%s==>%s\n", static_cast<int>(n), raw0, raw1, TEMP_PPM_NAME);
        const int64_t replaced[] = {frame_run_read(&run, decoded0, raw0, base0, &field[0], out_base),
                                    frame_run_read(&run, decoded1, raw1, base1, &field[1], out_base)};
        frame_run_mark_reads(&run, replaced, 2);
        if (output) {
            weave_fields(&field[0].image, &field[1].image, &output_image);
            int written = frame_run_write_temp(&run, &output_image, out_base);
            std::printf(CONVERT_COMMAND_FORMAT, TEMP_PPM_NAME, out_base);
            // An older _tmp.ppm would put another frame's picture under this number.
            if (written == 0) frame_run_convert(&run, out_base);
        }
        // The two raw fields are deleted on every pass.
        frame_run_delete(&run, raw1);
        frame_run_delete(&run, raw0);
        frame_run_end_frame(&run);
    }

    frame_run_mark_end(&run);
    // Each output overwrites TEMP_PPM_NAME, so it is deleted once, after the loop.
    frame_run_delete(&run, TEMP_PPM_NAME);
    image_free(&field[0].image);
    image_free(&field[1].image);
    image_free(&output_image);
    return frame_run_finish(&run);
}
