// The local engine: N workers on this machine, each the worker step of one
// shard at a time, as many shards a worker as it takes to finish together.
#include <signal.h>

#include <cinttypes>
#include <cstdio>

#include "farm_engine.h"
#include "farm_files.h"
#include "interrupt_watch.h"
#include "shard_step.h"

namespace {

std::string log_path(const FarmState& state, int64_t k) { return join_path(state.dir, "log-" + std::to_string(k)); }

// The last line a worker wrote, to say why it failed.
std::string last_line(const std::string& path) {
    std::string text;
    ToolError error;
    if (read_whole_file(path, &text, &error) != 0) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

int local_step(EngineRun* run, ToolError* error) {
    FarmState& state = *run->state;
    if (run->queue.empty() && run->workers.empty()) {
        // The first step: every shard whose result is not there yet.
        for (int64_t k = 0; k < static_cast<int64_t>(state.plan.shards.size()); ++k)
            if (!state.committed[static_cast<size_t>(k)] && !result_there(state, k)) run->queue.push_back(k);
    }
    while (static_cast<int>(run->workers.size()) < run->options.jobs && !run->queue.empty()) {
        LocalWorker w;
        w.shard = run->queue.front();
        run->queue.erase(run->queue.begin());
        ChildLaunch launch;
        launch.argv = shard_step_command(*run, std::to_string(w.shard));
        launch.stdout_path = kNullDevice;
        launch.stderr_path = log_path(state, w.shard);
        launch.own_group = true;
        if (start_child(launch, &w.child, error) != 0) {
            std::string reason = error->reason;
            return tool_fail(error, "%s: %s", run->self.c_str(), reason.c_str());
        }
        run->workers.push_back(w);
        run->started = true;
    }
    for (size_t i = 0; i < run->workers.size();) {
        ChildEnd end;
        poll_child(&run->workers[i].child, &end);
        if (!end.ended) {
            ++i;
            continue;
        }
        const int64_t k = run->workers[i].shard;
        run->workers.erase(run->workers.begin() + static_cast<long>(i));
        if (interrupt_requested()) return 0;  // stopped with the run: the loop says so
        if (end.exit_code == SHARD_DONE && result_there(state, k)) continue;
        if ((end.signal || end.exit_code == SHARD_PROGRAM_DIED) &&
            run->attempts[static_cast<size_t>(k)]++ < SHARD_RETRIES) {
            run->queue.insert(run->queue.begin(), k);  // killed, out of memory: once more
            continue;
        }
        const Shard& shard = state.plan.shards[static_cast<size_t>(k)];
        std::string why = last_line(log_path(state, k));
        if (why.empty()) why = end.signal ? "killed by signal " + std::to_string(end.signal) : "no reason given";
        return tool_fail(error, "shard %" PRId64 " (frames %" PRId64 " to %" PRId64 ") failed: %s", k,
                         unit_frame(state.plan, shard.first_unit), unit_frame(state.plan, shard.end_unit - 1),
                         why.c_str());
    }
    return 0;
}

// Stops every worker (their programs and helpers with them) and waits for
// them, a second at most before they are killed outright.
void local_stop(EngineRun* run, int signal_number) {
    std::vector<LocalWorker>& workers = run->workers;
    for (const LocalWorker& w : workers) signal_child(w.child, signal_number);
    double give_up = monotonic_seconds() + 1.0;
    while (!workers.empty()) {
        for (size_t i = 0; i < workers.size();) {
            ChildEnd end;
            poll_child(&workers[i].child, &end);
            if (end.ended)
                workers.erase(workers.begin() + static_cast<long>(i));
            else
                ++i;
        }
        if (workers.empty()) break;
        if (monotonic_seconds() > give_up) {
            for (LocalWorker& w : workers) kill_child(w.child);
            for (LocalWorker& w : workers) {
                ChildEnd end;
                wait_child(&w.child, &end);
            }
            workers.clear();
            break;
        }
        nap(5);
    }
}
