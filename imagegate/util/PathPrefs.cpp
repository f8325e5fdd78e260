#include "imagegate/util/PathPrefs.h"

#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/LibraryServices.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// The candidate beside the program (an absolute path as it is): true when it can be read.
bool PathPrefsCandidate(const char* path, CFileSp& spec)
{
    if (ResolveApplRelativeSpec(path, spec) != kNoErr)
        spec = CFileSp(path);
    return FileCanOpen(spec);
}

} // namespace

int32_t ResolveApplRelativeSpec(const char* path, CFileSp& out)
{
    // A full path names its place already.
    if (path && path[0] == '/')
        return out.Set(path);
    if (!HostPresent())
        return 1;
    // The resolver may move the working folder on some hosts; it is put back.
    char working[4096];
    const bool saved = ::getcwd(working, sizeof working) != nullptr;
    const int32_t err = HostResolve(EHostFolder::kProgram, path ? path : "", out);
    if (saved)
        (void)::chdir(working);
    return err;
}

void ApplicationFolder(char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    CFileSp folder;
    out[0] = '\0';
    if (ResolveApplRelativeSpec("", folder) == kNoErr)
        CopyText(folder.Path(), out, size);
}

int32_t FindLibraryDataFile(CFileSp& spec)
{
    const char* set = LibraryStrings().dataFilePath;
    if (set[0] && PathPrefsCandidate(set, spec))
        return kNoErr;
    if (PathPrefsCandidate(kLibraryDataFallback, spec))
        return kNoErr;
    return PathPrefsCandidate(kLibraryDataDefault, spec) ? kNoErr : kErrFileNotFound;
}

// ==== The path preference block =====================================================================


PathPreferenceBlock& PathPreferences()
{
    static PathPreferenceBlock prefs;
    return prefs;
}

