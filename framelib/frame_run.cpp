#include "frame_run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "command_interpreter.h"
#include "frame_marks.h"
#include "frame_names.h"
#include "helper_contract.h"
#include "helper_directory.h"
#include "interrupt_watch.h"
#include "report.h"
#include "run_command.h"
#include "work_directory_lock.h"

namespace {

void say(const FrameRun* run, const char* format, ...) __attribute__((format(TOOL_PRINTF_FORMAT, 2, 3)));
void say(const FrameRun* run, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report_line_v(run->program, format, args);
    va_end(args);
}

// A mark for framefarm (frame_marks.h): one line that begins with MARK_BYTE.
void write_mark(FILE* stream, const char* word, const char* numbers = "") {
    std::fprintf(stream, "%c%s%s\n", MARK_BYTE, word, numbers);
}

// Standard output holds the run's whole record: a write that failed there
// (a full disk, a file size limit) is a failure of the run. A reader that
// went away is a stop request instead (SIGPIPE), not reported here; but
// where SIGPIPE was ignored when the run started (trap '' PIPE, a daemon)
// no such request comes, and the lost output is a failure like any other.
void check_output(FrameRun* run) {
    errno = 0;
    if ((std::fflush(stdout) == 0 && !std::ferror(stdout)) || run->output_lost) return;
    int error = errno;
    run->output_lost = true;
    if (!interrupt_requested())
        frame_run_fail(run, "standard output: %s", error ? std::strerror(error) : "write error");
}

// A work directory that another program removed during the run: every
// later step would fail for that one reason, so the run ends with one line
// that says so (its files went with the directory).
void stop_if_directory_removed(const FrameRun* run) {
    if (!work_directory_removed()) return;
    say(run, "the work directory was removed during the run; stopping");
    std::exit(1);
}

// Ends the run when a stop was requested: the files of the frame in flight
// and _tmp.ppm go, with whatever a killed helper left of its output.
void stop_if_interrupted(FrameRun* run) {
    int sig = interrupt_requested();
    if (!sig) return;
    ToolError ignored;
    for (int i = 0; i < run->frame_file_count; ++i) {
        remove_name(run->frame_files[i], &ignored);
        remove_helper_leftovers(run->frame_files[i]);
    }
    if (run->converting[0]) remove_helper_leftovers(run->converting);
    remove_name(TEMP_PPM_NAME, &ignored);
    say(run, "interrupted (%s); stopping", signal_text(sig));  // a stop, not a failure
    interrupt_exit();
}

// Runs a command; a failure is reported with its outcome and `consequence`
// (may be null) appended, and whatever the helper left of `output` (may be
// null) is removed.
int run_step(FrameRun* run, const char* output, const char* consequence, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int run_step(FrameRun* run, const char* output, const char* consequence, const char* format, ...) {
    stop_if_directory_removed(run);
    check_output(run);
    CommandOutcome outcome;
    va_list args;
    va_start(args, format);
    int status = run_command_v(&outcome, format, args);
    va_end(args);
    if (status != 0) {
        if (output) remove_helper_leftovers(output);
        if (!interrupt_requested()) {
            char why[TEXT_BUFFER_SIZE];
            describe_command_outcome(&outcome, why);
            frame_run_fail(run, "%s: %s%s%s", outcome.line[0] ? outcome.line : format, why, consequence ? "; " : "",
                           consequence ? consequence : "");
        }
    }
    stop_if_interrupted(run);
    return status;
}

// A name the run chooses must hold nothing but the run's own regular file:
// a link, a FIFO, a device, a second name of another file, or a file of
// another user that someone put there is removed (the link itself, never
// what it points to) and reported. A directory stays; writing there then
// fails and says so.
void clear_planted(FrameRun* run, const char* name, const FileProbe& probe) {
    const char* what = nullptr;
    if (probe.kind == FileKind::Regular && probe.links > 1)
        what = "a file with other names";
    else if (probe.kind == FileKind::Regular && !probe.owned)
        what = "a file of another user";
    else if (probe.kind == FileKind::Symlink || probe.kind == FileKind::Fifo || probe.kind == FileKind::Device ||
             probe.kind == FileKind::Other)
        what = file_kind_text(probe.kind);
    if (!what) return;
    ToolError error;
    if (remove_name(name, &error) == 0)
        frame_run_fail(run, "%s: %s was in the way; removed this name (nothing it refers to was touched)", name, what);
    else
        frame_run_fail(run, "%s: %s is in the way and cannot be removed: %s", name, what, error.reason);
}

// The file this run created and wrote last, still alone under its name.
bool is_own_file(const FileProbe& probe, const FileProbe& own) {
    return probe.kind == FileKind::Regular && own.kind == FileKind::Regular && probe.links == 1 && probe.owned &&
           probe.device == own.device && probe.inode == own.inode;
}

// The first bytes of a GIF: "GIF87a" or "GIF89a", then the logical screen's
// width and height, little-endian. Read through a symbolic link, as the
// decoder reads the GIF: a sequence of other names is linked in as
// imNNNNN.gif.
int read_gif_screen(const char* gif_name, int* width, int* height) {
    uint8_t header[10];
    ToolError error;
    if (read_file_start(gif_name, header, sizeof header, &error) != 0 || std::memcmp(header, "GIF", 3) != 0) return -1;
    *width = header[6] | header[7] << 8;
    *height = header[8] | header[9] << 8;
    return 0;
}

// No file at the name, nor at the end of a symbolic link there.
bool gif_missing(const char* gif_name) {
    std::error_code error;
    return std::filesystem::status(gif_name, error).type() == std::filesystem::file_type::not_found;
}

// Room for a part of a message that holds a frame's name.
enum { PHRASE_SIZE = 4 * TEXT_BUFFER_SIZE };

// What the output TIFF shows of a buffer, in the user's terms: all of it
// ("im00007.tif ...") or some of its rows ("the odd rows of im00002.tif ...").
struct TiffPart {
    char subject[2 * TEXT_BUFFER_SIZE];
    bool plural;
};

TiffPart tiff_part(const SourceBuffer* buffer, const char* output_base) {
    TiffPart part;
    part.plural = buffer->rows != nullptr;
    if (part.plural)
        std::snprintf(part.subject, sizeof part.subject, "the %s rows of %s.tif", buffer->rows, output_base);
    else
        std::snprintf(part.subject, sizeof part.subject, "%s.tif", output_base);
    return part;
}

// What the buffer held before this frame, as the verb of a subject in the
// singular or the plural: the previous frame's picture (the previous pair's
// field, for a field), or zeros before anything was read.
const char* earlier_content(const SourceBuffer* buffer, bool plural) {
    if (!buffer->filled) return plural ? "are black" : "is black";
    if (buffer->rows) return plural ? "repeat those of the previous pair" : "repeats the previous pair's";
    return "repeats the previous frame";
}

// "im00007.tif repeats the previous frame": the buffer kept what it held.
void describe_kept(const SourceBuffer* buffer, const char* output_base, char (&text)[PHRASE_SIZE]) {
    TiffPart part = tiff_part(buffer, output_base);
    std::snprintf(text, sizeof text, "%s %s", part.subject, earlier_content(buffer, part.plural));
}

// A picture of `bytes` bytes was read into the buffer as it is, whatever its
// shape: row after row at the buffer's width, as far as it goes.
void describe_used(const SourceBuffer* buffer, int64_t bytes, const char* output_base, char (&text)[PHRASE_SIZE]) {
    TiffPart part = tiff_part(buffer, output_base);
    const RgbImage* image = &buffer->image;
    const int64_t pixels = bytes / 3, room = static_cast<int64_t>(image->width) * image->height;
    const char* shows = part.plural ? "show" : "shows";
    if (pixels == room) {
        std::snprintf(text, sizeof text, "%s %s its pixels laid out as %" PRId32 " x %" PRId32, part.subject, shows,
                      image->width, image->height);
    } else if (pixels > room) {
        std::snprintf(text, sizeof text,
                      "%s %s its first %" PRId64 " of %" PRId64 " pixels, laid out as %" PRId32 " x %" PRId32,
                      part.subject, shows, room, pixels, image->width, image->height);
    } else {
        std::snprintf(text, sizeof text,
                      "%s %s its %" PRId64 " pixels laid out as %" PRId32 " x %" PRId32
                      ", as far as they go; the rest %s",
                      part.subject, shows, pixels, image->width, image->height, earlier_content(buffer, false));
    }
}

// Once a run: the WIDTH and HEIGHT that would fit GIFs of this size, worked
// out from how the buffer's shape follows from them (2*WIDTH x 2*HEIGHT
// frames, 2*WIDTH x HEIGHT fields).
void name_fitting_size(FrameRun* run, const RgbImage* image, int gif_width, int gif_height) {
    if (run->size_hint_given) return;
    // With marks the part of a range this run makes may not be where the
    // whole range says it first: said each time, framefarm keeps the first.
    if (run->marks)
        write_mark(stderr, "once");
    else
        run->size_hint_given = true;
    const int32_t wf = image->width / run->width, hf = image->height / run->height;
    char shape[64];
    std::snprintf(shape, sizeof shape, "%sWIDTH x %sHEIGHT", wf > 1 ? "2*" : "", hf > 1 ? "2*" : "");
    if (gif_width < wf || gif_height < hf || gif_width % wf != 0 || gif_height % hf != 0) {
        say(run, "%d x %d GIFs fit no WIDTH and HEIGHT: %s reads GIFs of %s", gif_width, gif_height, run->program,
            shape);
        return;
    }
    char width_sum[64], height_sum[64];
    if (wf > 1)
        std::snprintf(width_sum, sizeof width_sum, "WIDTH = %d / %" PRId32, gif_width, wf);
    else
        std::snprintf(width_sum, sizeof width_sum, "WIDTH = %d", gif_width);
    if (hf > 1)
        std::snprintf(height_sum, sizeof height_sum, "HEIGHT = %d / %" PRId32, gif_height, hf);
    else
        std::snprintf(height_sum, sizeof height_sum, "HEIGHT = %d", gif_height);
    say(run, "for %d x %d GIFs: %s FIRST LAST %d %d (GIFs of %s: %s, %s)", gif_width, gif_height, run->program,
        gif_width / wf, gif_height / hf, shape, width_sum, height_sum);
}

}  // namespace

int frame_run_begin(FrameRun* run, const char* program, const FrameArgs* args) {
    *run = FrameRun{};
    run->program = program;
    run->width = args->width;
    run->height = args->height;
    ToolError error;
    if (put_helpers_on_path(args->argv0, &error) != 0) {
        say(run, "%s", error.reason);
        run->exit_status = 2;
        return -1;
    }
    if (lock_work_directory(&error) != 0) {
        say(run, "%s", error.reason);
        run->exit_status = 1;
        return -1;
    }
    if (const char* from = std::getenv(FRAME_MARKS_VARIABLE)) {
        int32_t first_output = 0;
        if (parse_frame_number(from, &first_output, &error) != 0) {
            say(run, "%s: %s", FRAME_MARKS_VARIABLE, error.reason);
            run->exit_status = 2;
            return -1;
        }
        run->marks = true;
        run->output_from = first_output;
    }
    interrupt_watch_begin();
    return 0;
}

void frame_run_fail(FrameRun* run, const char* format, ...) {
    stop_if_directory_removed(run);  // the failure's cause then, and nothing more to say
    va_list args;
    va_start(args, format);
    report_line_v(run->program, format, args);
    va_end(args);
    ++run->failures;
}

int frame_run_alloc(FrameRun* run, RgbImage* image) {
    if (image_alloc(image) == 0) return 0;
    frame_run_fail(run, "cannot allocate a %" PRId32 " x %" PRId32 " frame buffer (%" PRId64 " bytes)", image->width,
                   image->height, static_cast<int64_t>(image->width) * image->height * 3);
    return -1;
}

void frame_run_start_frame(FrameRun* run, int64_t n, const char* const* files, int count) {
    if (run->marks) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, " %" PRId64 " %d", n, run->failures);
        write_mark(stdout, "frame", numbers);
        write_mark(stderr, "frame", numbers);
    }
    run->frame_file_count = count;
    for (int i = 0; i < count; ++i) run->frame_files[i] = files[i];
}

