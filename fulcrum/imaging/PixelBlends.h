#pragma once
// Layer-combination modes on packed 32-bit pixels 0xAARRGGBB, and small pixel utilities for icons
// and masks. Every function is pure.
//
// a is the top pixel (the layer applied), alpha = a >> 24; b is the base pixel. The result keeps
// the base's alpha unless said otherwise. Each mode M comes in three forms:
//   MFS (a, b)  full strength, the top's alpha ignored;
//   M_  (a, b)  weighted by the top's alpha, with no shortcut;
//   M   (a, b)  alpha 0 returns b, alpha 255 the full-strength result, otherwise the weighted one
//               (Lighten, Darken, Extrapolate, ColorOnly and Luminosity use the weighted result for
//               every alpha but 0; the channel masks use it for every alpha).

#include "fulcrum/imaging/ChannelMath.h"

#include <cstdint>

namespace pixblend_ {

constexpr uint32_t kAlpha = 0xFF000000u;

constexpr uint32_t AlphaOf(uint32_t a) { return a >> 24; }

// The base's alpha with rule(x, y) on each colour channel (x the top's, y the base's).
template <class Rule>
constexpr uint32_t OnBase(uint32_t a, uint32_t b, Rule rule)
{
    return (b & kAlpha) | imchan::EachRGB(a, b, rule);
}

// Alpha 0 returns the base, 255 the full-strength result, anything else the weighted one.
template <uint32_t (*Full)(uint32_t, uint32_t), uint32_t (*Part)(uint32_t, uint32_t)>
constexpr uint32_t Standard(uint32_t a, uint32_t b)
{
    const uint32_t alpha = AlphaOf(a);
    return alpha == 0 ? b : alpha == 255 ? Full(a, b) : Part(a, b);
}

// Alpha 0 returns the base, anything else the weighted result.
template <uint32_t (*Part)(uint32_t, uint32_t)>
constexpr uint32_t UnlessClear(uint32_t a, uint32_t b)
{
    return AlphaOf(a) == 0 ? b : Part(a, b);
}

// The rule of the procedural modes, q deciding: twice the product below q's middle, twice the
// screen above it.
constexpr int32_t Hard(int32_t p, int32_t q)
{
    return q < 128 ? p * q >> 7 : (p * (255 - q) >> 7) + 2 * (q - 128);
}

constexpr int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// y + floor((f - y) * alpha / 256) on each channel, f = full(x, y).
template <class Full>
constexpr uint32_t TowardFull(uint32_t a, uint32_t b, Full full)
{
    const uint32_t alpha = AlphaOf(a);
    return OnBase(a, b, [alpha, full](int32_t x, int32_t y) {
        return int32_t(imchan::Mix(uint32_t(y), uint32_t(full(x, y)), alpha));
    });
}

// The top's value the normalised modes use at partial strength: pulled towards 128 as alpha falls.
constexpr int32_t TowardMid(int32_t x, int32_t alpha) { return (x * alpha + (255 - alpha) * 128) >> 8; }

// Signed luminance-weighted difference (R + 2G + B) of p minus q, in quarters.
constexpr int32_t LumaDelta4(uint32_t p, uint32_t q)
{
    auto d = [p, q](int shift) { return int32_t(imchan::Byte(p, shift)) - int32_t(imchan::Byte(q, shift)); };
    return d(16) + 2 * d(8) + d(0);
}

// The channel masks: the base moved towards the top by alpha on the channels of mask (byte lanes
// of 0x00RRGGBB), computed on the whole base word so that the lower channels of the base enter
// each channel's rounding.
constexpr uint32_t MaskMix(uint32_t a, uint32_t b, uint32_t lanes)
{
    const uint32_t alpha = AlphaOf(a);
    auto diff = [a, b](int shift) {
        return uint32_t(int32_t(imchan::Byte(a, shift)) - int32_t(imchan::Byte(b, shift)));
    };
    const uint32_t blue = imchan::Mix(imchan::Byte(b, 0), imchan::Byte(a, 0), alpha);
    const uint32_t green = imchan::Byte(b + diff(8) * alpha, 8);
    const uint32_t red = imchan::Byte(b + (diff(16) * alpha << 8), 16);
    return (b & ~lanes) | ((red << 16 | green << 8 | blue) & lanes);
}

constexpr uint32_t MaskCopy(uint32_t a, uint32_t b, uint32_t lanes) { return (b & ~lanes) | (a & lanes); }

constexpr uint32_t kRed = 0x00FF0000u, kGreen = 0x0000FF00u, kBlue = 0x000000FFu;
constexpr uint32_t kCyan = kGreen | kBlue, kMagenta = kRed | kBlue, kYellow = kRed | kGreen;

} // namespace pixblend_

