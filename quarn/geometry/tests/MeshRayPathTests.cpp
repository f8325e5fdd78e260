// The path of a ray around a mesh's own test: the object-space ray and the hit's world values of
// an object at the identity, and the scene grid's test of a single object, each against the
// general form it stands in for, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/scene/Optimizer.h"

namespace {

bool SameBits(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

bool SameBits(const C3dVector& a, const C3dVector& b)
{
    return SameBits(&a.x, &b.x, sizeof(double)) && SameBits(&a.y, &b.y, sizeof(double)) &&
           SameBits(&a.z, &b.z, sizeof(double));
}

class MeshRayPathTest : public PooledTest {
protected:
    // A terrain-like sheet of n x n cells over [-n, n]^2 through the origin, heights from a few
    // sines (flat where they cancel), plus a floor at y = 0 whose points and normal have zero
    // components; the sheet's faces smooth over per-vertex normals when smooth is set.
    static void Sheet(C3dTriangleMesh& m, int32_t n, bool smooth)
    {
        const int32_t w = n + 1;
        for (int32_t j = 0; j < w; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const double x = 2.0 * i - n, z = 2.0 * j - n;
                m.vertices.emplace_back(x, (i % 3 == 0) ? 0.0 : std::sin(0.7 * x) * std::cos(0.4 * z), z);
                C3dVector nv(std::sin(0.3 * x), 1.0, (j % 4 == 0) ? 0.0 : std::cos(0.2 * z));
                nv.Normalize();
                m.normals.push_back(nv);
            }
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i) {
                const int32_t a = j * w + i, b = a + 1, c = a + w, d = c + 1;
                SMeshFace f[2];
                f[0].vertex[0] = a, f[0].vertex[1] = c, f[0].vertex[2] = d;
                f[1].vertex[0] = a, f[1].vertex[1] = d, f[1].vertex[2] = b;
                for (SMeshFace& face : f) {
                    if (smooth) {
                        face.flags |= SMeshFace::kSmooth;
                        for (int k = 0; k < 3; ++k)
                            face.normal[k] = face.vertex[k];
                    }
                    m.faces.push_back(face);
                }
            }
        m.ComputeBounds();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
    }

    SRay Ray(const C3dVector& origin, const C3dVector& direction)
    {
        SRay ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.nearLimit = 1e-4;
        ray.farLimit = ray.nearestLimit = 1e30;
        ray.id = ++nextId_;
        ray.serial = 1;
        ray.threadIndex = 0;
        ray.mode = 1;
        return ray;
    }

    // The world matrix and its inverse at the identity up to the signs of their zeros, without
    // the flag that lets the ray path skip them: the general path with the same matrices.
    static void WithoutIdentityShortcut(C3dObject& object)
    {
        (void)object.GetInverseWorldMatrix();
        object.GetTransform().validBits &= ~uint32_t(C3dObjectTransform::kWorldIdentity);
    }

    uint32_t nextId_ = 0;
};

// Components that pass an identity matrix unchanged and those that do not: zeros of either
// sign, a subnormal, products that underflow or overflow, infinities and NaN.
const std::vector<C3dVector>& MeshRayPathVectors()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<C3dVector> vectors = {
        C3dVector(1.5, -2.25, 3.0),     C3dVector(-0.0, 2.0, 3.0),     C3dVector(0.0, -2.0, -3.0),
        C3dVector(-0.0, -2.0, -3.0),    C3dVector(-1.0, -0.0, -0.0),   C3dVector(4e-320, 1.0, -1.0),
        C3dVector(1e-200, 1e-200, 1e-9), C3dVector(1e300, -1e300, 7.0), C3dVector(inf, 1.0, 1.0),
        C3dVector(1.0, -inf, 2.0),      C3dVector(nan, 1.0, 1.0),      C3dVector(1.0, nan, -0.0),
    };
    return vectors;
}

// Matrices that are the identity up to the signs of their zeros: all +0, all -0, and the pattern
// of an object's inverse world matrix.
std::vector<C34Matrix> MeshRayPathIdentities()
{
    C3dTriangleMesh mesh;
    EXPECT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
    (void)mesh.GetInverseWorldMatrix();
    EXPECT_TRUE(mesh.GetTransform().WorldIsIdentity());
    C34Matrix negativeZeros;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c)
                negativeZeros.m[r][c] = -0.0;
    return {C34Matrix(), negativeZeros, mesh.GetInverseWorldMatrix()};
}

