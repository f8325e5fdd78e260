// The sky settings snapshot: filling it from the sky, the program-wide snapshots and the
// snapshot's stored memory forms, old and current.

#include "quarn/sky/SkySettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstddef>
#include <cstring>
#include <limits>

#include "fulcrum/core/FcTypes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyConvert.h"

namespace {

bool SkyBit(uint32_t word, uint32_t bit)
{
    return (word >> bit) & 1u;
}

// A place in a stored memory, the snapshot bytes it keeps and the width of its values (1 for
// bytes, 4 for ints, floats and colours, 8 for doubles).
struct SSkyMemoryGroup {
    // bytes is the length of the whole run and width the size of one value in it, so 24 bytes of
    // width 8 are three doubles. Copying needs the length alone; width matters when the byte order
    // is reversed.
    uint32_t at;
    size_t field;
    uint32_t bytes;
    uint32_t width = 4;
};

// Names the first settings field of a group. The group's bytes are copied straight on from there,
// so the fields that follow it in SSkySettings must stay adjacent and in stored order: 48 bytes
// from shadow take in twelve floats. Moving a field inside such a run changes the meaning of
// stored memories.
#define SKY_FIELD(name) offsetof(SSkySettings, name)
// The fields before the cloud texture descriptions, at their 4-byte-packed places, then those
// after them.
const SSkyMemoryGroup kSkyMemoryGroups[] = {
    {0, SKY_FIELD(shadow), 48},                 // twelve floats to lower amplitude
    {48, SKY_FIELD(sunAboveHorizon), 1, 1},
    {52, SKY_FIELD(sunDirection), 24, 8},
    {76, SKY_FIELD(sunSecondColor), 40},        // ten colours
    {116, SKY_FIELD(upperLayerOn), 10, 1},         // ten layer flags
    {128, SKY_FIELD(windDirection), 24},        // six wind floats
    {152, SKY_FIELD(skyMode), 4},
    {156, SKY_FIELD(illusionOn), 1, 1},
    {160, SKY_FIELD(illusionMaximum), 4},
    {164, SKY_FIELD(ringsOn), 2, 1},
    {168, SKY_FIELD(ringIntensity), 8},
    {176, SKY_FIELD(moonPictureOn), 2, 1},
    {180, SKY_FIELD(moonPhaseAngle), 16},
    {196, SKY_FIELD(sunLightFlagClear), 3, 1},
    {200, SKY_FIELD(starIntensity), 4},
    {204, SKY_FIELD(starCount), 4},
    {208, SKY_FIELD(cometsOn), 1, 1},
    {212, SKY_FIELD(cometIntensity), 4},
    {216, SKY_FIELD(cometCount), 4},
    {220, SKY_FIELD(rainbows), 2, 1},
    {224, SKY_FIELD(rainbowRadius), 8},
    {232, SKY_FIELD(volumetricOn), 2, 1},
    {236, SKY_FIELD(airDensity), 4},
    {240, SKY_FIELD(blendHaze), 11, 1},            // blends, reserved, perspective, reserved
    {252, SKY_FIELD(hazeHeight), 20},           // haze and fog heights and clips
    {272, SKY_FIELD(scatteringQuality), 4},
    {276, SKY_FIELD(skyShadows), 4, 1},
    {280, SKY_FIELD(illusionBase), 4},
    {284, SKY_FIELD(starSeed), 4},
    {288, SKY_FIELD(flags2Bit0), 4, 1},
    {292, SKY_FIELD(shadowSoftness), 28},       // softness to moon disc
    {320, SKY_FIELD(starOrientation), 24, 8},
    {344, SKY_FIELD(filled), 2, 1},
    {3660, SKY_FIELD(hdriIntensity), 4},
    {3664, SKY_FIELD(hdriQuality), 4},
    {3668, SKY_FIELD(hdriEffect), 4},
    {3672, SKY_FIELD(hdriFlags), 2, 1},
    {3674, SKY_FIELD(hdriFalloffMode), 1, 1},
    {3676, SKY_FIELD(hdriRadius), 4},
    {3680, SKY_FIELD(hdriDirection), 24, 8},
    {3704, SKY_FIELD(hdriAngles), 12},
    {3716, SKY_FIELD(reserved4), 1, 1},
    {3717, SKY_FIELD(hdriCastShadows), 1, 1},
    {3720, SKY_FIELD(hdriShadowSoftness), 4},
    {3724, SKY_FIELD(hdriShadowIntensity), 4},
    {3732, SKY_FIELD(hdriPhongExponent), 4},
    {3736, SKY_FIELD(hdriSaturation), 4},
    {3740, SKY_FIELD(hdriBackgroundDof), 4},
    {3748, SKY_FIELD(sunAzimuth), 4},
    {3752, SKY_FIELD(sunAltitude), 4},
    {3756, SKY_FIELD(hdriTransparency), 4},
    {3760, SKY_FIELD(hdriSpecularity), 4},
};
#undef SKY_FIELD
// The two lab values are floats in the settings but single bytes in a memory, so they cannot be
// plain copies in the group table. WriteSkyMemory and ReadMemoryV10 convert them separately.
constexpr uint32_t kSkyMemoryLab1 = 3728;
constexpr uint32_t kSkyMemoryLab2 = 3744;

// Reading the older entry forms: ints (or floats in the widened form) become floats.
class CSkyOldMemory {
public:
    // Keeps the caller's pointer without copying, and no read checks a bound, so the buffer must
    // hold the complete form for as long as the reader is used.
    CSkyOldMemory(const uint8_t* in, bool floats) : in_(in), floats_(floats) {}
    float Value(uint32_t at) const { return floats_ ? Get<float>(at) : float(Get<int32_t>(at)); }
    // For fields that are whole numbers in the settings: the widened form holds them as floats,
    // which are cut back to an int here.
    int32_t Int(uint32_t at) const { return floats_ ? SkyTruncate(Get<float>(at)) : Get<int32_t>(at); }
    uint8_t Byte(uint32_t at) const { return in_[at]; }
    template <class T>
    T Get(uint32_t at) const
    {
        T v;
        // Copied bytewise because the packed offsets are not aligned for their types; the first
        // sun direction double sits at 36, for instance.
        std::memcpy(&v, in_ + at, sizeof v);
        return v;
    }

private:
    const uint8_t* in_;
    bool floats_;
};

// The fields the 196- and 372-byte forms share: offsets 0 to 165.
void SkyOldMemoryCommon(const CSkyOldMemory& m, SSkySettings& s, bool shells)
{
    s.shadow = m.Value(0);
    s.fogThickness = m.Value(4);
    s.fogDensity = m.Value(8);
    s.hazeDensity = m.Value(12);
    const float height = m.Value(16);
    // These forms store one cloud height, so the upper layer is placed a fixed step above the
    // lower. On the scale FillFromSky uses, one percent is 1600 units, which makes the step
    // 24.4140625 x 1600 = 39062.5 units.
    s.upperCloudHeight = height + 24.4140625f;
    s.lowerCloudHeight = height;
    // One stored layer feeds both layers from here on: cover, frequency, amplitude, the shadow,
    // camera and fixed flags, and the wind are duplicated.
    s.upperCover = s.lowerCover = m.Value(20);
    s.upperFrequency = s.lowerFrequency = m.Value(24);
    s.upperAmplitude = s.lowerAmplitude = m.Value(28);
    s.sunAboveHorizon = m.Byte(32);
    for (int i = 0; i < 3; ++i)
        s.sunDirection[i] = m.Get<double>(36 + 8 * i);
    // The array order is the stored order, ten words from 60 to 99. Reordering it would assign
    // stored colours to the wrong fields.
    CImVector* colours[] = {&s.sunSecondColor, &s.baseColor, &s.horizonColor, &s.backgroundColor, &s.ambientColor,
                            &s.fogColor,       &s.hazeColor, &s.domeColor,    &s.cumulusColor,    &s.sunColor};
    for (int i = 0; i < 10; ++i)
        *colours[i] = m.Get<uint32_t>(60 + 4 * i);
    // The on flags are the exception to the sharing: each layer has its own byte.
    s.upperLayerOn = m.Byte(100);
    s.lowerLayerOn = m.Byte(101);
    s.upperLayerShadows = s.lowerLayerShadows = m.Byte(102);
    s.upperLayerFollowsCamera = s.lowerLayerFollowsCamera = m.Byte(103);
    s.upperLayerFixed = s.lowerLayerFixed = m.Byte(104);
    // The 196-byte form is read with shells false, so its byte 105 is ignored and both layers come
    // out off the shell.
    s.upperLayerOnShell = s.lowerLayerOnShell = shells ? m.Byte(105) : 0;
    s.windDirection = s.lowerWindDirection = m.Value(108);
    s.windSpeed = s.lowerWindSpeed = m.Value(112);
    s.windTurbulence = s.lowerWindTurbulence = m.Value(116);
    s.skyMode = m.Int(120);
    s.illusionOn = m.Byte(124);
    s.illusionMaximum = m.Value(128);
    s.ringsOn = m.Byte(132);
    s.secondaryRingsOn = m.Byte(133);
    s.ringIntensity = m.Value(136);
    s.ringWidth = m.Value(140);
    s.moonPictureOn = m.Byte(144);
    s.moonPhaseOn = m.Byte(145);
    s.moonPhaseAngle = m.Value(148);
    s.moonTilt = m.Value(152);
    s.earthShine = m.Value(156);
    s.phaseHardness = m.Value(160);
    s.sunLightFlagClear = m.Byte(164);
    s.sunLinkedToView = m.Byte(165);
}

// The values every conversion gives the fields the old forms lack.
void SkyOldMemoryDefaults(SSkySettings& s)
{
    // Called by each old-form conversion, so that a settings object used before does not keep
    // stale values in these fields.
    s.sunAndMoonHidden = s.softShadows = 0;
    s.shadowSoftness = 0.0f;
    s.sunDiffuse = s.sunSpecular = 100.0f;
    s.sunGlow = s.moonGlow = s.sunDisc = s.moonDisc = 1.0f;
    s.starOrientation[0] = 0.0;
    s.starOrientation[1] = 1.0;
    s.starOrientation[2] = 0.0;
    // The old conversions write no cloud texture description, so both marks are cleared, whereas
    // FillFromSky sets them.
    s.filled[0] = s.filled[1] = 0;
    s.hdriIntensity = 5.0f;
    s.hdriSpecularity = 1.0f;
    s.hdriQuality = 50.0f;
    s.hdriEffect = 10.0f;
    s.hdriTransparency = 0.0f;
    s.hdriFlags[0] = s.hdriFlags[1] = 1;
    s.hdriFalloffMode = 0;
    s.hdriRadius = 10.0f;
    s.hdriDirection[0] = 0.0;
    s.hdriDirection[1] = 1.0;
    s.hdriDirection[2] = 0.0;
    s.hdriAngles[0] = 0.0f;
    // Agrees with the direction set above: putting the angles 0 and pi/2 into FillFromSky's
    // formula gives sin(pi/2) = 1 for the second component and 0 for the other two.
    s.hdriAngles[1] = 3.14159265f / 2.0f;
    s.hdriCastShadows = 1;
    s.hdriShadowSoftness = 0.0f;
    s.hdriShadowIntensity = 100.0f;
    s.hdriPhongExponent = 1.0f;
    s.hdriSaturation = 100.0f;
    s.hdriBackgroundDof = 100.0f;
    s.labValue1 = s.labValue2 = 0.0f;
    s.labFlags = 0;
    s.sunAzimuth = s.sunAltitude = 0.0f;
}

// Reads the 372-byte layout for both ConvertMemoryV4 and ConvertMemoryV7. The offsets are the same
// in the two; floats says whether the fields read through Value and Int are stored as floats or as
// ints.
void SkyConvertMemoryV4(const uint8_t* in, SSkySettings& s, bool floats)
{
    const CSkyOldMemory m(in, floats);
    SkyOldMemoryCommon(m, s, true);
    s.starsOn = m.Byte(166);
    s.starIntensity = m.Value(168);
    // Read as an int even in the widened form, as are the comet count, the scattering quality and
    // the star seed. Passing them through Value would misread their bits as a float there.
    s.starCount = m.Get<int32_t>(172);
    s.cometsOn = m.Byte(176);
    s.cometIntensity = m.Value(180);
    s.cometCount = m.Get<int32_t>(184);
    s.rainbows = m.Byte(188);
    s.secondaryRainbow = m.Byte(189);
    s.rainbowRadius = m.Value(192);
    s.rainbowOpacity = m.Value(196);
    s.volumetricOn = m.Byte(200);
    s.aerialScattering = m.Byte(201);
    s.airDensity = m.Value(204);
    s.blendHaze = m.Byte(208);
    s.blendFog = m.Byte(209);
    s.colorBlend = m.Byte(210);
    s.luminanceBlend = m.Byte(211);
    s.reserved1[0] = m.Byte(212);
    s.reserved1[1] = m.Byte(213);
    for (int i = 0; i < 3; ++i)
        s.perspective[i] = m.Byte(214 + i);
    s.hazeHeight = m.Value(220);
    s.hazeClip = m.Value(224);
    s.hazeThickness = m.Value(228);
    s.fogHeight = m.Value(232);
    s.fogClip = m.Value(236);
    s.scatteringQuality = uint32_t(m.Get<int32_t>(240));
    s.skyShadows = m.Byte(244);
    s.fogOn = m.Byte(245);
    s.hazeOn = m.Byte(246);
    s.perspectiveOn = m.Byte(247);
    s.illusionBase = m.Value(248);
    s.starSeed = m.Get<int32_t>(252);
    s.flags2Bit0 = m.Byte(256);
    SkyOldMemoryDefaults(s);
}

// Reverses the values of a memory entry laid out as (offset, count, width) runs.
struct SSkySwapRun {
    uint32_t at, count, width;
};

void SkySwapRuns(uint8_t* entry, uint32_t size, const SSkySwapRun* runs, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < runs[i].count; ++k) {
            const uint32_t at = runs[i].at + k * runs[i].width;
            // A value that would reach past the end of the entry is left as it is, so a short
            // entry is swapped as far as it goes.
            if (at + runs[i].width <= size)
                std::reverse(entry + at, entry + at + runs[i].width);
        }
}

