// A program's standard output and error as a worker captured them with
// marks (frame_marks.h), cut into what each output frame wrote; and the
// parts a shard keeps, in the form its result holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tool_error.h"

// What the program wrote for one output frame (the unit of frame N: the
// frame itself, or fieldweaver's pair N, N+1).
struct UnitOutput {
    int64_t frame = 0;              // N
    int failures_before = 0;        // failures reported before it began
    bool read = false;              // its read mark came: the frame got that far
    std::vector<int64_t> replaced;  // for each buffer, the bytes its read replaced from the start
    std::string out, err;           // its bytes, without the marks but "once" (kept as ONCE_MARK, see below)
};

struct MarkedRun {
    std::string pre_out, pre_err;  // before the first frame
    std::vector<UnitOutput> units;
    bool ended = false;  // the end mark came
    int failures_at_end = 0;
    std::string end_out, end_err;  // after the end mark
    bool done = false;             // the program's last mark came
    int failures_in_all = 0;
};

// The "once" mark as it stays in a unit's err, right before its line.
extern const char kOnceMark[];

// Cuts the two streams at their marks. CR LF line ends (Windows) are taken
// as LF in the marks; the program's own bytes are kept as they are. -1 when
// the marks do not make sense (the two streams disagree on the frames).
int parse_marked_run(const std::string& out, const std::string& err, MarkedRun* run, ToolError* error);

// One part of a shard's result: what it prints, in order.
struct ResultPart {
    enum Kind { Pre, Unit, End } kind;
    int64_t frame;  // for a unit
    std::string out, err;
};

// The result's parts as one byte string, and back.
std::string encode_parts(const std::vector<ResultPart>& parts);
int decode_parts(const std::string& bytes, std::vector<ResultPart>* parts, ToolError* error);

// The err bytes of a part with the "once" lines dealt with: the first such
// line of a whole run is kept (without its mark), later ones dropped.
// *once_said carries that across parts and shards.
std::string printable_err(const std::string& err, bool* once_said);
