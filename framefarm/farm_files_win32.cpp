// The Windows side of farm_files.h.
//
// Names are UTF-8 here, as find_program_file gives them; a name that is not
// valid UTF-8 came from a command line in the ANSI code page and is read so.
//
// A "private" directory on Windows is one this user made: make_private_dir
// creates it fresh under a random name (CreateDirectoryW fails on anything
// already there) with the default security of its parent, and look_at calls
// a directory private when it is a directory itself (not a reparse point:
// no symbolic link or junction leading elsewhere) whose owner is this
// process's user or the default owner its token gives what it makes (the
// Administrators group for an elevated process). Who else may enter it is
// left to the ACLs it inherits.
//
// Links: a hard link (CreateHardLinkW) where the file system allows one,
// else a symbolic link (CreateSymbolicLinkW, which needs the right to make
// one or Developer Mode), checked to be there afterwards (Wine's returns
// success and makes nothing); where neither can be made, a copy of the file
// (and for a directory an empty directory of the same name: the program
// meets a directory there all the same). Symbolic links and junctions are
// never followed by remove_tree, read_whole_file or look_at without follow.
#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstdint>

#include "child_start.h"
#include "farm_files.h"

const char kPathSeparator = '\\';

namespace {

std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    int n = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, size, &result[0], n, nullptr, nullptr);
    return result;
}

int fail_last(ToolError* error) { return tool_fail_errno(error, tool_last_errno()); }

bool not_there(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_DIRECTORY || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

int64_t nanoseconds(const FILETIME& time) {
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (static_cast<int64_t>(ticks) - INT64_C(116444736000000000)) * 100;  // from 1601 to 1970, in 100 ns
}

// A reparse point that leads elsewhere: a symbolic link or a junction. Wine
// marks a Unix symbolic link to a directory as a reparse point with no tag.
bool leads_elsewhere(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0);
}

NameKind kind_of(DWORD attributes, DWORD tag, DWORD file_type) {
    if (leads_elsewhere(attributes, tag)) return NameKind::Symlink;
    if (file_type != FILE_TYPE_DISK) return NameKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? NameKind::Directory : NameKind::Regular;
}

// The owner of the directory is this process's user or its token's default
// owner.
bool owned_by_us(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    HANDLE token = nullptr;
    if (owner && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
            union {
                TOKEN_USER user;
                TOKEN_OWNER default_owner;
                unsigned char bytes[512];
            } info;
            DWORD size = 0;
            if (!GetTokenInformation(token, which, &info, sizeof info, &size)) continue;
            PSID sid = which == TokenUser ? info.user.User.Sid : info.default_owner.Owner;
            ours = ours || EqualSid(owner, sid);
        }
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return ours;
}

// What GetFileAttributesExW says, where the name cannot be opened (a file
// opened without sharing, or without the right to read its attributes).
int look_by_attributes(const std::wstring& path, NameInfo* info, ToolError* error) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return not_there(GetLastError()) ? 0 : fail_last(error);
    DWORD tag = 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(path.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            tag = found.dwReserved0;
            FindClose(find);
        }
    }
    info->kind = kind_of(data.dwFileAttributes, tag, FILE_TYPE_DISK);
    info->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->mtime_ns = nanoseconds(data.ftLastWriteTime);
    return 0;
}

int random_name(std::string* name) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned counter = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t mix = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 24) ^
                   (static_cast<uint64_t>(++counter) * 2654435761u);
    name->clear();
    for (int i = 0; i < 6; ++i) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        *name += kLetters[(mix >> 33) % 62];
    }
    return 0;
}

bool write_all(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = bytes.size() - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size() - done);
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

