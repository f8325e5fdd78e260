#include "imagegate/util/Paths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/TextRoutines.h"

bool gWalkAborted = false;

namespace {

constexpr int32_t kPathsMax = CFileSp::kMaxPath + 1;

// Where the last element of the path starts.
const char* PathsNameStart(const char* path)
{
    const char* slash = std::strrchr(path, kPathSeparator);
    return slash ? slash + 1 : path;
}

void PathsSetSpec(CFileSp& spec, const char* path)
{
    spec = CFileSp(path);
}

} // namespace

// ==== Splitting and joining =========================================================================

void SplitFolderAndName(const char* path, char* folder, int32_t folderSize, char* name, int32_t nameSize)
{
    const char* start = PathsNameStart(path);
    if (folder && folderSize > 0) {
        const int32_t n = int32_t(start - path) < folderSize - 1 ? int32_t(start - path) : folderSize - 1;
        std::memmove(folder, path, size_t(n));
        folder[n] = 0;
    }
    if (name)
        CopyText(start, name, nameSize);
}

int32_t AppendPathPart(const char* part, char* path, int32_t size)
{
    const size_t n = std::strlen(path);
    if (n == 0 || path[n - 1] != kPathSeparator) {
        if (AppendChar(kPathSeparator, path, size))
            return 1;
    }
    return AppendText(part, path, size);
}

void TrimTrailingSeparator(char* path)
{
    const size_t n = std::strlen(path);
    if (n > 1 && path[n - 1] == kPathSeparator)
        path[n - 1] = 0;
}

void FolderOf(const CFileSp& spec, char* out, int32_t size)
{
    SplitFolderAndName(spec.Path(), out, size, nullptr, 0);
}

void FolderOrSelf(const CFileSp& spec, char* out, int32_t size)
{
    if (!std::strchr(PathsNameStart(spec.Path()), '.'))
        CopyText(spec.Path(), out, size);
    else
        FolderOf(spec, out, size);
}

void FolderOfInto(const CFileSp& spec, CFileSp& out)
{
    char folder[kPathsMax];
    FolderOf(spec, folder, sizeof folder);
    PathsSetSpec(out, folder);
}

void PathOf(const CFileSp& spec, char* out, int32_t size)
{
    CopyText(spec.Path(), out, size);
}

void FileNameOfPath(const char* path, char* out, int32_t size)
{
    CopyText(PathsNameStart(path), out, size);
}

void FileNameOf(const CFileSp& spec, char* out, int32_t size)
{
    FileNameOfPath(spec.Path(), out, size);
}

bool FileExtensionOf(const CFileSp& spec, char* out)
{
    // The last point of the whole path, folders included, as stored names have always had it.
    const char* dot = std::strrchr(spec.Path(), '.');
    CopyText(dot, out, 5);
    return dot != nullptr;
}

bool HasExtension(const CFileSp& spec, const char* ext)
{
    return HasSuffixNoCase(spec.Path(), ext, '.');
}

void SetSpecFileName(const char* name, CFileSp& spec)
{
    char path[kPathsMax];
    FolderOf(spec, path, sizeof path);
    AppendText(PathsNameStart(name), path, sizeof path);
    PathsSetSpec(spec, path);
}

bool SetSpecExtension(CFileSp& spec, const char* ext)
{
    char name[kPathsMax];
    FileNameOf(spec, name, sizeof name);
    char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    *dot = 0;
    if (AppendText(ext, name, sizeof name) || std::strlen(name) > 127)
        return false;
    SetSpecFileName(name, spec);
    return true;
}

void ParentFolderName(const CFileSp& spec, char* out, int32_t size)
{
    char folder[kPathsMax];
    FolderOf(spec, folder, sizeof folder);
    TrimTrailingSeparator(folder);
    if (!std::strrchr(folder, kPathSeparator) || std::strcmp(folder, "/") == 0) {
        CopyText("/", out, size);
        return;
    }
    FileNameOfPath(folder, out, size);
}

int32_t DisplayNameOf(const char* path, char* out, int32_t size)
{
    CopyText(path, out, size);
    return kNoErr;
}

void CopySpecWithName(const char* name, const CFileSp& spec, CFileSp& out)
{
    out = spec;
    SetSpecFileName(name, out);
}

int32_t CopySpecWithNameIfMissing(const char* name, const CFileSp& spec, CFileSp& out)
{
    CopySpecWithName(name, spec, out);
    return FileCanOpen(out) ? 0 : 1;
}

