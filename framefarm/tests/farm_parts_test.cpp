// framefarm's parts alone: the marked output cut into frames, the plan
// kept in the state (and refused when it does not read), the shards' cuts,
// a worker's links to the frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "farm_files.h"
#include "farm_plan.h"
#include "marked_output.h"
#include "test_support.h"

namespace {

// The mark byte that opens every marker line; each test stream below is built by putting it before
// a marker such as "frame 4 0".
const std::string M(1, '\x1e');

// Both streams carry the same frame marks, and the parser must cut them into one unit per frame,
// pairing each frame's standard output with its standard error.
TEST(MarkedOutput, CutIntoTheFramesThatWroteIt) {
    // fieldweaver's convert line has no line end: the next mark follows it.
    std::string out = M + "frame 4 0\n\n00004 == a\nraw2tiff x" + M + "frame 6 1\r\n\n00006 == b\nraw2tiff y" + M +
                      "end 1\n";
    // Traced through the expectations: "read 96 96" fills units[0].replaced, the 1 in "frame 6 1"
    // becomes failures_before, "end 1" gives failures_at_end and "done 2" gives failures_in_all.
    std::string err = M + "frame 4 0\n" + M + "read 96 96\n" + M + "frame 6 1\r\nfieldweaver: im00007.gif: missing\n" +
                      M + "once\r\nfor 8 x 4 GIFs: ...\r\n" + M + "read 48 0\n" + M + "end 1\n" + M + "done 2\n";
    MarkedRun run;
    ToolError error;
    // parse_marked_run returns 0 on success and -1 on failure, with the reason in error.
    ASSERT_EQ(parse_marked_run(out, err, &run, &error), 0) << error.reason;
    ASSERT_EQ(run.units.size(), 2u);
    EXPECT_EQ(run.units[0].frame, 4);
    EXPECT_EQ(run.units[0].replaced, (std::vector<int64_t>{96, 96}));
    // A unit's output runs from its mark line's end to the next mark, so the unterminated
    // "raw2tiff x" is kept as it is.
    EXPECT_EQ(run.units[0].out, "\n00004 == a\nraw2tiff x");
    // Frame 4's standard error held only marks, so nothing is left for it.
    EXPECT_EQ(run.units[0].err, "");
    EXPECT_EQ(run.units[1].failures_before, 1);
    EXPECT_EQ(run.units[1].replaced, (std::vector<int64_t>{48, 0}));
    // The once mark stays in the unit's error text, with its own line end dropped, so that
    // printing can decide later whether to show what follows it.
    EXPECT_EQ(run.units[1].err,
              "fieldweaver: im00007.gif: missing\n" + std::string(kOnceMark) + "for 8 x 4 GIFs: ...\r\n");
    EXPECT_TRUE(run.ended && run.done);
    EXPECT_EQ(run.failures_at_end, 1);
    EXPECT_EQ(run.failures_in_all, 2);

    // One flag is shared across calls: the first call prints the once text and sets the flag, and
    // later calls drop it.
    bool once = false;
    EXPECT_EQ(printable_err(run.units[1].err, &once), "fieldweaver: im00007.gif: missing\nfor 8 x 4 GIFs: ...\r\n");
    EXPECT_EQ(printable_err(run.units[1].err, &once), "fieldweaver: im00007.gif: missing\n") << "said once a run";

    struct Bad {
        const char* what;
        std::string out, err;
    } bad[] = {
        {"a mark cut short", M + "frame 4 0", ""},
        {"streams that disagree", M + "frame 4 0\n", M + "frame 5 0\n"},
        {"an unknown mark", "", M + "frames 4 0\n"},
    };
    // run and error are reused from above; each malformed pair must be refused.
    for (const Bad& b : bad) EXPECT_EQ(parse_marked_run(b.out, b.err, &run, &error), -1) << b.what;
}

// A NUL byte in the output and a negative frame check that the encoding keeps arbitrary bytes and
// signed frames.
TEST(MarkedOutput, PartsRoundTrip) {
    std::vector<ResultPart> parts = {{ResultPart::Pre, 0, "", "x"},
                                     {ResultPart::Unit, -3, std::string("a\0b", 3), "e\n"},
                                     {ResultPart::End, 0, "", ""}};
    std::vector<ResultPart> back;
    ToolError error;
    ASSERT_EQ(decode_parts(encode_parts(parts), &back, &error), 0) << error.reason;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].frame, -3);
    EXPECT_EQ(back[1].out, std::string("a\0b", 3));
    // A truncated encoding must be refused rather than decoded in part.
    EXPECT_EQ(decode_parts(encode_parts(parts).substr(0, 40), &back, &error), -1);
}

// Shards are left empty; units is counted from the program and its four numeric arguments.
FarmPlan plan_of(const FrameProgram* program, int32_t first, int32_t last) {
    FarmPlan plan;
    plan.program = program;
    plan.program_path = "/usr/bin/" + std::string(program->name);
    plan.frame_dir = "/frames";
    plan.args = {first, last, 8, 4};
    plan.arguments = {std::to_string(first), std::to_string(last), "8", "4"};
    plan.units = count_units(program, plan.args);
    return plan;
}

