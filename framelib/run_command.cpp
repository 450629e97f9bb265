/*
 * Formats a command line into the outcome record, runs it through the command interpreter, and
 * turns the record into one line of text for messages.
 */
#include "run_command.h"

#include <cstdio>
#include <cstring>

#include "command_interpreter.h"

int run_command_v(CommandOutcome* outcome, const char* format, va_list args) {
    // Zeroing the record starts every flag clear and leaves line empty when the formatted line
    // does not fit.
    std::memset(outcome, 0, sizeof *outcome);
    int length = std::vsnprintf(outcome->line, sizeof outcome->line, format, args);
    if (length < 0 || length >= static_cast<int>(sizeof outcome->line)) {
        outcome->line[0] = '\0';
        outcome->not_run = 1;
        return -1;
    }
    std::fflush(stdout);
    return run_through_interpreter(outcome->line, outcome);
}

void describe_command_outcome(const CommandOutcome* outcome, char (&text)[TEXT_BUFFER_SIZE]) {
    // An empty line together with not_run marks a line that did not fit. The other cases are
    // tested in order, so a refusal is named before a signal or an exit status.
    if (outcome->not_run && outcome->line[0] == '\0')
        std::snprintf(text, sizeof text, "command line longer than %d characters, not run", TEXT_BUFFER_SIZE - 1);
    else if (outcome->refused)
        std::snprintf(text, sizeof text, "not run: %s", outcome->refused);
    else if (outcome->not_run)
        std::snprintf(text, sizeof text, "could not start the command interpreter");
    else if (outcome->signal)
        std::snprintf(text, sizeof text, "killed by signal %d (%s)", outcome->signal, signal_text(outcome->signal));
    else if (outcome->start_failed)
        std::snprintf(text, sizeof text, "exited with status %d: the shell could not start it", outcome->exit_status);
    else if (outcome->not_found)
        std::snprintf(text, sizeof text, "command not found (exit status %d)", outcome->exit_status);
    else
        std::snprintf(text, sizeof text, "exited with status %d", outcome->exit_status);
}
