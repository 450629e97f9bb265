/*
 * Works out a run's plan. Units are the output frames of the range; each reads frames_per_output
 * GIFs starting at unit_frame, and cut_shards groups the units into contiguous shards.
 * stamp_inputs records each GIF the units read. encode_plan and decode_plan turn the plan into
 * line-based text and back, and decode_plan rechecks every count, the range and the shard cover so
 * that a damaged state is refused rather than run.
 */
#include "farm_plan.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "farm_files.h"
#include "frame_names.h"

// Unit u starts frames_per_output frames after unit u-1: with pairs and FIRST -1, units 0, 1 and 2
// start at frames -1, 1 and 3.
int64_t unit_frame(const FarmPlan& plan, int64_t unit) {
    return int64_t{plan.args.first} + unit * plan.program->frames_per_output;
}

int64_t unit_input_count(const FarmPlan& plan) { return plan.program->frames_per_output; }

int64_t unit_output(const FarmPlan& plan, int64_t unit) {
    // Division toward zero gives frames -1 and 1 the same output, 0, which is the shared output
    // cut_shards keeps in one shard; frame 3 gives 1.
    return unit_frame(plan, unit) / plan.program->frames_per_output;  // C's division: toward zero
}

int64_t count_units(const FrameProgram* program, const FrameArgs& args) {
    // A FIRST past LAST is an empty range.
    if (args.first > args.last) return 0;
    int64_t span = int64_t{args.last} - args.first;
    // With FIRST -1, LAST 4 and pairs, span 5 gives 5/2+1 = 3 units, starting at -1, 1 and 3. With
    // LAST 3 there would still be 3 units, and the last pair would read frame 4, past LAST.
    return span / program->frames_per_output + 1;
}

std::vector<Shard> cut_shards(const FarmPlan& plan, int64_t shard_units) {
    std::vector<Shard> shards;
    // A shard size below 1 is taken as 1.
    if (shard_units < 1) shard_units = 1;
    int64_t start = 0;
    while (start < plan.units) {
        // A shard ends shard_units units on, or at the last unit, then grows while its next unit
        // shares its last unit's output. With pairs, FIRST -1 and size 1, unit 1 (frame 1, output
        // 0) joins unit 0 (frame -1, output 0), giving [0, 2) then [2, 3). With no units there are
        // no shards.
        int64_t end = start + shard_units < plan.units ? start + shard_units : plan.units;
        while (end < plan.units && unit_output(plan, end) == unit_output(plan, end - 1)) ++end;
        shards.push_back({start, end});
        start = end;
    }
    return shards;
}

int stamp_inputs(const FarmPlan& plan, std::vector<InputStamp>* stamps, ToolError* error) {
    stamps->clear();
    int64_t frames = plan.units * plan.program->frames_per_output;  // with N+1 of the last pair
    // The names run consecutively from FIRST, one for each frame the units read.
    for (int64_t i = 0; i < frames; ++i) {
        char name[TEXT_BUFFER_SIZE];
        format_frame_name(name, int64_t{plan.args.first} + i);
        std::string gif = std::string(name) + ".gif";
        NameInfo at, target;
        // Each GIF is looked at twice, with false and with true. The state keeps both kinds but
        // the size and time of the second look. A failing look ends stamping with -1, leaving the
        // stamps made so far.
        if (look_at(gif, false, &at, error) != 0 || look_at(gif, true, &target, error) != 0) return -1;
        char state[128];
        if (at.kind == NameKind::Missing)
            std::snprintf(state, sizeof state, "missing");
        else
            std::snprintf(state, sizeof state, "%d %d %" PRId64 " %" PRId64, static_cast<int>(at.kind),
                          static_cast<int>(target.kind), target.size, target.mtime_ns);
        stamps->push_back({gif, state});
    }
    return 0;
}

// The lines come in the exact order decode_plan demands, and the first line carries the version it
// checks.
std::string encode_plan(const FarmPlan& plan) {
    std::ostringstream text;
    text << "framefarm plan 1\n";
    text << "program " << plan.program->name << "\n";
    text << "path " << plan.program_path << "\n";
    text << "dir " << plan.frame_dir << "\n";
    text << "arguments " << plan.arguments.size() << "\n";
    // Each argument is written as its length, a space and its text, so an argument may hold spaces
    // or newlines.
    for (const std::string& a : plan.arguments) text << a.size() << " " << a << "\n";
    text << "range " << plan.args.first << " " << plan.args.last << " " << plan.args.width << " " << plan.args.height
         << "\n";
    text << "units " << plan.units << "\n";
    text << "shards " << plan.shards.size() << "\n";
    for (const Shard& s : plan.shards) text << s.first_unit << " " << s.end_unit << "\n";
    text << "inputs " << plan.inputs.size() << "\n";
    // decode_plan splits an input line at its first space, so a state may hold spaces but a name
    // may not.
    for (const InputStamp& i : plan.inputs) text << i.name << " " << i.state << "\n";
    text << "end\n";
    return text.str();
}

