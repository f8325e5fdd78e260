/*
 * Turns convex polygons of projected points into bands of rows and hands the bands to a span
 * routine that writes the pixels. SelectSpanRoutine has to run once target, depth buffer and
 * texture are set, because the fills draw nothing without a routine. A fill builds the edge table,
 * sets up the depth and colour planes, then walks the edges from top to bottom two at a time.
 * Edges and planes live in the scanner's fields; the span routines read them and advance the
 * edges' x as they go, so a table serves one walk.
 */
#include "plugins/terrainsaver/render/Scanner.h"

#include <climits>

// Counts the halvings needed to reach 1: 5 becomes 2, then 1, which gives 2.
int32_t CPB_Log2Floor(int32_t n)
{
    int32_t log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

// ---- Planes --------------------------------------------------------------------------------

CPB_PlaneSetup::CPB_PlaneSetup(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2)
{
    e = p0.x - p2.x;
    d = p1.x - p2.x;
    a = p0.y - p2.y;
    b = p1.y - p2.y;
    // The magnitude of f is twice the triangle's area and its sign follows the winding, which
    // cancels out in the gradients. With k at 0 a triangle without area gets a flat plane instead
    // of a division by zero.
    const float f = d * a - b * e;
    k = f == 0 ? 0.0f : 1.0f / f;
    x0 = p0.x;
    y0 = p0.y;
}

// Solves d0 = gx * e + gy * a and d1 = gx * d + gy * b for gx. Corners (0,0), (4,0), (0,4) with
// values 0, 8, 0 give f = -16 and (-4 * 8 + 4 * 0) / -16 = 2 per column.
float CPB_PlaneSetup::GradX(float q0, float q1, float q2) const
{
    const float d1 = q1 - q2, d0 = q0 - q2;
    return (a * d1 - b * d0) * k;
}

float CPB_PlaneSetup::GradY(float q0, float q1, float q2) const
{
    const float d1 = q1 - q2, d0 = q0 - q2;
    return -(e * d1 - d * d0) * k;
}

void CPB_Scanner::SetDepthPlane(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2)
{
    const CPB_PlaneSetup plane(p0, p1, p2);
    depthGradX = plane.GradX(p0.z, p1.z, p2.z);
    depthGradY = plane.GradY(p0.z, p1.z, p2.z);
    // The float gradients stay for working out the value at the origin; the span routines step
    // with the 9.23 copies.
    depthStepX = CPB_To9_23(depthGradX);
    depthStepY = CPB_To9_23(depthGradY);
}

// ---- Edges ---------------------------------------------------------------------------------

int32_t CPB_Scanner::BuildEdges(const CPB_Point3d* points, const int32_t* indices, int32_t count, bool byFloatY)
{
    // Reversed limits let the first edge kept replace both. With no edge they stay reversed, so
    // callers test the returned count before they use them.
    minFirstRow = INT32_MAX;
    maxEndRow = INT32_MIN;
    const float clipLeft = float(clip.left), clipRight = float(clip.right);
    // The comparisons are strict: one vertex exactly on a side of the clip rectangle is enough to
    // keep the polygon.
    bool allLeft = clipLeft > points[indices[0]].x;
    bool allRight = clipRight < points[indices[0]].x;
    int32_t n = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const CPB_Point3d& p = points[indices[i - 1]];
        const CPB_Point3d& q = points[indices[i == count ? 0 : i]];
        allLeft = allLeft && clipLeft > q.x;
        allRight = allRight && clipRight < q.x;
        const int32_t py = CPB_ToInt(p.y), qy = CPB_ToInt(q.y);
        const bool pUpper = byFloatY ? p.y < q.y : py < qy;
        const CPB_Point3d& upper = pUpper ? p : q;
        const CPB_Point3d& lower = pUpper ? q : p;
        const int32_t first = std::max(pUpper ? py : qy, clip.top);
        const int32_t end = std::min(pUpper ? qy : py, clip.bottom);
        // Rows are half open, so horizontal edges and edges outside the clip rows drop out here.
        // This also protects the division below, since differing rows mean differing y.
        if (first >= end)
            continue;
        const float step = (lower.x - upper.x) / (lower.y - upper.y);
        if (n == 0)
            firstUpper = upper;
        edgeFirst[n] = first;
        edgeEnd[n] = end;
        edgeStep[n] = CPB_To22_10(step);
        // x is taken at the centre of the first row kept, which also covers rows cut off by the
        // clip top. From upper (10, 2) with step 0.5 and first row 2, x is 10 + 0.5 * 0.5 = 10.25,
        // or 10496 in 22.10.
        edgeX[n] = CPB_To22_10(upper.x + step * (float(first) + 0.5f - upper.y));
        if (first < minFirstRow) {
            minFirstRow = first;
            minFirstEdge = n;
        }
        if (end > maxEndRow) {
            maxEndRow = end;
            maxEndEdge = n;
        }
        ++n;
    }
    return allLeft || allRight ? 0 : n;
}

