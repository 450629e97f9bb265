// The run's own files in the work directory: the raw files, _tmp.ppm, the
// GIFs' first bytes, and what a killed helper may leave.
//
// The directory may be shared with other users and programs. A name the
// programs choose is therefore never followed as a symbolic link, never
// opened as a FIFO or a device, and nothing outside the directory is ever
// written through it. The platform's code is in work_files_posix.cpp and
// work_files_win32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tool_error.h"

enum class FileKind { Missing, Regular, Directory, Symlink, Fifo, Device, Other };

struct FileProbe {
    FileKind kind;
    int64_t size;     // bytes, for a regular file (64 bits on every platform)
    int64_t links;    // hard links of a regular file
    uint64_t device;  // with inode: the file's identity
    uint64_t inode;
    bool owned;  // it belongs to the user running the program (always so on Windows)
};

// What sits at the name itself; a symbolic link is described, not followed.
// 0 (kind Missing when there is nothing), or -1 when the name cannot be
// looked at.
int probe_file(const char* name, FileProbe* probe, ToolError* error);

// "a symbolic link", "a FIFO", ... for messages.
const char* file_kind_text(FileKind kind);

// Opens a regular file for reading in binary mode. A symbolic link, a FIFO
// (without blocking on it), a device or a directory is refused: null, the
// error's code ELOOP for a link, EINVAL for anything that is not a regular
// file.
FILE* open_for_reading(const char* name, ToolError* error);

// Opens a file for writing in binary mode from its start, creating it when
// missing but never emptying it (see cut_at_position). Only a regular file
// with a single link is opened; anything else is refused as by
// open_for_reading (EMLINK for a file with other names).
FILE* open_for_rewrite(const char* name, ToolError* error);

// Opens the run's own file `name` for writing from its start, never
// emptying it. When *own describes the file that is still at the name (the
// same device and inode, a regular file of a single name that belongs to
// this user, checked on the opened file so that nothing can be swapped in
// between), that file is written over in place. Otherwise whatever is at
// the name is removed (the name only) and a new file is created with
// O_EXCL (CREATE_NEW on Windows), a few times if something keeps taking the
// name first: a file that someone else creates meanwhile is never used.
// *own then describes the file opened. Null when the name cannot be had
// (the code EEXIST when something kept taking it).
FILE* open_own_file(const char* name, FileProbe* own, ToolError* error);

// Cuts the file opened by open_for_rewrite or open_own_file at the current
// position, after a flush. 0 or -1.
int cut_at_position(FILE* file, ToolError* error);

// Removes the name itself (a link, never its target); a directory is not
// removed. 0 or -1 (a missing name has the code ENOENT).
int remove_name(const char* name, ToolError* error);

// Removes the temporary files ".NAME.XXXXXX" that a helper writing NAME
// leaves when it is killed before it could rename them. Only regular files
// of exactly that pattern are removed.
void remove_helper_leftovers(const char* name);

// Reads the first `count` bytes of an input file of the user's, such as a
// GIF: a symbolic link is followed (inputs are read through links, as the
// decoder reads them), but only a regular file is read, and a FIFO is never
// waited for (EINVAL). 0 when all were read; -1 otherwise (EIO for a
// shorter file).
int read_file_start(const char* name, uint8_t* bytes, int count, ToolError* error);
