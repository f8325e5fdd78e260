/*
 * Builds a random stone in one pass: parameters are drawn, a cube or sphere base is laid down, its
 * vertices are pulled towards a noise-displaced sphere, and bounds, normals and smoothing are then
 * taken from the final positions. The builders name vertices by computed index counted from zero,
 * so they need an empty mesh and add all their own vertices before the first face; centre vertices
 * added by AddRandomQuad come after those. The number and order of random draws decide the result,
 * so an added or moved draw changes the stones that follow. A nonzero code from a step ends the
 * build.
 */
#include "quarn/geometry/StoneGenerator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/scene/RenderMath.h"

namespace {

// The latitude of the poles as the stone has always used it (not exactly pi / 2).
constexpr double kStonePoleLatitude = 1.5707963268;
constexpr double kStonePi = 3.14159265358979323846;

// Draws from 2^31 up turn negative here, which is what lets the sign tests in StoneResolution
// fail.
int32_t StoneSignedDraw() { return int32_t(CRandom::uint32_(CRandom::gs)); }

// The coordinate of step i of k - 1 from -1 to 1.
double StoneCubeCoordinate(int32_t i, int32_t k) { return double(i) / double(k - 1) * 2.0 - 1.0; }

// The ring index of the boundary point (column q, row r) of a k x k face grid; the ring runs
// along x at z = -1, along z at x = 1, back along x at z = 1 and back along z at x = -1.
int32_t StoneRingIndex(int32_t q, int32_t r, int32_t k)
{
    // A corner belongs to the side that starts there, so no point has two indexes. With k = 4 (e =
    // 3) the corners are 0, 3, 6 and 9, and (2, 3) gives 6 + 1 = 7, the same point that
    // BuildCubeBase lays down as j = 7.
    const int32_t e = k - 1;
    if (r == 0 && q < e)
        return q;
    if (q == e && r < e)
        return e + r;
    if (r == e && q > 0)
        return 2 * e + (e - q);
    return 3 * e + (e - r);
}

// Inserting at the current count appends, so vertices are numbered in call order; the builders
// compute their face indexes from that.
int32_t AddStoneVertex(C3dTriangleMesh& mesh, const C3dVector& p)
{
    return mesh.InsertVertex(mesh.VertexCount(), p) ? kNoErr : kErrOutOfMemory;
}

} // namespace

int32_t StoneResolution(int32_t r1, int32_t r2, int32_t r3)
{
    if (r3 > 0)
        return 16;
    if (r2 > 0)
        return 24;
    if (r1 > 0)
        return 32;
    return 12;
}

SStoneParameters DrawStoneParameters()
{
    SStoneParameters p;
    p.shape = int32_t(CRandom::uint32_(CRandom::gs) & 1u);
    p.seed = int32_t(std::trunc(RandomUnit() * 32768.0));
    p.blend = 0.66 + 0.34 * RandomUnit();
    p.amplitude = int32_t(std::trunc(RandomUnit() * 150.0 + 250.0 + 0.5));
    p.frequency = 0.6 + 1.4 * RandomUnit();
    // All three are drawn even when the third alone decides, so the number of draws does not
    // depend on their values.
    const int32_t r1 = StoneSignedDraw();
    const int32_t r2 = StoneSignedDraw();
    const int32_t r3 = StoneSignedDraw();
    p.resolution = StoneResolution(r1, r2, r3);
    return p;
}

int32_t AddRandomQuad(C3dTriangleMesh& mesh, int32_t a, int32_t b, int32_t c, int32_t d)
{
    // e runs from 0 to 32768: about three quads in ten get a centre vertex, three the diagonal a-c
    // and four the diagonal b-d.
    const int32_t e = int32_t(std::trunc(RandomUnit() * 32768.0 + 0.5));
    if (e <= 10000) {
        const uint32_t nv = mesh.VertexCount();
        for (int32_t i : {a, b, c, d})
            if (i < 0 || uint32_t(i) >= nv)
                return kErrInvalidParameter;
        const C3dVector& pa = mesh.vertices[size_t(a)];
        const C3dVector& pb = mesh.vertices[size_t(b)];
        const C3dVector& pc = mesh.vertices[size_t(c)];
        const C3dVector& pd = mesh.vertices[size_t(d)];
        // Worked out before AddVertex, which may move the vertices that the four references point
        // to.
        const C3dVector centre((pa.x + pb.x + pc.x + pd.x) / 4.0, (pa.y + pb.y + pc.y + pd.y) / 4.0,
                               (pa.z + pb.z + pc.z + pd.z) / 4.0);
        if (!mesh.AddVertex(&centre))
            return kErrOutOfMemory;
        const int32_t m = int32_t(mesh.VertexCount() - 1);
        // Each triangle keeps one edge of the quad in its given direction, so the winding is the
        // same whichever split is drawn.
        const int32_t tris[4][3] = {{a, b, m}, {m, b, c}, {c, d, m}, {m, d, a}};
        for (const auto& t : tris)
            if (int32_t err = mesh.AddFaceByIndices(t[0], t[1], t[2]))
                return err;
        return kNoErr;
    }
    const int32_t(*tris)[3];
    const int32_t acDiagonal[2][3] = {{a, b, c}, {c, d, a}};
    const int32_t bdDiagonal[2][3] = {{d, a, b}, {b, c, d}};
    tris = e <= 20000 ? acDiagonal : bdDiagonal;
    for (int i = 0; i < 2; ++i)
        if (int32_t err = mesh.AddFaceByIndices(tris[i][0], tris[i][1], tris[i][2]))
            return err;
    return kNoErr;
}