TEST_F(MeshRayPathTest, AVectorThatPassesTheIdentityUnchangedKeepsItsBitsUnderEverySignOfItsZeros)
{
    // Each vector the check lets through keeps its bits under every transform the ray path uses
    // at the identities; among those it stops, some do change.
    int passed = 0, changedWhenStopped = 0;
    for (const C34Matrix& m : MeshRayPathIdentities())
        for (const C3dVector& v : MeshRayPathVectors()) {
            C3dVector point, vector, normal;
            m.TransformPoint(v, point);
            m.TransformVector(v, vector);
            m.TransposeTransformVector(normal, v);
            const bool same = SameBits(point, v) && SameBits(vector, v) && SameBits(normal, v);
            if (PassesIdentityUnchanged(v)) {
                ++passed;
                EXPECT_TRUE(same) << v;
            } else {
                changedWhenStopped += same ? 0 : 1;
            }
        }
    EXPECT_EQ(passed, 3 * 2);
    EXPECT_GT(changedWhenStopped, 6);

    // Moved off the identity, the flag goes with the filled matrices.
    C3dTriangleMesh mesh;
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
    mesh.GetTransform().mainMatrix.m[3][0] = 10.0;
    mesh.GetTransform().validBits = 0;
    mesh.GetTransform().MainMatrixToParts();
    (void)mesh.GetInverseWorldMatrix();
    EXPECT_FALSE(mesh.GetTransform().WorldIsIdentity());

    // A refill decides the flag afresh, whatever bit an earlier state left behind.
    mesh.GetTransform().validBits = C3dObjectTransform::kWorldIdentity;
    (void)mesh.GetInverseWorldMatrix();
    EXPECT_FALSE(mesh.GetTransform().WorldIsIdentity());
}

TEST_F(MeshRayPathTest, ARayThatPassesTheIdentityUnchangedKeepsItsBitsInObjectSpaceUnderEverySignOfItsZeros)
{
    // Every origin and direction of the table at the identities: a ray the check lets through
    // (finite parts, +0s among them, no -0) comes into object space with its own bits; among
    // those it stops, some do change.
    int passed = 0, changedWhenStopped = 0;
    for (const C34Matrix& m : MeshRayPathIdentities())
        for (const C3dVector& o : MeshRayPathVectors())
            for (const C3dVector& d : MeshRayPathVectors()) {
                SRay ray = Ray(o, d);
                TakeRayIntoObjectSpace(m, ray);
                const bool same = SameBits(ray.objectOrigin, o) && SameBits(ray.objectDirection, d);
                if (RayPassesIdentityUnchanged(ray)) {
                    ++passed;
                    EXPECT_TRUE(same) << o << " " << d;
                } else {
                    changedWhenStopped += same ? 0 : 1;
                }
            }
    EXPECT_EQ(passed, 3 * 5 * 5);
    EXPECT_GT(changedWhenStopped, 30);
}

TEST_F(MeshRayPathTest, AtTheIdentityAHitsWorldPointAndNormalsHaveTheBitsOfTheTransform)
{
    // Flat and smooth sheets with zero components in points and normals; every primary ray's
    // hit, and a crossing list, against the same mesh taking the general path.
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        C3dTriangleMesh plain, general;
        Sheet(plain, 12, smooth);
        Sheet(general, 12, smooth);
        (void)plain.GetInverseWorldMatrix();
        ASSERT_TRUE(plain.GetTransform().WorldIsIdentity());
        WithoutIdentityShortcut(general);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        int hits = 0, bent = 0;
        for (int r = 0; r < 600; ++r) {
            // Straight down onto lattice lines (x or z zero at the hit) and slanted from afar.
            const C3dVector o = r % 3 == 0 ? C3dVector(2.0 * int(unit(random) * 6), 9.0, unit(random) * 11)
                                           : C3dVector(unit(random) * 8, 8.0, unit(random) * 8);
            const C3dVector d = r % 3 == 0 ? C3dVector(0.0, -1.0, r % 2 ? 0.0 : -0.0)
                                           : C3dVector(unit(random), -1.5 - 0.5 * unit(random), unit(random));
            for (const bool mt : {false, true}) {
                SRay fast = Ray(o, d), full = Ray(o, d);
                const bool hit = mt ? plain.IntersectNearestMT(fast) : plain.IntersectNearest(fast);
                ASSERT_EQ(mt ? general.IntersectNearestMT(full) : general.IntersectNearest(full), hit) << r;
                if (!hit)
                    continue;
                ++hits;
                EXPECT_EQ(fast.hitDistance, full.hitDistance) << r;
                EXPECT_TRUE(SameBits(&fast.hit, &full.hit, sizeof(SHitData))) << "ray " << r << " mt " << mt;
                bent += SameBits(fast.hit.shadingNormal, fast.hit.worldNormal) ? 0 : 1;
            }
        }
        EXPECT_GT(hits, 1000);
        // The vertex normals bend the shading normal of a smooth face away from the face's own.
        if (smooth)
            EXPECT_GT(bent, hits * 9 / 10);
        else
            EXPECT_EQ(bent, 0);

        SRay fast = Ray(C3dVector(-0.0, 9.0, 1.0), C3dVector(0.0, -1.0, 0.0));
        SRay full = fast;
        ASSERT_TRUE(plain.IntersectAll(fast));
        ASSERT_TRUE(general.IntersectAll(full));
        ASSERT_EQ(plain.Crossings().Used(), general.Crossings().Used());
        for (uint32_t k = 0; k < plain.Crossings().Used(); ++k)
            EXPECT_TRUE(SameBits(&plain.Crossings()[k]->hit, &general.Crossings()[k]->hit, sizeof(SHitData)));
    }
}

