// The standard streams as framefarm uses them. The platform's code is in
// terminal_posix.cpp and terminal_win32.cpp.
#pragma once

// Whether standard error is a terminal (for the progress line).
bool standard_error_is_terminal();

// Standard output and error written byte for byte: the program's own
// output is copied as it made it (CR LF already in place on Windows).
void set_binary_output();

// What ends the name of an executable file here ("" or ".exe").
extern const char kExecutableSuffix[];
