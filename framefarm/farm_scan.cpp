#include "farm_scan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "farm_files.h"
#include "frame_names.h"
#include "helper_contract.h"

namespace {

// The frame number of "imNNNNN" + extension, when the name is exactly what
// format_frame_name makes of it.
bool frame_of(const std::string& name, const char* extension, int64_t* n) {
    size_t ext = std::strlen(extension);
    if (name.size() <= ext + 2 || name.compare(0, 2, "im") != 0 || name.compare(name.size() - ext, ext, extension) != 0)
        return false;
    long long value = 0;
    char tail = 0;
    std::string base = name.substr(0, name.size() - ext);
    if (std::sscanf(base.c_str() + 2, "%lld%c", &value, &tail) != 1) return false;
    char formatted[TEXT_BUFFER_SIZE];
    format_frame_name(formatted, value);
    if (base != formatted) return false;
    *n = value;
    return true;
}

}  // namespace

int find_run_names(const FarmPlan& plan, std::string* found, ToolError* error) {
    std::vector<std::string> names;
    if (list_names(plan.frame_dir, &names, error) != 0) return -1;
    const int64_t first_frame = plan.args.first;
    const int64_t end_frame = first_frame + plan.units * plan.program->frames_per_output;  // inputs [first, end)
    const int64_t first_output = unit_output(plan, 0);
    const int64_t last_output = unit_output(plan, plan.units - 1);
    for (const std::string& name : names) {
        std::string target = name;
        // A helper's temporary file: judged by the name it was for.
        if (name.size() > 8 && name[0] == '.') {
            std::string inner = name.substr(1, name.size() - 8);
            if (is_helper_temp_name(name.c_str(), inner.c_str())) target = inner;
        }
        int64_t n = 0;
        bool ours = false;
        if (target == TEMP_PPM_NAME) {
            ours = true;
        } else if (frame_of(target, ".raw", &n)) {
            ours = n >= first_frame && n < end_frame;
        } else if (frame_of(target, ".tif", &n) && n >= std::min(first_output, last_output) &&
                   n <= std::max(first_output, last_output)) {
            NameInfo info;
            if (look_at(join_path(plan.frame_dir, name), false, &info, error) != 0) return -1;
            // A file or a link is replaced by the TIFF, by a serial run and by
            // the commit alike; a helper's leftover is not.
            ours = target != name || (info.kind != NameKind::Regular && info.kind != NameKind::Symlink);
        }
        if (ours) {
            *found = name;
            return 1;
        }
    }
    return 0;
}
