// Small pixel and vector operations of the preview renderer's decoders and scanners: the
// screen-space winding test, colours packed as target pixels, 5-5-5 blending, 16-bit ordered
// dithering and a 16.16 rounding.
#pragma once

#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstdint>

// Whether the three screen points wind counter-clockwise; zero area is not.
bool IsCounterClockwise(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2);
// The colour as a pixel of the target's depth (32: 0xFFRRGGBB; 16: the process-wide layout).
int32_t PixelFromColour(const CPB_PixelDesc& target, const float* colour);
// One 8-bit channel of a 0..1 colour: 16.16 rounding, limited to 0..255.
int32_t CPB_ColourByte(float c);
// w 0 gives b, 31 and more gives a; in between each fixed 5-5-5 channel moves (w + 1) / 32.
uint32_t Blend555(uint32_t a, uint32_t b, uint32_t w);
CPB_Point3d* VectorDifference(CPB_Point3d* out, const CPB_Point3d& a, const CPB_Point3d& b);
// 16.16 rounding then floor for |x| < 24000, else truncation.
int32_t RoundToInt16(double x);
// 0.23 channels with the ordered dither as sub-level threshold, shifted down to five bits.
uint32_t DitherPack16(int32_t x, int32_t y, uint32_t red, uint32_t green, uint32_t blue, int shift);
