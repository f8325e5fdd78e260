/*
 * Combines a top pixel with a base pixel at 16 bits per channel under a choice of modes, and also
 * converts pixels to CMYK and prints them. Apart from None, each mode's arithmetic lives once in a
 * Px function: the single-pixel member calls it directly and the row member loops over it through
 * Run, so both give the same values. GlueFn turns a numeric code into a row member. Most rules go
 * through EachColour, which keeps the base's alpha; BlendPx and OverlayPx work out an alpha of
 * their own.
 */
#include "fulcrum/imaging/ImVector64.h"

#include <iomanip>
#include <ostream>

namespace {

// ---- Channel rules -----------------------------------------------------------------------------
// Channels are 0..65535 held in uint32_t; products of two channels fit in 32 bits, products with
// a signed difference are taken in 64 bits.

constexpr uint32_t kFull = 65535;

// b + floor((t - b) * w / 65536).
constexpr uint32_t Toward(uint32_t b, uint32_t t, uint32_t w)
{
    // The shift rounds down, so a weight of 65535 still stops short: from 0 towards 65535 it gives
    // 65534, which is why Weighted returns f directly for an opaque top. Negative steps round down
    // too: 10 towards 0 with weight 1 gives 9.
    return uint32_t(int64_t(b) + ((int64_t(t) - int64_t(b)) * int64_t(w) >> 16));
}

// The stored value of a weighted mode: F itself for an opaque top, else the base moved towards F.
constexpr uint32_t Weighted(uint32_t b, uint32_t f, uint32_t a) { return a == kFull ? f : Toward(b, f, a); }

// The top channel scaled by its alpha, untouched when the top is opaque.
constexpr uint32_t ByAlpha(uint32_t t, uint32_t a) { return a < kFull ? t * a >> 16 : t; }

// Twice the product while the deciding channel q is in its lower half, twice the screen above.
constexpr uint32_t Hard(uint32_t p, uint32_t q)
{
    // The shift by 15 doubles the product, and splitting at 32767 keeps the result in range: with
    // p = 65535, q = 32767 gives 65533 and q = 32768 gives 65535.
    return q <= 32767 ? p * q >> 15 : kFull - ((kFull - p) * (kFull - q) >> 15);
}

constexpr uint32_t AbsDiff(uint32_t x, uint32_t y) { return x > y ? x - y : y - x; }

// out = the base's alpha with rule(t, b, A) on each colour channel.
template <class Rule>
inline void EachColour(const CImVector64* top, const CImVector64* base, CImVector64* out, Rule rule)
{
    // Both pixels are copied before out is written, so out may be the same pixel as top or base.
    const CImVector64 t = *top, b = *base;
    const uint32_t a = t.A_();
    out->Set(b.A_(), rule(t.R_(), b.R_(), a), rule(t.G_(), b.G_(), a), rule(t.B_(), b.B_(), a));
}

// ---- Pixel forms ---------------------------------------------------------------------------------

inline void BlendPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    // A plain average of all four channels, in which the top's alpha is averaged but does not
    // weight the colours. Halves are dropped: 65535 and 0 give 32767.
    const CImVector64 t = *top, b = *base;
    out->Set((t.A_() + b.A_()) >> 1, (t.R_() + b.R_()) >> 1, (t.G_() + b.G_()) >> 1, (t.B_() + b.B_()) >> 1);
}

inline void AddPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // Two channels add up to at most 131070, so the sum cannot wrap before it is clamped.
        const uint32_t s = b + ByAlpha(t, a);
        return s < kFull ? s : kFull;
    });
}

inline void SubtractPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // Compared before subtracting, because an unsigned difference below zero would wrap to a
        // huge value.
        const uint32_t s = ByAlpha(t, a);
        return b > s ? b - s : 0u;
    });
}

inline void MultiplyPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // The less opaque the top, the closer it is lifted to white, which multiplies as nearly
        // neutral. With t = 0 and alpha 0 the lift is 65534, and a base of 65535 comes out as
        // 65533.
        const uint32_t lifted = a < kFull ? t + ((kFull - t) * (kFull - a) >> 16) : t;
        return b * lifted >> 16;
    });
}

inline void ScreenPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // Multiplies the complements and inverts the product. The truncated product rounds the
        // result up: a top scaled to 0 over a base of 0 gives 65535 - 65534 = 1.
        return kFull - ((kFull - b) * (kFull - ByAlpha(t, a)) >> 16);
    });
}

inline void LightenPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // Signed, because missing opacity can push the top below zero: t = 100 with alpha 0 gives
        // -65435, which loses to any base.
        const int32_t lowered = int32_t(t) - int32_t(kFull - a);
        return lowered > int32_t(b) ? uint32_t(lowered) : b;
    });
}

