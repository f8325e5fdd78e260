#pragma once
// Adaptive antialiasing and the post-processing of rendered colours. The antialiasing of a
// pixel compares it with its right, lower and lower-right neighbours and, where they differ by
// more than the tolerance, shoots extra primary rays at fixed positions inside and on the edges
// of the pixel; the new colour is the filter-weighted mean of the old colour and the new
// samples. Each visited pixel gets bit 30 so no pass visits it twice. Ordered dithering turns
// float colours into bytes with a fixed 16 x 16 threshold table; the post gamma is fixed.

#include <cstdint>

#include "fulcrum/core/SpoolGrid.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dRaytraceParm;
struct SFloatColorBuffer;

using CPixelNavigator = CSgNavigatorT<CImVector>;

constexpr int32_t kExtraSampleTableSize = 24;
extern const double kExtraSampleX[kExtraSampleTableSize];
extern const double kExtraSampleY[kExtraSampleTableSize];
// Threshold of pixel (x, y): entry 16 (x mod 16) + (y mod 16).
extern const uint8_t kDitherThresholds[256];
constexpr double kPostGammaExponent = 0.625;
constexpr uint32_t kAntialiasedMark = 0x40000000u;
// The object index a sample marks in its pixel (bits 24-29).
constexpr uint32_t kPixelIndexBits = 0x3F000000u;

// True when any of the red, green and blue bytes of pixel P differs from R, B or D, or R's from
// D's, by more than the tolerance.
bool PixelsDiffer(uint32_t pixel, uint32_t right, uint32_t below, uint32_t belowRight, int32_t tolerance);
// The dithered 8-bit colour of pixel (x, y) in the colour bytes of out (top byte 0).
void DitherToBytes(int32_t x, uint32_t& out, const C3dColor& colour, int32_t y);
// The dithered float colour of pixel (x, y).
void DitherFloatColor(int32_t x, int32_t y, const C3dColor& colour, C3dColor& out);
// Each component: below 0 becomes 0, above 1 becomes 1, others c^0.625.
void ApplyPostGamma(C3dColor& colour);
float ColourMean(const C3dColor& colour);

// Refines pixel (x, y) of destination from source (which may be the same image). The float
// buffers may be null. The images span the whole render image: their size is the image's.
void AntialiasPixelST(C3dRaytraceParm& parameters, const CPixelNavigator& source, const CPixelNavigator& destination,
                      const SFloatColorBuffer* sourceFloats, SFloatColorBuffer* destinationFloats,
                      const C3dVector& cameraOrigin, int32_t y, int32_t x, uint8_t dither, uint8_t gamma);
void AntialiasPixelMT(const CPixelNavigator& source, C3dRaytraceParm& parameters, const CPixelNavigator& destination,
                      const SFloatColorBuffer* sourceFloats, SFloatColorBuffer* destinationFloats,
                      const C3dVector& cameraOrigin, int32_t y, int32_t x, uint8_t dither, uint8_t gamma,
                      int32_t threadIndex);

// Stores a sampled colour into a pixel word and its float pixel (either may be absent): the
// dithered forms with dither set, else the floats as they are and the bytes truncated from
// x 255. The pixel's top byte is kept; the float pixel's coverage becomes 1.
void StoreSampleColor(const C3dColor& colour, int32_t x, int32_t y, bool dither, uint32_t& pixel, float* floatPixel);
