/*
 * Finds the running program's own file and the helper directory beside it, then makes that
 * directory the whole PATH. find_program_file prefers /proc/self/exe and falls back to argv0;
 * find_helper_directory keeps the file's directory and appends the relative helper path;
 * put_helpers_on_path calls them in that order.
 */
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "child_start.h"
#include "helper_directory.h"

#ifndef FRAMETOOLS_HELPERS_FROM_BIN
#define FRAMETOOLS_HELPERS_FROM_BIN "../libexec/frametools"
#endif

namespace {

std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

}  // namespace

std::string program_file_from_argv0(const char* argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return "";
    if (std::strchr(argv0, '/')) return resolved(argv0);
    std::string found = executable_on_path(argv0);
    return found.empty() ? "" : resolved(found);
}

int find_program_file(const char* argv0, std::string* path, ToolError* error) {
    char link[PATH_MAX];
    // readlink writes no terminator, so the returned length n bounds the copy.
    ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
    if (n > 0) {
        path->assign(link, static_cast<size_t>(n));
        return 0;
    }
    // errno is saved before the argv0 fallback can change it, so the message names the /proc
    // failure.
    int code = errno;
    *path = program_file_from_argv0(argv0);
    if (!path->empty()) return 0;
    return tool_fail(error, "cannot find this program's own file (/proc/self/exe: %s; argv[0] '%s' names none)",
                     std::strerror(code), argv0 ? argv0 : "");
}

int find_helper_directory(const char* argv0, std::string* dir, ToolError* error) {
    std::string exe;
    if (find_program_file(argv0, &exe, error) != 0) {
        std::string reason = error->reason;
        return tool_fail(error, "%s, so not its helpers either", reason.c_str());
    }
    // With exe "/opt/x/bin/fieldweaver" this gives "/opt/x/bin/../libexec/frametools"; a path with
    // no slash gives the relative part alone, since npos + 1 is 0.
    std::string helpers = exe.substr(0, exe.find_last_of('/') + 1) + FRAMETOOLS_HELPERS_FROM_BIN;
    struct stat st;
    *dir = stat(helpers.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? helpers : std::string();
    return 0;
}

int put_helpers_on_path(const char* argv0, ToolError* error) {
    std::string dir;
    if (find_helper_directory(argv0, &dir, error) != 0) return -1;
    if (dir.empty()) return 0;
    if (dir.find(':') != std::string::npos)
        return tool_fail(error, "the helper directory %s cannot be put on PATH: its name contains ':'", dir.c_str());
    setenv("PATH", dir.c_str(), 1);
    return 0;
}
