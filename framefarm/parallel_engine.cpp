// The parallel engine: GNU parallel runs the worker steps, here or, with an
// ssh login file, on several machines that see the frame directory at the
// same path. Its job log is kept in the run's state: a resumed run hands
// parallel the same shards and the same log with --resume-failed, so that
// what finished is not run again.
#include <signal.h>

#include <cinttypes>

#include "farm_engine.h"
#include "farm_files.h"

namespace {

const char kParallel[] = "parallel";

// How long a stopped step may take to end before parallel kills it, and how
// much longer framefarm waits for parallel before it kills parallel.
const int kStepStopMilliseconds = 20000;
const double kParallelStopSeconds = 25.0;

std::string joblog(const FarmState& state) { return join_path(state.dir, "joblog"); }

}  // namespace

int parallel_check(EngineRun* run, ToolError* error) {
    std::string out;
    return run_captured(*run, {kParallel, "--will-cite", "--version"}, &out, error);
}

int parallel_step(EngineRun* run, ToolError* error) {
    FarmState& state = *run->state;
    if (!run->parallel_running) {
        if (run->parallel.id != 0) {
            // It ended; every shard it was given should have its result.
            for (int64_t k = 0; k < static_cast<int64_t>(state.plan.shards.size()); ++k) {
                if (state.committed[static_cast<size_t>(k)] || result_there(state, k)) continue;
                const Shard& shard = state.plan.shards[static_cast<size_t>(k)];
                return tool_fail(error,
                                 "shard %" PRId64 " (frames %" PRId64 " to %" PRId64
                                 ") failed under parallel (its job log: %s)",
                                 k, unit_frame(state.plan, shard.first_unit),
                                 unit_frame(state.plan, shard.end_unit - 1), joblog(state).c_str());
            }
            return 0;
        }
        // Every shard, so that the job numbers stay those of the log; a
        // shard whose result is there ends at once.
        NameInfo log;
        if (look_at(joblog(state), false, &log, error) != 0) return -1;
        ChildLaunch launch;
        // On a stop, a step is sent one SIGTERM and given its time: parallel's
        // default sends SIGKILL after 350 ms, which would leave the step's
        // program running, and holding this directory's lock, after
        // framefarm has gone.
        launch.argv = {kParallel,    "--will-cite",
                       "--joblog",   joblog(state),
                       "--retries",  std::to_string(SHARD_RETRIES + 1),
                       "--halt",     "never",
                       "--term-seq", "TERM," + std::to_string(kStepStopMilliseconds) + ",KILL,25"};
        if (log.kind == NameKind::Regular) launch.argv.push_back("--resume-failed");
        if (run->options.jobs > 0) {
            launch.argv.push_back("-j");
            launch.argv.push_back(std::to_string(run->options.jobs));
        }
        if (!run->options.sshloginfile.empty()) {
            launch.argv.push_back("--sshloginfile");
            launch.argv.push_back(run->options.sshloginfile);
        }
        for (const std::string& word : shard_step_command(*run, "{}")) launch.argv.push_back(word);
        launch.argv.push_back(":::");
        for (size_t k = 0; k < state.plan.shards.size(); ++k) launch.argv.push_back(std::to_string(k));
        launch.stdout_path = join_path(state.dir, "parallel.out");
        launch.stderr_path = join_path(state.dir, "parallel.err");
        launch.own_group = true;
        if (start_child(launch, &run->parallel, error) != 0) {
            std::string reason = error->reason;
            return tool_fail(error, "%s: %s", kParallel, reason.c_str());
        }
        run->parallel_running = true;
        run->started = true;
        return 0;
    }
    ChildEnd end;
    poll_child(&run->parallel, &end);
    if (end.ended) run->parallel_running = false;
    return 0;
}

// parallel passes a stop on to the steps it runs (each in a process group
// of its own) and ends once they have; should it not, it is killed
// outright.
void parallel_stop(EngineRun* run, int signal_number) {
    if (!run->parallel_running) return;
    (void)signal_number;  // parallel takes SIGTERM for a stop, whatever stopped framefarm
    signal_child(run->parallel, SIGTERM);
    double give_up = monotonic_seconds() + kParallelStopSeconds;
    for (;;) {
        ChildEnd end;
        poll_child(&run->parallel, &end);
        if (end.ended) break;
        if (monotonic_seconds() > give_up) {
            kill_child(run->parallel);
            wait_child(&run->parallel, &end);
            break;
        }
        nap(5);
    }
    run->parallel_running = false;
}