// The ray's fields a caller reads after a scene query, bit for bit.
void ExpectSameRayAfterQuery(const SRay& a, const SRay& b, int r)
{
    EXPECT_TRUE(SameBits(&a.nearLimit, &b.nearLimit, sizeof(double))) << "ray " << r;
    EXPECT_TRUE(SameBits(&a.farLimit, &b.farLimit, sizeof(double))) << "ray " << r;
    EXPECT_TRUE(SameBits(&a.nearestLimit, &b.nearestLimit, sizeof(double))) << "ray " << r;
    EXPECT_TRUE(SameBits(&a.hitDistance, &b.hitDistance, sizeof(double))) << "ray " << r;
    EXPECT_EQ(a.hitObject, b.hitObject) << "ray " << r;
    EXPECT_TRUE(SameBits(&a.hit, &b.hit, sizeof(SHitData))) << "ray " << r;
    EXPECT_TRUE(SameBits(a.objectOrigin, b.objectOrigin)) << "ray " << r;
    EXPECT_TRUE(SameBits(a.objectDirection, b.objectDirection)) << "ray " << r;
}

TEST_F(MeshRayPathTest, TheGridsTestOfItsOnlyObjectIsTheCandidateTestInTheWidenedGridBox)
{
    // The grid's test of a single object (one conversion of the ray, both box tests in line)
    // against the general steps: the grid box widened as each cell's, the window, the candidate
    // test. Rays from inside and outside, grazing the widening only, along the axes, with zero
    // components of either sign and negative near limits; each step's memo words too.
    const bool vectorPath = gRayBoxVectorPath;
    C3dTriangleMesh m;
    Sheet(m, 10, false);
    CGridOptimizer grid;
    ASSERT_TRUE(grid.Reset());
    ASSERT_TRUE(grid.AddObject(&m));
    ASSERT_TRUE(grid.Build());
    SBoundingBox widened = grid.Box();
    InflateBounds(widened, 0.001);
    const SBoundingBox& box = grid.Bounded()[0]->box;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const bool vector : {true, false}) {
        gRayBoxVectorPath = vector;
        int hits = 0;
        for (int r = 0; r < 1500; ++r) {
            C3dVector o(unit(random) * 14, 2.0 + unit(random) * 4, unit(random) * 14);
            C3dVector d(unit(random), unit(random), unit(random));
            switch (r % 6) {
            case 1:  // along an axis
                d = C3dVector(r % 4 ? 0.0 : -0.0, -1.0, 0.0);
                break;
            case 2:  // just outside the object's box, inside the widening
                o = C3dVector(box.max.x + 0.0005, o.y, o.z);
                d = C3dVector(r % 4 ? 0.0 : -0.0, -1.0, unit(random));
                break;
            case 3:  // from far off, towards the middle
                o = C3dVector(unit(random) * 200, 60.0, unit(random) * 200);
                d = C3dVector(-o.x + unit(random) * 8, -o.y, -o.z + unit(random) * 8);
                break;
            default:
                break;
            }
            SRay start = Ray(o, d);
            if (r % 5 == 4)
                start.nearLimit = -3.0;
            for (const bool mt : {false, true}) {
                SRay want = start, got = start;
                want.id = ++nextId_;
                bool found = false;
                double entry, exit;
                if (RayBoxEntryExit(widened, want, entry, exit, false)) {
                    SCellWindow window;
                    window.Open(want, entry, exit);
                    if (mt)
                        (void)TestCandidateMT(*grid.Bounded()[0], want, true, window);
                    else
                        (void)TestCandidateST(*grid.Bounded()[0], want, true, window);
                    window.Close(want);
                    found = window.hit;
                }
                const bool missMemo = mt ? m.IsBoundsMissCachedPerThread(want) : m.IsBoundsMissCached(want);
                const bool keptMemo = mt ? m.IsRayCachedPerThread(want) : m.IsRayCached(want);
                got.id = ++nextId_;  // a fresh identity: the memo words above do not count for it
                ASSERT_EQ(mt ? grid.NearestHitMT(got) : grid.NearestHitST(got), found) << "ray " << r;
                EXPECT_EQ(mt ? m.IsBoundsMissCachedPerThread(got) : m.IsBoundsMissCached(got), missMemo) << r;
                EXPECT_EQ(mt ? m.IsRayCachedPerThread(got) : m.IsRayCached(got), keptMemo) << r;
                hits += found ? 1 : 0;
                want.id = got.id;
                ExpectSameRayAfterQuery(want, got, r);
            }
        }
        EXPECT_GT(hits, 1000);
    }
    gRayBoxVectorPath = vectorPath;
}

}  // namespace

