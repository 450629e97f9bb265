/*
 * Carries out the POSIX side of farm_files.h with plain system calls, returning -1 with errno
 * passed to tool_fail_errno on failure. Lookups use lstat unless asked to follow, and a name that
 * is not there counts as success with kind Missing. Whole-file reads refuse links and anything but
 * a regular file. Whole-file writes go to a fresh name beside the target that is then renamed over
 * it, and tree removal uses lstat so it never leaves through a link.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "farm_files.h"

const char kPathSeparator = '/';

namespace {

NameKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return NameKind::Regular;
    if (S_ISDIR(mode)) return NameKind::Directory;
    if (S_ISLNK(mode)) return NameKind::Symlink;
    return NameKind::Other;
}

// Loops until every byte is written, retrying a write interrupted by a signal. A write of zero
// bytes counts as failure, so the loop cannot spin.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

// A trailing slash is not doubled: "a/" or "a" with "b" both give "a/b", and an empty dir gives
// the name alone.
std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

int look_at(const std::string& path, bool follow, NameInfo* info, ToolError* error) {
    *info = NameInfo{NameKind::Missing, 0, 0, false};
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : tool_fail_errno(error, errno);
    info->kind = kind_of(st.st_mode);
    info->size = static_cast<int64_t>(st.st_size);
    // Seconds times 1000000000 plus the nanosecond part give nanoseconds since the epoch.
    info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Private means a directory owned by the effective user with no group or other permission bits
    // at all.
    info->private_dir = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    return 0;
}

int make_private_dir(const std::string& parent, const std::string& prefix, std::string* path, ToolError* error) {
    std::string pattern = join_path(parent, prefix + "XXXXXX");
    if (!mkdtemp(&pattern[0])) return tool_fail_errno(error, errno);  // mode 0700, made fresh
    *path = pattern;
    return 0;
}

int make_dir(const std::string& path, ToolError* error) {
    return mkdir(path.c_str(), 0700) == 0 ? 0 : tool_fail_errno(error, errno);
}

int list_names(const std::string& dir, std::vector<std::string>* names, ToolError* error) {
    names->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return tool_fail_errno(error, errno);
    while (dirent* entry = readdir(d)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
    }
    closedir(d);
    return 0;
}

int link_or_symlink(const std::string& target, const std::string& path, ToolError* error) {
    if (link(target.c_str(), path.c_str()) == 0) return 0;  // never follows a link at target
    // Only refusals a symbolic link can get round fall back to one: another file system, no
    // permission, or too many links. Any other error is returned.
    if (errno != EXDEV && errno != EPERM && errno != EACCES && errno != EMLINK) return tool_fail_errno(error, errno);
    return make_symlink(target, path, error);
}

int make_symlink(const std::string& target, const std::string& path, ToolError* error) {
    return symlink(target.c_str(), path.c_str()) == 0 ? 0 : tool_fail_errno(error, errno);
}

int rename_over(const std::string& from, const std::string& to, ToolError* error) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : tool_fail_errno(error, errno);
}

int move_file(const std::string& from, const std::string& to, ToolError* error) {
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return tool_fail_errno(error, errno);
    std::string bytes;
    // Across file systems the copy is written whole beside to, and from is removed only after that
    // write succeeded.
    if (read_whole_file(from, &bytes, error) != 0 || write_whole_file(to, bytes, error) != 0) return -1;
    return remove_file(from, error);
}

int remove_file(const std::string& path, ToolError* error) {
    // A name already gone counts as removed, so removing twice is not an error.
    return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : tool_fail_errno(error, errno);
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        ToolError error;
        // Setting 0700 first lets the directory be listed and its entries removed even if its mode
        // had taken that right away.
        chmod(path.c_str(), 0700);
        if (list_names(path, &names, &error) == 0)
            for (const std::string& name : names) remove_tree(join_path(path, name));
        // All errors are ignored; rmdir simply fails if an entry could not be removed.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

int read_whole_file(const std::string& path, std::string* bytes, ToolError* error) {
    // O_NOFOLLOW refuses a symbolic link at path, and O_NONBLOCK keeps the open from waiting on a
    // FIFO, which the fstat check then rejects.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return tool_fail_errno(error, errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return tool_fail(error, "not a regular file");
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int code = errno;
            close(fd);
            return tool_fail_errno(error, code);
        }
        // A read of 0 bytes is the end of the file.
        if (n == 0) break;
        bytes->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return 0;
}

int write_whole_file(const std::string& path, const std::string& bytes, ToolError* error) {
    std::string temp = path + ".new-XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return tool_fail_errno(error, errno);
    bool ok = write_all(fd, bytes.data(), bytes.size()) == 0;
    // errno is saved before close, which could overwrite the code of a failed write.
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    // The rename is the only step that changes path, so any earlier failure leaves the old
    // content, and the temporary file is unlinked on every failure.
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (ok) return 0;
    unlink(temp.c_str());
    return tool_fail_errno(error, code);
}

int append_line(const std::string& path, const std::string& line, ToolError* error) {
    // Created with mode 0600 if missing; O_APPEND puts each line at the current end of the file.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return tool_fail_errno(error, errno);
    std::string text = line + "\n";
    bool ok = write_all(fd, text.data(), text.size()) == 0;
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    return ok ? 0 : tool_fail_errno(error, code);
}

int current_directory(std::string* path, ToolError* error) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return tool_fail_errno(error, errno);
    *path = buffer;
    return 0;
}
