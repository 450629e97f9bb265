// The programs in a work directory that others can write to, or that is
// damaged: names the programs choose are never a way to write outside the
// directory, nothing blocks, nothing stray stays behind, and nothing that
// went wrong goes unreported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runs.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The run under a watchdog: a run that blocks is killed and shows as 137.
ProcessResult run_guarded(const Sequence& s, const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", "20", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, s.dir.path, env);
}

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Something planted under a name the run chooses, for each thing that can
// sit there: the run goes through, reports it, and leaves what lies outside
// the directory exactly as it was.
TEST(HostileDirectory, PlantedNamesNeverLeadOutsideTheDirectory) {
    enum Plant { Symlink, DanglingSymlink, HardLink, Fifo };
    struct Case {
        const char* program;
        const char* name;
        Plant plant;
        const char* reported;
    } cases[] = {
        {kFramehalver, "_tmp.ppm", Symlink, "_tmp.ppm: a symbolic link was in the way"},
        {kFramehalver, "_tmp.ppm", DanglingSymlink, "_tmp.ppm: a symbolic link was in the way"},
        {kFramehalver, "_tmp.ppm", HardLink, "_tmp.ppm: a file with other names was in the way"},
        {kFramehalver, "_tmp.ppm", Fifo, "_tmp.ppm: a FIFO was in the way"},
        {kFramehalver, "im00000.raw", Symlink, "im00000.raw: a symbolic link was in the way"},
        {kFieldweaver, "im00001.raw", DanglingSymlink, "im00001.raw: a symbolic link was in the way"},
        {kFieldweaver, "im00000.raw", HardLink, "im00000.raw: a file with other names was in the way"},
        {kFieldweaver, "im00001.raw", Fifo, "im00001.raw: a FIFO was in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.name + " plant " + std::to_string(c.plant));
        Sequence s;
        bool halver = c.program == kFramehalver;
        s.add_frames(0, 1, 8, 4);
        ScratchDir outside;
        std::string victim = outside / "precious";
        write_bytes(victim, {'k', 'e', 'e', 'p'});
        chmod(victim.c_str(), 0600);
        std::string planted = s.dir / c.name;
        switch (c.plant) {
            case Symlink: ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0); break;
            case DanglingSymlink: ASSERT_EQ(symlink((outside / "created").c_str(), planted.c_str()), 0); break;
            case HardLink: ASSERT_EQ(link(victim.c_str(), planted.c_str()), 0); break;
            case Fifo: ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0); break;
        }
        ProcessResult r = run_guarded(s, c.program, {"0", halver ? "1" : "0", "4", halver ? "2" : "4"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_TRUE(has(r.err, c.reported)) << r.err;
        struct stat st;
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(text_of(victim), "keep");
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(file_exists(outside / "created"));
        std::vector<std::string> tiffs = {"im00000.tif"};
        if (halver) tiffs.push_back("im00001.tif");
        EXPECT_EQ(s.files(), s.gifs_and(tiffs));
    }
}

// Frames of the right byte count and the wrong shape, as regular files and
// through symbolic links (a usual way to put a sequence together): the
// screen of a GIF is read the way the decoder reads the GIF.
TEST(HostileDirectory, FrameOfTheRightByteCountAndTheWrongShapeIsReported) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        int gif_width, gif_height;
        const char* reported;
    } cases[] = {
        // 8 x 4 pictures are 96 bytes, as 16 x 2 fields of width 8 and height 2.
        {kFieldweaver, {"0", "0", "8", "2"}, 8, 4,
         "fieldweaver: im00000.gif: a 8 x 4 picture, but width 8 and height 2 on the command line need 16 x 2; "},
        // A 32 x 64 picture has the pixel count of the 64 x 32 source of 32 x 16.
        {kFramehalver, {"0", "0", "32", "16"}, 32, 64,
         "framehalver: im00000.gif: a 32 x 64 picture, but width 32 and height 16 on the command line need 64 x 32; "},
    };
    for (const Case& c : cases) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::string(c.program) + (linked ? " through links" : ""));
            Sequence s;
            ScratchDir elsewhere;
            s.add_frames(0, 1, c.gif_width, c.gif_height);
            if (linked) {
                for (const char* name : {"im00000.gif", "im00001.gif"}) {
                    ASSERT_EQ(std::rename((s.dir / name).c_str(), (elsewhere / name).c_str()), 0);
                    ASSERT_EQ(symlink((elsewhere / name).c_str(), (s.dir / name).c_str()), 0);
                }
            }
            ProcessResult r = run_guarded(s, c.program, c.args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_TRUE(has(r.err, c.reported)) << r.err;
            EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif"}));  // the bytes are still used as they are
        }
    }
}

