#include "quarn/mateditors/ObjectPreset.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

// The id of the library's last preset, or fallback when it lists none.
int32_t LastPresetId(CResourceEnv* env, int32_t fallback)
{
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!env->GetResTypeTable(PresetResourceType(kObjectPresets), table, linkIds) || !table)
        return fallback;
    CHolder hold(table);
    if (!hold.IsValid() || table->Used() == 0)
        return fallback;
    return table->GetEntry(table->Used() - 1)->Identity();
}

} // namespace

int32_t StoreObjectPreset(SObjectPreset& preset, CResourceEnv* env)
{
    if (!preset.object || !env)
        return kErrInvalidParameter;
    if (preset.document)
        preset.document->UndoManager().ClearHistory();

    int32_t listId = 0;
    if (int32_t err = NewObjectPresetId(listId, env))
        return err;
    CAppl* appl = CAppl::Appl();
    CResourceEntityStore store(env, appl ? appl->SpoolEnv() : nullptr);
    if (int32_t err = StoreObjectTree(store, preset.object, listId))
        return err;
    preset.listId = listId;
    if (preset.window)
        return preset.window->StorePreviewAndDescription(LastPresetId(env, listId), env);
    return kNoErr;
}