namespace {

constexpr uint32_t kPathEntrySize = 536;
constexpr uint32_t kSaveParamsSize = 48;
constexpr uint32_t kEntriesAt = 8;
constexpr uint32_t kDefaultsAt[2] = {3760, 3812};
constexpr uint32_t kSavesAt[2] = {3764, 3816};
// Entries 1, 2, 4, 5 and 6 hold folders; 3 and 7 files (counted from 0 here).
constexpr bool kFileEntry[kPathEntries] = {false, false, true, false, false, false, true};

void PathPrefsPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t PathPrefsGet32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PathPrefsPutFloat(uint8_t* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PathPrefsPut32(p, v);
}

float PathPrefsGetFloat(const uint8_t* p)
{
    const uint32_t v = PathPrefsGet32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A fixed text field: cut to the field and always terminated on the way in.
void PathPrefsGetText(const uint8_t* p, uint32_t size, char* out)
{
    std::memcpy(out, p, size);
    out[size - 1] = 0;
}

void PathPrefsWriteSave(const sSaveImageParams& s, uint8_t* p)
{
    PathPrefsPut32(p + 4, uint32_t(s.bitDepth));
    PathPrefsPutFloat(p + 8, s.horizontalRes);
    PathPrefsPutFloat(p + 12, s.verticalRes);
    p[28] = s.showDialog;
    PathPrefsPut32(p + 32, s.fileType);
    PathPrefsPut32(p + 36, uint32_t(s.compression));
    std::memcpy(p + 40, s.extension, sizeof s.extension);
    p[46] = s.deleteFirst;
}

void PathPrefsReadSave(const uint8_t* p, sSaveImageParams& s)
{
    s = sSaveImageParams{};
    s.bitDepth = int32_t(PathPrefsGet32(p + 4));
    s.horizontalRes = PathPrefsGetFloat(p + 8);
    s.verticalRes = PathPrefsGetFloat(p + 12);
    s.showDialog = p[28];
    s.fileType = PathPrefsGet32(p + 32);
    s.compression = int32_t(PathPrefsGet32(p + 36));
    PathPrefsGetText(p + 40, sizeof s.extension, s.extension);
    s.deleteFirst = p[46];
}

} // namespace

void WritePathPreferenceBlock(const PathPreferenceBlock& prefs, uint8_t (&out)[kPathPrefsSize])
{
    std::memset(out, 0, sizeof out);
    PathPrefsPut32(out, prefs.magic);
    PathPrefsPut32(out + 4, prefs.version);
    for (int32_t i = 0; i < kPathEntries; ++i) {
        const PathEntry& e = prefs.entries[i];
        uint8_t* p = out + kEntriesAt + uint32_t(i) * kPathEntrySize;
        PathPrefsPut32(p, e.marker);
        std::memcpy(p + 4, e.stored, sizeof e.stored);
        p[264] = e.valid;
        std::memcpy(p + 276, e.spec.Path(), std::strlen(e.spec.Path()));
    }
    for (int k = 0; k < 2; ++k) {
        PathPrefsPut32(out + kDefaultsAt[k], prefs.defaultsSet[k]);
        PathPrefsWriteSave(prefs.saves[k], out + kSavesAt[k]);
    }
}

bool ReadPathPreferenceBlock(const uint8_t* data, uint32_t size, PathPreferenceBlock& prefs)
{
    if (!data || size != kPathPrefsSize || PathPrefsGet32(data) != kPathPrefsMagic ||
        PathPrefsGet32(data + 4) != kPathPrefsVersion)
        return false;
    prefs.magic = kPathPrefsMagic;
    prefs.version = kPathPrefsVersion;
    for (int32_t i = 0; i < kPathEntries; ++i) {
        PathEntry& e = prefs.entries[i];
        const uint8_t* p = data + kEntriesAt + uint32_t(i) * kPathEntrySize;
        e.marker = PathPrefsGet32(p);
        PathPrefsGetText(p + 4, sizeof e.stored, e.stored);
        e.valid = p[264];
        char path[260];
        PathPrefsGetText(p + 276, sizeof path, path);
        e.spec = CFileSp(path);
    }
    for (int k = 0; k < 2; ++k) {
        prefs.defaultsSet[k] = PathPrefsGet32(data + kDefaultsAt[k]);
        PathPrefsReadSave(data + kSavesAt[k], prefs.saves[k]);
    }
    return true;
}

namespace {

void PathPrefsRestoreEntry(PathEntry& e, bool file)
{
    if (e.marker != kPathPrefsMagic) {
        e.valid = 0;
        e.spec = CFileSp();
        return;
    }
    if (file) {
        char path[CFileSp::kMaxPath + 1];
        ResolveAgainstBase(e.stored, path, sizeof path);
        e.spec = CFileSp(path);
    } else {
        MakeFolderSpec(e.stored, e.spec);
    }
    e.valid = 1;
}

void PathPrefsTargets(PathPreferenceBlock& prefs)
{
    for (int k = 0; k < 2; ++k) {
        prefs.saves[k].target = nullptr;
        prefs.saves[k].beforeSave = prefs.saves[k].afterSave = nullptr;
        prefs.saves[k].destination = &prefs.entries[k == 0 ? 2 : 6].spec;
    }
}

void PathPrefsDefaults(PathPreferenceBlock& prefs)
{
    prefs = PathPreferenceBlock{};
    CFileSp images;
    DefaultImageFolderSpec(images);
    for (int32_t i : {3, 4, 5}) {
        prefs.entries[i].spec = images;
        prefs.entries[i].valid = 1;
    }
    char name[64];
    CopyText(LibraryStrings().defaultFileName, name, sizeof name);
    CopySpecWithName(name, prefs.entries[5].spec, prefs.entries[6].spec);
    prefs.entries[6].valid = 1;
    for (int k = 0; k < 2; ++k) {
        CImageGate_SaveImage::Construct_SaveImageParams(prefs.saves[k], 1);
        prefs.defaultsSet[k] = 1;
    }
    prefs.saves[0].bitDepth = 32;
    prefs.saves[0].horizontalRes = prefs.saves[0].verticalRes = 72.0f;
    // The first set's file: "<default name> 001<extension>" in entry 2's folder, which stays
    // invalid without a user folder; the name is made free where it lands.
    CFileSp user;
    if (UserFolderSpec(user) == kNoErr) {
        prefs.entries[1].spec = user;
        prefs.entries[1].valid = 1;
    }
    char file[128];
    std::snprintf(file, sizeof file, "%s %03d%s", LibraryStrings().defaultFileName, 1, prefs.saves[0].extension);
    CopySpecWithName(file, prefs.entries[1].spec, prefs.entries[2].spec);
    (void)MakeFreeVariantName(prefs.entries[2].spec);
    prefs.entries[2].valid = 1;
}

} // namespace

int32_t ApplyPathPreferences(const uint8_t* data, uint32_t size)
{
    PathPreferenceBlock& prefs = PathPreferences();
    if (ReadPathPreferenceBlock(data, size, prefs)) {
        for (int32_t i = 0; i < kPathEntries; ++i)
            PathPrefsRestoreEntry(prefs.entries[i], kFileEntry[i]);
        PathPrefsTargets(prefs);
        return kNoErr;
    }
    PathPrefsDefaults(prefs);
    PathPrefsTargets(prefs);
    return kErrGeneric;
}

namespace {

// A valid entry's text, base-relative where it can be, with its marker; an invalid one keeps
// what it had.
void PathPrefsStoreText(PathEntry& e, char* path)
{
    MakeRelativeToBase(path, int32_t(sizeof e.stored));
    CopyText(path, e.stored, sizeof e.stored);
    e.marker = kPathPrefsMagic;
}

} // namespace

void StoreFolderEntry(PathEntry& e)
{
    if (!e.valid)
        return;
    char path[sizeof e.stored];
    FolderOrSelf(e.spec, path, sizeof path);
    PathPrefsStoreText(e, path);
}

void StoreFileEntry(PathEntry& e)
{
    if (!e.valid)
        return;
    char path[sizeof e.stored];
    PathOf(e.spec, path, sizeof path);
    PathPrefsStoreText(e, path);
}

void CollectPathPreferences()
{
    PathPreferenceBlock& prefs = PathPreferences();
    prefs.magic = kPathPrefsMagic;
    prefs.version = kPathPrefsVersion;
    for (int32_t i = 0; i < kPathEntries; ++i) {
        if (kFileEntry[i])
            StoreFileEntry(prefs.entries[i]);
        else
            StoreFolderEntry(prefs.entries[i]);
    }
}

int32_t ReadPathPreferences(uint8_t*& data, uint32_t& size)
{
    data = nullptr;
    size = 0;
    CMemBlock* block = nullptr;
    if (HostReadPersisted(kPathPrefsType, kPathPrefsName, block) != kNoErr || !block)
        return kErrGeneric;
    std::unique_ptr<CMemBlock> item(block);
    size = item->Size();
    data = new (std::nothrow) uint8_t[size ? size : 1];
    if (!data)
        return kErrGeneric;
    std::memcpy(data, item->Get(), size);
    return kNoErr;
}

void FreePathPreferences(uint8_t*& data)
{
    delete[] data;
    data = nullptr;
}

int32_t WritePathPreferences()
{
    CollectPathPreferences();
    uint8_t bytes[kPathPrefsSize];
    WritePathPreferenceBlock(PathPreferences(), bytes);
    CMemBlock block(kPathPrefsSize, CMemPool::Data(), false);
    if (!HostPresent() || !block.IsValid())
        return kErrGeneric;
    std::memcpy(block.Get(), bytes, sizeof bytes);
    return HostWritePersisted(kPathPrefsType, kPathPrefsName, block);
}

// ==== Finding files =================================================================================

namespace {

std::vector<CFileSp>& PathPrefsFavourites()
{
    static std::vector<CFileSp> favourites;
    return favourites;
}

} // namespace

void ApplRelativeFolderSpec(const char* path, CFileSp& spec)
{
    CFileSp resolved;
    if (ResolveApplRelativeSpec(path, resolved) != kNoErr)
        resolved = CFileSp(path);
    (void)resolved.ResolveDirectory();
    if (!IsFolder(resolved))
        (void)CreateFolder(resolved);
    spec = resolved;
}

void DefaultImageFolderSpec(CFileSp& spec)
{
    const char* name = LibraryStrings().imageFolderName[0] ? LibraryStrings().imageFolderName : "Images";
    char path[CFileSp::kMaxPath + 1];
    CopyText(name, path, sizeof path);
    AppendChar(kPathSeparator, path, sizeof path);
    ApplRelativeFolderSpec(path, spec);
}

bool FindInDefaultImageFolder(CFileSp& out, const CFileSp& spec)
{
    CFileSp folder;
    DefaultImageFolderSpec(folder);
    char name[CFileSp::kMaxPath + 1];
    FileNameOf(spec, name, sizeof name);
    CFileSp candidate;
    if (CopySpecWithNameIfMissing(name, folder, candidate) != 0)
        return false;
    out = candidate;
    return true;
}

bool FindInFavoriteFolders(CFileSp& out, const CFileSp& spec)
{
    char name[CFileSp::kMaxPath + 1];
    FileNameOf(spec, name, sizeof name);
    for (const CFileSp& folder : PathPrefsFavourites()) {
        CFileSp candidate;
        if (CopySpecWithNameIfMissing(name, folder, candidate) == 0) {
            out = candidate;
            return true;
        }
    }
    return false;
}

int32_t DetermineOnlineStatus(const CFileSp& spec)
{
    CFileSp found;
    return FileCanOpen(spec) || FindInDefaultImageFolder(found, spec) ? 0 : 2;
}

int32_t UserFolderSpec(CFileSp&)
{
    return kErrInvalidPath;
}

int32_t AskUserForMissingFile(CFileSp& out, const CFileSp& spec)
{
    imagegate::CFileDialog dialog(reinterpret_cast<void*>(ApplicationWindow()));
    if (!dialog.IsValid())
        return kErrGeneric;
    out = spec;
    uint32_t type = 0;
    uint8_t cancelled = 0;
    const int32_t err = dialog.GetFile(out, type, cancelled, nullptr, 0);
    if (err != kNoErr)
        return err;
    return cancelled ? int32_t(kStatusCancelled) : int32_t(kNoErr);
}

int32_t CImageGate_Utilities_File::AddFolderToListOfFavoriteFolders(const CFileSp& folder)
{
    constexpr size_t kMostFavourites = 6;
    if (PathPrefsFavourites().size() >= kMostFavourites)
        return kErrGeneric;
    PathPrefsFavourites().push_back(folder);
    return kNoErr;
}

void CImageGate_Utilities_File::ClearFavoriteFolders_()
{
    PathPrefsFavourites().clear();
}

int32_t CImageGate_Utilities_File::FileExists_IfNot_FindIt(CFileSp& spec, uint8_t* found, uint8_t searchFolders,
                                                           uint8_t askUser, uint8_t addToFavourites)
{
    uint8_t local = 0;
    uint8_t& hit = found ? *found : local;
    hit = 0;
    if (FileCanOpen(spec))
        return kNoErr;
    CFileSp elsewhere;
    if (searchFolders && (FindInFavoriteFolders(elsewhere, spec) || FindInDefaultImageFolder(elsewhere, spec))) {
        spec = elsewhere;
        hit = 1;
        return kNoErr;
    }
    char missing[64];
    ReadLibraryText(missing, 190, 1, sizeof missing, nullptr);
    if (!askUser || !missing[0] || !HostPresent())
        return kNoErr;
    char message[CFileSp::kMaxPath + 80];
    std::snprintf(message, sizeof message, "%s\r\r%s", spec.Path(), missing);
    HostNotifyError(message);
    CallAppCallback();
    // The open dialog until the user picks a readable file or gives up; a dialog that keeps
    // answering unreadable files ends as not found.
    for (int32_t asked = 0; asked < 32; ++asked) {
        CFileSp chosen;
        const int32_t err = AskUserForMissingFile(chosen, spec);
        if (err == kStatusCancelled)
            return kStatusCancelled;
        if (err != kNoErr)
            return kErrFileNotFound;
        if (!FileCanOpen(chosen))
            continue;
        spec = chosen;
        hit = 1;
        if (addToFavourites)
            AddFolderToListOfFavoriteFolders(chosen);
        return kNoErr;
    }
    return kErrFileNotFound;
}