// Serves the int and the float variant alike, since both keep four-byte values at the same
// offsets. Single-byte fields are left out because they have no byte order. The run at 108 covers
// three wind values and the sky mode at 120.
const SSkySwapRun kSkySwapV4[] = {
    {0, 8, 4},   {36, 3, 8},  {60, 10, 4}, {108, 4, 4}, {128, 1, 4}, {136, 2, 4}, {148, 4, 4},
    {168, 2, 4}, {180, 2, 4}, {192, 2, 4}, {204, 1, 4}, {220, 6, 4}, {248, 2, 4},
};
// Matches the 372-byte runs up to offset 163. After that the flags and values lie elsewhere, so
// the rainbow pair is at 172 and the air density at 184.
const SSkySwapRun kSkySwapV1[] = {
    {0, 8, 4},   {36, 3, 8},  {60, 10, 4}, {108, 4, 4}, {128, 1, 4}, {136, 2, 4},
    {148, 4, 4}, {172, 2, 4}, {184, 1, 4},
};

// The two description forms share their fields up to the result: 20 words (counts, blends,
// distortion, output filter and colour block), three components, the result's colour and its
// four doubles. What follows differs; both end with the distortion transform's nine doubles,
// a run-time word pair, ten ints, two unswapped words and five reserved ints.
constexpr uint32_t kSkyTextureResultAt = 896;
// The result block is a 4-byte colour and four 8-byte doubles: 896 + 4 + 32 = 932, which is where
// the two forms part.
constexpr uint32_t kSkyTextureTablesAt = 932;
// Nine doubles, the word pair, ten ints, two words and five ints: 72 + 8 + 40 + 8 + 20 = 148.
constexpr uint32_t kSkyTextureTailBytes = 148;
// Sixteen words from 932 end at 996, and the 73 doubles end at 1580. The run-time pair up to 1588
// and the two words from 1628 to 1635 are skipped on purpose. The last five ints end at 1656, the
// full size.
const SSkySwapRun kSkySwapTexture1656[] = {{932, 16, 4}, {996, 48 + 16 + 9, 8}, {1588, 10, 4}, {1636, 5, 4}};
static_assert(kSkyTextureTablesAt + kSkyTextureTailBytes == kSkyMemoryTextureV7Bytes);
static_assert(1508 + kSkyTextureTailBytes == kSkyMemoryTextureBytes);
// The second area ends where a memory's HDRI fields begin.
static_assert(kSkyMemoryTextureAt[1] + kSkyMemoryTextureBytes == 3660);

} // namespace

