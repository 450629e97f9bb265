/*
 * Runs the foreground loop that all engines share. run_engine commits, strictly in shard order,
 * each shard whose summary file has appeared. It then lets the chosen engine take one step,
 * redraws the progress line at most every quarter second, and naps. Engine-specific work goes
 * through three switches on EngineKind: check, step and stop. A stop request ends the process
 * through stop_run, while a failed commit or step stops the workers with SIGTERM and returns -1,
 * leaving committed shards in place.
 */
#include "farm_engine.h"

#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>

#include "command_interpreter.h"
#include "farm_files.h"
#include "interrupt_watch.h"
#include "report.h"

// A result counts as there only when the summary is a regular file; a missing name, a link or a
// failed lookup all give false.
bool result_there(const FarmState& state, int64_t k) {
    NameInfo info;
    ToolError error;
    return look_at(join_path(shard_result_dir(state, k), RESULT_SUMMARY), false, &info, &error) == 0 &&
           info.kind == NameKind::Regular;
}

std::vector<std::string> shard_step_command(const EngineRun& run, const std::string& shard) {
    std::vector<std::string> argv = {run.self, "shard", run.state->dir, shard};
    if (!run.options.scratch.empty()) {
        argv.push_back("--scratch");
        argv.push_back(run.options.scratch);
    }
    return argv;
}

int run_captured(const EngineRun&, const std::vector<std::string>& argv, std::string* out, ToolError* error) {
    // In the system's temporary directory: the frame directory must not
    // change when a scheduler refuses.
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string();
    if (ec) base = ".";
    std::random_device random;
    // Two random numbers make the stem unlikely to clash with another run's files in the shared
    // temporary directory.
    std::string stem = join_path(base, "framefarm-" + std::to_string(random()) + std::to_string(random()));
    ChildLaunch launch;
    launch.argv = argv;
    launch.stdout_path = stem + ".out";
    launch.stderr_path = stem + ".err";
    Child child;
    std::string command = argv[0];
    // Error messages name the command by at most its first four words; for a worker step that is
    // self, "shard", the state directory and the shard, without --scratch.
    for (size_t i = 1; i < argv.size() && i < 4; ++i) command += " " + argv[i];
    if (start_child(launch, &child, error) != 0) {
        // The reason is copied out of *error before tool_fail writes into that same object.
        std::string reason = error->reason;
        return tool_fail(error, "%s: %s", command.c_str(), reason.c_str());
    }
    ChildEnd end;
    wait_child(&child, &end);
    std::string err;
    ToolError ignored;
    // Read and remove failures are ignored: a capture file that cannot be read just leaves its
    // text empty.
    read_whole_file(launch.stdout_path, out, &ignored);
    read_whole_file(launch.stderr_path, &err, &ignored);
    remove_file(launch.stdout_path, &ignored);
    remove_file(launch.stderr_path, &ignored);
    if (end.ended && end.signal == 0 && end.exit_code == 0) return 0;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    size_t last = err.find_last_of('\n');
    std::string message = last == std::string::npos ? err : err.substr(last + 1);
    // With no error text, the message is built from how the child ended: its signal if it had one,
    // else its exit status.
    if (message.empty())
        message = end.signal ? "killed by signal " + std::to_string(end.signal)
                             : "exited with status " + std::to_string(end.exit_code);
    return tool_fail(error, "%s: %s", command.c_str(), message.c_str());
}

int check_engine(const EngineOptions& options, EngineRun* run, ToolError* error) {
    switch (options.kind) {
        case EngineKind::Local: return 0;
        case EngineKind::Parallel: return parallel_check(run, error);
        case EngineKind::Slurm: return slurm_check(run, error);
    }
    return 0;
}

