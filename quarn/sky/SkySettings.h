#pragma once
// SSkySettings: a snapshot of every setting of the sky, of the sun light and of the sky's HDRI
// image, in the units the sky editors show (mostly 0-100). The editors edit a snapshot and the
// sky takes it over; snapshots also hold the memory dots and the undo state of sky edits.
// A plain record: copies take every field, the cloud texture descriptions included. A new
// snapshot is all zero.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/3dTexture.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dSky;

// What a snapshot takes of the document's sun light: the lights code fills it from its sun
// light object ("sunlight").
struct SSkySunValues {
    C3dVector direction{0.4, 0.3, -0.2};
    C3dColor colour{1.0f, 1.0f, 1.0f};
    C3dColor secondColour{1.0f, 1.0f, 1.0f};
    float azimuth = 0.0f;
    float altitude = 0.0f;
    uint32_t objectFlags = 0x100;
    double radius = 0.0;  // the light's soft-shadow radius
};

struct SSkySettings {
    // Fills the snapshot from the sky, its HDRI image and the sun light, in the controls'
    // units; changed is 1 when the sun colour differed from the snapshot's, else 0.
    void FillFromSky(const C3dSky& sky, const SSkySunValues& sun, uint8_t& changed);

    float shadow{};
    float fogThickness{};
    float fogDensity{};
    float hazeDensity{};
    float upperCloudHeight{};
    float lowerCloudHeight{};
    float upperCover{};
    float lowerCover{};
    float upperFrequency{};
    float lowerFrequency{};
    float upperAmplitude{};
    float lowerAmplitude{};
    uint8_t sunAboveHorizon{};
    double sunDirection[3] = {0, 0, 0};
    CImVector sunSecondColor{};
    CImVector baseColor{};
    CImVector horizonColor{};
    CImVector backgroundColor{};
    CImVector ambientColor{};
    CImVector fogColor{};
    CImVector hazeColor{};
    CImVector domeColor{};
    CImVector cumulusColor{};
    CImVector sunColor{};
    uint8_t upperLayerOn{};
    uint8_t lowerLayerOn{};
    uint8_t upperLayerShadows{};
    uint8_t lowerLayerShadows{};
    uint8_t upperLayerFollowsCamera{};
    uint8_t lowerLayerFollowsCamera{};
    uint8_t upperLayerFixed{};
    uint8_t lowerLayerFixed{};
    uint8_t upperLayerOnShell{};
    uint8_t lowerLayerOnShell{};
    float windDirection{};
    float lowerWindDirection{};
    float windSpeed{};
    float lowerWindSpeed{};
    float windTurbulence{};
    float lowerWindTurbulence{};
    int32_t skyMode{};  // four-character code: 'soft', 'dark', 'cust' or 'aoff'
    uint8_t illusionOn{};
    float illusionMaximum{};
    uint8_t ringsOn{};
    uint8_t secondaryRingsOn{};
    float ringIntensity{};
    float ringWidth{};
    uint8_t moonPictureOn{};
    uint8_t moonPhaseOn{};
    float moonPhaseAngle{};
    float moonTilt{};
    float earthShine{};
    float phaseHardness{};
    uint8_t sunLightFlagClear{};
    uint8_t sunLinkedToView{};
    uint8_t starsOn{};
    float starIntensity{};
    int32_t starCount{};
    uint8_t cometsOn{};
    float cometIntensity{};
    int32_t cometCount{};
    uint8_t rainbows{};
    uint8_t secondaryRainbow{};
    float rainbowRadius{};
    float rainbowOpacity{};
    uint8_t volumetricOn{};
    uint8_t aerialScattering{};
    float airDensity{};
    uint8_t blendHaze{};
    uint8_t blendFog{};
    uint8_t colorBlend{};
    uint8_t luminanceBlend{};
    uint8_t reserved1[3]{};
    uint8_t perspective[3]{};  // red, green, blue
    uint8_t reserved2{};
    float hazeHeight{};
    float hazeClip{};
    float hazeThickness{};
    float fogHeight{};
    float fogClip{};
    uint32_t scatteringQuality{};
    uint8_t skyShadows{};
    uint8_t fogOn{};
    uint8_t hazeOn{};
    uint8_t perspectiveOn{};
    float illusionBase{};
    int32_t starSeed{};
    uint8_t flags2Bit0{};
    uint8_t sunAndMoonHidden{};
    uint8_t softShadows{};
    uint8_t reserved3{};
    float shadowSoftness{};
    float sunDiffuse{};
    float sunSpecular{};
    float sunGlow{};
    float moonGlow{};
    float sunDisc{};
    float moonDisc{};
    double starOrientation[3] = {0, 0, 0};
    uint8_t filled[2]{};
    C3dTexture::SData upperCloudTexture{};
    C3dTexture::SData lowerCloudTexture{};
    float hdriIntensity{};
    float hdriSpecularity{};
    float hdriQuality{};
    float hdriEffect{};
    float hdriTransparency{};
    uint8_t hdriFlags[2]{};  // background image, render image
    uint8_t hdriFalloffMode{};
    float hdriRadius{};
    double hdriDirection[3] = {0, 0, 0};
    float hdriAngles[3]{};
    uint8_t reserved4{};
    uint8_t hdriCastShadows{};
    float hdriShadowSoftness{};
    float hdriShadowIntensity{};
    float labValue1{};
    float hdriPhongExponent{};
    float hdriSaturation{};
    float hdriBackgroundDof{};
    float labValue2{};
    int32_t combinationMode{};
    int32_t labFlags{};
    // The HDRI image is rendered from the sky (the lab's sky render) rather than read from a file.
    uint8_t hdriUseSky{};
    float sunAzimuth{};
    float sunAltitude{};
};

