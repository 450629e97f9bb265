/*
 * The POSIX side of the harness: a directory lock taken with flock on the directory itself,
 * shell-script decoys, a fixed system PATH, and process-state polling through /proc. StalledRun
 * starts fieldweaver from a program tree whose stalling helper writes its pid and sleeps. It then
 * polls until that pid appears before returning.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "program_runs.h"

// POSIX standard output does no line-ending translation, so text is returned unchanged.
std::string as_console_text(const std::string& text) { return text; }

int hold_directory_lock(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // LOCK_NB makes a lock held elsewhere return -1 at once instead of blocking. A failed open
    // also returns a negative value.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void release_directory_lock(int lock) { close(lock); }

void write_decoy(const std::string& dir, const std::string& name, const std::string& marker) {
    write_script(dir + "/" + name, "#!/bin/sh\ntouch \"" + marker + "\"\nexit 1\n");
}

std::string path_with_first(const std::string& dir) { return dir + ":/usr/bin:/bin"; }

StalledRun::StalledRun(const char* stalling) {
    s.add_frames(0, 1, 8, 4);
    // exec keeps the shell's pid for sleep, so the pid written to "started" is the sleeping
    // process.
    make_program_tree(&tree, kFieldweaver, "tree", {{stalling, "#!/bin/sh\necho $$ > started\nexec /bin/sleep 60\n"}});
    program = spawn_process({tree.program, "0", "0", "4", "4"}, s.dir.path);
    // 2000 polls of 5 ms bound the wait at about ten seconds. A failed spawn skips the loop
    // entirely, leaving helper at 0.
    for (int i = 0; i < 2000 && program > 0; ++i) {
        std::ifstream in(s.dir / "started");
        // The read fails while the file is missing or not yet written, so the loop retries.
        if (in >> helper) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool ends_within_a_second(long pid) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        // The third field of /proc/PID/stat is the state. A file that cannot be read means the
        // process is already gone.
        if (!(in >> number >> name >> state) || state == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
