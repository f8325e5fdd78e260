#pragma once

#include <cstdint>

// The render options word: the environment parameters' flags, which a render copies into its
// settings' options. Its bits are stored in scene files as they stand.
enum ERenderOption : uint32_t {
    kRenderReflections = 0x1,
    kRenderTransmissions = 0x2,
    kRenderRefractions = 0x4,
    kRenderShadows = 0x8,
    kRenderLightReflection = 0x10,
    kRenderSoftShadows = 0x40,
    kRenderBuildsStructure = 0x80,         // the acceleration structure is built for the render
    kRenderTextures = 0x200,
    kRenderMask = 0x400,
    kRenderDistance = 0x800,
    kRenderAltitude = 0x1000,
    kRenderAntialias = 0x2000,             // the antialiasing phase
    kRenderSubdivision = 0x4000,           // the subdivision render
    kRenderAccumulate = 0x8000,            // sampled colours go to the colour grid too
    kRenderDither = 0x40000,               // ordered dither
    kRenderPostGamma = 0x80000,            // gamma applied after the render
    kRenderTir = 0x400000,
    kRenderBlurryReflections = 0x800000,
    kRenderBlurryTransmissions = 0x1000000,
    kRenderDepthOfField = 0x2000000,
    kRenderTram = 0x4000000,
    kRenderFocusedScatteringOff = 0x8000000,  // set when focused scattering is off
    kRenderModifier = 0x10000000,
    kRenderScatteringCorrection = 0x20000000,
};

// Whether any of the bits is on in the options word.
constexpr bool HasRenderOption(uint32_t options, uint32_t bits) { return (options & bits) != 0; }

// ORs the bits into the option word when on, otherwise clears them.
inline void SetRenderOptionFlag(uint32_t bits, uint32_t& optionWord, bool on)
{
    optionWord = on ? (optionWord | bits) : (optionWord & ~bits);
}
