// The span routines that fill a band of a convex polygon between two edges of a scanner's edge
// table, one per combination of shading, depth buffer and target depth so that the pixel loops
// carry no tests; the fixed-point conversions every scanner uses; the ordered-dither table and
// the process-wide texture modulation tables.
#pragma once

#include <cmath>
#include <cstdint>

class CPB_Scanner;

// (scanner, edge a, edge b, first row, end row) -> the row reached (the end row).
using CPB_SpanRoutine = int32_t (*)(CPB_Scanner* scanner, int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo);

int32_t SpanFlatZ32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanFlatZ16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanFlat32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanFlat16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanFill8(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanShadeZ32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanShadeZ16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanShade32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanShade16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex32Z32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex32Z16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex32To32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex32To16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex16Z32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex16Z16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex16To32(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);
int32_t SpanTex16To16(CPB_Scanner*, int32_t, int32_t, int32_t, int32_t);

// Each 8-bit channel d + ((s - d) w) >> 8, w from 0 (destination) to 256 (source).
uint32_t BlendPixel32(uint32_t source, uint32_t destination, uint32_t weight);
// Red and blue (under the mask) and green blended by w / 32.
uint32_t BlendPixel16(uint32_t source, uint32_t destination, uint32_t weight, uint32_t redBlueMask);

// Row y & 3, column x & 3: fractions of one 5-bit output step (2^18 in 9.23 units).
extern const int32_t kCPB_DitherTable[4][4];

// Rounding to nearest, ties to even, keeping the low 32 bits of the rounded value.
inline int32_t CPB_RoundScaled_(double value, double scale)
{
    const double scaled = value * scale;
    if (!(std::fabs(scaled) < 9.0e15))
        return 0;
    return int32_t(uint32_t(uint64_t(std::llrint(scaled))));
}
inline int32_t CPB_ToInt(double v) { return CPB_RoundScaled_(v, 1.0); }
inline int32_t CPB_To22_10(double v) { return CPB_RoundScaled_(v, 1024.0); }
inline int32_t CPB_To9_23(double v) { return CPB_RoundScaled_(v, 8388608.0); }
// 16.16 rounding, then the integer part (floor).
inline int32_t CPB_Floor16_16(double v) { return CPB_RoundScaled_(v, 65536.0) >> 16; }

// The texture modulation tables: mod8 (5-bit texel channel x 8-bit shade, copies shifted to the
// blue, green and red bytes) and mod5 (5-bit channel x 6-bit shade, shifted for the 16-bit
// layout). mod8 is built once; mod5 follows the layout.
struct CPB_ModulationTables {
    uint32_t mod8[3][32][256];  // [0] blue (unshifted), [1] green (<< 8), [2] red (<< 16)
    uint16_t mod5[3][32][64];   // [0] red, [1] green, [2] blue, at their 16-bit shifts
    int32_t redShift = -1, greenShift = -1;
    bool built8 = false;
};
const CPB_ModulationTables& CPB_GetModulationTables();
// Builds both tables the first time; later, with refresh, mod5 again when the 16-bit layout has
// changed since it was built (mod8 never changes).
void BuildModulationTables(bool refresh);
