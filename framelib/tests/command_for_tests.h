// run_command_v with its arguments given directly, and what became of the
// last command so run, for the run_command tests of both platforms.
#pragma once

#include <cstdarg>

#include "run_command.h"

inline CommandOutcome g_last_outcome;

inline int run_command(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline int run_command(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int status = run_command_v(&g_last_outcome, format, args);
    va_end(args);
    return status;
}

inline const CommandOutcome* last_command_outcome() { return &g_last_outcome; }
