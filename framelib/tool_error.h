// How failures are told, in the programs and in their helpers alike: every
// function that can fail returns -1 (or null) and fills a ToolError with a
// one-line reason, without the name of the file it concerns, and the errno
// value behind it; 0 on success. The caller adds what it knows (the file,
// what becomes of the frame) and prints the line once with report_line
// (report.h).
#pragma once

#include <cstdarg>
#include <cstdio>

// printf-style checks by the formats this C library's printf family takes:
// on MinGW that is MinGW's own (%zu, %lld), not msvcrt's.
#ifdef __MINGW_PRINTF_FORMAT
#define TOOL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define TOOL_PRINTF_FORMAT printf
#endif

struct ToolError {
    char reason[256];
    int code;  // the errno value behind it (EEXIST, EWOULDBLOCK, ...), or 0
};

// Fills error with the printf-style reason (code 0); returns -1.
int tool_fail(ToolError* error, const char* format, ...) __attribute__((format(TOOL_PRINTF_FORMAT, 2, 3)));

// The same with the arguments in a va_list.
int tool_vfail(ToolError* error, const char* format, va_list args);

// The same with an errno value as the code.
int tool_fail_code(ToolError* error, int code, const char* format, ...)
    __attribute__((format(TOOL_PRINTF_FORMAT, 3, 4)));

// Fills error with the system's text for errnum, and errnum as the code;
// returns -1.
int tool_fail_errno(ToolError* error, int errnum);

// The errno value that describes the calling thread's last failed system
// call: errno itself on POSIX; on Windows GetLastError() translated (ENOENT,
// EACCES, EEXIST, ENOSPC, ...; EIO for the rest). tool_error_posix.cpp and
// tool_error_win32.cpp.
int tool_last_errno();

// Prints "TOOL: FILE: reason" (report_line); returns the exit status 1.
int tool_report(const char* tool, const char* file, const ToolError* error);
