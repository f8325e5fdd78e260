/*
 * Builds, resets, copies and tears down the sky entity, and answers questions about its animatable
 * channels. A new sky is not ready after construction: CreateSky checks it, adds it to a database
 * if one is given, and only then applies SetDefaults. The sky owns its load link, star field,
 * aerial perspective and HDRI image outright, while cloud textures and the moon picture are shared
 * through counts, so their setters take the new count before dropping the old. CopySettings
 * therefore goes member by member and treats each owned object separately. Channel numbers are
 * positions in one name table, which the kind lookup must match.
 */
#include "quarn/sky/3dSky.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/StarField.h"

namespace {

// The position in this table is the channel number that ChannelKind switches on, and the Low
// variants sit at the end, from 59 to 62. Inserting a name in the middle would shift later
// channels onto the wrong kind. A table shorter than kChannelCount still compiles and leaves null
// names at its end.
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
    // A sky is usable only after its defaults or a record: colours start black.
    const C3dColor black(0.0f, 0.0f, 0.0f);
    // This overrides the in-class colour initialisers, and StarOrient below likewise loses its (0,
    // 1, 0). Scalar settings such as SkyLevel keep theirs.
    for (C3dColor* c : {&CumulusC, &CirrusC, &BaseC, &HorizontC, &DomeC, &DefaultC, &AmbientC, &HazeC,
                        &HazeShfClr, &FogC})
        *c = black;
    StarOrient = C3dVector(0.0, 0.0, 0.0);
    HdrImage = NewOrNull_<C3dHDRImage>();
    // The image is optional: if allocation or validation fails, the pointer stays null and
    // HdrImageId stays 0, so users of HdrImage must test it, as CopySettings does.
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
    // Keeps the low 32 bits of the clock, so the seed can be negative. It lasts only until
    // SetDefaults puts 0 in its place.
    StarSeed = int32_t(uint32_t(uint64_t(std::time(nullptr))));
    // A failed allocation leaves null here without making the constructor fail, which is why
    // SetDefaults tests the pointer before resetting it.
    AerialPerspective = new (std::nothrow) C3dAerialPerspective;
}

