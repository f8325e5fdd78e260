#pragma once
// The bits of a sky's two flag words, SkyFlags and SkyFlags2, as sky records store them.

#include <cstdint>

enum ESkyFlag : uint32_t {
    kSkyHaze = 0x1,
    kSkySoft = 0x2,
    kSkyDark = 0x4,
    kSkyCustom = 0x8,
    kSkyModes = 0xe,                // soft, dark or custom colours
    kSkyFog = 0x10,
    kSkyUpperLayer = 0x20,
    kSkyLowerLayer = 0x40,
    kSkyShadows = 0x80,
    kSkyDome = 0x100,               // the dome colour is on
    kSkySunToView = 0x200,          // the sun turns with the view
    kSkyHazeOffDome = 0x400,
    kSkyPlainBackground = 0x800,
    kSkyOldLayerShadows = 0x1000,   // older skies' layer options, read into SkyFlags2
    kSkyBlendHaze = 0x2000,
    kSkyRainbows = 0x4000,
    kSkyNoSunMoon = 0x8000,
    kSkyRings = 0x10000,
    kSkyMoonPicture = 0x20000,
    kSkyMoonPhase = 0x40000,
    kSkyOldLayersLinked = 0x80000,
    kSkyIllusion = 0x100000,
    kSkyBlendFog = 0x200000,
    kSkyOldLayersFixed = 0x400000,
    kSkyVisibleAir = 0x800000,      // volumetric air
    kSkyAtmosphereModel = 0x1000000,  // aerial scattering: the sky's colours come from the model
    kSkySecondaryRings = 0x2000000,
    kSkyBowLitByLight = 0x4000000,
    kSkySecondaryBow = 0x8000000,
    kSkyBowGroundLimit = 0x10000000,
    kSkyBowTopLimit = 0x20000000,
    kSkyOldLayerShells = 0x40000000,
    kSkyAerialPerspective = 0x80000000,
};

enum ESkyFlag2 : uint32_t {
    kSky2SecondHazeRule = 0x1,
    kSky2Stars = 0x2,
    kSky2Comets = 0x4,
    kSky2UpperShadows = 0x8,
    kSky2LowerShadows = 0x10,
    kSky2UpperFixed = 0x20,
    kSky2LowerFixed = 0x40,
    kSky2UpperLinked = 0x80,        // the upper layer follows the camera
    kSky2LowerLinked = 0x100,
    kSky2UpperShell = 0x200,
    kSky2LowerShell = 0x400,
    kSky2Add = 0x800,
    kSky2BlendDome = 0x1000,
    kSky2LayerOptions = 0x2000,     // the layer options stand here (older skies kept them in SkyFlags)
};
