/*
 * Searches for a file by building candidate paths from the referenced name and the folder of the
 * file that names it. LocateMissingFile decides the order of the candidates and hands each to
 * TryFilePath, which tests the path, then the folders remembered from earlier finds, and on the
 * last candidate may go on to AskForFile. Paths are split at either separator but tested with "/".
 * The remembered files last as long as the locator, while the dialogs are one global pointer
 * shared by all locators.
 */
#include "plugins/common/MissingFileLocator.h"
#include "plugins/common/PlugInApplication.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const SLocatorDialogs* gLocatorDialogs = nullptr;

bool IsLocatorSeparator(char c) { return c == '/' || c == '\\'; }

// Backslashes become "/", the separator of this system.
std::string LocatorSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The type is checked before opening, so a folder or a pipe is turned down without being opened;
// opening then shows whether this process may really read the file.
bool LocatorRegularFile(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// Fills the format's one "%s" with the name, bounded by the result's size.
std::string LocatorFormat(const std::string& format, const std::string& name)
{
    // The format is ours (built in or from the plug-in's string table); the name only ever
    // fills its "%s".
    char text[MissingFileLocator::kFormatChars + 1 + 260 + 1];
    // The format is joined by pieces and never used as a printf format, so any other "%" in it
    // stays plain text. "Find %s" with "car.mtl" gives "Find car.mtl"; a result over 772
    // characters is cut.
    const size_t at = format.find("%s");
    if (at == std::string::npos)
        std::snprintf(text, sizeof(text), "%s", format.c_str());
    else
        std::snprintf(text, sizeof(text), "%s%s%s", format.substr(0, at).c_str(), name.c_str(),
                      format.substr(at + 2).c_str());
    return text;
}

} // namespace

// Keeps the pointer, not a copy, so the structure must live as long as locators may ask. Null
// brings back the application's dialogs.
void SetLocatorDialogs(const SLocatorDialogs* dialogs) { gLocatorDialogs = dialogs; }

namespace {

// Without dialogs of its own the locator asks through the application's.
const SLocatorDialogs kApplicationLocatorDialogs = {&PlugInNotifyError, &PlugInGetFile};

} // namespace

std::string ConvertColonPath(const std::string& name)
{
    // "C:\car.mtl" has one colon and stays; "disk:models:car.mtl" becomes "disk\models\car.mtl".
    if (std::count(name.begin(), name.end(), ':') < 2)
        return name;
    std::string converted = name;
    std::replace(converted.begin(), converted.end(), ':', '\\');
    return converted;
}

// "C:\models\car.mtl" gives "C:", "\models\", "car" and ".mtl". The four parts joined in order
// always give the path back, which callers use to rebuild names and folders.
SLocatorPathParts SplitLocatorPath(const std::string& path)
{
    SLocatorPathParts parts;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    size_t last = std::string::npos;
    for (size_t i = start; i < path.size(); ++i)
        if (IsLocatorSeparator(path[i]))
            last = i;
    const size_t nameStart = last == std::string::npos ? start : last + 1;
    parts.folder = path.substr(start, nameStart - start);
    const std::string file = path.substr(nameStart);
    // Searched in the file name alone, so a dot in a folder name is no extension. Only the last
    // dot counts: "a.b.mtl" has the name "a.b".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    }
    return parts;
}

std::string PictureBesideModel(const std::string& folder, std::string referenced)
{
    if (referenced.empty())
        return referenced;
    const SLocatorPathParts parts = SplitLocatorPath(referenced);
    // With the folder "/m/", "D:\tex\wood.png" becomes "/m/wood.png", while "tex\wood.png" further
    // down becomes "/m/tex/wood.png".
    if (!parts.drive.empty())
        return folder + parts.name + parts.extension;
    if (referenced.front() == '/')
        return referenced;
    std::replace(referenced.begin(), referenced.end(), '\\', '/');
    return folder + referenced;
}

// The exact spelling is tried first and wins over a variant in other case. Only the last part of
// the path is matched without regard to case; the folder must be spelled as it is on disk. When
// the answer is false, found is left unchanged.
bool LocatorFileExists(const std::string& path, std::string* found)
{
    if (LocatorRegularFile(path)) {
        if (found)
            *found = path;
        return true;
    }
    // Names written on systems that ignore letter case often differ in case from the file.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool result = false;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0)
            continue;
        const std::string candidate = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                      entry->d_name;
        if (LocatorRegularFile(candidate)) {
            if (found)
                *found = candidate;
            result = true;
            break;
        }
    }
    closedir(dir);
    return result;
}

MissingFileLocator::MissingFileLocator(bool rememberFolders, const char* filter)
    : rememberFolders_(rememberFolders), filter_{}, hasFilter_(false)
{
    if (!filter || !filter[0])
        return;
    // Copies whole texts while they fit with the list's closing empty text.
    size_t at = 0;
    // The test keeps one byte free for the closing empty text, which is already there because
    // filter_ starts zeroed.
    for (const char* text = filter; *text;) {
        const size_t length = std::strlen(text) + 1;
        if (at + length + 1 > kFilterBytes)
            break;
        std::memcpy(filter_ + at, text, length);
        at += length;
        text += length;
    }
    hasFilter_ = at > 0;
}

