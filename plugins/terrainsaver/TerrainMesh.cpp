/*
 * Builds a triangle mesh from a square lattice of samples over a 16-bit elevation grid and
 * finishes it for export. Init stores the borrowed grid, the setters choose range and resolution,
 * and BuildArrays rebuilds only while dirty is set. In grid mode GridTriangulate runs GridWalk_,
 * which samples heights, cuts cells at the low level and sums face normals, and then normalises
 * the sums. BuildOutput adds the mirrored half and the transforms once, guarded by outputValid.
 * With a history set, the resolution methods move between its levels instead.
 */
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A fraction of the full range as a truncated level; NaN and values outside 0..1 are limited first.
int32_t TerrainMeshLevel(float fraction, int32_t full)
{
    const float f = fraction >= 0.0f ? (fraction <= 1.0f ? fraction : 1.0f) : 0.0f;
    return int32_t(f * float(full));
}

constexpr int kTerrainMeshOutOfMemory = 9;

}  // namespace

void CTerrainMesh::Init(const PluginHostTable* hostTable, const uint16_t* grid, int32_t w, int32_t h)
{
    // A new grid starts without mesh object, history or refinement of the old one.
    ResetToGrid();
    stepsAsked = stepsDone = 0;
    progressPeriod = 1;
    host = hostTable;
    elevations = grid;
    width = w;
    height = h;
    rowOffsets.resize(size_t(std::max(h, 0)));
    for (int32_t z = 0; z < h; ++z)
        rowOffsets[size_t(z)] = ptrdiff_t(z) * 2 * w;
    costGrid = grid;
    rowStride = w;
    rowStrideBytes = 2 * w;
    xCentre = float(w - 1) / 2.0f;
    zCentre = float(h - 1) / 2.0f;
    uExtent = float(w - 1);
    vExtent = float(h - 1);
    low12 = 0;
    high12 = 4095;
    symmetric = false;
    dirty = true;
    TerrainSaverProgressText(9, tessellateText, sizeof tessellateText);
    TerrainSaverProgressText(10, multiResText, sizeof multiResText);
}

void CTerrainMesh::SetRange(float low, float high)
{
    // A low of 0.5 becomes 2047 of 4095 and 32767 of 65535. The grid walk uses the 16-bit pair:
    // low16 as cutting level, high16 as the clamp in Sample.
    low12 = int16_t(TerrainMeshLevel(low, 4095));
    high12 = uint16_t(TerrainMeshLevel(high, 4095));
    low16 = uint16_t(TerrainMeshLevel(low, 65535));
    high16 = uint16_t(TerrainMeshLevel(high, 65535));
}

void CTerrainMesh::SetSymmetric(bool on)
{
    symmetric = on;
    // At width 5 the doubled extent is 8, so u ends at 4 / 8 = 0.5 and BuildOutput can put the
    // mirrored half at 0.5 to 1.
    uExtent = on ? float(2 * width - 2) : float(width - 1);
    vExtent = float(height - 1);
}

void CTerrainMesh::SetResolution(int32_t n)
{
    if (history) {
        if (n == history->GetLevel())
            return;
        dirty = true;
        history->SetLevel(n);
        return;
    }
    // The lower limit wins on tiny grids and keeps n - 1 from being zero in the spacing. At width
    // 257 a request for 300 becomes 256 points, 256 / 255 grid units apart.
    n = std::max(2, std::min(n, width - 1));
    if (n != pointsPerRow)
        dirty = true;
    pointsPerRow = rows = n;
    xSpacing = zSpacing = float(width - 1) / float(n - 1);
}

void CTerrainMesh::SetResolutionFraction(float f, bool all)
{
    if (history) {
        dirty = true;
        const int32_t lo = MinLevel(all), hi = MaxLevel(all);
        // With levels 100 to 900, f = 0.25 gives 800 * 0.25 + 100 = level 300; a fractional level
        // is cut off.
        SetResolution(int32_t(float(hi - lo) * f + float(lo)));
        return;
    }
    // The product is limited while still a float, so a large f cannot overflow the conversion. At
    // width 257, f = 0.5 gives 128.5, cut to 128 points; f = 1 gives 257, one more than
    // SetResolution admits.
    const int32_t n = std::min(int32_t(std::clamp(float(width) * f, 2.0f, float(width))), std::max(width, 2));
    if (n != pointsPerRow)
        dirty = true;
    pointsPerRow = rows = n;
    xSpacing = zSpacing = float(width - 1) / float(n - 1);
}

