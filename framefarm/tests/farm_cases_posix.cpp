// The cases' POSIX side: every kind of GIF, a FIFO with mkfifo.
#include <sys/stat.h>

#include "farm_cases.h"

bool can_make(Gif) { return true; }

void make_fifo(const std::string& path) { mkfifo(path.c_str(), 0644); }

const int kDefaultRandomCases = 25;
