#include "fulcrum/imaging/FoStyle.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Subscriber.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// ---- The 'fost' record ----------------------------------------------------------------------

namespace {

float GetFloat(const uint8_t* p)
{
    return std::bit_cast<float>(GetBig32(p));
}

void PutFloat(uint8_t* p, float v)
{
    PutBig32(p, std::bit_cast<uint32_t>(v));
}

// The bytes of the 'fost' record of that name, or of that identity without a name.
int32_t ReadRecord(CResourceEnv& env, int32_t identity, const char* name, std::vector<uint8_t>& bytes)
{
    const CResRef ref = name ? CResRef("fost", name) : CResRef("fost", identity);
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

} // namespace

int32_t SFoStyleRecord::Read(const uint8_t* b, uint32_t size, SFoStyleRecord& r)
{
    if (!b || size != kSize || std::memcmp(b, "fost", 4) != 0 || std::memcmp(b + 4, "0100", 4) != 0)
        return kErrInvalidFormat;
    r.fontIdentity = int32_t(GetBig32(b + 24));
    std::memcpy(r.fontName, b + 28, kNameSize);
    r.fontName[kNameSize] = 0;
    for (int i = 0; i < 4; ++i)
        r.transform[i] = GetFloat(b + 60 + 4 * i);
    r.color = GetBig32(b + 76);
    r.justification[0] = GetFloat(b + 80);
    r.justification[1] = GetFloat(b + 84);
    r.spacing = GetFloat(b + 88);
    r.leading = GetFloat(b + 92);
    r.wrapWidth = GetBig32(b + 96);
    r.flags = GetBig32(b + 100);
    return kNoErr;
}

void SFoStyleRecord::Write(const SFoStyleRecord& r, uint8_t (&b)[kSize])
{
    std::memset(b, 0, kSize);
    std::memcpy(b, "fost", 4);
    std::memcpy(b + 4, "0100", 4);
    PutBig32(b + 24, uint32_t(r.fontIdentity));
    std::memcpy(b + 28, r.fontName, std::min<size_t>(std::strlen(r.fontName), kNameSize - 1));
    for (int i = 0; i < 4; ++i)
        PutFloat(b + 60 + 4 * i, r.transform[i]);
    PutBig32(b + 76, r.color);
    PutFloat(b + 80, r.justification[0]);
    PutFloat(b + 84, r.justification[1]);
    PutFloat(b + 88, r.spacing);
    PutFloat(b + 92, r.leading);
    PutBig32(b + 96, r.wrapWidth);
    PutBig32(b + 100, r.flags);
}

// ---- Styles -------------------------------------------------------------------------------

CFoStyle::CFoStyle(const C22Matrix& transform, const CImVector& color, bool alpha, bool)
    : transform_(transform), color_(color), alpha_(alpha)
{
}

int32_t CFoStyle::SetFont(CResourceEnv&, const char*, bool)
{
    return kErrNotImplemented;
}

int32_t CFoStyle::SetFont(CResourceEnv&, int32_t, bool)
{
    return kErrNotImplemented;
}

int32_t CFoStyle::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = ReadRecord(env, identity, name, bytes))
        return error;
    SFoStyleRecord r;
    if (const int32_t error = SFoStyleRecord::Read(bytes.data(), uint32_t(bytes.size()), r))
        return error;
    transform_ = C22Matrix(r.transform[0], r.transform[1], r.transform[2], r.transform[3]);
    color_ = CImVector(r.color);
    justification_ = C2Vector(r.justification[0], r.justification[1]);
    spacing_ = r.spacing;
    leading_ = r.leading;
    wrapWidth_ = r.wrapWidth;
    alpha_ = (r.flags & SFoStyleRecord::kAlpha) != 0;
    outline_ = (r.flags & SFoStyleRecord::kOutline) != 0;
    ignoreDescent_ = (r.flags & SFoStyleRecord::kIgnoreDescent) != 0;
    if (!(r.flags & SFoStyleRecord::kHasFont))
        return kNoErr;
    // The font by name or identity, the record's own when it says so.
    const bool self = (r.flags & SFoStyleRecord::kFontSelf) != 0;
    if (r.flags & SFoStyleRecord::kFontByName)
        return SetFont(env, self && name ? name : r.fontName, true);
    return SetFont(env, self ? identity : r.fontIdentity, true);
}

namespace {

template <class KeyT> int32_t NewStyle(CFoStyle*& style, CResourceEnv& env, KeyT key)
{
    try {
        style = new CFoStyle;
    } catch (const std::bad_alloc&) {
        style = nullptr;
        return kErrOutOfMemory;
    }
    int32_t error;
    if constexpr (std::is_convertible_v<KeyT, const char*>)
        error = style->SetupFromRes(env, 0, key);
    else
        error = style->SetupFromRes(env, key, nullptr);
    if (error) {
        delete style;
        style = nullptr;
    }
    return error;
}

} // namespace

int32_t CFoStyle::CreateFromRes(CFoStyle*& style, CResourceEnv& env, int32_t identity)
{
    return NewStyle(style, env, identity);
}

int32_t CFoStyle::CreateFromRes(CFoStyle*& style, CResourceEnv& env, const char* name)
{
    return NewStyle(style, env, name);
}

CiRect CFoStyle::Bounds(const char*, const C2Vector&, CIntlSupport::EEncoding) const
{
    return CiRect(0, 0, 0, 0);
}

int32_t CFoStyle::Draw(const char*, const C2Vector&, CImage*, CIntlSupport::EEncoding) const
{
    return kNoErr;
}
