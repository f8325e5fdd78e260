#pragma once
// CFrImNavigator: an image navigator that reads its rectangle at fractional positions, the
// sampler of picture textures and environment images. Positions are fractions u, v (0 to 1
// across the rectangle) or pixel coordinates turned into them; each sampler picks an edge rule:
//   S  soft      wraps around; u in [0, 1) spans the W pixels (the image tiles seamlessly)
//   H  hard      wraps around; u spans W - 1 pixels, u = 0 on the first pixel and u near 1 on
//                the last (edge to edge)
//   R            clamped to the rectangle; the edge pixels extend outwards
//   C            outside the rectangle the constant colour (opaque black unless set); the
//                bilinear forms are CS (each of the four pixels outside is replaced by it) and
//                CH (any of the four outside gives it whole)
// p, the period, is 1 in every use.
//
// The 32-bit bilinear results blend colour only (alpha 0); the 64-bit ones keep all four
// channels in 1/256 steps of the 8-bit scale. Nearest samplers return the pixel as it is.
//
// Whatever the position (beyond the rectangle, not a number, a period other than 1), no
// sampler reads outside the rectangle: wrapping rules wrap, the others clamp or fall back to
// the constant colour; a navigator that holds nothing gives the constant colour.

#include "fulcrum/imaging/ImVector64.h"
#include "fulcrum/imaging/Image.h"

#include <cstdint>

class CFrImNavigator : public CImNavigator {
public:
    CFrImNavigator(CImage* image, const CiRect* area = nullptr, bool changed = false, bool write = false,
                   CHolder::ErrorProcT errorProc = nullptr);

    // ---- Position and constant colour ------------------------------------------------------
    float PosU() const { return u_; }
    float PosV() const { return v_; }
    void GoAbsU(float u) { u_ = u; }
    void GoAbsV(float v) { v_ = v; }
    void GoRelU(float du) { u_ += du; }
    void GoRelV(float dv) { v_ += dv; }
    const CImVector& ConstantIV() const { return constant_; }
    void SetConstantIV(const CImVector& colour) { constant_ = colour; }

    // ---- Mapping to pixel units and back ---------------------------------------------------
    float MapUSoft(float u, float p) const { return norm_(u, p) * softU_; }
    float MapVSoft(float v, float p) const { return norm_(v, p) * softV_; }
    float MapUHard(float u, float p) const { return norm_(u, p) * hardU_; }
    float MapVHard(float v, float p) const { return norm_(v, p) * hardV_; }
    float MapUSoft_f(float u) const { return u * softU_; }
    float MapVSoft_f(float v) const { return v * softV_; }
    float MapUHard_f(float u) const { return u * hardU_; }
    float MapVHard_f(float v) const { return v * hardV_; }
    float MapXSoft(int32_t x, float p) const { return norm_(float(x) * softInvX_, p); }
    float MapYSoft(int32_t y, float p) const { return norm_(float(y) * softInvY_, p); }
    float MapXHard(int32_t x, float p) const { return norm_(float(x) * hardInvX_, p); }
    float MapYHard(int32_t y, float p) const { return norm_(float(y) * hardInvY_, p); }
    float MapXSoft_f(int32_t x) const { return float(x) * softInvX_; }
    float MapYSoft_f(int32_t y) const { return float(y) * softInvY_; }
    float MapXHard_f(int32_t x) const { return float(x) * hardInvX_; }
    float MapYHard_f(int32_t y) const { return float(y) * hardInvY_; }

    // ---- Nearest samplers (data: the rectangle's first pixel, normally B_(); rowBytes: R_())
    void NearestS_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void NearestR_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void NearestC_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void NearestS_(CImVector* out, const char* data, uint32_t rowBytes, float p) const
    {
        NearestS_(out, u_, v_, data, rowBytes, p);
    }
    void NearestR_(CImVector* out, const char* data, uint32_t rowBytes, float p) const
    {
        NearestR_(out, u_, v_, data, rowBytes, p);
    }
    void NearestC_(CImVector* out, const char* data, uint32_t rowBytes, float p) const
    {
        NearestC_(out, u_, v_, data, rowBytes, p);
    }

