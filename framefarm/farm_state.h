// A run's state in the frame directory: a private directory
// ".framefarm-XXXXXX" that holds the plan, the shards' results and the
// journal of the shards committed, so that a stopped run can be finished
// with --resume. Made fresh (never one someone else put there) and checked
// before it is trusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "farm_plan.h"
#include "tool_error.h"

#define STATE_DIR_PREFIX ".framefarm-"

struct FarmState {
    std::string dir;  // absolute
    FarmPlan plan;
    std::vector<bool> committed;  // by shard
};

// Makes the state directory in the frame directory and writes the plan.
int create_state(const FarmPlan& plan, FarmState* state, ToolError* error);

// Reads a state directory: it must be a private directory of ours, with a
// plan that reads whole. 0, or -1 with the reason.
int open_state(const std::string& dir, FarmState* state, ToolError* error);

// The states of stopped runs in the frame directory (the names found; only
// those that open_state takes).
int find_states(const std::string& frame_dir, std::vector<std::string>* dirs, ToolError* error);

// Notes shard k as committed: its TIFFs are in the frame directory and its
// output was printed.
int record_commit(FarmState* state, int64_t k, ToolError* error);

// Where a shard's result goes, and the names of what is in it.
std::string shard_result_dir(const FarmState& state, int64_t k);
std::string shard_result_dir(const std::string& state_dir, int64_t k);
#define RESULT_PARTS "parts"
#define RESULT_SUMMARY "summary"
#define RESULT_TIFFS "tiffs"

// A shard's summary: whether its frames had failures, and what it took.
struct ShardSummary {
    int status = 0;       // 1 when a failure was reported for one of its frames
    int64_t warm_up = 0;  // frames run before its first to bring the buffers up to date
    int runs = 0;         // runs of the program it took
};
int read_summary(const std::string& result_dir, ShardSummary* summary, ToolError* error);
std::string encode_summary(int64_t k, const ShardSummary& summary);

// The prefixes of a worker's scratch directories and unfinished results.
std::string work_prefix(int64_t k);
std::string partial_prefix(int64_t k);

// Removes what stopped workers left in the state directory: scratch
// directories and unfinished results (never a finished shard's result).
void remove_unfinished_work(const FarmState& state);

// How many of each shard's output frames the workers running them in the
// state directory have made so far, from the output they have written (for
// the progress line): *made[k], 0 for a shard not running here.
void frames_in_progress(const FarmState& state, std::vector<int64_t>* made);
