/*
 * Finds a file whose name may differ in case from the one asked for, trying the exact path first
 * and scanning its folder only when that fails, with the folder parts taken as given.
 */
#include "plugins/common/CaseInsensitiveFile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

std::string FindFileIgnoringCase(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return path;
    const size_t slash = path.find_last_of('/');
    // For "/Foo" the text before the slash is empty and would name no folder, so the root is given
    // outright.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return {};
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) != 0)
            continue;
        const std::string candidate = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                      entry->d_name;
        // A directory whose name matches is passed over and the scan goes on.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

FILE* OpenFileIgnoringCase(const std::string& path, const char* mode)
{
    if (FILE* f = std::fopen(path.c_str(), mode))
        return f;
    const std::string match = FindFileIgnoringCase(path);
    return match.empty() ? nullptr : std::fopen(match.c_str(), mode);
}
