/*
 * Formats the text first and then prints "<program>: <text>"; vsnprintf cuts any text longer than
 * 1023 bytes.
 */
#include "report.h"

#include <cstdarg>
#include <cstdio>

void report_line_v(const char* program, const char* format, va_list args) {
    std::fflush(stdout);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "%s: %s\n", program, text);
}

void report_line(const char* program, const char* format, ...) {
    va_list args;
    va_start(args, format);
    report_line_v(program, format, args);
    va_end(args);
}