// Turns the shorter description into the longer one by repeating its single result through eight
// table entries. The buffers must not overlap, because the copies use memcpy.
bool WidenSkyMemoryTexture(const uint8_t* in, uint32_t size, uint8_t out[kSkyMemoryTextureBytes])
{
    if (!in || !out || size < kSkyMemoryTextureV7Bytes)
        return false;
    std::memcpy(out, in, kSkyTextureTablesAt);
    // Entry i takes the same colour, three gradient doubles and value. For i = 7 they land at 960,
    // 1164 and 1436. Bytes 964 to 995, 1188 to 1379 and 1444 to 1507 are not written and keep what
    // out held before.
    for (uint32_t i = 0; i < 8; ++i) {
        std::memcpy(out + 932 + 4 * i, in + kSkyTextureResultAt, 4);        // colours
        std::memcpy(out + 996 + 24 * i, in + kSkyTextureResultAt + 4, 24);  // gradients
        std::memcpy(out + 1380 + 8 * i, in + kSkyTextureResultAt + 28, 8);  // values
    }
    // The tail is the same in both forms and just moves from 932 to 1508.
    std::memcpy(out + 1508, in + kSkyTextureTablesAt, kSkyTextureTailBytes);
    return true;
}

bool SwapSkyMemoryTexture(uint8_t* description, uint32_t size)
{
    // The layout is chosen by size alone, so a size other than the two known ones is refused with
    // the description unchanged.
    if (!description || (size != kSkyMemoryTextureBytes && size != kSkyMemoryTextureV7Bytes))
        return false;
    // The older memories hold the description in its file form.
    if (size == kSkyMemoryTextureV7Bytes) {
        SwapDescriptionFile(description);
        return true;
    }
    // The runs start at 932, so everything before that is left to this call.
    SwapDescriptionHead(description);
    SkySwapRuns(description, size, kSkySwapTexture1656, std::size(kSkySwapTexture1656));
    return true;
}

