#pragma once
// CImVector: the 32-bit pixel 0xAARRGGBB of every image and of every stored colour. In memory the
// bytes lie B, G, R, A. Alpha 255 is opaque. All arithmetic is exact integer arithmetic whose
// rounding is part of the contract; the operations that take a weight w use it in 1/256 (0 none,
// 256 all; 255 stops one step short of the target for large differences).

#include "fulcrum/imaging/ChannelMath.h"

#include <cstdint>
#include <iosfwd>

class CImVector {
public:
    constexpr CImVector() = default;
    constexpr CImVector(uint32_t w) : word_(w) {}
    constexpr CImVector(uint8_t a, uint8_t r, uint8_t g, uint8_t b) : word_(MakeARGB(a, r, g, b)) {}
    // Alpha 0.
    constexpr CImVector(uint8_t r, uint8_t g, uint8_t b) : word_(MakeRGB(r, g, b)) {}
    explicit constexpr CImVector(const CImVector* v) : word_(v->word_) {}
    constexpr CImVector(const CImVector&) = default;
    constexpr CImVector& operator=(const CImVector&) = default;
    constexpr CImVector& operator=(uint32_t w)
    {
        word_ = w;
        return *this;
    }

    constexpr bool operator==(const CImVector& v) const { return word_ == v.word_; }
    constexpr bool operator==(uint32_t w) const { return word_ == w; }

    // ---- Packing and reading plain words --------------------------------------------------
    static constexpr uint32_t MakeARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
    {
        return imchan::Pack(a, r, g, b);
    }
    static constexpr uint32_t MakeRGB(uint8_t r, uint8_t g, uint8_t b) { return imchan::Pack(0, r, g, b); }
    static constexpr uint32_t A_(uint32_t w) { return w >> 24; }
    static constexpr uint32_t R_(uint32_t w) { return imchan::Byte(w, 16); }
    static constexpr uint32_t G_(uint32_t w) { return imchan::Byte(w, 8); }
    static constexpr uint32_t B_(uint32_t w) { return imchan::Byte(w, 0); }
    static constexpr void Get_(uint32_t w, uint32_t& r, uint32_t& g, uint32_t& b)
    {
        r = R_(w);
        g = G_(w);
        b = B_(w);
    }
    static constexpr void Get_(uint32_t w, uint32_t& a, uint32_t& r, uint32_t& g, uint32_t& b)
    {
        a = A_(w);
        Get_(w, r, g, b);
    }

    // Windows colour references are 0x00BBGGRR: red and blue trade places, alpha is dropped.
    static constexpr CImVector From(uint32_t colorref)
    {
        return CImVector(MakeRGB(uint8_t(colorref), uint8_t(colorref >> 8), uint8_t(colorref >> 16)));
    }
    constexpr uint32_t To() const { return B_() << 16 | G_() << 8 | R_(); }

    // ---- Access ----------------------------------------------------------------------------
    constexpr uint32_t* IV_() { return &word_; }
    constexpr const uint32_t* IV_() const { return &word_; }
    constexpr uint32_t Get() const { return word_; }
    constexpr uint32_t GetRGB() const { return word_ & 0xFFFFFFu; }
    constexpr operator uint32_t() const { return word_; }
    constexpr uint32_t A_() const { return A_(word_); }
    constexpr uint32_t R_() const { return R_(word_); }
    constexpr uint32_t G_() const { return G_(word_); }
    constexpr uint32_t B_() const { return B_(word_); }
    constexpr void Get(uint32_t& a, uint32_t& r, uint32_t& g, uint32_t& b) const { Get_(word_, a, r, g, b); }
    constexpr void Get(uint32_t& r, uint32_t& g, uint32_t& b) const { Get_(word_, r, g, b); }

