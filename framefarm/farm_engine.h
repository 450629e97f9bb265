// The engines that run the worker steps (shard_step.h), and the loop they
// share: framefarm stays in the foreground, commits the shards in order as
// their results appear in the state directory, shows the progress, and on
// a stop request stops them all and dies by the signal.
//   local     N worker processes on this machine (local_engine.cpp)
//   parallel  GNU parallel, here or on the hosts of an ssh login file
//             (parallel_engine.cpp)
//   slurm     Slurm job arrays, waited for in the foreground
//             (slurm_engine.cpp)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "farm_commit.h"
#include "farm_process.h"
#include "farm_progress.h"
#include "farm_state.h"
#include "tool_error.h"

enum class EngineKind { Local, Parallel, Slurm };

struct EngineOptions {
    EngineKind kind = EngineKind::Local;
    int jobs = 0;                          // local: workers; parallel: jobs a host
    std::string sshloginfile;              // parallel: the hosts, as parallel reads them
    std::string partition;                 // slurm
    std::string time_limit;                // slurm: a task's time limit, as sbatch --time reads it
    std::vector<std::string> sbatch_args;  // slurm: passed to sbatch as they are
    std::string scratch;                   // where the workers' scratch directories go ("": the engine's default)
};

// A worker that framefarm started itself (the local engine).
struct LocalWorker {
    int64_t shard;
    Child child;
};

// A Slurm job of framefarm's: an array of shards [first, first + count).
struct SlurmJob {
    std::string id;
    int64_t first, count;
};

struct EngineRun {
    FarmState* state = nullptr;
    std::string self;  // framefarm's own file: the worker step's program
    EngineOptions options;
    CommitOutput* output = nullptr;
    FarmProgress* progress = nullptr;  // null: no status line
    std::string resume_hint;           // the command that finishes the run after a stop
    std::vector<int> attempts;         // by shard: tries that died
    bool started = false;              // a step ran or was handed on: a scheduler that refused the job never did
    // local
    std::vector<int64_t> queue;
    std::vector<LocalWorker> workers;
    // parallel
    Child parallel;
    bool parallel_running = false;
    // slurm
    std::vector<SlurmJob> jobs;
    std::vector<std::string> shard_job;  // by shard: the job now running it (a retry supersedes its array)
    bool slurm_submitted = false;
    int64_t max_array_size = 0;
    double next_slurm_poll = 0;
};

// How often a shard whose program died is tried again before the run gives up.
enum { SHARD_RETRIES = 2 };

// Checks that the engine can run here (its scheduler is there and answers)
// before anything is changed: -1 with a line naming the command and its
// message otherwise.
int check_engine(const EngineOptions& options, EngineRun* run, ToolError* error);

// Runs every shard not yet done and commits every shard not yet committed,
// in order. 0 when all are committed; -1 with the reason when a shard
// failed for good (what is done stays, for --resume). A stop request ends
// the process (see above).
int run_engine(EngineRun* run, ToolError* error);

// Whether shard k's result is in the state directory.
bool result_there(const FarmState& state, int64_t k);

// The worker step's command line for shard k (the program of the steps
// started by a scheduler is framefarm's own file, by its absolute path).
std::vector<std::string> shard_step_command(const EngineRun& run, const std::string& shard);

// The engines' own parts, called by the loop.
int local_step(EngineRun* run, ToolError* error);
void local_stop(EngineRun* run, int signal_number);
int parallel_check(EngineRun* run, ToolError* error);
int parallel_step(EngineRun* run, ToolError* error);
void parallel_stop(EngineRun* run, int signal_number);
int slurm_check(EngineRun* run, ToolError* error);
int slurm_step(EngineRun* run, ToolError* error);
void slurm_stop(EngineRun* run, int signal_number);

// Runs a command to its end with its output captured: 0 with *out (its
// standard output) when it exited with status 0; -1 with "COMMAND: its
// message" otherwise.
int run_captured(const EngineRun& run, const std::vector<std::string>& argv, std::string* out, ToolError* error);
