// framefarm's engines when their scheduler is not there or refuses the job:
// PATH without it, and (where a Slurm cluster answers) a partition it has
// not got.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "farm_cases.h"

namespace {

// One line that names the command and says why, status 1, and the frame
// directory as it was.
TEST(FarmEngines, MissingOrRefusingSchedulerChangesNothing) {
    FarmCase c;
    c.program = "framehalver";
    c.args = {"0", "11", "8", "4"};
    c.lo = 0;
    c.hi = 11;
    c.options = {"-j", "2", "--shard-size", "4"};
    struct Try {
        const char* what;
        std::vector<std::string> engine;
        std::string path;     // PATH for framefarm; "": as it is
        const char* command;  // the command its line names
        bool needs_cluster;
    } tries[] = {
        {"no parallel on PATH", {"--engine", "parallel"}, "/nonexistent", "parallel", false},
        {"no Slurm on PATH", {"--engine", "slurm"}, "/nonexistent", "scontrol", false},
        {"a partition Slurm has not got",
         {"--engine", "slurm", "--partition", "no-such-partition"},
         "",
         "sbatch",
         true},
    };
    std::vector<std::string> engines = engines_to_test();
    bool cluster = false;
    for (const std::string& e : engines) cluster |= e == "slurm";
    for (const Try& t : tries) {
        if (t.needs_cluster && !cluster) continue;
        SCOPED_TRACE(t.what);
        ScratchDir root;
        std::string dir = build_case(c, root.path);
        std::map<std::string, std::string> before = directory_content(dir);
        ProcessLaunch launch;
        launch.argv = farm_command(kFramefarmPath, c, t.engine);
        launch.cwd = dir;
        launch.timeout_seconds = 120;
        if (!t.path.empty()) launch.env = {"PATH=" + t.path};
        ProcessResult r = run_process(launch);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("framefarm: ") + t.command, 0), 0u) << r.err;
        std::map<std::string, std::string> after = directory_content(dir);
        std::string names;
        for (const auto& f : after) names += f.first + " ";
        EXPECT_TRUE(after == before) << "left: " << names;
    }
}

}  // namespace
