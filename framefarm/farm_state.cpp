/*
 * Keeps a run's state on disk in a private directory made inside the frame directory. create_state
 * writes the encoded plan there, open_state reads it back together with the journal of "committed
 * K" lines, and record_commit appends to that journal. Shard results sit under shard_result_dir,
 * while workers' scratch and unfinished results are names in the state directory that begin with
 * work_prefix and partial_prefix. remove_unfinished_work clears those after a stop, and
 * frames_in_progress counts frame marks in the workers' captured stdout.
 */
#include "farm_state.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "farm_files.h"
#include "frame_marks.h"

namespace {

const char kPlanFile[] = "plan";
const char kJournalFile[] = "journal";

}  // namespace

std::string shard_result_dir(const std::string& state_dir, int64_t k) {
    return join_path(state_dir, "shard-" + std::to_string(k));
}

std::string shard_result_dir(const FarmState& state, int64_t k) { return shard_result_dir(state.dir, k); }

std::string work_prefix(int64_t k) { return "work-" + std::to_string(k) + "-"; }

std::string partial_prefix(int64_t k) { return "result-" + std::to_string(k) + "-"; }

int create_state(const FarmPlan& plan, FarmState* state, ToolError* error) {
    state->plan = plan;
    // Every shard starts uncommitted here; only the journal, read by open_state, sets flags.
    state->committed.assign(plan.shards.size(), false);
    // If the plan cannot be written after the directory is made, the directory stays without a
    // plan, and open_state then refuses it.
    if (make_private_dir(plan.frame_dir, STATE_DIR_PREFIX, &state->dir, error) != 0) return -1;
    return write_whole_file(join_path(state->dir, kPlanFile), encode_plan(plan), error);
}

int open_state(const std::string& dir, FarmState* state, ToolError* error) {
    NameInfo info;
    if (look_at(dir, false, &info, error) != 0) return -1;
    // A directory that is not private to this user is refused before any file in it is read.
    if (!info.private_dir) return tool_fail(error, "%s is not a private directory of this user's", dir.c_str());
    std::string text;
    if (read_whole_file(join_path(dir, kPlanFile), &text, error) != 0 || decode_plan(text, &state->plan, error) != 0)
        return -1;
    state->dir = dir;
    state->committed.assign(state->plan.shards.size(), false);
    std::string journal;
    NameInfo at;
    if (look_at(join_path(dir, kJournalFile), false, &at, error) != 0) return -1;
    // No journal yet means no shard has been committed, which is not an error.
    if (at.kind == NameKind::Missing) return 0;
    if (read_whole_file(join_path(dir, kJournalFile), &journal, error) != 0) return -1;
    size_t start = 0;
    while (start < journal.size()) {
        size_t end = journal.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a stop: not yet committed
        int64_t k = -1;
        // Only lines of the form "committed K" with K inside the plan's shards count: with 2
        // shards, "committed 3" is ignored, and a repeated line just sets the same flag again.
        if (std::sscanf(journal.c_str() + start, "committed %" SCNd64, &k) == 1 && k >= 0 &&
            k < static_cast<int64_t>(state->committed.size()))
            state->committed[static_cast<size_t>(k)] = true;
        start = end + 1;
    }
    return 0;
}

int find_states(const std::string& frame_dir, std::vector<std::string>* dirs, ToolError* error) {
    dirs->clear();
    std::vector<std::string> names;
    if (list_names(frame_dir, &names, error) != 0) return -1;
    for (const std::string& name : names) {
        // Each candidate is opened in full, and one that open_state refuses is skipped with its
        // reason dropped.
        if (name.compare(0, std::strlen(STATE_DIR_PREFIX), STATE_DIR_PREFIX) != 0) continue;
        FarmState state;
        ToolError ignored;
        if (open_state(join_path(frame_dir, name), &state, &ignored) == 0) dirs->push_back(state.dir);
    }
    return 0;
}

int record_commit(FarmState* state, int64_t k, ToolError* error) {
    // The line is appended before the flag is set, so the in-memory flag never claims a commit
    // that the journal lacks; k must be a valid shard index.
    if (append_line(join_path(state->dir, kJournalFile), "committed " + std::to_string(k), error) != 0) return -1;
    state->committed[static_cast<size_t>(k)] = true;
    return 0;
}

std::string encode_summary(int64_t k, const ShardSummary& summary) {
    char text[256];
    std::snprintf(text, sizeof text, "shard %" PRId64 "\nstatus %d\nwarm-up %" PRId64 "\nruns %d\n", k, summary.status,
                  summary.warm_up, summary.runs);
    return text;
}

int read_summary(const std::string& result_dir, ShardSummary* summary, ToolError* error) {
    std::string text;
    if (read_whole_file(join_path(result_dir, RESULT_SUMMARY), &text, error) != 0) return -1;
    long long k = 0, warm = 0;
    int status = 0, runs = 0;
    // All four fields must read and status must be 0 or 1; the shard number that is read is not
    // checked against anything.
    if (std::sscanf(text.c_str(), "shard %lld\nstatus %d\nwarm-up %lld\nruns %d", &k, &status, &warm, &runs) != 4 ||
        (status != 0 && status != 1))
        return tool_fail(error, "a shard's summary that does not read");
    summary->status = status;
    summary->warm_up = warm;
    summary->runs = runs;
    return 0;
}

void remove_unfinished_work(const FarmState& state) {
    std::vector<std::string> names;
    ToolError error;
    // If the directory cannot be listed, nothing is removed.
    if (list_names(state.dir, &names, &error) != 0) return;
    for (const std::string& name : names)
        if (name.compare(0, 5, "work-") == 0 || name.compare(0, 7, "result-") == 0)
            remove_tree(join_path(state.dir, name));
}

void frames_in_progress(const FarmState& state, std::vector<int64_t>* made) {
    made->assign(state.plan.shards.size(), 0);
    std::vector<std::string> names;
    ToolError error;
    if (list_names(state.dir, &names, &error) != 0) return;
    const std::string mark = std::string(1, MARK_BYTE) + "frame ";
    for (const std::string& name : names) {
        long long k = -1;
        // A name such as "work-3-x" gives shard 3, and a number outside the plan is skipped.
        if (std::sscanf(name.c_str(), "work-%lld-", &k) != 1 || k < 0 || k >= static_cast<long long>(made->size()))
            continue;
        std::string out;
        if (read_whole_file(join_path(join_path(state.dir, name), "stdout"), &out, &error) != 0) continue;
        // Frames before the shard's first output frame (its warm-up) are not counted.
        const int64_t output_from = unit_frame(state.plan, state.plan.shards[static_cast<size_t>(k)].first_unit);
        int64_t count = 0;
        // The search resumes one byte past each hit, so every mark is counted once.
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
            long long n = 0;
            if (std::sscanf(out.c_str() + at + mark.size(), "%lld", &n) == 1 && n >= output_from) ++count;
        }
        // The last frame begun is not yet made.
        int64_t done = count > 0 ? count - 1 : 0;
        // When several scratch directories belong to one shard, the largest count wins; for
        // example, 4 frame marks give 3 made.
        if (done > (*made)[static_cast<size_t>(k)]) (*made)[static_cast<size_t>(k)] = done;
    }
}
