#pragma once
// Pixels with 16-bit channels: CImVector64 (alpha, red, green, blue) for high-precision work and
// the 16-bit layer-combination modes, and CImVector48, a plain RGB triple. Full intensity is
// 65535; alpha 65535 is opaque. Widening from 8 bits repeats the byte (v * 257), narrowing keeps
// the high byte.

#include "fulcrum/imaging/ImVector.h"

#include <cstdint>
#include <iosfwd>

class CImVector48 {
public:
    constexpr CImVector48() = default;
    // A grey: all three channels set to the value's low 16 bits.
    explicit constexpr CImVector48(uint32_t grey) : r_(uint16_t(grey)), g_(uint16_t(grey)), b_(uint16_t(grey)) {}
    constexpr CImVector48(uint16_t r, uint16_t g, uint16_t b) : r_(r), g_(g), b_(b) {}
    constexpr CImVector48(const CImVector48&) = default;
    constexpr CImVector48& operator=(const CImVector48&) = default;
    constexpr bool operator==(const CImVector48&) const = default;

    constexpr uint16_t R_() const { return r_; }
    constexpr uint16_t G_() const { return g_; }
    constexpr uint16_t B_() const { return b_; }
    constexpr void Get(uint16_t& r, uint16_t& g, uint16_t& b) const
    {
        r = r_;
        g = g_;
        b = b_;
    }
    constexpr void Set(uint16_t r, uint16_t g, uint16_t b)
    {
        r_ = r;
        g_ = g;
        b_ = b;
    }
    constexpr void SetR(uint16_t r) { r_ = r; }
    constexpr void SetG(uint16_t g) { g_ = g; }
    constexpr void SetB(uint16_t b) { b_ = b; }
    // Neg and NegRGB both invert all three channels: there is no alpha.
    constexpr void Neg() { Set(uint16_t(~r_), uint16_t(~g_), uint16_t(~b_)); }
    constexpr void NegRGB() { Neg(); }
    constexpr void NegR() { r_ = uint16_t(~r_); }
    constexpr void NegG() { g_ = uint16_t(~g_); }
    constexpr void NegB() { b_ = uint16_t(~b_); }
    constexpr void Black() { Set(0, 0, 0); }
    constexpr void Zero() { Set(0, 0, 0); }

private:
    uint16_t r_ = 0;
    uint16_t g_ = 0;
    uint16_t b_ = 0;
};

