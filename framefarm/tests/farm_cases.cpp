/*
 * Builds the cases that test framefarm against its program run alone, runs both and compares them.
 * A FarmCase, drawn by random_case from one seed or set by hand, is laid out by build_case as a
 * frame directory of GIFs, odd files and planted names. run_serial and run_farm then run the
 * program directly or through framefarm in such a directory. run_outcome captures the status, both
 * streams and a snapshot of the directory, and difference compares two of these. engines_to_test
 * picks the engines each case runs under, and expect_stopped_directory checks what an interrupted
 * run may leave.
 */
#include "farm_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "tiff_check.h"

namespace fs = std::filesystem;

const std::string kFramefarmPath = native_path(FRAMEFARM_PATH);

// Any program name other than fieldweaver gets the framehalver binary.
std::string program_path(const std::string& program) {
    return native_path(program == "fieldweaver" ? FIELDWEAVER_PATH : FRAMEHALVER_PATH);
}

namespace {

// Five digits, zero-padded, sign included: n = 42 with ".gif" gives im00042.gif, and n = -3 gives
// im-0003.gif.
std::string frame_file(int64_t n, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "im%05lld%s", static_cast<long long>(n), extension);
    return name;
}

const char* gif_text(Gif g) {
    switch (g) {
        case Gif::Good: return "good";
        case Gif::Missing: return "missing";
        case Gif::Truncated: return "truncated";
        case Gif::Empty: return "empty";
        case Gif::WrongSize: return "wrong-size";
        case Gif::OtherShape: return "other-shape";
        case Gif::Linked: return "linked";
        case Gif::LinkedRelative: return "linked-relative";
        case Gif::Dangling: return "dangling";
        case Gif::Fifo: return "fifo";
        case Gif::Directory: return "directory";
    }
    return "?";
}

// Random pixel indices from the seed, over a colour table that is the same for every picture (its
// own fixed seed), so pictures differ only by their seed; the permissions are replaced by 0644
// whatever the umask, and a failure to set them is ignored.
void write_picture(const std::string& path, int width, int height, uint32_t seed) {
    std::vector<uint8_t> indices = random_bytes(static_cast<size_t>(width) * height, seed);
    write_gif(path, width, height, indices, random_bytes(768, 99));
    std::error_code ec;
    fs::permissions(path, fs::perms(0644), fs::perm_options::replace, ec);
}

}  // namespace

// A case that asks for a kind of odd GIF this system cannot make is not built at all.
bool FarmCase::can_build() const {
    for (const auto& o : odd)
        if (!can_make(o.second)) return false;
    return true;
}

// One line naming the command and the frame directory's layout, enough to rebuild a failing case
// by hand.
std::string FarmCase::describe() const {
    std::ostringstream text;
    text << "framefarm";
    for (const std::string& o : options) text << " " << o;
    text << " " << program;
    for (const std::string& a : args) text << " " << a;
    text << "; GIFs " << lo << ".." << hi << " of " << gif_width << "x" << gif_height;
    for (const auto& o : odd) text << ", " << o.first << " " << gif_text(o.second);
    for (const std::string& p : planted) text << ", planted " << p;
    for (int64_t t : old_tiffs) text << ", old " << frame_file(t, ".tif");
    return text.str();
}

// Lays out root/frames, where the run works, and root/elsewhere, which holds the targets of linked
// GIFs outside it; returns the frame directory.
std::string build_case(const FarmCase& c, const std::string& root) {
    std::string frames = root + "/frames", elsewhere = root + "/elsewhere";
    fs::create_directories(frames);
    fs::create_directories(elsewhere);
    for (int64_t n = c.lo; n <= c.hi; ++n) {
        auto odd = c.odd.find(n);
        Gif kind = odd == c.odd.end() ? Gif::Good : odd->second;
        std::string name = frame_file(n, ".gif"), path = frames + "/" + name;
        // Each picture depends on the case's seed and the frame's number; the 100000 keeps the
        // added term positive for negative frame numbers, and the arithmetic wraps in uint32_t.
        uint32_t seed = c.seed * 7919u + static_cast<uint32_t>(n + 100000);
        switch (kind) {
            case Gif::Good: write_picture(path, c.gif_width, c.gif_height, seed); break;
            case Gif::Missing: break;
            case Gif::Truncated: {
                write_picture(path, c.gif_width, c.gif_height, seed);
                std::string bytes = read_file(path);
                // Keeps the first half of a whole GIF's bytes.
                write_file(path, bytes.substr(0, bytes.size() / 2));
                break;
            }
            case Gif::Empty: write_file(path, ""); break;
            // Half the width; OtherShape swaps width and height instead.
            case Gif::WrongSize: write_picture(path, c.gif_width / 2, c.gif_height, seed); break;
            case Gif::OtherShape: write_picture(path, c.gif_height, c.gif_width, seed); break;
            case Gif::Linked:
                write_picture(elsewhere + "/" + name, c.gif_width, c.gif_height, seed);
                fs::create_symlink(elsewhere + "/" + name, path);
                break;
            case Gif::LinkedRelative:
                write_picture(elsewhere + "/" + name, c.gif_width, c.gif_height, seed);
                // Resolved against the directory holding the link, so it reaches the file only
                // from the frame directory.
                fs::create_symlink("../elsewhere/" + name, path);
                break;
            case Gif::Dangling: fs::create_symlink(elsewhere + "/nothing.gif", path); break;
            case Gif::Fifo: make_fifo(path); break;
            case Gif::Directory: fs::create_directory(path); break;
        }
    }
    for (const std::string& p : c.planted) {
        // The temporary name becomes a link to a file never created in elsewhere where links can
        // be made; otherwise, like any other planted name, a file reading "stale". A "dir:" prefix
        // plants a directory named by the rest.
        if (p == "_tmp.ppm" && can_make(Gif::Linked))
            fs::create_symlink(elsewhere + "/victim", frames + "/" + p);
        else if (p.compare(0, 4, "dir:") == 0)
            fs::create_directory(frames + "/" + p.substr(4));
        else
            write_file(frames + "/" + p, "stale");
    }
    // Text, not a TIFF, so one left unreplaced shows in the comparison.
    for (int64_t t : c.old_tiffs) write_file(frames + "/" + frame_file(t, ".tif"), "an earlier run's TIFF");
    return frames;
}