// Reverses the byte order of a stored memory in place. The read and convert functions take values
// in native order, so a memory in the other order must pass through here first, with the version
// that matches its layout: 10 and up for the current form, 4 to 9 for the 372-byte form, lower for
// the 196-byte form.
void SwapSkyMemory(uint8_t* entry, uint32_t size, uint32_t recordVersion)
{
    if (!entry)
        return;
    if (recordVersion >= 10) {
        // Steps through each group value by value: the sun direction, 24 bytes of width 8 at 52,
        // is reversed at 52, 60 and 68. Both loop conditions are needed, one for the end of the
        // group and one for the end of the entry.
        for (const SSkyMemoryGroup& g : kSkyMemoryGroups)
            if (g.width > 1)
                for (uint32_t at = g.at; at + g.width <= g.at + g.bytes && at + g.width <= size; at += g.width)
                    std::reverse(entry + at, entry + at + g.width);
        // The descriptions are not in the group table and are swapped on their own, the second at
        // 3660 - 1656 = 2004. One that does not fit whole within size is skipped.
        for (uint32_t at : kSkyMemoryTextureAt)
            if (at + kSkyMemoryTextureBytes <= size)
                SwapSkyMemoryTexture(entry + at, kSkyMemoryTextureBytes);
    } else if (recordVersion >= 4) {
        SkySwapRuns(entry, size, kSkySwapV4, std::size(kSkySwapV4));
    } else {
        SkySwapRuns(entry, size, kSkySwapV1, std::size(kSkySwapV1));
    }
}

