// gif2rgb and raw2tiff in a hostile or damaged work directory: whatever sits
// at the output's name, nothing outside the directory is touched through it;
// an input that is not a regular file is refused without blocking. Here the
// cases every platform has; symbolic links, FIFOs, devices and SIGKILL are
// in work_directory_posix_test.cpp, TerminateProcess in
// work_directory_win32_test.cpp.
#include "work_directory_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Builds gif2rgb's command line with the output after -o and the input last; tools() stores it as
// the Tool's args builder.
std::vector<std::string> gif2rgb_args(const std::string& in, const std::string& out) { return {"-1", "-o", out, in}; }

// raw2tiff takes the input and the output as plain positional arguments after the compression
// option.
std::vector<std::string> raw2tiff_args(const std::string& in, const std::string& out) {
    return {"-c", "packbits", in, out};
}

// symlink_status reports a link as a link rather than following it. The error code is swallowed,
// so a path with nothing at it gives fs::file_type::not_found instead of throwing.
fs::file_type type_of(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

}  // namespace

// The list is a function-local static, built once and shared by every test. Each entry holds a
// name, the binary's native path, the input file name the tests write, and the argument builder.
const std::vector<Tool>& tools() {
    static const std::vector<Tool> kTools = {
        {"gif2rgb", native_path(GIF2RGB_PATH), "in.gif", gif2rgb_args},
        {"raw2tiff", native_path(RAW2TIFF_PATH), "in.ppm", raw2tiff_args},
    };
    return kTools;
}

// Writes a width x height input the tool accepts, built from width*height*3 bytes from
// random_bytes. gif2rgb gets a GIF and raw2tiff gets a binary PPM.
void write_input(const Tool& tool, const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels = random_bytes(static_cast<size_t>(width) * height * 3, 7);
    if (std::string(tool.name) == "gif2rgb") {
        std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
        // Only the low four bits of each byte are kept, so every index is below 16; for example,
        // 0xA7 becomes 7.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(pixels[i] & 0x0F);
        write_gif(path, width, height, indices, random_bytes(768, 3));
    } else {
        // For 5x3 the header is "P6\n5 3 255\n", followed by 45 RGB bytes.
        std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        write_file(path, header + std::string(pixels.begin(), pixels.end()));
    }
}

// The tool runs with dir as its working directory, so in and out are names resolved there. The
// watchdog bounds a tool that blocks, and the caller sees that as timed_out.
ProcessResult run_tool(const Tool& tool, const std::string& dir, const std::string& in, const std::string& out) {
    ProcessLaunch request;
    request.argv = {tool.path};
    for (const std::string& a : tool.args(in, out)) request.argv.push_back(a);
    request.cwd = dir;
    request.timeout_seconds = kWatchdogSeconds;
    ProcessResult r = run_process(request);
    r.err = lf_lines(r.err);
    return r;
}

