#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "work_directory_lock.h"

namespace {

int g_lock = -1;  // the locked directory, open while the lock is held

}  // namespace

// flock on the directory itself. Not close-on-exec: every helper inherits
// the descriptor, so the lock lives while any process of the run does.
int lock_work_directory(ToolError* error) {
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_lock = fd;  // stays open: that is the lock
        return 0;
    }
    int code = errno;
    if (fd >= 0) close(fd);
    if (code == EWOULDBLOCK) return tool_fail_code(error, code, "another run is using this directory");
    return tool_fail_code(error, code, "cannot lock this directory against a second run: %s", std::strerror(code));
}

void unlock_work_directory() {
    if (g_lock >= 0) close(g_lock);
    g_lock = -1;
}

bool work_directory_removed() {
    struct stat st;
    return g_lock >= 0 && fstat(g_lock, &st) == 0 && st.st_nlink == 0;
}
