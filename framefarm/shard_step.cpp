#include "shard_step.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "farm_files.h"
#include "farm_process.h"
#include "farm_state.h"
#include "frame_marks.h"
#include "frame_names.h"
#include "interrupt_watch.h"
#include "marked_output.h"
#include "work_files.h"

namespace {

struct Scratch {
    std::string dir;     // the worker's own directory
    std::string frames;  // where the program runs: the GIFs linked in
    std::string out, err;
    std::set<int64_t> linked;  // the frames whose GIFs have been looked at
    std::string partial;       // the result being put together
};

std::string frame_file(int64_t n, const char* extension) {
    char name[TEXT_BUFFER_SIZE];
    format_frame_name(name, n);
    return std::string(name) + extension;
}

// Gives the scratch directory the GIFs of frames [first, end) as the frame
// directory has them: a hard link to a file (a symbolic link where the
// system refuses one), and a symbolic link to the frame directory's own
// name for anything else there (a link, a FIFO...), so that the program
// meets each GIF as it would in the frame directory. Nothing for a missing
// one.
int link_frames(const FarmPlan& plan, Scratch* scratch, int64_t first, int64_t end, ToolError* error) {
    for (int64_t n = first; n < end; ++n) {
        if (!scratch->linked.insert(n).second) continue;
        std::string name = frame_file(n, ".gif");
        std::string original = join_path(plan.frame_dir, name);
        NameInfo info;
        if (look_at(original, false, &info, error) != 0) return -1;
        if (info.kind == NameKind::Missing) continue;
        std::string here = join_path(scratch->frames, name);
        int rc = info.kind == NameKind::Regular ? link_or_symlink(original, here, error)
                                                : make_symlink(original, here, error);
        if (rc != 0) return -1;
    }
    return 0;
}

// Runs the program over units [first, last] in the scratch directory, its
// output made from unit output_from on. The end it came to in *end.
int run_program(const FarmPlan& plan, const Scratch& scratch, int64_t first, int64_t last, int64_t output_from,
                ChildEnd* end, ToolError* error) {
    ChildLaunch launch;
    launch.argv = {plan.program_path, std::to_string(unit_frame(plan, first)), std::to_string(unit_frame(plan, last)),
                   std::to_string(plan.args.width), std::to_string(plan.args.height)};
    launch.cwd = scratch.frames;
    launch.env = {std::string(FRAME_MARKS_VARIABLE) + "=" + std::to_string(unit_frame(plan, output_from))};
    launch.stdout_path = scratch.out;
    launch.stderr_path = scratch.err;
    Child child;
    if (start_child(launch, &child, error) != 0) {
        std::string reason = error->reason;
        return tool_fail(error, "%s: %s", plan.program_path.c_str(), reason.c_str());
    }
    wait_child(&child, end);
    return 0;
}

// The bytes of one of the program's input buffers.
int64_t buffer_bytes(const FarmPlan& plan) {
    const BufferShape& shape = plan.program->shapes[0];
    return int64_t{plan.args.width} * shape.width_factor * plan.args.height * shape.height_factor * 3;
}

// The most that frame n's read can replace of a buffer: the decoder writes
// its GIF's logical screen, whose size the GIF's first bytes give (through a
// link, as the decoder reads it); nothing when they are not a GIF's.
int64_t read_bound(const FarmPlan& plan, int64_t n) {
    uint8_t header[10];
    ToolError error;
    std::string gif = join_path(plan.frame_dir, frame_file(n, ".gif"));
    if (read_file_start(gif.c_str(), header, sizeof header, &error) != 0 || std::memcmp(header, "GIF", 3) != 0)
        return 0;
    int64_t bytes = int64_t{header[6] | header[7] << 8} * (header[8] | header[9] << 8) * 3;
    return bytes < buffer_bytes(plan) ? bytes : buffer_bytes(plan);
}

// Whether the frames run before the shard (units [u0 - w, u0)) left every
// buffer as a run from the range's start would have it there. A buffer
// holds, byte for byte, what the last read that reached that byte wrote
// (reads replace a buffer from its start), so it does when the farthest
// read among those frames reaches at least as far as any read before them
// could: all of the buffer, when a picture of the right size was among them.
bool warm_up_suffices(const FarmPlan& plan, const MarkedRun& run, int64_t u0, int64_t w) {
    const int buffers = plan.program->frames_per_output;  // fieldweaver's two fields, framehalver's one frame
    const int64_t whole = buffer_bytes(plan);
    for (int b = 0; b < buffers; ++b) {
        int64_t reached = 0;
        for (const UnitOutput& unit : run.units)
            if (unit.frame < unit_frame(plan, u0) && static_cast<int>(unit.replaced.size()) > b)
                reached = unit.replaced[static_cast<size_t>(b)] > reached ? unit.replaced[static_cast<size_t>(b)]
                                                                          : reached;
        if (reached >= whole) continue;
        for (int64_t u = 0; u < u0 - w; ++u)
            if (read_bound(plan, unit_frame(plan, u) + b) > reached) return false;
    }
    return true;
}

// Whether unit u's GIFs promise, by their screens, to replace every buffer
// whole.
bool promises_whole_reads(const FarmPlan& plan, int64_t u) {
    for (int b = 0; b < plan.program->frames_per_output; ++b)
        if (read_bound(plan, unit_frame(plan, u) + b) < buffer_bytes(plan)) return false;
    return true;
}

// Whether unit u's own reads replaced every buffer whole: its output, and
// all that comes after it, then owes nothing to the frames before it.
bool reads_replaced_all(const FarmPlan& plan, const MarkedRun& run, int64_t u) {
    for (const UnitOutput& unit : run.units) {
        if (unit.frame != unit_frame(plan, u)) continue;
        if (static_cast<int>(unit.replaced.size()) < plan.program->frames_per_output) return false;
        for (int64_t bytes : unit.replaced)
            if (bytes < buffer_bytes(plan)) return false;
        return true;
    }
    return false;
}

// The program's captured output, cut at its marks, checked to hold every
// unit of [first, last] and the program's end.
int read_run(const FarmPlan& plan, const Scratch& scratch, int64_t first, int64_t last, MarkedRun* run,
             ToolError* error) {
    std::string out, err;
    if (read_whole_file(scratch.out, &out, error) != 0 || read_whole_file(scratch.err, &err, error) != 0 ||
        parse_marked_run(out, err, run, error) != 0)
        return -1;
    bool whole = run->ended && run->done && static_cast<int64_t>(run->units.size()) == last - first + 1;
    for (size_t i = 0; whole && i < run->units.size(); ++i)
        whole = run->units[i].frame == unit_frame(plan, first + static_cast<int64_t>(i)) && run->units[i].read;
    if (!whole) {
        std::string tail = err.size() > 300 ? err.substr(err.size() - 300) : err;
        return tool_fail(error, "%s ended before its last frame: %s", plan.program->name, tail.c_str());
    }
    return 0;
}

// Stopped (Ctrl-C, a scheduler's cancel): nothing of this attempt stays.
void stop_if_interrupted(const Scratch& scratch) {
    if (!interrupt_requested()) return;
    remove_tree(scratch.dir);
    if (!scratch.partial.empty()) remove_tree(scratch.partial);
    interrupt_exit();
}

// The shard's result, put together beside its final name and renamed into
// place; a result that another run of this step put there first stays.
int leave_result(const FarmState& state, int64_t k, Scratch* scratch, const MarkedRun& run, const ShardSummary& summary,
                 ToolError* error) {
    const FarmPlan& plan = state.plan;
    const Shard& shard = plan.shards[static_cast<size_t>(k)];
    const bool first_shard = k == 0, last_shard = k + 1 == static_cast<int64_t>(plan.shards.size());
    if (make_private_dir(state.dir, partial_prefix(k), &scratch->partial, error) != 0) return -1;
    std::vector<ResultPart> parts;
    if (first_shard) parts.push_back({ResultPart::Pre, 0, run.pre_out, run.pre_err});
    const int64_t output_from = unit_frame(plan, shard.first_unit);
    for (const UnitOutput& unit : run.units)
        if (unit.frame >= output_from) parts.push_back({ResultPart::Unit, unit.frame, unit.out, unit.err});
    if (last_shard) parts.push_back({ResultPart::End, 0, run.end_out, run.end_err});
    std::string tiffs = join_path(scratch->partial, RESULT_TIFFS);
    if (write_whole_file(join_path(scratch->partial, RESULT_PARTS), encode_parts(parts), error) != 0 ||
        make_dir(tiffs, error) != 0)
        return -1;
    for (int64_t u = shard.first_unit; u < shard.end_unit; ++u) {
        std::string name = frame_file(unit_output(plan, u), ".tif");
        NameInfo info;
        if (look_at(join_path(scratch->frames, name), false, &info, error) != 0) return -1;
        if (info.kind == NameKind::Regular &&
            move_file(join_path(scratch->frames, name), join_path(tiffs, name), error) != 0)
            return -1;
    }
    if (write_whole_file(join_path(scratch->partial, RESULT_SUMMARY), encode_summary(k, summary), error) != 0)
        return -1;
    stop_if_interrupted(*scratch);
    if (rename_over(scratch->partial, shard_result_dir(state, k), error) != 0) {
        NameInfo there;
        ToolError ignored;
        if (look_at(join_path(shard_result_dir(state, k), RESULT_SUMMARY), false, &there, &ignored) != 0 ||
            there.kind != NameKind::Regular)
            return -1;
        remove_tree(scratch->partial);  // another run of this step was first
    }
    scratch->partial.clear();
    return 0;
}

// A program that did not end as a run does (status 0 or 1): killed, which
// is worth another try, or refusing its arguments, which is not.
int program_end(const FarmPlan& plan, const ChildEnd& end, ToolError* error) {
    if (end.signal) {
        tool_fail(error, "%s was killed by signal %d", plan.program->name, end.signal);
        return SHARD_PROGRAM_DIED;
    }
    tool_fail(error, "%s ended with status %d", plan.program->name, end.exit_code);
    return SHARD_FAILED;
}

// Runs the program over units [first, last] with their GIFs linked in, its
// output made from unit output_from on, and reads what it wrote. SHARD_DONE,
// or the step's status when the run went wrong.
int run_units(const FarmPlan& plan, Scratch* scratch, int64_t first, int64_t last, int64_t output_from,
              ShardSummary* summary, MarkedRun* run, ToolError* error) {
    if (link_frames(plan, scratch, unit_frame(plan, first), unit_frame(plan, last) + unit_input_count(plan), error) !=
        0)
        return SHARD_FAILED;
    ChildEnd end;
    if (run_program(plan, *scratch, first, last, output_from, &end, error) != 0) return SHARD_FAILED;
    ++summary->runs;
    stop_if_interrupted(*scratch);
    if (end.signal || (end.exit_code != 0 && end.exit_code != 1)) return program_end(plan, end, error);
    if (read_run(plan, *scratch, first, last, run, error) != 0) return SHARD_PROGRAM_DIED;
    return SHARD_DONE;
}

int do_shard(const FarmState& state, int64_t k, Scratch* scratch, ToolError* error) {
    const FarmPlan& plan = state.plan;
    const Shard& shard = plan.shards[static_cast<size_t>(k)];
    const int64_t u0 = shard.first_unit, u1 = shard.end_unit;
    ShardSummary summary;
    // A shard whose first GIFs fill the buffers whole needs no frame before
    // it, which spares a decode a shard; should one of them then not read
    // whole after all (a broken GIF), the shard runs again after the frame
    // before it.
    summary.warm_up = u0 > 0 && !promises_whole_reads(plan, u0) ? 1 : 0;
    MarkedRun run;
    for (;;) {
        // The shard itself, after the frames before it.
        const int64_t w = summary.warm_up;
        for (int64_t u = u0; u < u1; ++u) {
            ToolError ignored;
            remove_file(join_path(scratch->frames, frame_file(unit_output(plan, u), ".tif")), &ignored);
        }
        int status = run_units(plan, scratch, u0 - w, u1 - 1, u0, &summary, &run, error);
        if (status != SHARD_DONE) return status;
        if (w == u0) break;
        if (w == 0) {
            if (reads_replaced_all(plan, run, u0)) break;
            summary.warm_up = 1;
            continue;
        }
        if (warm_up_suffices(plan, run, u0, w)) break;
        // Further back, twice as far each time, over those frames alone,
        // until they do or the range's start is reached.
        for (;;) {
            summary.warm_up = summary.warm_up * 2 < u0 ? summary.warm_up * 2 : u0;
            if (summary.warm_up == u0) break;
            const int64_t back = summary.warm_up;
            MarkedRun probe;
            status = run_units(plan, scratch, u0 - back, u0 - 1, u0, &summary, &probe, error);
            if (status != SHARD_DONE) return status;
            if (warm_up_suffices(plan, probe, u0, back)) break;
        }
    }
    const bool first_shard = k == 0, last_shard = k + 1 == static_cast<int64_t>(plan.shards.size());
    int before = first_shard ? 0 : run.units[static_cast<size_t>(summary.warm_up)].failures_before;
    int after = last_shard ? run.failures_in_all : run.failures_at_end;
    summary.status = after > before ? 1 : 0;
    return leave_result(state, k, scratch, run, summary, error) == 0 ? SHARD_DONE : SHARD_FAILED;
}

}  // namespace