CImVector SkyColorWord(const C3dColor& c)
{
    // Scales to 255 and drops the fraction, so 0.5 becomes 127.5 and then 127. The value is not
    // clamped; the cast keeps the low eight bits, so a whole part of 257 would be stored as 1.
    auto channel = [](float v) { return uint8_t(uint32_t(SkyTruncate(double(v * 255.0f)))); };
    return CImVector(channel(c.r), channel(c.g), channel(c.b));
}

// Rebuilds the snapshot from the sky's flag words, its values and the given sun values, turning
// most numbers into percentages or similar scales. The snapshot is not cleared first: without an
// HDRI image the HDRI fields keep their values, and an empty cloud slot keeps its description.
// changed reports on the sun colour alone.
void SSkySettings::FillFromSky(const C3dSky& sky, const SSkySunValues& sun, uint8_t& changed)
{
    const uint32_t A = sky.SkyFlags, B = sky.SkyFlags2;

    // Flags.
    upperLayerOn = SkyBit(A, 5);
    lowerLayerOn = SkyBit(A, 6);
    upperLayerShadows = SkyBit(B, 3);
    lowerLayerShadows = SkyBit(B, 4);
    upperLayerFollowsCamera = SkyBit(B, 7);
    lowerLayerFollowsCamera = SkyBit(B, 8);
    upperLayerFixed = SkyBit(B, 5);
    lowerLayerFixed = SkyBit(B, 6);
    upperLayerOnShell = SkyBit(B, 9);
    lowerLayerOnShell = SkyBit(B, 10);
    illusionOn = SkyBit(A, 20);
    ringsOn = SkyBit(A, 16);
    secondaryRingsOn = SkyBit(A, 25);
    moonPictureOn = SkyBit(A, 17);
    moonPhaseOn = SkyBit(A, 18);
    sunLinkedToView = SkyBit(A, 9);
    rainbows = SkyBit(A, 14);
    secondaryRainbow = SkyBit(A, 27);
    volumetricOn = SkyBit(A, 23);
    aerialScattering = SkyBit(A, 24);
    blendHaze = SkyBit(A, 13);
    blendFog = SkyBit(A, 21);
    skyShadows = SkyBit(A, 7);
    fogOn = SkyBit(A, 4);
    hazeOn = SkyBit(A, 0);
    perspectiveOn = SkyBit(A, 31);
    flags2Bit0 = SkyBit(B, 0);
    sunAndMoonHidden = SkyBit(A, 15);
    // Bit 13 wins over bit 12, and 0x800 stands when neither is set. Bit 14 is added on top, so
    // bits 13 and 14 together give 0x6000.
    combinationMode = SkyBit(B, 13) ? 0x2000 : SkyBit(B, 12) ? 0x1000 : 0x800;
    if (SkyBit(B, 14))
        combinationMode += 0x4000;

    // Stars and comets.
    starsOn = SkyBit(B, 1) && sky.StarCount != 0;
    cometsOn = SkyBit(B, 2) && sky.CometCount != 0;
    starCount = sky.StarCount;
    cometCount = sky.CometCount;
    starSeed = sky.StarSeed;
    starIntensity = float(50.0 * sky.StarInt);
    cometIntensity = float(50.0 * sky.CometInt);

    // Sky mode.
    skyMode = int32_t(SkyBit(A, 1)   ? FourCC("soft")
                       : SkyBit(A, 2) ? FourCC("dark")
                       : SkyBit(A, 3) ? FourCC("cust")
                                      : FourCC("aoff"));

    // Animated values.
    shadow = float((1.0 - sky.ShadowInt) * 100.0);
    // The square root spreads out the low end: a FogThick of 5 gives 100, and 1.25, a quarter of
    // that, still gives 50.
    fogThickness = float(100.0 * std::sqrt(sky.FogThick * 20.0 / 100.0));
    fogDensity = float(100.0 * sky.FogAmount);
    hazeDensity = float(sky.HazeAmount / 5.0 * 100.0);
    // Keeps a very thin haze from falling to zero in whole percent: a HazeAmount of 0.04 works out
    // at 0.8 and is raised to 1. A HazeAmount of exactly 0 stays 0.
    if (SkyTruncate(hazeDensity) == 0 && sky.HazeAmount > 0.0)
        hazeDensity = 1.0f;
    // Heights run from 5000 units at 0 percent to 165000 at 100. A SkyLevel of 83.0078125 is 85000
    // units, and (85000 - 5000) / 160000 gives 50.
    upperCloudHeight = float((sky.SkyLevel * 1024.0 - 5000.0) / 160000.0 * 100.0);
    lowerCloudHeight = float((sky.SkyLevelLow * 1024.0 - 5000.0) / 160000.0 * 100.0);
    // The divisor is the sky value that stands for 100 percent, so a Cover of 2.5 gives 100.
    upperCover = float(sky.Cover / 2.5 * 100.0);
    lowerCover = float(sky.CoverLow / 2.5 * 100.0);
    // The two factors multiply to 100, so a Frequency of 1.5 gives 150; the amplitudes below come
    // to the same scale through 500 / 5.
    upperFrequency = float(sky.Frequency * 0.5 * 200.0);
    lowerFrequency = float(sky.FrequencyLow * 0.5 * 200.0);
    upperAmplitude = float(sky.Amplitude / 5.0 * 500.0);
    lowerAmplitude = float(sky.AmplitudeLow / 5.0 * 500.0);
    windDirection = float(sky.WindDir);
    lowerWindDirection = float(sky.WindDirCulumus);
    windSpeed = float(100.0 * sky.WindSpeed);
    lowerWindSpeed = float(100.0 * sky.WindSpeedCulumus);
    windTurbulence = float(100.0 * sky.WindTurb);
    lowerWindTurbulence = float(100.0 * sky.WindTurbCulumus);
    illusionMaximum = float(10.0 * sky.MaxIllScl);
    illusionBase = float(10.0 * sky.BaseIllScl);
    ringIntensity = float(100.0 * sky.RingInt);
    ringWidth = float(10.0 * sky.RingPriWid);
    moonPhaseAngle = float(sky.MoonPhAng);
    moonTilt = float(sky.MoonPhTA);
    earthShine = float(100.0 * sky.MoonPhES);
    // Squared, so a MoonPhHard of 0.5 gives 25, not 50. Code that writes the value back has to
    // take the root.
    phaseHardness = float(100.0 * sky.MoonPhHard * sky.MoonPhHard);
    // RBowPriWid is the tangent of an angle, and 2 to 20 degrees map to 0 to 100. The tangent of
    // 11 degrees, about 0.1944, gives (11 - 2) x 100 / 18 = 50.
    rainbowRadius = float((std::atan(sky.RBowPriWid) * 180.0 / 3.14159265358979323846 - 2.0) * 100.0 / 18.0);
    rainbowOpacity = float(100.0 * sky.RBowVisi);
    airDensity = float(100.0 * sky.VisiAirDen);
    colorBlend = uint8_t(SkyTruncate(100.0 * sky.LinkColBl));
    luminanceBlend = uint8_t(SkyTruncate(100.0 * sky.LinkValBl));
    const float shift[3] = {sky.HazeShfClr.r, sky.HazeShfClr.g, sky.HazeShfClr.b};
    // The small addition makes up for float rounding before the fraction is cut off: 0.29 held as
    // a float is slightly below 0.29 and would otherwise come out as 28.
    for (int i = 0; i < 3; ++i)
        perspective[i] = uint8_t(SkyTruncate(100.0 * (shift[i] + 0.000001)));
    // Centres the range on zero: offsets 0, 0.5 and 1 give -100, 0 and 100.
    hazeHeight = float(200.0 * sky.HazeOffset - 100.0);
    const double inf = std::numeric_limits<double>::infinity();
    // Clip distances are kept as natural logarithms, so a distance of 1 gives 0. An infinite
    // distance has no finite logarithm and is marked by 100 instead.
    hazeClip = sky.HazeClpDst == inf ? 100.0f : float(std::log(sky.HazeClpDst));
    hazeThickness = float(100.0 * sky.HazeThick);
    fogHeight = float(100.0 * sky.FogOffset);
    fogClip = sky.FogClpDst == inf ? 100.0f : float(std::log(sky.FogClpDst));
    scatteringQuality = uint32_t(sky.VisiAirQuality / 10);
    sunGlow = float(100.0 * sky.SunGlowS);
    moonGlow = float(100.0 * sky.MoonGlowS);
    sunDisc = float(100.0 * sky.SunDiscI);
    moonDisc = float(100.0 * sky.MoonDiscI);
    starOrientation[0] = sky.StarOrient.x;
    starOrientation[1] = sky.StarOrient.y;
    starOrientation[2] = sky.StarOrient.z;

    // Colours.
    baseColor = SkyColorWord(sky.BaseC);
    horizonColor = SkyColorWord(sky.HorizontC);
    backgroundColor = SkyColorWord(sky.DefaultC);
    domeColor = SkyColorWord(sky.DomeC);
    ambientColor = SkyColorWord(sky.AmbientC);
    hazeColor = SkyColorWord(sky.HazeC);
    fogColor = SkyColorWord(sky.FogC);
    cumulusColor = SkyColorWord(sky.CumulusC);
    sunSecondColor = SkyColorWord(sun.secondColour);

    // Filled marks and cloud textures.
    filled[0] = filled[1] = 1;
    if (sky.CloudTextures[0])
        upperCloudTexture = sky.CloudTextures[0]->data;
    if (sky.CloudTextures[1])
        lowerCloudTexture = sky.CloudTextures[1]->data;

    // The sun light.
    sunDirection[0] = sun.direction.x;
    sunDirection[1] = sun.direction.y;
    sunDirection[2] = sun.direction.z;
    sunAzimuth = sun.azimuth;
    sunAltitude = sun.altitude;
    // Inverted: the field is 1 when bit 0x100 of the sun object's flags is not set.
    sunLightFlagClear = (sun.objectFlags & 0x100) == 0;
    softShadows = sun.radius > 0.0;
    const CImVector sunWord = SkyColorWord(sun.colour);
    // Must run before the next assignment, since it compares with the colour from the previous
    // fill. The comparison uses the 8-bit words, so a shift too small to alter a channel does not
    // count as a change.
    changed = sunWord == sunColor ? 0 : 1;
    sunColor = sunWord;

    // The HDRI image.
    if (const C3dHDRImage* image = sky.HdrImage) {
        hdriIntensity = float(5.0 * image->intensity);
        hdriQuality = float(100.0 * image->quality);
        hdriEffect = float(10.0 * image->effect);
        hdriTransparency = 100.0f * image->transparency;
        hdriFlags[0] = image->TestFlags(C3dHDRImage::kBackgroundImage);
        hdriFlags[1] = image->TestFlags(C3dHDRImage::kRenderImage);
        hdriFalloffMode = image->falloffMode;
        hdriRadius = float(image->RadiusSliderValue());
        // The first angle turns about the vertical and the second lifts towards it. Both at 0 give
        // (0, 0, 1), and the result has unit length for any finite angles.
        const double a = image->orientation[0], b = image->orientation[1];
        hdriDirection[0] = std::sin(a) * std::cos(b);
        hdriDirection[1] = std::sin(b);
        hdriDirection[2] = std::cos(a) * std::cos(b);
        for (int i = 0; i < 3; ++i)
            hdriAngles[i] = float(image->orientation[i]);
        hdriCastShadows = image->castShadows;
        hdriShadowSoftness = 100.0f * image->shadowSoftness;
        hdriShadowIntensity = 100.0f * image->shadowIntensity;
        hdriSaturation = 100.0f * image->saturation;
        hdriBackgroundDof = 100.0f * image->backgroundDof;
    }
}

