// Where the programs' private helpers live, relative to the running program.
// The platform's code is in helper_directory_posix.cpp and
// helper_directory_win32.cpp.
#pragma once

#include <string>

#include "tool_error.h"

// The program's own executable file: found from the system
// (/proc/self/exe; GetModuleFileName on Windows), or, where that cannot be
// read (no /proc in a container or a sandbox), from argv0 as the shell found
// it. 0 with *path set, or -1 when it cannot be found at all.
int find_program_file(const char* argv0, std::string* path, ToolError* error);

// The directory that holds gif2rgb, raw2tiff and del for this program:
// ../libexec/frametools from the directory of the program's own file
// (find_program_file), the same in the build tree and the installed tree.
// 0 with *dir set, "" when there is no such directory beside the program's
// file (a binary copied alone: its helpers are looked up on PATH); -1 when
// the program's own file cannot be found at all.
int find_helper_directory(const char* argv0, std::string* dir, ToolError* error);

// The program's file from argv0 alone, as a shell found it: a name with a
// slash taken from the current directory, a bare name looked up on PATH;
// resolved to a path without links. "" when nothing matches. POSIX only.
std::string program_file_from_argv0(const char* argv0);

// Makes the commands the program starts take their helpers from the helper
// directory and nowhere else: on POSIX the commands' PATH becomes that
// directory alone, so that a helper missing there is "not found" rather than
// an unrelated program of the same name elsewhere; on Windows the helpers
// are named by their full path (see command_interpreter_win32.cpp) and the
// directory is put first on PATH. Without a helper directory PATH stays as
// it is. 0, or -1: the program's own file cannot be found, or PATH cannot
// name the directory faithfully (a ':' in its name would split it in two).
int put_helpers_on_path(const char* argv0, ToolError* error);
