/*
 * Fills a ToolError with a printf-style reason and an errno code, and prints the reason after the
 * file name through report_line.
 */
#include "tool_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "report.h"

int tool_vfail(ToolError* error, const char* format, va_list args) {
    std::vsnprintf(error->reason, sizeof error->reason, format, args);
    // The code is cleared here, so tool_fail_code must set its own code after this call.
    error->code = 0;
    return -1;
}

int tool_fail(ToolError* error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tool_vfail(error, format, args);
    va_end(args);
    return -1;
}

int tool_fail_code(ToolError* error, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    tool_vfail(error, format, args);
    va_end(args);
    error->code = code;
    return -1;
}

// The "%s" format keeps any percent sign in the system text from being read as a conversion.
int tool_fail_errno(ToolError* error, int errnum) { return tool_fail_code(error, errnum, "%s", std::strerror(errnum)); }

int tool_report(const char* tool, const char* file, const ToolError* error) {
    report_line(tool, "%s: %s", file, error->reason);
    return 1;
}