int32_t CTerrainMesh::MinLevel(bool all) const
{
    if (!history)
        return 2;
    const int32_t level = history->GetMinLevel();
    return all ? level : std::max(level, minLevel);
}

int32_t CTerrainMesh::MaxLevel(bool all) const
{
    if (!history)
        return width - 1;
    const int32_t level = history->GetMaxLevel();
    return all ? level : std::min(level, maxLevel);
}

float CTerrainMesh::ResolutionFraction() const
{
    if (history) {
        // Measured in faces, not levels: with a range of 200 to 1000 faces, 400 is 0.25. An empty
        // span answers 0 instead of dividing by zero.
        const int32_t base = history->GetMinFaces();
        const int32_t span = history->GetMaxFaces() - base;
        return span > 0 ? float(history->GetFaceCount() - base) / float(span) : 0.0f;
    }
    if (pointsPerRow == 2 || width <= 0)
        return 0.0f;
    return float(pointsPerRow) / float(width);
}

int32_t CTerrainMesh::VertexCount() const
{
    if (gridMode)
        return int32_t(vertices.size());
    return meshObject ? meshObject->GetVertexCount() : triangulation->VertexCount();
}

int32_t CTerrainMesh::FaceCount() const
{
    if (!history)
        return int32_t(indices.size() / 3);
    return meshObject ? meshObject->GetFaceCount() : triangulation->FaceCount();
}

int32_t CTerrainMesh::MaxVertexCount() const
{
    if (meshObject)
        return meshObject->GetMaxVertices();
    return history ? history->GetMaxVertices() : triangulation->VertexCount();
}

int32_t CTerrainMesh::MaxFaceCount() const
{
    if (meshObject)
        return meshObject->GetMaxFaces();
    return history ? history->GetMaxFaces() : triangulation->FaceCount();
}

int32_t CTerrainMesh::BaseFaceCount() const
{
    if (meshObject)
        return meshObject->GetMinFaces();
    return history ? history->GetMinFaces() : triangulation->FaceCount();
}

void CTerrainMesh::SetHistory(yqk::VirtDynaRes* h)
{
    // Only the pointer is stored. The limits start at the full level range, so MinLevel and
    // MaxLevel ignore all until minLevel or maxLevel is narrowed.
    history = h;
    minLevel = h ? h->GetMinLevel() : 0;
    maxLevel = h ? h->GetMaxLevel() : 0;
    startLevel = h ? h->GetLevel() : 0;
}

int CTerrainMesh::BuildArrays()
{
    if (!dirty)
        return 0;
    return gridMode ? GridTriangulate() : AdaptiveArrays_();
}

int CTerrainMesh::BuildOutput(const CPB_Matrix34* m, const CPB_Matrix34* normalMatrix)
{
    if (const int error = BuildArrays())
        return error;
    // The arrays are finished in place: a second pass would mirror and transform them again.
    if (outputValid)
        return 0;
    try {
        if (symmetric) {
            const size_t n = vertices.size();
            const size_t triangles = indices.size() / 3;
            // Room for the mirrored half is reserved before the first element is added, so running
            // out of memory leaves the arrays unmirrored rather than half mirrored.
            vertices.reserve(2 * n);
            texCoords.reserve(2 * n);
            normals.reserve(2 * n);
            indices.reserve(indices.size() * 2);
            for (size_t i = 0; i < n; ++i) {
                const CPB_Point3d p = vertices[i];
                vertices.push_back({p.x, -p.y, p.z});
                const CPB_Point2d t = texCoords[i];
                texCoords.push_back({t.u + 0.5f, t.v});
                const CPB_Point3d q = normals[i];
                normals.push_back({q.x, -q.y, q.z});
            }
            const auto shift = uint32_t(n);
            for (size_t t = 0; t < triangles; ++t) {
                // Reflection reverses a triangle's winding, so the corners are added backwards:
                // with n = 4, triangle (0, 1, 2) gets the mirror (6, 5, 4).
                const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
                indices.push_back(c + shift);
                indices.push_back(b + shift);
                indices.push_back(a + shift);
            }
        }
    } catch (const std::bad_alloc&) {
        return kTerrainMeshOutOfMemory;
    }
    if (m)
        for (CPB_Point3d& p : vertices)
            m->Transform(p, true);
    if (normalMatrix)
        for (CPB_Point3d& q : normals) {
            normalMatrix->ApplyTransposed(q);
            if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f)
                q.Normalize();
            else
                q = {0.0f, 1.0f, 0.0f};
        }
    outputValid = true;
    return 0;
}

