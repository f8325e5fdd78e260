// The texture scanners: triangles filled with a texture, optionally perspective-corrected in
// segments of 16 pixels, either modulated by per-vertex lit colours (the RGB scanner, shade mode 6)
// or as the texture alone (shade mode 4). Texture coordinate planes hold u x (width - 1) with 23
// fraction bits and the texel is found at ((U + 2^20) >> 21): the generated coordinates carry a
// factor of 1/4, which the shift takes back. Texels are the nearest, wrapped by power-of-two masks.
#pragma once

#include "plugins/terrainsaver/render/Scanner.h"

#include <cstddef>

class CPB_ScannerTextureRGB : public CPB_ScannerGouraud {
public:
    // The Gouraud scanner's byte flag is the perspective switch (on at construction).
    CPB_ScannerTextureRGB() { flag = 1; }

    void SelectSpanRoutine() override;
    int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo) override;
    void FillColouredTexturedTriangle(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                      const int32_t* indices, const int32_t* uvIndices, int32_t count);
    void FillColouredTexturedFan(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                 const int32_t* indices, const int32_t* uvIndices, int32_t count);
    // Nothing when the same texture comes again; the masks follow the texture.
    void SetScannerTexture(const CPB_PixelDesc* tex);

    // The planes of the first three corners, referred to pixel (0, 0): depth, u and v (and, for
    // perspective spans, u z and v z) in texels, and with colours the three colour planes.
    void SetTexturePlanesRGB(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                             const int32_t* indices, const int32_t* uvIndices);
    void SetTexturePlanes(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                          const int32_t* uvIndices);
    // One row's columns xl <= x < xr with perspective: each 16-pixel segment's end divided
    // exactly when the walk reaches it, the texture coordinates stepped linearly in between.
    void SpansPerspectiveRGB(int32_t y, int32_t xl, int32_t xr);

    // The bound 8-bit texture filtered over 2 x 2 texels at the coordinates (23 fraction bits,
    // no half-texel offset): the base texel wraps, its right and lower neighbours stop at the
    // far edges. 0 .. 252.
    int32_t FetchBilinear8(int32_t u, int32_t v) const
    {
        const CPB_PixelDesc& t = *texture;
        const int32_t c = (u >> 21) & textureWidthMask, r = (v >> 21) & textureHeightMask;
        const int32_t wu = (u >> 19) & 3, wv = (v >> 19) & 3;
        const int32_t c1 = c == textureWidthMask ? c : c + 1, r1 = r == textureHeightMask ? r : r + 1;
        const uint8_t* top = t.firstRow + ptrdiff_t(r) * t.rowStep;
        const uint8_t* bottom = t.firstRow + ptrdiff_t(r1) * t.rowStep;
        const int32_t upper = ((top[c] / 4) * (4 - wu) + (top[c1] / 4) * wu) >> 2;
        const int32_t lower = ((bottom[c] / 4) * (4 - wu) + (bottom[c1] / 4) * wu) >> 2;
        return upper * (4 - wv) + lower * wv;
    }

    int32_t textureWidthMask = 0, textureHeightMask = 0;
    float textureWidthF = 0, textureHeightF = 0;
    float uGradX = 0, uGradY = 0, vGradX = 0, vGradY = 0;  // u x (width - 1) per pixel (affine)
    int32_t uStepX = 0, uStepY = 0, vStepX = 0, vStepY = 0, u0 = 0, v0 = 0;
    float zAt0 = 0, uzAt0 = 0, vzAt0 = 0;                   // perspective planes at pixel (0, 0)
    float uzGradX = 0, uzGradY = 0, vzGradX = 0, vzGradY = 0;
    bool coloured_ = true;  // the spans modulate by the colour planes

protected:
    // The edges, the planes and the band walk of one triangle.
    void FillTriangle_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv, const int32_t* indices,
                       const int32_t* uvIndices);
};

// The texture coordinates at the segment ends of one perspective span of the texture scanner:
// entry 0 the span's start, entry k the end of its k-th segment of 16 pixels.
constexpr int32_t kCPB_SegmentTableSize = 301;
// The most segments one pass of a span fills in (4784 pixels); longer spans take more passes.
constexpr int32_t kCPB_SegmentsPerPass = 299;
extern float segmentU[kCPB_SegmentTableSize];
extern float segmentV[kCPB_SegmentTableSize];

class CPB_ScannerTexture : public CPB_ScannerTextureRGB {
public:
    CPB_ScannerTexture() { coloured_ = false; }

    void SelectSpanRoutine() override {}
    int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo) override;
    void FillTexturedTriangle(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                              const int32_t* uvIndices, int32_t count);
    void FillTexturedFan(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                         const int32_t* uvIndices, int32_t count);
    // One row's columns xl <= x < xr with perspective: every segment end of the span is divided
    // into segmentU and segmentV first, then the pixels are drawn; the same pixels as the
    // coloured scanner's walk.
    void SpansPerspective(int32_t y, int32_t xl, int32_t xr);
};

// The environment picture (256 x 256, 32 bits) looked up by the environment coordinates and
// tinted by one colour through the modulation tables; always affine.
class CPB_ScannerEnv : public CPB_ScannerTexture {
public:
    CPB_ScannerEnv();
    int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo) override;
    // Nothing for no colour; each channel's five bits become the rows of the tables.
    void SetEnvironmentTint(const float* colour);

    int32_t tintRow8[3] = {31 * 256, 16 * 256, 25 * 256};
    int32_t tintRow5[3] = {31 * 64, 16 * 64, 25 * 64};
};
