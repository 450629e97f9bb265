// The thousand-frame runs: nothing left behind, no descriptor left open,
// memory that stays flat. They carry the ctest label "long" (ctest -LE long
// leaves them out).
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_runs.h"

namespace {

// A thousand frames: nothing left behind but GIFs and TIFFs, no descriptor
// that is not closed, and memory that does not grow with the frame count.
TEST(LongRun, ThousandFramesLeaveNothingAndStayFlat) {
    struct Case {
        const char* program;
        int out_w, out_h, gif_w, gif_h;
    } cases[] = {
        {kFramehalver, 2, 2, 4, 4},
        {kFieldweaver, 2, 2, 4, 2},
    };
    for (const Case& c : cases) {
        Sequence s;
        s.add_frames(0, 999, c.gif_w, c.gif_h);
        bool halver = c.program == kFramehalver;
        std::string last = halver ? "999" : "998";
        std::string w = std::to_string(c.out_w), h = std::to_string(c.out_h);

        int pid = spawn_process({c.program, "0", halver ? "9" : "18", w, h}, s.dir.path);
        Waited short_run = wait_process(pid, 60);
        ASSERT_EQ(short_run.exit_code, 0);

        pid = spawn_process({c.program, "0", last, w, h}, s.dir.path);
        ASSERT_GT(pid, 0);
        // Descriptors, sampled while the program runs: whatever it inherited
        // (the first sample may come before it takes its lock), its lock, and
        // at most one file it is reading or writing.
        std::string proc = "/proc/" + std::to_string(pid);
        size_t first = 0, most = 0;
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            char exe[4096] = "";
            ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
            if (n > 0 && std::string(exe, static_cast<size_t>(n)) == c.program) {
                size_t count = 0;
                if (DIR* dir = opendir((proc + "/fd").c_str())) {
                    while (dirent* e = readdir(dir))
                        if (e->d_name[0] != '.') ++count;
                    closedir(dir);
                }
                if (first == 0) first = count;
                most = std::max(most, count);
            }
            // Look without reaping, so that /proc stays the program's until the end.
            siginfo_t info;
            info.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(600)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Waited long_run = wait_process(pid, 60);
        ASSERT_EQ(long_run.exit_code, 0) << c.program;
        ASSERT_GT(first, 0u);
        EXPECT_LE(most, first + 2) << c.program << ": descriptors pile up";
        EXPECT_LT(long_run.max_rss_kib, short_run.max_rss_kib + 2048) << c.program << ": memory grows with the run";
        EXPECT_EQ(s.first_stray(c.out_w, 2 * c.out_h / (halver ? 2 : 1)), "");
        EXPECT_EQ(s.files().size(), halver ? 2000u : 1500u) << c.program;
    }
}

}  // namespace
