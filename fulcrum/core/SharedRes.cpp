#include "fulcrum/core/SharedRes.h"

#include "fulcrum/core/HostServices.h"

#include <cstring>

int32_t SharedResEnv_(CSpoolSys* system, int32_t missing, CResourceEnv*& env)
{
    env = nullptr;
    if (!system)
        return missing;
    if (system->Identify() != CSpoolSys::kResourceEnvId)
        return kErrUnexpectedType;
    env = static_cast<CResourceEnv*>(system);
    if (!env->IsValid()) {
        env = nullptr;
        return missing;
    }
    return kNoErr;
}

CResourceEnv* GlobalResEnv_()
{
    return HostResources();
}

CSpoolSys* ScratchSys_()
{
    return HostScratchSpool();
}

int32_t FindShared_(CResourceEnv* env, const CResRef& r, CSubscriber*& object)
{
    object = nullptr;
    CSharedTable* table = env->SharedResTable();
    CHolder holder(table);
    if (!table || !holder.IsHeld())
        return AE_(table ? table->SmResult() : 0);
    for (uint32_t i = 0; i < table->Used(); ++i) {
        CSharedEntry* entry = table->GetEntry(i);
        const CResRef& ref = entry->Subscriber()->ResourceRef();
        if (ref.Identity() == r.Identity() && std::strcmp(ref.Type(), r.Type()) == 0) {
            entry->AddUser();
            holder.SetChanged(true);
            object = entry->Subscriber();
            break;
        }
    }
    return kNoErr;
}

int32_t AddShared_(CResourceEnv* env, CSubscriber* object)
{
    CSharedTable* table = env->SharedResTable();
    CHolder holder(table, true);
    if (!table || !holder.IsHeld())
        return kErrExpansion;
    if (!table->Grow(CSharedEntry(object, 1), 1)) {
        holder.SetChanged(false);
        return kErrExpansion;
    }
    return kNoErr;
}

int32_t ReleaseShared_(CSubscriber* object, bool& destroy)
{
    destroy = false;
    CResourceEnv* env = nullptr;
    if (const int32_t error = SharedResEnv_(object ? object->SystemPhy() : nullptr, kErrInvalidParameter, env))
        return error;
    CSharedTable* table = env->SharedResTable();
    CHolder holder(table, true);
    if (!table || !holder.IsHeld())
        return AE_(table ? table->SmResult() : 0);
    for (uint32_t i = 0; i < table->Used(); ++i) {
        CSharedEntry* entry = table->GetEntry(i);
        if (entry->Subscriber() != object)
            continue;
        if (entry->Users() > 1) {
            entry->RemoveUser();
            return kNoErr;
        }
        if (!table->Remove(i, 1))
            return kErrGeneric;
        destroy = true;
        return kNoErr;
    }
    holder.SetChanged(false);
    return kErrNotFound;
}
