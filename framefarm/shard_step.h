// The worker step: shard K of a run, done wherever a scheduler runs it
// (framefarm's own workers, GNU parallel, a Slurm task), from the plan in the
// run's state directory alone:
//
//   framefarm shard STATE_DIR K [--scratch DIR]
//
// It links the shard's GIFs (and those of a few frames before it) into a
// scratch directory of its own, runs the program there over the frames
// before the shard and the shard itself with marks (frame_marks.h), and
// checks that the frames before it brought every buffer to the state a run
// from the range's start would have there: one of them replaced each buffer
// whole, or as far as any frame before them could (the GIFs' screens say
// how far), or they reach back to the range's start. Where they do not, it
// looks further back, twice as far each time, with runs over those frames
// alone, then runs the shard again. It then leaves its result in
// STATE_DIR/shard-K, whole or not at all: the shard's TIFFs, what each of
// its frames printed, and a summary. A result already there is kept, so the
// step may run twice (a requeued task) or on another machine that sees the
// same state directory.
#pragma once

#include <cstdint>
#include <string>

#include "tool_error.h"

struct ShardStepOptions {
    std::string scratch;  // where the scratch directory goes; "": in the state directory
};

// The step's exit status: 0 the result is there; 1 it failed (*error says
// why); 3 the program died (killed, out of memory): worth a retry; or it
// dies by the signal that stopped it.
enum { SHARD_DONE = 0, SHARD_FAILED = 1, SHARD_PROGRAM_DIED = 3 };
int run_shard_step(const std::string& state_dir, int64_t k, const ShardStepOptions& options, ToolError* error);
