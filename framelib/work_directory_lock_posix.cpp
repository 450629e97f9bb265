#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "work_directory_lock.h"

namespace {

int g_lock = -1;  // the locked directory, open for the life of the process

}  // namespace

// flock on the directory itself. Not close-on-exec: every helper inherits
// the descriptor, so the lock lives while any process of the run does.
LockResult lock_work_directory() {
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return LockResult::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return error == EWOULDBLOCK ? LockResult::Busy : LockResult::Unavailable;
    }
    g_lock = fd;  // stays open for the life of the process: that is the lock
    return LockResult::Held;
}

bool work_directory_removed() {
    struct stat st;
    return g_lock >= 0 && fstat(g_lock, &st) == 0 && st.st_nlink == 0;
}
