// The Slurm engine: job arrays of worker steps, waited for in the
// foreground. Array indices map to shards (shard = the array's first shard +
// index), never to frame numbers; they start at 0 and stay below the
// cluster's MaxArraySize, so a long run is several arrays. Parameters go as
// arguments: sbatch --export with a list costs a login environment for
// every task. A task that failed is tried again alone, as a job of its own,
// a bounded number of times. Each task's log is STATE_DIR/logs/JOB_TASK.log
// until the run ends.
#include <signal.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "farm_engine.h"
#include "farm_files.h"
#include "farm_progress.h"

namespace {

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Submits an array of the shards [first, first + count). 0 with its job.
int submit(EngineRun* run, int64_t first, int64_t count, ToolError* error) {
    const FarmState& state = *run->state;
    std::string logs = join_path(state.dir, "logs");
    NameInfo info;
    if (look_at(logs, false, &info, error) != 0) return -1;
    if (info.kind == NameKind::Missing && make_dir(logs, error) != 0) return -1;
    // The step's command, run by the task's shell: the shard from the
    // task's index, the scratch on the node's own disk unless one is named.
    std::string command = "exec";
    std::vector<std::string> step = {run->self, "shard", state.dir};
    for (const std::string& word : step) command += " " + shell_quoted(word);
    command += " $((" + std::to_string(first) + " + SLURM_ARRAY_TASK_ID))";
    command += " --scratch " + (run->options.scratch.empty() ? std::string("\"${SLURM_TMPDIR:-${TMPDIR:-/tmp}}\"")
                                                             : shell_quoted(run->options.scratch));
    std::vector<std::string> argv = {"sbatch", "--parsable", "--array=0-" + std::to_string(count - 1),
                                     "--job-name=framefarm", "--output=" + join_path(logs, "%A_%a.log")};
    if (!run->options.partition.empty()) argv.push_back("--partition=" + run->options.partition);
    if (!run->options.time_limit.empty()) argv.push_back("--time=" + run->options.time_limit);
    argv.insert(argv.end(), run->options.sbatch_args.begin(), run->options.sbatch_args.end());
    argv.push_back("--wrap=" + command);
    std::string out;
    if (run_captured(*run, argv, &out, error) != 0) return -1;
    std::string id = out.substr(0, out.find_first_of(";\r\n"));
    if (id.empty()) return tool_fail(error, "sbatch: no job id in its answer '%s'", out.c_str());
    run->jobs.push_back({id, first, count});
    run->started = true;
    run->shard_job.resize(run->state->plan.shards.size());
    for (int64_t k = first; k < first + count; ++k) run->shard_job[static_cast<size_t>(k)] = id;
    return 0;
}

// Submits every shard whose result is not there, in arrays of consecutive
// shards no longer than the cluster takes.
int submit_pending(EngineRun* run, ToolError* error) {
    const FarmState& state = *run->state;
    const int64_t shards = static_cast<int64_t>(state.plan.shards.size());
    for (int64_t k = 0; k < shards;) {
        if (state.committed[static_cast<size_t>(k)] || result_there(state, k)) {
            ++k;
            continue;
        }
        int64_t end = k;
        while (end < shards && end - k < run->max_array_size && !state.committed[static_cast<size_t>(end)] &&
               !result_there(state, end))
            ++end;
        if (submit(run, k, end - k, error) != 0) return -1;
        k = end;
    }
    return 0;
}

// The states of a job's tasks, by index, from scontrol ("2-7%2" names the
// tasks not yet started). *known false when Slurm no longer knows the job
// (purged some time after its end): its tasks are all over.
int task_states(const EngineRun& run, const SlurmJob& job, std::map<int64_t, std::string>* states, bool* known,
                ToolError* error) {
    std::string out;
    *known = true;
    if (run_captured(run, {"scontrol", "show", "job", "-o", job.id}, &out, error) != 0) {
        if (std::strstr(error->reason, "Invalid job id") == nullptr) return -1;
        *known = false;
        return 0;
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t task = line.find("ArrayTaskId="), state = line.find("JobState=");
        if (task == std::string::npos || state == std::string::npos) continue;
        std::string ids = line.substr(task + 12, line.find(' ', task) - task - 12);
        std::string job_state = line.substr(state + 9, line.find(' ', state) - state - 9);
        ids = ids.substr(0, ids.find('%'));
        std::istringstream parts(ids);
        std::string part;
        while (std::getline(parts, part, ',')) {
            long long from = 0, to = 0;
            int got = std::sscanf(part.c_str(), "%lld-%lld", &from, &to);
            if (got < 1) continue;
            if (got == 1) to = from;
            for (long long i = from; i <= to && i < job.count; ++i) (*states)[i] = job_state;
        }
    }
    return 0;
}

bool over(const std::string& state) {
    return state == "COMPLETED" || state == "FAILED" || state == "CANCELLED" || state == "TIMEOUT" ||
           state == "NODE_FAIL" || state == "OUT_OF_MEMORY" || state == "BOOT_FAIL" || state == "DEADLINE" ||
           state == "PREEMPTED";
}

}  // namespace

