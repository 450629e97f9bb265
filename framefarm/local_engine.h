// The local engine: N workers on this machine, each the worker step of one
// shard at a time (framefarm shard STATE_DIR K), as many shards a worker as
// it takes to finish together. The foreground commits the shards in order
// as they finish, shows the progress, and stops everything on a stop
// request.
#pragma once

#include <string>

#include "farm_commit.h"
#include "farm_progress.h"
#include "farm_state.h"
#include "tool_error.h"

struct EngineRun {
    FarmState* state;
    std::string self;          // framefarm's own file, to start the workers with
    int jobs;
    CommitOutput* output;
    FarmProgress* progress;    // null: no status line
    std::string resume_hint;   // the command that finishes the run after a stop
};

// How often a worker whose program died is tried again before the run gives up.
enum { SHARD_RETRIES = 2 };

// Runs the shards whose results are not there yet and commits every shard
// not yet committed, in order. 0 when all are committed; -1 with the reason
// when a shard failed for good (what is done stays, for --resume). A stop
// request ends the process: the workers are stopped, their scratch
// removed, and framefarm dies by the signal after one line.
int run_local_engine(EngineRun* run, ToolError* error);

