// The programs in a work directory that others can write to (a scratch
// area, a spool, /tmp): whatever is put under the names a run chooses, or
// where a GIF should be, the run goes through or says why, nothing blocks,
// nothing outside the directory is touched through it, and another user's
// files and FIFOs get nothing of a frame.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runs.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Something planted under a name the run chooses, for each thing that can
// sit there: the run goes through, reports it, and leaves what lies outside
// the directory exactly as it was.
TEST(SharedDirectory, PlantedNamesNeverLeadOutsideTheDirectory) {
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
        ProcessResult r = s.run(c.program, {"0", halver ? "1" : "0", "4", halver ? "2" : "4"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_TRUE(has(r.err, c.reported)) << r.err;
        struct stat st;
        ASSERT_EQ(stat(victim.c_str(), &st), 0);
        EXPECT_EQ(read_file(victim), "keep");
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(file_exists(outside / "created"));
        std::vector<std::string> tiffs = {"im00000.tif"};
        if (halver) tiffs.push_back("im00001.tif");
        EXPECT_EQ(s.files(), s.gifs_and(tiffs));
    }
}

// A FIFO where a GIF should be would block the decoder forever.
TEST(SharedDirectory, FifoInsteadOfAGifIsRefusedWithoutBlocking) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ASSERT_EQ(mkfifo((s.dir / "im00001.gif").c_str(), 0644), 0);
    ProcessResult r = s.run(kFramehalver, {"0", "1", "4", "2"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "gif2rgb: im00001.gif: ")) << r.err;
    EXPECT_TRUE(has(r.err, "framehalver: gif2rgb -1 -o im00001.raw im00001.gif: exited with status 1")) << r.err;
}

// del deletes files only, as the Windows interpreter's built-in does.
TEST(SharedDirectory, DirectoryUnderARawNameIsNotRemoved) {
    Sequence s;
    s.add_frames(0, 0, 8, 4);
    ASSERT_EQ(mkdir((s.dir / "im00000.raw").c_str(), 0755), 0);
    ProcessResult r = s.run(kFramehalver, {"0", "0", "4", "2"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "framehalver: del im00000.raw: exited with status 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "del: im00000.raw: Is a directory\n")) << r.err;
    EXPECT_TRUE(file_exists(s.dir / "im00000.raw"));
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
        ProcessResult r = s.run(tree.program, args);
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
    ProcessResult r = s.run(tree.program, args);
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

}  // namespace
