#include "fulcrum/ui/ElKindRecord.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/ui/ResRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>

namespace elkind {

int32_t ReadRecord(CResourceEnv& env, const char* type, int32_t identity, const char* name, uint32_t size,
                   std::vector<uint8_t>& bytes)
{
    const int32_t error = ReadResRecord(env, type, identity, name, bytes);
    if (error == kErrNotFound) {
        bytes.clear();
        return kNoErr;
    }
    if (error)
        return error;
    if (bytes.size() != size || std::strlen(type) != 4 || std::memcmp(bytes.data(), type, 4) != 0 ||
        std::memcmp(bytes.data() + 4, "0100", 4) != 0) {
        bytes.clear();
        return kErrInvalidFormat;
    }
    return kNoErr;
}

uint32_t Get32(const uint8_t* p)
{
    return GetBig32(p);
}

int32_t GetS32(const uint8_t* p)
{
    return int32_t(GetBig32(p));
}

float GetFloat(const uint8_t* p)
{
    return std::bit_cast<float>(GetBig32(p));
}

void Put32(uint8_t* p, uint32_t v)
{
    PutBig32(p, v);
}

void PutFloat(uint8_t* p, float v)
{
    PutBig32(p, std::bit_cast<uint32_t>(v));
}

std::string GetText(const uint8_t* p, uint32_t width)
{
    const void* end = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p),
                       end ? size_t(static_cast<const uint8_t*>(end) - p) : size_t(width));
}

void PutText(uint8_t* p, uint32_t width, const char* text)
{
    std::memset(p, 0, width);
    if (text && width)
        std::memcpy(p, text, std::min<size_t>(std::strlen(text), width - 1));
}

SOwnRef OwnRef(CResourceEnv& env, const char* type, int32_t identity, const char* name)
{
    SOwnRef own;
    own.identity = identity;
    CResourceEnv* found = nullptr;
    if (name) {
        own.name = name;
        CResRef ref(type, name);
        if (env.NameToIdentityReC(ref, found))
            own.identity = ref.Identity();
    } else {
        CResEntry entry;
        if (env.GetResEntryReC(CResRef(type, identity), entry, found))
            own.name = GetText(reinterpret_cast<const uint8_t*>(entry.Name()), CResEntry::kNameSize);
    }
    return own;
}

SNamedRef Choose(bool byName, bool self, int32_t identity, const std::string& name, const SOwnRef& own)
{
    SNamedRef ref;
    ref.byName = byName;
    ref.identity = self ? own.identity : identity;
    ref.name = self ? own.name : name;
    return ref;
}

void SPieces::Read(const uint8_t* p)
{
    shadowOffset[0] = GetS32(p);
    shadowOffset[1] = GetS32(p + 4);
    shadowBlur = Get32(p + 8);
    shadowOpacity = GetFloat(p + 12);
    shadowLayer = Get32(p + 16);
    glowOffset[0] = GetS32(p + 20);
    glowOffset[1] = GetS32(p + 24);
    glowBlur = Get32(p + 28);
    glowOpacity = GetFloat(p + 32);
    glowColor = Get32(p + 36);
    glowLayer = Get32(p + 40);
    opacity = GetFloat(p + 44);
}

void SPieces::Write(uint8_t* p) const
{
    Put32(p, uint32_t(shadowOffset[0]));
    Put32(p + 4, uint32_t(shadowOffset[1]));
    Put32(p + 8, shadowBlur);
    PutFloat(p + 12, shadowOpacity);
    Put32(p + 16, shadowLayer);
    Put32(p + 20, uint32_t(glowOffset[0]));
    Put32(p + 24, uint32_t(glowOffset[1]));
    Put32(p + 28, glowBlur);
    PutFloat(p + 32, glowOpacity);
    Put32(p + 36, glowColor);
    Put32(p + 40, glowLayer);
    PutFloat(p + 44, opacity);
}

namespace {

CShadowData With(const CShadowData& data, const int32_t (&offset)[2], uint32_t blur, float opacity)
{
    CShadowData out = data;
    out.SetOffset(C2iVector(offset[0], offset[1]));
    out.SetBlurRadius(blur);
    out.SetOpacity(opacity);
    return out;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const SPieces& p)
{
    return out << "shadow (" << p.shadowOffset[0] << ", " << p.shadowOffset[1] << ") r" << p.shadowBlur << " o"
               << p.shadowOpacity << " layer " << p.shadowLayer << ", glow (" << p.glowOffset[0] << ", "
               << p.glowOffset[1] << ") r" << p.glowBlur << " o" << p.glowOpacity << " 0x" << std::hex << p.glowColor
               << std::dec << " layer " << p.glowLayer << ", opacity " << p.opacity;
}

CShadowData SPieces::Shadow(const CShadowData& data) const
{
    return With(data, shadowOffset, shadowBlur, shadowOpacity);
}

CShadowData SPieces::Glow(const CShadowData& data) const
{
    return With(data, glowOffset, glowBlur, glowOpacity);
}

} // namespace elkind
