// The foreground's side of a shard's result: its TIFFs moved into the frame
// directory, whole and in frame order, and what its frames printed written
// to framefarm's own standard output and error, as the program would have.
#pragma once

#include <cstdint>

#include "farm_state.h"
#include "tool_error.h"

struct CommitOutput {
    const char* program_name = "";        // prefix of the program's own lines
    bool once_said = false;               // the run's "once" line was printed
    bool output_lost = false;             // a write of standard output failed (reported once)
    int status = 0;                       // 1 once a committed shard had failures, or the output was lost
    void (*before_printing)() = nullptr;  // clears a progress line, if any
};

// Moves shard k's TIFFs into the frame directory, prints its output, and
// records it in the journal. -1 when it cannot be read or moved.
int commit_shard(FarmState* state, int64_t k, CommitOutput* output, ToolError* error);

// Prints a shard committed before (a resumed run prints the whole output).
int replay_shard(const FarmState& state, int64_t k, CommitOutput* output, ToolError* error);
