// framefarm: runs fieldweaver or framehalver over a frame range on every
// processor, and leaves exactly what one run of the program would.
#include <cstdio>

#include "farm_options.h"
#include "farm_run.h"
#include "frametools_version.h"
#include "report.h"
#include "shard_step.h"

int main(int argc, char** argv) {
    FarmOptions options;
    ToolError error;
    if (parse_farm_options(argc, argv, &options, &error) != 0) {
        report_line("framefarm", "%s", error.reason);
        return 2;
    }
    switch (options.action) {
        case FarmOptions::Help: std::fputs(kFarmUsage, stdout); return std::fflush(stdout) == 0 ? 0 : 1;
        case FarmOptions::Version:
            std::fputs("framefarm (frametools) " FRAMETOOLS_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case FarmOptions::ShardStep: {
            ShardStepOptions step;
            step.scratch = options.scratch;
            int status = run_shard_step(options.state_dir, options.shard, step, &error);
            if (status != 0) report_line("framefarm shard", "%s", error.reason);
            return status;
        }
        case FarmOptions::Run: break;
    }
    return run_farm(options, argv[0]);
}
