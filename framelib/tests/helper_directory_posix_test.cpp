// Where the helpers are found on POSIX: the program's own file from argv[0]
// (needs symbolic links and an executable script).
#include "helper_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

// Without /proc the program's file is found from argv[0] as a shell found
// it: a path, or a bare name on PATH.
TEST(HelperDirectory, ProgramFileFromArgv0) {
    ScratchDir dir;
    write_script(dir / "tool", "#!/bin/sh\n");
    write_file(dir / "data", "not a program");
    ASSERT_EQ(symlink((dir / "tool").c_str(), (dir / "link").c_str()), 0);
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ("/nonexistent:" + dir.path).c_str(), 1);
    EXPECT_EQ(program_file_from_argv0((dir / "tool").c_str()), dir / "tool");
    EXPECT_EQ(program_file_from_argv0((dir / "link").c_str()), dir / "tool");  // links resolved
    EXPECT_EQ(program_file_from_argv0("tool"), dir / "tool");
    EXPECT_EQ(program_file_from_argv0("data"), "");  // not executable
    EXPECT_EQ(program_file_from_argv0("no-such-tool"), "");
    EXPECT_EQ(program_file_from_argv0(""), "");
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
