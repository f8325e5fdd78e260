/*
 * Holds its records in memory for the whole life of the table and converts the table's description
 * to and from 32 big-endian bytes. GetDescription takes the words as they come; CheckDescription
 * is the separate step that accepts or refuses them.
 */
#include "fulcrum/core/ResTypeTableVl6.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"

#include <cstring>

CResTypeTableVl6::CResTypeTableVl6(const CDynParms& parms)
    : CSpoolDynTable<CResEntryVl6>(CSdtCreation<CResEntryVl6>(nullptr, parms))
{
    held_ = Hold();
}

CResTypeTableVl6::~CResTypeTableVl6()
{
    // Only a hold that succeeded is given back.
    if (held_)
        Release(false, false);
}

bool CResTypeTableVl6::FlipEntries()
{
    for (uint32_t i = 0; i < Used(); ++i)
        GetEntry(i)->Flip_();
    return true;
}

CResTypeTableVl6::SDescription CResTypeTableVl6::Description() const
{
    return {CResEntryVl6::kSize, Allocated(), Expansion(), Used()};
}

void CResTypeTableVl6::PutDescription(uint8_t* out, const SDescription& d)
{
    // Zeroing first sets the last 16 bytes, which none of the words below covers.
    std::memset(out, 0, kDescriptionSize);
    PutBig32(out + 0, d.unitSize);
    PutBig32(out + 4, d.allocated);
    PutBig32(out + 8, d.expansion);
    PutBig32(out + 12, d.used);
}

CResTypeTableVl6::SDescription CResTypeTableVl6::GetDescription(const uint8_t* in)
{
    return {GetBig32(in + 0), GetBig32(in + 4), GetBig32(in + 8), GetBig32(in + 12)};
}

int32_t CResTypeTableVl6::CheckDescription(const SDescription& d)
{
    return d.unitSize == CResEntryVl6::kSize && d.used <= d.allocated ? kNoErr : kErrInvalidParameter;
}
