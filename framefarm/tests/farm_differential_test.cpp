// framefarm against the serial program, which is its oracle: for every
// directory and argument list, the same files, standard output, standard
// error and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "farm_cases.h"

namespace {

// Builds the case twice, runs the program in one directory and framefarm
// (through the engine) in the other, and says what differs ("" for nothing).
std::string compare_runs(const FarmCase& c, const std::string& engine) {
    std::string d;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ScratchDir serial_root, farm_root;
        Outcome serial = run_serial(c, build_case(c, serial_root.path));
        Outcome farm = run_farm(c, build_case(c, farm_root.path), engine_options(engine));
        d = difference(serial, farm);
        if (d.empty() || !(process_start_flaked(serial.err) || process_start_flaked(farm.err))) break;
    }
    return d;
}

// How many random cases an engine gets by default: a Slurm array takes a
// second or two to come and go.
int random_cases_for(const std::string& engine) {
    return engine == "local" ? kDefaultRandomCases : engine == "parallel" ? 10 : 6;
}

FarmCase halver(int first, int last, std::map<int64_t, Gif> odd, int shard_size) {
    FarmCase c;
    c.program = "framehalver";
    c.args = {std::to_string(first), std::to_string(last), "8", "4"};
    c.lo = first;
    c.hi = last;
    c.gif_width = 16;
    c.gif_height = 8;
    c.odd = odd;
    c.options = {"-j", "2", "--shard-size", std::to_string(shard_size)};
    return c;
}

// Frames [from, to] missing.
std::map<int64_t, Gif> missing(int from, int to) {
    std::map<int64_t, Gif> odd;
    for (int n = from; n <= to; ++n) odd[n] = Gif::Missing;
    return odd;
}

FarmCase weaver(int first, int last, std::map<int64_t, Gif> odd, int shard_size) {
    FarmCase c = halver(first, last + 1, odd, shard_size);
    c.program = "fieldweaver";
    c.args = {std::to_string(first), std::to_string(last), "8", "4"};
    c.gif_height = 4;
    return c;
}

TEST(FarmDifferential, CasesThatMatter) {
    struct Named {
        const char* what;
        FarmCase c;
        bool program_itself = false;  // framefarm lets the program do it: no engine at work
    };
    FarmCase planted_ppm = halver(0, 20, {}, 4);
    planted_ppm.planted = {"_tmp.ppm"};
    FarmCase stale_raw = weaver(0, 20, {}, 3);
    stale_raw.planted = {"im00007.raw"};
    FarmCase tiff_directory = halver(0, 20, {}, 4);
    tiff_directory.planted = {"dir:im00009.tif"};
    FarmCase old_tiffs = halver(0, 20, {{9, Gif::Truncated}}, 4);
    old_tiffs.old_tiffs = {8, 9, 10};
    FarmCase bad_arguments = halver(0, 5, {}, 2);
    bad_arguments.args = {"x", "3"};
    FarmCase extra_argument = halver(0, 5, {}, 2);
    extra_argument.args = {"0", "5", "8", "4", "shot/"};
    FarmCase empty_range = weaver(0, 5, {}, 2);
    empty_range.args = {"5", "4"};
    FarmCase syntax = halver(0, 5, {}, 2);
    syntax.args = {"3"};
    std::map<int64_t, Gif> all_small;
    for (int n = 0; n <= 23; ++n) all_small[n] = n == 9 ? Gif::Good : Gif::WrongSize;
    Named cases[] = {
        {"GIFs of the wrong size all along, one of the right size among them", halver(0, 23, all_small, 4)},
        {"a missing frame at a shard's start", halver(0, 23, {{8, Gif::Missing}}, 4)},
        {"missing frames just before a shard's start", halver(0, 23, {{6, Gif::Missing}, {7, Gif::Missing}}, 4)},
        {"truncated and empty GIFs at shard starts", halver(-2, 21, {{2, Gif::Truncated}, {6, Gif::Empty}}, 4)},
        {"a long run of missing frames", halver(0, 39, missing(5, 19), 2)},
        {"no picture before a shard: black", halver(0, 11, missing(0, 4), 2)},
        {"a wrong size at a shard's start, smaller: part of the buffer kept", halver(0, 15, {{4, Gif::WrongSize}}, 4)},
        {"other shapes in several shards: the size hint once",
         halver(0, 23, {{5, Gif::OtherShape}, {13, Gif::OtherShape}, {20, Gif::OtherShape}}, 4)},
        {"GIFs through links, dangling ones, FIFOs and directories",
         halver(0, 19,
                {{3, Gif::Linked}, {4, Gif::LinkedRelative}, {8, Gif::Dangling}, {12, Gif::Fifo}, {16, Gif::Directory}},
                4)},
        {"directories at GIFs' names", halver(0, 19, {{4, Gif::Directory}, {16, Gif::Directory}}, 4)},
        {"pairs across zero: -1 and 1 both make im00000.tif", weaver(-7, 9, {}, 1)},
        {"a missing second field at a shard's start", weaver(0, 24, {{7, Gif::Missing}, {13, Gif::Truncated}}, 2)},
        {"fields missing from the start", weaver(-3, 15, {{-3, Gif::Missing}, {-1, Gif::Missing}}, 2)},
        {"_tmp.ppm planted: the program does it all", planted_ppm, true},
        {"a stale raw file", stale_raw, true},
        {"a directory at a TIFF's name", tiff_directory, true},
        {"TIFFs of an earlier run, one not remade", old_tiffs},
        {"an argument that is no number", bad_arguments, true},
        {"an extra argument", extra_argument, true},
        {"a range without a pair", empty_range, true},
        {"the syntax message", syntax, true},
    };
    for (const std::string& engine : engines_to_test()) {
        for (const Named& n : cases) {
            if (n.program_itself && engine != "local") continue;
            if (!n.c.can_build()) continue;  // GIFs of kinds this platform cannot make
            SCOPED_TRACE(engine + ": " + n.what);
            std::string d = compare_runs(n.c, engine);
            EXPECT_EQ(d, "") << n.c.describe();
        }
    }
}

