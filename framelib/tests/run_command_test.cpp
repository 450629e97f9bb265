// Commands on every platform: a command's status, as run_command returns it
// and describe_command_outcome tells it. The interpreter's own statuses are
// in run_command_posix_test.cpp and run_command_win32_test.cpp.
#include "run_command.h"

#include <gtest/gtest.h>

#include "command_for_tests.h"

namespace {

TEST(RunCommand, StatusFollowsTheCommand) {
    EXPECT_EQ(run_command("exit %d", 0), 0);
    EXPECT_EQ(run_command("exit %d", 3), -1);
    EXPECT_EQ(last_command_outcome()->exit_status, 3);
    char text[TEXT_BUFFER_SIZE];
    describe_command_outcome(last_command_outcome(), text);
    EXPECT_STREQ(text, "exited with status 3");
}

}  // namespace
