/*
 * Draws and erases a one-line progress report on standard error. show_progress clears the line
 * already shown, writes the new one with no newline and records its width. clear_progress
 * overwrites exactly that width.
 */
#include "farm_progress.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

std::string clock_text(double seconds) {
    // Rounded to whole seconds: 3725.4 s gives "1:02:05" and 65 s gives "1:05".
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

void show_progress(FarmProgress* progress, int64_t done, int running, int queued) {
    double elapsed = monotonic_seconds() - progress->started;
    // The rate counts only frames done in this run. The first half second shows no rate or time
    // left. For example, done 300 with done_before 100 after 40 s gives 5/s, and total 1000 leaves
    // 700/5 = 140 s, shown as "2:20".
    double rate = elapsed > 0.5 ? static_cast<double>(done - progress->done_before) / elapsed : 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "framefarm: %" PRId64 "/%" PRId64 " frames", done, progress->total);
    if (rate > 0) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %.1f/s, %s left", rate,
                           clock_text(static_cast<double>(progress->total - done) / rate).c_str());
    }
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ", %d running, %d queued", running, queued);
    clear_progress(progress);
    std::string text = line;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    progress->shown = true;
    // The width is kept so the next clear blanks exactly this many characters.
    progress->width = static_cast<int>(text.size());
}

void clear_progress(FarmProgress* progress) {
    if (!progress->shown) return;
    // Carriage return, blanks over the line, carriage return: on every
    // terminal, with no escape sequences.
    std::fprintf(stderr, "\r%*s\r", progress->width, "");
    std::fflush(stderr);
    progress->shown = false;
}