// A symbolic link, checked to be there: Wine's CreateSymbolicLinkW returns
// success and makes nothing. false with the last error set.
bool symbolic_link(const std::wstring& target, const std::wstring& path, bool directory) {
    const DWORD kind = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    const DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE (Windows 10 1703 on)
    bool made = CreateSymbolicLinkW(path.c_str(), target.c_str(), kind | kUnprivileged) ||
                (GetLastError() == ERROR_INVALID_PARAMETER && CreateSymbolicLinkW(path.c_str(), target.c_str(), kind));
    if (!made) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    if (attributes != INVALID_FILE_ATTRIBUTES) (directory ? RemoveDirectoryW : DeleteFileW)(path.c_str());
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

// Removes a read-only name, as POSIX removes one from a directory it may
// write. The attribute belongs to the file, which other hard links (the
// frame directory's own GIF) keep: it is taken off through a handle only for
// the deletion and put back before the handle closes.
bool delete_read_only(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic;
    bool deleted = false;
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        const DWORD kept = basic.FileAttributes;
        const DWORD writable = kept & ~FILE_ATTRIBUTE_READONLY;
        basic.FileAttributes = writable ? writable : FILE_ATTRIBUTE_NORMAL;
        if (SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
            FILE_DISPOSITION_INFO disposition = {TRUE};
            deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
            basic.FileAttributes = kept;
            SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        }
    }
    CloseHandle(file);
    if (!deleted) SetLastError(ERROR_ACCESS_DENIED);
    return deleted;
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + kPathSeparator + name;
}

int look_at(const std::string& path, bool follow, NameInfo* info, ToolError* error) {
    *info = NameInfo{NameKind::Missing, 0, 0, false};
    const std::wstring name = wide_text(path);
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (not_there(GetLastError())) return 0;
        if (follow) return fail_last(error);
        if (look_by_attributes(name, info, error) != 0) return -1;
    } else {
        BY_HANDLE_FILE_INFORMATION data;
        DWORD file_type = GetFileType(file);
        if (file_type == FILE_TYPE_DISK && !GetFileInformationByHandle(file, &data)) {
            int rc = fail_last(error);
            CloseHandle(file);
            return rc;
        }
        if (file_type != FILE_TYPE_DISK) ZeroMemory(&data, sizeof data);
        FILE_ATTRIBUTE_TAG_INFO tag = {data.dwFileAttributes, 0};
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag);
        CloseHandle(file);
        info->kind = kind_of(data.dwFileAttributes, tag.ReparseTag, file_type);
        info->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        info->mtime_ns = nanoseconds(data.ftLastWriteTime);
    }
    if (info->kind != NameKind::Regular) info->size = 0;
    info->private_dir = info->kind == NameKind::Directory && owned_by_us(name);
    return 0;
}

int make_private_dir(const std::string& parent, const std::string& prefix, std::string* path, ToolError* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string letters;
        random_name(&letters);
        std::string candidate = join_path(parent, prefix + letters);
        if (CreateDirectoryW(wide_text(candidate).c_str(), nullptr)) {
            *path = candidate;
            return 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return fail_last(error);
}

int make_dir(const std::string& path, ToolError* error) {
    return CreateDirectoryW(wide_text(path).c_str(), nullptr) ? 0 : fail_last(error);
}

int list_names(const std::string& dir, std::vector<std::string>* names, ToolError* error) {
    names->clear();
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(wide_text(join_path(dir, "*")).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : fail_last(error);
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names->push_back(narrow(name.c_str(), name.size()));
    } while (FindNextFileW(find, &found));
    DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) {
        SetLastError(code);
        return fail_last(error);
    }
    return 0;
}

int link_or_symlink(const std::string& target, const std::string& path, ToolError* error) {
    const std::wstring from = wide_text(target), to = wide_text(path);
    if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return 0;
    DWORD code = GetLastError();
    if (code != ERROR_NOT_SAME_DEVICE && code != ERROR_ACCESS_DENIED && code != ERROR_INVALID_FUNCTION &&
        code != ERROR_NOT_SUPPORTED && code != ERROR_TOO_MANY_LINKS)
        return fail_last(error);
    if (symbolic_link(from, to, false)) return 0;
    return CopyFileW(from.c_str(), to.c_str(), TRUE) ? 0 : fail_last(error);
}