// A FIFO where a GIF should be would block the decoder forever.
TEST(HostileDirectory, FifoInsteadOfAGifIsRefusedWithoutBlocking) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ASSERT_EQ(mkfifo((s.dir / "im00001.gif").c_str(), 0644), 0);
    ProcessResult r = run_guarded(s, kFramehalver, {"0", "1", "4", "2"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "gif2rgb: im00001.gif: ")) << r.err;
    EXPECT_TRUE(has(r.err, "framehalver: gif2rgb -1 -o im00001.raw im00001.gif: exited with status 1")) << r.err;
}

// del deletes files only, as the Windows interpreter's built-in does.
TEST(HostileDirectory, DirectoryUnderARawNameIsNotRemoved) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ASSERT_EQ(mkdir((s.dir / "im00000.raw").c_str(), 0755), 0);
    ProcessResult r = run_guarded(s, kFramehalver, {"0", "0", "4", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: del im00000.raw: exited with status 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "del: im00000.raw: Is a directory\n")) << r.err;
    EXPECT_TRUE(file_exists(s.dir / "im00000.raw"));
}

// A lost progress record is a failure of the run, said once.
TEST(HostileDirectory, LostStandardOutputIsReported) {
    Sequence s;
    s.add_frames(0, 2, 8, 4);
    ProcessResult r = run_process({"sh", "-c", "exec \"$@\" >/dev/full", "sh", kFramehalver, "0", "2", "4", "2"},
                                  s.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "framehalver: standard output: No space left on device\n");
    EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif", "im00001.tif", "im00002.tif"}));
    ProcessResult syntax = run_process({"sh", "-c", "exec \"$@\" >/dev/full", "sh", kFieldweaver}, s.dir.path);
    EXPECT_EQ(syntax.exit_code, 1);
    EXPECT_EQ(syntax.err, "fieldweaver: standard output: No space left on device\n");
}

