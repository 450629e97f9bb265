// Frame directories for framefarm's tests, and the serial program as the
// oracle: a case says which GIFs there are and what is odd about them, is
// built afresh for each run, and the two runs' results are compared in
// full (files, standard output, standard error, status).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

// What a frame's GIF is.
enum class Gif {
    Good,  // of the size the arguments need
    Missing,
    Truncated,       // cut in the middle of its image data
    Empty,           // no bytes
    WrongSize,       // a smaller picture
    OtherShape,      // the right byte count, another shape
    Linked,          // a good one elsewhere, reached through an absolute symbolic link
    LinkedRelative,  // the same through a relative one
    Dangling,        // a symbolic link to nothing
    Fifo,
    Directory,
};

struct FarmCase {
    std::string program;            // "fieldweaver" or "framehalver"
    std::vector<std::string> args;  // the program's
    int64_t lo = 0, hi = -1;        // GIFs are made for these frames, Good unless `odd` says
    int gif_width = 16, gif_height = 8;
    std::map<int64_t, Gif> odd;
    // Names of the run's own put there before: "_tmp.ppm" (a link where the
    // platform makes one, else a file), a raw file or a helper's leftover (a
    // file), "dir:NAME" (a directory).
    std::vector<std::string> planted;
    std::vector<int64_t> old_tiffs;    // TIFF names holding an earlier run's bytes
    std::vector<std::string> options;  // framefarm's
    uint32_t seed = 1;                 // the pictures' bytes
    bool can_build() const;            // every odd GIF is of a kind this platform makes
    std::string describe() const;
};

// The platform's side of the cases (farm_cases_posix.cpp,
// farm_cases_win32.cpp): which kinds of GIF it can make (FIFOs and symbolic
// links are POSIX's), how it makes a FIFO, and how many random cases a run
// of the tests tries when FRAMEFARM_CASES does not say.
bool can_make(Gif kind);
void make_fifo(const std::string& path);
extern const int kDefaultRandomCases;
// Whether a run failed to start one of its processes for reasons of the
// system under the tests alone (Wine, busy, now and then fails a
// CreateProcess or has cmd miss a helper that is there); such a run says
// nothing of framefarm. Never on POSIX.
bool process_start_flaked(const std::string& standard_error);
// Whether only this user can reach the directory (POSIX's mode; on
// Windows, which leaves it to ACLs, true).
bool is_private_dir(const std::string& path);

// Builds the case's frame directory in root/frames (GIFs that are reached
// through links live in root/elsewhere). Returns the frame directory.
std::string build_case(const FarmCase& c, const std::string& root);

struct Outcome {
    int exit_code = -1, signal = 0;
    std::string out, err;
    std::map<std::string, std::string> files;  // name -> what it is and holds
};

// What a run left in the frame directory.
std::map<std::string, std::string> directory_content(const std::string& dir);

// Runs argv in dir and takes what it printed, its status and what it left.
Outcome run_outcome(const std::vector<std::string>& argv, const std::string& dir);

Outcome run_serial(const FarmCase& c, const std::string& dir);

// framefarm's command line for the case, with `extra` options first.
std::vector<std::string> farm_command(const std::string& framefarm, const FarmCase& c,
                                      const std::vector<std::string>& extra = {});
Outcome run_farm(const FarmCase& c, const std::string& dir, const std::vector<std::string>& extra = {});

// "" when the two are the same, else what differs.
std::string difference(const Outcome& serial, const Outcome& farm);

// A case drawn at random from the seed.
FarmCase random_case(uint32_t seed);

// The engines to test framefarm through: FRAMEFARM_ENGINES ("local
// parallel slurm"), each of which must then work here; unset, "local" and
// those of the others that answer here (GNU parallel installed, a Slurm
// cluster that SLURM_CONF or the system names).
std::vector<std::string> engines_to_test();

// framefarm's options that choose the engine.
std::vector<std::string> engine_options(const std::string& engine);

// Whether a name in the frame directory is a run's state directory.
bool is_state_dir(const std::string& name);

// What a stopped run may leave: GIFs, whole TIFFs and at most one run's
// state, which only this user can reach.
void expect_stopped_directory(const std::string& dir);

extern const std::string kFramefarmPath;
std::string program_path(const std::string& program);
