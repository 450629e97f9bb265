// The cases' Windows side. No FIFOs, and no symbolic links: the tests run
// under Wine, whose CreateSymbolicLinkW (and so std::filesystem's
// create_symlink) reports success and makes nothing. Each case starts a few
// hundred processes, which take Wine tens of milliseconds each: a handful
// of random cases by default.
#include <cstdlib>
#include <string>

#include "farm_cases.h"

bool can_make(Gif kind) {
    return kind != Gif::Fifo && kind != Gif::Linked && kind != Gif::LinkedRelative && kind != Gif::Dangling;
}

void make_fifo(const std::string&) { std::abort(); }  // never asked: can_make says no

const int kDefaultRandomCases = 4;

bool is_private_dir(const std::string&) { return true; }

bool process_start_flaked(const std::string& standard_error) {
    return standard_error.find("could not start the command interpreter") != std::string::npos ||
           standard_error.find("Can't recognize '") != std::string::npos;
}
