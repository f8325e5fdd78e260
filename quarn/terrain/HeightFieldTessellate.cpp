// A terrain as triangles: the surface sampled at a reduced resolution above its base.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "garnet/kernel/GarnetContext.h"
#include "quarn/scene/MeshBuilder.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/scene/3dDraw.h"

namespace {

// Selects which triangles TessellateTerrain_ keeps: kSurface those where the upper and lower
// layers stand apart at some corner, kBase those where the two practically meet at all three
// corners.
enum class ETessellation { kSurface, kBase };

// Largest sampling asked for; beyond it the mesh could not be held anyway.
constexpr int32_t kMaxTessellationCells = 1 << 15;

// Both index triples are absolute positions in the caller's point and texture arrays, so the
// caller adds its base offsets before the call.
void TessellationFace_(std::vector<SMeshBuilder>& faces, const int32_t (&pointIndexes)[3],
                       const int32_t (&texIndexes)[3])
{
    SMeshBuilder face;
    face.pointIndexes.assign(pointIndexes, pointIndexes + 3);
    face.valueIndexes.assign(texIndexes, texIndexes + 3);
    face.pointCount = 3;
    faces.push_back(std::move(face));
}

// Appends to all three arrays and leaves their earlier contents alone. Both layers' points are
// made first, because the triangle pass measures the gap between them to decide what to emit. The
// points stay in the array even where no triangle uses them.
bool TessellateTerrain_(C3dHeightField& terrain, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                        std::vector<SMeshBuilder>& faces, int32_t r, ETessellation kind)
{
    // The hold has to succeed before the grid pointer is read, and it lasts to the end of the
    // function, as the sampling loop reads the grid directly.
    C3dHeightField::CMemHolder holder(false, &terrain);
    if (!holder.IsHeld())
        return false;
    const int32_t n = terrain.GridSide();
    const uint16_t* grid = terrain.Grid();
    if (n < 1 || !grid)
        return false;
    // A resolution below 1 samples the corners only.
    r = std::clamp(r, 1, kMaxTessellationCells);
    // The step between samples in grid vertices: a side of 1024 at resolution 64 gives 16. It is
    // at least 1 when the resolution exceeds the side, and 64 bits wide so that a * s cannot
    // overflow.
    const int64_t s = std::max(n / r, 1);
    // The cells per row are the resolution rounded up to a power of two, so 100 becomes 128. The
    // step still comes from the unrounded resolution, hence the clamp to the last vertex when
    // sampling.
    int32_t m = 1;
    if (r >= 2)
        while (m < r)
            m *= 2;
    const bool symmetric = terrain.symmetric != 0;
    const C34Matrix& world = terrain.GetWorldMatrix();
    const int32_t half = n / 2;
    // The arrays may already hold another mesh's data, so the faces' indices start from the sizes
    // found here.
    const int32_t pointBase = int32_t(points.size());
    const int32_t texBase = int32_t(texCoords.size());
    // Points in one layer. The lower partner of upper point k lies at k + perGrid, which the gap
    // test and the bottom faces rely on.
    const int32_t perGrid = (m + 1) * (m + 1);
    // Centres the base's texture coordinates on zero: they run from -0.5 to 0.5, the surface's
    // from 0 to 1.
    const double texShift = kind == ETessellation::kBase ? 0.5 : 0.0;

    for (int32_t layer = 0; layer < 2; ++layer)
        for (int32_t a = 0; a <= m; ++a) {
            // With a side of 1024 and a step of 16, a = 64 would ask for column 1024; the clamp
            // takes 1023, so the mesh reaches the terrain's edge.
            const int32_t column = int32_t(std::min<int64_t>(a * s, n - 1));
            for (int32_t b = 0; b <= m; ++b) {
                const int32_t row = int32_t(std::min<int64_t>(b * s, n - 1));
                const double e = grid[column + row * n];
                // Before the world transform the layers are 2e apart on a symmetric terrain, which
                // mirrors the elevation about zero, and e apart otherwise, where the lower layer
                // is flat.
                double y;
                if (layer == 0)
                    y = symmetric ? e : e - C3dHeightField::kPlainOffset;
                else
                    y = symmetric ? -e : -C3dHeightField::kPlainOffset;
                points.push_back(world.TransformPoint(C3dVector(column - half, y, row - half)));
                // The layers share one set of texture coordinates, so the texture indices further
                // down carry no perGrid offset.
                if (layer == 0)
                    texCoords.push_back(C3dVector(double(a) / m - texShift, double(b) / m - texShift, 0.0));
            }
        }

    const auto index = [m](int32_t a, int32_t b) { return a * (m + 1) + b; };
    for (int32_t a = 0; a < m; ++a)
        for (int32_t b = 1; b <= m; ++b) {
            // The cell's two triangles share the diagonal from (a, b - 1) to (a + 1, b).
            const int32_t triangles[2][3] = {{index(a, b - 1), index(a, b), index(a + 1, b)},
                                             {index(a, b - 1), index(a + 1, b), index(a + 1, b - 1)}};
            for (const auto& corners : triangles) {
                double farthest = 0.0;
                for (int32_t k : corners) {
                    // The points are already in world space, so the terrain's scale counts towards
                    // the thresholds below.
                    const double d = (points[size_t(pointBase + k)] - points[size_t(pointBase + perGrid + k)]).Length();
                    farthest = std::max(farthest, d);
                }
                // One corner 0.1 or more apart is enough for the surface, while the base needs all
                // three under 0.001. A triangle whose widest gap is 0.05 goes to neither.
                const bool emit = kind == ETessellation::kSurface ? farthest >= 0.1 : farthest < 0.001;
                if (!emit)
                    continue;
                const int32_t top[3] = {pointBase + corners[0], pointBase + corners[1], pointBase + corners[2]};
                const int32_t topTex[3] = {texBase + corners[0], texBase + corners[1], texBase + corners[2]};
                // The corners run in reverse so that the lower face is wound opposite to the upper
                // one; the texture indices are reversed with them to stay matched.
                const int32_t bottom[3] = {pointBase + perGrid + corners[2], pointBase + perGrid + corners[1],
                                           pointBase + perGrid + corners[0]};
                const int32_t bottomTex[3] = {texBase + corners[2], texBase + corners[1], texBase + corners[0]};
                TessellationFace_(faces, top, topTex);
                TessellationFace_(faces, bottom, bottomTex);
            }
        }
    return true;
}

}  // namespace