// The two program-wide snapshots: the one the editors edit, and the copy taken after every
// exchange with the sky.
SSkySettings& CurrentSkySettings();
SSkySettings& PreviousSkySettings();
void SetCurrentSkySettings(const SSkySettings& settings);

// A colour as 0x00RRGGBB, each channel x 255 truncated.
CImVector SkyColorWord(const C3dColor& colour);

// A sky memory in a stored record: 3772 bytes in the writer's byte order, the fields at the
// places a 4-byte-packed snapshot gives them; the cloud texture descriptions and the
// combination mode and lab flags are not kept, and the two lab values are kept as one byte
// each (their value truncated).
constexpr uint32_t kSkyMemoryBytes = 3772;
void WriteSkyMemory(uint8_t out[kSkyMemoryBytes], const SSkySettings& settings);
// Every kept field back into the snapshot; the others stay as they are.
void ReadMemoryV10(const uint8_t in[kSkyMemoryBytes], SSkySettings& settings);

// Older memory forms: 196 bytes (record versions 1-3) and 372 bytes (4-6, and the widened
// form of 7-9 with floats in place of ints). The texture descriptions and the combination
// mode stay as they are.
constexpr uint32_t kSkyMemoryV1Bytes = 196;
constexpr uint32_t kSkyMemoryV4Bytes = 372;
void ConvertMemoryV1(const uint8_t in[kSkyMemoryV1Bytes], SSkySettings& settings);
void ConvertMemoryV4(const uint8_t in[kSkyMemoryV4Bytes], SSkySettings& settings);
void ConvertMemoryV7(const uint8_t in[kSkyMemoryV4Bytes], SSkySettings& settings);
// Reverses the bytes of every int, float, colour and double of a memory entry of the given
// record version (1-3: 196 bytes, 4-9: 372, 10: 3772) written on a machine of the other byte
// order; single bytes stay. Only values within size bytes are touched.
void SwapSkyMemory(uint8_t* entry, uint32_t size, uint32_t recordVersion);

// Cloud texture descriptions kept beside memories. The 1656-byte form is the description with a
// table of sixteen per-thread results; records of versions 7-9 keep the 1080-byte file form of
// a texture description, which has one result. A 3772-byte memory reserves two 1656-byte areas
// at 348 and 2004.
constexpr uint32_t kSkyMemoryTextureBytes = 1656;
constexpr uint32_t kSkyMemoryTextureV7Bytes = 1080;
constexpr uint32_t kSkyMemoryTextureAt[2] = {348, 2004};
// Widens a 1080-byte description: its fields up to the result in the same places, the result
// in the first eight entries of the per-thread tables (the last eight are left as they are),
// its closing fields after the tables. False, and out untouched, when size is below 1080.
bool WidenSkyMemoryTexture(const uint8_t* in, uint32_t size, uint8_t out[kSkyMemoryTextureBytes]);
// Reverses the bytes of every int, float, colour and double of a description of either form
// (chosen by size) written on a machine of the other byte order; the run-time words stay.
// False, and nothing touched, for any other size.
bool SwapSkyMemoryTexture(uint8_t* description, uint32_t size);
