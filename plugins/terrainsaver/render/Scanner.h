// The polygon scanners: a convex polygon of projected points becomes filled pixels of the
// context's colour target, depth-tested against a 32-bit buffer where one is bound. The base
// scanner fills one pixel value over a depth plane; the Gouraud scanner interpolates three
// colour planes (or texture coordinates and a shade, when it carries a modulated texture).
#pragma once

#include "plugins/terrainsaver/render/Offscreen.h"
#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderMath.h"
#include "plugins/terrainsaver/render/SpanRoutines.h"

#include <algorithm>
#include <cstdint>
#include <utility>

constexpr int kCPB_MaxEdges = 64;

class CPB_Scanner {
public:
    CPB_Scanner() = default;
    CPB_Scanner(const CPB_Scanner&) = delete;
    CPB_Scanner& operator=(const CPB_Scanner&) = delete;

    // Chooses the span routine from the target depth and the depth buffer.
    virtual void SelectSpanRoutine();
    // A convex polygon (at most 64 vertices) in one pixel value over the plane of its first
    // three vertices.
    virtual void FillFlatPolygon(const CPB_Point3d* points, const int32_t* indices, int32_t count, int32_t pixel);
    // The band walk as a virtual operation; the base draws nothing.
    virtual int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo);
    virtual int32_t WalkEdges(int32_t yTop, int32_t yBottom, int32_t topEdge, int32_t bottomEdge, int32_t edges);
    // Shaded fills of the scanners that interpolate values; the base has none and draws nothing.
    virtual int32_t FillShadedPolygon(const CPB_Point3d* points, const float* values, const int32_t* indices,
                                      int32_t count);
    virtual void FillShadedFan(const CPB_Point3d* points, const float* values, const int32_t* indices, int32_t count);

    // The edge table from the polygon's edges clipped to the rows; 0 when the polygon lies wholly
    // left or right of the clip rectangle, else the edges appended.
    int32_t BuildEdges(const CPB_Point3d* points, const int32_t* indices, int32_t count, bool byFloatY);
    void SetDepthPlane(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2);
    int32_t WalkEdgesWithRoutine(int32_t yTop, int32_t yBottom, int32_t topEdge, int32_t bottomEdge, int32_t edges);

    CPB_SpanRoutine spanRoutine = nullptr;
    int32_t minFirstRow = 0, maxEndRow = 0, minFirstEdge = 0, maxEndEdge = 0;
    CPB_Rect clip;
    CPB_PixelDesc target;
    int32_t* depthBuffer = nullptr;
    int32_t edgeX[kCPB_MaxEdges] = {};
    int32_t edgeStep[kCPB_MaxEdges] = {};
    int32_t edgeFirst[kCPB_MaxEdges] = {};
    int32_t edgeEnd[kCPB_MaxEdges] = {};
    int32_t flatPixel = 0;
    int32_t planeX0 = 0, planeY0 = 0;
    int32_t depthAtOrigin = 0;
    int32_t depthOffset = 0;
    int32_t depthStepX = 0, depthStepY = 0;
    float depthGradX = 0, depthGradY = 0;
    CPB_Point3d firstUpper;  // the upper vertex of the first edge BuildEdges appended

protected:
    // A polygon with more corners than the edge table holds is not drawn.
    static bool FitsEdgeTable_(int32_t count) { return count >= 3 && count <= kCPB_MaxEdges; }
};

// The gradients of a plane through three points of a triangle: (a, b, d, e) as the depth plane
// uses them and k = 1 / f (0 for a degenerate triangle).
struct CPB_PlaneSetup {
    float a = 0, b = 0, d = 0, e = 0, k = 0;
    float x0 = 0, y0 = 0;
    CPB_PlaneSetup(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2);
    float GradX(float q0, float q1, float q2) const;
    float GradY(float q0, float q1, float q2) const;
};

class CPB_ScannerGouraud : public CPB_Scanner {
public:
    void SelectSpanRoutine() override;
    int32_t FillShadedPolygon(const CPB_Point3d* points, const float* values, const int32_t* indices,
                              int32_t count) override;
    void FillShadedFan(const CPB_Point3d* points, const float* values, const int32_t* indices,
                       int32_t count) override;
    // The z and colour planes of the first three vertices, referred to pixel (0, 0).
    void SetColourPlanes(const CPB_Point3d* points, const float* values, const int32_t* indices);

    float colourGrad[6] = {};   // red x, red y, green x, green y, blue x, blue y
    int32_t colourStep[6] = {}; // the same in 9.23
    int32_t red0 = 0, green0 = 0, blue0 = 0;
    uint8_t flag = 0;
    const CPB_PixelDesc* texture = nullptr;
    int32_t textureLog2Width = 0, textureLog2Height = 0;
};

// The band between two edges of the edge table, rows yFrom <= y < yTo: each row's filled
// columns xl <= x < xr (the edges' nearest columns, cut to the clip rectangle) go to
// row(y, xl, xr) when there are any; both edges advance once a row and are stored back. yTo.
template <class Row>
int32_t CPB_WalkBand(CPB_Scanner& s, int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo, Row row)
{
    if (yFrom >= yTo)
        return yTo;
    int32_t left = ea, right = eb;
    if (!(s.edgeX[ea] < s.edgeX[eb] || (s.edgeX[ea] == s.edgeX[eb] && s.edgeStep[ea] <= s.edgeStep[eb])))
        std::swap(left, right);
    uint32_t xL = uint32_t(s.edgeX[left]), xR = uint32_t(s.edgeX[right]);
    for (int32_t y = yFrom; y < yTo; ++y, xL += uint32_t(s.edgeStep[left]), xR += uint32_t(s.edgeStep[right])) {
        const int32_t xl = std::max(s.clip.left, (int32_t(xL) + 512) >> 10);
        const int32_t xr = std::min(s.clip.right, (int32_t(xR) + 512) >> 10);
        if (xl < xr)
            row(y, xl, xr);
    }
    s.edgeX[left] = int32_t(xL);
    s.edgeX[right] = int32_t(xR);
    return yTo;
}

// floor(log2 n); 0 for n <= 1.
int32_t CPB_Log2Floor(int32_t n);