C3dSky::~C3dSky()
{
    delete LoadLink;
    LoadLink = nullptr;
    delete StarField;
    StarField = nullptr;
    for (C3dTexture*& texture : CloudTextures) {
        // Other holders may still use the texture, so it is deleted only when Unreference reports
        // that this was the last reference.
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

// Leaves the values derived for rendering untouched, so they describe the earlier settings until
// they are prepared again. A setting added to the class needs a line here and one in CopySettings.
void C3dSky::SetDefaults()
{
    C3dAnimBase::SetDefaults();
    SkyFlags = kDefaultFlags;
    SkyFlags2 = kDefaultFlags2;
    SkyLevel = 42.48046875;
    SkyLevelLow = 18.06640625;
    CumulusC.SetRGB(0.8f, 0.8f, 0.8f);
    CirrusC.SetRGB(1.0f, 1.0f, 1.0f);
    CloudX = CloudZ = CloudXLow = CloudZLow = 0.0;
    Cover = CoverLow = 0.5;
    Amplitude = AmplitudeLow = 1.0;
    Frequency = FrequencyLow = 0.25;
    CloudTurbulence = CloudTurbulenceLow = CloudPhase = CloudPhaseLow = 0.0;
    BaseC.SetRGB(0.2f, 0.2f, 1.0f);
    HorizontC.SetRGB(1.0f, 1.0f, 1.0f);
    DomeC.SetRGB(0.0f, 0.0f, 0.0f);
    DefaultC.SetRGB(0.2f, 0.2f, 1.0f);
    ShadowInt = 0.1;
    AmbientC.SetRGB(0.5f, 0.5f, 0.5f);
    AmbientInt = 1.0;
    HazeC.SetRGB(1.0f, 1.0f, 1.0f);
    HazeAmount = 0.4;
    HazeShfClr.SetRGB(0.0f, 0.05f, 0.25f);
    HazeOffset = 0.5;
    // Infinity is larger than any finite distance, so by default no finite length reaches this
    // limit; FogClpDst works the same way.
    HazeClpDst = std::numeric_limits<double>::infinity();
    HazeThick = 0.5;
    FogC.SetRGB(1.0f, 1.0f, 1.0f);
    FogThick = FogAmount = 0.0;
    FogOffset = 0.11;
    FogClpDst = std::numeric_limits<double>::infinity();
    SunGlowS = MoonGlowS = 1.0;
    SunDiscI = MoonDiscI = 1.0;
    MoonPhAng = 220.0;
    MoonPhES = 0.0;
    MoonPhTA = -30.0;
    MoonPhHard = 1.0;
    BaseIllScl = 1.0;
    MaxIllScl = 3.0;
    LinkColBl = LinkValBl = 1.0;
    RingInt = 1.0;
    RingPriWid = 5.0;
    RingSecWid = 2.5;
    RBowDist = 100.0;
    RBowVisi = 0.3;
    RBowPriWid = 0.1405408347024;
    RBowSecWid = 0.1051042352657;
    RBowGndFad = 2.0;
    RBowGndPos = 0.0;
    RBowCldFad = 2.0;
    RBowCldPos = 0.0;
    VisiAirDen = 0.5;
    VisiAirQuality = 500;
    WindDir = WindDirCulumus = 0.0;
    WindSpeed = WindSpeedCulumus = 0.1;
    WindTurb = WindTurbCulumus = 0.5;
    StarSeed = 0;
    StarCount = 2000;
    CometCount = 10;
    StarInt = CometInt = 1.0;
    StarOrient = C3dVector(0.0, 1.0, 0.0);
    if (AerialPerspective)
        AerialPerspective->Reset();
    // The sky's own copies of the dots; the program-wide dots and their images stay.
    for (uint32_t i = 0; i < kMemoryDots; ++i) {
        DotSettings[i] = SSkySettings();
        DotUsed[i] = 0;
        DotValues[i] = 0;
        DotHdriIds[i] = 0;
    }
}

// Copies member by member because a plain assignment would leave both skies owning the same
// pointers and deleting them twice. A failure is not rolled back: by the time the star field can
// fail, the settings, moon picture and HDRI values have already changed.
int32_t C3dSky::CopySettings(C3dSky* destination, const C3dSky* source)
{
    if (!destination || !source)
        return kErrInvalidParameter;
    // Needed for more than speed: with one sky on both sides, ReleaseStarField below would destroy
    // the source's stars before they were read.
    if (destination == source)
        return kNoErr;
    C3dSky& d = *destination;
    const C3dSky& s = *source;
    for (uint32_t i = 0; i < 2; ++i) {
        // A layer whose texture either sky lacks keeps what it has.
        if (d.CloudTextures[i] && s.CloudTextures[i]) {
            // Only the contents move between the two texture objects; each sky keeps its own
            // pointer and its reference count is unchanged.
            d.CloudTextures[i]->data = s.CloudTextures[i]->data;
            d.CloudTextures[i]->dataWord = s.CloudTextures[i]->dataWord;
        }
    }
    d.SkyFlags = s.SkyFlags;
    d.SkyFlags2 = s.SkyFlags2;
    d.SkyLevel = s.SkyLevel;
    d.SkyLevelLow = s.SkyLevelLow;
    d.CumulusC = s.CumulusC;
    d.CirrusC = s.CirrusC;
    d.CloudX = s.CloudX;
    d.CloudZ = s.CloudZ;
    d.CloudXLow = s.CloudXLow;
    d.CloudZLow = s.CloudZLow;
    d.Cover = s.Cover;
    d.CoverLow = s.CoverLow;
    d.Amplitude = s.Amplitude;
    d.AmplitudeLow = s.AmplitudeLow;
    d.Frequency = s.Frequency;
    d.FrequencyLow = s.FrequencyLow;
    d.CloudTurbulence = s.CloudTurbulence;
    d.CloudTurbulenceLow = s.CloudTurbulenceLow;
    d.CloudPhase = s.CloudPhase;
    d.CloudPhaseLow = s.CloudPhaseLow;
    d.BaseC = s.BaseC;
    d.HorizontC = s.HorizontC;
    d.DomeC = s.DomeC;
    d.DefaultC = s.DefaultC;
    d.ShadowInt = s.ShadowInt;
    d.AmbientC = s.AmbientC;
    d.AmbientInt = s.AmbientInt;
    d.HazeC = s.HazeC;
    d.HazeAmount = s.HazeAmount;
    d.HazeShfClr = s.HazeShfClr;
    d.HazeOffset = s.HazeOffset;
    d.HazeClpDst = s.HazeClpDst;
    d.HazeThick = s.HazeThick;
    d.FogC = s.FogC;
    d.FogThick = s.FogThick;
    d.FogAmount = s.FogAmount;
    d.FogOffset = s.FogOffset;
    d.FogClpDst = s.FogClpDst;
    d.SunGlowS = s.SunGlowS;
    d.MoonGlowS = s.MoonGlowS;
    d.SunDiscI = s.SunDiscI;
    d.MoonDiscI = s.MoonDiscI;
    d.MoonPhAng = s.MoonPhAng;
    d.MoonPhES = s.MoonPhES;
    d.MoonPhTA = s.MoonPhTA;
    d.MoonPhHard = s.MoonPhHard;
    d.BaseIllScl = s.BaseIllScl;
    d.MaxIllScl = s.MaxIllScl;
    d.LinkColBl = s.LinkColBl;
    d.LinkValBl = s.LinkValBl;
    d.RingInt = s.RingInt;
    d.RingPriWid = s.RingPriWid;
    d.RingSecWid = s.RingSecWid;
    d.RBowDist = s.RBowDist;
    d.RBowVisi = s.RBowVisi;
    d.RBowPriWid = s.RBowPriWid;
    d.RBowSecWid = s.RBowSecWid;
    d.RBowGndFad = s.RBowGndFad;
    d.RBowGndPos = s.RBowGndPos;
    d.RBowCldFad = s.RBowCldFad;
    d.RBowCldPos = s.RBowCldPos;
    d.VisiAirDen = s.VisiAirDen;
    d.VisiAirQuality = s.VisiAirQuality;
    d.WindDir = s.WindDir;
    d.WindDirCulumus = s.WindDirCulumus;
    d.WindSpeed = s.WindSpeed;
    d.WindSpeedCulumus = s.WindSpeedCulumus;
    d.WindTurb = s.WindTurb;
    d.WindTurbCulumus = s.WindTurbCulumus;
    d.StarSeed = s.StarSeed;
    d.StarCount = s.StarCount;
    d.CometCount = s.CometCount;
    d.StarInt = s.StarInt;
    d.CometInt = s.CometInt;
    d.StarOrient = s.StarOrient;
    // The casts limit the assignment to the render block base, so a value added to SSkyRenderBlock
    // is copied without a new line here.
    static_cast<SSkyRenderBlock&>(d) = static_cast<const SSkyRenderBlock&>(s);
    d.Render = s.Render;

    d.SetMoonImage(s.MoonImage);
    // This is first the source's id. If the values can be copied into the destination's own image,
    // the id is switched to that image, so it does not name the source's.
    d.HdrImageId = s.HdrImageId;
    if (s.HdrImage && s.HdrImage->IsValid() && d.HdrImage) {
        C3dHDRImage::CopyValues(d.HdrImage, s.HdrImage);
        d.HdrImageId = d.HdrImage->ResourceId();
    }

    // Releasing the old field before building the new one means that every error return below
    // leaves the pointer without a stale field.
    d.ReleaseStarField();
    if (s.StarField) {
        // Sized to the source's count, then every star record copied.
        C3dStarField* field = new (std::nothrow) C3dStarField;
        const uint32_t count = s.StarField->Used();
        // Grow creates count blank stars first, so the loop below can assign to existing elements
        // by index.
        if (!field || !field->IsReady() || !field->Grow(C3dStar{}, count)) {
            delete field;
            return kErrOutOfMemory;
        }
        for (uint32_t i = 0; i < count; ++i)
            *(*field)[i] = *(*s.StarField)[i];
        field->FieldScale = s.StarField->FieldScale;
        // The grid is built once the stars and FieldScale are in place, so it is made from the
        // final data. The field is attached to the destination only if this succeeds; until then
        // the local pointer owns it and must be deleted on failure.
        if (const int32_t err = field->BuildGrid()) {
            delete field;
            return err;
        }
        d.StarField = field;
    }
    d.StarRotation = s.StarRotation;
    d.StarRotationInverse = s.StarRotationInverse;
    return kNoErr;
}

int32_t CreateSky(C3dSky*& out, C3dBaseSys* database)
{
    out = nullptr;
    C3dSky* sky = NewOrNull_<C3dSky>();
    if (!sky)
        return kErrOutOfMemory;
    int32_t code = sky->IsValid() ? kNoErr : kErrFailedCreation;
    // Runs only for a valid sky; a failure here and a failed validity check share the disposal
    // below, and out is still null.
    if (!code && database)
        code = AddToBaseSystem(database, sky);
    if (code) {
        DisposeObject(sky);
        return code;
    }
    // Because this sets StarSeed to 0, skies created here all start with the same seed rather than
    // one from the clock.
    sky->SetDefaults();
    out = sky;
    return kNoErr;
}

int32_t CreateTexture(C3dTexture*& out)
{
    out = NewOrNull_<C3dTexture>();
    if (!out)
        return kErrOutOfMemory;
    // An object that was allocated but is not valid must be disposed of and out cleared, or the
    // caller would receive a dangling pointer along with the error.
    if (!out->IsValid()) {
        DisposeObject(out);
        out = nullptr;
        return kErrFailedCreation;
    }
    out->SetDefaults();
    return kNoErr;
}

void C3dSky::DropLoadLink()
{
    delete LoadLink;
    LoadLink = nullptr;
}

// Takes ownership of the link, which the next call, DropLoadLink or the destructor deletes. The
// equality test stops a repeated call from deleting the link it is about to store.
void C3dSky::SetLoadLink(C3dSkyLink* link)
{
    if (link == LoadLink)
        return;
    delete LoadLink;
    LoadLink = link;
}

// Channels not listed count as doubles, so a new colour or vector channel must be added to its
// case. For example, 62 falls through to kDouble, while 63 equals kChannelCount and gives kNone.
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
    // This test comes before the buffer check, so a channel without a timeline reports
    // kErrNotFound even when text is null.
    if (ChannelKind(channel) == EChannelKind::kNone)
        return kErrNotFound;
    if (!text || size == 0)
        return kErrOutOfMemory;
    // A short buffer truncates the name and still returns kNoErr: with size 8, channel 0 gives
    // "Sky_eSk" and the terminator.
    std::snprintf(text, size, "%s", kSky3dChannelNames[channel]);
    return kNoErr;
}

// Unlike GetChannelName, this also names channels without a timeline: channel 3 returns
// "Sky_eCloudX" here but kErrNotFound there. The string is static and must not be freed.
const char* SkyChannelName(uint32_t channel)
{
    return channel < C3dSky::kChannelCount ? kSky3dChannelNames[channel] : nullptr;
}

// Bits outside the mask keep their state, and several can change in one call. From the default
// 0x3e0006b3, clearing kHazeOn gives 0x3e0006b2 and setting kDomeColorOn gives 0x3e0007b3.
void C3dSky::SetFlag(uint32_t bits, bool on)
{
    if (on)
        SkyFlags |= bits;
    else
        SkyFlags &= ~bits;
}

void C3dSky::SetFlag2(uint32_t bits, bool on)
{
    if (on)
        SkyFlags2 |= bits;
    else
        SkyFlags2 &= ~bits;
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
    // With releaseOld false and a new texture, the slot's old reference is not dropped, so the
    // caller must still release it. Passing null always releases the old texture, whatever
    // releaseOld says.
    if ((releaseOld || !texture) && old && old->Unreference())
        delete old;
    return true;
}

void C3dSky::SetMoonImage(CPictureHolder* picture)
{
    // Storing the same picture again must not change its use count, so nothing happens, and
    // MoonImageId is not refreshed either.
    if (picture == MoonImage)
        return;
    if (picture)
        picture->AddUse();
    CPictureHolder::DropUse(MoonImage);
    MoonImage = picture;
    // The id is kept in step with the pointer, and 0 stands for no picture.
    MoonImageId = picture ? picture->id : 0;
}
