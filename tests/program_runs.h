// Running the two programs over small GIF sequences in scratch directories.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

struct Sequence {
    ScratchDir dir;
    // Writes imNNNNN.gif for frames first..last, width x height, each with
    // its own random picture.
    void add_frames(int first, int last, int width, int height);
    // The RGB of frame n's GIF, decoded by giflib.
    std::vector<uint8_t> frame_rgb(int n) const;
    // Runs program with args in the directory, "NAME=VALUE" entries of env
    // added to its environment, under a watchdog: a run that blocks is
    // killed after a minute (timed_out). Standard error as LF lines.
    ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) const;
    std::vector<std::string> files() const { return list_dir(dir.path); }
    // The GIFs in the directory with `extra` added, sorted: what a run
    // should leave.
    std::vector<std::string> gifs_and(std::vector<std::string> extra) const;
    // The first name that is neither a GIF nor a TIFF libtiff reads whole
    // (of width x height, unless 0), with why; "" when there is none.
    // *tiffs, where given, counts the whole TIFFs.
    std::string first_stray(int width, int height, size_t* tiffs = nullptr) const;
    // "" when the TIFF `tif` is a PackBits TIFF of what `program` makes of
    // GIF frames a and b at the command line's width and height (fieldweaver:
    // fields a and b woven; framehalver: frame a halved), computed from the
    // GIFs in their plainest form; else what is wrong with it.
    std::string tiff_problem(const std::string& tif, const char* program, int width, int height, int a,
                             int b = 0) const;
};

std::string frame_name(long long n, const char* extension);

extern const char* const kFieldweaver;
extern const char* const kFramehalver;

// A copy of a program in a tree of its own, laid out like the build and
// installed trees: ROOT/bin/PROGRAM and ROOT/libexec/frametools/ with the
// real helpers, except those that `stubs` replaces by shell scripts (name,
// script text); a replaced helper stays beside its stub as NAME.real, for a
// stub that does something at the right moment and then runs it. The
// commands' PATH is the helper directory alone: a stub names the system's
// programs by their path or sets PATH itself. ROOT is `root`, created under
// the scratch directory.
struct ProgramTree {
    ScratchDir dir;
    std::string root;
    std::string program;  // the copied program
};
void make_program_tree(ProgramTree* tree, const std::string& program, const std::string& root,
                       const std::vector<std::pair<std::string, std::string>>& stubs);

// The platform's side (program_runs_posix.cpp, program_runs_win32.cpp).

// Standard output as the programs' console gives it to a file: LF on POSIX,
// CR LF on Windows, where standard output is a text stream. (Sequence::run
// turns standard error back into LF lines, lf_lines, so that messages
// compare alike.)
std::string as_console_text(const std::string& text);

// Holds the work directory's lock as a run would, until release_directory_lock.
int hold_directory_lock(const std::string& dir);
void release_directory_lock(int lock);

// A command NAME in `dir` that, if anything ever runs it, creates `marker`.
void write_decoy(const std::string& dir, const std::string& name, const std::string& marker);

// PATH with `dir` first, then the system's own directories.
std::string path_with_first(const std::string& dir);

// POSIX only (program_runs_posix.cpp): a run that stalls in a helper,
// fieldweaver 0 0 4 4 over fields 0 and 1 of 8 x 4 in s, spawned
// (spawn_process) from a copy of it (make_program_tree, root "tree") whose
// helper `stalling` writes its process id to "started" in the work
// directory and sleeps a minute. Made once that helper has started; helper
// stays 0 when it never did.
struct StalledRun {
    Sequence s;
    ProgramTree tree;
    int program = -1;
    long helper = 0;
    explicit StalledRun(const char* stalling);
};

// Whether a process has ended (a zombie waiting to be reaped has) within
// a second. POSIX only.
bool ends_within_a_second(long pid);
