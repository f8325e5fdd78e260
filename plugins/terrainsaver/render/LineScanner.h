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

    // Internal: the dot at (x, y) with a depth value, tested when a depth buffer is given.
    void PlotDot_(float x, float y, float z, bool withDepth);
};

void SetSmoothLines(CPB_LineScanner& scanner, uint8_t on);
// Coverage tables for an intensity (limited to 256); nothing when it is the one already built.
void SetLineIntensity(CPB_LineScanner& scanner, uint32_t intensity);
// Power-of-two textures only; any other becomes none.
void SetLineTexture(CPB_LineScanner& scanner, const CPB_PixelDesc* texture);
