#include "quarn/sky/3dSky.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/StarField.h"

namespace {

const char* const kSky3dChannelNames[C3dSky::kChannelCount] = {
    "Sky_eSkyLevel",     "Sky_eCumulusC",     "Sky_eCirrusC",       "Sky_eCloudX",         "Sky_eCloudZ",
    "Sky_eCover",        "Sky_eAmplitude",    "Sky_eFrequency",     "Sky_eBaseC",          "Sky_eHorizontC",
    "Sky_eDomeC",        "Sky_eDefaultC",     "Sky_eShadowInt",     "Sky_eAmbientC",       "Sky_eAmbientInt",
    "Sky_eHazeC",        "Sky_eHazeAmount",   "Sky_eFogC",          "Sky_eFogThick",       "Sky_eFogAmount",
    "Sky_eMoonPhAng",    "Sky_eMoonPhES",     "Sky_eMoonPhTA",      "Sky_eMoonPhHard",     "Sky_eBaseIllScl",
    "Sky_eMaxIllScl",    "Sky_eLinkColBl",    "Sky_eLinkValBl",     "Sky_eRingInt",        "Sky_eRingPriWid",
    "Sky_eRingSecWid",   "Sky_eRBowDist",     "Sky_eRBowVisi",      "Sky_eRBowPriWid",     "Sky_eRBowSecWid",
    "Sky_eRBowGndFad",   "Sky_eRBowGndPos",   "Sky_eRBowCldFad",    "Sky_eRBowCldPos",     "Sky_eVisiAirDen",
    "Sky_eWindDir",      "Sky_eWindSpeed",    "Sky_eWindTurb",      "Sky_eHazeShfClr",     "Sky_eHazeOffset",
    "Sky_eHazeClpDst",   "Sky_eHazeThick",    "Sky_eFogOffset",     "Sky_eFogClpDst",      "Sky_eStarInt",
    "Sky_eCometInt",     "Sky_eStarOrient",   "Sky_eSunGlowS",      "Sky_eMoonGlowS",      "Sky_eSunDiscI",
    "Sky_eMoonDiscI",    "Sky_eWindDirCulumus", "Sky_eWindSpeedCulumus", "Sky_eWindTurbCulumus",
    "Sky_eSkyLevelLow",  "Sky_eCoverLow",     "Sky_eAmplitudeLow",  "Sky_eFrequencyLow",
};

} // namespace

C3dSky::C3dSky()
{
    HdrImage = NewOrNull_<C3dHDRImage>();
    if (HdrImage) {
        if (HdrImage->IsValid()) {
            HdrImage->SetDefaults();
            HdrImage->SetResourceId(C3dBase::NewUnattachedId());
            HdrImageId = HdrImage->ResourceId();
        } else {
            delete HdrImage;
            HdrImage = nullptr;
        }
    }
    StarSeed = int32_t(uint32_t(uint64_t(std::time(nullptr))));
    AerialPerspective = new (std::nothrow) C3dAerialPerspective;
}

C3dSky::~C3dSky()
{
    delete LoadLink;
    LoadLink = nullptr;
    delete StarField;
    StarField = nullptr;
    for (C3dTexture*& texture : CloudTextures) {
        if (texture && texture->Unreference())
            delete texture;
        texture = nullptr;
    }
    delete AerialPerspective;
    AerialPerspective = nullptr;
    CPictureHolder::DropUse(MoonImage);
    MoonImage = nullptr;
    DisposeObject(HdrImage);
    HdrImage = nullptr;
}

void C3dSky::SetDefaults()
{
    C3dAnimBase::SetDefaults();
    SkyFlags = kDefaultFlags;
    SkyFlags2 = kDefaultFlags2;
    StarSeed = 0;
    for (uint32_t i = 0; i < kMemoryDots; ++i) {
        DotSettings[i] = SSkySettings();
        DotUsed[i] = 0;
        DotValues[i] = 0;
        DotHdriIds[i] = 0;
    }
}

void C3dSky::DropLoadLink()
{
    delete LoadLink;
    LoadLink = nullptr;
}

void C3dSky::SetLoadLink(C3dSkyLink* link)
{
    if (link == LoadLink)
        return;
    delete LoadLink;
    LoadLink = link;
}

C3dSky::EChannelKind C3dSky::ChannelKind(uint32_t channel)
{
    switch (channel) {
    case 3: case 4: case 31: case 35: case 36: case 37: case 38: case 49: case 50:
        return EChannelKind::kNone;
    case 1: case 2: case 8: case 9: case 10: case 11: case 13: case 15: case 17: case 43:
        return EChannelKind::kColor;
    case 51:
        return EChannelKind::kVector;
    default:
        return channel < kChannelCount ? EChannelKind::kDouble : EChannelKind::kNone;
    }
}

int32_t C3dSky::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel >= kChannelCount) {
        if (text && size)
            text[0] = 0;
        return kErrNotFound;
    }
    if (ChannelKind(channel) == EChannelKind::kNone)
        return kErrNotFound;
    if (!text || size == 0)
        return kErrOutOfMemory;
    std::snprintf(text, size, "%s", kSky3dChannelNames[channel]);
    return kNoErr;
}

const char* SkyChannelName(uint32_t channel)
{
    return channel < C3dSky::kChannelCount ? kSky3dChannelNames[channel] : nullptr;
}

void C3dSky::SetFlag(uint32_t bits, bool on)
{
    if (on)
        SkyFlags |= bits;
    else
        SkyFlags &= ~bits;
}

bool C3dSky::SetTexture(uint32_t index, C3dTexture* texture, bool releaseOld)
{
    if (index > 1)
        return false;
    C3dTexture*& slot = CloudTextures[index];
    // The new reference comes first, so that storing the same texture again keeps it alive.
    if (texture)
        texture->Reference();
    C3dTexture* old = slot;
    slot = texture;
    if ((releaseOld || !texture) && old && old->Unreference())
        delete old;
    return true;
}

void C3dSky::SetMoonImage(CPictureHolder* picture)
{
    if (picture == MoonImage)
        return;
    if (picture)
        picture->AddUse();
    CPictureHolder::DropUse(MoonImage);
    MoonImage = picture;
    MoonImageId = picture ? picture->id : 0;
}