// ---- Blend ------------------------------------------------------------------------------------
constexpr uint32_t IVBlendFS(uint32_t a, uint32_t b) { return (b & pixblend_::kAlpha) | (a & 0x00FFFFFFu); }
// Red and blue go through mask as one packed word (the framework passes 0x00FF00FF); green is
// always blended.
constexpr uint32_t IVBlend_(uint32_t a, uint32_t b, uint32_t mask)
{
    const uint32_t alpha = pixblend_::AlphaOf(a);
    return (b & pixblend_::kAlpha) | imchan::LaneMix(b, a, alpha, mask) |
           imchan::Mix(imchan::Byte(b, 8), imchan::Byte(a, 8), alpha) << 8;
}
constexpr uint32_t IVBlend(uint32_t a, uint32_t b)
{
    const uint32_t alpha = pixblend_::AlphaOf(a);
    return alpha == 0 ? b : alpha == 255 ? IVBlendFS(a, b) : IVBlend_(a, b, 0x00FF00FFu);
}

// ---- Multiply and screen ------------------------------------------------------------------------
constexpr uint32_t IVMultiplyFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return x * y >> 8; });
}
constexpr uint32_t IVMultiply_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) { return (255 - ((255 - x) * alpha >> 8)) * y >> 8; });
}
constexpr uint32_t IVMultiply(uint32_t a, uint32_t b) { return pixblend_::Standard<IVMultiplyFS, IVMultiply_>(a, b); }

constexpr uint32_t IVScreenFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return 255 - ((255 - x) * (255 - y) >> 8); });
}
constexpr uint32_t IVScreen_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        return 255 - ((255 - (x * alpha >> 8)) * (255 - y) >> 8);
    });
}
constexpr uint32_t IVScreen(uint32_t a, uint32_t b) { return pixblend_::Standard<IVScreenFS, IVScreen_>(a, b); }

// ---- Add and subtract -------------------------------------------------------------------------------
constexpr uint32_t IVAddFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return x + y < 255 ? x + y : 255; });
}
constexpr uint32_t IVAdd_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        const int32_t s = (x * alpha >> 8) + y;
        return s < 255 ? s : 255;
    });
}
constexpr uint32_t IVAdd(uint32_t a, uint32_t b) { return pixblend_::Standard<IVAddFS, IVAdd_>(a, b); }

constexpr uint32_t IVSubFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return y > x ? y - x : 0; });
}
constexpr uint32_t IVSub_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        const int32_t d = y - (x * alpha >> 8);
        return d > 0 ? d : 0;
    });
}
constexpr uint32_t IVSub(uint32_t a, uint32_t b) { return pixblend_::Standard<IVSubFS, IVSub_>(a, b); }

// Normalised: the top counts from mid-grey, so 127 leaves the base nearly as it is.
constexpr uint32_t IVAddNormFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return imchan::Clamp255(x + y - 127); });
}
constexpr uint32_t IVAddNorm_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        return imchan::Clamp255(pixblend_::TowardMid(x, alpha) + y - 127);
    });
}
constexpr uint32_t IVAddNorm(uint32_t a, uint32_t b) { return pixblend_::Standard<IVAddNormFS, IVAddNorm_>(a, b); }

constexpr uint32_t IVSubNormFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return imchan::Clamp255(y - x + 127); });
}
constexpr uint32_t IVSubNorm_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        return imchan::Clamp255(y - pixblend_::TowardMid(x, alpha) + 127);
    });
}
constexpr uint32_t IVSubNorm(uint32_t a, uint32_t b) { return pixblend_::Standard<IVSubNormFS, IVSubNorm_>(a, b); }