void frame_run_end_frame(FrameRun* run) { run->frame_file_count = 0; }

bool frame_run_makes_output(const FrameRun* run, int64_t n) { return !run->marks || n >= run->output_from; }

void frame_run_mark_reads(FrameRun* run, const int64_t* replaced, int buffers) {
    if (!run->marks) return;
    char numbers[64] = "";
    for (int b = 0; b < buffers; ++b) {
        size_t used = std::strlen(numbers);
        std::snprintf(numbers + used, sizeof numbers - used, " %" PRId64, replaced[b]);
    }
    write_mark(stderr, "read", numbers);
}

void frame_run_mark_end(FrameRun* run) {
    if (!run->marks) return;
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, " %d", run->failures);
    write_mark(stdout, "end", numbers);
    write_mark(stderr, "end", numbers);
}

int frame_run_decode(FrameRun* run, const char* raw_name, const char* base_name, const SourceBuffer* buffer,
                     const char* output_base) {
    FileProbe probe;
    ToolError error;
    if (probe_file(raw_name, &probe, &error) == 0) clear_planted(run, raw_name, probe);
    char kept[PHRASE_SIZE];
    describe_kept(buffer, output_base, kept);
    char gif_name[TEXT_BUFFER_SIZE];
    std::snprintf(gif_name, sizeof gif_name, "%s.gif", base_name);
    if (gif_missing(gif_name)) {
        frame_run_fail(run, "%s: missing; %s", gif_name, kept);
        stop_if_interrupted(run);
        return -1;
    }
    return run_step(run, raw_name, kept, DECODE_COMMAND_FORMAT, raw_name, base_name);
}