int make_symlink(const std::string& target, const std::string& path, ToolError* error) {
    NameInfo at;
    if (look_at(target, true, &at, error) != 0) return -1;
    const std::wstring from = wide_text(target), to = wide_text(path);
    if (symbolic_link(from, to, at.kind == NameKind::Directory)) return 0;
    // No symbolic link here: what the program would meet through one.
    switch (at.kind) {
        case NameKind::Missing: return 0;  // a dangling link: nothing, as a program finds through it
        case NameKind::Regular: return CopyFileW(from.c_str(), to.c_str(), TRUE) ? 0 : fail_last(error);
        case NameKind::Directory: return make_dir(path, error);
        default: return tool_fail(error, "cannot make a symbolic link to %s here", target.c_str());
    }
}

int rename_over(const std::string& from, const std::string& to, ToolError* error) {
    const std::wstring source = wide_text(from), target = wide_text(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    // A directory is renamed without the flag, which is for files alone.
    DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        MoveFileExW(source.c_str(), target.c_str(), 0))
        return 0;
    return fail_last(error);
}

int move_file(const std::string& from, const std::string& to, ToolError* error) {
    if (MoveFileExW(wide_text(from).c_str(), wide_text(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return fail_last(error);
    std::string bytes;
    if (read_whole_file(from, &bytes, error) != 0 || write_whole_file(to, bytes, error) != 0) return -1;
    return remove_file(from, error);
}

int remove_file(const std::string& path, ToolError* error) {
    const std::wstring name = wide_text(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return not_there(GetLastError()) ? 0 : fail_last(error);
    // A link to a directory is removed as a directory: the link, never what it leads to.
    bool link_to_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (link_to_directory && RemoveDirectoryW(name.c_str())) return 0;
    if (DeleteFileW(name.c_str()) || not_there(GetLastError())) return 0;
    if (GetLastError() == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) && delete_read_only(name))
        return 0;
    return fail_last(error);
}

void remove_tree(const std::string& path) {
    const std::wstring name = wide_text(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<std::string> names;
        ToolError error;
        if (list_names(path, &names, &error) == 0)
            for (const std::string& entry : names) remove_tree(join_path(path, entry));
        RemoveDirectoryW(name.c_str());
        return;
    }
    ToolError ignored;
    remove_file(path, &ignored);
}

int read_whole_file(const std::string& path, std::string* bytes, ToolError* error) {
    HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail_last(error);
    BY_HANDLE_FILE_INFORMATION data;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(file);
        return tool_fail(error, "not a regular file");
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            int rc = fail_last(error);
            CloseHandle(file);
            return rc;
        }
        if (got == 0) break;
        bytes->append(buffer, got);
    }
    CloseHandle(file);
    return 0;
}

int write_whole_file(const std::string& path, const std::string& bytes, ToolError* error) {
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        std::string letters;
        random_name(&letters);
        temp = path + ".new-" + letters;
        file = CreateFileW(wide_text(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return fail_last(error);
    bool ok = write_all(file, bytes);
    DWORD code = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        code = GetLastError();
    }
    if (ok && !MoveFileExW(wide_text(temp).c_str(), wide_text(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        code = GetLastError();
    }
    if (ok) return 0;
    DeleteFileW(wide_text(temp).c_str());
    SetLastError(code);
    return fail_last(error);
}

int append_line(const std::string& path, const std::string& line, ToolError* error) {
    HANDLE file = CreateFileW(wide_text(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail_last(error);
    bool ok = write_all(file, line + "\n");
    DWORD code = ok ? 0 : GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        code = GetLastError();
    }
    if (ok) return 0;
    SetLastError(code);
    return fail_last(error);
}

int current_directory(std::string* path, ToolError* error) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(n > 0 ? n : 1, L'\0');
    DWORD got = n > 0 ? GetCurrentDirectoryW(n, &dir[0]) : 0;
    if (got == 0 || got >= n) return fail_last(error);
    *path = narrow(dir.c_str(), got);
    return 0;
}
