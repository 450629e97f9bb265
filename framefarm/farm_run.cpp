#include "farm_run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "farm_commit.h"
#include "farm_engine.h"
#include "farm_files.h"
#include "farm_plan.h"
#include "farm_process.h"
#include "farm_progress.h"
#include "farm_scan.h"
#include "farm_state.h"
#include "frame_args.h"
#include "helper_directory.h"
#include "interrupt_watch.h"
#include "report.h"
#include "terminal.h"
#include "work_directory_lock.h"

namespace {

const char kSelf[] = "framefarm";

// The program of framefarm's own installation: beside framefarm itself.
int sibling_program(const char* argv0, const FrameProgram* program, std::string* self, std::string* path,
                    ToolError* error) {
    if (find_program_file(argv0, self, error) != 0) return -1;
    size_t slash = self->find_last_of("/\\");
    std::string dir = slash == std::string::npos ? "." : self->substr(0, slash);
    *path = join_path(dir, std::string(program->name) + kExecutableSuffix);
    NameInfo info;
    if (look_at(*path, true, &info, error) != 0) return -1;
    if (info.kind != NameKind::Regular)
        return tool_fail(error, "%s is not beside framefarm in %s", program->name, dir.c_str());
    return 0;
}

// The program runs the whole range itself, in framefarm's place.
int run_program_itself(const std::string& path, const std::vector<std::string>& arguments) {
    if (interrupt_requested()) interrupt_exit();
    unlock_work_directory();
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ToolError error;
    run_in_place(argv, &error);
    report_line(kSelf, "%s", error.reason);
    return 1;
}

// Whether no shard of the run is committed or has its result.
bool nothing_done(const FarmState& state) {
    for (size_t k = 0; k < state.committed.size(); ++k)
        if (state.committed[k] || result_there(state, static_cast<int64_t>(k))) return false;
    return true;
}

std::string command_text(const FarmOptions& options, bool resume) {
    std::string text = resume ? "framefarm --resume " : "framefarm ";
    text += options.program->name;
    for (const std::string& a : options.arguments) text += " " + a;
    return text;
}

// The hosts of a GNU parallel login file: its lines but comments and blank
// ones (at least one: this machine).
int login_hosts(const std::string& file) {
    std::string text;
    ToolError error;
    if (file.empty() || read_whole_file(file, &text, &error) != 0) return 1;
    int hosts = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') ++hosts;
        start = end + 1;
    }
    return hosts > 0 ? hosts : 1;
}

int64_t default_shard_size(int64_t units, const EngineOptions& engine) {
    // A Slurm task should be minutes long: its start costs a scheduler's pass.
    if (engine.kind == EngineKind::Slurm) return 512;
    // About three shards a job, so that the jobs finish together, but not
    // so small that the frames each shard runs first to catch up count.
    int64_t jobs = int64_t{engine.jobs} * (engine.kind == EngineKind::Parallel ? login_hosts(engine.sshloginfile) : 1);
    int64_t size = (units + 3 * jobs - 1) / (3 * jobs);
    return size < 8 ? 8 : size;
}

// A stopped run's state for these arguments, when --resume asks for it.
// 1 found (in *state), 0 none; -1 with the reason when one is there for
// other arguments, or its inputs changed.
int find_stopped_run(const FarmOptions& options, const std::string& frame_dir, FarmState* state, ToolError* error) {
    std::vector<std::string> dirs;
    if (find_states(frame_dir, &dirs, error) != 0) return -1;
    std::string other;
    for (const std::string& dir : dirs) {
        FarmState candidate;
        if (open_state(dir, &candidate, error) != 0) continue;
        if (candidate.plan.program == options.program && candidate.plan.arguments == options.arguments) {
            std::vector<InputStamp> now;
            if (stamp_inputs(candidate.plan, &now, error) != 0) return -1;
            for (size_t i = 0; i < now.size(); ++i) {
                if (i >= candidate.plan.inputs.size() || now[i].state != candidate.plan.inputs[i].state ||
                    now[i].name != candidate.plan.inputs[i].name)
                    return tool_fail(error,
                                     "%s changed since the run was stopped; run it anew without --resume "
                                     "(its state is %s)",
                                     now[i].name.c_str(), dir.c_str());
            }
            *state = candidate;
            return 1;
        }
        other = candidate.plan.program->name;
        for (const std::string& a : candidate.plan.arguments) other += " " + a;
    }
    if (!other.empty())
        return tool_fail(error, "the stopped run here is '%s'; --resume takes the same arguments", other.c_str());
    return 0;
}

// The states of earlier runs of these same arguments, which a new run
// replaces.
void remove_states_of(const FarmOptions& options, const std::string& frame_dir) {
    std::vector<std::string> dirs;
    ToolError error;
    if (find_states(frame_dir, &dirs, &error) != 0) return;
    for (const std::string& dir : dirs) {
        FarmState state;
        if (open_state(dir, &state, &error) == 0 && state.plan.program == options.program &&
            state.plan.arguments == options.arguments)
            remove_tree(dir);
    }
}

