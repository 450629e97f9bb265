/*
 * Implements the platform side of work_files.h with POSIX calls. A name the run chooses is opened
 * with O_NOFOLLOW and O_NONBLOCK, then judged by fstat on the open descriptor, so the check and
 * the later writes concern the same file. open_own_file_impl reuses the file *own describes only
 * when fstat proves it is still that file; otherwise it removes the name and creates a new file
 * with O_EXCL, up to four times. Leftovers of a killed helper are matched by is_helper_temp_name
 * and removed only when they are regular files.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helper_contract.h"
#include "work_files.h"
#include "work_files_platform.h"

namespace {

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::Symlink;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    return FileKind::Other;
}

// O_NONBLOCK: a FIFO without a writer or reader never blocks the open; then
// only a regular file passes. The run's own names add O_NOFOLLOW, which
// refuses a link (ELOOP).
int open_regular(const char* name, int flags, bool single_link) {
    // The mode 0666 matters only with O_CREAT and is reduced by the umask; O_CLOEXEC keeps the
    // descriptor out of the helpers the run starts.
    int fd = open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    // The checks run in this order, so a FIFO or device is refused (EINVAL) before its link count
    // matters. A regular file with a second name gets EMLINK.
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (single_link && st.st_nlink != 1)
        error = EMLINK;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        // errno is set after close, so the reason reported is the check's and not whatever close
        // left.
        errno = error;
        return -1;
    }
    return fd;
}

FILE* stream_of(int fd, const char* mode) {
    FILE* file = fdopen(fd, mode);
    if (!file) {
        // Same pattern: close could overwrite errno, so fdopen's error is saved and restored.
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

FILE* open_stream(const char* name, int flags, bool single_link, const char* mode) {
    int fd = open_regular(name, flags | O_NOFOLLOW, single_link);
    return fd < 0 ? nullptr : stream_of(fd, mode);
}

void describe(const struct stat& st, FileProbe* probe) {
    probe->kind = kind_of(st.st_mode);
    probe->size = static_cast<int64_t>(st.st_size);
    probe->links = static_cast<int64_t>(st.st_nlink);
    probe->device = static_cast<uint64_t>(st.st_dev);
    probe->inode = static_cast<uint64_t>(st.st_ino);
    // Ownership is compared with the effective user id, the one the process acts as.
    probe->owned = st.st_uid == geteuid();
}

// The open file is the one *own describes, and still a file of ours alone.
bool still_own(int fd, const FileProbe& own) {
    struct stat st;
    // Each condition is read from the open descriptor: a regular file, one link, this user's, and
    // the same device and inode as recorded in own.
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
           static_cast<uint64_t>(st.st_dev) == own.device && static_cast<uint64_t>(st.st_ino) == own.inode;
}

}  // namespace

int probe_file_impl(const char* name, FileProbe* probe) {
    *probe = FileProbe{FileKind::Missing, 0, 0, 0, 0, false};
    struct stat st;
    // lstat describes a symbolic link itself. ENOENT counts as success with kind Missing; any
    // other failure returns -1 with errno set.
    if (lstat(name, &st) != 0) return errno == ENOENT ? 0 : -1;
    describe(st, probe);
    return 0;
}

FILE* open_for_reading_impl(const char* name) { return open_stream(name, O_RDONLY, false, "rb"); }

// O_CREAT without O_TRUNC: an existing file keeps its bytes until cut_at_position trims what was
// not overwritten.
FILE* open_for_rewrite_impl(const char* name) { return open_stream(name, O_WRONLY | O_CREAT, true, "wb"); }

FILE* open_own_file_impl(const char* name, FileProbe* own) {
    if (own->kind == FileKind::Regular) {
        // No O_CREAT here, so a name that has vanished fails the open and falls through to
        // creating a new file.
        int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && still_own(fd, *own) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
            return stream_of(fd, "wb");
        if (fd >= 0) close(fd);
    }
    *own = FileProbe{FileKind::Missing, 0, 0, 0, 0, false};
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) != 0) {
                int saved = errno;
                close(fd);
                errno = saved;
                return nullptr;
            }
            describe(st, own);
            return stream_of(fd, "wb");
        }
        // Only a name that is taken is worth retrying; any other error, such as EACCES, ends the
        // attempt.
        if (errno != EEXIST) return nullptr;
        // ENOENT means something else removed the name meanwhile, which is fine. If the name
        // cannot be unlinked, for instance because it is a directory, the function gives up with
        // unlink's errno.
        if (unlink(name) != 0 && errno != ENOENT) return nullptr;
    }
    // Four creations in a row found the name taken.
    errno = EEXIST;
    return nullptr;
}

int cut_at_position_impl(FILE* file) {
    if (std::fflush(file) != 0) return -1;
    off_t end = ftello(file);
    // The length is cut at the flushed position. Example: a 100-byte file rewritten with 60 bytes
    // ends 60 bytes long.
    return end < 0 ? -1 : ftruncate(fileno(file), end);
}

int remove_name_impl(const char* name) { return unlink(name); }

void remove_helper_leftovers(const char* name) {
    DIR* dir = opendir(".");
    if (!dir) return;
    // readdir lists the names in the current directory; each candidate is checked with lstat, so a
    // link with a matching name is not followed and not removed.
    while (dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        struct stat st;
        if (is_helper_temp_name(n, name) && lstat(n, &st) == 0 && S_ISREG(st.st_mode)) unlink(n);
    }
    closedir(dir);
}

int read_file_start_impl(const char* name, uint8_t* bytes, int count) {
    // Without O_NOFOLLOW a link reaches its target, but open_regular still refuses a FIFO (EINVAL)
    // without waiting on it.
    int fd = open_regular(name, O_RDONLY, false);  // through links
    if (fd < 0) return -1;
    int got = 0;
    while (got < count) {
        ssize_t n = read(fd, bytes + got, static_cast<size_t>(count - got));
        // A read interrupted by a signal is retried rather than treated as the end.
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the file. A negative result other than EINTR also stops the loop, and
        // the call then ends with EIO.
        if (n <= 0) break;
        got += static_cast<int>(n);
    }
    int saved = errno;
    close(fd);
    // Any shortfall becomes EIO. Example: count 6 on a 4-byte file gives got 4, so the call
    // returns -1 with EIO.
    errno = got == count ? saved : EIO;
    return got == count ? 0 : -1;
}