int CTerrainMesh::ClearOutput()
{
    columnEdges.clear();
    indices.clear();
    texCoords.clear();
    vertices.clear();
    // The resolution goes too: until it is set again, GridWalk_ sees fewer than 2 points per row
    // and makes an empty mesh.
    pointsPerRow = rows = 0;
    xSpacing = zSpacing = 0.0f;
    columnEdges.shrink_to_fit();
    indices.shrink_to_fit();
    texCoords.shrink_to_fit();
    vertices.shrink_to_fit();
    return 0;
}

void CTerrainMesh::ResetOutput()
{
    ClearOutput();
    dirty = true;
    outputValid = false;
}

int32_t CTerrainMesh::Sample(float x, float z) const
{
    if (!elevations || width <= 0 || height <= 0)
        return 0;
    const auto at = [this](int32_t ix, int32_t iz) -> int32_t {
        return std::min(elevations[size_t(iz) * size_t(width) + size_t(ix)], high16);
    };
    // Integer part and fraction; at or past the last column or row there is nothing to the right.
    const auto split = [](float p, int32_t last, int32_t& i, float& f) {
        // Written as a negation so that NaN also ends up at 0.
        if (!(p >= 0.0f))
            p = 0.0f;
        if (p >= float(last)) {
            i = last;
            f = 0.0f;
            return;
        }
        i = int32_t(p);
        f = p - float(i);
    };
    int32_t ix, iz;
    float fx, fz;
    split(x, width - 1, ix, fx);
    split(z, height - 1, iz, fz);
    // The change is truncated towards zero, so direction matters: halfway from 10 to 15 is 12,
    // halfway from 15 to 10 is 13.
    const auto lerp = [](int32_t a, int32_t b, float f) { return a + int32_t(f * float(b - a)); };
    // On the last column or row split leaves a zero fraction, so these tests also keep ix + 1 and
    // iz + 1 inside the grid.
    const bool onColumn = fx < 0.0001f;
    const bool onRow = fz < 0.0001f;
    if (onColumn && onRow)
        return at(ix, iz);
    if (onColumn)
        return lerp(at(ix, iz), at(ix, iz + 1), fz);
    if (onRow)
        return lerp(at(ix, iz), at(ix + 1, iz), fx);
    const int32_t nearRow = lerp(at(ix, iz), at(ix + 1, iz), fx);
    const int32_t farRow = lerp(at(ix, iz + 1), at(ix + 1, iz + 1), fx);
    return lerp(nearRow, farRow, fz);
}

int CTerrainMesh::CellDiagonal(int32_t a, int32_t b, int32_t c, int32_t d)
{
    // Takes the diagonal with the smaller height difference: for 5, 20, 7, 0 the differences are
    // 20 for b-d and 2 for a-c, so a-c. The 64-bit subtraction cannot overflow.
    return std::abs(int64_t(b) - d) > std::abs(int64_t(a) - c) ? 0 : 1;
}

int32_t CTerrainMesh::AddVertex_(float x, float y, float z)
{
    // Position, texture coordinate and normal are added together, so one index serves all three.
    // Texture coordinates use the position before centring; the normal starts at zero because
    // faces add to it.
    vertices.push_back({x - xCentre, y, z - zCentre});
    texCoords.push_back({x / uExtent, z / vExtent});
    normals.push_back({0.0f, 0.0f, 0.0f});
    return int32_t(vertices.size() - 1);
}

void CTerrainMesh::AddTriangle_(int32_t a, int32_t b, int32_t c)
{
    indices.push_back(uint32_t(a));
    indices.push_back(uint32_t(b));
    indices.push_back(uint32_t(c));
    AddFaceNormal_(a, b, c);
}

void CTerrainMesh::AddFaceNormal_(int32_t a, int32_t b, int32_t c)
{
    const CPB_Point3d& pa = vertices[size_t(a)];
    const CPB_Point3d& pb = vertices[size_t(b)];
    const CPB_Point3d& pc = vertices[size_t(c)];
    const float ex = pb.x - pa.x, ey = pb.y - pa.y, ez = pb.z - pa.z;
    const float fx = pc.x - pa.x, fy = pc.y - pa.y, fz = pc.z - pa.z;
    CPB_Point3d n{ey * fz - ez * fy, ez * fx - ex * fz, ex * fy - ey * fx};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0.0f) {
        // Scaling to unit length before adding gives each face the same weight at a vertex,
        // whatever its area.
        n.x /= length, n.y /= length, n.z /= length;
        for (const int32_t v : {a, b, c}) {
            CPB_Point3d& sum = normals[size_t(v)];
            sum.x += n.x, sum.y += n.y, sum.z += n.z;
        }
    }
}

