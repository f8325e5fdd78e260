// Importing objects from a file into the open object preset library, and the library
// operations the import uses.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/mateditors/ObjectPreset.h"
#include "quarn/scene/ResourceEntityStore.h"

bool CObjMatPresets::sSavingPreset = false;

namespace {

constexpr const char* kPresetImportCreator = "Vld6";
constexpr const char* kPresetImportType = "Vobp";
constexpr const char* kPresetImportListType = "C3dRootObjList";
constexpr uint32_t kPresetImportGrowth = 100;
constexpr int32_t kPresetImportNotResources = 100;

// Sets the flag for the life of the guard.
class CPresetImportFlag {
public:
    explicit CPresetImportFlag(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~CPresetImportFlag() { flag_ = old_; }
    CPresetImportFlag(const CPresetImportFlag&) = delete;
    CPresetImportFlag& operator=(const CPresetImportFlag&) = delete;

private:
    bool& flag_;
    bool old_;
};

bool PresetImportIsWin2File(const CFileSp& file)
{
    char name[512] = {};
    if (file.FileName(name) != kNoErr)
        return false;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    std::string extension(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".obj";
}

std::vector<int32_t> PresetImportListIds(CResourceEnv& env)
{
    std::vector<int32_t> ids;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!env.GetResTypeTable(kPresetImportListType, table, linkIds) || !table)
        return ids;
    CHolder hold(table);
    if (!hold.IsValid())
        return ids;
    for (uint32_t i = 0; i < table->Used(); ++i)
        ids.push_back(table->GetEntry(i)->Identity());
    return ids;
}

std::vector<C3dObject*> PresetImportRoots(C3dBaseSys& database)
{
    std::vector<C3dObject*> roots;
    CHolder hold(&database);
    if (!hold.IsHeld())
        return roots;
    for (uint32_t i = 0; i < database.Count(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(database.GetEntry(i)->entity);
        if (object && object->FamilyCode() == FourCC("3dob") && !object->Parent())
            roots.push_back(object);
    }
    return roots;
}

} // namespace

C3dObject* FirstRootObject(C3dBaseSys& database)
{
    CHolder hold(&database);
    if (!hold.IsHeld())
        return nullptr;
    for (uint32_t i = 0; i < database.Count(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(database.GetEntry(i)->entity);
        if (object && object->FamilyCode() == FourCC("3dob") && !object->Parent())
            return object;
    }
    return nullptr;
}

int32_t CObjMatPresets::SaveObjectAsPreset(C3dObject* object, C3dDocument* document)
{
    if (!library_ || !object)
        return kErrInvalidParameter;
    CPresetImportFlag saving(sSavingPreset);
    SObjectPreset preset{document, object, nullptr};
    if (int32_t err = StoreObjectPreset(preset, library_))
        return err;
    try {
        entries_.push_back(SLibraryEntry{preset.listId, 0});
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CObjMatPresets::CopyPreviewAndDescription(CResourceEnv* from, int32_t fromId, int32_t id)
{
    return library_ ? CopyPresetExtras_(from, fromId, library_, id) : int32_t(kErrInvalidParameter);
}

int32_t CObjMatPresets::ImportObjects(const CFileSp& file, CPresetImportReaders* readers)
{
    if (appl_)
        appl_->SetPointerBusy();
    CResourceEnv env(file, CFile::kPermRead, CResourceEnv::DefFormat(), kPresetImportCreator, kPresetImportType,
                     nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                     true);
    std::unique_ptr<C3dBaseSys> database(new (std::nothrow) C3dBaseSys(0, kPresetImportGrowth));
    if (!database || !database->IsValid())
        return kErrOutOfMemory;

    int32_t result = kNoErr;
    bool refresh = false;
    const bool win2 = PresetImportIsWin2File(file);
    if (env.IsValid() && !win2) {
        refresh = true;
        // The highest flagged entry is where the presets go; every flag is cleared.
        int32_t insertAt = -1;
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].flags && insertAt < 0)
                insertAt = int32_t(i);
            entries_[i].flags = 0;
        }
        std::vector<int32_t> lists = PresetImportListIds(env);
        if (insertAt < 0)
            std::reverse(lists.begin(), lists.end());
        CResourceEntityStore store(&env, scratch_);
        for (int32_t listId : lists) {
            {
                CPresetImportFlag loading(C3dBaseSys::sLoadingObjectLists);
                result = C3dBaseSys::LoadRootObjList(database.get(), store, listId, false);
            }
            if (!result) {
                C3dObject* root = FirstRootObject(*database);
                result = root ? SaveObjectAsPreset(root, nullptr) : kErrNotFound;
            }
            if (!result)
                CopyPreviewAndDescription(&env, listId, entries_.back().id);
            database->RemoveAll(true, true);
            if (result)
                break;
            if (insertAt >= 0) {
                // The new entry, added last, moves to the insertion point; the next one goes
                // where this one stood.
                libraryModified_ = true;
                const SLibraryEntry added = entries_.back();
                entries_.pop_back();
                entries_.insert(entries_.begin() + std::min<size_t>(size_t(insertAt), entries_.size()), added);
            }
        }
    } else if (env.IsValid() && win2) {
        refresh = true;
        result = readers ? readers->ReadWin2Objects(file, database.get(), *this) : kErrNotImplemented;
    } else if (env.ResResult() == kPresetImportNotResources) {
        RestartPreview();
        StartNameEditing("Untitled Object");
        std::vector<SOlderGroupRecord> groups;
        result = readers ? readers->ReadOlderObjects(file, database.get(), groups) : kErrNotImplemented;
        if (!result && !ResolveOlderGroups(groups))
            result = kErrOutOfMemory;
        if (!result) {
            for (C3dObject* object : PresetImportRoots(*database)) {
                const SBoundingBox& box = object->WorldBounds();
                object->PlaceAtWorldPosition(C3dVector(0.0, (box.max.y - box.min.y) / 2.0, 0.0), false, false);
                object->NotifyChanged(C3dObject::NextSerial(), 6);
                CPresetImportFlag loading(C3dBaseSys::sLoadingObjectLists);
                if ((result = SaveObjectAsPreset(object, nullptr)))
                    break;
            }
        }
    } else {
        result = env.ResResult() ? env.ResResult() : kErrGeneric;
    }

    if (refresh) {
        RefreshList();
        RestartPreview();
        UpdateScroller();
        BuildThumbnails();
    }
    database->RemoveAll(true, true);
    if (appl_)
        appl_->SetPointerReady();
    return result;
}

int32_t RemoveObjectPresetObjects(CResourceEnv* library, CSpoolSys* scratch, int32_t presetId)
{
    if (!library)
        return kErrInvalidParameter;
    std::unique_ptr<C3dBaseSys> database(new (std::nothrow) C3dBaseSys(0, kPresetImportGrowth));
    if (!database || !database->IsValid())
        return kErrOutOfMemory;
    CResourceEntityStore store(library, scratch);
    int32_t result = kNoErr;
    {
        CPresetImportFlag loading(C3dBaseSys::sLoadingObjectLists);
        result = C3dBaseSys::LoadRootObjList(database.get(), store, presetId, true);
    }
    database->RemoveAll(true, true);
    database.reset();
    store.RemoveResEntry(CResRef(PresetPreviewType(kObjectPresets), presetId));
    store.RemoveResEntry(CResRef(PresetDescriptionType(kObjectPresets), presetId));
    return result;
}
