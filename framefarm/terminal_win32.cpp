// The Windows side of terminal.h. A console program's standard output and
// error are text streams, which turn LF into CR LF; the programs' captured
// output already has its CR LF, so framefarm's streams are made binary and
// it is copied byte for byte.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "terminal.h"

const char kExecutableSuffix[] = ".exe";

// _isatty alone is true for NUL too (a character device): a console is
// what answers GetConsoleMode.
bool standard_error_is_terminal() {
    DWORD mode = 0;
    return _isatty(_fileno(stderr)) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

void set_binary_output() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