// A true result means the grid could be held and sampled; a terrain flat on its base still adds
// points but no surface polygons.
bool C3dHeightField::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                std::vector<SMeshBuilder>& polygons, int32_t resolution)
{
    return TessellateTerrain_(*this, points, texCoords, polygons, resolution, ETessellation::kSurface);
}

bool C3dHeightField::TessellateBase(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                    std::vector<SMeshBuilder>& polygons, int32_t resolution)
{
    return TessellateTerrain_(*this, points, texCoords, polygons, resolution, ETessellation::kBase);
}

namespace {

// Clips the segment to y >= low and y <= high; false when nothing is left.
bool ClipWireSegment_(C3dVector& a, C3dVector& b, double low, double high)
{
    // Slides one end along the segment to height y. The callers pass ends on different sides of y,
    // so the divisor is not zero: from 10 to -10 cut at 0, t is 0.5 and the midpoint results.
    const auto cut = [](C3dVector& keep, C3dVector& move, double y) {
        const double t = (y - keep.y) / (move.y - keep.y);
        move = C3dVector(keep.x + t * (move.x - keep.x), y, keep.z + t * (move.z - keep.z));
    };
    if (a.y < low && b.y < low)
        return false;
    // At most one end is still below the floor here, so one cut is enough; the ceiling test then
    // works on the shortened segment.
    if (a.y < low)
        cut(b, a, low);
    else if (b.y < low)
        cut(a, b, low);
    if (a.y > high && b.y > high)
        return false;
    if (a.y > high)
        cut(b, a, high);
    else if (b.y > high)
        cut(a, b, high);
    return true;
}

}  // namespace