void MissingFileLocator::SetPrompt(const char* format)
{
    if (format && format[0])
        prompt_ = std::string(format).substr(0, kFormatChars);
}

void MissingFileLocator::SetTitle(const char* format)
{
    if (format && format[0])
        title_ = std::string(format).substr(0, kFormatChars);
}

void MissingFileLocator::Remember(const std::string& path)
{
    if (!rememberFolders_)
        return;
    try {
        remembered_.push_back(path);
    } catch (const std::bad_alloc&) {
        // Without room the locator goes on without folder memory.
        rememberFolders_ = false;
        remembered_.clear();
    }
}

// For "tex\wood.mtl" named by "/home/me/car.obj" the candidates are "/home/me/wood.mtl",
// "/home/me/tex/wood.mtl", "/home/tex/wood.mtl" and "/tex/wood.mtl". With folder memory each
// failed candidate also checks the remembered folders, so a file there can win over a later
// candidate.
std::string MissingFileLocator::LocateMissingFile(const std::string& referencedName,
                                                  const std::string& referencingPath, bool ask, bool show)
{
    lastTried_.clear();
    const SLocatorPathParts from = SplitLocatorPath(referencingPath);
    const std::string drive = LocatorSlashes(from.drive);
    std::string r = drive + LocatorSlashes(from.folder);
    if (!r.empty() && r.back() != '/')
        r += '/';
    const SLocatorPathParts wanted = SplitLocatorPath(referencedName);
    const std::string n = wanted.name + wanted.extension;
    // A name that is empty or ends in a separator names no file, and the user is not asked either.
    if (n.empty())
        return {};
    // The referenced folder below each folder tried; a leading separator would only double it.
    std::string f = LocatorSlashes(wanted.folder);
    const bool fromRoot = !f.empty() && f.front() == '/';
    while (!f.empty() && f.front() == '/')
        f.erase(0, 1);

    std::string found;
    if (!wanted.drive.empty() && !(found = TryFilePath(LocatorSlashes(referencedName), false, false)).empty())
        return found;
    // A name from the root of this system's tree (written here, or moved here unchanged).
    if (wanted.drive.empty() && fromRoot &&
        !(found = TryFilePath(LocatorSlashes(referencedName), false, false)).empty())
        return found;
    if (!(found = TryFilePath(r + n, false, false)).empty())
        return found;
    if (!f.empty()) {
        if (!(found = TryFilePath(r + f + n, false, false)).empty())
            return found;
        // Climbs from the folder to the root, dropping one level each round. The first round
        // repeats the path just tried, which TryFilePath recognizes by lastTried_ and does not
        // test again.
        std::string base = r;
        for (size_t slash = base.rfind('/'); slash != std::string::npos && !base.empty();
             slash = base.empty() ? std::string::npos : base.rfind('/')) {
            if (!(found = TryFilePath(base.substr(0, slash + 1) + f + n, false, false)).empty())
                return found;
            base.erase(slash);
        }
    }
    // Only this call passes ask and show on, so one search asks the user at most once.
    return TryFilePath(drive + "/" + f + n, ask, show);
}

std::string MissingFileLocator::TryFilePath(const std::string& path, bool ask, bool show)
{
    std::string found;
    if (path != lastTried_ && LocatorFileExists(path, &found)) {
        lastTried_ = path;
        // Stores the path as spelled on disk, since found may differ from path in letter case.
        Remember(found);
        return found;
    }
    lastTried_ = path;
    const SLocatorPathParts wanted = SplitLocatorPath(path);
    const std::string file = wanted.name + wanted.extension;
    if (rememberFolders_)
        for (const std::string& known : remembered_) {
            const SLocatorPathParts parts = SplitLocatorPath(known);
            // A hit here is not remembered again: its folder is already in the list.
            if (LocatorFileExists(parts.drive + parts.folder + file, &found))
                return found;
        }
    if (!ask)
        return {};
    found = AskForFile(file, show);
    if (!found.empty())
        Remember(found);
    return found;
}

std::string MissingFileLocator::AskForFile(const std::string& fileName, bool show)
{
    const SLocatorDialogs* dialogs = gLocatorDialogs ? gLocatorDialogs : &kApplicationLocatorDialogs;
    if (show && dialogs->notify)
        dialogs->notify(LocatorFormat(prompt_, fileName).c_str());
    if (!dialogs->getFile)
        return {};
    char chosen[260] = {};
    // With a filter the dialog gets the title and no default name; without one it gets the file
    // name as default and no title.
    const int32_t answer =
        hasFilter_ ? dialogs->getFile(chosen, sizeof(chosen), filter_, LocatorFormat(title_, fileName).c_str(), nullptr)
                   : dialogs->getFile(chosen, sizeof(chosen), nullptr, nullptr, fileName.c_str());
    chosen[sizeof(chosen) - 1] = 0;
    // Cancelling and a failing dialog look the same to the caller: an empty path.
    return answer == 0 ? std::string(chosen) : std::string();
}