// ---- Lighten and darken ------------------------------------------------------------------------------
constexpr uint32_t IVLightenFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return x > y ? x : y; });
}
constexpr uint32_t IVLighten_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        const int32_t lowered = x - (255 - alpha);
        return lowered > y ? lowered : y;
    });
}
constexpr uint32_t IVLighten(uint32_t a, uint32_t b) { return pixblend_::UnlessClear<IVLighten_>(a, b); }

constexpr uint32_t IVDarkenFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return x < y ? x : y; });
}
constexpr uint32_t IVDarken_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        const int32_t raised = x + (255 - alpha);
        return raised < y ? raised : y;
    });
}
constexpr uint32_t IVDarken(uint32_t a, uint32_t b) { return pixblend_::UnlessClear<IVDarken_>(a, b); }

// ---- Procedural (the base decides) and reverse (the top decides) --------------------------------------
constexpr uint32_t IVProceduralFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return pixblend_::Hard(x, y); });
}
constexpr uint32_t IVProcedural_(uint32_t a, uint32_t b)
{
    return pixblend_::TowardFull(a, b, [](int32_t x, int32_t y) { return pixblend_::Hard(x, y); });
}
constexpr uint32_t IVProcedural(uint32_t a, uint32_t b)
{
    return pixblend_::Standard<IVProceduralFS, IVProcedural_>(a, b);
}

constexpr uint32_t IVReverseFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return pixblend_::Hard(y, x); });
}
constexpr uint32_t IVReverse_(uint32_t a, uint32_t b)
{
    return pixblend_::TowardFull(a, b, [](int32_t x, int32_t y) { return pixblend_::Hard(y, x); });
}
constexpr uint32_t IVReverse(uint32_t a, uint32_t b) { return pixblend_::Standard<IVReverseFS, IVReverse_>(a, b); }

// ---- Differences ------------------------------------------------------------------------------------
constexpr uint32_t IVDifferenceFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return pixblend_::Abs(x - y); });
}
constexpr uint32_t IVDifference_(uint32_t a, uint32_t b)
{
    return pixblend_::TowardFull(a, b, [](int32_t x, int32_t y) { return pixblend_::Abs(x - y); });
}
constexpr uint32_t IVDifference(uint32_t a, uint32_t b)
{
    return pixblend_::Standard<IVDifferenceFS, IVDifference_>(a, b);
}

// The difference from the base's negative.
constexpr uint32_t IVDifference2FS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return pixblend_::Abs(x - (255 - y)); });
}
constexpr uint32_t IVDifference2_(uint32_t a, uint32_t b)
{
    return pixblend_::TowardFull(a, b, [](int32_t x, int32_t y) { return pixblend_::Abs(x - (255 - y)); });
}
constexpr uint32_t IVDifference2(uint32_t a, uint32_t b)
{
    return pixblend_::Standard<IVDifference2FS, IVDifference2_>(a, b);
}

constexpr uint32_t IVSimilarityFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return 255 - pixblend_::Abs(x - y); });
}
constexpr uint32_t IVSimilarity_(uint32_t a, uint32_t b)
{
    return pixblend_::TowardFull(a, b, [](int32_t x, int32_t y) { return 255 - pixblend_::Abs(x - y); });
}
constexpr uint32_t IVSimilarity(uint32_t a, uint32_t b)
{
    return pixblend_::Standard<IVSimilarityFS, IVSimilarity_>(a, b);
}

// ---- Extrapolate: the base pushed away from the top --------------------------------------------------
constexpr uint32_t IVExtrapolateFS(uint32_t a, uint32_t b)
{
    return pixblend_::OnBase(a, b, [](int32_t x, int32_t y) { return imchan::Clamp255(2 * y - x); });
}
constexpr uint32_t IVExtrapolate_(uint32_t a, uint32_t b)
{
    const int32_t alpha = int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [alpha](int32_t x, int32_t y) {
        return imchan::Clamp255(y + ((y - x) * alpha >> 8));
    });
}
constexpr uint32_t IVExtrapolate(uint32_t a, uint32_t b) { return pixblend_::UnlessClear<IVExtrapolate_>(a, b); }