TEST_F(MeshRayPathTest, TheObjectSpaceRayHasTheBitsOfThePointAndVectorTransforms)
{
    // Inverse world matrices with negative zeros, a translation, a rotation and a scale; origins
    // and directions with zeros of either sign, subnormals, infinities and NaN. The direction's
    // z is where a +0 added for the missing translation would turn -0 into +0.
    C3dTriangleMesh mesh;
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
    std::vector<C34Matrix> matrices(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c)
                matrices[1].m[r][c] = -0.0;
    const double turn[4][3] = {{0.6, 0.0, -0.8}, {-0.0, 2.0, 0.0}, {0.8, -0.0, 0.6}, {-3.5, 1e-300, 7.25}};
    std::memcpy(matrices[2].m, turn, sizeof turn);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            matrices[3].m[r][c] = std::sin(1.0 + 3 * r + c) * (r == 3 ? 100.0 : 1.0);
    std::vector<C3dVector> vectors = MeshRayPathVectors();
    vectors.emplace_back(-0.0, -0.0, -0.0);
    vectors.emplace_back(0.0, 0.0, 0.0);
    for (size_t k = 0; k < matrices.size(); ++k) {
        mesh.GetTransform().inverseWorldMatrix = matrices[k];
        mesh.GetTransform().validBits |= C3dObjectTransform::kWorldValid | C3dObjectTransform::kInverseWorldValid;
        for (const C3dVector& o : vectors)
            for (const C3dVector& d : vectors) {
                SRay got = Ray(o, d), want = got;
                TakeRayIntoObjectSpace(mesh, got);
                TransformRay(want, matrices[k]);
                EXPECT_TRUE(SameBits(got.objectOrigin, want.objectOrigin)) << "matrix " << k << " origin " << o;
                EXPECT_TRUE(SameBits(got.objectDirection, want.objectDirection))
                    << "matrix " << k << " direction " << d;
            }
    }
}

TEST_F(MeshRayPathTest, AHitTakesTheFacesOwnNormalWhenItChangedAfterTheTableWasBuilt)
{
    // The face's test record keeps a copy of its normal from the table's build; when the normals
    // were changed without a rebuild, the hit's normals come from the face's own (nearest hits on
    // both paths, and crossings), not from that copy.
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        C3dTriangleMesh m;
        Sheet(m, 6, smooth);
        const C3dVector changed(0.25, 0.875, -0.375);
        for (SMeshFace& f : m.faces)
            f.faceNormal = changed;
        C3dVector unit = changed;
        unit.Normalize();
        int hits = 0;
        for (int r = 0; r < 40; ++r) {
            const C3dVector o(-5.0 + 0.25 * r, 6.0, 3.0 - 0.15 * r);
            for (const bool mt : {false, true}) {
                SRay ray = Ray(o, C3dVector(0.1, -1.0, 0.05));
                if (!(mt ? m.IntersectNearestMT(ray) : m.IntersectNearest(ray)))
                    continue;
                ++hits;
                EXPECT_TRUE(SameBits(ray.hit.objectNormal, changed)) << r;
                EXPECT_TRUE(SameBits(ray.hit.worldNormal, unit)) << r;
                EXPECT_TRUE(SameBits(ray.hit.normal, unit)) << r;
                if (!smooth) {
                    EXPECT_TRUE(SameBits(ray.hit.shadingNormal, unit)) << r;
                }
            }
        }
        EXPECT_GT(hits, 60);
        SRay ray = Ray(C3dVector(0.5, 6.0, 0.5), C3dVector(0.0, -1.0, 0.0));
        ASSERT_TRUE(m.IntersectAll(ray));
        ASSERT_GT(m.Crossings().Used(), 0u);
        for (uint32_t k = 0; k < m.Crossings().Used(); ++k)
            EXPECT_TRUE(SameBits(m.Crossings()[k]->hit.worldNormal, unit)) << k;
    }
}