int run_shard_step(const std::string& state_dir, int64_t k, const ShardStepOptions& options, ToolError* error) {
    FarmState state;
    if (open_state(state_dir, &state, error) != 0) return SHARD_FAILED;
    if (k < 0 || k >= static_cast<int64_t>(state.plan.shards.size())) {
        tool_fail(error, "no shard %" PRId64 " in this run (it has %zu)", k, state.plan.shards.size());
        return SHARD_FAILED;
    }
    NameInfo done;
    if (look_at(join_path(shard_result_dir(state, k), RESULT_SUMMARY), false, &done, error) != 0) return SHARD_FAILED;
    if (done.kind == NameKind::Regular) return SHARD_DONE;  // an earlier run of this step finished it

    interrupt_watch_begin();
    Scratch scratch;
    const std::string base = options.scratch.empty() ? state.dir : options.scratch;
    if (make_private_dir(base, work_prefix(k), &scratch.dir, error) != 0) return SHARD_FAILED;
    scratch.frames = join_path(scratch.dir, "frames");
    scratch.out = join_path(scratch.dir, "stdout");
    scratch.err = join_path(scratch.dir, "stderr");
    int status = make_dir(scratch.frames, error) == 0 ? do_shard(state, k, &scratch, error) : SHARD_FAILED;
    remove_tree(scratch.dir);
    if (!scratch.partial.empty()) remove_tree(scratch.partial);
    return status;
}
