// The one way the programs, framefarm and the helpers print a line about
// something that went wrong (or a stop, or a note): "<program>: <text>" on
// standard error, after whatever is pending on standard output, so that a
// log of both shows them in the order they happened.
#pragma once

#include "tool_error.h"

void report_line(const char* program, const char* format, ...) __attribute__((format(TOOL_PRINTF_FORMAT, 2, 3)));
void report_line_v(const char* program, const char* format, va_list args);