void CPB_Scanner::SelectSpanRoutine()
{
    // An 8-bit target is filled without a depth test even when a buffer is bound. Any other depth
    // leaves the current routine in place.
    switch (target.bitsPerPixel) {
    case 32: spanRoutine = depthBuffer ? SpanFlatZ32 : SpanFlat32; break;
    case 16: spanRoutine = depthBuffer ? SpanFlatZ16 : SpanFlat16; break;
    case 8: spanRoutine = SpanFill8; break;
    default: break;
    }
}

void CPB_Scanner::FillFlatPolygon(const CPB_Point3d* points, const int32_t* indices, int32_t count, int32_t pixel)
{
    flatPixel = pixel;
    // The depth plane reads the first three indices, so fewer corners must stop here.
    if (!FitsEdgeTable_(count) || !spanRoutine)
        return;
    const CPB_Point3d& p0 = points[indices[0]];
    SetDepthPlane(p0, points[indices[1]], points[indices[2]]);
    const int32_t n = BuildEdges(points, indices, count, true);
    if (n < 2)
        return;
    // The plane's origin: the upper vertex of the first edge appended.
    const int32_t first = edgeFirst[0];
    const float upperX = firstUpper.x, upperY = firstUpper.y, upperZ = firstUpper.z;
    // An origin close to the polygon keeps the rounding error of the 9.23 steps small, as it grows
    // with the distance stepped. The depth is moved from the vertex to the centre of pixel
    // (planeX0, planeY0).
    planeY0 = first;
    planeX0 = CPB_Floor16_16(upperX);
    depthAtOrigin = CPB_To9_23(upperZ + (float(planeX0) + 0.5f - upperX) * depthGradX +
                               (float(planeY0) + 0.5f - upperY) * depthGradY);
    WalkEdgesWithRoutine(minFirstRow, maxEndRow, minFirstEdge, maxEndEdge, n);
}

int32_t CPB_Scanner::FillSpans(int32_t, int32_t, int32_t, int32_t yTo)
{
    // Reporting yTo marks the band as done, which lets the walk reach its last row.
    return yTo;
}

namespace {

// The two chains leave the top edge's vertex in opposite directions; each band ends where the
// shorter of the two current edges ends.
template <class Fill>
int32_t ScannerWalk_(CPB_Scanner& s, int32_t yTop, int32_t yBottom, int32_t topEdge, int32_t n, Fill fill)
{
    if (n == 2)
        return fill(0, 1, yTop, yBottom);
    // Take a triangle whose edges cover rows 2-5, 5-9 and 2-9, with edge 0 on top. Edge 1 does not
    // start at row 2, so b becomes edge 2 and the direction -1. After band 2-5 edge 0 is used up,
    // a moves to edge 1, and band 5-9 finishes.
    int32_t a = topEdge;
    int32_t direction = 1;
    int32_t b = a + 1 == n ? 0 : a + 1;
    if (s.edgeFirst[b] != yTop) {
        b = a == 0 ? n - 1 : a - 1;
        direction = -1;
    }
    auto wrap = [n](int32_t e) { return e < 0 ? n - 1 : e >= n ? 0 : e; };
    int32_t row = fill(a, b, yTop, std::min(s.edgeEnd[a], s.edgeEnd[b]));
    // Each move takes one of the n edges; more moves than edges means a non-convex polygon.
    for (int32_t moves = 0; row < yBottom && moves < 2 * n; ++moves) {
        // When both edges end on the same row, b moves first; the next band is then empty and a
        // moves on the following turn.
        if (s.edgeEnd[a] < s.edgeEnd[b])
            a = wrap(a - direction);
        else
            b = wrap(b + direction);
        row = fill(a, b, row, std::min(s.edgeEnd[a], s.edgeEnd[b]));
    }
    return row;
}

} // namespace

int32_t CPB_Scanner::WalkEdges(int32_t yTop, int32_t yBottom, int32_t topEdge, int32_t, int32_t edges)
{
    return ScannerWalk_(*this, yTop, yBottom, topEdge, edges,
                        [this](int32_t a, int32_t b, int32_t from, int32_t to) { return FillSpans(a, b, from, to); });
}

int32_t CPB_Scanner::WalkEdgesWithRoutine(int32_t yTop, int32_t yBottom, int32_t topEdge, int32_t, int32_t edges)
{
    if (!spanRoutine)
        return yTop;
    return ScannerWalk_(*this, yTop, yBottom, topEdge, edges, [this](int32_t a, int32_t b, int32_t from, int32_t to) {
        return spanRoutine(this, a, b, from, to);
    });
}