// fieldweaver's pairs -1 and 1 both make im00000.tif: never cut between
// them, whatever the shard size.
TEST(FarmPlan, ShardsNeverSplitOneOutputFrame) {
    // For each shard size, the shards must tile the units contiguously from 0 to plan.units, and
    // no shard may start on a unit that writes the same output as the unit before it.
    for (int64_t size = 1; size <= 5; ++size) {
        FarmPlan plan = plan_of(&kFieldweaverProgram, -7, 9);
        std::vector<Shard> shards = cut_shards(plan, size);
        int64_t covered = 0;
        for (const Shard& s : shards) {
            EXPECT_EQ(s.first_unit, covered);
            covered = s.end_unit;
            EXPECT_NE(unit_output(plan, s.first_unit), unit_output(plan, s.first_unit - 1)) << size;
        }
        EXPECT_EQ(covered, plan.units);
    }
    // fieldweaver's units are pairs, so the range 0 to 4 gives three.
    EXPECT_EQ(count_units(&kFieldweaverProgram, {0, 4, 8, 4}), 3);  // pairs 0, 2, 4
    // A range whose first frame is after its last has no units.
    EXPECT_EQ(count_units(&kFramehalverProgram, {5, 4, 8, 4}), 0);
    EXPECT_EQ(unit_output(plan_of(&kFieldweaverProgram, -3, 1), 1), 0);  // pair -1
}

TEST(FarmPlan, KeptWholeAndRefusedWhenItDoesNotRead) {
    FarmPlan plan = plan_of(&kFramehalverProgram, -2, 30);
    // A trailing space and an empty argument check that the arguments are kept byte for byte.
    plan.arguments = {"-2", "30", "8", "4 ", ""};
    // Frames -2 to 30 make 33 units; with seven to a shard, the second shard's line reads "7 14",
    // which one tamper below changes.
    plan.shards = cut_shards(plan, 7);
    plan.inputs = {{"im-0002.gif", "missing"}, {"im-0001.gif", "1 1 1234 5"}};
    std::string text = encode_plan(plan);
    FarmPlan back;
    ToolError error;
    ASSERT_EQ(decode_plan(text, &back, &error), 0) << error.reason;
    EXPECT_EQ(encode_plan(back), text);
    EXPECT_EQ(back.arguments, plan.arguments);

    struct Tamper {
        const char* what;
        std::string from, to;
    } tampered[] = {
        {"another program", "program framehalver", "program sh"},
        {"units that do not fit the range", "units 33", "units 34"},
        {"shards with a gap", "\n7 14\n", "\n8 14\n"},
        {"cut short", "\nend\n", "\n"},
    };
    // Each tamper changes the first match only; the ASSERT makes sure the text was really found,
    // so a refusal cannot come from an unchanged plan.
    for (const Tamper& t : tampered) {
        std::string bad = text;
        size_t at = bad.find(t.from);
        ASSERT_NE(at, std::string::npos) << t.what;
        bad.replace(at, t.from.size(), t.to);
        EXPECT_EQ(decode_plan(bad, &back, &error), -1) << t.what;
    }
}

// A worker's scratch directory meets the frames through links (or what
// stands in for them), and goes without touching what they lead to: a
// read-only GIF stays read-only, a directory at a GIF's name stays.
TEST(FarmFiles, ScratchLinksGoWithoutTouchingTheFrames) {
    namespace fs = std::filesystem;
    ScratchDir root;
    const std::string frames = join_path(root.path, "frames"), scratch = join_path(root.path, "scratch");
    // A directory at a GIF's name and a read-only GIF are the two things removal must leave alone.
    fs::create_directories(join_path(frames, "im00002.gif"));
    fs::create_directories(scratch);
    write_file(join_path(frames, "im00001.gif"), "GIF89a");
    fs::permissions(join_path(frames, "im00001.gif"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ToolError error;
    ASSERT_EQ(link_or_symlink(join_path(frames, "im00001.gif"), join_path(scratch, "im00001.gif"), &error), 0)
        << error.reason;
    ASSERT_EQ(make_symlink(join_path(frames, "im00002.gif"), join_path(scratch, "im00002.gif"), &error), 0)
        << error.reason;
    EXPECT_EQ(read_file(join_path(scratch, "im00001.gif")), "GIF89a");
    NameInfo info;
    // look_at must report the directory that the scratch link leads to.
    ASSERT_EQ(look_at(join_path(scratch, "im00002.gif"), true, &info, &error), 0) << error.reason;
    EXPECT_EQ(info.kind, NameKind::Directory);

    // Removing the scratch tree must not follow its links: the frames' bytes, permissions and
    // directory all remain.
    remove_tree(scratch);
    EXPECT_FALSE(file_exists(scratch));
    EXPECT_EQ(read_file(join_path(frames, "im00001.gif")), "GIF89a");
    EXPECT_EQ(fs::status(join_path(frames, "im00001.gif")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(fs::is_directory(join_path(frames, "im00002.gif")));
}

}  // namespace
