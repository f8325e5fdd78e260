#include "quarn/shell/PresetFileReaders.h"

#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/shell/Win2File.h"

int32_t CPresetFileReaders::ReadWin2Objects(const CFileSp&, C3dBaseSys*, CObjMatPresets&) { return kErrNotImplemented; }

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
