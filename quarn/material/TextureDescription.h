#pragma once
// The description of a procedural texture: up to three noise components A, B and C, how they
// are blended, the output filter and colour block, the last result and what preparation derives
// from the stored fields. It is one plain 1088-byte record, copied, keyed and compared as a
// whole; it holds no pointers (the prepared routines are chosen from the noise codes).

#include <cstddef>
#include <cstdint>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/NoiseSelection.h"
#include "quarn/material/TextureFilter.h"

// Output kind bits of a component and of a result.
constexpr int32_t kTextureOutputValue = 0x1;
constexpr int32_t kTextureOutputColour = 0x2;
constexpr int32_t kTextureOutputGradient = 0x4;

// A noise code with its orientation (degrees) and frequencies.
struct STextureNoiseFields {
    int32_t code;
    float angle1;
    float angle2;
    float frequency[3];
};
// A displacing noise: as above with an amount first.
struct STextureDisplaceFields {
    int32_t code;
    float amount;
    float angle1;
    float angle2;
    float frequency[3];
};

// Maps a value to a colour: mode 1-17 (0 none), the colour-space word (64: hue-lightness-
// saturation) and colours 0, 1 and 2.
struct SComponentColor {
    int32_t mode;
    int32_t space;
    CImVector colors[3];
};

struct STextureComponent {
    int32_t outputKinds;
    int32_t gradientFlag;  // prepared: the gradient is computed
    STextureNoiseFields noise;
    STextureDisplaceFields phase;
    STextureFilter filter;
    SComponentColor colour;
    SNoiseTransform noiseTransform;  // prepared
    SNoiseTransform phaseTransform;  // prepared
};
static_assert(sizeof(STextureComponent) == 272 && offsetof(STextureComponent, noiseTransform) == 96);

struct STextureOutput {
    CImVector colour;
    uint32_t unused;
    double gradient[3];
    double value;
};

struct STextureDescription {
    int32_t componentCount;  // 1..3; 0 acts as 1
    int32_t wantedOutputs;   // output kind bits the caller wants
    int32_t blendAB;
    int32_t blendBC;
    STextureDisplaceFields distortion;
    STextureFilter outputFilter;
    SComponentColor outputColour;
    STextureComponent components[3];
    STextureOutput output;   // the last single-thread result
    // Prepared.
    SNoiseTransform distortionTransform;
    int32_t colourKindAB, colourKindBC, gradientKindAB, gradientKindBC, valueKindAB, valueKindBC;
    int32_t outputKinds;
    int32_t colourConversion;  // 0 none, 1 RGB to hue-lightness-saturation, 2 back
    int32_t gradientComponents;
    int32_t inputTransform;    // 1 when the input point is distorted first
    int32_t reserved[5];
    int32_t tail;
};
static_assert(sizeof(STextureDescription) == 1088 && offsetof(STextureDescription, components) == 80 &&
              offsetof(STextureDescription, output) == 896 && offsetof(STextureDescription, reserved) == 1064);
