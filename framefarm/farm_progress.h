// One status line on standard error while a run goes on, rewritten in
// place: frames done of all, the rate, the time left, shards running and
// queued. Erased before anything else is printed, so the program's own
// lines stand as they would.
#pragma once

#include <cstdint>

struct FarmProgress {
    bool shown = false;       // the line is on the screen
    int width = 0;            // its length, to erase it
    int64_t total = 0;        // output frames of the run
    int64_t done_before = 0;  // frames committed before this run started (--resume)
    double started = 0;       // when this run started (monotonic seconds)
};

double monotonic_seconds();

// Redraws the line.
void show_progress(FarmProgress* progress, int64_t done, int running, int queued);

// Erases it (before other output).
void clear_progress(FarmProgress* progress);
