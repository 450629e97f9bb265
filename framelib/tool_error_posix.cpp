/*
 * Returns the current value of errno through a plain function call.
 */
#include <cerrno>

#include "tool_error.h"

int tool_last_errno() { return errno; }
