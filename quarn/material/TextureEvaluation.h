#pragma once
// Evaluation of a procedural texture description at a point: the components' noises, their
// colours, the blending of B and C into A's result and the output stage. The single-thread form
// keeps its scratch (transformed points, blend factor, context) in one global set; the thread
// form uses only the calling render thread's set and its own output.

#include <cstdint>

#include "quarn/material/TextureDescription.h"
#include "quarn/material/TextureInputs.h"

// The routines of one noise of a prepared description.
struct STexturePreparedNoise {
    NoiseFunction base = nullptr;
    NoiseMode combiner = nullptr;
    int32_t octaves = 0;
};

// What preparation derives that cannot live in the stored description: the routines and the
// input bindings the component evaluation reads. It points into itself: not copied after
// preparation.
struct STexturePrepared {
    STexturePreparedNoise noises[7];  // A, B, C noise; A, B, C phase; distortion
    STextureInputData inputs;
    STexturePrepared() = default;
    STexturePrepared(const STexturePrepared&) = delete;
    STexturePrepared& operator=(const STexturePrepared&) = delete;
};

// Builds the transforms of all three components and of the distortion, the combination kinds of
// the components in use (a single component leaves them as they were), the output kinds, colour
// conversion, gradient components and input transform choice, and the bindings of prepared.
// Without keepGradientFlags the gradient flags are cleared; with it each component's flag is its
// output kinds' gradient bit.
void PrepareTextureDescription(STextureDescription& d, bool keepGradientFlags, STexturePrepared& prepared);

// The combination kinds of blending a component of nextKinds into a result of resultKinds by
// blendMode (colour: 0 none, 1 both, 6 only the next, 7/3/5/0 only the result; gradient: 0, 1,
// 6/2 only the next, 3/0 only the result; value: 1 both, 6 only the next, 7 only the result, 0
// none); answers the union of both.
int32_t CombinationKinds(int32_t resultKinds, int32_t nextKinds, int32_t& colourKind, int32_t& gradientKind,
                         int32_t& valueKind, int32_t blendMode);

// Evaluates at (x, y, z) into d.output (single thread), or into out with thread's scratch.
void EvaluateTextureST(STextureDescription& d, const STexturePrepared& prepared, double x, double y, double z);
void EvaluateTextureMT(const STextureDescription& d, const STexturePrepared& prepared, double x, double y, double z,
                       int32_t thread, STextureOutput& out);

// The colour mode of block applied to v with working colour w; aPoint is component A's
// transformed point (speckle and colour noise read it).
CImVector ComponentColor(const SComponentColor& block, double v, CImVector w, const STextureContext& context,
                         const double* aPoint);
// Blends next (with its value) into result by the blend mode and kinds; blendFactor persists
// between calls of one path.
void BlendComponents(STextureOutput& result, STextureOutput& next, int32_t blendMode, int32_t colourKind,
                     int32_t gradientKind, int32_t valueKind, const SComponentColor& previous,
                     const SComponentColor& following, const STextureContext& context, const double* aPoint,
                     double& blendFactor);
// The output stage: fills what is wanted from what was produced, then the final colour step.
void FinishOutput(STextureOutput& out, int32_t produced, int32_t wanted, const SComponentColor& block,
                  const STextureContext& context, const double* aPoint);

// Colour bytes between RGB and hue-lightness-saturation (H, L, S in R, G, B), in place.
CImVector ColourRGBToHLS(CImVector c);
CImVector ColourHLSToRGB(CImVector c);