// Passes the clipped grid lines to the callback piece by piece. False means the lines could not be
// made; a grid of fewer than two vertices a side has none and counts as success.
bool C3dHeightField::WireframeSegments(int32_t r, const std::function<void(const C3dVector&, const C3dVector&)>& line)
{
    if (Flags() & 8)
        return false;
    CMemHolder holder(false, this);
    if (!holder.IsHeld())
        return false;
    const int32_t n = GridSide();
    if (n < 2)
        return true;
    const int32_t s = std::max(n / std::max(r, 1), 1);
    // The clip limits are fractions of the full range, shifted down by half on a plain terrain: a
    // clipMin of 0.25 gives -16383.75 there and 16383.75 on a symmetric one.
    const double h = symmetric ? 0.0 : 0.5;
    const double low = (clipMin - h) * 65535.0;
    const double high = (clipMax - h) * 65535.0;
    const double f = clipMin * 65535.0;
    const double c = clipMax * 65535.0;
    const SRayGrid& records = RayGridFor(0);

    // Emits up to two pieces per grid edge: the upper one, and on a symmetric terrain its
    // reflection about the clip floor.
    const auto segment = [&](int32_t i0, int32_t j0, int32_t i1, int32_t j1) {
        C3dVector a = VertexPoint(i0, j0, records);
        C3dVector b = VertexPoint(i1, j1, records);
        if (ClipWireSegment_(a, b, low, high))
            line(a, b);
        if (!symmetric)
            return;
        // Clipping may have moved both ends, so the reflection starts again from the grid's own
        // points.
        a = VertexPoint(i0, j0, records);
        b = VertexPoint(i1, j1, records);
        a.y = 2.0 * f - a.y;
        b.y = 2.0 * f - b.y;
        // Reflection about f turns the range f to c into 2f - c to f. Limits of 0.25 and 0.75 give
        // -16383.75 to 16383.75 for the lower half.
        if (ClipWireSegment_(a, b, 2.0 * f - c, f))
            line(a, b);
    };
    // The lines every s vertices below the last, then the last one.
    std::vector<int32_t> lines;
    // Stopping short of n - 1 keeps the last line from being added twice. A side of 1024 at
    // resolution 10 steps by 102: lines at 0 to 1020, then 1023.
    for (int32_t w = 0; w < n - 1; w += s)
        lines.push_back(w);
    lines.push_back(n - 1);
    for (int32_t w : lines) {
        int32_t b = 0;
        for (; b < n - s; b += s) {
            segment(b, w, b + s, w);
            segment(w, b, w, b + s);
        }
        // The remainder that is shorter than a step: in the same example the loop stops at b =
        // 1020, and this piece joins it to 1023.
        if (b < n - 1) {
            segment(b, w, n - 1, w);
            segment(w, b, w, n - 1);
        }
    }
    return true;
}

bool C3dHeightField::DrawWireframe(C3dDraw& draw, int32_t mode, bool, bool)
{
    return WireframeSegments(mode, [&draw](const C3dVector& a, const C3dVector& b) { draw.DrawLine3D(a, b); });
}