CommitOutput* g_output;
FarmProgress* g_progress;
void clear_progress_line() {
    if (g_progress) clear_progress(g_progress);
}

}  // namespace

int run_farm(const FarmOptions& options, const char* argv0) {
    const FrameProgram* program = options.program;
    std::string self, program_path;
    ToolError error;
    if (sibling_program(argv0, program, &self, &program_path, &error) != 0) {
        report_line(kSelf, "%s", error.reason);
        return 2;
    }

    // What is not a run with frames (the syntax, the help, a mistake, an
    // empty range), the program answers itself.
    std::vector<std::string> texts = {program->name};
    texts.insert(texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(&t[0]);
    argv.push_back(nullptr);
    FarmPlan plan;
    plan.program = program;
    plan.program_path = program_path;
    plan.arguments = options.arguments;
    ToolError mistake;
    if (read_frame_args(static_cast<int>(texts.size()), argv.data(), program, &plan.args, &mistake) !=
            ArgsRequest::Run ||
        check_frame_size(program, plan.args.width, plan.args.height, &mistake) != 0 ||
        (plan.units = count_units(program, plan.args)) == 0)
        return run_program_itself(program_path, options.arguments);

    if (lock_work_directory(&error) != 0) {
        report_line(kSelf, "%s", error.reason);
        return 1;
    }
    if (current_directory(&plan.frame_dir, &error) != 0) {
        report_line(kSelf, "the current directory: %s", error.reason);
        return 1;
    }
    EngineOptions engine = options.engine;
    if (engine.jobs == 0) engine.jobs = processor_count();

    // The scheduler must be there and answer before anything changes here.
    FarmState state;
    EngineRun run;
    run.state = &state;
    run.self = self;
    run.options = engine;
    run.resume_hint = command_text(options, true);
    // Watched from here on, so that a stop while the scheduler is asked
    // waits for its command to end: that command holds this directory's
    // lock too, and a resumed run must find it free.
    interrupt_watch_begin();
    int checked = check_engine(engine, &run, &error);
    if (interrupt_requested()) interrupt_exit();
    if (checked != 0) {
        report_line(kSelf, "%s", error.reason);
        return 1;
    }
    int found = 0;
    if (options.resume) {
        found = find_stopped_run(options, plan.frame_dir, &state, &error);
        if (found < 0) {
            report_line(kSelf, "%s", error.reason);
            return 1;
        }
    }
    std::string name;
    if (found) {
        // Names planted since the stop: the program does it all, as it would.
        int rc = find_run_names(state.plan, &name, &error);
        if (rc != 0) {
            remove_tree(state.dir);
            return run_program_itself(program_path, options.arguments);
        }
    } else {
        plan.shards = cut_shards(plan,
                                 options.shard_size > 0 ? options.shard_size : default_shard_size(plan.units, engine));
        bool one_worker = engine.kind == EngineKind::Local && engine.jobs < 2;
        if (one_worker || plan.shards.size() < 2 || find_run_names(plan, &name, &error) != 0)
            return run_program_itself(program_path, options.arguments);
        remove_states_of(options, plan.frame_dir);
        if (stamp_inputs(plan, &plan.inputs, &error) != 0 || create_state(plan, &state, &error) != 0) {
            report_line(kSelf, "cannot keep the run's state here: %s", error.reason);
            return 1;
        }
    }

    set_binary_output();
    CommitOutput output;
    output.program_name = program->name;
    FarmProgress progress;
    bool show = options.progress == 1 || (options.progress == -1 && standard_error_is_terminal());
    g_output = &output;
    g_progress = show ? &progress : nullptr;
    output.before_printing = clear_progress_line;
    progress.total = state.plan.units;
    progress.started = monotonic_seconds();
    for (size_t k = 0; k < state.committed.size() && state.committed[k]; ++k) {
        if (replay_shard(state, static_cast<int64_t>(k), &output, &error) != 0) {
            report_line(kSelf, "the stopped run's output: %s", error.reason);
            return 1;
        }
        const Shard& s = state.plan.shards[k];
        progress.done_before += s.end_unit - s.first_unit;
    }
    run.output = &output;
    run.progress = g_progress;
    if (run_engine(&run, &error) != 0) {
        clear_progress_line();
        if (!run.started && nothing_done(state)) {
            // A scheduler that would not take the job: nothing ran, nothing
            // is to resume, so the directory is left as it was.
            remove_tree(state.dir);
            report_line(kSelf, "%s", error.reason);
            return 1;
        }
        report_line(kSelf, "%s; what is done stays for %s", error.reason, run.resume_hint.c_str());
        return 1;
    }
    remove_tree(state.dir);
    if (std::fflush(stdout) != 0 && !output.output_lost) {
        report_line(program->name, "standard output: %s", std::strerror(errno));
        output.status = 1;
    }
    return output.status;
}
