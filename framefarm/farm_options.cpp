/*
 * Turns framefarm's argv into a FarmOptions. parse_farm_options resets the options and sends a
 * first word "shard" to parse_shard_step for the worker step. Otherwise it reads framefarm's own
 * options up to PROGRAM and keeps PROGRAM's arguments as given. option_value and is_option let
 * each option be written as "--name VALUE" or "--name=VALUE", and -j also as "-jVALUE";
 * positive_number checks the counts. Each mistake returns through tool_fail with a message.
 */
#include "farm_options.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

const char kFarmUsage[] =
    "usage: framefarm [--engine local|parallel|slurm] [ENGINE OPTIONS] [-j N] [--shard-size N] [--resume]\n"
    "                 [--progress|--no-progress] PROGRAM FIRST LAST [WIDTH HEIGHT]\n"
    "Runs PROGRAM (fieldweaver or framehalver, of framefarm's own installation)\n"
    "over the frames FIRST to LAST of the current directory on all processors,\n"
    "and leaves exactly what one run of PROGRAM FIRST LAST [WIDTH HEIGHT] would:\n"
    "the same TIFFs, standard output, standard error and exit status.\n"
    "  -j N, --jobs N    N programs at a time (default: the processors online);\n"
    "                    with --engine parallel, N a host\n"
    "  --shard-size N    N output frames a shard (default: about three shards\n"
    "                    a job; 512 with Slurm)\n"
    "  --engine local    workers on this machine (the default)\n"
    "  --engine parallel GNU parallel runs the shards;  --sshloginfile FILE: on\n"
    "                    those hosts (which see this directory at this path)\n"
    "  --engine slurm    Slurm job arrays;  --partition P, --time-limit T (a\n"
    "                    task's), --sbatch-arg ARG (again for more)\n"
    "  --scratch DIR     where the shards work (default: the run's state here;\n"
    "                    with Slurm, the node's $SLURM_TMPDIR or $TMPDIR)\n"
    "  --resume          finish a run stopped by Ctrl-C with the same arguments\n"
    "  --progress        a status line on standard error (the default when it\n"
    "  --no-progress     is a terminal), or none\n"
    "  --version         the version\n"
    "The manual page framefarm(1) tells more.\n";

namespace {

// A whole positive decimal number, or -1.
int64_t positive_number(const char* text) {
    // Only a leading digit is accepted, so signs and the spaces strtoll would skip are refused:
    // "+5" and " 5" give -1.
    if (text == nullptr || *text < '0' || *text > '9') return -1;
    // strtoll reports overflow only through errno, so errno is cleared first; a number past long
    // long's range gives -1.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // Trailing text and zero are refused too: "12x" and "0" give -1.
    if (errno != 0 || *end != '\0' || value < 1) return -1;
    return value;
}

// The value of an option given as "--name VALUE", "--name=VALUE" or, for a
// short one, "-jVALUE"; advances *i past what it used. Null when missing.
const char* option_value(int argc, char** argv, int* i, const char* long_name, const char* short_name) {
    const char* arg = argv[*i];
    size_t long_length = std::strlen(long_name);
    // The "=" form is tested first: "--jobs=4" yields "4" and leaves *i where it is.
    if (std::strncmp(arg, long_name, long_length) == 0 && arg[long_length] == '=') return arg + long_length + 1;
    // With a short name, any text after its two characters is the value: "-j8" yields "8".
    if (short_name && std::strncmp(arg, short_name, 2) == 0 && arg[2] != '\0') return arg + 2;
    // Otherwise the next argument is the value, whatever it looks like, and *i is left on it so
    // the caller's loop steps past it. "--jobs" as the last argument gives null.
    if (*i + 1 >= argc) return nullptr;
    return argv[++*i];
}

// Matches the long name alone or followed by "=", so "--jobsx" is not --jobs. It also matches any
// argument that starts with the short name, so "-j" and "-j4" both match.
bool is_option(const char* arg, const char* long_name, const char* short_name) {
    size_t long_length = std::strlen(long_name);
    return (std::strncmp(arg, long_name, long_length) == 0 && (arg[long_length] == '\0' || arg[long_length] == '=')) ||
           (short_name && std::strncmp(arg, short_name, 2) == 0);
}

// Reads "framefarm shard STATE_DIR K [--scratch DIR]". Every argument other than --scratch counts
// as positional, so an unknown dashed word ends as a wrong count or a bad K rather than an unknown
// option.
int parse_shard_step(int argc, char** argv, FarmOptions* options, ToolError* error) {
    options->action = FarmOptions::ShardStep;
    // argv[1] is "shard", already matched by the caller.
    int i = 2;
    std::vector<const char*> positional;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scratch") == 0 || std::strncmp(argv[i], "--scratch=", 10) == 0) {
            const char* value = option_value(argc, argv, &i, "--scratch", nullptr);
            if (!value || !*value) return tool_fail(error, "--scratch needs a directory");
            // The worker's scratch goes to options->scratch, not to engine.scratch as the run's
            // --scratch does.
            options->scratch = value;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) return tool_fail(error, "usage: framefarm shard STATE_DIR K [--scratch DIR]");
    options->state_dir = positional[0];
    char* end = nullptr;
    errno = 0;
    long long k = std::strtoll(positional[1], &end, 10);
    // K must be a whole number of zero or more. The end == positional[1] test refuses an empty K,
    // which strtoll would otherwise read as 0.
    if (errno != 0 || *end != '\0' || end == positional[1] || k < 0)
        return tool_fail(error, "shard '%s' is not a shard number", positional[1]);
    options->shard = k;
    return 0;
}

}  // namespace