// Fills one geometry with triangle strips, one per row of cells, and a second set for a symmetric
// terrain's lower half. It leaves the geometry alone when the preview is not stale and the
// geometry already has this detail.
void C3dHeightField::BuildPreviewStrips(int32_t r, CGarnetGeometry& geometry)
{
    if (!PreviewStale() && geometry.GetDetailLevel() == uint32_t(r))
        return;
    geometry.SetDetailLevel(uint32_t(r));
    CMemHolder holder(false, this);
    if (!holder.IsHeld())
        return;
    const int32_t n = GridSide();
    const uint16_t* elevations = Grid();
    if (n < 1 || !elevations)
        return;
    r = std::clamp(r, 1, kMaxTessellationCells);
    const int64_t s = std::max(n / r, 1);
    // Rounds up to a power of two as the tessellation does, but from the smaller of side and
    // resolution, so a small grid is not cut into needless cells.
    int32_t c = 1;
    while (c < std::min(n, r))
        c *= 2;
    const bool isSymmetric = symmetric != 0;
    const bool clipped = clipMin > 0.0 || clipMax < 1.0;
    const double floorY = (clipMin - (isSymmetric ? 0.0 : 0.5)) * 65535.0;
    const int32_t half = n / 2;

    // (c + 1)^2 vertices: vertex (i, k) at index i * (c + 1) + k, row i running along x.
    GarnetVertexArray vertices;
    try {
        vertices.resize(size_t(c + 1) * size_t(c + 1));
    } catch (const std::bad_alloc&) {
        return;
    }
    const auto at = [c, &vertices](int32_t i, int32_t k) -> GarnetVertex& { return vertices[size_t(i) * size_t(c + 1) + size_t(k)]; };
    for (int32_t i = 0; i <= c; ++i) {
        const int32_t column = int32_t(std::min<int64_t>(i * s, n - 1));
        for (int32_t k = 0; k <= c; ++k) {
            const int32_t row = int32_t(std::min<int64_t>(k * s, n - 1));
            const double e = elevations[column + row * n];
            GarnetVertex& v = at(i, k);
            v.SetPosition(float(column - half), float(isSymmetric ? e : e - kPlainOffset), float(row - half));
            v.SetUV(float(i) / float(c), float(k) / float(c));
            v.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    for (int32_t i = 0; i < c; ++i)
        for (int32_t k = 0; k < c; ++k) {
            GarnetVertex::CalculateNormal(at(i, k), at(i + 1, k), at(i, k + 1));
            if (k > 0)
                GarnetVertex::CalculateNormal(at(i + 1, k), at(i, k + 1), at(i, k - 1));
        }

    // Strip i zigzags between vertex rows i and i + 1, taking 2 * (c + 1) vertices. A non-zero
    // AppendVertex ends the whole half, not just the current strip.
    const auto appendStrips = [&](int32_t first, const double* plane) {
        for (int32_t i = 0; i < c; ++i) {
            GarnetPrimitive& strip = geometry.GetPrimitive(size_t(first + i));
            strip.SetPrimitiveType(kGarnetTriangleStrip);
            for (int32_t k = 0; k <= c; ++k)
                if (strip.AppendVertex(at(i, k)) || strip.AppendVertex(at(i + 1, k)))
                    return;
            if (plane)
                strip.SetClipPlane(plane);
        }
    };
    geometry.InitPrimitiveArray(size_t(isSymmetric ? 2 * c : c));
    // Plane coefficients whose value is y - floorY, positive above the clip floor; the lower half
    // uses the negated plane.
    const double upper[4] = {0.0, 1.0, 0.0, -floorY};
    // The upper strips are filled before the loop below overwrites the shared vertices with their
    // mirror images.
    appendStrips(0, clipped ? upper : nullptr);
    if (!isSymmetric)
        return;
    // The symmetric lattice's lower half: every vertex mirrored about the clip floor.
    const float mirror = float(2.0 * clipMin * 65535.0);
    for (GarnetVertex& v : vertices) {
        const float* p = v.Position();
        const float* nrm = v.Normal();
        v.SetPosition(p[0], mirror - p[1], p[2]);
        // The strips keep their vertex order, and mirroring reverses its sense, so the matching
        // normal is the mirrored one negated: x and z change sign and y stays.
        v.SetNormal(-nrm[0], nrm[1], -nrm[2]);
    }
    const double lower[4] = {0.0, -1.0, 0.0, floorY};
    appendStrips(c, clipped ? lower : nullptr);
}

// Creates the preview object and its three geometries on first use and keeps them for later calls.
// The result is 9 when one cannot be allocated, with whatever was made before it still in place.
int32_t C3dHeightField::BuildPreviewObject(const SPreviewBuildParams& params)
{
    if (!PreviewObject()) {
        CGarnetObject* preview = new (std::nothrow) CGarnetObject;
        if (!preview)
            return 9;
        SetPreviewObject(preview);
    }
    for (int32_t d = 0; d < 3; ++d) {
        if (!previewGeometry_[d]) {
            previewGeometry_[d].reset(new (std::nothrow) CGarnetGeometry);
            if (!previewGeometry_[d])
                return 9;
        }
        BuildPreviewStrips(int32_t(params.detail[d]), *previewGeometry_[d]);
    }
    // Cleared after all three are built, because BuildPreviewStrips reads the flag; clearing it
    // sooner would let the later geometries keep old shapes.
    SetPreviewStale(0);
    // The object gets plain pointers; previewGeometry_ remains the owner.
    PreviewObject()->SetGeometry(previewGeometry_[0].get(), previewGeometry_[1].get(), previewGeometry_[2].get());
    if (!params.keepMaterial)
        UpdatePreviewMaterial();
    return 0;
}

int32_t C3dHeightField::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    SPreviewBuildParams params;
    params.detail[0] = style.StaticDetail();
    params.detail[1] = style.SelectDetail();
    params.detail[2] = style.MotionDetail();
    return BuildPreviewObject(params);
}
