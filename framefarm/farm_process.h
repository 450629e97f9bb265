// Starting, watching and stopping the processes framefarm runs: its
// workers, and the program a worker runs. The platform's code is in
// farm_process_posix.cpp and farm_process_win32.cpp.
#pragma once

#include <string>
#include <vector>

#include "tool_error.h"

// The system's empty file, for a standard stream that must go nowhere.
extern const char kNullDevice[];

struct ChildLaunch {
    std::vector<std::string> argv;  // argv[0]: the program's path
    std::string cwd;                // where it starts; "": here
    std::vector<std::string> env;   // "NAME=VALUE" added to (or replacing in) the environment
    std::string stdout_path;        // its standard output, a file made new; "": ours
    std::string stderr_path;        // its standard error, likewise
    bool own_group = false;         // a process group of its own, which a stop reaches as a whole
};

struct Child {
    long id = 0;             // the process id
    bool own_group = false;  // started in a process group of its own
    void* handle{};          // the process handle (Windows)
    void* job{};             // the job object that holds it and what it starts, with own_group (Windows)
};

struct ChildEnd {
    bool ended = false;
    int exit_code = -1;  // when it exited
    int signal = 0;      // when a signal ended it (POSIX; Ctrl-C's status on Windows counts as SIGINT)
};

// Starts the child; argv[0] without a separator is looked up on PATH.
// Standard input is empty. 0, or -1 with the reason ("cannot start: ...").
int start_child(const ChildLaunch& launch, Child* child, ToolError* error);

// Whether the child has ended, without waiting: *end filled (ended false
// while it runs). Reaps it once it has ended.
void poll_child(Child* child, ChildEnd* end);

// Waits until the child has ended, whatever signals come meanwhile.
void wait_child(Child* child, ChildEnd* end);

// Asks the child, and its group when it has one of its own, to stop with
// the signal (SIGINT, SIGTERM, SIGHUP...); kill_child ends it outright.
void signal_child(const Child& child, int signal_number);
void kill_child(const Child& child);

// The signal that asks the workers to stop when the run itself is stopped
// by `requested`: SIGPIPE (a reader of framefarm's output went away) asks
// them with SIGTERM; Ctrl-C and the like pass on as they came.
int worker_stop_signal(int requested);

// Sleeps a few milliseconds, or less when a signal comes.
void nap(int milliseconds);

// The number of processors online.
int processor_count();

// Runs the program in this process's place with the same standard files and
// ends with its status (on POSIX it replaces this process: the same pid,
// signals and all). Only returns when it could not be started.
void run_in_place(const std::vector<std::string>& argv, ToolError* error);
