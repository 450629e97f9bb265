/*
 * Implements the platform side of work_files.h with Win32 calls. open_stream carries most of the
 * work. It opens a handle with full sharing, does not follow a reparse point unless asked, and
 * checks the handle: a disk file, not a reparse point or directory, and one link when required. It
 * then wraps the handle in a CRT descriptor and a FILE*. Win32 error codes reach errno through
 * set_errno_from. Device and inode are taken from the volume serial number and the file index.
 * owned is always true, because Windows ownership is not examined.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "helper_contract.h"
#include "work_files.h"
#include "work_files_platform.h"

namespace {

void set_errno_from(DWORD error) {
    // Stores the Win32 code as the thread's last error, then sets errno to what tool_last_errno
    // returns.
    SetLastError(error);
    errno = tool_last_errno();
}

// Opens the name itself (a reparse point such as a symbolic link is not
// followed), or what it leads to with follow, and lets only a regular file
// through, in binary mode. *info, when given, gets the file's identity.
FILE* open_stream(const char* name, DWORD access, DWORD disposition, bool single_link, int flags, const char* mode,
                  bool follow = false, BY_HANDLE_FILE_INFORMATION* opened = nullptr) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself instead of its target;
    // follow leaves it out.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // A null security descriptor makes the handle non-inheritable, so helpers do not get it; the
    // share flags leave the file open to others.
    HANDLE handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // CreateFileA on a directory fails without saying so plainly, so the attributes are
        // checked to report EISDIR instead of the raw code.
        DWORD attributes = GetFileAttributesA(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
        else
            set_errno_from(error);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    int error = 0;
    // GetFileType rejects pipes, consoles and character devices such as NUL, which are refused as
    // EINVAL like a FIFO on POSIX.
    if (!GetFileInformationByHandle(handle, &info) || GetFileType(handle) != FILE_TYPE_DISK)
        error = EINVAL;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        error = ELOOP;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = EISDIR;
    else if (single_link && info.nNumberOfLinks != 1)
        error = EMLINK;
    if (error != 0) {
        CloseHandle(handle);
        errno = error;
        return nullptr;
    }
    // The identity is copied out only for a handle that passed every check.
    if (opened) *opened = info;
    // On success the descriptor owns the handle; on failure the handle is still this function's,
    // so it is closed here.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    // _close also closes the underlying handle, so nothing is left open when _fdopen fails.
    if (!file) _close(fd);
    return file;
}

}  // namespace

int probe_file_impl(const char* name, FileProbe* probe) {
    *probe = FileProbe{FileKind::Missing, 0, 0, 0, 0, true};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        // A missing directory on the way (ERROR_PATH_NOT_FOUND) also counts as a missing name, not
        // as an error.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
        set_errno_from(error);
        return -1;
    }
    // Any reparse point, a directory junction included, counts as Symlink. It is checked before
    // Directory, so a link to a directory is never taken for a real one.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        probe->kind = FileKind::Symlink;
        return 0;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        probe->kind = FileKind::Directory;
        return 0;
    }
    probe->kind = FileKind::Regular;
    // The size comes from two 32-bit halves. Example: high 1 and low 5 give 4294967301.
    probe->size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    // links stays 1 and device and inode stay 0 if the handle below cannot be opened.
    probe->links = 1;
    // Access 0 only queries metadata, so this open needs no read or write permission.
    HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
        probe->links = info.nNumberOfLinks;
        // The volume serial number and the 64-bit file index play the part of device and inode.
        probe->device = info.dwVolumeSerialNumber;
        probe->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return 0;
}

FILE* open_for_reading_impl(const char* name) {
    return open_stream(name, GENERIC_READ, OPEN_EXISTING, false, _O_RDONLY, "rb");
}

FILE* open_for_rewrite_impl(const char* name) {
    return open_stream(name, GENERIC_WRITE, OPEN_ALWAYS, true, _O_WRONLY, "wb");
}

FILE* open_own_file_impl(const char* name, FileProbe* own) {
    // Zeroed so that computing index below never reads an unset structure when open_stream fails.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (own->kind == FileKind::Regular) {
        // OPEN_EXISTING and single_link: a vanished name or a file with other names fails here and
        // falls through to creating.
        FILE* file = open_stream(name, GENERIC_WRITE, OPEN_EXISTING, true, _O_WRONLY, "wb", false, &info);
        uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        // The identity compare is the whole proof that the name still leads to the run's file;
        // owner is not checked on Windows.
        if (file && info.dwVolumeSerialNumber == own->device && index == own->inode) return file;
        if (file) std::fclose(file);
    }
    *own = FileProbe{FileKind::Missing, 0, 0, 0, 0, true};
    for (int attempt = 0; attempt < 4; ++attempt) {
        // CREATE_NEW fails when anything already has the name, so a file someone else makes is
        // never opened.
        FILE* file = open_stream(name, GENERIC_WRITE, CREATE_NEW, true, _O_WRONLY, "wb", false, &info);
        if (file) {
            // size stays 0 and owned stays true from the reset above.
            own->kind = FileKind::Regular;
            own->links = 1;
            own->device = info.dwVolumeSerialNumber;
            own->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            return file;
        }
        // The loop goes on only when errno is EEXIST; any other failure, such as EISDIR for a
        // directory at the name, ends it.
        if (errno != EEXIST) return nullptr;
        // ENOENT means something else removed the name first; the next attempt still creates with
        // CREATE_NEW.
        if (remove_name_impl(name) != 0 && errno != ENOENT) return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

int cut_at_position_impl(FILE* file) {
    if (std::fflush(file) != 0) return -1;
    // _ftelli64 gives the position after the flush as 64 bits, so files over 2 GiB are cut
    // correctly.
    __int64 end = _ftelli64(file);
    if (end < 0) return -1;
    // _chsize_s returns its error code instead of leaving it in errno, so the code is copied into
    // errno.
    errno_t error = _chsize_s(_fileno(file), end);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int remove_name_impl(const char* name) {
    // DeleteFileA removes a file, or a file symbolic link itself, never its target.
    if (DeleteFileA(name)) return 0;
    DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        errno = EISDIR;
        return -1;
    }
    // DeleteFileA fails on a directory link or junction; RemoveDirectoryA removes such a link and
    // leaves its target alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryA(name))
        return 0;  // a directory link: the link goes, not what it points to
    set_errno_from(GetLastError());
    return -1;
}

void remove_helper_leftovers(const char* name) {
    // The wildcard only narrows the search to six characters after the prefix; is_helper_temp_name
    // decides what really matches.
    std::string pattern = std::string(".") + name + ".??????";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Directories and reparse points are skipped, so only plain files of the helper's pattern
        // are deleted.
        if (is_helper_temp_name(found.cFileName, name) &&
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileA(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int read_file_start_impl(const char* name, uint8_t* bytes, int count) {
    // follow is true: an input is read through a link, as the decoder reads it, but must still end
    // at a regular disk file.
    FILE* file = open_stream(name, GENERIC_READ, OPEN_EXISTING, false, _O_RDONLY, "rb", true);
    if (!file) return -1;
    size_t got = std::fread(bytes, 1, static_cast<size_t>(count), file);
    std::fclose(file);
    // fread returns fewer than count on a short file or a read error; both are reported as EIO.
    if (got != static_cast<size_t>(count)) {
        errno = EIO;
        return -1;
    }
    return 0;
}