int32_t BuildCubeBase(int32_t n, C3dTriangleMesh& mesh)
{
    // Sizes 12 and 16 both give k = 4, 24 gives 6 and 32 gives 8. At k = 4 there are 4 rings of 12
    // vertices and 4 inner ones on each end face, 56 in all. The lower bound also keeps e and the
    // inner grid from vanishing.
    const int32_t k = std::clamp(n / 4, 4, 16);
    const int32_t e = k - 1;
    const int32_t ring = 4 * e;
    // The rings, from y = -1 up.
    for (int32_t i = 0; i < k; ++i) {
        const double y = StoneCubeCoordinate(i, k);
        for (int32_t j = 0; j < ring; ++j) {
            const int32_t side = j / e, s = j % e;
            double x = 0.0, z = 0.0;
            switch (side) {
            case 0: x = StoneCubeCoordinate(s, k), z = -1.0; break;
            case 1: x = 1.0, z = StoneCubeCoordinate(s, k); break;
            case 2: x = StoneCubeCoordinate(e - s, k), z = 1.0; break;
            default: x = -1.0, z = StoneCubeCoordinate(e - s, k); break;
            }
            if (int32_t err = AddStoneVertex(mesh, C3dVector(x, y, z)))
                return err;
        }
    }
    // The inner vertices of the bottom face, then of the top face, row by row.
    const int32_t innerStart = k * ring;
    const int32_t inner = (k - 2) * (k - 2);
    for (double y : {-1.0, 1.0})
        for (int32_t r = 1; r < e; ++r)
            for (int32_t q = 1; q < e; ++q)
                if (int32_t err = AddStoneVertex(mesh, C3dVector(StoneCubeCoordinate(q, k), y, StoneCubeCoordinate(r, k))))
                    return err;
    // The side quads between consecutive rings.
    for (int32_t i = 0; i < e; ++i)
        for (int32_t j = 0; j < ring; ++j) {
            const int32_t j1 = (j + 1) % ring;
            if (int32_t err = AddRandomQuad(mesh, i * ring + j, i * ring + j1, (i + 1) * ring + j1, (i + 1) * ring + j))
                return err;
        }
    // The bottom and top faces over their k x k grids: the rings at the border, the inner
    // vertices within. The bottom is wound the other way so that both face outwards.
    for (int32_t face = 0; face < 2; ++face) {
        const int32_t ringBase = face == 0 ? 0 : e * ring;
        const int32_t innerBase = innerStart + face * inner;
        // Border points reuse the ring vertices, so the end faces and the sides stay joined when
        // the vertices are moved later. For k = 4, (2, 1) on the top face is 48 + 4 + 1 = 53.
        const auto at = [&](int32_t q, int32_t r) {
            if (q == 0 || r == 0 || q == e || r == e)
                return ringBase + StoneRingIndex(q, r, k);
            return innerBase + (r - 1) * (k - 2) + (q - 1);
        };
        for (int32_t r = 0; r < e; ++r)
            for (int32_t q = 0; q < e; ++q) {
                const int32_t a = at(q, r), b = at(q + 1, r), c = at(q + 1, r + 1), d = at(q, r + 1);
                const int32_t err = face == 0 ? AddRandomQuad(mesh, a, d, c, b) : AddRandomQuad(mesh, a, b, c, d);
                if (err)
                    return err;
            }
    }
    return kNoErr;
}

