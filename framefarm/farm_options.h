// framefarm's command line:
//   framefarm [--engine local|parallel|slurm] [ENGINE OPTIONS] [-j N] [--shard-size N] [--resume]
//             [--progress|--no-progress] PROGRAM FIRST LAST [WIDTH HEIGHT]
//   framefarm shard STATE_DIR K [--scratch DIR]    (the worker step)
//   framefarm -h | --help | --version
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "farm_engine.h"
#include "frame_program.h"
#include "tool_error.h"

struct FarmOptions {
    enum Action { Run, Help, Version, ShardStep } action = Run;
    EngineOptions engine;    // the engine and its options (engine.jobs: -j)
    int64_t shard_size = 0;  // output frames a shard; 0: about three shards a worker
    bool resume = false;     // finish the stopped run of these arguments
    int progress = -1;       // the status line: 1 on, 0 off, -1 when standard error is a terminal
    const FrameProgram* program = nullptr;
    std::vector<std::string> arguments;  // the program's, as given
    std::string state_dir;               // the worker step's
    int64_t shard = -1;
    std::string scratch;  // the worker step's
};

// Reads the command line. -1 with the reason for a mistake (exit status 2).
int parse_farm_options(int argc, char** argv, FarmOptions* options, ToolError* error);

extern const char kFarmUsage[];