namespace {

int engine_step(EngineRun* run, ToolError* error) {
    switch (run->options.kind) {
        case EngineKind::Local: return local_step(run, error);
        case EngineKind::Parallel: return parallel_step(run, error);
        case EngineKind::Slurm: return slurm_step(run, error);
    }
    return 0;
}

void engine_stop(EngineRun* run, int signal_number) {
    switch (run->options.kind) {
        case EngineKind::Local: local_stop(run, signal_number); break;
        case EngineKind::Parallel: parallel_stop(run, signal_number); break;
        case EngineKind::Slurm: slurm_stop(run, signal_number); break;
    }
}

[[noreturn]] void stop_run(EngineRun* run) {
    int sig = interrupt_requested();
    engine_stop(run, worker_stop_signal(sig));
    remove_unfinished_work(*run->state);
    if (run->progress) clear_progress(run->progress);
    report_line("framefarm", "interrupted (%s); stopping; %s finishes the run", signal_text(sig),
                run->resume_hint.c_str());
    interrupt_exit();
}

void give_up(EngineRun* run) {
    engine_stop(run, SIGTERM);
    remove_unfinished_work(*run->state);
}

// Counts frames as done when their shard is before next_commit or has its result, counting the
// whole shard. Any other shard adds its frames in progress and counts as running if it has made
// any, or queued if it has none.
void show(EngineRun* run, int64_t next_commit) {
    const FarmState& state = *run->state;
    int64_t frames = 0;
    int running = 0, queued = 0;
    std::vector<int64_t> made;
    frames_in_progress(state, &made);
    for (size_t k = 0; k < state.plan.shards.size(); ++k) {
        const Shard& s = state.plan.shards[k];
        if (static_cast<int64_t>(k) < next_commit || result_there(state, static_cast<int64_t>(k))) {
            frames += s.end_unit - s.first_unit;
        } else {
            frames += made[k];
            if (made[k] > 0)
                ++running;
            else
                ++queued;
        }
    }
    // The local engine knows its own workers and queue exactly, so those counts replace the
    // estimate.
    if (run->options.kind == EngineKind::Local) {
        running = static_cast<int>(run->workers.size());
        queued = static_cast<int>(run->queue.size());
    }
    show_progress(run->progress, frames, running, queued);
}

}  // namespace

int run_engine(EngineRun* run, ToolError* error) {
    FarmState& state = *run->state;
    const int64_t shards = static_cast<int64_t>(state.plan.shards.size());
    // One count of died attempts per shard, starting at zero for this run.
    run->attempts.assign(static_cast<size_t>(shards), 0);
    int64_t next_commit = 0;
    double next_progress = 0;
    for (;;) {
        if (interrupt_requested()) stop_run(run);
        // Commit, in order, every shard whose result is there.
        for (; next_commit < shards; ++next_commit) {
            // Shards already in the journal, as in a resumed run, are stepped over here without
            // being committed again.
            if (state.committed[static_cast<size_t>(next_commit)]) continue;
            // The first shard without a result stops the commits, so shards are committed in order
            // even when later ones finish first.
            if (!result_there(state, next_commit)) break;
            if (commit_shard(&state, next_commit, run->output, error) != 0) {
                // A commit that failed because a stop was requested is treated as a stop: the
                // process ends instead of returning -1.
                if (interrupt_requested()) stop_run(run);
                give_up(run);
                return -1;
            }
        }
        // Every shard is committed, so no further engine steps are taken.
        if (next_commit == shards) break;
        if (engine_step(run, error) != 0) {
            if (interrupt_requested()) stop_run(run);  // a scheduler's command stopped with us: a stop, not a failure
            give_up(run);
            return -1;
        }
        if (run->progress && monotonic_seconds() >= next_progress) {
            show(run, next_commit);
            // The next redraw is set 0.25 s ahead, however short the naps between looks.
            next_progress = monotonic_seconds() + 0.25;
        }
        nap(2);  // a finished shard is noticed at once; the looks themselves cost nothing to speak of
    }
    engine_stop(run, SIGTERM);  // nothing runs by now; a scheduler's leftovers go
    if (run->progress) clear_progress(run->progress);
    return 0;
}
