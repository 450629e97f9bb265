// The file system as framefarm uses it: private directories for its state
// and its shards, links to the frames, whole files, and names that are
// never followed. The platform's code is in farm_files_posix.cpp and
// farm_files_win32.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool_error.h"

// What sits at a name.
enum class NameKind { Missing, Regular, Directory, Symlink, Other };

struct NameInfo {
    NameKind kind;
    int64_t size;      // a regular file's length
    int64_t mtime_ns;  // its last change, in nanoseconds
    bool private_dir;  // a directory of ours that no one else may enter (0700 on POSIX; on
                       // Windows a directory, not a link, that this user owns)
};

// What is at path itself, or with follow what a symbolic link there leads
// to (Missing for a dangling one). 0, or -1 when it cannot be looked at.
int look_at(const std::string& path, bool follow, NameInfo* info, ToolError* error);

// A new directory "<parent>/<prefix>XXXXXX" that only this user may enter,
// made fresh (never one that was there). 0 with *path, or -1.
int make_private_dir(const std::string& parent, const std::string& prefix, std::string* path, ToolError* error);

// A plain new directory.
int make_dir(const std::string& path, ToolError* error);

// The names in a directory, without "." and "..", in no order.
int list_names(const std::string& dir, std::vector<std::string>* names, ToolError* error);

// A hard link to the regular file `target` at path; where the system
// refuses one (another file system, another user's file), a symbolic link
// to target, which must then be absolute; on Windows, where neither can be
// made, a copy of it.
int link_or_symlink(const std::string& target, const std::string& path, ToolError* error);

// A symbolic link at path to the absolute target. On Windows, where none
// can be made (no right to, or Wine), what a program meets through one: a
// copy of the file it leads to, an empty directory for a directory, nothing
// for a dangling link.
int make_symlink(const std::string& target, const std::string& path, ToolError* error);

// Renames from over to (a file there is replaced, the name itself; the same
// file system).
int rename_over(const std::string& from, const std::string& to, ToolError* error);

// Moves a regular file: renames it, or where from and to are on different
// file systems copies it whole (to a temporary name beside to, renamed over
// to) and removes from.
int move_file(const std::string& from, const std::string& to, ToolError* error);

// Removes a name (a link itself, never what it leads to). 0 also when it
// was not there.
int remove_file(const std::string& path, ToolError* error);

// Removes a directory and everything in it, never following a link out of
// it. Best effort.
void remove_tree(const std::string& path);

// The whole content of a regular file, or -1.
int read_whole_file(const std::string& path, std::string* bytes, ToolError* error);

// Writes the file whole: a temporary name beside it, renamed over path at
// the end, so that path holds the old content or the new one, never part.
int write_whole_file(const std::string& path, const std::string& bytes, ToolError* error);

// Appends a line to a file, creating it.
int append_line(const std::string& path, const std::string& line, ToolError* error);

// The current directory as an absolute path.
int current_directory(std::string* path, ToolError* error);

// "/" or "\\": what joins a directory and a name here.
extern const char kPathSeparator;

std::string join_path(const std::string& dir, const std::string& name);