// The progress line, asked for where standard error is no terminal: it
// goes to standard error only, and is erased before every line the program
// says, so that taking it out leaves exactly the serial run's lines.
TEST(FarmDifferential, ProgressLineLeavesTheProgramsLinesAsTheyAre) {
    FarmCase c = halver(0, 39, {{5, Gif::Missing}, {17, Gif::Truncated}, {30, Gif::OtherShape}}, 4);
    ScratchDir serial_root, farm_root;
    Outcome serial = run_serial(c, build_case(c, serial_root.path));
    Outcome farm = run_farm(c, build_case(c, farm_root.path), {"--progress"});
    std::string err = std::regex_replace(farm.err, std::regex("framefarm: [0-9]+/40 frames[^\r\n]*"), "");
    err = std::regex_replace(err, std::regex("\r +\r"), "");
    EXPECT_NE(err, farm.err) << "no progress line was shown";
    farm.err = err;
    EXPECT_EQ(difference(serial, farm), "");
}

// Random cases through each engine: FRAMEFARM_CASES of them (by default
// 25 locally, fewer under Wine and through the schedulers), from FRAMEFARM_SEED on
// (default 1); a case that differs is printed with its engine and seed,
// which FRAMEFARM_ENGINES, FRAMEFARM_SEED and FRAMEFARM_CASES=1 run again.
TEST(FarmDifferential, RandomCases) {
    const char* count_text = std::getenv("FRAMEFARM_CASES");
    const char* seed_text = std::getenv("FRAMEFARM_SEED");
    uint32_t first_seed = seed_text ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 1;
    for (const std::string& engine : engines_to_test()) {
        int count = count_text ? std::atoi(count_text) : random_cases_for(engine);
        for (uint32_t seed = first_seed; seed < first_seed + static_cast<uint32_t>(count); ++seed) {
            FarmCase c = random_case(seed);
            std::string d = compare_runs(c, engine);
            EXPECT_EQ(d, "") << "engine " << engine << ", seed " << seed << ": " << c.describe();
        }
    }
}

}  // namespace