namespace {

// Reads "WORD rest-of-line" at the start of text; advances.
bool take_line(const std::string& text, size_t* at, std::string* line) {
    // A line must end with a newline; trailing text without one is not read as a line.
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) return false;
    *line = text.substr(*at, end - *at);
    *at = end + 1;
    return true;
}

bool take_field(const std::string& text, size_t* at, const char* word, std::string* value) {
    std::string line;
    size_t w = std::strlen(word);
    // The line must be the word, a space and the value; the value may be empty.
    if (!take_line(text, at, &line) || line.compare(0, w, word) != 0 || line.size() < w + 1 || line[w] != ' ')
        return false;
    *value = line.substr(w + 1);
    return true;
}

bool take_count(const std::string& text, size_t* at, const char* word, int64_t limit, int64_t* count) {
    std::string value;
    // sscanf ignores any text after the number, and the count must lie in [0, limit].
    return take_field(text, at, word, &value) && std::sscanf(value.c_str(), "%" SCNd64, count) == 1 && *count >= 0 &&
           *count <= limit;
}

}  // namespace

// The plan is cleared first and then read in encode_plan's exact order. Any line out of place, or
// any text after "end", refuses the whole plan.
int decode_plan(const std::string& text, FarmPlan* plan, ToolError* error) {
    *plan = FarmPlan{};
    size_t at = 0;
    std::string line, value;
    if (!take_line(text, &at, &line) || line != "framefarm plan 1") return tool_fail(error, "not a framefarm plan");
    if (!take_field(text, &at, "program", &value) || !(plan->program = frame_program_named(value.c_str())))
        return tool_fail(error, "a plan without a known program");
    if (!take_field(text, &at, "path", &plan->program_path) || !take_field(text, &at, "dir", &plan->frame_dir))
        return tool_fail(error, "a plan without its paths");
    int64_t count = 0;
    // At most 8 arguments are accepted.
    if (!take_count(text, &at, "arguments", 8, &count)) return tool_fail(error, "a plan without its arguments");
    for (int64_t i = 0; i < count; ++i) {
        size_t length = 0;
        size_t space = text.find(' ', at);
        // An argument is its length up to the first space, then exactly that many characters,
        // which must be followed by a newline: "5 a b c\n" yields "a b c".
        if (space == std::string::npos || std::sscanf(text.c_str() + at, "%zu", &length) != 1 ||
            space + 1 + length >= text.size() || text[space + 1 + length] != '\n')
            return tool_fail(error, "a plan with a bad argument");
        plan->arguments.push_back(text.substr(space + 1, length));
        at = space + 1 + length + 1;
    }
    long long first, last, width, height;
    if (!take_field(text, &at, "range", &value) ||
        std::sscanf(value.c_str(), "%lld %lld %lld %lld", &first, &last, &width, &height) != 4)
        return tool_fail(error, "a plan without its range");
    // The range is read as long long and narrowed to int32_t; comparing back catches values that
    // did not fit.
    plan->args.first = static_cast<int32_t>(first);
    plan->args.last = static_cast<int32_t>(last);
    plan->args.width = static_cast<int32_t>(width);
    plan->args.height = static_cast<int32_t>(height);
    if (plan->args.first != first || plan->args.last != last || plan->args.width != width ||
        plan->args.height != height)
        return tool_fail(error, "a plan with a range out of bounds");
    // The unit count must equal what count_units gives for the program and range just read, so the
    // units cannot disagree with the range.
    if (!take_count(text, &at, "units", INT64_C(1) << 33, &plan->units) ||
        plan->units != count_units(plan->program, plan->args))
        return tool_fail(error, "a plan whose units do not fit its range");
    // There can be no more shards than units, since each shard holds at least one unit.
    if (!take_count(text, &at, "shards", plan->units, &count)) return tool_fail(error, "a plan without its shards");
    int64_t expected_start = 0;
    for (int64_t i = 0; i < count; ++i) {
        Shard s;
        // Each shard must start where the one before ended, hold at least one unit and end within
        // the units.
        if (!take_line(text, &at, &line) ||
            std::sscanf(line.c_str(), "%" SCNd64 " %" SCNd64, &s.first_unit, &s.end_unit) != 2 ||
            s.first_unit != expected_start || s.end_unit <= s.first_unit || s.end_unit > plan->units)
            return tool_fail(error, "a plan with a bad shard");
        expected_start = s.end_unit;
        plan->shards.push_back(s);
    }
    // The last shard must end at the last unit; with no units and no shards this holds at once.
    if (expected_start != plan->units) return tool_fail(error, "a plan whose shards do not cover its units");
    if (!take_count(text, &at, "inputs", INT64_C(1) << 34, &count)) return tool_fail(error, "a plan without inputs");
    for (int64_t i = 0; i < count; ++i) {
        if (!take_line(text, &at, &line)) return tool_fail(error, "a plan with its inputs cut short");
        size_t space = line.find(' ');
        if (space == std::string::npos) return tool_fail(error, "a plan with a bad input");
        plan->inputs.push_back({line.substr(0, space), line.substr(space + 1)});
    }
    // The plan must end with "end" and a newline, with nothing after it.
    if (!take_line(text, &at, &line) || line != "end" || at != text.size()) return tool_fail(error, "a plan cut short");
    return 0;
}
