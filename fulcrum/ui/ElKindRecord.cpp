#include "fulcrum/ui/ElKindRecord.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ResRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

} // namespace elkind
