/*
 * The POSIX side of terminal.h: no executable suffix, no stream modes.
 */
#include <unistd.h>

#include "terminal.h"

const char kExecutableSuffix[] = "";

bool standard_error_is_terminal() { return isatty(2) != 0; }

void set_binary_output() {}
