#include "fulcrum/ui/ResRecord.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"

#include <new>

int32_t ReadResRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                      std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const CResRef ref = name ? CResRef(type, name) : CResRef(type, identity);
    CSuParms blockParms;
    CSubscriber block(CSuCreation(&env, 0), blockParms);
    CSuParms parms(true, ref);
    if (const int32_t error = CResourceEnv::LoadResource(&env, block, parms, false))
        return error;
    CHolder holder(&block);
    if (!holder.IsHeld())
        return block.lastError() ? block.lastError() : kErrGeneric;
    try {
        bytes.assign(block.Get(), block.Get() + block.Size());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}
