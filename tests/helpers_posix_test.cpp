// The helpers on POSIX: found beside the program (with /proc or without),
// never taken from PATH, and what a helper that is killed or cannot start
// leaves and says.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The helpers are the programs' own or none: a PATH that cannot name their
// directory faithfully stops the run before anything is touched.
TEST(Helpers, HelperDirectoryThatPathCannotNameIsRefused) {
    ProgramTree tree;
    make_program_tree(&tree, kFieldweaver, "with:colon", {});
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    ScratchDir decoys;
    for (const char* name : {"gif2rgb", "raw2tiff", "del"}) write_decoy(decoys.path, name, decoys / "ran");
    ProcessResult r = s.run(tree.program, {"0", "0", "4", "4"}, {"PATH=" + path_with_first(decoys.path)});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fieldweaver: the helper directory " + tree.root +
                         "/bin/../libexec/frametools cannot be put on PATH: its name contains ':'\n");
    EXPECT_FALSE(file_exists(decoys / "ran"));
    EXPECT_EQ(s.files(), s.gifs_and({}));
}

// Where /proc cannot be read (a container, a sandbox) the program finds its
// own file, and so its helpers, from argv[0] as the shell found it, and
// never takes the helpers from PATH; where it cannot find its file at all,
// it says so and runs nothing.
TEST(Helpers, HelpersAreTheProgramsOwnWithoutProc) {
    if (run_process({"unshare", "-m", "true"}, "").exit_code != 0) GTEST_SKIP() << "needs unshare -m";
    // The sanitizers' runtime reads /proc in every process it is built into
    // (the program's own name, LeakSanitizer's list of threads).
    if (FRAMETOOLS_SANITIZED) GTEST_SKIP() << "the sanitizer build cannot run without /proc";
    ProgramTree tree;
    make_program_tree(&tree, kFieldweaver, "tree", {});
    ScratchDir decoys;
    for (const char* name : {"gif2rgb", "raw2tiff", "del"}) write_decoy(decoys.path, name, decoys / "ran");
    struct Case {
        const char* what;
        std::string argv0;  // exec -a: what the program gets as argv[0]
        int exit_code;
        std::string err;
    } cases[] = {
        {"by its path", tree.program, 0, ""},
        {"by its name on PATH", "fieldweaver", 0, ""},
        {"by a name that is nowhere", "no-such-program", 2,
         "fieldweaver: cannot find this program's own file (/proc/self/exe: No such file or directory; argv[0] "
         "'no-such-program' names none), so not its helpers either\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sequence s;
        s.add_frames(0, 1, 8, 2);
        std::string hide_proc = "mount -t tmpfs none /proc && exec -a \"$0\" \"$@\"";
        ProcessResult r = s.run("unshare", {"-m", "bash", "-c", hide_proc, c.argv0, tree.program, "0", "0", "4", "2"},
                                {"PATH=" + tree.root + "/bin:" + path_with_first(decoys.path)});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(decoys / "ran"));
        EXPECT_EQ(s.files(),
                  s.gifs_and(c.exit_code == 0 ? std::vector<std::string>{"im00000.tif"} : std::vector<std::string>{}));
    }
}

// A helper missing from the program's own helper directory is not found,
// rather than taken from PATH (Debian's unrelated raw2tiff, say).
TEST(Helpers, HelperMissingFromItsDirectoryIsNotTakenFromPath) {
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree", {});
    std::remove((tree.root + "/libexec/frametools/raw2tiff").c_str());
    ScratchDir decoys;
    write_decoy(decoys.path, "raw2tiff", decoys / "ran");
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ProcessResult r = s.run(tree.program, {"0", "0", "4", "2"}, {"PATH=" + path_with_first(decoys.path)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: raw2tiff -c packbits _tmp.ppm im00000.tif: command not found")) << r.err;
    EXPECT_FALSE(file_exists(decoys / "ran"));
}

// A helper killed outright (the OOM killer, a supervisor) cannot remove its
// temporary file; the program does.
TEST(Helpers, WhatAKilledHelperLeftIsRemoved) {
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree",
                      {{"gif2rgb", "#!/bin/sh\necho partial > .$3.Ab12Cd\nkill -KILL $$\n"}});
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ProcessResult r = s.run(tree.program, {"0", "0", "4", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: gif2rgb -1 -o im00000.raw im00000.gif: exited with status 137")) << r.err;
    EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif"}));
}

// A shell that cannot start (here: out of descriptors) exits with 127 like
// one that finds no command: the message must not say "not found".
TEST(Helpers, ShellThatCannotStartIsNotACommandNotFound) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    // Descriptors 0 to 2, then the run's lock: the shell finds no descriptor
    // left to load its C library with.
    ProcessResult r = run_process({"bash", "-c",
                                   "for fd in {3..20}; do eval \"exec $fd>&-\"; done; "
                                   "exec prlimit --nofile=4 -- \"$@\"",
                                   "bash", kFramehalver, "0", "0", "4", "2"},
                                  s.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: gif2rgb -1 -o im00000.raw im00000.gif: exited with status 127: the shell "
                           "could not start it"))
        << r.err;
    EXPECT_FALSE(has(r.err, "not found")) << r.err;
}

}  // namespace
