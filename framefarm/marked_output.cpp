/*
 * Cuts a program's marked standard output and error into what each output frame wrote, and stores
 * a shard's parts as bytes. split_stream walks a stream with read_mark, starting a new piece at
 * each frame, end or done mark and folding read and once marks into the current piece.
 * parse_marked_run pairs the error pieces with the output pieces in order and requires the same
 * word and first number on both sides. decode_parts accepts only headers spelled exactly as
 * encode_parts writes them, and printable_err lets a kept once line through at most once per
 * shared flag.
 */
#include "marked_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_marks.h"

// The NUL ends the array so that find and strlen can treat it as a C string.
const char kOnceMark[] = {MARK_BYTE, 'o', 'n', 'c', 'e', '\n', '\0'};

namespace {

struct Mark {
    std::string word;
    std::vector<int64_t> numbers;
};

// The mark that starts at text[at] (MARK_BYTE) up to its line's end; *next
// is where the text goes on. false when it is cut short or malformed.
bool read_mark(const std::string& text, size_t at, Mark* mark, size_t* next) {
    // A mark whose line has no newline is taken as cut short.
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    *next = end + 1;
    // The line without the mark byte and its newline; a trailing CR is dropped next.
    std::string line = text.substr(at + 1, end - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t space = line.find(' ');
    mark->word = line.substr(0, space);
    // At most four numbers are read, each after a space, and a space followed by no number fails;
    // "frame 12 0" gives the word frame and the numbers 12 and 0.
    while (space != std::string::npos && mark->numbers.size() < 4) {
        const char* start = line.c_str() + space + 1;
        char* stop = nullptr;
        mark->numbers.push_back(std::strtoll(start, &stop, 10));
        if (stop == start) return false;
        space = line.find(' ', space + 1);
    }
    // frame N F; read B...; end F; done F
    size_t least = mark->word == "frame" ? 2 : mark->word == "read" || mark->word == "once" ? 0 : 1;
    return mark->numbers.size() >= least;
}

// One stream's parts: the text before its first mark, then the text after
// each mark. Marks other than frame/end/done (read, once) stay with the
// text around them for the caller.
struct Piece {
    Mark mark;         // the mark it follows (word "" for the first piece)
    std::string text;  // up to the next frame, end or done mark
    // Set when a read mark came while this piece was current.
    bool read = false;
    // The numbers of the last such read mark.
    std::vector<int64_t> replaced;
};

int split_stream(const std::string& text, std::vector<Piece>* pieces, ToolError* error) {
    // Piece 0 always exists and holds the text before any mark, even for empty input.
    pieces->assign(1, Piece{});
    size_t at = 0;
    for (;;) {
        size_t mark_at = text.find(MARK_BYTE, at);
        pieces->back().text.append(text, at, mark_at == std::string::npos ? std::string::npos : mark_at - at);
        if (mark_at == std::string::npos) return 0;
        Mark mark;
        if (!read_mark(text, mark_at, &mark, &at)) return tool_fail(error, "a cut-short mark in the program's output");
        if (mark.word == "read") {
            pieces->back().read = true;
            // A second read mark in the same piece overwrites the first one's numbers.
            pieces->back().replaced = mark.numbers;
        } else if (mark.word == "once") {
            // The once mark stays in the text so that printable_err can deal with its line when
            // printing.
            pieces->back().text += kOnceMark;
        } else if (mark.word == "frame" || mark.word == "end" || mark.word == "done") {
            Piece piece;
            piece.mark = mark;
            pieces->push_back(piece);
        } else {
            return tool_fail(error, "an unknown mark '%s' in the program's output", mark.word.c_str());
        }
    }
}

}  // namespace

int parse_marked_run(const std::string& out, const std::string& err, MarkedRun* run, ToolError* error) {
    *run = MarkedRun{};
    std::vector<Piece> outs, errs;
    // A bad mark in either stream fails the whole parse.
    if (split_stream(out, &outs, error) != 0 || split_stream(err, &errs, error) != 0) return -1;
    run->pre_out = outs[0].text;
    run->pre_err = errs[0].text;
    // Both streams' piece 0 is skipped here, having been taken as pre_out and pre_err.
    size_t o = 1;
    for (size_t e = 1; e < errs.size(); ++e) {
        const Piece& piece = errs[e];
        const std::string& word = piece.mark.word;
        // Done marks are taken from standard error alone and are not matched against standard
        // output.
        if (word == "done") {
            run->done = true;
            // numbers[0] exists because read_mark required one number for this word.
            run->failures_in_all = static_cast<int>(piece.mark.numbers[0]);
            if (!piece.text.empty()) run->end_err += piece.text;
            continue;
        }
        // Standard output has the same frame and end marks, in the same order.
        if (o >= outs.size() || outs[o].mark.word != word || outs[o].mark.numbers[0] != piece.mark.numbers[0])
            return tool_fail(error, "the program's output and error disagree on their marks");
        if (word == "frame") {
            UnitOutput unit;
            unit.frame = piece.mark.numbers[0];
            // A frame mark always has a second number, since read_mark required two.
            unit.failures_before = static_cast<int>(piece.mark.numbers[1]);
            unit.read = piece.read;
            unit.replaced = piece.replaced;
            unit.out = outs[o].text;
            unit.err = piece.text;
            run->units.push_back(unit);
        } else {  // end
            run->ended = true;
            run->failures_at_end = static_cast<int>(piece.mark.numbers[0]);
            run->end_out = outs[o].text;
            run->end_err = piece.text;
        }
        ++o;
    }
    // Standard output may hold an end mark that standard error lost nothing
    // of; anything further there is a mismatch.
    if (o != outs.size()) return tool_fail(error, "the program's output and error disagree on their marks");
    return 0;
}

std::string encode_parts(const std::vector<ResultPart>& parts) {
    std::string bytes = "framefarm parts 1\n";
    for (const ResultPart& part : parts) {
        const char* kind = part.kind == ResultPart::Pre ? "pre" : part.kind == ResultPart::Unit ? "unit" : "end";
        char header[128];
        // Each part is a header line followed by its out bytes and then its err bytes, with no
        // separator: a unit for frame 7 with out "ab" and empty err becomes "unit 7 2 0\nab".
        std::snprintf(header, sizeof header, "%s %" PRId64 " %zu %zu\n", kind, part.frame, part.out.size(),
                      part.err.size());
        bytes += header;
        bytes += part.out;
        bytes += part.err;
    }
    return bytes;
}

int decode_parts(const std::string& bytes, std::vector<ResultPart>* parts, ToolError* error) {
    parts->clear();
    const std::string magic = "framefarm parts 1\n";
    if (bytes.compare(0, magic.size(), magic) != 0) return tool_fail(error, "not a shard's parts");
    size_t at = magic.size();
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return tool_fail(error, "a shard's parts cut short");
        char kind[8] = "";
        long long frame = 0;
        unsigned long long out_size = 0, err_size = 0;
        std::string header = bytes.substr(at, end - at);
        // %7s leaves room for the NUL in kind[8].
        if (std::sscanf(header.c_str(), "%7s %lld %llu %llu", kind, &frame, &out_size, &err_size) != 4)
            return tool_fail(error, "a shard's parts with a bad header");
        at = end + 1;
        // The err size is compared with what remains after out, so neither check can wrap around.
        if (out_size > bytes.size() - at || err_size > bytes.size() - at - out_size)
            return tool_fail(error, "a shard's parts cut short");
        ResultPart part;
        if (std::strcmp(kind, "pre") == 0)
            part.kind = ResultPart::Pre;
        else if (std::strcmp(kind, "unit") == 0)
            part.kind = ResultPart::Unit;
        else if (std::strcmp(kind, "end") == 0)
            part.kind = ResultPart::End;
        else
            return tool_fail(error, "a shard's parts with a bad header");
        part.frame = frame;
        char canonical[128];
        std::snprintf(canonical, sizeof canonical, "%s %lld %llu %llu", kind, frame, out_size, err_size);
        // Printing the header again and comparing rejects any spelling the encoder would not write
        // (leading zeros, plus signs, extra spaces or trailing text), so decoding and encoding
        // again gives back the same bytes.
        if (header != canonical) return tool_fail(error, "a shard's parts with a bad header");
        part.out = bytes.substr(at, out_size);
        part.err = bytes.substr(at + out_size, err_size);
        at += out_size + err_size;
        parts->push_back(part);
    }
    return 0;
}

std::string printable_err(const std::string& err, bool* once_said) {
    std::string text;
    size_t at = 0;
    for (;;) {
        // The once mark itself is never printed; the line after it is kept only while *once_said
        // is false.
        size_t mark = err.find(kOnceMark, at);
        text.append(err, at, mark == std::string::npos ? std::string::npos : mark - at);
        if (mark == std::string::npos) return text;
        size_t line = mark + std::strlen(kOnceMark);
        size_t end = err.find('\n', line);
        // A once line without a newline runs to the end of err.
        end = end == std::string::npos ? err.size() : end + 1;
        if (!*once_said) text.append(err, line, end - line);
        *once_said = true;
        at = end;
    }
}
