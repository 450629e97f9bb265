// Whether the frame directory holds anything at the names a run of the
// program itself handles there: a stale or planted raw file, _tmp.ppm, a
// helper's leftover temporary file, or something other than a file or a
// link at an output TIFF's name. A serial run clears, reports or trips over
// such things in its own order, which shards working elsewhere cannot
// reproduce: framefarm then lets the program do the whole run itself.
#pragma once

#include <string>

#include "farm_plan.h"
#include "tool_error.h"

// 0 when the directory is clear of such names; 1 with *found naming the
// first one; -1 when the directory cannot be read.
int find_run_names(const FarmPlan& plan, std::string* found, ToolError* error);
