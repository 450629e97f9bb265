// The POSIX side of child_start.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "child_start.h"

extern char** environ;

std::string executable_on_path(const std::string& name) {
    if (name.empty()) return "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Looping while start <= size lets a trailing ':' yield a final empty entry, which means ".".
    // PATH "/bin:" tries /bin/name, then ./name.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
        struct stat st;
        // Only a regular file with execute permission counts, so a directory with the command's
        // name is passed over.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> environment_with(const std::vector<std::string>& entries) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& add : entries)
            if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
        if (!replaced) environment.push_back(entry);
    }
    // Added entries go after the kept ones, in the order given.
    environment.insert(environment.end(), entries.begin(), entries.end());
    return environment;
}

std::vector<char*> exec_pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    // The pointers point into the strings themselves, so resizing or destroying a string leaves
    // its pointer dangling.
    for (std::string& s : strings) p.push_back(&s[0]);
    p.push_back(nullptr);
    return p;
}
