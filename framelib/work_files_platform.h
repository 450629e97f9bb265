// The platform's side of work_files.h (work_files_posix.cpp,
// work_files_win32.cpp): the same operations, each telling a failure by -1
// (or null) with errno, which work_files.cpp turns into the ToolError the
// callers get.
#pragma once

#include <cstdint>
#include <cstdio>

#include "work_files.h"

int probe_file_impl(const char* name, FileProbe* probe);
FILE* open_for_reading_impl(const char* name);
FILE* open_for_rewrite_impl(const char* name);
FILE* open_own_file_impl(const char* name, FileProbe* own);
int cut_at_position_impl(FILE* file);
int remove_name_impl(const char* name);
int read_file_start_impl(const char* name, uint8_t* bytes, int count);
