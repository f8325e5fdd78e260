/*
 * Combines two texture results, as packed colours, vectors or 16-bit heights, by a numeric type or
 * mode, and holds the colour and noise helpers that go with this. The ST and MT wrappers run the
 * same code: ST takes its blend factor and sample point from single globals, MT from the slot of
 * its thread, so render threads do not disturb each other. Those globals must be filled before a
 * wrapper runs. Packed colours are handled one byte at a time, and many operations leave the alpha
 * byte alone.
 */
#include "quarn/material/TextureCombine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseModes.h"
#include "quarn/material/NoiseTypes.h"
#include "quarn/material/TextureEvaluation.h"
#include "quarn/material/TextureInputs.h"

double gTextureBlendFactorST = 0.0;
// One slot per render thread; the thread index is used unchecked, so it must lie in
// 0..kRenderThreadSlots - 1.
double gTextureBlendFactorMT[kRenderThreadSlots] = {};

namespace {

constexpr float kCombineByteScale = 0.003921569f;

// Truncation toward zero that stays defined for any double (NaN gives 0).
int32_t CombineTrunc(double x)
{
    if (!(x == x))
        return 0;
    // The bounds lie inside the int32 range, because converting a double beyond that range is
    // undefined.
    return static_cast<int32_t>(std::clamp(x, -1.0e9, 1.0e9));
}

uint32_t CombineChannel(uint32_t w, int k) { return (w >> (8 * k)) & 0xFFu; }

uint32_t CombinePut(uint32_t w, int k, uint32_t byte) { return (w & ~(0xFFu << (8 * k))) | ((byte & 0xFFu) << (8 * k)); }

uint8_t CombineClampByte(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// A signed difference times a 16-bit value, shifted arithmetically. Taken in 64 bits: the
// product of a negative difference and a full opacity does not fit 32 bits.
int32_t HeightMulShift(int32_t x, int32_t y, int shift) { return int32_t((int64_t(x) * int64_t(y)) >> shift); }

// Each of the channels 0..count-1 (B, G, R, A) from + trunc(t (to - from)).
uint32_t LerpChannels(uint32_t to, uint32_t from, uint32_t out, double t, int count)
{
    // Channels from count upwards keep the byte already in out. Truncation is toward zero in both
    // directions: from 10 to 20 at t = 0.55 gives 10 + 5 = 15, and from 20 to 10 gives 20 - 5 =
    // 15.
    for (int k = 0; k < count; ++k) {
        const int32_t a = int32_t(CombineChannel(from, k)), b = int32_t(CombineChannel(to, k));
        if (a != b)
            out = CombinePut(out, k, uint32_t(CombineClampByte(a + CombineTrunc(t * (b - a)))));
        else
            out = CombinePut(out, k, uint32_t(a));
    }
    return out;
}

// Runs from c0 at t = 0 through c1 at 0.5 to c2 at 1, with end colours held outside that range and
// c0 used for NaN. The alpha byte of out is kept. For t = 0.625, d is 1.25, so the blend goes from
// c1 to c2 with e = 0.25, or 0.15625 when smooth.
void ColorRamp(CImVector& out, CImVector c0, CImVector c1, CImVector c2, double t, bool smooth)
{
    uint32_t w = out.Get();
    CImVector start = c0, end = c1;
    double e = 0.0;
    if (t > 1.0) {
        start = end = c2;
    } else if (t < 0.0 || !(t == t)) {
        start = end = c0;
    } else {
        const double d = 2.0 * t;
        if (d <= 1.0) {
            e = d;
        } else {
            start = c1;
            end = c2;
            e = d - 1.0;
        }
        if (smooth)
            e = e * e * (3.0 - 2.0 * e);
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t a = int32_t(CombineChannel(start.Get(), k)), b = int32_t(CombineChannel(end.Get(), k));
        w = CombinePut(w, k, CombineClampByte(a + CombineTrunc(e * (b - a))));
    }
    out = CImVector(w);
}

const double* FirstComponentPoint(const STextureScratch& scratch) { return scratch.points[0]; }

} // namespace

// Changes first in place. Types 0 and 1 leave it alone, 4 and 5 choose a whole vector by the two
// scalar values, and the rest work per component; a type not listed blends toward second by
// factor, which is not clamped.
void CombineVector(int32_t type, const double* second, double secondValue, double firstValue, double* first,
                   double factor)
{
    switch (type) {
    case 0:
    case 1: return;
    case 4:
        // Type 4 keeps the vector with the larger value and type 5 the one with the smaller; on a
        // tie first stays.
        if (firstValue < secondValue)
            std::copy(second, second + 3, first);
        return;
    case 5:
        if (firstValue > secondValue)
            std::copy(second, second + 3, first);
        return;
    default: break;
    }
    for (int k = 0; k < 3; ++k) {
        const double a = first[k], b = second[k];
        switch (type) {
        case 2: first[k] = (a + b) / 2.0; break;
        case 3: first[k] = a * b; break;
        case 6: first[k] = std::clamp(a + b, -1.0, 1.0); break;
        case 7:
        case 18: first[k] = a - b; break;
        // For a = b = 0.5 this gives 1 - 0.5 * 0.5 = 0.75; a negative a takes the plain product
        // instead.
        case 17: first[k] = a < 0.0 ? a * b : 1.0 - (1.0 - a) * (1.0 - b); break;
        default: first[k] = a + (b - a) * factor; break;
        }
    }
}

void CombineVectorST(int32_t type, const double* second, double secondValue, double firstValue, double* first)
{
    CombineVector(type, second, secondValue, firstValue, first, gTextureBlendFactorST);
}

void CombineVectorMT(int32_t thread, int32_t type, const double* second, double secondValue, double firstValue,
                     double* first)
{
    CombineVector(type, second, secondValue, firstValue, first, gTextureBlendFactorMT[thread]);
}

// The source of the result's alpha depends on the type: types 4 and 5 take the chosen colour
// whole, the per-channel types keep the alpha of first, and the blend is described at its own
// step. Types 0 and 1 give first unchanged.
void CombineColor(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                  double secondValue, double factor)
{
    const uint32_t a = first.Get(), b = second.Get();
    switch (type) {
    case 4: destination = firstValue < secondValue ? second : first; return;
    case 5: destination = firstValue > secondValue ? second : first; return;
    case 0: case 1: case 2: case 3: case 6: case 7: case 17: case 18: break;
    default: {
        // LerpColor leaves the alpha of out alone for factors strictly between 0 and 1, so
        // starting from second gives the blend second's alpha. At 0 or below the whole of first is
        // returned, alpha included.
        CImVector out = second;
        LerpColor(second, first, out, factor);
        destination = out;
        return;
    }
    }
    uint32_t w = a;
    for (int k = 0; k < 3; ++k) {
        const uint32_t x = CombineChannel(a, k), y = CombineChannel(b, k);
        uint32_t r = x;
        switch (type) {
        case 2: r = (x + y) >> 1; break;
        // Shifting by 8 divides by 256, not 255, so 255 times 255 gives 254.
        case 3: r = (x * y) >> 8; break;
        case 6: r = std::min(x + y, 255u); break;
        // Type 7 wraps around where type 18 takes the distance: 10 and 20 give 246 here and 10
        // there.
        case 7: r = (x - y) & 0xFFu; break;
        case 17: r = x >= 128 ? 255 - (((255 - y) * (255 - x)) >> 7) : (y * x) >> 7; break;
        case 18: r = x > y ? x - y : y - x; break;
        default: break;
        }
        w = CombinePut(w, k, r);
    }
    destination = CImVector(w);
}

void CombineColorST(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                    double secondValue)
{
    CombineColor(destination, first, second, firstValue, type, secondValue, gTextureBlendFactorST);
}

void CombineColorMT(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                    double secondValue, int32_t thread)
{
    CombineColor(destination, first, second, firstValue, type, secondValue, gTextureBlendFactorMT[thread]);
}

// Works on v, with u as the other height and a as the strength, each cut to 16 bits; an unlisted
// mode returns v. Products of two 16-bit values are taken unsigned, since 65535 * 65535 fits 32
// bits only that way.
uint16_t HeightOperator(int32_t mode, uint32_t uIn, uint32_t vIn, uint32_t aIn)
{
    const int32_t u = int32_t(uIn & 0xFFFFu), v = int32_t(vIn & 0xFFFFu), a = int32_t(aIn & 0xFFFFu);
    int32_t r = v;
    switch (mode) {
    // Halving a limits the move to half the distance: u = 65535, v = 0, a = 65535 gives 32766.
    // Mode 2 shifts by 13, moving eight times as far, and therefore needs its clamp.
    case 1: r = v + (HeightMulShift(u - v, a >> 1, 16)); break;
    case 2:
        r = v + (HeightMulShift(u - v, a >> 1, 13));
        r = std::clamp(r, 0, 65535);
        break;
    case 3: r = v + (HeightMulShift((65535 - u) - v, a, 16)); break;
    // A smaller a lowers u before the comparison, so at a = 0 v always wins; mode 5 mirrors this
    // by raising u.
    case 4: r = std::max(v, u + a - 65536); break;
    case 5: r = std::min(v, u - a + 65536); break;
    case 6: {
        // k is a 16-bit multiplier for v that falls as a grows and u shrinks. At u = 0 and a =
        // 65535 it is 1, which brings v to 0. Mode 7 does the like on the inverted heights.
        const uint32_t k = (0xFFFFFFFFu - uint32_t(65535 - u) * uint32_t(a)) >> 16;
        r = int32_t((k * uint32_t(v)) >> 16);
        break;
    }
    case 7: {
        const uint32_t k = (0xFFFFFFFFu - uint32_t(u) * uint32_t(a)) >> 16;
        r = int32_t(~(k * uint32_t(65535 - v)) >> 16);
        break;
    }
    case 8: {
        // m is the distance of v to the nearer end of the range, which keeps the push inside it.
        // With v = 16384 and a = 32768, h is 8192: u = 0 gives 8192, and u = 32768 leaves v at
        // 16384.
        const int32_t m = v < 32767 ? v : 65535 - v;
        const int32_t h = int32_t((uint32_t(m) * uint32_t(a)) >> 16);
        r = v + int32_t((uint32_t(h) * uint32_t(u)) >> 15) - h;
        break;
    }
    case 9: {
        const int32_t m = u < 32767 ? u : 65535 - u;
        // Here u is pushed by v at full strength; t is that result less v, and a then sets how far
        // v moves toward it.
        const int32_t t = int32_t((uint32_t(m) * uint32_t(v)) >> 15) - m - v + u;
        r = v + (HeightMulShift(t, a, 16));
        break;
    }
    case 10:
    case 11:
    case 12:
    case 13: {
        const uint32_t d = uint32_t(std::abs(mode <= 11 ? u - v : (65535 - v) - u));
        // The difference is amplified up to nearly sixteen times and then saturated: d = 256 with
        // a = 32768 gives p = 2048, so mode 10 returns 2048 and mode 11 returns 63487.
        const uint32_t p = (d * uint32_t(a)) >> 12;
        if (mode == 10 || mode == 13)
            r = int32_t(std::min(p, 65535u));
        else
            r = p > 65535u ? 0 : int32_t(65535u - p);
        break;
    }
    default: break;
    }
    return uint16_t(uint32_t(r) & 0xFFFFu);
}

void ColorRampSmooth(CImVector& out, CImVector c0, CImVector c1, CImVector c2, double t)
{
    ColorRamp(out, c0, c1, c2, t, true);
}

void ColorRampLinear(CImVector& out, CImVector c0, CImVector c1, CImVector c2, double t)
{
    ColorRamp(out, c0, c1, c2, t, false);
}

void LerpColor(CImVector to, CImVector from, CImVector& out, double t)
{
    // At or beyond the ends the whole word is copied, alpha included; in between out keeps its own
    // alpha, so the caller must have set it. NaN gives from.
    if (t <= 0.0 || t >= 1.0 || !(t == t)) {
        out = t >= 1.0 ? to : from;
        return;
    }
    out = CImVector(LerpChannels(to.Get(), from.Get(), out.Get(), t, 3));
}

void LerpColorRGBA(CImVector to, CImVector from, CImVector& out, double t)
{
    if (t <= 0.0 || t >= 1.0 || !(t == t)) {
        out = t >= 1.0 ? to : from;
        return;
    }
    out = CImVector(LerpChannels(to.Get(), from.Get(), out.Get(), t, 4));
}

// Sets h only for a colour with some saturation, and s only when l is above 0, so the caller must
// give both a starting value. Hue is in sixths of a turn: pure green gives (1 + 1) / 6 = 1/3, and
// pure red gives 1 rather than 0.
void RGBToHLS(const C3dColor& colour, float& h, float& l, float& s)
{
    const float r = colour.r, g = colour.g, b = colour.b;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2.0f;
    if (l <= 0.0f)
        return;
    const float d = mx - mn;
    s = d;
    if (d <= 0.0f)
        return;
    s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    const float rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    if (r == mx)
        h = (g == mn ? 5.0f + bc : 1.0f - gc) / 6.0f;
    else if (g == mx)
        h = (b == mn ? 1.0f + rc : 3.0f - bc) / 6.0f;
    else
        h = (r == mn ? 3.0f + gc : 5.0f - rc) / 6.0f;
}

void PackedRGBToHLS(CImVector& packed)
{
    const uint32_t w = packed.Get();
    const C3dColor c(float(CImVector::R_(w)) * kCombineByteScale, float(CImVector::G_(w)) * kCombineByteScale,
                     float(CImVector::B_(w)) * kCombineByteScale);
    // Black and greys leave some of these untouched, so the zeros become their result.
    float h = 0.0f, l = 0.0f, s = 0.0f;
    RGBToHLS(c, h, l, s);
    const auto byte = [](float x) { return CombineClampByte(CombineTrunc(double(x) * 255.0 + 0.5)); };
    packed = CImVector(byte(h), byte(l), byte(s));
}

void PackedHLSToRGB(CImVector& packed) { packed = ColourHLSToRGB(packed); }

void ConvertPackedColor(CImVector& packed, bool toHLS)
{
    if (toHLS)
        PackedRGBToHLS(packed);
    else
        PackedHLSToRGB(packed);
}

void ScaleColor(CImVector& packed, double x)
{
    uint32_t w = packed.Get();
    // Alpha is not scaled. A channel of 200 times 1.5 is 300 and is held at 255; a negative x
    // gives 0.
    for (int k = 0; k < 3; ++k)
        w = CombinePut(w, k, CombineClampByte(CombineTrunc(x * double(CombineChannel(w, k)))));
    packed = CImVector(w);
}

void JitterColorAt(const double* p, CImVector& packed)
{
    // Each channel reads the noise at the same point with its coordinates rotated, so the three
    // shifts differ. A noise value of 0.5 moves nothing, and 0.75 adds trunc(31.75) = 31.
    const double orders[3][3] = {{p[0], p[1], p[2]}, {p[2], p[0], p[1]}, {p[1], p[2], p[0]}};
    uint32_t w = packed.Get();
    // R first, then G and B: channels 2, 1, 0 of the word.
    for (int k = 0; k < 3; ++k) {
        double q[3] = {orders[k][0], orders[k][1], orders[k][2]};
        const int channel = 2 - k;
        const int32_t moved = int32_t(CombineChannel(w, channel)) +
                              CombineTrunc((ModeHalving18(LatticeNoise, q, 2, 1) - 0.5) * 127.0);
        w = CombinePut(w, channel, CombineClampByte(moved));
    }
    packed = CImVector(w);
}

void JitterColorST(CImVector& packed) { JitterColorAt(FirstComponentPoint(gTextureScratchST), packed); }

void JitterColorMT(int32_t thread, CImVector& packed)
{
    JitterColorAt(FirstComponentPoint(gTextureScratchMT[thread]), packed);
}

double NoiseAtPoint(const double* a, bool scaled)
{
    // Only the unscaled form swaps the second and third coordinates: (8, 4, 16) becomes (8, 16, 4)
    // unscaled and (1, 1, 2) scaled.
    const double p[3] = {scaled ? a[0] / 8.0 : a[0], scaled ? a[1] / 4.0 : a[2], scaled ? a[2] / 8.0 : a[1]};
    return NoiseTypeFunction(9)(p, 2);
}

void NoiseAtComponentPointST(double& out, bool scaled) { out = NoiseAtPoint(FirstComponentPoint(gTextureScratchST), scaled); }

void NoiseAtComponentPointMT(int32_t thread, double& out, bool scaled)
{
    out = NoiseAtPoint(FirstComponentPoint(gTextureScratchMT[thread]), scaled);
}

void NormalizeVectorF(const double* v, double* out)
{
    // The length is complete before the first write, so out may be the same array as v.
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        out[k] = v[k] / n;
}

void SubtractScaled(double* v, const double* w, double x)
{
    for (int k = 0; k < 3; ++k)
        v[k] -= x * w[k];
}