// For each tool, the output it writes with nothing in the way is recorded first. Then each case
// gets a fresh work directory and a separate outside directory, plants its objects, and the tool
// runs on "out". The work directory must then hold exactly the input plus c.left, and outside must
// be unchanged. A refusal needs exit 1 and the exact message; otherwise out must equal the
// reference. written, when set, receives each successful output path for extra checks.
void expect_output_cases(const std::vector<OutputCase>& cases,
                         const std::function<void(const std::string& out)>& written) {
    for (const Tool& tool : tools()) {
        // What the tool writes for this input when nothing is in its way.
        ScratchDir reference;
        // Same 5x3 size that every case below writes.
        write_input(tool, reference / tool.input, 5, 3);
        ASSERT_EQ(run_tool(tool, reference.path, tool.input, "expected").exit_code, 0);
        const std::string expected = read_file(reference / "expected");
        ASSERT_FALSE(expected.empty());

        for (const OutputCase& c : cases) {
            SCOPED_TRACE(std::string(tool.name) + ": " + c.what);
            ScratchDir dir, outside;
            write_input(tool, dir / tool.input, 5, 3);
            c.setup(dir, outside);
            const std::vector<std::string> outside_before = list_dir(outside.path);
            // Read before the run, so anything written through the output name into outside's
            // target shows up as a change.
            const std::string old_content = read_file(outside / "target");
            // Kept so a refusal can be shown to leave whatever sat at the name as it was.
            const fs::file_type before = type_of(dir / "out");

            ProcessResult r = run_tool(tool, dir.path, tool.input, "out");
            EXPECT_FALSE(r.timed_out);
            std::vector<std::string> left = c.left;
            // The input is always left in place, and c.left names everything else. Sorting removes
            // any dependence on the order a case lists its names in.
            left.insert(left.begin(), tool.input);
            std::sort(left.begin(), left.end());
            EXPECT_EQ(list_dir(dir.path), left);  // no temporary file either
            EXPECT_EQ(list_dir(outside.path), outside_before);
            EXPECT_EQ(read_file(outside / "target"), old_content);
            if (c.refusal) {
                EXPECT_EQ(r.exit_code, 1);
                // The expected message is one line, for example "gif2rgb: out: Is a directory\n"
                // for the directory case.
                EXPECT_EQ(r.err, std::string(tool.name) + ": out: " + c.refusal + "\n");
                EXPECT_EQ(type_of(dir / "out"), before);
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_EQ(r.err, "");
                // Because symlink_status is used, out itself must be a regular file, not a link to
                // one.
                EXPECT_EQ(type_of(dir / "out"), fs::file_type::regular);
                EXPECT_TRUE(read_file(dir / "out") == expected);
                // Only the case that plants a neighbour creates "other", and its content must
                // survive unchanged.
                if (file_exists(dir / "other")) {
                    EXPECT_EQ(read_file(dir / "other"), "old");
                }
                if (written) written(dir / "out");
            }
        }
    }
}

// A real input is converted once to get the expected bytes. Each case then places something at
// "input" in a fresh directory and is given the real file's path. A refusal must exit 1 with
// "<tool>: input: <reason>" and create no out. Otherwise out must match the expected bytes.
void expect_input_cases(const std::vector<InputCase>& cases) {
    for (const Tool& tool : tools()) {
        ScratchDir inputs;
        write_input(tool, inputs / tool.input, 4, 4);
        ASSERT_EQ(run_tool(tool, inputs.path, tool.input, "expected").exit_code, 0);
        for (const InputCase& c : cases) {
            SCOPED_TRACE(std::string(tool.name) + ": " + c.what);
            ScratchDir dir;
            c.setup(dir, inputs / tool.input);
            ProcessResult r = run_tool(tool, dir.path, "input", "out");
            EXPECT_FALSE(r.timed_out);
            if (c.refusal) {
                EXPECT_EQ(r.exit_code, 1);
                EXPECT_EQ(r.err, std::string(tool.name) + ": input: " + c.refusal + "\n");
                EXPECT_FALSE(file_exists(dir / "out"));
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                EXPECT_TRUE(read_file(dir / "out") == read_file(inputs / "expected"));
            }
        }
    }
}

namespace {

// A missing name and a stale file are both replaced by the output, a neighbouring file is kept,
// and a directory at the name is refused and left standing.
TEST(WorkDirectory, WhateverSitsAtTheOutputName) {
    expect_output_cases(
        {
            {"nothing at the name", [](const ScratchDir&, const ScratchDir&) {}, nullptr, {"out"}},
            {"a file: replaced",
             [](const ScratchDir& d, const ScratchDir&) { write_file(d / "out", "old"); },
             nullptr,
             {"out"}},
            {"a file beside it: kept",
             [](const ScratchDir& d, const ScratchDir&) { write_file(d / "other", "old"); },
             nullptr,
             {"other", "out"}},
            {"a directory",
             [](const ScratchDir& d, const ScratchDir&) { fs::create_directory(d / "out"); },
             "Is a directory",
             {"out"}},
        },
        nullptr);
}

// A directory at the input name is refused, while a copy of the real input converts like the
// original.
TEST(WorkDirectory, InputsMustBeRegularFiles) {
    expect_input_cases({
        {"a directory", [](const ScratchDir& d, const std::string&) { fs::create_directory(d / "input"); },
         "not a regular file (a directory)"},
        {"a copy of a regular file",
         [](const ScratchDir& d, const std::string& real) { fs::copy_file(real, d / "input"); }, nullptr},
    });
}

}  // namespace
