// The run's own names on POSIX: links, FIFOs and second names are refused
// or described, never followed or blocked on. (POSIX only: the planted
// kinds are made with symlink, link and mkfifo.)
#include "work_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_support.h"

namespace {

// Makes the name in dir as the given kind, always next to a file "target" holding 1 2 3; with
// second_name, a regular file is a hard link to target. A case that follows the link or writes
// through the other name would then change target, and the test would see it.
void plant(const ScratchDir& dir, const std::string& name, FileKind kind, bool second_name) {
    std::string path = dir / name;
    write_bytes(dir / "target", {1, 2, 3});
    switch (kind) {
        case FileKind::Regular:
            if (second_name)
                ASSERT_EQ(link((dir / "target").c_str(), path.c_str()), 0);
            else
                write_bytes(path, {4, 5, 6});
            break;
        case FileKind::Symlink: ASSERT_EQ(symlink((dir / "target").c_str(), path.c_str()), 0); break;
        case FileKind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
        case FileKind::Directory: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
        // A FileKind with no branch here fails the test.
        default: FAIL();
    }
}

TEST(WorkFiles, OnlyTheRunsOwnRegularFileIsOpened) {
    // The error's code for open_for_reading and open_for_rewrite; 0 when they
    // open it.
    struct Case {
        const char* what;
        FileKind kind;
        bool second_name;
        int read_errno, rewrite_errno;
    } cases[] = {
        {"regular file", FileKind::Regular, false, 0, 0},
        {"second name", FileKind::Regular, true, 0, EMLINK},
        {"symbolic link", FileKind::Symlink, false, ELOOP, ELOOP},
        {"FIFO", FileKind::Fifo, false, EINVAL, ENXIO},  // without blocking on a missing writer or reader
        {"directory", FileKind::Directory, false, EINVAL, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        plant(dir, "name", c.kind, c.second_name);
        std::string path = dir / "name";
        FileProbe probe;
        ToolError error{};
        // probe_file reports the kind and succeeds for every planted kind; links counts the names
        // of a regular file, so a hard link shows more than one.
        ASSERT_EQ(probe_file(path.c_str(), &probe, &error), 0);
        EXPECT_EQ(probe.kind, c.kind);
        if (c.kind == FileKind::Regular) {
            EXPECT_EQ(probe.links > 1, c.second_name);
        }
        for (int rewrite = 0; rewrite < 2; ++rewrite) {
            error = ToolError{};
            // rewrite 0 tries open_for_reading and 1 tries open_for_rewrite; a file that opens is
            // closed at once, a refusal must carry the errno the table gives.
            FILE* file = rewrite ? open_for_rewrite(path.c_str(), &error) : open_for_reading(path.c_str(), &error);
            int expected = rewrite ? c.rewrite_errno : c.read_errno;
            EXPECT_EQ(file != nullptr, expected == 0) << (rewrite ? "rewrite" : "read");
            if (file)
                std::fclose(file);
            else
                EXPECT_EQ(error.code, expected) << (rewrite ? "rewrite" : "read");
        }
        EXPECT_EQ(read_bytes(dir / "target"), std::vector<uint8_t>({1, 2, 3})) << "the target was touched";
        // remove_name drops only the name, not what a link points to or the other name of the
        // inode, so target survives.
        if (c.kind == FileKind::Symlink || c.kind == FileKind::Fifo || c.second_name) {
            EXPECT_EQ(remove_name(path.c_str(), &error), 0);
            EXPECT_EQ(probe_file(path.c_str(), &probe, &error), 0);
            EXPECT_EQ(probe.kind, FileKind::Missing);
            EXPECT_TRUE(file_exists(dir / "target"));
        }
    }
    ScratchDir dir;
    mkdir((dir / "d").c_str(), 0755);
    ToolError error;
    EXPECT_EQ(remove_name((dir / "d").c_str(), &error), -1) << "a directory is not a name to remove";
}

// The run's own file is written over in place while it is the one the run
// created; any other file at the name, even with the same inode number,
// is dropped and a new one made, never opened.
TEST(WorkFiles, OwnFileIsReusedOnlyWhileItIsTheSameFile) {
    ScratchDir dir;
    std::string path = dir / "own";
    FileProbe own{};
    ToolError error{};
    // open_own_file creates the file and records in own what it made; later calls compare the name
    // against that record.
    FILE* first = open_own_file(path.c_str(), &own, &error);
    ASSERT_NE(first, nullptr);
    std::fputs("first", first);
    std::fclose(first);
    const FileProbe created = own;
    EXPECT_EQ(created.kind, FileKind::Regular);

    FILE* again = open_own_file(path.c_str(), &own, &error);  // in place: the same file
    ASSERT_NE(again, nullptr);
    std::fclose(again);
    // Reuse in place keeps the inode recorded in own.
    EXPECT_EQ(own.inode, created.inode);
    EXPECT_EQ(read_file(path), "first") << "opened in place, not emptied";

    // What another program may have put at the name since: never written.
    struct Case {
        const char* what;
        bool needs_another_user;
        void (*swap)(const std::string& path, const std::string& dir);
    } cases[] = {
        {"a second name", false,
         [](const std::string& p, const std::string& d) { link(p.c_str(), (d + "/keep").c_str()); }},
        {"a link", false,
         [](const std::string& p, const std::string& d) {
             unlink(p.c_str());
             write_file(d + "/target", "target");
             symlink((d + "/target").c_str(), p.c_str());
         }},
        // The same inode number is likely to come back for the new file.
        {"a file of another user", true,
         [](const std::string& p, const std::string&) {
             unlink(p.c_str());
             write_file(p, "other");
             chown(p.c_str(), kAnotherUserId, kAnotherUserId);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving the file to another user needs root, so that case is skipped otherwise.
        if (c.needs_another_user && geteuid() != 0) continue;
        c.swap(path, dir.path);
        // Each time the name no longer holds the run's own file, so open_own_file must drop the
        // name, create a fresh file and update own, without writing to keep or target.
        FILE* file = open_own_file(path.c_str(), &own, &error);
        ASSERT_NE(file, nullptr);
        std::fputs("new", file);
        // cut_at_position trims the file at the write position, leaving exactly "new".
        EXPECT_EQ(cut_at_position(file, &error), 0);
        std::fclose(file);
        FileProbe now;
        ASSERT_EQ(probe_file(path.c_str(), &now, &error), 0);
        EXPECT_EQ(now.kind, FileKind::Regular);
        EXPECT_EQ(now.links, 1);
        EXPECT_TRUE(now.owned);
        // own was updated by the call, so this compares against the inode of the new file.
        EXPECT_EQ(now.inode, own.inode);
        EXPECT_EQ(read_file(path), "new");
    }
    // The displaced second name still holds "first", and the link's target was never written.
    EXPECT_EQ(read_file(dir / "keep"), "first");
    EXPECT_EQ(read_file(dir / "target"), "target");

    mkdir((dir / "d").c_str(), 0755);
    FileProbe none{};
    EXPECT_EQ(open_own_file((dir / "d").c_str(), &none, &error), nullptr);
    // A directory at the name is neither reused nor dropped: open_own_file returns null with
    // EISDIR.
    EXPECT_EQ(error.code, EISDIR);
}

TEST(WorkFiles, HelperLeftoversOfExactlyThePatternGo) {
    ScratchDir dir;
    const char* names[] = {".im00001.tif.Ab12Cd", ".im00001.tif.Ab12C", ".im00001.tif.Ab12Cde",
                           ".im00002.tif.Ab12Cd", "im00001.tif",        ".im00001.tifXAb12Cd"};
    for (const char* n : names) write_bytes(dir / n, {1});
    // This directory has six characters after the dot like a leftover, but it must be kept.
    mkdir((dir / ".im00001.tif.dir123").c_str(), 0755);
    std::string cwd(4096, '\0');
    ASSERT_NE(getcwd(&cwd[0], cwd.size()), nullptr);
    // remove_helper_leftovers works on the current directory, so the test moves into dir and back
    // again.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    remove_helper_leftovers("im00001.tif");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    // Only ".im00001.tif.Ab12Cd" is gone; each near miss and the directory remain.
    EXPECT_EQ(list_dir(dir.path),
              std::vector<std::string>({".im00001.tif.Ab12C", ".im00001.tif.Ab12Cde", ".im00001.tif.dir123",
                                        ".im00001.tifXAb12Cd", ".im00002.tif.Ab12Cd", "im00001.tif"}));
}

}  // namespace
