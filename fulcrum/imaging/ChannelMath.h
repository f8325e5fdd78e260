#pragma once
// Byte-lane arithmetic shared by the 8-bit pixel operations. Every blend here rounds as
// x + floor((v - x) * w / 256), computed in 32-bit arithmetic with the low byte kept, so that
// images come out bit-identical whoever computes them.

#include <cstdint>

namespace imchan {

// The byte of w at bit offset shift (24 alpha, 16 red, 8 green, 0 blue).
constexpr uint32_t Byte(uint32_t w, int shift) { return (w >> shift) & 0xFFu; }

// Packs four values that are already bytes.
constexpr uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// x + floor((v - x) * w / 256), low byte kept. The product wraps the way 32-bit arithmetic does
// for weights far outside 0..256, instead of overflowing.
constexpr uint32_t Mix(uint32_t x, uint32_t v, uint32_t w)
{
    return (x + uint32_t(int32_t((v - x) * w) >> 8)) & 0xFFu;
}

// Mix over the two byte lanes that mask selects in one word (the framework passes 0x00FF00FF:
// red and blue). The low lane's borrow runs into the one above it, but only into bits that the
// mask drops, so each lane gets exactly the rounding of Mix.
constexpr uint32_t LaneMix(uint32_t x, uint32_t v, uint32_t w, uint32_t mask)
{
    const uint32_t xl = x & mask;
    return ((((v & mask) - xl) * w >> 8) + xl) & mask;
}

// Mix on all four bytes at once, for w in 0..256: red and blue in one multiply, alpha and
// green in another, with wrap-around and logical shifts. A lane's borrow lands only in bits
// that the lane masks drop, so each byte gets exactly the rounding of Mix.
constexpr uint32_t MixARGB(uint32_t x, uint32_t v, uint32_t w)
{
    constexpr uint32_t m = 0x00FF00FFu;
    const uint32_t lo = ((((v & m) - (x & m)) * w) >> 8) + (x & m);
    const uint32_t hi = (((v >> 8) & m) - ((x >> 8) & m)) * w + (x & ~m);
    return (hi & 0xFF00FF00u) | (lo & m);
}

constexpr int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Applies f(x, y) to the red, green and blue bytes of a and b (as signed values) and packs the
// low byte of each result; alpha is 0.
template <class F>
constexpr uint32_t EachRGB(uint32_t a, uint32_t b, F f)
{
    return (uint32_t(f(int32_t(Byte(a, 16)), int32_t(Byte(b, 16)))) & 0xFFu) << 16 |
           (uint32_t(f(int32_t(Byte(a, 8)), int32_t(Byte(b, 8)))) & 0xFFu) << 8 |
           (uint32_t(f(int32_t(Byte(a, 0)), int32_t(Byte(b, 0)))) & 0xFFu);
}

// One channel of a layer rebuilt from a rendering over black (x) and one over white (y): where
// the two agree or cross, their mean; otherwise the colour that, at the coverage the difference
// implies, gives x over black.
constexpr uint32_t Unblend(uint32_t x, uint32_t y)
{
    if (x >= y)
        return (x + y) >> 1;
    const uint32_t d = y - x;
    return d > 254 ? 127u : (x * 255 / (255 - d)) & 0xFFu;
}

// Both renderings rebuilt into a colour; the alpha is 255 minus the spread of the channel at
// alphaShift.
constexpr uint32_t UnblendPixel(uint32_t overBlack, uint32_t overWhite, int alphaShift)
{
    const int32_t spread = int32_t(Byte(overWhite, alphaShift)) - int32_t(Byte(overBlack, alphaShift));
    const uint32_t alpha = 255u - uint32_t(spread > 0 ? spread : 0);
    return alpha << 24 | EachRGB(overBlack, overWhite, [](int32_t x, int32_t y) {
               return int32_t(Unblend(uint32_t(x), uint32_t(y)));
           });
}

// colour faded over background. t = alpha(colour) + fade - 256 is the coverage: outside 0..255
// the background stays; at 255 the colour scaled by fade, opaque; otherwise the scaled colour
// blended over the background by t, with alpha t or the background's own.
constexpr uint32_t FadeOver(uint32_t colour, uint32_t background, uint32_t fade, bool backgroundAlpha)
{
    const int64_t t = int64_t(colour >> 24) + int64_t(fade) - 256;
    if (t < 0 || t > 255)
        return background;
    const uint32_t scaled = EachRGB(colour, 0, [fade](int32_t c, int32_t) {
        return int32_t(uint32_t(c) * fade >> 8);
    });
    if (t == 255)
        return 0xFF000000u | scaled;
    const uint32_t w = uint32_t(t);
    const uint32_t alpha = backgroundAlpha ? background & 0xFF000000u : w << 24;
    return alpha | EachRGB(background, scaled, [w](int32_t x, int32_t v) {
               return int32_t(Mix(uint32_t(x), uint32_t(v), w));
           });
}

} // namespace imchan
