#include "local_engine.h"

#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "farm_files.h"
#include "farm_process.h"
#include "command_interpreter.h"
#include "interrupt_watch.h"
#include "report.h"
#include "shard_step.h"

namespace {

struct Worker {
    int64_t shard;
    Child child;
};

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

bool result_there(const FarmState& state, int64_t k) {
    NameInfo info;
    ToolError error;
    return look_at(join_path(shard_result_dir(state, k), RESULT_SUMMARY), false, &info, &error) == 0 &&
           info.kind == NameKind::Regular;
}

// Stops every worker (their programs and helpers with them) and waits for
// them, a second at most before they are killed outright.
void stop_workers(std::vector<Worker>* workers, int signal_number) {
    for (const Worker& w : *workers) signal_child(w.child, signal_number);
    double give_up = monotonic_seconds() + 1.0;
    while (!workers->empty()) {
        for (size_t i = 0; i < workers->size();) {
            ChildEnd end;
            poll_child(&(*workers)[i].child, &end);
            if (end.ended)
                workers->erase(workers->begin() + static_cast<long>(i));
            else
                ++i;
        }
        if (workers->empty()) break;
        if (monotonic_seconds() > give_up) {
            for (Worker& w : *workers) kill_child(w.child);
            for (Worker& w : *workers) {
                ChildEnd end;
                wait_child(&w.child, &end);
            }
            workers->clear();
            break;
        }
        nap(5);
    }
}

[[noreturn]] void stop_run(EngineRun* run, std::vector<Worker>* workers) {
    int sig = interrupt_requested();
    stop_workers(workers, worker_stop_signal(sig));
    remove_unfinished_work(*run->state);
    if (run->progress) clear_progress(run->progress);
    report_line("framefarm", "interrupted (%s); stopping; %s finishes the run", signal_text(sig),
                run->resume_hint.c_str());
    interrupt_exit();
}

}  // namespace

int run_local_engine(EngineRun* run, ToolError* error) {
    FarmState& state = *run->state;
    const int64_t shards = static_cast<int64_t>(state.plan.shards.size());
    std::vector<int64_t> queue;
    std::vector<int> attempts(static_cast<size_t>(shards), 0);
    std::vector<bool> done(static_cast<size_t>(shards), false);
    for (int64_t k = 0; k < shards; ++k) {
        done[static_cast<size_t>(k)] = state.committed[static_cast<size_t>(k)] || result_there(state, k);
        if (!done[static_cast<size_t>(k)]) queue.push_back(k);
    }
    std::vector<Worker> workers;
    int64_t next_commit = 0;
    double next_progress = 0;
    for (;;) {
        if (interrupt_requested()) stop_run(run, &workers);
        // Commit, in order, every shard that is done.
        for (; next_commit < shards && done[static_cast<size_t>(next_commit)]; ++next_commit) {
            if (state.committed[static_cast<size_t>(next_commit)]) continue;
            if (commit_shard(&state, next_commit, run->output, error) != 0) {
                stop_workers(&workers, SIGTERM);
                remove_unfinished_work(state);
                return -1;
            }
        }
        if (next_commit == shards) break;
        while (static_cast<int>(workers.size()) < run->jobs && !queue.empty()) {
            Worker w;
            w.shard = queue.front();
            queue.erase(queue.begin());
            ChildSpec spec;
            spec.argv = {run->self, "shard", state.dir, std::to_string(w.shard)};
            spec.stdout_path = kNullDevice;
            spec.stderr_path = log_path(state, w.shard);
            spec.own_group = true;
            if (start_child(spec, &w.child, error) != 0) {
                stop_workers(&workers, SIGTERM);
                remove_unfinished_work(state);
                return -1;
            }
            workers.push_back(w);
        }
        for (size_t i = 0; i < workers.size();) {
            ChildEnd end;
            poll_child(&workers[i].child, &end);
            if (!end.ended) {
                ++i;
                continue;
            }
            const int64_t k = workers[i].shard;
            workers.erase(workers.begin() + static_cast<long>(i));
            if (interrupt_requested()) break;  // stopped with the run
            if (end.exit_code == SHARD_DONE && result_there(state, k)) {
                done[static_cast<size_t>(k)] = true;
            } else if ((end.signal || end.exit_code == SHARD_PROGRAM_DIED) &&
                       attempts[static_cast<size_t>(k)]++ < SHARD_RETRIES) {
                queue.insert(queue.begin(), k);  // killed, out of memory: once more
            } else {
                const Shard& shard = state.plan.shards[static_cast<size_t>(k)];
                std::string why = last_line(log_path(state, k));
                if (why.empty()) why = end.signal ? "killed by signal " + std::to_string(end.signal) : "no reason given";
                tool_fail(error, "shard %" PRId64 " (frames %" PRId64 " to %" PRId64 ") failed: %s", k,
                          unit_frame(state.plan, shard.first_unit), unit_frame(state.plan, shard.end_unit - 1),
                          why.c_str());
                stop_workers(&workers, SIGTERM);
                remove_unfinished_work(state);
                return -1;
            }
        }
        if (run->progress && monotonic_seconds() >= next_progress) {
            int64_t frames = 0;
            for (int64_t k = 0; k < shards; ++k) {
                const Shard& s = state.plan.shards[static_cast<size_t>(k)];
                if (done[static_cast<size_t>(k)]) frames += s.end_unit - s.first_unit;
            }
            for (const Worker& w : workers) frames += frames_in_progress(state, w.shard);
            show_progress(run->progress, frames, static_cast<int>(workers.size()), static_cast<int>(queue.size()));
            next_progress = monotonic_seconds() + 0.25;
        }
        nap(10);
    }
    if (run->progress) clear_progress(run->progress);
    return 0;
}
