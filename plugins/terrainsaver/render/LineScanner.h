// The line scanner of the preview renderer: dots, plain screen lines, depth-tested lines in one
// colour and lines shaded by vertex colours or a texture, written straight into the context's
// 16- or 32-bit target, optionally antialiased. It reads the depth buffer and writes it only for
// dots.
#pragma once

#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstdint>

class CPB_LineScanner {
public:
    CPB_LineScanner();
    CPB_LineScanner(const CPB_LineScanner&) = delete;
    CPB_LineScanner& operator=(const CPB_LineScanner&) = delete;
    virtual ~CPB_LineScanner() = default;

    virtual void DrawTexturedLine(const CPB_Point3d* points, const CPB_Point2d* uv, int32_t i, int32_t j);
    virtual void DrawShadedLine(const CPB_Point3d* points, const CPB_Point3d* colours, int32_t i, int32_t j);
    // In the current colour; without a depth buffer it is a screen line.
    virtual void DrawDepthLine(const CPB_Point3d* points, int32_t i, int32_t j);
    virtual void DrawScreenLine(float x0, float y0, float x1, float y1);
    virtual void DrawDot(const CPB_Point3d* points, int32_t i);
    virtual void DrawDotNoDepth(float x, float y);

    uint8_t smooth = 1;
    uint32_t colour = 0;  // 0x00RRGGBB
    uint8_t coverage8[257] = {};
    uint8_t coverage5[33] = {};
    int32_t halfWidth = 0;
    int32_t firstEdge = 0;
    int32_t channel[3] = {};
    int32_t channelStep[3] = {};
    int32_t depth = 0, depthStep = 0;
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    const CPB_PixelDesc* target = nullptr;
    const int32_t* depthBuffer = nullptr;
    int32_t depthOffset = 0;
    int32_t intensity = -1;
    const CPB_PixelDesc* texture = nullptr;
    int32_t textureWidthMask = 0, textureHeightMask = 0;

    // The dot at (x, y) with a depth value, tested when a depth buffer is given.
    void PlotDot(float x, float y, float z, bool withDepth);
    // Outcode clipping of two endpoints (x, y, then 0, 1 or 4 attributes interpolated with the
    // moved coordinate): the clip rectangle widened by a pixel, the target rectangle inset by a
    // pixel, and the clip rectangle itself. False when nothing is left.
    bool ClipLine(float* a, float* b) const;
    bool ClipDepthLine(float* a, float* b) const;
    bool ClipShadedLine(float* a, float* b) const;
    // A 32-bit texel in the 16-bit layout.
    uint32_t FetchTexel16(uint32_t texel) const;

    // Rasterizers by line kind, major axis and pixel size; positions and slope in 16.16, depth in
    // 23 fraction bits (depth lines add depthOffset). Shaded lines take their channels and depth
    // from the fields.
    void RasterLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end);
    void RasterLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end);
    void RasterLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end);
    void RasterLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end);
    void RasterDepthLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0);
    void RasterDepthLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0);
    void RasterDepthLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0);
    void RasterDepthLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0);
    void RasterShadedLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured);
    void RasterShadedLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured);
    void RasterShadedLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured);
    void RasterShadedLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured);

private:
    void DrawShadedLine_(const CPB_Point3d& p, const CPB_Point3d& q, const float* pa, const float* qa);
};

void SetSmoothLines(CPB_LineScanner& scanner, uint8_t on);
// Coverage tables for an intensity (limited to 256); nothing when it is the one already built.
void SetLineIntensity(CPB_LineScanner& scanner, uint32_t intensity);
// Power-of-two textures only; any other becomes none.
void SetLineTexture(CPB_LineScanner& scanner, const CPB_PixelDesc* texture);