// Names map to their kind and content, links not followed; a name whose status cannot be read is
// left out.
std::map<std::string, std::string> directory_content(const std::string& dir) {
    std::map<std::string, std::string> content;
    for (const std::string& name : list_dir(dir)) {
        std::string path = dir + "/" + name;
        std::error_code ec;
        fs::file_type type = fs::symlink_status(path, ec).type();
        if (ec) continue;
        if (type == fs::file_type::regular) {
            content[name] = "file " + read_file(path);
        } else if (type == fs::file_type::symlink) {
            // Each case is built in a root of its own: the link as seen from
            // the frame directory's parent.
            std::string target = fs::read_symlink(path).string();
            // Example: /r1/elsewhere/im00003.gif becomes ../elsewhere/im00003.gif, the same text a
            // case built under /r2 gives, so serial and farmed roots compare equal; relative
            // targets stay as written.
            size_t elsewhere = target.find("/elsewhere/");
            content[name] = "link " + (elsewhere == std::string::npos || target[0] != '/'
                                           ? target
                                           : ".." + target.substr(elsewhere));
        } else if (type == fs::file_type::directory) {
            content[name] = "directory";
        } else {
            content[name] = "other";
        }
    }
    return content;
}

// Gives each run 120 seconds, then records its status, both streams and the directory as the run
// left it.
Outcome run_outcome(const std::vector<std::string>& argv, const std::string& dir) {
    ProcessLaunch launch;
    launch.argv = argv;
    launch.cwd = dir;
    launch.timeout_seconds = 120;
    ProcessResult r = run_process(launch);
    Outcome o;
    o.exit_code = r.exit_code;
    o.signal = r.signal;
    o.out = r.out;
    o.err = r.err;
    o.files = directory_content(dir);
    return o;
}