// Built on the first call and then shared: callers get a reference, so a change made through it is
// seen by everyone who asks later.
SSkySettings& CurrentSkySettings()
{
    static SSkySettings current;
    return current;
}

// A second object, independent of the current one; nothing in these functions copies the current
// snapshot into it.
SSkySettings& PreviousSkySettings()
{
    static SSkySettings previous;
    return previous;
}

// Overwrites the whole current snapshot without saving it. A caller that still needs the old one
// has to store it, for example in PreviousSkySettings, before this call.
void SetCurrentSkySettings(const SSkySettings& settings)
{
    CurrentSkySettings() = settings;
}

// Writes the current stored form from the group table. Bytes between groups, such as 49 to 51, and
// the cloud description area before 3660 are not touched, so the caller has to fill or clear them.
void WriteSkyMemory(uint8_t out[kSkyMemoryBytes], const SSkySettings& settings)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&settings);
    for (const SSkyMemoryGroup& g : kSkyMemoryGroups)
        std::memcpy(out + g.at, raw + g.field, g.bytes);
    // The fraction is lost here: 12.7 is stored as 12 and read back as 12.0.
    out[kSkyMemoryLab1] = uint8_t(SkyTruncate(settings.labValue1));
    out[kSkyMemoryLab2] = uint8_t(SkyTruncate(settings.labValue2));
}

