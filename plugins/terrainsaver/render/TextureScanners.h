// The texture scanners: triangles filled with a texture, optionally perspective-corrected in
// segments of 16 pixels, either modulated by per-vertex lit colours (the RGB scanner, shade mode 6)
// or as the texture alone (shade mode 4). Texture coordinate planes hold u x (width - 1) with 23
// fraction bits and the texel is found at ((U + 2^20) >> 21): the generated coordinates carry a
// factor of 1/4, which the shift takes back. Texels are the nearest, wrapped by power-of-two masks.
#pragma once

#include "plugins/terrainsaver/render/Scanner.h"

class CPB_ScannerTextureRGB : public CPB_ScannerGouraud {
public:
    CPB_ScannerTextureRGB() { flag = 1; }

    void SelectSpanRoutine() override;
    int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo) override;
    void FillColouredTexturedTriangle(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                      const int32_t* indices, const int32_t* uvIndices, int32_t count);
    void FillColouredTexturedFan(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                 const int32_t* indices, const int32_t* uvIndices, int32_t count);
    // Nothing when the same texture comes again; the masks follow the texture.
    void SetScannerTexture(const CPB_PixelDesc* tex);

    int32_t widthMask = 0, heightMask = 0;
    float widthF = 0, heightF = 0;
    float uGradX = 0, uGradY = 0, vGradX = 0, vGradY = 0;  // u x (width - 1) per pixel (affine)
    int32_t uStepX = 0, uStepY = 0, vStepX = 0, vStepY = 0, u0 = 0, v0 = 0;
    float zAt0 = 0, uzAt0 = 0, vzAt0 = 0;                   // perspective planes at pixel (0, 0)
    float uzGradX = 0, uzGradY = 0, vzGradX = 0, vzGradY = 0;
    bool coloured_ = true;  // the spans modulate by the colour planes

protected:
    // The edges, the planes and the band walk of one triangle; false when nothing is drawn.
    void FillTriangle_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv, const int32_t* indices,
                       const int32_t* uvIndices);
    void SetTexturePlanes_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                           const int32_t* indices, const int32_t* uvIndices);
};

class CPB_ScannerTexture : public CPB_ScannerTextureRGB {
public:
    CPB_ScannerTexture() { coloured_ = false; }

    void SelectSpanRoutine() override {}
    void FillTexturedTriangle(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                              const int32_t* uvIndices, int32_t count);
    void FillTexturedFan(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                         const int32_t* uvIndices, int32_t count);
};