int64_t frame_run_read(FrameRun* run, int decode_status, const char* raw_name, const char* base_name,
                       SourceBuffer* buffer, const char* output_base) {
    if (decode_status != 0) return 0;  // reported with the command
    char kept[PHRASE_SIZE];
    describe_kept(buffer, output_base, kept);
    FileProbe raw;
    ToolError error;
    if (probe_file(raw_name, &raw, &error) != 0 || raw.kind == FileKind::Missing) {
        frame_run_fail(run, "%s: %s after the decoder ended; %s", raw_name,
                       raw.kind == FileKind::Missing ? std::strerror(ENOENT) : error.reason, kept);
        return 0;
    }
    if (raw.kind != FileKind::Regular) {
        frame_run_fail(run, "%s: %s, not the decoder's file; %s", raw_name, file_kind_text(raw.kind), kept);
        return 0;
    }
    RgbImage* image = &buffer->image;
    if (image_read_raw(raw_name, image) != 0) {
        frame_run_fail(run, "%s: cannot read: %s; %s", raw_name, std::strerror(errno), kept);
        stop_if_interrupted(run);
        return 0;
    }
    char used[PHRASE_SIZE];
    if (raw.size >= 3) {
        describe_used(buffer, raw.size, output_base, used);
        buffer->filled = true;
    } else {
        describe_kept(buffer, output_base, used);
    }
    // The raw file does not carry its size, but the GIF does: a frame of the
    // right byte count and the wrong shape would otherwise go unnoticed.
    char gif_name[TEXT_BUFFER_SIZE];
    std::snprintf(gif_name, sizeof gif_name, "%s.gif", base_name);
    int gif_width = 0, gif_height = 0;
    bool gif_known = read_gif_screen(gif_name, &gif_width, &gif_height) == 0;
    const int64_t expected = static_cast<int64_t>(image->width) * image->height * 3;
    if (gif_known && (gif_width != image->width || gif_height != image->height)) {
        frame_run_fail(run,
                       "%s: a %d x %d picture, but width %" PRId32 " and height %" PRId32
                       " on the command line need %" PRId32 " x %" PRId32 "; %s",
                       gif_name, gif_width, gif_height, run->width, run->height, image->width, image->height, used);
        name_fitting_size(run, image, gif_width, gif_height);
    } else if (raw.size != expected) {
        frame_run_fail(run,
                       "%s: %" PRId64 " bytes, expected %" PRId64 " for a %" PRId32 " x %" PRId32
                       " frame (are width and height on the command line right?); %s",
                       raw_name, raw.size, expected, image->width, image->height, used);
    }
    stop_if_interrupted(run);
    return raw.size < expected ? raw.size : expected;
}