void CTerrainMesh::FinishNormals_(bool negate)
{
    for (CPB_Point3d& n : normals) {
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
            n = {0.0f, 1.0f, 0.0f};
            continue;
        }
        if (negate)
            n = {-n.x, -n.y, -n.z};
        n.Normalize();
    }
}

int CTerrainMesh::GridTriangulate()
{
    outputValid = false;
    try {
        GridWalk_();
    } catch (const std::bad_alloc&) {
        return kTerrainMeshOutOfMemory;
    }
    // The walk's corner order gives downward normals: on a flat cell, (x, z) = (0, 1), (0, 0), (1,
    // 0) yields y = -1. The sums are therefore turned round.
    FinishNormals_(true);
    vertices.shrink_to_fit();
    texCoords.shrink_to_fit();
    normals.shrink_to_fit();
    indices.shrink_to_fit();
    // Reached only on success; after running out of memory dirty stays set and the next
    // BuildArrays tries again.
    dirty = false;
    return 0;
}

int CTerrainMesh::GridWalk_()
{
    vertices.clear();
    texCoords.clear();
    normals.clear();
    indices.clear();
    const int32_t n = pointsPerRow;
    if (!elevations || width < 2 || height < 2 || n < 2) {
        columnEdges.clear();
        return 0;
    }
    const size_t cells = size_t(n - 1) * size_t(n - 1);
    vertices.reserve(size_t(n) * size_t(n));
    texCoords.reserve(size_t(n) * size_t(n));
    normals.reserve(size_t(n) * size_t(n));
    indices.reserve(6 * cells);
    columnEdges.assign(size_t(n), SColumnEdge());
    // Heights are taken relative to the low cut, so the cutting level is 0 and a value's sign
    // tells its side.
    const int32_t base = low16;

    // One cell: corners c0 = (x0, z1), c1 = (x0, z0), c2 = (x1, z0), c3 = (x1, z1); edge i runs
    // from corner i to corner i + 1.
    int32_t value[4];
    float px[4], pz[4];
    int32_t corner[4], cut[4];
    // A vertex is made on first use, with -1 meaning none yet, so lattice points that no triangle
    // needs never get one.
    const auto cornerVertex = [&](int i) {
        if (corner[i] < 0)
            corner[i] = AddVertex_(px[i], float(value[i]), pz[i]);
        return corner[i];
    };
    const auto cutVertex = [&](int e) {
        if (cut[e] < 0) {
            const int j = (e + 1) & 3;
            // The share of the edge at which the height reaches 0: from 30 to -10 it is 30 / 40 =
            // 0.75. Only edges with one end at or above 0 and the other below are asked for, so
            // the divisor is never 0.
            const float t = float(value[e]) / float(value[e] - value[j]);
            cut[e] = AddVertex_(px[e] + t * (px[j] - px[e]), 0.0f, pz[e] + t * (pz[j] - pz[e]));
        }
        return cut[e];
    };
    // The vertices of one triangle are made in order: argument order is unspecified.
    const auto triangle = [&](auto first, auto second, auto third) {
        const int32_t a = first();
        const int32_t b = second();
        const int32_t c = third();
        AddTriangle_(a, b, c);
    };
    const auto C = [&](int i) { return [&cornerVertex, i] { return cornerVertex(i); }; };
    const auto X = [&](int e) { return [&cutVertex, e] { return cutVertex(e); }; };
    // Corner a alone at or above the level.
    const auto tip = [&](int a) { triangle(C(a), X(a), X((a + 3) & 3)); };

    for (int32_t r = 0; r + 1 < n; ++r) {
        const float z0 = float(r) * zSpacing, z1 = float(r + 1) * zSpacing;
        int32_t left0 = Sample(0.0f, z1) - base, left1 = Sample(0.0f, z0) - base;
        int32_t leftCorner0 = -1, leftCorner1 = columnEdges[0].corner, leftCut = -1;
        for (int32_t c = 0; c + 1 < n; ++c) {
            const float x0 = float(c) * xSpacing, x1 = float(c + 1) * xSpacing;
            value[0] = left0, value[1] = left1;
            value[2] = Sample(x1, z0) - base;
            value[3] = Sample(x1, z1) - base;
            px[0] = px[1] = x0, px[2] = px[3] = x1;
            pz[0] = pz[3] = z1, pz[1] = pz[2] = z0;
            corner[0] = leftCorner0, corner[1] = leftCorner1, corner[2] = columnEdges[size_t(c + 1)].corner, corner[3] = -1;
            // Edge 1 is the near edge, whose cut the previous row left behind; edge 0 is the left
            // neighbour's edge 2. Reusing their vertices joins the cells and lets normals add up
            // across them.
            cut[0] = leftCut, cut[1] = columnEdges[size_t(c)].cut, cut[2] = cut[3] = -1;

            int positive = 0, atOrAbove = 0, below = -1;
            for (int i = 0; i < 4; ++i) {
                positive += value[i] > 0;
                if (value[i] >= 0)
                    ++atOrAbove;
                else
                    below = i;
            }
            // A cell that merely touches the level, such as 0, 0, -5, -3, has nothing above it and
            // makes no triangles.
            if (positive > 0) {
                if (atOrAbove == 1) {
                    for (int a = 0; a < 4; ++a)
                        if (value[a] >= 0)
                            tip(a);
                } else if (atOrAbove == 2) {
                    int a = -1;
                    for (int i = 0; i < 4; ++i)
                        if (value[i] >= 0 && value[(i + 1) & 3] >= 0)
                            a = i;
                    if (a < 0) {
                        // A saddle: the two opposite corners at or above the level each keep
                        // their own corner triangle; the low diagonal separates them.
                        for (int i = 0; i < 4; ++i)
                            if (value[i] >= 0)
                                tip(i);
                    } else {
                        const int b = (a + 1) & 3, d = (b + 1) & 3, e = (a + 3) & 3;
                        // The part kept is the quad a, b, cut of edge b, cut of edge e. For values
                        // 20, 30, -10, -5 the differences are 35 for b-e and 30 for a-d, so the
                        // split starts at a.
                        if (CellDiagonal(value[a], value[b], value[d], value[e]) == 0) {
                            triangle(C(a), C(b), X(b));
                            triangle(C(a), X(b), X(e));
                        } else {
                            triangle(C(a), C(b), X(e));
                            triangle(C(b), X(b), X(e));
                        }
                    }
                } else if (atOrAbove == 3) {
                    const int g = below, e = (g + 1) & 3, t = (g + 2) & 3, d = (g + 3) & 3;
                    const int diagonal = CellDiagonal(value[0], value[1], value[2], value[3]);
                    // Cutting off corner g leaves five points. If the cell's diagonal ends at g,
                    // the triangles fan out from t opposite it; otherwise they fan from e and keep
                    // the diagonal e-d. With g = 1 and diagonal 1 the fan starts at corner 3.
                    const bool throughG = diagonal == 0 ? (g == 0 || g == 2) : (g == 1 || g == 3);
                    if (throughG) {
                        triangle(C(t), C(d), X(d));
                        triangle(C(t), X(d), X(g));
                        triangle(C(t), X(g), C(e));
                    } else {
                        triangle(C(e), C(t), C(d));
                        triangle(C(e), C(d), X(d));
                        triangle(C(e), X(d), X(g));
                    }
                } else if (CellDiagonal(value[0], value[1], value[2], value[3]) == 0) {
                    // Both splits turn the same way as the cut cases, which the single negation in
                    // FinishNormals_ depends on.
                    triangle(C(0), C(1), C(2));
                    triangle(C(0), C(2), C(3));
                } else {
                    triangle(C(0), C(1), C(3));
                    triangle(C(3), C(1), C(2));
                }
            }
            // Stored only after this cell has read the previous row's entry; the next row finds
            // its near corner and near edge cut here.
            columnEdges[size_t(c)].corner = corner[0];
            columnEdges[size_t(c)].cut = cut[3];
            leftCorner0 = corner[3], leftCorner1 = corner[2], leftCut = cut[2];
            left0 = value[3], left1 = value[2];
        }
        // The last column starts no cell that would store its corner, so the last cell's corner 3
        // is saved here.
        columnEdges[size_t(n - 1)].corner = leftCorner0;
    }
    return 0;
}
