/*
 * Copies one resource record into a byte vector and gives record readers their shared header check
 * and big-endian conversions. Failures travel back as result codes, the environment's own where it
 * has one.
 */
#include "fulcrum/ui/ResRecord.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"

#include <bit>
#include <cstring>
#include <new>

int32_t ReadResRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                      std::vector<uint8_t>& bytes, CResRef* found)
{
    bytes.clear();
    // A name, when given, decides the lookup and identity is then ignored.
    const CResRef ref = name ? CResRef(type, name) : CResRef(type, identity);
    CSuParms blockParms;
    CSubscriber block(CSuCreation(&env, 0), blockParms);
    CSuParms parms(true, ref);
    if (const int32_t error = CResourceEnv::LoadResource(&env, block, parms, false))
        return error;
    // The block is held while its bytes are copied, so the caller's vector does not depend on
    // block after the return.
    CHolder holder(&block);
    if (!holder.IsHeld())
        return block.lastError() ? block.lastError() : kErrGeneric;
    if (found)
        *found = block.ResourceRef();
    try {
        bytes.assign(block.Get(), block.Get() + block.Size());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

bool IsElementRecord(const uint8_t* bytes, uint64_t size, uint64_t expectedSize, uint32_t signature)
{
    // The size tests stand before the reads, since && stops at the first failure and eight bytes
    // must exist.
    return bytes && size == expectedSize && size >= 8 && GetBig32(bytes) == signature &&
           GetBig32(bytes + 4) == FourCC("0100");
}

float GetBigFloat(const uint8_t* in)
{
    return std::bit_cast<float>(GetBig32(in));
}

void PutBigFloat(uint8_t* out, float v)
{
    PutBig32(out, std::bit_cast<uint32_t>(v));
}

void FlipRecordWords(uint8_t* at, uint32_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (uint32_t i = 0; i < count; ++i, at += 4) {
            uint32_t word;
            // Copying through word lets at have any alignment.
            std::memcpy(&word, at, 4);
            word = ByteFlip_(word);
            std::memcpy(at, &word, 4);
        }
    }
}