int32_t CPB_Scanner::FillShadedPolygon(const CPB_Point3d*, const float*, const int32_t*, int32_t)
{
    return 0;
}

void CPB_Scanner::FillShadedFan(const CPB_Point3d*, const float*, const int32_t*, int32_t) {}

// ---- Gouraud -------------------------------------------------------------------------------

void CPB_ScannerGouraud::SelectSpanRoutine()
{
    const int32_t bits = target.bitsPerPixel;
    if (bits != 32 && bits != 16)
        return;
    const bool z = depthBuffer != nullptr;
    const bool to32 = bits == 32;
    const int32_t texelBits = texture ? texture->bitsPerPixel : 0;
    // Texels of any depth other than 16 or 32 count as no texture and select the plain shaded
    // routines.
    if (texelBits == 32)
        spanRoutine = z ? (to32 ? SpanTex32Z32 : SpanTex32Z16) : (to32 ? SpanTex32To32 : SpanTex32To16);
    else if (texelBits == 16)
        spanRoutine = z ? (to32 ? SpanTex16Z32 : SpanTex16Z16) : (to32 ? SpanTex16To32 : SpanTex16To16);
    else
        spanRoutine = z ? (to32 ? SpanShadeZ32 : SpanShadeZ16) : (to32 ? SpanShade32 : SpanShade16);
    if (texelBits == 32 || texelBits == 16)
        BuildModulationTables(true);  // its modulated spans read mod5 in the current layout
}

// values holds three floats per point and is addressed by point index, not by position in the
// polygon. SetDepthPlane must come before depthAtOrigin, which uses its gradients.
void CPB_ScannerGouraud::SetColourPlanes(const CPB_Point3d* points, const float* values, const int32_t* indices)
{
    const int32_t i0 = indices[0], i1 = indices[1], i2 = indices[2];
    const CPB_Point3d &p0 = points[i0], &p1 = points[i1], &p2 = points[i2];
    SetDepthPlane(p0, p1, p2);
    const CPB_PlaneSetup plane(p0, p1, p2);
    planeX0 = planeY0 = 0;  // Gouraud planes are referred to pixel (0, 0)
    depthAtOrigin = CPB_To9_23(p0.z + (0.5f - p0.x) * depthGradX + (0.5f - p0.y) * depthGradY);
    int32_t* origins[3] = {&red0, &green0, &blue0};
    // The origin is the value at the centre of pixel (0, 0). With 0.5 at x = 10.5 and a gradient
    // of 0.03125 it is 0.1875, and ten steps lead back to 0.5 at column 10.
    for (int c = 0; c < 3; ++c) {
        const float q0 = values[3 * i0 + c], q1 = values[3 * i1 + c], q2 = values[3 * i2 + c];
        colourGrad[2 * c] = plane.GradX(q0, q1, q2);
        colourGrad[2 * c + 1] = plane.GradY(q0, q1, q2);
        colourStep[2 * c] = CPB_To9_23(colourGrad[2 * c]);
        colourStep[2 * c + 1] = CPB_To9_23(colourGrad[2 * c + 1]);
        *origins[c] = CPB_To9_23(q0 + (0.5f - p0.x) * colourGrad[2 * c] + (0.5f - p0.y) * colourGrad[2 * c + 1]);
    }
}

int32_t CPB_ScannerGouraud::FillShadedPolygon(const CPB_Point3d* points, const float* values, const int32_t* indices,
                                              int32_t count)
{
    if (!FitsEdgeTable_(count))
        return 0;
    // Fewer than two edges cannot bound a band, so the count is returned and the planes are not
    // set up. Corners after the third shape the outline only; their values are not read.
    const int32_t n = BuildEdges(points, indices, count, false);
    if (n < 2)
        return n;
    SetColourPlanes(points, values, indices);
    return WalkEdgesWithRoutine(minFirstRow, maxEndRow, minFirstEdge, maxEndEdge, n);
}

void CPB_ScannerGouraud::FillShadedFan(const CPB_Point3d* points, const float* values, const int32_t* indices,
                                       int32_t count)
{
    if (count < 3)
        return;
    FillShadedPolygon(points, values, indices, 3);
    // Each triangle shares the first corner and gets planes of its own, so every corner's values
    // count. Five corners make three triangles.
    for (int32_t i = 3; i < count; ++i) {
        const int32_t triangle[3] = {indices[0], indices[i - 1], indices[i]};
        FillShadedPolygon(points, values, triangle, 3);
    }
}
