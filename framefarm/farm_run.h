// framefarm's foreground: from its command line to the run's end. It holds
// the frame directory's lock for its whole life, plans the shards (or lets
// the program do a run that is not worth sharding, or that the frame
// directory's own names make unsafe to shard), runs them with the local
// engine, commits them in order, and leaves what the program would have.
#pragma once

#include "farm_options.h"

// The exit status of the run: the program's (0 or 1), 1 for framefarm's own
// failures; or it ends as the program does when that runs in its place.
int run_farm(const FarmOptions& options, const char* argv0);