int frame_run_write_temp(FrameRun* run, const RgbImage* image, const char* output_base) {
    // Written over in place only while it is the file this run created;
    // anything else under the name is cleared, and a new file is made with
    // O_EXCL, so that a file someone else makes meanwhile is never written
    // and converted as this frame.
    FileProbe probe;
    ToolError error;
    if (probe_file(TEMP_PPM_NAME, &probe, &error) == 0 && probe.kind != FileKind::Missing &&
        !is_own_file(probe, run->temp_file)) {
        clear_planted(run, TEMP_PPM_NAME, probe);
        run->temp_file = FileProbe{};
    }
    FILE* file = open_own_file(TEMP_PPM_NAME, &run->temp_file, &error);
    int status = -1;
    if (file && image_write_ppm_stream(file, image) == 0) {
        status = 0;
    } else if (file) {
        tool_fail_errno(&error, errno);
        ToolError ignored;
        remove_name(TEMP_PPM_NAME, &ignored);  // the run's own file, cut short
    }
    if (status != 0) {
        run->temp_file = FileProbe{};
        if (!file && error.code == EEXIST)
            frame_run_fail(run, "%s: cannot be created: something else keeps taking this name; %s.tif not converted",
                           TEMP_PPM_NAME, output_base);
        else
            frame_run_fail(run, "%s: cannot write: %s; %s.tif not converted", TEMP_PPM_NAME, error.reason, output_base);
    }
    stop_if_interrupted(run);
    return status;
}

void frame_run_convert(FrameRun* run, const char* output_base) {
    std::snprintf(run->converting, sizeof run->converting, "%s.tif", output_base);
    run_step(run, run->converting, nullptr, CONVERT_COMMAND_FORMAT, TEMP_PPM_NAME, output_base);
    run->converting[0] = '\0';
}

void frame_run_delete(FrameRun* run, const char* name) { run_step(run, nullptr, nullptr, DELETE_COMMAND_FORMAT, name); }

int frame_run_finish(FrameRun* run) {
    check_output(run);
    stop_if_interrupted(run);  // a reader that went away at the very end
    if (std::fclose(stdout) != 0 && !run->output_lost) {
        run->output_lost = true;
        frame_run_fail(run, "standard output: %s", std::strerror(errno));
    }
    if (run->marks) {
        char numbers[16];
        std::snprintf(numbers, sizeof numbers, " %d", run->failures);
        write_mark(stderr, "done", numbers);
    }
    return run->failures ? 1 : 0;
}