inline void DarkenPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) {
        // Missing opacity raises the top out of contention: at alpha 0 it is at least 65535, so
        // the base always stays.
        const uint32_t raised = t + (kFull - a);
        return raised < b ? raised : b;
    });
}

inline void ProceduralPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    // The base is Hard's deciding channel here; ReversePx swaps the arguments so that the top
    // decides.
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, Hard(t, b), a); });
}

inline void ReversePx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, Hard(b, t), a); });
}

inline void DifferencePx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, AbsDiff(t, b), a); });
}

inline void SimilarityPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    // Equal channels give 65535 and opposite extremes 0, the complement of DifferencePx before
    // weighting.
    EachColour(top, base, out,
               [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, kFull - AbsDiff(t, b), a); });
}

inline void Difference2Px(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    // The top is inverted first, so an opaque top of 65535 leaves the base as it is and one of 0
    // inverts it.
    EachColour(top, base, out,
               [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, AbsDiff(kFull - t, b), a); });
}

inline void OverlayPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    const CImVector64 t = *top, b = *base;
    const uint32_t a = t.A_(), ba = b.A_();
    // Over a fully transparent base the top is copied with its own alpha, so the base's hidden
    // colour does not mix in. When both alphas are 0 this test fails and the next one returns the
    // base.
    if (a == kFull || (a != 0 && ba == 0)) {
        *out = t;
        return;
    }
    if (a == 0) {
        *out = b;
        return;
    }
    uint32_t alpha = kFull, share = a;
    if (ba != kFull) {
        alpha = a + ((kFull - a) * ba >> 16);
        // The top's part of the combined coverage, in 1/65536. Alphas of 32768 and 32768 give
        // alpha 49151 and share 43690, about two thirds. The + 1 avoids a division by zero and, as
        // alpha is at least a, keeps the share below 65536.
        share = (a << 16) / (alpha + 1);
    }
    out->Set(alpha, Toward(b.R_(), t.R_(), share), Toward(b.G_(), t.G_(), share), Toward(b.B_(), t.B_(), share));
}

inline void BlendIntoPx(const CImVector64* top, const CImVector64* base, CImVector64* out)
{
    // A shortcut with the same result as the rule below, since a weight of 0 returns the base
    // channel. Unlike OverlayPx, this mode keeps the base's alpha even when the top is opaque.
    if (top->A_() == 0) {
        *out = *base;
        return;
    }
    EachColour(top, base, out, [](uint32_t t, uint32_t b, uint32_t a) { return Weighted(b, t, a); });
}

template <void (*Pixel)(const CImVector64*, const CImVector64*, CImVector64*)>
void Run(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count)
{
    // A count of 0 or less does nothing. Pixels are finished one at a time from the front, so out
    // may be the top or base row itself.
    for (int32_t i = 0; i < count; ++i)
        Pixel(top + i, base + i, out + i);
}

} // namespace

// Splits the colour into weights for the eight corners of the RGB cube, then sums fixed ink
// amounts per corner. Each weight is truncated, so together they stay below 65536.
void CImVector64::CvtToCMYK()
{
    const uint32_t r = R_(), g = G_(), b = B_();
    const uint32_t ri = kFull - r, gi = kFull - g, bi = kFull - b;
    // Corner weights of the trilinear interpolation, each product truncated in this order.
    const uint32_t e = gi * ri >> 16;
    const uint32_t black = e * bi >> 16;
    const uint32_t f = g * ri >> 16;
    const uint32_t green = f * bi >> 16;
    const uint32_t blue = b * e >> 16;
    const uint32_t cyan = b * f >> 16;
    const uint32_t q = r * gi >> 16;
    const uint32_t rg = r * g >> 16;
    const uint32_t white = b * rg >> 16;
    const uint32_t yellow = rg * bi >> 16;
    const uint32_t magenta = b * q >> 16;
    const uint32_t red = q * bi >> 16;

    // The factors are in 1/256 here and in 1/65536 for the other two sums. No factor exceeds a
    // whole, so the totals fit in 32 bits.
    const uint32_t notMagenta =
        (256 * (white + yellow + green + cyan) + 79 * magenta + 120 * black + 18 * red + 33 * blue) >> 8;
    const uint32_t notCyan = (((white + yellow + red) << 16) + 2560 * blue + 33280 * cyan + 22784 * black +
                              16896 * green + 37120 * magenta) >> 16;
    const uint32_t notYellow =
        (((magenta + white + blue) << 16) + 51456 * cyan + 32000 * black + 5120 * green + 3840 * yellow) >> 16;
    // The first argument is the alpha slot, so the old alpha is lost. The inks are stored as
    // complements, with full values meaning no ink: white gives 65533, 65533, 65533, 65535.
    Set(notCyan, notMagenta, notYellow, kFull - black);
}