    constexpr void SetA(uint8_t a) { word_ = SetC_(a, 0x00FFFFFFu, 24); }
    constexpr void SetR(uint8_t r) { word_ = SetC_(r, 0xFF00FFFFu, 16); }
    constexpr void SetG(uint8_t g) { word_ = SetC_(g, 0xFFFF00FFu, 8); }
    constexpr void SetB(uint8_t b) { word_ = SetC_(b, 0xFFFFFF00u, 0); }
    constexpr void Set(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { word_ = MakeARGB(a, r, g, b); }
    // Alpha becomes 0.
    constexpr void Set(uint8_t r, uint8_t g, uint8_t b) { word_ = MakeRGB(r, g, b); }
    constexpr void Set(const CImVector& v) { word_ = v.word_; }
    constexpr void Set(uint32_t w) { word_ = w; }
    // The colour bytes are replaced, alpha kept.
    constexpr void SetRGB(uint8_t r, uint8_t g, uint8_t b) { SetRGB(MakeRGB(r, g, b)); }
    constexpr void SetRGB(const CImVector& v) { SetRGB(v.word_); }
    constexpr void SetRGB(uint32_t w) { word_ = (word_ & 0xFF000000u) | (w & 0xFFFFFFu); }

    // ---- Negation ----------------------------------------------------------------------------
    static constexpr uint32_t Neg(uint32_t w) { return ~w; }
    static constexpr uint32_t NegRGB(uint32_t w) { return w ^ 0x00FFFFFFu; }
    static constexpr uint32_t NegA(uint32_t w) { return w ^ 0xFF000000u; }
    static constexpr uint32_t NegR(uint32_t w) { return w ^ 0x00FF0000u; }
    static constexpr uint32_t NegG(uint32_t w) { return w ^ 0x0000FF00u; }
    static constexpr uint32_t NegB(uint32_t w) { return w ^ 0x000000FFu; }
    constexpr void Neg() { word_ = Neg(word_); }
    constexpr void NegRGB() { word_ = NegRGB(word_); }
    constexpr void NegA() { word_ = NegA(word_); }
    constexpr void NegR() { word_ = NegR(word_); }
    constexpr void NegG() { word_ = NegG(word_); }
    constexpr void NegB() { word_ = NegB(word_); }
    // The colour inverted; the object is left as it is.
    constexpr CImVector operator~() const { return CImVector(NegRGB(word_)); }

    // ---- Grey --------------------------------------------------------------------------------
    static constexpr uint32_t Gray(uint32_t w) { return (77 * R_(w) + 151 * G_(w) + 28 * B_(w)) >> 8; }
    static constexpr uint32_t Desaturate(uint32_t w)
    {
        const uint32_t g = Gray(w);
        return (w & 0xFF000000u) | g << 16 | g << 8 | g;
    }
    constexpr uint32_t Gray() const { return Gray(word_); }
    constexpr void Desaturate() { word_ = Desaturate(word_); }

    // ---- Scaling and multiplying (k in 1/256) ------------------------------------------------
    // Colour x*k >> 8, alpha 0.
    constexpr void Scale(uint32_t k) { word_ = MapRGB_(0, [k](uint32_t x) { return ScaleC(x, k); }); }
    // Colour x*k >> 8, alpha kept.
    constexpr void ScaleRGB(uint32_t k) { word_ = MapRGB_(word_, [k](uint32_t x) { return ScaleC(x, k); }); }
    // Colour x*k >> 8, or 255 where that reaches 256; alpha kept.
    constexpr void ScaleClamp(uint32_t k)
    {
        word_ = MapRGB_(word_, [k](uint32_t x) { return ScaleClampC(x, k); });
    }
    // Colour (x*k + 255) >> 8, alpha 0.
    constexpr void Scale255(uint32_t k) { word_ = MapRGB_(0, [k](uint32_t x) { return ScaleC255(x, k); }); }
    // Colour (x*k + 255) >> 8, alpha kept.
    constexpr void Scale255RGB(uint32_t k)
    {
        word_ = MapRGB_(word_, [k](uint32_t x) { return ScaleC255(x, k); });
    }
    // Colour (x*v + 255) >> 8 with v the other pixel's channel, alpha 0.
    constexpr void Multiply(uint32_t v) { word_ = Multiplied_(v); }
    constexpr void Multiply(const CImVector* v) { Multiply(v->word_); }
    // Colour (x*v + 255) >> 8, alpha kept.
    constexpr void MultiplyRGB(uint32_t v) { word_ = (word_ & 0xFF000000u) | Multiplied_(v); }
    constexpr void MultiplyRGB(const CImVector* v) { MultiplyRGB(v->word_); }

    // ---- Weighted blends towards v ------------------------------------------------------------
    // Colour x + floor((v - x)*w / 256), alpha 0.
    constexpr void Blend(uint32_t w, uint32_t v) { word_ = BlendedRGB_(w, v); }
    constexpr void Blend(uint32_t w, const CImVector* v) { Blend(w, v->word_); }
    // As Blend, alpha kept.
    constexpr void BlendRGB(uint32_t w, uint32_t v) { word_ = (word_ & 0xFF000000u) | BlendedRGB_(w, v); }
    constexpr void BlendRGB(uint32_t w, const CImVector* v) { BlendRGB(w, v->word_); }
    // As Blend, alpha blended the same way.
    constexpr void BlendARGB(uint32_t w, uint32_t v)
    {
        word_ = imchan::Mix(A_(), A_(v), w) << 24 | BlendedRGB_(w, v);
    }
    constexpr void BlendARGB(uint32_t w, const CImVector* v) { BlendARGB(w, v->word_); }
    // As Blend, except that 0 leaves the pixel and 255 copies v whole, alpha included.
    constexpr void Blend255(uint32_t w, uint32_t v)
    {
        if (w == 0)
            return;
        word_ = w == 255 ? v : BlendedRGB_(w, v);
    }
    constexpr void Blend255(uint32_t w, const CImVector* v) { Blend255(w, v->word_); }
    // As BlendRGB, except that 0 leaves the pixel and 255 copies v's colour; alpha kept.
    constexpr void Blend255RGB(uint32_t w, uint32_t v)
    {
        if (w == 0)
            return;
        word_ = (word_ & 0xFF000000u) | (w == 255 ? v & 0xFFFFFFu : BlendedRGB_(w, v));
    }
    constexpr void Blend255RGB(uint32_t w, const CImVector* v) { Blend255RGB(w, v->word_); }
    // Blend255 / Blend255RGB weighted by v's own alpha.
    constexpr void Blend(uint32_t v) { Blend255(A_(v), v); }
    constexpr void Blend(const CImVector* v) { Blend(v->word_); }
    constexpr void BlendRGB(uint32_t v) { Blend255RGB(A_(v), v); }
    constexpr void BlendRGB(const CImVector* v) { BlendRGB(v->word_); }

    // Blends through 5-6-5 words: the packed words are interpolated as whole integers, so
    // borrows cross the field borders; the fields are widened back by repeating their top bits.
    // Alpha 0.
    constexpr void Blend16bit(uint32_t w, uint32_t v)
    {
        const uint32_t p = Pack565_(word_);
        const uint32_t q = (p + uint32_t(int32_t((Pack565_(v) - p) * w) >> 8)) & 0xFFFFu;
        const uint32_t r = q >> 11, g = (q >> 5) & 0x3Fu, b = q & 0x1Fu;
        word_ = imchan::Pack(0, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
    }
    constexpr void Blend16bit(uint32_t w, const CImVector* v) { Blend16bit(w, v->word_); }

    // Fixed mixes of this (x) and v in eighths, on all four bytes; each term is a floored byte
    // division by a power of two, and no byte's sum can carry into the next.
    constexpr void Blend12(uint32_t v) { word_ = word_ - Div8_(word_) + Div8_(v); }
    constexpr void Blend25(uint32_t v) { word_ = Div4_(v) + Div4_(word_) + Div2_(word_); }
    constexpr void Blend37(uint32_t v) { word_ = Div8_(v) + Div4_(v) + Div8_(word_) + Div2_(word_); }
    constexpr void Blend50(uint32_t v) { word_ = Div2_(v) + Div2_(word_); }
    constexpr void Blend62(uint32_t v) { word_ = Div8_(v) + Div2_(v) + Div8_(word_) + Div4_(word_); }
    constexpr void Blend75(uint32_t v) { word_ = Div4_(word_) + Div4_(v) + Div2_(v); }
    constexpr void Blend87(uint32_t v) { word_ = Div8_(word_) + v - Div8_(v); }

    // colour faded over background by fade: with t = alpha(colour) + fade - 256, t outside
    // 0..255 gives the background unchanged, t = 255 the colour scaled by fade (c*fade >> 8) and
    // opaque, and otherwise the scaled colour blended over the background by t, with alpha t.
    constexpr void AlphaFade(uint32_t fade, uint32_t background, uint32_t colour)
    {
        word_ = imchan::FadeOver(colour, background, fade, false);
    }

    // Rebuilds a colour and its coverage from two renderings of one layer, over black and over
    // white; the alpha comes from the blue channels.
    constexpr void Compose(uint32_t overBlack, uint32_t overWhite)
    {
        word_ = imchan::UnblendPixel(overBlack, overWhite, 0);
    }

protected:
    static constexpr uint32_t ScaleC(uint32_t a, uint32_t b) { return a * b >> 8; }
    static constexpr uint32_t ScaleClampC(uint32_t a, uint32_t b)
    {
        const uint64_t p = uint64_t(a) * b;
        return p < 0x10000u ? uint32_t(p >> 8) : 255u;
    }
    static constexpr uint32_t ScaleC255(uint32_t a, uint32_t b) { return (a * b + 255) >> 8; }
    // y + (w*(x - y) >> 8): y moved towards x.
    static constexpr uint32_t BlendC(uint32_t w, uint32_t x, uint32_t y) { return imchan::Mix(y, x, w); }
    constexpr uint32_t SetC_(uint32_t value, uint32_t mask, int shift) const
    {
        return (word_ & mask) | value << shift;
    }

private:
    // The colour bytes of alpha | f(channel) for each channel, f's low byte kept.
    template <class F>
    constexpr uint32_t MapRGB_(uint32_t alphaFrom, F f) const
    {
        return (alphaFrom & 0xFF000000u) | imchan::EachRGB(word_, 0, [f](int32_t x, int32_t) {
                   return int32_t(f(uint32_t(x)));
               });
    }
    constexpr uint32_t Multiplied_(uint32_t v) const
    {
        return imchan::EachRGB(word_, v, [](int32_t x, int32_t y) { return int32_t(ScaleC255(x, y)); });
    }
    constexpr uint32_t BlendedRGB_(uint32_t w, uint32_t v) const
    {
        return imchan::EachRGB(word_, v, [w](int32_t x, int32_t y) { return int32_t(BlendC(w, y, x)); });
    }
    static constexpr uint32_t Pack565_(uint32_t w) { return (R_(w) >> 3) << 11 | (G_(w) >> 2) << 5 | B_(w) >> 3; }
    static constexpr uint32_t Div2_(uint32_t w) { return (w >> 1) & 0x7F7F7F7Fu; }
    static constexpr uint32_t Div4_(uint32_t w) { return (w >> 2) & 0x3F3F3F3Fu; }
    static constexpr uint32_t Div8_(uint32_t w) { return (w >> 3) & 0x1F1F1F1Fu; }

    uint32_t word_ = 0;
};

static_assert(sizeof(CImVector) == 4, "images are arrays of 32-bit pixels");

std::ostream& operator<<(std::ostream& os, const CImVector& v);
