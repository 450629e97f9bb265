// A run's plan: the program and its arguments, the output frames (units) of
// the range, and the shards that cut them up; kept in the run's state so
// that a worker on any machine, and a resumed run, work from the same plan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_args.h"
#include "frame_program.h"
#include "tool_error.h"

struct Shard {
    int64_t first_unit;  // the units [first_unit, end_unit)
    int64_t end_unit;
};

// What one GIF of the range was when the run was planned: a resumed run
// whose inputs changed since is refused.
struct InputStamp {
    std::string name;
    std::string state;  // "missing", or kind, size and time
};

struct FarmPlan {
    const FrameProgram* program = nullptr;
    std::string program_path;            // the program of framefarm's own installation
    std::string frame_dir;               // absolute
    std::vector<std::string> arguments;  // the program's arguments as given
    FrameArgs args{};                    // and as read
    int64_t units = 0;                   // output frames
    std::vector<Shard> shards;
    std::vector<InputStamp> inputs;
};

// The first frame of unit u, and the frames it reads (N, and N+1 for pairs).
int64_t unit_frame(const FarmPlan& plan, int64_t unit);
int64_t unit_input_count(const FarmPlan& plan);  // 1 or 2

// The output frame's number of unit u (N, or N/2 toward zero for pairs).
int64_t unit_output(const FarmPlan& plan, int64_t unit);

// The number of units of the arguments' range.
int64_t count_units(const FrameProgram* program, const FrameArgs& args);

// Cuts the units into shards of about `shard_units` each, never between
// two units whose output frames are the same file (fieldweaver's pairs -1
// and 1 both make im00000.tif: the later one wins, within one shard).
std::vector<Shard> cut_shards(const FarmPlan& plan, int64_t shard_units);

// The GIFs the run reads, as they are now.
int stamp_inputs(const FarmPlan& plan, std::vector<InputStamp>* stamps, ToolError* error);

// The plan as text, and back (checked: the state may have been tampered
// with).
std::string encode_plan(const FarmPlan& plan);
int decode_plan(const std::string& text, FarmPlan* plan, ToolError* error);