// Neither input row is read; only out is written.
void CImVector64::None(const CImVector64*, const CImVector64*, CImVector64* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i].Black();
}
void CImVector64::Blend(const CImVector64* t, const CImVector64* b, CImVector64* o) { BlendPx(t, b, o); }
void CImVector64::Blend(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<BlendPx>(t, b, o, n); }
void CImVector64::Add(const CImVector64* t, const CImVector64* b, CImVector64* o) { AddPx(t, b, o); }
void CImVector64::Add(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<AddPx>(t, b, o, n); }
void CImVector64::Subtract(const CImVector64* t, const CImVector64* b, CImVector64* o) { SubtractPx(t, b, o); }
void CImVector64::Subtract(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<SubtractPx>(t, b, o, n); }
void CImVector64::Multiply(const CImVector64* t, const CImVector64* b, CImVector64* o) { MultiplyPx(t, b, o); }
void CImVector64::Multiply(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<MultiplyPx>(t, b, o, n); }
void CImVector64::Screen(const CImVector64* t, const CImVector64* b, CImVector64* o) { ScreenPx(t, b, o); }
void CImVector64::Screen(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<ScreenPx>(t, b, o, n); }
void CImVector64::Lighten(const CImVector64* t, const CImVector64* b, CImVector64* o) { LightenPx(t, b, o); }
void CImVector64::Lighten(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<LightenPx>(t, b, o, n); }
void CImVector64::Darken(const CImVector64* t, const CImVector64* b, CImVector64* o) { DarkenPx(t, b, o); }
void CImVector64::Darken(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<DarkenPx>(t, b, o, n); }
void CImVector64::Procedural(const CImVector64* t, const CImVector64* b, CImVector64* o) { ProceduralPx(t, b, o); }
void CImVector64::Procedural(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<ProceduralPx>(t, b, o, n); }
void CImVector64::Reverse(const CImVector64* t, const CImVector64* b, CImVector64* o) { ReversePx(t, b, o); }
void CImVector64::Reverse(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<ReversePx>(t, b, o, n); }
void CImVector64::Difference(const CImVector64* t, const CImVector64* b, CImVector64* o) { DifferencePx(t, b, o); }
void CImVector64::Difference(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<DifferencePx>(t, b, o, n); }
void CImVector64::Similarity(const CImVector64* t, const CImVector64* b, CImVector64* o) { SimilarityPx(t, b, o); }
void CImVector64::Similarity(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<SimilarityPx>(t, b, o, n); }
void CImVector64::Difference2(const CImVector64* t, const CImVector64* b, CImVector64* o) { Difference2Px(t, b, o); }
void CImVector64::Difference2(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<Difference2Px>(t, b, o, n); }
void CImVector64::Overlay(const CImVector64* t, const CImVector64* b, CImVector64* o) { OverlayPx(t, b, o); }
void CImVector64::Overlay(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<OverlayPx>(t, b, o, n); }
void CImVector64::BlendInto(const CImVector64* t, const CImVector64* b, CImVector64* o) { BlendIntoPx(t, b, o); }
void CImVector64::BlendInto(const CImVector64* t, const CImVector64* b, CImVector64* o, int32_t n) { Run<BlendIntoPx>(t, b, o, n); }

CImVector64::GlueProc CImVector64::GlueFn(int32_t code)
{
    // The position is the mode's code, so reordering entries changes what a code selects: 5 is
    // Multiply. Code 0 is in range yet yields null, the same answer as an unknown code, so callers
    // must test the result before calling it.
    static constexpr GlueProc kModes[] = {
        nullptr,    &None,    &Blend,      &Add,        &Subtract,    &Multiply, &Screen,    &Lighten,
        &Darken,    &Procedural, &Reverse, &Difference, &Similarity, &Difference2, &Overlay, &BlendInto,
    };
    // Stops the build when an entry is added or removed without changing NumGlueFns, which bounds
    // the index below.
    static_assert(sizeof(kModes) / sizeof(kModes[0]) == NumGlueFns());
    return code >= 0 && code < NumGlueFns() ? kModes[code] : nullptr;
}

std::ostream& operator<<(std::ostream& os, const CImVector48& v)
{
    return os << "rgb(" << v.R_() << ", " << v.G_() << ", " << v.B_() << ")";
}

std::ostream& operator<<(std::ostream& os, const CImVector64& v)
{
    return os << "argb(" << v.A_() << ", " << v.R_() << ", " << v.G_() << ", " << v.B_() << ")";
}