// ---- Colour only and luminosity -----------------------------------------------------------------------
// The top's colour moved to the base's luminance (R + 2G + B) / 4.
constexpr uint32_t IVColorOnlyFS(uint32_t a, uint32_t b)
{
    const int32_t d = pixblend_::LumaDelta4(b, a) >> 2;
    return pixblend_::OnBase(a, b, [d](int32_t x, int32_t) { return imchan::Clamp255(x + d); });
}
constexpr uint32_t IVColorOnly_(uint32_t a, uint32_t b)
{
    const int32_t d = pixblend_::LumaDelta4(b, a) >> 2;
    const int32_t clear = 255 - int32_t(pixblend_::AlphaOf(a));
    return pixblend_::OnBase(a, b, [d, clear](int32_t x, int32_t y) {
        const int32_t u = x + d;
        return imchan::Clamp255(u + ((y - u) * clear >> 8));
    });
}
constexpr uint32_t IVColorOnly(uint32_t a, uint32_t b) { return pixblend_::UnlessClear<IVColorOnly_>(a, b); }

// The base's colour moved to the top's luminance.
constexpr uint32_t IVLuminosityFS(uint32_t a, uint32_t b)
{
    const int32_t e = pixblend_::LumaDelta4(a, b) >> 2;
    return pixblend_::OnBase(a, b, [e](int32_t, int32_t y) { return imchan::Clamp255(y + e); });
}
constexpr uint32_t IVLuminosity_(uint32_t a, uint32_t b)
{
    const int32_t e = pixblend_::LumaDelta4(a, b) * int32_t(pixblend_::AlphaOf(a)) >> 10;
    return pixblend_::OnBase(a, b, [e](int32_t, int32_t y) { return imchan::Clamp255(y + e); });
}
constexpr uint32_t IVLuminosity(uint32_t a, uint32_t b) { return pixblend_::UnlessClear<IVLuminosity_>(a, b); }

// ---- Channel masks: the named channels from the top, the others (alpha included) from the base ----
constexpr uint32_t IVRedMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kRed); }
constexpr uint32_t IVRedMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kRed); }
constexpr uint32_t IVRedMask(uint32_t a, uint32_t b) { return IVRedMask_(a, b); }

constexpr uint32_t IVGreenMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kGreen); }
constexpr uint32_t IVGreenMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kGreen); }
constexpr uint32_t IVGreenMask(uint32_t a, uint32_t b) { return IVGreenMask_(a, b); }

constexpr uint32_t IVBlueMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kBlue); }
constexpr uint32_t IVBlueMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kBlue); }
constexpr uint32_t IVBlueMask(uint32_t a, uint32_t b) { return IVBlueMask_(a, b); }

constexpr uint32_t IVCyanMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kCyan); }
constexpr uint32_t IVCyanMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kCyan); }
constexpr uint32_t IVCyanMask(uint32_t a, uint32_t b) { return IVCyanMask_(a, b); }

constexpr uint32_t IVMagentaMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kMagenta); }
constexpr uint32_t IVMagentaMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kMagenta); }
constexpr uint32_t IVMagentaMask(uint32_t a, uint32_t b) { return IVMagentaMask_(a, b); }

constexpr uint32_t IVYellowMaskFS(uint32_t a, uint32_t b) { return pixblend_::MaskCopy(a, b, pixblend_::kYellow); }
constexpr uint32_t IVYellowMask_(uint32_t a, uint32_t b) { return pixblend_::MaskMix(a, b, pixblend_::kYellow); }
constexpr uint32_t IVYellowMask(uint32_t a, uint32_t b) { return IVYellowMask_(a, b); }

// ---- Pixel utilities ------------------------------------------------------------------------------
constexpr uint32_t AlphaByte(uint32_t w) { return imchan::Byte(w, 24); }
constexpr uint32_t RedByte(uint32_t w) { return imchan::Byte(w, 16); }
constexpr uint32_t GreenByte(uint32_t w) { return imchan::Byte(w, 8); }
constexpr uint32_t BlueByte(uint32_t w) { return imchan::Byte(w, 0); }
// Bytes numbered from the top: Byte0 is alpha, Byte3 blue.
constexpr uint32_t Byte0(uint32_t w) { return imchan::Byte(w, 24); }
constexpr uint32_t Byte1(uint32_t w) { return imchan::Byte(w, 16); }
constexpr uint32_t Byte2(uint32_t w) { return imchan::Byte(w, 8); }
constexpr uint32_t Byte3(uint32_t w) { return imchan::Byte(w, 0); }

