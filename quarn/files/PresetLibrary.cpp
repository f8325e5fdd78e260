#include "quarn/files/PresetLibrary.h"

#include <cstring>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"

namespace {

struct SKindTypes {
    const char* preset;
    const char* preview;
    const char* description;
};

constexpr SKindTypes kPresetLibraryKinds[] = {
    {"C3dBaseMaterial", "matprevcimage", "CPresetDescr"},
    {"C3dRootObjList", "objprevcimage", "objpresetdesc"},
    {"C3dTexture", "txtprevcimage", "txtpresetdesc"},
};

const SKindTypes* Kind(int32_t kind)
{
    return kind >= 0 && kind < 3 ? &kPresetLibraryKinds[kind] : nullptr;
}

// A bound on the draws: ids are 32 bits wide and a library holds few presets, so only an
// environment that answers every lookup with a failure comes near it.
constexpr int kMaxIdDraws = 1000;

std::string Cut(const char* text, uint32_t chars)
{
    return text ? std::string(text, strnlen(text, chars)) : std::string();
}

} // namespace

const char* PresetResourceType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->preset : nullptr;
}

const char* PresetPreviewType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->preview : nullptr;
}

const char* PresetDescriptionType(int32_t kind)
{
    const SKindTypes* k = Kind(kind);
    return k ? k->description : nullptr;
}

void CPresetDescription::SetName(const char* name)
{
    name_ = Cut(name, kPresetNameChars);
}

void CPresetDescription::SetText(const char* text)
{
    text_ = Cut(text, kPresetTextChars);
}

void CPresetDescription::MakeUniqueName(const char* reserved)
{
    if (reserved && name_ == reserved)
        SetName((name_ + " 01").c_str());
}

void CPresetDescription::Encode(uint8_t (&out)[kPresetDescriptionSize]) const
{
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name_.data(), name_.size());
    std::memcpy(out + kPresetNameChars + 1, text_.data(), text_.size());
}

bool CPresetDescription::Decode(const uint8_t* data, uint32_t size)
{
    if (!data || size != kPresetDescriptionSize)
        return false;
    const char* bytes = reinterpret_cast<const char*>(data);
    name_.assign(bytes, strnlen(bytes, kPresetNameChars + 1));
    text_.assign(bytes + kPresetNameChars + 1, strnlen(bytes + kPresetNameChars + 1, kPresetTextChars + 1));
    return true;
}

int32_t NewObjectPresetId(int32_t& id, CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    for (int draw = 0; draw < kMaxIdDraws; ++draw) {
        const int32_t candidate = CRandom::int32_(CRandom::gs);
        if (candidate == 0)
            continue;
        // A lookup that fails answers that the id is in use.
        if (env->IsInEntry(CResRef(PresetResourceType(kObjectPresets), candidate)))
            continue;
        id = candidate;
        return kNoErr;
    }
    return FulcrumError_(env->ResResult());
}
