#pragma once
// mmx64: the inner loops of image resampling and warping, and the process-wide switch between
// the two result sets of the blend kernels (see ImageMMX.h). Each public kernel picks its
// grouped form (name ending MMX_) or its plain form (name ending CPP_) by the switch; the
// sampling kernels give the same pixels either way, LiquidBlend does not (the grouped form
// works on displacements reduced to 1/4 pixel).
//
// Sampling kernels read the 2x2 block at (column, row): the pixel, its right neighbour and the
// two below them. A neighbour whose weight is 0 does not change the result and is not read,
// so a sample that falls exactly on the last column or row stays inside the source.

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class mmx64 {
public:
    mmx64() = default;
    mmx64(uint32_t hi, uint32_t lo) { Set(hi, lo); }
    mmx64(const mmx64&) = default;
    mmx64& operator=(const mmx64&) = default;

    uint32_t Lo() const { return lo_; }
    uint32_t Hi() const { return hi_; }

    // ---- The switch --------------------------------------------------------------------------
    // Whether the processor offers the grouped forms (decided once at load).
    static bool HasMMX_();
    static bool HasMMX() { return hasmmx != 0; }
    static void DisableMMX() { hasmmx = 0; }
    // Cannot turn the grouped forms on where the processor lacks them.
    static void EnableMMX() { hasmmx = hasmmx_; }
    // Ends a run of kernels before floating-point work. The grouped forms here keep nothing in
    // the floating-point registers, so there is nothing to empty.
    static void EMMS() {}
    static uint32_t AlphaBlend(CImVector*, uint32_t, uint32_t, uint32_t) { return 0; }

    static uint8_t hasmmx_;
    static uint8_t hasmmx;
    // Exported for callers of old; no kernel uses them.
    static uint32_t* regmem;
    static mmx64* mmx;

    // ---- Kernels -----------------------------------------------------------------------------
    // count pixels along two rows: pixel i samples column (x + i*dx) >> 16 with the weight
    // ((x + i*dx) >> 8) & 255 across and fy down (x, dx in 16.16).
    static void BiLine(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                       CImVector* out, uint32_t count);
    // n + 1 pixels along a slanted line: pixel i samples column u_i >> 12, row v_i >> 12 with
    // the weights (u_i >> 4) & 255 and (v_i >> 4) & 255, u_i = u + i*du (u, v in 20.12).
    static void TransLine(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                          uint32_t du, uint32_t dv, uint32_t n);
    // As TransLine, each sample laid over the pixel already in out by its own alpha.
    static void TransLineBlend(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                               uint32_t du, uint32_t dv, uint32_t n);
    // One 4x4 tile of a warped image: stride pixels per row for out and source, the tile at
    // (4 tileColumn, 4 tileRow), its corners displaced by the (x, y) pairs of the corner grid
    // (1/256 pixel; gridStride entries from one grid row to the next).
    static void LiquidTileAAI(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                              uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride);
    // out[i] = the weighted sum of v1[i] .. v4[i], weights in 1/256.
    static void LiquidBlend(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3, const C2iVector* v4,
                            C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d, uint32_t count);

    static void BiLineCPP_(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                           CImVector* out, uint32_t count);
    static void BiLineMMX_(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                           CImVector* out, uint32_t count);
    static void TransLineCPP_(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                              uint32_t du, uint32_t dv, uint32_t n);
    static void TransLineMMX_(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                              uint32_t du, uint32_t dv, uint32_t n);
    static void LiquidTileAAICPP_(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                                  uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride);
    static void LiquidTileAAIMMX_(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                                  uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride);
    // (a v1 + b v2 + c v3 + d v4) >> 8.
    static void LiquidBlendCPP_(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3,
                                const C2iVector* v4, C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d,
                                uint32_t count);
    // Each component first reduced to a signed 16-bit v >> 6, the weights to signed 16 bits;
    // (a v1' + b v2' + c v3' + d v4') >> 2.
    static void LiquidBlendMMX_(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3,
                                const C2iVector* v4, C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d,
                                uint32_t count);

    // The bilinear sample of the block at p00 (right neighbour p00 + 1, the row below rowBytes
    // further), all four channels: each row blended across by fx, then the rows by fy, each blend
    // x + floor((y - x) * w / 256).
    static CImVector Bilinear(const CImVector* p00, uint32_t rowBytes, uint32_t fx, uint32_t fy);

protected:
    void Set(uint32_t hi, uint32_t lo)
    {
        lo_ = lo;
        hi_ = hi;
    }

private:
    uint32_t lo_;
    uint32_t hi_;
};

static_assert(sizeof(mmx64) == 8, "an mmx64 is one 64-bit register");
