// What framefarm reads back from its state and from the programs it runs:
// a plan, a shard's parts, and marked standard output and error. The first
// byte picks the reader; the rest is its input (for the marked output, the
// two streams split at the first NUL). Whatever reads must read again the
// same once written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "farm_plan.h"
#include "marked_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    ToolError error;
    switch (data[0] % 3) {
        case 0: {
            FarmPlan plan;
            if (decode_plan(input, &plan, &error) != 0) return 0;
            FarmPlan again;
            if (decode_plan(encode_plan(plan), &again, &error) != 0 || encode_plan(again) != encode_plan(plan))
                __builtin_trap();
            break;
        }
        case 1: {
            std::vector<ResultPart> parts;
            if (decode_parts(input, &parts, &error) != 0) return 0;
            if (encode_parts(parts) != input) __builtin_trap();
            break;
        }
        default: {
            size_t nul = input.find('\0');
            std::string out = input.substr(0, nul), err = nul == std::string::npos ? "" : input.substr(nul + 1);
            MarkedRun run;
            if (parse_marked_run(out, err, &run, &error) != 0) return 0;
            bool once = false;
            for (const UnitOutput& unit : run.units) printable_err(unit.err, &once);
            break;
        }
    }
    return 0;
}
