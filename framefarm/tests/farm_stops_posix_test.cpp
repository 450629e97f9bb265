// framefarm stopped and resumed, its lock, and shards whose program dies:
// POSIX signals, process groups and stand-in programs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "farm_cases.h"

namespace fs = std::filesystem;

namespace {

FarmCase long_case(const std::string& program) {
    FarmCase c;
    c.program = program;
    bool weaver = program == "fieldweaver";
    c.args = {"0", weaver ? "118" : "59", "40", "30"};
    c.lo = 0;
    c.hi = weaver ? 119 : 59;
    c.gif_width = 80;
    c.gif_height = weaver ? 30 : 60;
    c.odd = {{13, Gif::Missing}, {24, Gif::Truncated}, {41, Gif::Missing}};
    c.options = {"-j", "2", "--shard-size", "4"};
    return c;
}

// Ctrl-C (SIGINT to framefarm's process group, as a terminal sends it),
// SIGTERM and SIGHUP at moments through the run: framefarm dies by the
// signal, leaves only GIFs, whole TIFFs and its state, and --resume then
// gives exactly the serial run's result, its whole output included.
TEST(FarmStops, StoppedThenResumedGivesTheSerialResult) {
    struct Stop {
        const char* program;
        int signal_number;
        bool to_group;
        int after_ms;
    } stops[] = {
        {"framehalver", SIGINT, true, 60},   {"framehalver", SIGTERM, false, 250}, {"fieldweaver", SIGINT, true, 150},
        {"fieldweaver", SIGHUP, false, 400}, {"framehalver", SIGINT, true, 600},
    };
    for (const std::string& engine : engines_to_test()) {
        for (const Stop& s : stops) {
            SCOPED_TRACE(engine + ": " + s.program + " stopped after " + std::to_string(s.after_ms) + " ms");
            FarmCase c = long_case(s.program);
            // A Slurm task is seconds away: stop it once it runs.
            int after_ms = engine == "slurm" ? 1500 + s.after_ms : s.after_ms;
            ScratchDir serial_root, farm_root;
            Outcome serial = run_serial(c, build_case(c, serial_root.path));
            std::string dir = build_case(c, farm_root.path);
            int pid = spawn_process(farm_command(kFramefarmPath, c, engine_options(engine)), dir);
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
            kill(s.to_group ? -pid : pid, s.signal_number);
            Waited w = wait_process(pid, 60);
            ASSERT_FALSE(w.timed_out) << "framefarm did not stop";
            if (w.signal == 0) continue;  // finished before the stop came: nothing to resume
            EXPECT_EQ(w.signal, s.signal_number);
            expect_stopped_directory(dir);
            std::vector<std::string> resume = {"--resume"};
            for (const std::string& o : engine_options(engine)) resume.push_back(o);
            Outcome resumed = run_farm(c, dir, resume);
            EXPECT_EQ(difference(serial, resumed), "") << c.describe();
            if (engine != "local") break;  // the schedulers' stops take seconds: one each
        }
    }
}

// A stopped run is resumed only with its own arguments and inputs.
TEST(FarmStops, ResumeRefusesOtherArgumentsAndChangedGifs) {
    FarmCase c = long_case("framehalver");
    ScratchDir root;
    std::string dir = build_case(c, root.path);
    int pid = spawn_process(farm_command(kFramefarmPath, c), dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(-pid, SIGINT);
    Waited w = wait_process(pid, 30);
    if (w.signal == 0) GTEST_SKIP() << "the run ended before it could be stopped";

    FarmCase other = c;
    other.args[1] = "58";
    Outcome refused = run_farm(other, dir, {"--resume"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "framefarm: the stopped run here is 'framehalver 0 59 40 30'; --resume takes the same "
                           "arguments\n");
    EXPECT_EQ(refused.out, "");

    write_file(dir + "/im00030.gif", read_file(dir + "/im00031.gif"));  // another picture: its size or time changes
    Outcome changed = run_farm(c, dir, {"--resume"});
    EXPECT_EQ(changed.exit_code, 1);
    EXPECT_EQ(changed.err.rfind("framefarm: im00030.gif changed since the run was stopped; run it anew without "
                                "--resume",
                                0),
              0u)
        << changed.err;

    // Anew, the run replaces the stopped one's state.
    Outcome fresh = run_farm(c, dir);
    for (const auto& f : fresh.files) EXPECT_FALSE(is_state_dir(f.first)) << f.first;
}

// framefarm holds the frame directory's lock for its whole life, as a
// serial run does.
TEST(FarmStops, OneRunPerDirectory) {
    FarmCase c = long_case("framehalver");
    ScratchDir root;
    std::string dir = build_case(c, root.path);
    int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    Outcome refused = run_farm(c, dir);
    close(lock);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "framefarm: another run is using this directory\n");
    EXPECT_EQ(refused.out, "");

    int pid = spawn_process(farm_command(kFramefarmPath, c), dir);
    bool started = false;
    for (int i = 0; i < 400 && !started; ++i) {
        for (const std::string& name : list_dir(dir)) started |= is_state_dir(name);
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProcessResult beside = run_process({program_path("framehalver"), "0", "3", "40", "30"}, dir);
    Waited w = wait_process(pid, 60);
    if (!started) GTEST_SKIP() << "the run ended before a second one could be started beside it";
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_EQ(beside.err, "framehalver: another run is using this directory\n");
    EXPECT_EQ(w.exit_code, 1);  // the missing and truncated GIFs
}

// A copy of framefarm with a stand-in for framehalver beside it, which
// runs the real one but dies outright as its first `deaths` runs start.
std::string tree_with_dying_program(const ScratchDir& tree, int deaths) {
    fs::create_directories(tree.path + "/bin");
    fs::copy_file(kFramefarmPath, tree.path + "/bin/framefarm");
    write_file(tree.path + "/count", "");
    // The run after a death takes its time, longer than a scheduler's look
    // at its tasks: the retry must not be taken for the failure it retries.
    write_script(tree.path + "/bin/framehalver", "#!/bin/sh\n"
                                                 "n=$(wc -l < '" +
                                                     tree.path +
                                                     "/count')\n"
                                                     "if [ \"$n\" -lt " +
                                                     std::to_string(deaths) + " ]; then echo x >> '" + tree.path +
                                                     "/count'; touch '" + tree.path +
                                                     "/died'; kill -KILL $$; fi\n"
                                                     "if rm '" +
                                                     tree.path +
                                                     "/died' 2>/dev/null; then sleep 2.5; fi\n"
                                                     "exec '" +
                                                     program_path("framehalver") + "' \"$@\"\n");
    return tree.path + "/bin/framefarm";
}

// A shard whose program dies (killed, out of memory) is tried again, a
// bounded number of times; the result is still the serial run's. One that
// keeps dying stops the run with one line; what is done stays.
TEST(FarmStops, ShardWhoseProgramDiesIsTriedAgain) {
    for (const std::string& engine : engines_to_test()) {
        for (int deaths : {2, 1000}) {
            SCOPED_TRACE(engine + (deaths > 2 ? ", always dying" : ", dying twice"));
            FarmCase c = long_case("framehalver");
            c.args[1] = "23";
            ScratchDir serial_root, farm_root, tree;
            Outcome serial = run_serial(c, build_case(c, serial_root.path));
            std::string farm = tree_with_dying_program(tree, deaths);
            std::string dir = build_case(c, farm_root.path);
            Outcome farm_outcome = run_outcome(farm_command(farm, c, engine_options(engine)), dir);
            if (deaths == 2) {
                EXPECT_EQ(difference(serial, farm_outcome), "");
                EXPECT_GE(read_file(tree.path + "/count").size(), 4u) << "the program did not die twice";
            } else {
                EXPECT_EQ(farm_outcome.exit_code, 1);
                EXPECT_EQ(farm_outcome.out, "");
                EXPECT_TRUE(std::regex_search(farm_outcome.err,
                                              std::regex("^framefarm: shard [0-9]+ \\(frames [0-9]+ to [0-9]+\\) "
                                                         "failed.*; what is done stays for framefarm --resume "
                                                         "framehalver 0 23 40 30\n$")))
                    << farm_outcome.err;
                expect_stopped_directory(dir);
            }
        }
    }
}

}  // namespace
