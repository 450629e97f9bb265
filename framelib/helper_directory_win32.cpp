/*
 * Windows counterparts. The program's file comes from GetModuleFileNameW, and the helper directory
 * is built beside it in wide characters and converted to UTF-8. put_helpers_on_path puts the
 * directory in front of PATH and stops cmd from searching the current directory first. argv0 is
 * ignored throughout.
 */
#include <windows.h>

#include <string>

#include "helper_directory.h"

#ifndef FRAMETOOLS_HELPERS_FROM_BIN
#define FRAMETOOLS_HELPERS_FROM_BIN "../libexec/frametools"
#endif

namespace {

std::wstring helper_directory_wide() {
    wchar_t exe[32768];
    DWORD n = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
    // n equal to the buffer size means the name was cut short, so it counts as not found.
    if (n == 0 || n >= sizeof exe / sizeof exe[0]) return L"";
    std::wstring dir(exe, n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    // The relative path's '/' separators become backslashes; each character is widened one by one.
    for (const char* p = FRAMETOOLS_HELPERS_FROM_BIN; *p; ++p) dir += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"";
    return dir;
}

std::string narrow(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // n counts the terminator, which the resize drops; when the conversion fails, the one-byte
    // string ends up empty.
    std::string text(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

}  // namespace

int find_program_file(const char*, std::string* path, ToolError* error) {
    wchar_t exe[32768];
    DWORD n = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
    if (n == 0 || n >= sizeof exe / sizeof exe[0]) return tool_fail(error, "cannot find this program's own file");
    *path = narrow(std::wstring(exe, n));
    return 0;
}

int find_helper_directory(const char*, std::string* dir, ToolError*) {
    *dir = narrow(helper_directory_wide());
    return 0;
}

std::string program_file_from_argv0(const char*) { return ""; }

// cmd looks in the current directory before PATH unless
// NoDefaultCurrentDirectoryInExePath is set: a gif2rgb.exe lying among the
// frames must not be the one that runs.
int put_helpers_on_path(const char*, ToolError* error) {
    std::wstring dir = helper_directory_wide();
    if (dir.empty()) return 0;
    // ';' separates PATH entries, so a directory name with it or '"' is refused rather than put on
    // PATH.
    if (dir.find(L';') != std::wstring::npos || dir.find(L'"') != std::wstring::npos) {
        return tool_fail(error, "the helper directory %s cannot be put on PATH: its name contains ';' or '\"'",
                         narrow(dir).c_str());
    }
    std::wstring path = dir;
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n > 0) {
        std::wstring old(n, L'\0');
        DWORD got = GetEnvironmentVariableW(L"PATH", &old[0], n);
        // got excludes the terminator that n counted, so the resize drops it before the old PATH
        // is appended.
        old.resize(got);
        path += L";" + old;
    }
    SetEnvironmentVariableW(L"PATH", path.c_str());
    SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"1");
    return 0;
}
