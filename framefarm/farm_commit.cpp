/*
 * Hands a finished shard's result to the foreground. commit_shard moves each of the shard's frame
 * TIFFs from its result directory into the frame directory, then print_parts writes the shard's
 * recorded output parts to standard output and error, and only after both does record_commit mark
 * the shard in the journal. replay_shard does only the printing for a shard committed before.
 * Every write goes through put, which shares one CommitOutput across shards, so a lost standard
 * output is reported once.
 */
#include "farm_commit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "farm_files.h"
#include "frame_names.h"
#include "interrupt_watch.h"
#include "marked_output.h"
#include "report.h"

namespace {

// Writes bytes to a stream as they are (both are binary here).
void put(FILE* stream, const std::string& bytes, CommitOutput* output) {
    // Nothing is written for an empty part, so before_printing does not clear a progress line for
    // nothing.
    if (bytes.empty()) return;
    if (output->before_printing) output->before_printing();
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
    // Failures on standard error, and any after the first on standard output, pass without a word;
    // only the first standard output failure is recorded.
    if (ok || stream != stdout || output->output_lost) return;
    // errno is saved first, since clearerr and the report may change it.
    int code = errno;
    std::clearerr(stdout);
    output->output_lost = true;
    // A reader that went away stops the run (SIGPIPE), unless SIGPIPE was
    // ignored: then it is lost output like any other.
    if (interrupt_requested()) return;
    output->status = 1;
    report_line(output->program_name, "standard output: %s", std::strerror(code));
}

int print_parts(const FarmState& state, int64_t k, CommitOutput* output, ShardSummary* summary, ToolError* error) {
    std::string dir = shard_result_dir(state, k);
    std::string bytes;
    std::vector<ResultPart> parts;
    if (read_summary(dir, summary, error) != 0 || read_whole_file(join_path(dir, RESULT_PARTS), &bytes, error) != 0 ||
        decode_parts(bytes, &parts, error) != 0)
        return -1;
    for (const ResultPart& part : parts) {
        put(stdout, part.out, output);
        put(stderr, printable_err(part.err, &output->once_said), output);
    }
    // A shard whose summary records a failure makes the run's status 1, though its output is still
    // printed.
    if (summary->status) output->status = 1;
    return 0;
}

}  // namespace

int commit_shard(FarmState* state, int64_t k, CommitOutput* output, ToolError* error) {
    const FarmPlan& plan = state->plan;
    const Shard& shard = plan.shards[static_cast<size_t>(k)];
    std::string tiffs = join_path(shard_result_dir(*state, k), RESULT_TIFFS);
    for (int64_t u = shard.first_unit; u < shard.end_unit; ++u) {
        char base[TEXT_BUFFER_SIZE];
        format_frame_name(base, unit_output(plan, u));
        std::string name = std::string(base) + ".tif";
        NameInfo info;
        if (look_at(join_path(tiffs, name), false, &info, error) != 0) return -1;
        // Moved already by a commit that was stopped before its end.
        if (info.kind != NameKind::Regular) continue;
        if (rename_over(join_path(tiffs, name), join_path(plan.frame_dir, name), error) != 0) return -1;
    }
    ShardSummary summary;
    // The TIFFs are moved before the output is printed and the journal written. A commit stopped
    // midway is therefore done again later, skipping the TIFFs already moved and printing the
    // output once more.
    if (print_parts(*state, k, output, &summary, error) != 0) return -1;
    return record_commit(state, k, error);
}

int replay_shard(const FarmState& state, int64_t k, CommitOutput* output, ToolError* error) {
    ShardSummary summary;
    return print_parts(state, k, output, &summary, error);
}
