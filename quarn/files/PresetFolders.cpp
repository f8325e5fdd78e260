/*
 * Finds the category folders of presets, creates empty library files in them and does the
 * arithmetic for the category list and random choice. FindPresetFolders runs ScanFolder over each
 * place in turn, and DefaultPresetFolder then picks an index from that list, so the order of the
 * places decides which match wins. The functions share no state.
 */
#include "quarn/files/PresetFolders.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kInstalledPresetFolder = "Installed";
constexpr const char* kPresetLibraryCreator = "Vld6";
} // namespace

int32_t ScanFolder(const std::string& folder, const char* extension, bool folders, std::vector<std::string>& out)
{
    try {
        // Sorted in a list of its own, so entries already in out keep their place and the order of
        // the places survives.
        std::vector<std::string> found;
        std::error_code ec;
        // The error-code forms make an unreadable folder end the loop instead of throwing; entries
        // found before the error are still returned with kNoErr.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code kind;
            const bool directory = it->is_directory(kind);
            if (directory != folders)
                continue;
            const std::string path = it->path().string();
            // Without an extension no file is listed; for folders the extension is not looked at.
            if (folders || (extension && path.find(extension) != std::string::npos))
                found.push_back(path);
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t FindPresetFolders(const SPresetPlaces& places, std::vector<std::string>& folders)
{
    folders.clear();
    // An empty relative path would list the sub-folders of the roots themselves, so nothing is
    // searched.
    if (places.presetDirectory.empty())
        return kNoErr;
    std::string relative = places.presetDirectory;
    // For example "Presets|Sky" becomes "Presets/Sky".
    std::replace(relative.begin(), relative.end(), '|', '/');
    if (!places.installRoot.empty())
        if (int32_t err = ScanFolder((fs::path(places.installRoot) / relative).string(), nullptr, true, folders))
            return err;
    for (const std::string& root : places.documentsRoots)
        if (int32_t err = ScanFolder((fs::path(root) / "Quarn" / relative).string(), nullptr, true, folders))
            return err;
    return kNoErr;
}

int32_t DefaultPresetFolder(const std::vector<std::string>& folders, const std::string& defaultFolder)
{
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the function.
    const std::string& wanted = defaultFolder.empty() ? std::string(kInstalledPresetFolder) : defaultFolder;
    for (size_t i = 0; i < folders.size(); ++i)
        if (folders[i].find(wanted) != std::string::npos)
            return int32_t(i);
    return -1;
}

int32_t CreateEmptyLibrary(const std::string& folder, const char* extension, const char* type)
{
    const fs::path dir(folder);
    // A path ending in a separator has no file name, so its parent supplies it: "Presets/Sky/"
    // with ".mat" gives "Presets/Sky/Sky.mat".
    const std::string name = (dir.has_filename() ? dir.filename() : dir.parent_path().filename()).string();
    const std::string path = (dir / (name + (extension ? extension : ""))).string();
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(), kPresetLibraryCreator,
                     type, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                     false);
    if (!env.IsValid()) {
        const int32_t err = FulcrumError_(env.ResResult());
        // A zero code from an invalid environment is replaced, so a failure cannot be returned as
        // success.
        return err ? err : kErrFailedCreation;
    }
    return kNoErr;
}

// With 20 files there are 6 steps and the length is 220 - 24 = 196. Offset 3 gives 18 x 0.5 + 10 =
// 19, and the last offset, 6, gives 28, so the thumb ends at 224. From 65 files on the length
// stays at 16.
SCategoryScroller LayoutCategoryScroller(uint32_t files, int32_t offset)
{
    const int32_t steps = files < uint32_t(kCategoryRows) + 1 ? 1 : int32_t(files) - kCategoryRows;
    const float fraction = files < uint32_t(kCategoryRows) + 1 ? 1.0f : float(offset) / float(steps);
    const int32_t length = std::max(220 - 4 * steps, 16);
    return SCategoryScroller{length, int32_t(float(214 - length) * fraction + 10.0f)};
}

uint32_t RandomPresetIndex(uint32_t r, uint32_t count)
{
    // The product needs 64 bits. r = 0x80000000 with count 10 gives 5, and the largest r still
    // gives less than a non-zero count. A count of 0 gives 0, so callers must check for an empty
    // list.
    return uint32_t((uint64_t(r) * count) >> 32);
}