    // ---- Bilinear samplers (FrImLinear.cpp) ------------------------------------------------
    void LinearS_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearH_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearR_(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearCS(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearCH(CImVector* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearS_(CImVector64* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearH_(CImVector64* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearR_(CImVector64* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearCS(CImVector64* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    void LinearCH(CImVector64* out, float u, float v, const char* data, uint32_t rowBytes, float p) const;
    template <class Out>
    void LinearS_(Out* out, const char* data, uint32_t rowBytes, float p) const
    {
        LinearS_(out, u_, v_, data, rowBytes, p);
    }
    template <class Out>
    void LinearH_(Out* out, const char* data, uint32_t rowBytes, float p) const
    {
        LinearH_(out, u_, v_, data, rowBytes, p);
    }
    template <class Out>
    void LinearR_(Out* out, const char* data, uint32_t rowBytes, float p) const
    {
        LinearR_(out, u_, v_, data, rowBytes, p);
    }
    template <class Out>
    void LinearCS(Out* out, const char* data, uint32_t rowBytes, float p) const
    {
        LinearCS(out, u_, v_, data, rowBytes, p);
    }
    template <class Out>
    void LinearCH(Out* out, const char* data, uint32_t rowBytes, float p) const
    {
        LinearCH(out, u_, v_, data, rowBytes, p);
    }

protected:
    // ---- Number routines (trunc: towards zero; values beyond 32 bits saturate) -------------
    static uint32_t uint32_(float x);
    // trunc(x) for x >= 0, else trunc(x - p): the floor for p = 1 and non-integral x.
    static int32_t flor_(float x, float p);
    // x - trunc(x), keeping the sign of x.
    static float frem_(float x);
    // x wrapped into [0, p): for p = 1 the fractional part, never 1 itself.
    static float norm_(float x, float p);

    // ---- Four-pixel blends at (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) ---------------
    void BlendS_(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendH_(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendR_(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendCS(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendCH(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendS_(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendH_(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendR_(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendCS(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    void BlendCH(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                 uint32_t stride) const;
    // All four channels: rows blended across by wx (its low 24 bits), then down by wy, in
    // 1/256 steps of the 8-bit scale.
    void blend4_(CImVector64* out, const CImVector* p00, const CImVector* p10, const CImVector* p01,
                 const CImVector* p11, uint32_t wx, uint32_t wy) const;

private:
    // trunc(x) saturated to the 64-bit range; 0 for not-a-number.
    static int64_t Trunc_(double x)
    {
        if (!(x == x))
            return 0;
        if (x >= 9.0e18)
            return int64_t(9.0e18);
        if (x <= -9.0e18)
            return -int64_t(9.0e18);
        return int64_t(x);
    }
    // v wrapped into 0 .. n - 1 (n > 0).
    static int64_t Wrap_(int64_t v, int64_t n)
    {
        const int64_t r = v % n;
        return r < 0 ? r + n : r;
    }
    static int64_t Clamp_(int64_t v, int64_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    static const CImVector* Pixel_(const char* data, uint32_t rowBytes, int64_t x, int64_t y)
    {
        return reinterpret_cast<const CImVector*>(data + y * int64_t(rowBytes) + x * 4);
    }

    enum EEdge_ { kWrap_, kInside_, kClamp_, kEachConstant_, kAllConstant_ };
    template <EEdge_ edge, class Out>
    void Blend_(Out* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base, uint32_t stride) const;
    void Finish_(CImVector* out, const CImVector* p00, const CImVector* p10, const CImVector* p01,
                 const CImVector* p11, uint32_t wx, uint32_t wy) const;
    void Finish_(CImVector64* out, const CImVector* p00, const CImVector* p10, const CImVector* p01,
                 const CImVector* p11, uint32_t wx, uint32_t wy) const
    {
        blend4_(out, p00, p10, p01, p11, wx, wy);
    }
    static void Constant_(CImVector* out, const CImVector& c) { *out = c; }
    static void Constant_(CImVector64* out, const CImVector& c) { *out = CImVector64(c); }

    float u_ = 0;
    float v_ = 0;
    float softU_;
    float softV_;
    float softInvX_;
    float softInvY_;
    float hardU_;
    float hardV_;
    float hardInvX_;
    float hardInvY_;
    CImVector constant_{0xFF000000u};
};