constexpr uint32_t PixInv_(uint32_t w) { return ~w; }
constexpr uint32_t PixInv(uint32_t w) { return w ^ 0x00FFFFFFu; }
// The low byte of each argument packed as 0x00RRGGBB.
constexpr uint32_t MakeRGB(uint32_t r, uint32_t g, uint32_t b)
{
    return imchan::Pack(0, r & 0xFFu, g & 0xFFu, b & 0xFFu);
}

// Colour x*k >> 8 (k 0..256); alpha 0, or kept by PixMult.
constexpr uint32_t PixMult_(uint32_t w, uint32_t k)
{
    return imchan::EachRGB(w, 0, [k](int32_t x, int32_t) { return int32_t(uint32_t(x) * k >> 8); });
}
constexpr uint32_t PixMult(uint32_t w, uint32_t k) { return (w & pixblend_::kAlpha) | PixMult_(w, k); }

// Colour 255 - ((255 - x)*k >> 8); alpha 255, or kept by PixScreen.
constexpr uint32_t PixScreen(uint32_t w, uint32_t k)
{
    return (w & pixblend_::kAlpha) | imchan::EachRGB(w, 0, [k](int32_t x, int32_t) {
               return int32_t(255u - (uint32_t(255 - x) * k >> 8));
           });
}
constexpr uint32_t PixScreen_(uint32_t w, uint32_t k) { return pixblend_::kAlpha | PixScreen(w, k); }

// Colour (x*k + (255 - k)*128) >> 8, towards mid-grey as k falls (k 0..255); alpha 0, or kept by
// PixFade.
constexpr uint32_t PixFade_(uint32_t w, uint32_t k)
{
    return imchan::EachRGB(w, 0, [k](int32_t x, int32_t) { return int32_t((uint32_t(x) * k + (255u - k) * 128u) >> 8); });
}
constexpr uint32_t PixFade(uint32_t w, uint32_t k) { return (w & pixblend_::kAlpha) | PixFade_(w, k); }

// Only an alpha: b's alpha scaled by a's, (alpha_b * (alpha_a + 1)) >> 8.
constexpr uint32_t AlphaMult(uint32_t a, uint32_t b)
{
    return (pixblend_::AlphaOf(b) * (pixblend_::AlphaOf(a) + 1) >> 8) << 24;
}

// Colour b + floor((a - b)*w / 256), red and blue through mask as one packed word; opaque.
constexpr uint32_t PixelBlend(uint32_t a, uint32_t b, uint32_t w, uint32_t mask)
{
    return pixblend_::kAlpha | imchan::LaneMix(b, a, w, mask) | imchan::Mix(imchan::Byte(b, 8), imchan::Byte(a, 8), w) << 8;
}

// All four channels b + floor((a - b)*w / 256): the even bytes (blue, red) through mask, the odd
// bytes (green, alpha) through mask after a shift by 8.
constexpr uint32_t AlphaBlend(uint32_t a, uint32_t b, uint32_t w, uint32_t mask)
{
    return imchan::LaneMix(b, a, w, mask) | imchan::LaneMix(b >> 8, a >> 8, w, mask) << 8;
}

// A colour and its alpha rebuilt from renderings over black and over white; alpha from the red
// channels.
constexpr uint32_t ExtrMask(uint32_t overBlack, uint32_t overWhite)
{
    return imchan::UnblendPixel(overBlack, overWhite, 16);
}

// colour faded over background (see CImVector::AlphaFade); a partly covered result keeps the
// background's alpha.
constexpr uint32_t IconFade(uint32_t colour, uint32_t background, uint32_t fade)
{
    return imchan::FadeOver(colour, background, fade, true);
}

// Icon pixels with alpha 0xFF take palette[blue byte] as stored; alpha 0xF0..0xFE tints the pixel
// with that entry (0xF0 fully, each further step 16/256 less), opaque; lower alphas stay.
// palette holds 256 entries.
constexpr uint32_t IconColorize(uint32_t pixel, const uint32_t* palette)
{
    const uint32_t alpha = pixblend_::AlphaOf(pixel);
    if (alpha == 0xFF)
        return palette[pixel & 0xFFu];
    if (alpha < 0xF0)
        return pixel;
    return PixelBlend(palette[pixel & 0xFFu], pixel, 4096 - 16 * alpha, 0x00FF00FFu);
}
