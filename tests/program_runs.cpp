/*
 * Builds GIF sequences in a scratch directory, runs the two programs over them, and judges what
 * they leave behind. add_frames writes frames that share one palette but have their own indices.
 * frame_rgb later decodes those frames so tiff_problem can rebuild the expected picture with the
 * reference weave or halving and compare it byte for byte with the TIFF. first_stray and gifs_and
 * inspect the directory listing after a run, and run launches a program with that directory as its
 * working directory. make_program_tree copies a program and its helpers into a tree of its own and
 * swaps chosen helpers for scripts.
 */
#include "program_runs.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "gaussian_weights.h"
#include "reference_frames.h"
#include "tiff_check.h"

namespace {

// Absolute names of the platform: under Wine the build tree's "/unix/path"
// then names the drive the tests start on, whatever drive a run starts on.
const std::string kFieldweaverPath = native_path(FIELDWEAVER_PATH);
const std::string kFramehalverPath = native_path(FRAMEHALVER_PATH);

}  // namespace

// These are defined after the strings in this same file, so the strings are built first. The
// pointers stay valid because the strings are never changed.
const char* const kFieldweaver = kFieldweaverPath.c_str();
const char* const kFramehalver = kFramehalverPath.c_str();

// Pads to five digits, so frame 7 with ".gif" gives "im00007.gif". Larger numbers simply widen the
// name.
std::string frame_name(long long n, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "im%05lld%s", n, extension);
    return name;
}

void Sequence::add_frames(int first, int last, int width, int height) {
    // The 768-byte palette is shared by every frame. Each frame's indices get a value derived from
    // its number (frame 3 gives 1003), so each frame gets its own picture.
    std::vector<uint8_t> palette = random_bytes(768, 99);
    for (int n = first; n <= last; ++n) {
        // Casting before multiplying keeps width times height out of int arithmetic.
        std::vector<uint8_t> indices = random_bytes(static_cast<size_t>(width) * height,
                                                    static_cast<uint32_t>(n) + 1000);
        write_gif(dir / frame_name(n, ".gif"), width, height, indices, palette);
    }
}

std::vector<uint8_t> Sequence::frame_rgb(int n) const {
    int w = 0, h = 0;
    // The decoded size is discarded, because callers such as tiff_problem supply the dimensions
    // themselves.
    return decode_gif_with_giflib(dir / frame_name(n, ".gif"), &w, &h);
}

std::vector<std::string> Sequence::gifs_and(std::vector<std::string> extra) const {
    std::vector<std::string> names;
    for (const std::string& f : files())
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".gif") == 0) names.push_back(f);
    names.insert(names.end(), extra.begin(), extra.end());
    // Sorting lets the result equal a sorted listing whatever order `extra` came in. Duplicates
    // are kept.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Sequence::first_stray(int width, int height, size_t* tiffs) const {
    size_t whole = 0;
    // With no counter given, counting goes to a local, so the loop needs no null checks.
    if (!tiffs) tiffs = &whole;
    *tiffs = 0;
    for (const std::string& name : files()) {
        // Names of four characters or fewer get an empty extension and are reported as left
        // behind.
        std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (ext == ".gif") continue;
        if (ext != ".tif") return name + ": left behind";
        TiffContents picture;
        // Only 8-bit, 3-sample, contiguous TIFFs count as whole. One that libtiff reads but in
        // another layout is still reported.
        if (tiff_read_back_path(dir / name, &picture) != 0 || picture.samples_per_pixel != 3 ||
            picture.bits_per_sample != 8 || picture.planar_config != PLANARCONFIG_CONTIG)
            return name + ": not a complete TIFF";
        // A width of 0 skips the size check entirely, and height is then ignored.
        if (width && (picture.width != static_cast<uint32_t>(width) || picture.height != static_cast<uint32_t>(height)))
            return name + ": " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
        // A TIFF is counted only after passing every check above.
        ++*tiffs;
    }
    return "";
}

std::string Sequence::tiff_problem(const std::string& tif, const char* program, int width, int height, int a,
                                   int b) const {
    // The program is recognized by pointer, so callers must pass kFieldweaver itself. Any other
    // pointer is treated as framehalver.
    const bool weave = program == kFieldweaver;
    // Weaving two fields doubles the height: fieldweaver at width 10 and height 10 must give a 10
    // x 20 TIFF.
    const int out_height = weave ? 2 * height : height;
    TiffContents picture;
    if (tiff_read_back_path(dir / tif, &picture) != 0) return tif + ": not a complete TIFF: " + picture.complaints;
    if (picture.compression != COMPRESSION_PACKBITS)
        return tif + ": compression " + std::to_string(picture.compression) + ", not PackBits";
    if (picture.width != static_cast<uint32_t>(width) || picture.height != static_cast<uint32_t>(out_height))
        return tif + ": " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
    TestImage expected(width, out_height);
    if (weave) {
        // Each field GIF is read as 2*width x height, and the reference combines the two fields
        // into the width x 2*height expected image.
        TestImage f0(2 * width, height, frame_rgb(a)), f1(2 * width, height, frame_rgb(b));
        weave_reference(&f0.image, &f1.image, &expected.image);
    } else {
        // Framehalver's source frame is twice the output size in both directions, for example 40 x
        // 40 for a 20 x 20 TIFF.
        TestImage source(2 * width, 2 * height, frame_rgb(a));
        double centre, edge, corner;
        gaussian_weights(0.75f, &centre, &edge, &corner);
        halve_reference(&source.image, &expected.image, centre, edge, corner);
    }
    // The comparison covers whole scanline data, so a single differing byte fails.
    if (picture.by_scanline == expected.bytes) return "";
    return weave ? tif + " is not the weave of frames " + std::to_string(a) + " and " + std::to_string(b)
                 : tif + " is not frame " + std::to_string(a) + " halved";
}

ProcessResult Sequence::run(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) const {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessLaunch request;
    request.argv = argv;
    request.cwd = dir.path;
    request.env = env;
    // This is the one-minute watchdog the header describes.
    request.timeout_seconds = 60;
    ProcessResult r = run_process(request);
    // Only standard error is normalized. Standard output keeps the platform's line endings, which
    // tests match through as_console_text.
    r.err = lf_lines(r.err);
    return r;
}

void make_program_tree(ProgramTree* tree, const std::string& program, const std::string& root,
                       const std::vector<std::pair<std::string, std::string>>& stubs) {
    namespace fs = std::filesystem;
    fs::path from = fs::path(program).parent_path();
    // Helpers are taken from ../libexec/frametools beside the program's directory, the same layout
    // the copy reproduces.
    fs::path helpers = from / ".." / "libexec" / "frametools";
    tree->root = tree->dir / root;
    fs::create_directories(fs::path(tree->root) / "bin");
    fs::create_directories(fs::path(tree->root) / "libexec" / "frametools");
    tree->program = (fs::path(tree->root) / "bin" / fs::path(program).filename()).string();
    // copy_file with default options fails if the target exists, so each root can be built only
    // once per scratch directory.
    fs::copy_file(program, tree->program);
    for (const fs::directory_entry& helper : fs::directory_iterator(helpers))
        fs::copy_file(helper.path(), fs::path(tree->root) / "libexec" / "frametools" / helper.path().filename());
    for (const auto& stub : stubs) {
        fs::path path = fs::path(tree->root) / "libexec" / "frametools" / stub.first;
        // The real helper is kept as NAME.real before the stub takes its name. A stub whose name
        // has no real helper is simply added.
        if (fs::exists(path)) fs::rename(path, path.string() + ".real");
        write_script(path.string(), stub.second);
    }
}
