// One run per directory: the fixed names (_tmp.ppm, the raw files) would
// make two runs overwrite each other's files and label one frame's picture
// with another's number. The platform's code is in
// work_directory_lock_posix.cpp and work_directory_lock_win32.cpp.
#pragma once

#include "tool_error.h"

// Takes the current directory's lock. It is inherited by the commands the
// run starts, so a helper that outlives a killed program still holds the
// directory; it leaves no file behind and dies with the last process that
// holds it, so a crashed run never blocks a later one. 0 when taken; -1
// when another run holds it (the code EWOULDBLOCK, the reason "another run
// is using this directory") or it cannot be taken here (the reason says
// why: the run must not go on).
int lock_work_directory(ToolError* error);

// Lets the lock go (before handing the directory to another program that
// takes it itself).
void unlock_work_directory();

// Whether the directory the lock was taken on has been removed since
// (another program emptied and removed it while the run went on). Never so
// on Windows, where a process's current directory cannot be removed.
bool work_directory_removed();
