/*
 * Brings presets of older libraries and scene files into the preset window's current library. For
 * a library, a CWin2File is set over its resources and must pass Begin; the ids of one resource
 * type are then walked from last to first, and each entry is stored under a new id before its
 * preview and description are copied across to that id. Object presets are built in a shared
 * database that is emptied after each one, while materials are built one by one on their own.
 * Scene files are read in sequence instead, record by record.
 */
#include "quarn/shell/PresetFileReaders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjectPreset.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/OldQuarnFile.h"
#include "quarn/shell/Win2File.h"

namespace {
constexpr const char* kOlderObjectPresetType = "objpreset";
constexpr uint32_t kOlderGroupTypeIndex = 24;
constexpr const char* kPresetListType = "C3dRootObjList";
} // namespace

int32_t CopyOldPreviewAndDescription(CWin2File& reader, const char* previewType, CResourceEnv* to, int32_t fromId,
                                     int32_t toId)
{
    if (!reader.Env() || !to || !previewType)
        return kErrInvalidParameter;
    // The preview's type decides which description type goes with it: object presets and materials
    // keep theirs under different names.
    const bool objects = std::strcmp(previewType, "objprevcimage") == 0;
    CResourceEntityStore source(reader.Env(), reader.Scratch());
    CResourceEntityStore target(to, reader.Scratch());
    for (const char* type : {previewType, objects ? "objpresetdesc" : "CPresetDescr"}) {
        std::vector<uint8_t> bytes;
        // A missing or empty part is passed over, so a preset without a picture can still bring
        // its description.
        if (source.ReadResEntry(CResRef(type, fromId), bytes) != kNoErr || bytes.empty())
            continue;
        target.WriteResEntry(CResRef(type, toId), bytes.data(), uint32_t(bytes.size()));
    }
    return kNoErr;
}

int32_t ImportOldObjectPresets(CWin2File& reader, CResourceEnv* target)
{
    C3dBaseSys* database = reader.Database();
    if (!reader.Env() || !database)
        return kErrInvalidParameter;
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(reader.Env(), kOlderObjectPresetType, ids))
        return err;
    CResourceEntityStore store(reader.Env(), reader.Scratch());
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
            // Half the height of the world box becomes the new y, with x and z at 0. A box from y
            // = 2 to y = 8 gives 3, wherever the preset stood before. The height is worked out
            // before the call moves the object.
            object->PlaceAtWorldPosition(C3dVector(0.0, (box.max.y - box.min.y) / 2.0, 0.0), false, false);
            object->NotifyChanged(C3dObject::NextSerial(), 6);
            SObjectPreset preset{nullptr, object, nullptr};
            // The flag is shared by all preset code, so its earlier value is put back instead of
            // false; a caller that had already set it keeps it set.
            const bool saving = CObjMatPresets::sSavingPreset;
            CObjMatPresets::sSavingPreset = true;
            result = StoreObjectPreset(preset, target);
            CObjMatPresets::sSavingPreset = saving;
            // listId names the new entry in the target and is used only once the store has
            // succeeded.
            if (result == kNoErr)
                CopyOldPreviewAndDescription(reader, "objprevcimage", target, *it, preset.listId);
        }
        // Each preset must start from an empty database with no groups pending, or the members of
        // the last one would still be there when the next is read.
        database->RemoveAll(true, true);
        reader.PendingGroups().clear();
    }
    return result;
}

int32_t ImportMaterialEntries(CResourceEnv* target, CWin2File& reader)
{
    if (!target || !target->IsValid())
        return kErrOutOfMemory;
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(reader.Env(), "C3dBaseMaterial", ids))
        return err;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        // A fresh material for each entry, owned by the loop body, so it is freed on a skip and on
        // an error as well as after a successful write.
        std::unique_ptr<C3dMaterial> material(CreateMaterial());
        if (!material)
            return kErrOutOfMemory;
        // An entry that cannot be read is left behind.
        if (reader.ReadMaterial(*it, material.get()) != kNoErr)
            continue;
        if (int32_t err = material->WriteResources(target, reader.Scratch()))
            return err;
        // Comes after WriteResources because the copy goes under the id the material has once it
        // is written.
        CopyOldPreviewAndDescription(reader, "matprevcimage", target, *it, material->ResourceId());
    }
    return kNoErr;
}

int32_t CPresetFileReaders::ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window)
{
    if (!database)
        return kErrOutOfMemory;
    CResourceEnv env(file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                     CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    // The environment's own result is passed on when it has one; an invalid environment without a
    // result still has to give an error, hence the general creation code.
    if (!env.IsValid())
        return env.ResResult() ? AE_(env.ResResult()) : int32_t(kErrFailedCreation);
    CWin2File reader(&env, false, database, 0, scratch_);
    if (int32_t err = reader.Begin())
        return err;
    // The import does not report which ids it wrote, so they are found by comparing the library
    // before and after. With 3 and 4 before and 3, 4 and 9 after, only 9 is added to the window's
    // list.
    std::vector<int32_t> before, after;
    ResourceIdsOfType(window.Library(), kPresetListType, before);
    const int32_t result = ImportOldObjectPresets(reader, window.Library());
    // The window lists the presets written, in the library's order.
    ResourceIdsOfType(window.Library(), kPresetListType, after);
    // Done whatever the import returned, so presets stored before an error still appear in the
    // window.
    for (int32_t id : after)
        if (std::find(before.begin(), before.end(), id) == before.end())
            window.LibraryEntries().push_back(CObjMatPresets::SLibraryEntry{id, 0});
    return result;
}

int32_t CPresetFileReaders::ReadOlderObjects(const CFileSp&, C3dBaseSys*, std::vector<SOlderGroupRecord>&)
{
    return kErrNotImplemented;
}

int32_t CPresetFileReaders::ReadWin2Materials(CResourceEnv& env, CObjMatPresets& window)
{
    // Serves this call only. It is declared before the reader that holds its address, so it is
    // destroyed after the reader.
    C3dBaseSys database;
    CWin2File reader(&env, false, &database, 0, scratch_);
    if (int32_t err = reader.Begin())
        return err;
    return ImportMaterialEntries(window.Library(), reader);
}

int32_t CPresetFileReaders::ReadOlderMaterials(const CFileSp& file, CObjMatPresets& window)
{
    CQuarnOldQuarnFile reader(file);
    if (!reader.IsValid())
        return reader.Error();
    COldQuarnFile::CObjectFileData record;
    if (!record.IsValid())
        return kErrOutOfMemory;
    // Every record's material becomes a preset until the records end or one cannot be read;
    // the presets stored before stay.
    while (reader.ReadNextMaterial(record) == kNoErr)
        if (record.material && window.StoreImportedMaterial(record.material) != kNoErr)
            break;
    return kNoErr;
}