// Options are read left to right until "--", a bare "-" or a word without a leading dash;
// everything from PROGRAM on belongs to the program. A repeated option overrides the earlier one,
// except --sbatch-arg, which adds one more.
int parse_farm_options(int argc, char** argv, FarmOptions* options, ToolError* error) {
    *options = FarmOptions{};
    // The worker step is recognized only as the very first argument.
    if (argc >= 2 && std::strcmp(argv[1], "shard") == 0) return parse_shard_step(argc, argv, options, error);
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        // After "--" the next argument is PROGRAM even when it begins with a dash.
        if (std::strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0') break;  // PROGRAM
        // Help and version return at once, ignoring everything after them, even a mistake.
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            options->action = FarmOptions::Help;
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options->action = FarmOptions::Version;
            return 0;
        }
        if (is_option(arg, "--jobs", "-j")) {
            const char* value = option_value(argc, argv, &i, "--jobs", "-j");
            int64_t jobs = positive_number(value);
            // positive_number gives -1 for a missing or malformed value, which this range test
            // also catches.
            if (jobs < 1 || jobs > 4096)
                return tool_fail(error, "-j needs a number of jobs from 1 to 4096, not '%s'", value ? value : "");
            options->engine.jobs = static_cast<int>(jobs);
        } else if (is_option(arg, "--shard-size", nullptr)) {
            const char* value = option_value(argc, argv, &i, "--shard-size", nullptr);
            // Zero is refused here, so the default shard size (shard_size 0) comes only from
            // leaving the option out.
            options->shard_size = positive_number(value);
            if (options->shard_size < 1)
                return tool_fail(error, "--shard-size needs a number of frames, not '%s'", value ? value : "");
        } else if (is_option(arg, "--engine", nullptr)) {
            const char* value = option_value(argc, argv, &i, "--engine", nullptr);
            std::string name = value ? value : "";
            if (name == "local")
                options->engine.kind = EngineKind::Local;
            else if (name == "parallel")
                options->engine.kind = EngineKind::Parallel;
            else if (name == "slurm")
                options->engine.kind = EngineKind::Slurm;
            else
                return tool_fail(error, "--engine takes local, parallel or slurm, not '%s'", name.c_str());
        } else if (is_option(arg, "--sshloginfile", nullptr) || is_option(arg, "--partition", nullptr) ||
                   is_option(arg, "--time-limit", nullptr) || is_option(arg, "--sbatch-arg", nullptr) ||
                   is_option(arg, "--scratch", nullptr)) {
            // The option's name is the argument up to any "=", so "--partition=gpu" gives
            // "--partition". option_value then splits that argument at the "=".
            std::string name(arg, std::strcspn(arg, "="));
            const char* value = option_value(argc, argv, &i, name.c_str(), nullptr);
            // An empty value, as in "--partition=", is refused like a missing one.
            if (!value || !*value) return tool_fail(error, "%s needs a value", name.c_str());
            if (name == "--sshloginfile") options->engine.sshloginfile = value;
            if (name == "--partition") options->engine.partition = value;
            if (name == "--time-limit") options->engine.time_limit = value;
            if (name == "--sbatch-arg") options->engine.sbatch_args.push_back(value);
            // --scratch is accepted with any engine.
            if (name == "--scratch") options->engine.scratch = value;
        } else if (std::strcmp(arg, "--resume") == 0) {
            options->resume = true;
        } else if (std::strcmp(arg, "--progress") == 0) {
            options->progress = 1;
        } else if (std::strcmp(arg, "--no-progress") == 0) {
            options->progress = 0;
        } else {
            return tool_fail(error, "unknown option '%s'; see framefarm --help", arg);
        }
    }
    // Running out of arguments in the loop, or "--" as the last argument, means no PROGRAM.
    if (i >= argc) return tool_fail(error, "no PROGRAM given; see framefarm --help");
    const EngineOptions& engine = options->engine;
    // Engine options are checked against the engine only after the loop, so their order does not
    // matter: "--partition P --engine slurm" is accepted.
    if (!engine.sshloginfile.empty() && engine.kind != EngineKind::Parallel)
        return tool_fail(error, "--sshloginfile is for --engine parallel");
    if ((!engine.partition.empty() || !engine.time_limit.empty() || !engine.sbatch_args.empty()) &&
        engine.kind != EngineKind::Slurm)
        return tool_fail(error, "--partition, --time-limit and --sbatch-arg are for --engine slurm");
    options->program = frame_program_named(argv[i]);
    if (!options->program) return tool_fail(error, "PROGRAM must be fieldweaver or framehalver, not '%s'", argv[i]);
    // The program's arguments are kept as given, including any that look like framefarm options.
    for (++i; i < argc; ++i) options->arguments.push_back(argv[i]);
    return 0;
}
