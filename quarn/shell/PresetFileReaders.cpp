#include "quarn/shell/PresetFileReaders.h"

#include <memory>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/Win2File.h"

namespace {
constexpr const char* kOlderObjectPresetType = "objpreset";
constexpr uint32_t kOlderGroupTypeIndex = 24;
} // namespace

int32_t CPresetFileReaders::ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window)
{
    if (!database)
        return kErrOutOfMemory;
    CResourceEnv env(file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    if (!env.IsValid())
        return env.ResResult() ? AE_(env.ResResult()) : int32_t(kErrFailedCreation);
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(&env, kOlderObjectPresetType, ids))
        return err;
    CWin2File reader(&env, false, database, 0, scratch_);
    if (int32_t err = reader.Begin())
        return err;
    CResourceEntityStore store(&env, scratch_);
    int32_t result = kNoErr;
    // Each older preset is a group record with its members, read from the last to the first.
    for (auto it = ids.rbegin(); it != ids.rend() && result == kNoErr; ++it) {
        std::vector<uint8_t> bytes;
        C3dObject* object = nullptr;
        result = store.ReadResEntry(CResRef(kOlderObjectPresetType, *it), bytes);
        if (result == kNoErr)
            result = reader.ReadObject(bytes.data(), uint32_t(bytes.size()), kOlderGroupTypeIndex, *it, &object);
        if (result == kNoErr && object)
            result = reader.ReadGroupMembers(object);
        if (result == kNoErr && object) {
            // The preset stands on the ground.
            const SBoundingBox& box = object->WorldBounds();
            (void)object->PlaceAtWorldPosition(C3dVector(0.0, (box.max.y - box.min.y) / 2.0, 0.0), false, false);
            (void)object->NotifyChanged(C3dObject::NextSerial(), 6);
            result = window.SaveObjectAsPreset(object, nullptr);
            if (result == kNoErr)
                (void)window.CopyPreviewAndDescription(&env, *it, window.LibraryEntries().back().id);
        }
        (void)database->RemoveAll(true, true);
        reader.PendingGroups().clear();
    }
    return result;
}

int32_t CPresetFileReaders::ReadOlderObjects(const CFileSp&, C3dBaseSys*, std::vector<SOlderGroupRecord>&)
{
    return kErrNotImplemented;
}

int32_t CPresetFileReaders::ReadWin2Materials(CResourceEnv& env, CObjMatPresets& window)
{
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(&env, "C3dBaseMaterial", ids))
        return err;
    C3dBaseSys database;
    CWin2File reader(&env, false, &database, 0, scratch_);
    if (int32_t err = reader.Begin())
        return err;
    for (int32_t id : ids) {
        std::unique_ptr<C3dMaterial> material(CreateMaterial());
        if (!material)
            return kErrOutOfMemory;
        if (int32_t err = reader.ReadMaterial(id, material.get()))
            return err;
        window.SetAddPresetTexts(material->Name(), "");
        if (int32_t err = window.StoreImportedMaterial(material.get()))
            return err;
    }
    return kNoErr;
}
