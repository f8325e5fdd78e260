#pragma once
// SSkySettings: a snapshot of every setting of the sky, of the sun light and of the sky's HDRI
// image, in the units the sky editors show (mostly 0-100). The editors edit a snapshot and the
// sky takes it over; snapshots also hold the memory dots and the undo state of sky edits.
// A plain record: copies take every field, the cloud texture descriptions included. A new
// snapshot is all zero.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/3dTexture.h"

struct SSkySettings {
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
    float sunAzimuth{};
    float sunAltitude{};
};
