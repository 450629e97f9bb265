// What starting a child process takes on this system, shared by framefarm's
// workers and the tests' process runner: its environment, and on Windows the
// wide command line. The platform's code is in child_start_posix.cpp and
// child_start_win32.cpp; each defines the functions of its own section.
#pragma once

#include <string>
#include <vector>

// POSIX only.
//
// The executable regular file that a shell runs for a command name without
// a slash: the first on PATH (/usr/local/bin:/usr/bin:/bin when PATH is
// unset; an empty entry is the current directory); "" when there is none.
std::string executable_on_path(const std::string& name);

// This process's environment with the "NAME=VALUE" entries added, each in
// place of an entry of the same name: execve's envp.
std::vector<std::string> environment_with(const std::vector<std::string>& entries);

// The null-terminated pointer array that exec and posix_spawn want; the
// strings must outlive it.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// Windows only.
//
// Text in UTF-8 as UTF-16; text that is not UTF-8 is read in the ANSI code
// page, as the C runtime gave it.
std::wstring wide_text(const std::string& text);

// argv as the one command line that the C runtime and CommandLineToArgvW
// split back into argv.
std::wstring command_line_of(const std::vector<std::string>& argv);

// This process's environment with the "NAME=VALUE" entries (UTF-8) added,
// each in place of an entry of the same name (compared without case, as
// Windows does), as CreateProcessW's block: "NAME=VALUE\0...\0\0".
std::wstring environment_block_with(const std::vector<std::string>& entries);