// The mirror of WriteSkyMemory through the same table, so a new group works in both directions at
// once. Cloud texture descriptions are not read here; settings keeps the ones it had.
void ReadMemoryV10(const uint8_t in[kSkyMemoryBytes], SSkySettings& settings)
{
    auto* raw = reinterpret_cast<uint8_t*>(&settings);
    for (const SSkyMemoryGroup& g : kSkyMemoryGroups)
        std::memcpy(raw + g.field, in + g.at, g.bytes);
    settings.labValue1 = float(in[kSkyMemoryLab1]);
    settings.labValue2 = float(in[kSkyMemoryLab2]);
}

void ConvertMemoryV4(const uint8_t in[kSkyMemoryV4Bytes], SSkySettings& settings)
{
    SkyConvertMemoryV4(in, settings, false);
}

// Differs from ConvertMemoryV4 in the flag alone: the value at offset 0 is taken as a float as it
// stands instead of being converted from an int.
void ConvertMemoryV7(const uint8_t in[kSkyMemoryV4Bytes], SSkySettings& settings)
{
    SkyConvertMemoryV4(in, settings, true);
}

// The oldest form follows the shared layout up to byte 165 and has its own from 166 on. It holds
// no star or comet numbers, no perspective and no haze or fog heights, so those get constants
// below.
void ConvertMemoryV1(const uint8_t in[kSkyMemoryV1Bytes], SSkySettings& s)
{
    const CSkyOldMemory m(in, false);
    SkyOldMemoryCommon(m, s, false);
    s.starsOn = m.Byte(166);
    s.cometsOn = m.Byte(167);
    s.rainbows = m.Byte(168);
    s.secondaryRainbow = m.Byte(169);
    s.rainbowRadius = m.Value(172);
    s.rainbowOpacity = m.Value(176);
    s.volumetricOn = m.Byte(180);
    s.aerialScattering = m.Byte(181);
    s.airDensity = m.Value(184);
    s.blendHaze = m.Byte(188);
    s.blendFog = m.Byte(189);
    s.colorBlend = m.Byte(190);
    s.luminanceBlend = m.Byte(191);
    s.reserved1[0] = m.Byte(192);
    s.reserved1[1] = m.Byte(193);
    s.starIntensity = 1.0f;
    s.starCount = 2000;
    s.cometIntensity = 1.0f;
    s.cometCount = 10;
    s.perspective[0] = s.perspective[1] = s.perspective[2] = 0;
    s.hazeHeight = 0.0f;
    s.hazeClip = s.fogClip = std::numeric_limits<float>::infinity();
    s.hazeThickness = 1.0f;
    s.fogHeight = 0.0f;
    s.scatteringQuality = 500;
    s.skyShadows = 1;
    // The form has no fog or haze switch, so both are derived from the amounts. SkyOldMemoryCommon
    // must have filled those already. A fog thickness of 0 with a density of 30 still turns the
    // fog on.
    s.fogOn = s.fogThickness != 0.0f || s.fogDensity != 0.0f;
    s.hazeOn = s.hazeDensity != 0.0f;
    s.perspectiveOn = 0;
    s.illusionBase = 1.0f;
    s.starSeed = 0;
    s.flags2Bit0 = 1;
    SkyOldMemoryDefaults(s);
}