class CImVector64 {
public:
    constexpr CImVector64() = default;
    // Both words set to the same value.
    explicit constexpr CImVector64(uint32_t w) : ar_(w), gb_(w) {}
    constexpr CImVector64(const CImVector& v) { Set(v); }
    constexpr CImVector64(uint32_t ar, uint32_t gb) : ar_(ar), gb_(gb) {}
    // Each value taken to its low 16 bits.
    constexpr CImVector64(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { Set(a, r, g, b); }
    constexpr CImVector64(const CImVector64&) = default;
    constexpr CImVector64& operator=(const CImVector64&) = default;
    constexpr bool operator==(const CImVector64&) const = default;

    // ---- Access ----------------------------------------------------------------------------
    constexpr uint32_t A_() const { return ar_ >> 16; }
    constexpr uint32_t R_() const { return ar_ & 0xFFFFu; }
    constexpr uint32_t G_() const { return gb_ >> 16; }
    constexpr uint32_t B_() const { return gb_ & 0xFFFFu; }
    // alpha << 16 | red, and green << 16 | blue.
    constexpr uint32_t AR_() const { return ar_; }
    constexpr uint32_t GB_() const { return gb_; }
    constexpr void Get(uint32_t& ar, uint32_t& gb) const
    {
        ar = ar_;
        gb = gb_;
    }
    constexpr void Get(uint32_t& r, uint32_t& g, uint32_t& b) const
    {
        r = R_();
        g = G_();
        b = B_();
    }
    constexpr void Get(uint32_t& a, uint32_t& r, uint32_t& g, uint32_t& b) const
    {
        a = A_();
        Get(r, g, b);
    }

    constexpr void Set(uint32_t ar, uint32_t gb)
    {
        ar_ = ar;
        gb_ = gb;
    }
    constexpr void Set(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        SetAR(a, r);
        SetGB(g, b);
    }
    // Widening: each byte, alpha included, repeated into 16 bits.
    constexpr void Set(const CImVector& v) { Set(v.A_() * 257, v.R_() * 257, v.G_() * 257, v.B_() * 257); }
    constexpr void SetA(uint32_t a) { ar_ = (ar_ & 0xFFFFu) | (a & 0xFFFFu) << 16; }
    constexpr void SetR(uint32_t r) { ar_ = (ar_ & 0xFFFF0000u) | (r & 0xFFFFu); }
    constexpr void SetG(uint32_t g) { gb_ = (gb_ & 0xFFFFu) | (g & 0xFFFFu) << 16; }
    constexpr void SetB(uint32_t b) { gb_ = (gb_ & 0xFFFF0000u) | (b & 0xFFFFu); }
    constexpr void SetAR(uint32_t ar) { ar_ = ar; }
    constexpr void SetAR(uint32_t a, uint32_t r) { ar_ = (a & 0xFFFFu) << 16 | (r & 0xFFFFu); }
    constexpr void SetGB(uint32_t gb) { gb_ = gb; }
    constexpr void SetGB(uint32_t g, uint32_t b) { gb_ = (g & 0xFFFFu) << 16 | (b & 0xFFFFu); }
    constexpr void SetRGB(uint32_t r, uint32_t g, uint32_t b)
    {
        SetR(r);
        SetGB(g, b);
    }

    constexpr void Neg()
    {
        ar_ = ~ar_;
        gb_ = ~gb_;
    }
    constexpr void NegRGB()
    {
        ar_ ^= 0xFFFFu;
        gb_ = ~gb_;
    }
    constexpr void NegA() { ar_ ^= 0xFFFF0000u; }
    constexpr void NegR() { ar_ ^= 0xFFFFu; }
    constexpr void NegG() { gb_ ^= 0xFFFF0000u; }
    constexpr void NegB() { gb_ ^= 0xFFFFu; }
    // Opaque black.
    constexpr void Black() { Set(0xFFFF0000u, 0); }
    constexpr void Zero() { Set(0, 0); }

    // Narrowing: each channel keeps its high byte.
    constexpr operator CImVector() const
    {
        return CImVector(imchan::Pack(A_() >> 8, R_() >> 8, G_() >> 8, B_() >> 8));
    }

    // Replaces the colour by four 16-bit ink complements (1 - magenta in red, 1 - cyan in alpha,
    // 1 - yellow in green, 1 - black in blue), interpolated over the corners of the RGB cube.
    void CvtToCMYK();

    // ---- 16-bit layer modes ------------------------------------------------------------------
    // Each reads top and base and writes out, which may be either of them. A is the top's alpha;
    // out keeps the base's alpha unless a mode says otherwise. The run forms apply the pixel form
    // to each index of count pixels.
    using GlueProc = void (*)(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);

    // Every out pixel becomes opaque black.
    static void None(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // (t + b) >> 1 on all four channels.
    static void Blend(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Blend(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // min(65535, b + t*A >> 16).
    static void Add(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Add(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // max(0, b - t*A >> 16).
    static void Subtract(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Subtract(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // b*t' >> 16, the top lifted towards white where it is transparent.
    static void Multiply(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Multiply(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Screen(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Screen(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Lighten(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Lighten(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Darken(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Darken(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // Twice the product below the base's middle, twice the screen above it; weighted by A.
    static void Procedural(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Procedural(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // As Procedural with the top deciding.
    static void Reverse(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Reverse(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Difference(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Difference(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Similarity(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Similarity(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    static void Difference2(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Difference2(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // Alpha compositing of the top over the base.
    static void Overlay(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void Overlay(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);
    // The top's colour over the base, weighted by A; the base's alpha.
    static void BlendInto(const CImVector64* top, const CImVector64* base, CImVector64* out);
    static void BlendInto(const CImVector64* top, const CImVector64* base, CImVector64* out, int32_t count);

    // The run form of a mode by its code (1 None .. 15 BlendInto); null for any other code.
    static GlueProc GlueFn(int32_t code);
    static constexpr int32_t NumGlueFns() { return 16; }

private:
    uint32_t ar_ = 0; // alpha << 16 | red
    uint32_t gb_ = 0; // green << 16 | blue
};

static_assert(sizeof(CImVector64) == 8, "two 32-bit words");

std::ostream& operator<<(std::ostream& os, const CImVector48& v);
std::ostream& operator<<(std::ostream& os, const CImVector64& v);
