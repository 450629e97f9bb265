// The cases' POSIX side: every kind of GIF, a FIFO with mkfifo, private
// directories by their mode.
#include <sys/stat.h>

#include "farm_cases.h"

bool can_make(Gif) { return true; }

void make_fifo(const std::string& path) { mkfifo(path.c_str(), 0644); }

const int kDefaultRandomCases = 25;

bool process_start_flaked(const std::string&) { return false; }

bool is_private_dir(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0;
}