void MakeSpecInFolder(const char* path, CFileSp& spec)
{
    char folder[256], name[64];
    SplitFolderAndName(path, folder, sizeof folder, name, sizeof name);
    MakeFolderSpec(folder, spec);
    SetSpecFileName(name, spec);
}

// ==== Base folder ===================================================================================

namespace {

struct SPathsBase {
    char path[512] = {};
    bool known = false;
};

const SPathsBase& PathsBase()
{
    static SPathsBase base;
    static std::once_flag once;
    std::call_once(once, [] {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) && std::strlen(here) < sizeof base.path) {
            CopyText(here, base.path, sizeof base.path);
            TrimTrailingSeparator(base.path);
            base.known = true;
        }
    });
    return base;
}

} // namespace

int32_t BaseFolder(char* out, int32_t size)
{
    const SPathsBase& base = PathsBase();
    CopyText(base.path, out, size);
    return base.known ? kNoErr : kErrGeneric;
}

int32_t MakeRelativeToBase(char* path, int32_t)
{
    const SPathsBase& base = PathsBase();
    if (!base.known)
        return kErrGeneric;
    const int32_t n = int32_t(std::strlen(base.path));
    if (n > 1 && CompareNoCaseN(path, base.path, n) == 0 && path[n] == kPathSeparator) {
        path[n] = kBaseRelativeMark;
        std::memmove(path, path + n, std::strlen(path + n) + 1);
    }
    return kNoErr;
}

int32_t RelativeFolderOf(const CFileSp& spec, char* out, int32_t size)
{
    FolderOf(spec, out, size);
    return MakeRelativeToBase(out, size);
}

void ResolveAgainstBase(const char* path, char* out, int32_t size)
{
    if (path[0] != kBaseRelativeMark) {
        CopyText(path, out, size);
        return;
    }
    char joined[kPathsMax * 2];
    CopyText(PathsBase().path, joined, sizeof joined);
    AppendText(path, joined, sizeof joined);
    for (char* c = joined; *c; ++c) {
        if (*c == kBaseRelativeMark)
            *c = kPathSeparator;
    }
    CopyText(joined, out, size);
}

void MakeFolderSpec(const char* path, CFileSp& spec)
{
    char full[kPathsMax];
    ResolveAgainstBase(path, full, sizeof full);
    char* name = const_cast<char*>(PathsNameStart(full));
    if (char* dot = std::strrchr(name, '.'))
        *dot = 0;
    if (full[0] && full[std::strlen(full) - 1] != kPathSeparator)
        AppendChar(kPathSeparator, full, sizeof full);
    PathsSetSpec(spec, full);
}

bool SameFolder(const CFileSp& a, const CFileSp& b)
{
    char fa[kPathsMax], fb[kPathsMax];
    FolderOf(a, fa, sizeof fa);
    FolderOf(b, fb, sizeof fb);
    if (std::strcmp(fa, fb) == 0)
        return true;
    if (MakeRelativeToBase(fa, sizeof fa) != kNoErr || MakeRelativeToBase(fb, sizeof fb) != kNoErr)
        return false;
    return SamePathNoCase(fa, fb);
}

int32_t ResolveFolderShortcuts(char* out, const char* path, int32_t size)
{
    CopyText(path, out, size);
    // A path that is no folder would have to be a shortcut, which cannot be followed here.
    return IsFolderPath(out) ? kNoErr : kErrGeneric;
}

void ResolveFolderSpec(const char* path, CFileSp& spec)
{
    char resolved[kPathsMax];
    MakeFolderSpec(ResolveFolderShortcuts(resolved, path, sizeof resolved) == kNoErr ? resolved : path, spec);
}

void BaseSubfolderSpec(const char* name, CFileSp& spec)
{
    char path[kPathsMax];
    BaseFolder(path, sizeof path);
    AppendPathPart(name, path, sizeof path);
    AppendChar(kPathSeparator, path, sizeof path);
    ResolveFolderSpec(path, spec);
}

void BaseSubfolderSpec(const char* subfolder, const char* name, CFileSp& spec)
{
    char path[kPathsMax];
    BaseFolder(path, sizeof path);
    AppendPathPart(subfolder, path, sizeof path);
    AppendPathPart(name, path, sizeof path);
    AppendChar(kPathSeparator, path, sizeof path);
    ResolveFolderSpec(path, spec);
}