int32_t BuildSphereBase(C3dTriangleMesh& mesh, int32_t n)
{
    const int32_t s = std::min(n, 32);
    const int32_t bands = n / 2;
    if (s < 3 || bands < 2)
        return kErrInvalidParameter;
    const auto point = [](double phi, double theta) {
        return C3dVector(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
    };
    const auto theta = [s](int32_t j) { return double(j) * 2.0 * kStonePi / double(s); };
    if (int32_t err = AddStoneVertex(mesh, point(-kStonePoleLatitude, theta(0))))
        return err;
    for (int32_t k = 1; k < bands; ++k) {
        const double phi = double(k) * kStonePi / double(bands) - kStonePoleLatitude;
        for (int32_t j = 0; j < s; ++j)
            if (int32_t err = AddStoneVertex(mesh, point(phi, theta(j))))
                return err;
    }
    if (int32_t err = AddStoneVertex(mesh, point(kStonePoleLatitude, theta(0))))
        return err;
    // For n = 12 there are 6 bands and so 5 rings of 12 vertices between the poles: the south pole
    // is 0 and the north pole 1 + 5 * 12 = 61.
    const int32_t north = 1 + (bands - 1) * s;
    // Taking j modulo s closes the ring without a doubled seam vertex.
    const auto ringVertex = [s](int32_t k, int32_t j) { return 1 + (k - 1) * s + (j % s); };
    for (int32_t j = 0; j < s; ++j)
        if (int32_t err = mesh.AddFaceByIndices(ringVertex(1, j), 0, ringVertex(1, j + 1)))
            return err;
    for (int32_t k = 1; k < bands - 1; ++k)
        for (int32_t j = 0; j < s; ++j)
            if (int32_t err = AddRandomQuad(mesh, ringVertex(k, j), ringVertex(k, j + 1), ringVertex(k + 1, j + 1),
                                            ringVertex(k + 1, j)))
                return err;
    for (int32_t j = 0; j < s; ++j)
        if (int32_t err = mesh.AddFaceByIndices(ringVertex(bands - 1, j), ringVertex(bands - 1, j + 1), north))
            return err;
    return kNoErr;
}

int32_t StoneDisplacement(int32_t seed, int32_t amplitude, double frequency, const C3dVector& direction)
{
    // The seed shifts the sample point along x and y in opposite directions, so that different
    // seeds read different places of the noise.
    const double offset = double(seed) / 1024.0;
    double p[3] = {offset + direction.x * frequency, frequency * direction.y - offset, frequency * direction.z};
    double s[3];
    for (int octave = 0; octave < 3; ++octave) {
        s[octave] = LatticeNoise(p, 2);
        // Halving the point after each sample makes the later octaves coarser, and the weights 1,
        // 2, 2 below favour them.
        for (double& c : p)
            c *= 0.5;
    }
    return FoldStoneDisplacement(int32_t(std::trunc((s[0] + 2.0 * s[1] + 2.0 * s[2]) * amplitude)));
}

int32_t DeformStone(C3dTriangleMesh& mesh, int32_t seed, int32_t amplitude, double frequency, double blend)
{
    const double squash = 0.3 + 0.7 * RandomUnit();
    for (C3dVector& v : mesh.vertices) {
        C3dVector u = v;
        u.Normalize();
        // Displacement cuts inwards: 0 leaves radius 1, 512 gives 0.5 and 900, the most the fold
        // lets through, about 0.12.
        const double a = (1024.0 - StoneDisplacement(seed, amplitude, frequency, u)) / 1024.0;
        const C3dVector onSphere(a * u.x, a * u.y, a * u.z);
        C3dVector w = blend < 1.0 ? C3dVector(v.x + blend * (onSphere.x - v.x), v.y + blend * (onSphere.y - v.y),
                                              v.z + blend * (onSphere.z - v.z))
                                  : onSphere;
        // Squashed after the blend, so the flattening acts on the base shape's share as well.
        w.y *= squash;
        v = w;
    }
    return kNoErr;
}

int32_t GenerateStone(C3dTriangleMesh& mesh)
{
    mesh.RefreshLocators();
    const SStoneParameters p = DrawStoneParameters();
    const int32_t err = p.shape == 1 ? BuildSphereBase(mesh, p.resolution) : BuildCubeBase(p.resolution, mesh);
    if (err)
        return err;
    // The result is not read because it is always 0. This has to come before the steps below,
    // since bounds and normals depend on the final positions.
    DeformStone(mesh, p.seed, p.amplitude, p.frequency, p.blend);
    mesh.ComputeBounds();
    mesh.MarkChanged();
    if (int32_t e = mesh.RecomputeFlatNormals(false))
        return e;
    if (int32_t e = mesh.RebuildFaceTable())
        return e;
    if (int32_t e = mesh.SmoothNormals(nullptr, false))
        return e;
    if (int32_t e = mesh.SetSmoothingAll(true))
        return e;
    // Set last, so a mesh whose build failed does not get these flags.
    C3dObject::SetAttributeFlag(C3dObject::kSolid | C3dObject::kStone, &mesh, true);
    return kNoErr;
}