int slurm_check(EngineRun* run, ToolError* error) {
    std::string config;
    if (run_captured(*run, {"scontrol", "show", "config"}, &config, error) != 0) return -1;
    run->max_array_size = 1001;  // Slurm's default
    size_t at = config.find("MaxArraySize");
    if (at != std::string::npos) {
        long long value = 0;
        size_t equals = config.find('=', at);
        if (equals != std::string::npos && std::sscanf(config.c_str() + equals + 1, "%lld", &value) == 1 && value > 0)
            run->max_array_size = value;
    }
    std::string out;
    return run_captured(*run, {"sbatch", "--version"}, &out, error);
}

int slurm_step(EngineRun* run, ToolError* error) {
    FarmState& state = *run->state;
    if (!run->slurm_submitted) {
        run->slurm_submitted = true;
        return submit_pending(run, error);
    }
    if (monotonic_seconds() < run->next_slurm_poll) return 0;
    run->next_slurm_poll = monotonic_seconds() + 1.0;
    std::vector<SlurmJob> jobs = run->jobs;
    for (const SlurmJob& job : jobs) {
        bool settled = true;  // every shard done, or tried again elsewhere: no more looks
        for (int64_t i = 0; i < job.count && settled; ++i) {
            const int64_t k = job.first + i;
            settled = state.committed[static_cast<size_t>(k)] || result_there(state, k) ||
                      run->shard_job[static_cast<size_t>(k)] != job.id;
        }
        if (settled) continue;
        std::map<int64_t, std::string> states;
        bool known = true;
        if (task_states(*run, job, &states, &known, error) != 0) return -1;
        for (int64_t i = 0; i < job.count; ++i) {
            const int64_t k = job.first + i;
            if (state.committed[static_cast<size_t>(k)] || result_there(state, k)) continue;
            if (run->shard_job[static_cast<size_t>(k)] != job.id) continue;  // tried again since, in a job of its own
            auto task = states.find(i);
            if (known && (task == states.end() || !over(task->second))) continue;  // to come, or running
            if (result_there(state, k)) continue;                                  // it finished since
            std::string how = task != states.end() ? task->second : "without a result";
            if (run->attempts[static_cast<size_t>(k)]++ >= SHARD_RETRIES) {
                const Shard& shard = state.plan.shards[static_cast<size_t>(k)];
                std::string log = join_path(join_path(state.dir, "logs"), job.id + "_" + std::to_string(i) + ".log");
                return tool_fail(error,
                                 "shard %" PRId64 " (frames %" PRId64 " to %" PRId64 ") failed: Slurm task %s_%" PRId64
                                 " ended %s (its log: %s)",
                                 k, unit_frame(state.plan, shard.first_unit),
                                 unit_frame(state.plan, shard.end_unit - 1), job.id.c_str(), i, how.c_str(),
                                 log.c_str());
            }
            if (submit(run, k, 1, error) != 0) return -1;  // this task again, alone
        }
    }
    return 0;
}

void slurm_stop(EngineRun* run, int) {
    if (run->jobs.empty()) return;
    std::vector<std::string> argv = {"scancel"};
    for (const SlurmJob& job : run->jobs) argv.push_back(job.id);
    std::string out;
    ToolError error;
    run_captured(*run, argv, &out, &error);
    // The tasks stop their programs and remove their scratch on the signal
    // that scancel sends: wait a little for them to be gone.
    double give_up = monotonic_seconds() + 5.0;
    while (monotonic_seconds() < give_up) {
        std::string left;
        std::vector<std::string> query = {"squeue", "-h", "-o", "%i", "-j"};
        std::string ids;
        for (const SlurmJob& job : run->jobs) ids += (ids.empty() ? "" : ",") + job.id;
        query.push_back(ids);
        if (run_captured(*run, query, &left, &error) != 0 || left.empty()) break;
        nap(100);
    }
    run->jobs.clear();
}