Outcome run_serial(const FarmCase& c, const std::string& dir) {
    std::vector<std::string> argv = {program_path(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return run_outcome(argv, dir);
}

Outcome run_farm(const FarmCase& c, const std::string& dir, const std::vector<std::string>& extra) {
    return run_outcome(farm_command(kFramefarmPath, c, extra), dir);
}

// Order: framefarm, the caller's extra words (such as engine_options), the case's options, then
// the program and the same arguments run_serial passes.
std::vector<std::string> farm_command(const std::string& framefarm, const FarmCase& c,
                                      const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {framefarm};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(c.program);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return argv;
}

// Empty when the outcomes agree; otherwise one text naming the status pair (exit code/signal),
// differing streams in full, and each file missing, differing or found only after the farmed run.
std::string difference(const Outcome& serial, const Outcome& farm) {
    std::ostringstream text;
    if (serial.exit_code != farm.exit_code || serial.signal != farm.signal)
        text << "status " << serial.exit_code << "/" << serial.signal << " against " << farm.exit_code << "/"
             << farm.signal << "; ";
    if (serial.out != farm.out)
        text << "standard output differs:\n--- serial\n" << serial.out << "\n--- framefarm\n" << farm.out << "\n";
    if (serial.err != farm.err)
        text << "standard error differs:\n--- serial\n" << serial.err << "--- framefarm\n" << farm.err;
    for (const auto& f : serial.files) {
        auto other = farm.files.find(f.first);
        if (other == farm.files.end())
            text << f.first << " missing; ";
        else if (other->second != f.second)
            text << f.first << " differs; ";
    }
    for (const auto& f : farm.files)
        if (!serial.files.count(f.first)) text << f.first << " left behind; ";
    return text.str();
}

// Everything comes from one generator in a fixed order, so a seed rebuilds its case exactly;
// adding or moving a pick changes what every seed builds.
FarmCase random_case(uint32_t seed) {
    std::mt19937 rng(seed);
    // Inclusive on both ends, by modulo: pick(0, 1) gives 0 or 1.
    auto pick = [&](int lo, int hi) { return static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)) + lo; };
    FarmCase c;
    c.seed = seed;
    bool weaver = pick(0, 1) == 1;
    c.program = weaver ? "fieldweaver" : "framehalver";
    int first = weaver ? pick(-9, 6) : pick(-3, 10);
    int last = first + pick(0, weaver ? 50 : 36);
    // fieldweaver W x 2H from fields of 2W x H; framehalver W x H from 2W x 2H.
    c.args = {std::to_string(first), std::to_string(last), "8", "4"};
    // With the 8 x 4 arguments: fieldweaver's 2W x H fields are 16 x 4, framehalver's 2W x 2H
    // frames 16 x 8.
    c.gif_width = 16;
    c.gif_height = weaver ? 4 : 8;
    c.lo = first - pick(0, 2);
    // Up to two GIFs past either end, and fieldweaver one more after last.
    c.hi = last + (weaver ? 1 : 0) + pick(0, 2);
    std::vector<Gif> kinds;
    // Only kinds this system can make are drawn.
    for (Gif kind : {Gif::Missing, Gif::Truncated, Gif::Empty, Gif::WrongSize, Gif::OtherShape, Gif::Linked,
                     Gif::LinkedRelative, Gif::Dangling, Gif::Fifo, Gif::Directory})
        if (can_make(kind)) kinds.push_back(kind);
    // Each frame turns odd with this chance, from 0 to 25 in a hundred.
    int odd_rate = pick(0, 25);  // percent
    for (int64_t n = c.lo; n <= c.hi; ++n)
        if (pick(1, 100) <= odd_rate)
            c.odd[n] = kinds[static_cast<size_t>(pick(0, static_cast<int>(kinds.size()) - 1))];
    if (pick(1, 10) == 1)  // the size on the command line fits none of them
        for (int64_t n = c.lo; n <= c.hi; ++n) c.odd[n] = pick(1, 6) == 1 ? Gif::OtherShape : Gif::WrongSize;
    if (pick(1, 5) == 1) {  // a long run of missing frames
        int64_t start = pick(first, last);
        for (int64_t n = start; n < start + pick(4, 20) && n <= c.hi; ++n) c.odd[n] = Gif::Missing;
    }
    // One case in twelve plants one name in the frame directory: a .raw file, a hidden leftover,
    // the temporary file, or a directory bearing a TIFF's name, at half the frame number for
    // fieldweaver.
    if (pick(1, 12) == 1) {
        const char* plants[] = {"_tmp.ppm", "raw", "leftover", "tif-directory"};
        std::string p = plants[pick(0, 3)];
        int64_t n = pick(first, last);
        if (p == "raw")
            c.planted.push_back(frame_file(n, ".raw"));
        else if (p == "leftover")
            c.planted.push_back("." + frame_file(n, ".raw") + ".Ab12Cd");
        else if (p == "_tmp.ppm")
            c.planted.push_back("_tmp.ppm");
        else
            c.planted.push_back("dir:" + frame_file(weaver ? n / 2 : n, ".tif"));
    }
    // One case in four has an old TIFF within the range, its number halved for fieldweaver.
    if (pick(1, 4) == 1) c.old_tiffs.push_back(weaver ? (first + pick(0, last - first)) / 2 : pick(first, last));
    // Two or three jobs, and shards of one to six.
    c.options = {"-j", std::to_string(pick(2, 3)), "--shard-size", std::to_string(pick(1, 6))};
    return c;
}

// FRAMEFARM_ENGINES, split on whitespace, names the engines outright (set but blank gives none);
// otherwise local always, plus parallel and slurm when their commands end with status 0.
std::vector<std::string> engines_to_test() {
    const char* listed = std::getenv("FRAMEFARM_ENGINES");
    std::vector<std::string> engines;
    if (listed) {
        std::istringstream words(listed);
        std::string word;
        while (words >> word) engines.push_back(word);
        return engines;
    }
    engines.push_back("local");
    if (run_process({"parallel", "--will-cite", "--version"}, "").exit_code == 0) engines.push_back("parallel");
    if (run_process({"sinfo", "-h"}, "").exit_code == 0) engines.push_back("slurm");
    return engines;
}

std::vector<std::string> engine_options(const std::string& engine) { return {"--engine", engine}; }

bool is_state_dir(const std::string& name) { return name.rfind(".framefarm-", 0) == 0; }

// After a stopped run the directory may hold only GIFs, whole TIFFs and at most one private state
// directory; any other name fails at once, since ASSERT_EQ returns from this function.
void expect_stopped_directory(const std::string& dir) {
    int states = 0;
    for (const std::string& name : list_dir(dir)) {
        if (is_state_dir(name)) {
            ++states;
            EXPECT_TRUE(is_private_dir(dir + "/" + name)) << name << " is not private";
            continue;
        }
        // A name of four characters or fewer gets no extension here and so counts as left behind.
        std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (ext == ".gif") continue;
        ASSERT_EQ(ext, ".tif") << name << " left behind";
        TiffContents picture;
        EXPECT_EQ(tiff_read_back_path(dir + "/" + name, &picture), 0) << name << " is not whole";
    }
    EXPECT_LE(states, 1);
}
