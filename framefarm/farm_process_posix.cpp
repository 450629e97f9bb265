/*
 * Starts, watches, signals and reaps the worker processes on POSIX, and runs a program in
 * framefarm's place. start_child spawns with posix_spawnp and records the pid in a Child.
 * poll_child and wait_child turn the waitpid status into a ChildEnd. signal_child and kill_child
 * reach the child's process group when it has one.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_start.h"
#include "farm_process.h"

const char kNullDevice[] = "/dev/null";

namespace {

// A signal ending sets only signal and a normal exit sets only exit_code, so the other field keeps
// ChildEnd's default.
void fill_end(int status, ChildEnd* end) {
    end->ended = true;
    if (WIFSIGNALED(status)) {
        end->signal = WTERMSIG(status);
    } else {
        end->exit_code = WEXITSTATUS(status);
    }
}

}  // namespace

int start_child(const ChildLaunch& launch, Child* child, ToolError* error) {
    std::vector<std::string> args = launch.argv;
    std::vector<std::string> environment = environment_with(launch.env);
    std::vector<char*> argv = exec_pointers(args), envp = exec_pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // An empty path leaves the child our own standard output; standard error below works the same
    // way.
    if (!launch.stdout_path.empty())
        posix_spawn_file_actions_addopen(&actions, 1, launch.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    // The file is truncated, and O_APPEND makes every write land at its current end.
    if (!launch.stderr_path.empty())
        posix_spawn_file_actions_addopen(&actions, 2, launch.stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW, 0600);
    // File actions run in the order added, so relative output paths above resolve against our
    // directory, not cwd.
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals ignored here (nohup) stay so; caught ones go back to their defaults.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction sa;
        // A null new action only reads the disposition and leaves it unchanged.
        sigaction(sig, nullptr, &sa);
        if (sa.sa_handler != SIG_IGN) sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    // A process group of 0 makes the child lead a new group whose id is its pid, which is what
    // signal_child's kill(-pid) reaches.
    if (launch.own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid;
    // A name without a slash is looked up on PATH (parallel, sbatch).
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself rather than setting errno, and pid is set only
    // on success.
    if (rc != 0) return tool_fail_code(error, rc, "cannot start: %s", std::strerror(rc));
    child->id = pid;
    child->own_group = launch.own_group;
    return 0;
}

void poll_child(Child* child, ChildEnd* end) {
    *end = ChildEnd{};
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so end stays not ended; a waitpid failure
    // leaves it the same.
    pid_t got = waitpid(static_cast<pid_t>(child->id), &status, WNOHANG);
    if (got == static_cast<pid_t>(child->id)) fill_end(status, end);
}

void wait_child(Child* child, ChildEnd* end) {
    *end = ChildEnd{};
    int status = 0;
    pid_t got;
    // Only an interrupted wait is retried; any other failure returns with end not ended.
    while ((got = waitpid(static_cast<pid_t>(child->id), &status, 0)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<pid_t>(child->id)) fill_end(status, end);
}

void signal_child(const Child& child, int signal_number) {
    pid_t pid = static_cast<pid_t>(child.id);
    if (kill(-pid, signal_number) != 0) kill(pid, signal_number);  // its group, or just itself
}

void kill_child(const Child& child) { signal_child(child, SIGKILL); }

// A requested SIGPIPE reaches the worker as SIGTERM; every other signal passes through unchanged.
int worker_stop_signal(int requested) { return requested == SIGPIPE ? SIGTERM : requested; }

void nap(int milliseconds) {
    // For example, 1500 ms becomes 1 second and 500000000 nanoseconds.
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

int processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, so any count below 1 falls back to one processor.
    return n > 0 ? static_cast<int>(n) : 1;
}

void run_in_place(const std::vector<std::string>& argv, ToolError* error) {
    std::vector<std::string> args = argv;
    std::vector<char*> p = exec_pointers(args);
    // execv does not search PATH and returns only on failure, with errno set for the report below.
    execv(p[0], p.data());
    tool_fail_code(error, errno, "cannot start %s: %s", argv[0].c_str(), std::strerror(errno));
}