// The helpers are the programs' own or none: a PATH that cannot name their
// directory faithfully stops the run before anything is touched.
TEST(HostileDirectory, HelperDirectoryThatPathCannotNameIsRefused) {
    ProgramTree tree;
    make_program_tree(&tree, kFieldweaver, "with:colon", {});
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    ScratchDir decoys;
    for (const char* name : {"gif2rgb", "raw2tiff", "del"})
        write_script(decoys / name, "#!/bin/sh\ntouch \"" + decoys.path + "/ran\"\n");
    ProcessResult r = s.run(tree.program, {"0", "0", "4", "4"}, {"PATH=" + decoys.path + ":/usr/bin:/bin"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fieldweaver: the helper directory " + tree.root +
                         "/bin/../libexec/frametools cannot be put on PATH: its name contains ':'\n");
    EXPECT_FALSE(file_exists(decoys / "ran"));
    EXPECT_EQ(s.files(), s.gifs_and({}));
}

// A helper killed outright (the OOM killer, a supervisor) cannot remove its
// temporary file; the program does.
TEST(HostileDirectory, WhatAKilledHelperLeftIsRemoved) {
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

// Reads a number a stub helper wrote, waiting for it to appear.
long wait_for_number(const std::string& path) {
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(path);
        long n = 0;
        if (in >> n) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Whether a process still runs (a zombie waiting to be reaped does not).
bool alive(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    return static_cast<bool>(in >> number >> name >> state) && state != "Z";
}

// SIGTERM to the program alone (kill PID, a supervisor) while a helper runs:
// the helper gets it too, and the run ends by the signal at once.
TEST(HostileDirectory, StopSentToTheProgramAloneReachesItsHelper) {
    for (int sig : {SIGTERM, SIGINT}) {
        ProgramTree tree;
        make_program_tree(&tree, kFieldweaver, "tree", {{"gif2rgb", "#!/bin/sh\necho $$ > started\nexec /bin/sleep 60\n"}});
        Sequence s;
        s.add_frames(0, 1, 8, 4);
        int pid = spawn_process({tree.program, "0", "0", "4", "4"}, s.dir.path);
        long helper = wait_for_number(s.dir / "started");
        ASSERT_GT(helper, 0);
        kill(pid, sig);
        Waited w = wait_process(pid, 20);
        EXPECT_FALSE(w.timed_out) << "the program waited for its helper";
        EXPECT_EQ(w.signal, sig);
        for (int i = 0; i < 200 && alive(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(alive(helper)) << "the helper outlived the run";
        std::remove((s.dir / "started").c_str());
        EXPECT_EQ(s.files(), s.gifs_and({}));
    }
}

// A run killed outright leaves its helper running: the directory stays
// locked until that helper has ended too.
TEST(HostileDirectory, LockHoldsWhileAnyProcessOfTheRunLives) {
    ProgramTree tree;
    make_program_tree(&tree, kFieldweaver, "tree", {{"raw2tiff", "#!/bin/sh\necho $$ > started\nexec /bin/sleep 60\n"}});
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    int pid = spawn_process({tree.program, "0", "0", "4", "4"}, s.dir.path);
    long helper = wait_for_number(s.dir / "started");
    ASSERT_GT(helper, 0);
    kill(pid, SIGKILL);
    wait_process(pid, 20);
    ProcessResult second = s.run(kFieldweaver, {"0", "0", "4", "4"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "fieldweaver: another run is using this directory\n");
    kill(static_cast<pid_t>(helper), SIGKILL);
    for (int i = 0; i < 200 && alive(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ProcessResult third = s.run(kFieldweaver, {"0", "0", "4", "4"});
    EXPECT_EQ(third.exit_code, 0) << third.err;
}

// A directory the program may write to but not read: the lock cannot be
// taken there, and the run must not go ahead without it.
TEST(HostileDirectory, LockThatCannotBeTakenStopsTheRun) {
    Sequence s;
    s.add_frames(0, 1, 8, 4);
    chmod(s.dir.path.c_str(), 0333);
    std::vector<std::string> argv = {kFieldweaver, "0", "0", "4", "4"};
    if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    ProcessResult r = run_process(argv, s.dir.path);
    chmod(s.dir.path.c_str(), 0755);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "fieldweaver: cannot lock this directory against a second run: Permission denied\n");
    EXPECT_EQ(s.files(), s.gifs_and({}));
}

// The TIFFs a run of the real helpers makes of the same GIFs, to compare with.
std::vector<std::vector<uint8_t>> clean_tiffs(const std::string& program, int frames,
                                              const std::vector<std::string>& args) {
    Sequence clean;
    clean.add_frames(0, frames - 1, 8, 4);
    EXPECT_EQ(clean.run(program, args).exit_code, 0);
    std::vector<std::vector<uint8_t>> tiffs;
    for (const std::string& name : clean.files())
        if (name.find(".tif") != std::string::npos) tiffs.push_back(read_bytes(clean.dir / name));
    return tiffs;
}

// The TIFFs' bytes; nothing for a name that is not a regular file (a FIFO
// left there would block the read).
std::vector<std::vector<uint8_t>> tiffs_of(const Sequence& s) {
    std::vector<std::vector<uint8_t>> tiffs;
    for (const std::string& name : s.files()) {
        struct stat st;
        if (name.find(".tif") == std::string::npos) continue;
        bool regular = lstat((s.dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        tiffs.push_back(regular ? read_bytes(s.dir / name) : std::vector<uint8_t>{});
    }
    return tiffs;
}

// Another user plants a FIFO at the name a helper is about to write (the
// raw file, the TIFF) at the moment the helper starts, and holds it open to
// read what comes: not a byte of the frame reaches it, nothing blocks, and
// the frame is made as if nothing had happened.
TEST(SharedDirectory, FifoPlantedAsAHelperStartsGetsNoByte) {
    if (as_another_user({"true"}).empty()) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* program;
        const char* helper;
        const char* output_argument;  // where the helper's output name is among its arguments
    } cases[] = {
        {kFramehalver, "gif2rgb", "$3"},
        {kFramehalver, "raw2tiff", "$4"},
        {kFieldweaver, "gif2rgb", "$3"},
        {kFieldweaver, "raw2tiff", "$4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ", " + c.helper);
        ScratchDir outside;
        ProgramTree tree;
        make_program_tree(&tree, c.program, "tree",
                          {{c.helper, std::string("#!/bin/sh\nPATH=/usr/bin:/bin\nout=") + c.output_argument +
                                          "\nmkfifo \"$out\" && chown 65534:65534 \"$out\"\nexec 3<>\"$out\"\n"
                                          "\"$0.real\" \"$@\"\nstatus=$?\ntimeout 0.2 cat <&3 >>" +
                                          outside / "leaked" + "\nexit $status\n"}});
        bool halver = c.program == kFramehalver;
        std::vector<std::string> args = {"0", halver ? "1" : "2", "4", halver ? "2" : "4"};
        Sequence s;
        s.add_frames(0, 3, 8, 4);
        ASSERT_EQ(chmod(s.dir.path.c_str(), 01777), 0);
        ProcessResult r = run_guarded(s, tree.program, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(outside / "leaked"), "");
        EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif", "im00001.tif"}));
        EXPECT_EQ(tiffs_of(s), clean_tiffs(c.program, 4, args));
    }
}

// Another user's file put at _tmp.ppm after the run wrote it (the inode
// number may well come back) is never written and converted as the next
// frame: it is reported and replaced by a file the run creates itself.
TEST(SharedDirectory, TemporaryFileOfAnotherUserIsNeverUsed) {
    if (as_another_user({"true"}).empty()) GTEST_SKIP() << "needs root to act as another user";
    ScratchDir outside;
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree",
                      {{"raw2tiff", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                    "[ \"$(stat -c %u _tmp.ppm)\" = 65534 ] && echo \"$4\" >>" +
                                        outside / "converted-a-foreign-file" +
                                        "\n\"$0.real\" \"$@\"\nstatus=$?\n"
                                        "rm _tmp.ppm; echo planted > _tmp.ppm; chown 65534:65534 _tmp.ppm\n"
                                        "exit $status\n"}});
    Sequence s;
    s.add_frames(0, 3, 8, 4);
    ASSERT_EQ(chmod(s.dir.path.c_str(), 01777), 0);
    std::vector<std::string> args = {"0", "3", "4", "2"};
    ProcessResult r = run_guarded(s, tree.program, args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(outside / "converted-a-foreign-file"), "");
    const std::string line =
        "framehalver: _tmp.ppm: a file of another user was in the way; removed this name (nothing it refers to was "
        "touched)\n";
    EXPECT_EQ(r.err, line + line + line) << r.err;  // before frames 1, 2 and 3
    EXPECT_EQ(s.files(), s.gifs_and({"im00000.tif", "im00001.tif", "im00002.tif", "im00003.tif"}));
    EXPECT_EQ(tiffs_of(s), clean_tiffs(kFramehalver, 4, args));
}

// In a shared (sticky) directory another user's _tmp.ppm cannot be removed:
// the frame is not converted, and says why, rather than written into a file
// that user can read and change.
TEST(SharedDirectory, TemporaryNameThatCannotBeHadFailsTheFrame) {
    std::vector<std::string> argv = as_another_user({kFramehalver, "0", "0", "4", "2"});
    if (argv.empty()) GTEST_SKIP() << "needs root to act as another user";
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ASSERT_EQ(chmod((s.dir / "im00000.gif").c_str(), 0644), 0);
    ASSERT_EQ(chmod(s.dir.path.c_str(), 01777), 0);
    write_file(s.dir / "_tmp.ppm", "root's");
    ASSERT_EQ(chmod((s.dir / "_tmp.ppm").c_str(), 0666), 0);
    ProcessResult r = run_process(argv, s.dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: _tmp.ppm: a file of another user is in the way and cannot be removed: "
                           "Operation not permitted\n"
                           "framehalver: _tmp.ppm: cannot write: Operation not permitted; im00000.tif not converted\n"))
        << r.err;
    EXPECT_EQ(read_file(s.dir / "_tmp.ppm"), "root's");
    EXPECT_EQ(s.files(), s.gifs_and({"_tmp.ppm"}));
}

// Standard output whose reader went away, with SIGPIPE as the run found it:
// by default the run stops as on Ctrl-C; ignored (trap '' PIPE, a daemon),
// the loss is reported once, the run goes on and ends with status 1.
TEST(LostOutput, ReaderThatWentAwayWithSigpipeIgnoredOrNot) {
    for (const char* program : {kFramehalver, kFieldweaver}) {
        for (bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(program) + (ignored ? ", SIGPIPE ignored" : ""));
            Sequence s;
            s.add_frames(0, 41, 8, 4);
            bool halver = program == kFramehalver;
            std::string script = std::string(ignored ? "trap '' PIPE; " : "") + "\"$@\" 2>" + (s.dir / "err") +
                                 " | head -c1 >/dev/null; echo ${PIPESTATUS[0]} >" + (s.dir / "status");
            ProcessResult r = run_process(
                {"bash", "-c", script, "bash", program, "0", "40", "4", halver ? "2" : "4"}, s.dir.path);
            ASSERT_EQ(r.exit_code, 0);
            std::string err = read_file(s.dir / "err"), status = read_file(s.dir / "status");
            std::remove((s.dir / "err").c_str());
            std::remove((s.dir / "status").c_str());
            std::string name = halver ? "framehalver" : "fieldweaver";
            if (ignored) {
                EXPECT_EQ(status, "1\n");
                EXPECT_EQ(err, name + ": standard output: Broken pipe\n");
                EXPECT_EQ(s.files().size(), 42u + (halver ? 41u : 21u));
            } else {
                EXPECT_EQ(status, "141\n");  // killed by SIGPIPE
                EXPECT_EQ(err, name + ": interrupted (Broken pipe); stopping\n");
            }
            size_t tiffs = 0;
            EXPECT_EQ(s.first_stray(0, 0, &tiffs), "");
        }
    }
}

// Where /proc cannot be read (a container, a sandbox) the program finds its
// own file, and so its helpers, from argv[0] as the shell found it, and
// never takes the helpers from PATH; where it cannot find its file at all,
// it says so and runs nothing.
TEST(HostileDirectory, HelpersAreTheProgramsOwnWithoutProc) {
    if (run_process({"unshare", "-m", "true"}, "").exit_code != 0) GTEST_SKIP() << "needs unshare -m";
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
                                {"PATH=" + tree.root + "/bin:" + decoys.path + ":/usr/bin:/bin"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(file_exists(decoys / "ran"));
        EXPECT_EQ(s.files(), s.gifs_and(c.exit_code == 0 ? std::vector<std::string>{"im00000.tif"}
                                                          : std::vector<std::string>{}));
    }
}

// A helper missing from the program's own helper directory is not found,
// rather than taken from PATH (Debian's unrelated raw2tiff, say).
TEST(HostileDirectory, HelperMissingFromItsDirectoryIsNotTakenFromPath) {
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree", {});
    std::remove((tree.root + "/libexec/frametools/raw2tiff").c_str());
    ScratchDir decoys;
    write_decoy(decoys.path, "raw2tiff", decoys / "ran");
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ProcessResult r = s.run(tree.program, {"0", "0", "4", "2"}, {"PATH=" + decoys.path + ":/usr/bin:/bin"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: raw2tiff -c packbits _tmp.ppm im00000.tif: command not found")) << r.err;
    EXPECT_FALSE(file_exists(decoys / "ran"));
}

// The work directory removed in the middle of a run (by the stand-in for
// gif2rgb here): one line says so, not a failure for every frame left.
TEST(HostileDirectory, WorkDirectoryRemovedDuringTheRunEndsItWithOneLine) {
    ProgramTree tree;
    make_program_tree(&tree, kFramehalver, "tree",
                      {{"gif2rgb", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                   "[ \"$3\" = im00002.raw ] && { rm -rf \"$(pwd)\"; exit 0; }\n"
                                   "exec \"$0.real\" \"$@\"\n"}});
    Sequence s;
    s.add_frames(0, 9, 8, 4);
    ProcessResult r = run_guarded(s, tree.program, {"0", "9", "4", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "framehalver: the work directory was removed during the run; stopping\n");
}

// A shell that cannot start (here: out of descriptors) exits with 127 like
// one that finds no command: the message must not say "not found".
TEST(HostileDirectory, ShellThatCannotStartIsNotACommandNotFound) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    // Descriptors 0 to 2, then the run's lock: the shell finds no descriptor
    // left to load its C library with.
    ProcessResult r = run_process({"bash", "-c", "for fd in {3..20}; do eval \"exec $fd>&-\"; done; "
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