// ==== Shortcuts =====================================================================================

bool IsShortcutName(const char* path)
{
    return HasSuffixNoCase(path, ".lnk", '.');
}

void ShortcutNameOf(char* path, int32_t size, const char* prefix)
{
    InsertText(path, size, prefix, int32_t(PathsNameStart(path) - path));
}

int32_t ResolveShortcut(void*, const char*, char* out, bool)
{
    if (out)
        out[0] = 0;
    return kErrGeneric;
}

// ==== Free names ====================================================================================

int32_t MakeFreeVariantName(CFileSp& spec)
{
    char name[128];
    FileNameOf(spec, name, sizeof name);
    // Counting up can come back to a name tried before (0.jpg .. 9.jpg); the search is bounded.
    for (int32_t tries = 0; FileCanOpen(spec); ++tries) {
        if (tries == kMaxNameVariants)
            return kErrDuplicated;
        IncrementNameNumber(name, sizeof name);
        SetSpecFileName(name, spec);
    }
    return kNoErr;
}

// ==== Listing and walking ===========================================================================

void FolderIteratorBegin(FolderIterator& iterator, const CFileSp& spec)
{
    FolderIteratorEnd(iterator);
    FolderOf(spec, iterator.folder, sizeof iterator.folder);
    iterator.index = 0;
}

namespace {

// The next entry other than "." and ".."; null at the end.
dirent* PathsNextEntry(DIR* listing)
{
    while (dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return entry;
    }
    return nullptr;
}

} // namespace

int32_t FolderIteratorNext(FolderIterator& iterator, int32_t& index, CFileSp& out)
{
    // The listing's position counts the entries read; asking for one at or before it restarts.
    const int32_t wanted = index < 1 ? 1 : index;
    if (!iterator.listing || iterator.index >= wanted) {
        FolderIteratorEnd(iterator);
        iterator.listing = ::opendir(iterator.folder[0] ? iterator.folder : ".");
        iterator.index = 0;
        if (!iterator.listing)
            return kErrFileNotFound;
    }
    dirent* entry = nullptr;
    while (iterator.index < wanted) {
        if (!(entry = PathsNextEntry(iterator.listing)))
            return kErrFileNotFound;
        ++iterator.index;
    }
    index = wanted + 1;
    char path[kPathsMax];
    CopyText(iterator.folder, path, sizeof path);
    AppendText(entry->d_name, path, sizeof path);
    PathsSetSpec(out, path);
    return kNoErr;
}

void FolderIteratorEnd(FolderIterator& iterator)
{
    if (iterator.listing)
        ::closedir(iterator.listing);
    iterator.listing = nullptr;
}

namespace {

uint32_t gPathsWalkEntries = 0;

int32_t PathsWalk(const char* folder, WalkFilterProc filter, WalkActionProc action, void* data, bool recurse)
{
    DIR* listing = ::opendir(folder);
    if (!listing)
        return kErrFileNotFound;
    int32_t result = kNoErr;
    while (dirent* entry = PathsNextEntry(listing)) {
        if (gPathsWalkEntries++ % 32 == 0) {
            if (HostKeyHeld(EHostKey::kUserCancel)) {
                gWalkAborted = true;
                break;
            }
        }
        char path[kPathsMax];
        CopyText(folder, path, sizeof path);
        if (AppendPathPart(entry->d_name, path, sizeof path))
            continue; // a name that does not fit a path is no file the library can name
        struct stat st {};
        if (::lstat(path, &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recurse || CImageGate_Options::Get_Option_FolderwalkSubfolders()) {
                if ((result = PathsWalk(path, filter, action, data, recurse)) != kNoErr || gWalkAborted)
                    break;
            }
            continue;
        }
        if (!filter || filter(path, data)) {
            if ((result = action(CFileSp(path), data)) != kNoErr)
                break;
        }
    }
    ::closedir(listing);
    return result;
}

} // namespace

int32_t WalkFolder(const CFileSp& folder, WalkFilterProc filter, WalkActionProc action, void* data, bool recurse)
{
    char path[kPathsMax];
    CopyText(folder.Path(), path, sizeof path);
    TrimTrailingSeparator(path);
    const int32_t result = PathsWalk(path, filter, action, data, recurse);
    return gWalkAborted ? kStatusCancelled : result;
}
