// The metaball ray test against closed forms (a lone blob is the sphere of local radius 0.5
// whatever its transform) and against a brute-force march of the summed field, with its merge
// rules, its window rules and its record.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dBlobGroup.h"
#include "quarn/tree/BlobMaterial.h"
#include "quarn/tree/BlobScratch.h"
#include "quarn/tree/FieldMarch.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/scene/ObjectTest.h"

namespace {

class BlobRayTest : public PooledTest {
protected:
    // A blob placed by its frame matrix, its touching list holding itself.
    std::unique_ptr<C3dBlob> MakeBlob(const C34Matrix& frame, bool negative = false)
    {
        auto blob = std::make_unique<C3dBlob>();
        EXPECT_TRUE(blob->IsValid());
        blob->SetFrameMatrix(frame);
        blob->SetNegative(negative);
        EXPECT_TRUE(blob->AppendTouchingBlob(blob.get()));
        return blob;
    }
    static void Touch(C3dBlob& a, C3dBlob& b)
    {
        EXPECT_TRUE(a.AppendTouchingBlob(&b));
        EXPECT_TRUE(b.AppendTouchingBlob(&a));
    }
    SRay Ray(const C3dVector& o, const C3dVector& d, int32_t thread = 0)
    {
        SRay r;
        r.origin = o;
        r.direction = d;
        r.nearLimit = 0.0;
        r.farLimit = r.nearestLimit = 1e9;
        r.id = ++rayId_;
        r.serial = 3;
        r.threadIndex = thread;
        r.statistics = &stats_;
        return r;
    }
    // Scaled, turned about y and then about x, placed at at.
    static C34Matrix Placement(const C3dVector& scale, double turnY, const C3dVector& at, double turnX = 0.0)
    {
        C34Matrix m;
        m.m[0][0] = scale.x;
        m.m[1][1] = scale.y;
        m.m[2][2] = scale.z;
        m.RotateY(turnY);
        if (turnX != 0.0)
            m.RotateX(turnX);
        m.m[3][0] = at.x;
        m.m[3][1] = at.y;
        m.m[3][2] = at.z;
        return m;
    }
    // (Defined after the sample-by-sample marches.)
    size_t TraceThroughTheGrid(CGridOptimizer& grid, const std::vector<C3dBlob*>& all, const C3dVector& o,
                               const C3dVector& towards, int k);
    // Pseudo-random numbers of a fixed sequence.
    double Next()
    {
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed_ >> 11) / double(1ull << 53);
    }

    uint32_t rayId_ = 100;
    uint64_t seed_ = 12345;
    SRenderStatistics stats_;
};

// The first crossing of the field's 0.5 level along the ray, in fine steps and a bisection.
bool MarchByHand(C3dBlob* const* blobs, uint32_t n, const SRay& ray, double& t)
{
    const auto f = [&](double s) {
        return BlobGroupField(blobs, n, C3dVector(ray.origin.x + s * ray.direction.x, ray.origin.y + s * ray.direction.y,
                                                  ray.origin.z + s * ray.direction.z));
    };
    const bool inside = f(0.0) > 0.5;
    constexpr double kStep = 1e-3;
    for (double s = kStep; s < 40.0; s += kStep) {
        if ((f(s) > 0.5) != inside) {
            double a = s - kStep, b = s;
            for (int k = 0; k < 60; ++k) {
                const double m = (a + b) / 2;
                ((f(m) > 0.5) == inside ? a : b) = m;
            }
            t = (a + b) / 2;
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(BlobRayTest, TheFieldIsOneAtTheCentreAHalfAtLocalRadiusAHalfAndZeroFromOneOn)
{
    auto blob = MakeBlob(Placement({2, 2, 2}, 0, {1, 0, 0}));
    auto negative = MakeBlob(Placement({2, 2, 2}, 0, {1, 0, 0}), true);
    struct {
        C3dVector p;
        double field;
        bool inside;
    } const cases[] = {
        {{1, 0, 0}, 1.0, true},  {{2, 0, 0}, 0.5, false}, {{1, 0, 2}, 0.0, false},
        {{3, 0, 0}, 0.0, false}, {{5, 0, 0}, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(blob->Field(c.p), c.field, 1e-15) << c.p.x << " " << c.p.z;
        EXPECT_NEAR(negative->Field(c.p), -c.field, 1e-15);
        EXPECT_EQ(blob->IsInside(c.p), c.inside) << "inside means closer than 0.5 alone";
    }
    C3dBlob* pair[2] = {blob.get(), blob.get()};
    EXPECT_EQ(BlobGroupField(pair, 0, {1, 0, 0}), 0.0);
    EXPECT_FALSE(BlobGroupIsInside(pair, 1, {2, 0, 0})) << "exactly 0.5 is not inside";
    EXPECT_TRUE(BlobGroupIsInside(pair, 2, {2, 0, 0}));
}

// Any transform: the hit lies where the ray meets the local sphere of radius 0.5, the field
// there within the band, the normal the ellipsoid's.
TEST_F(BlobRayTest, ALoneBlobIsTheHalfSizeSphereOfItsLocalSpace)
{
    const C34Matrix placements[] = {Placement({1, 1, 1}, 0, {0, 0, 0}), Placement({2, 2, 2}, 0, {3, -1, 2}),
                                    Placement({0.3, 1.7, 0.9}, 0.7, {-1, 2, 0.5}),
                                    Placement({40, 40, 40}, 0, {100, 0, 0})};
    for (const C34Matrix& m : placements) {
        auto blob = MakeBlob(m);
        const C34Matrix inverse = m.Inverse();
        int hits = 0;
        for (int k = 0; k < 400; ++k) {
            const C3dVector centre(m.m[3][0], m.m[3][1], m.m[3][2]);
            const double reach = 3.0 * std::fabs(m.m[0][0] + m.m[1][1] + m.m[2][2]);
            const C3dVector o(centre.x + reach * (Next() - 0.5) * 2, centre.y + reach, centre.z - reach);
            C3dVector target(centre.x + (Next() - 0.5) * reach / 3, centre.y + (Next() - 0.5) * reach / 3,
                             centre.z + (Next() - 0.5) * reach / 3);
            C3dVector d = target - o;
            d.Normalize();
            SRay ray = Ray(o, d);
            const bool hit = blob->IntersectNearest(ray);
            // The closed form in local space: |q + t e| = 0.5.
            C3dVector q, e;
            inverse.TransformPoint(o, q);
            inverse.TransformVector(d, e);
            const double a = C3dVector::Dot(e, e), b = C3dVector::Dot(q, e), c = C3dVector::Dot(q, q) - 0.25;
            const double disc = b * b - a * c;
            // Rays that only graze the sphere may go either way.
            if (std::fabs(disc) < 1e-6 * a)
                continue;
            ASSERT_EQ(hit, disc > 0.0) << "ray " << k;
            if (!hit)
                continue;
            ++hits;
            const double t = (-b - std::sqrt(disc)) / a;
            // The field's band of 1e-5 around the level, as a distance: over the field's slope
            // along the ray there, 2 |f'(0.25)| |q.e| with |f'(0.25)| = 1.583.
            const C3dVector at(q.x + t * e.x, q.y + t * e.y, q.z + t * e.z);
            const double slope = 2.0 * 1.583 * std::fabs(C3dVector::Dot(at, e));
            EXPECT_NEAR(ray.hitDistance, t, 1.5e-5 / slope) << "ray " << k;
            C3dBlob* list[1] = {blob.get()};
            const double field = BlobGroupField(list, 1, ray.hit.worldPoint);
            EXPECT_GT(field, 0.4999);
            EXPECT_LT(field, 0.5001);
            // The normal: the local point's direction through the inverse transposed.
            C3dVector local, expected;
            inverse.TransformPoint(ray.hit.worldPoint, local);
            inverse.TransposeTransformVector(expected, local);
            expected.Normalize();
            EXPECT_GT(C3dVector::Dot(expected, ray.hit.normal), 0.9999);
            EXPECT_NE(ray.hitObject, blob.get()) << "the scratch blob reports metaball hits";
            EXPECT_EQ(ray.hitObject->TypeCode(), FourCC("blob"));
        }
        EXPECT_GT(hits, 50);
    }
}

TEST_F(BlobRayTest, TwoMergedBlobsMeetTheLevelABruteForceMarchFinds)
{
    auto a = MakeBlob(Placement({2, 2, 2}, 0, {-0.6, 0, 0}));
    auto b = MakeBlob(Placement({1.4, 2.6, 1.4}, 0.4, {0.7, 0.3, 0}));
    Touch(*a, *b);
    C3dBlob* both[2] = {a.get(), b.get()};
    int hits = 0;
    for (int k = 0; k < 600; ++k) {
        const C3dVector o((Next() - 0.5) * 8, (Next() - 0.5) * 8, -6);
        C3dVector d = C3dVector((Next() - 0.5) * 1.5, (Next() - 0.5) * 1.5, 0) - o;
        d.Normalize();
        SRay ray = Ray(o, d);
        double expected = 0.0;
        const bool byHand = MarchByHand(both, 2, ray, expected);
        // The acceleration structure asks a blob whose box the ray meets.
        C3dBlob* asked = RayHitsBox(a->WorldBounds(), ray) && (k % 2 || !RayHitsBox(b->WorldBounds(), ray)) ? a.get() : b.get();
        const bool hit = asked->IntersectNearest(ray);
        // Rays whose field only brushes the level are left out.
        double peak = 0.0;
        for (double s = 0; s < 20; s += 0.01)
            peak = std::max(peak, BlobGroupField(both, 2, C3dVector(o.x + s * d.x, o.y + s * d.y, o.z + s * d.z)));
        if (std::fabs(peak - 0.5) < 0.01)
            continue;
        ASSERT_EQ(hit, byHand) << "ray " << k;
        if (hit) {
            ++hits;
            EXPECT_NEAR(ray.hitDistance, expected, 2e-5) << "ray " << k;
        }
    }
    EXPECT_GT(hits, 100);
}

TEST_F(BlobRayTest, BlobsMergeOnlyWithinTheirParentAndANegativeBlobCutsWithoutShowing)
{
    const C3dVector down(0, 0, 1);
    // Two positive blobs side by side, their spheres of influence overlapping: merged, the ray
    // between them is hit; each in a group of its own, the same ray passes between the two
    // half-size spheres.
    for (bool grouped : {false, true}) {
        auto a = MakeBlob(Placement({2, 2, 2}, 0, {-1.2, 0, 0}));
        auto b = MakeBlob(Placement({2, 2, 2}, 0, {1.2, 0, 0}));
        Touch(*a, *b);
        C3dGroup g1, g2;
        if (grouped) {
            ASSERT_EQ(g1.AddChild(a.get()), 0);
            ASSERT_EQ(g2.AddChild(b.get()), 0);
        }
        SRay ray = Ray({0, 0, -5}, down);
        EXPECT_EQ(a->IntersectNearest(ray), !grouped) << grouped;
        SRay other = Ray({0, 0, -5}, down);
        EXPECT_EQ(b->IntersectNearest(other), !grouped) << grouped;
        if (grouped) {
            (void)g1.RemoveChild(a.get(), true);
            (void)g2.RemoveChild(b.get(), true);
        }
    }
    // A lone negative blob is never hit; beside a positive one it pushes the surface back.
    auto negative = MakeBlob(Placement({2, 2, 2}, 0, {0, 0, -0.8}), true);
    SRay ray = Ray({0, 0, -5}, down);
    EXPECT_FALSE(negative->IntersectNearest(ray));
    auto positive = MakeBlob(Placement({2, 2, 2}, 0, {0, 0, 0}));
    SRay alone = Ray({0, 0, -5}, down);
    ASSERT_TRUE(positive->IntersectNearest(alone));
    EXPECT_NEAR(alone.hitDistance, 4.0, 1e-4);
    Touch(*positive, *negative);
    SRay dented = Ray({0, 0, -5}, down);
    ASSERT_TRUE(positive->IntersectNearest(dented));
    EXPECT_GT(dented.hitDistance, 4.05);
}

TEST_F(BlobRayTest, AHitBeyondTheWindowWaitsForTheRaysLaterQueryAndAHitAtTheBoundIsDropped)
{
    auto blob = MakeBlob(Placement({2, 2, 2}, 0, {0, 0, 0}));
    const C3dVector down(0, 0, 1);
    SRay ray = Ray({0, 0, -5}, down);
    ray.farLimit = 2.0;
    EXPECT_FALSE(blob->IntersectNearest(ray)) << "beyond the far limit";
    EXPECT_NEAR(ray.nearestLimit, 4.0, 1e-4) << "the bound is lowered to the kept hit";
    EXPECT_TRUE(blob->IsRayCached(ray));
    ray.farLimit = 10.0;
    ASSERT_TRUE(blob->IntersectNearest(ray)) << "the later query of the same ray";
    EXPECT_NEAR(ray.hitDistance, 4.0, 1e-4);
    EXPECT_FALSE(blob->IntersectNearest(ray)) << "every blob of the merged set is done with the ray";

    // The bound exactly at the hit: dropped; a pick ray keeps its hit at the bound.
    SRay probe = Ray({0, 0, -5}, down);
    ASSERT_TRUE(blob->IntersectNearest(probe));
    SRay atBound = Ray({0, 0, -5}, down);
    atBound.farLimit = 1.0;
    atBound.nearestLimit = probe.hitDistance;
    EXPECT_FALSE(blob->IntersectNearest(atBound));
    EXPECT_TRUE(blob->IsBoundsMissCached(atBound));
    SRay pick = Ray({0, 0, -5}, down);
    pick.pick = 1;
    pick.farLimit = 1.0;
    pick.nearestLimit = 3.0;  // the entry of the sphere of influence
    EXPECT_FALSE(blob->IntersectNearest(pick));
    EXPECT_TRUE(blob->IsRayCached(pick)) << "kept, not dropped";
    SRay picked = Ray({0, 0, -5}, down);
    picked.pick = 1;
    ASSERT_TRUE(blob->IntersectNearest(picked));
    EXPECT_EQ(picked.hitObject, blob.get()) << "a pick ray reports the blob itself";
    EXPECT_NEAR(picked.hitDistance, 3.0, 1e-12);
}

TEST_F(BlobRayTest, EveryRenderThreadFindsWhatTheSingleThreadPathFinds)
{
    auto a = MakeBlob(Placement({2, 2, 2}, 0, {-0.5, 0, 0}));
    auto b = MakeBlob(Placement({1.5, 1.5, 1.5}, 0, {0.6, 0.2, 0}));
    Touch(*a, *b);
    for (int k = 0; k < 200; ++k) {
        const C3dVector o((Next() - 0.5) * 4, (Next() - 0.5) * 4, -6);
        C3dVector d = C3dVector(0, 0, 0) - o;
        d.Normalize();
        SRay single = Ray(o, d);
        const bool hit = a->IntersectNearest(single);
        for (int32_t thread = 0; thread < 8; ++thread) {
            SRay r = Ray(o, d, thread);
            ASSERT_EQ(a->IntersectNearestMT(r), hit) << k << " on " << thread;
            if (hit) {
                EXPECT_EQ(r.hitDistance, single.hitDistance);
                EXPECT_EQ(r.hit.normal.x, single.hit.normal.x);
                EXPECT_EQ(r.hitObject, BlobPathFor(thread)->scratch);
            }
        }
    }
}

// Two blobs of weights 0.75 and 0.25 at the hit give 0.75 a + 0.25 b per channel.
TEST_F(BlobRayTest, TheBlendedMaterialIsTheWeightedSumOfTheBlobsMaterials)
{
    C3dMaterial* red = new C3dMaterial;
    C3dMaterial* blue = new C3dMaterial;
    red->SetDefaults();
    blue->SetDefaults();
    red->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 0.0f, 0.0f);
    blue->ColorChannel(kMatDiffuseC).constantA = C3dColor(0.0f, 0.0f, 1.0f);
    red->ValueChannel(kMatDiffuse).constantA = 0.8f;
    blue->ValueChannel(kMatDiffuse).constantA = 0.4f;
    auto a = MakeBlob(Placement({2, 2, 2}, 0, {0, 0, 0}));
    auto b = MakeBlob(Placement({2, 2, 2}, 0, {0, 0, 0}));
    a->SetMaterial(red);
    b->SetMaterial(blue);
    C3dBlobMaterial blend;
    blend.SetDefaults();
    C3dBlob* blobs[2] = {a.get(), b.get()};
    const double weights[2] = {0.75, 0.25};
    blend.SetBlend(blobs, weights, 2);
    blend.BlendElements();
    const C3dColor c = blend.ColorChannel(kMatDiffuseC).constantA;
    EXPECT_FLOAT_EQ(c.r, 0.75f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
    EXPECT_FLOAT_EQ(blend.ValueChannel(kMatDiffuse).constantA, 0.7f);
    blend.SetBlend(nullptr, nullptr, 0);
    blend.BlendElements();
    EXPECT_EQ(blend.ColorChannel(kMatDiffuseC).constantA.r, 0.0f) << "no blobs: every channel zero";

    // Through the ray test: two equal blobs in one place weigh a half each.
    Touch(*a, *b);
    SRay ray = Ray({0, 0, -5}, {0, 0, 1});
    ASSERT_TRUE(a->IntersectNearest(ray));
    auto* shading = dynamic_cast<C3dMaterial*>(ray.hitObject->Material());
    ASSERT_NE(shading, nullptr);
    EXPECT_NEAR(shading->ColorChannel(kMatDiffuseC).constantA.r, 0.5f, 1e-6);
    EXPECT_NEAR(shading->ColorChannel(kMatDiffuseC).constantA.b, 0.5f, 1e-6);
    EXPECT_FALSE(shading->IsTextured());
    // The blend is textured while any blob's material is, the dominant one or another.
    for (C3dMaterial* textured : {blue, red}) {
        textured->SetFlags(textured->Flags() | C3dMaterial::kTextured);
        SRay again = Ray({0, 0, -5}, {0, 0, 1});
        ASSERT_TRUE(a->IntersectNearest(again));
        shading = dynamic_cast<C3dMaterial*>(again.hitObject->Material());
        ASSERT_NE(shading, nullptr);
        EXPECT_TRUE(shading->IsTextured());
        textured->SetFlags(textured->Flags() & ~uint32_t(C3dMaterial::kTextured));
    }
    SRay plain = Ray({0, 0, -5}, {0, 0, 1});
    ASSERT_TRUE(a->IntersectNearest(plain));
    EXPECT_FALSE(dynamic_cast<C3dMaterial*>(plain.hitObject->Material())->IsTextured());
}

TEST_F(BlobRayTest, TheRecordKeepsTheWordAndTheSignAndDamagedRecordsAreRefused)
{
    auto blob = MakeBlob(Placement({1, 1, 1}, 0, {0, 0, 0}), true);
    blob->SetRecordWord(0x01020304);
    EXPECT_EQ(blob->PersistentSize(), 1293u);
    std::vector<uint8_t> record(blob->PersistentSize());
    uint32_t offset = 0;
    ASSERT_EQ(blob->WriteRecord(record.data(), uint32_t(record.size()), offset), 0);
    ASSERT_EQ(offset, record.size());
    EXPECT_EQ(record.back(), 1) << "a negative blob writes the byte 1";
    C3dBlob back;
    offset = 0;
    ASSERT_EQ(back.ReadRecord(record.data(), uint32_t(record.size()), offset), 0);
    EXPECT_TRUE(back.IsNegative());
    EXPECT_EQ(back.Sign(), -1.0);
    EXPECT_EQ(back.GetRecordWord(), 0x01020304);
    for (size_t cut = 0; cut < record.size(); ++cut) {
        const std::vector<uint8_t> part(record.begin(), record.begin() + long(cut));
        C3dBlob damaged;
        uint32_t at = 0;
        EXPECT_NE(damaged.ReadRecord(part.data(), uint32_t(part.size()), at), 0) << cut;
    }
}

TEST_F(BlobRayTest, TheSphericalMappingAndThe600PointBounds)
{
    C3dBlob blob;
    double u = -1, v = -1;
    C3dVector t1, t2;
    ASSERT_TRUE(blob.PointToUV({0, -1, 0}, u, v, t1, t2, 0));
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(blob.PointToUV({1, 0, 0}, u, v, t1, t2, 0));
    EXPECT_NEAR(u, 0.0, 1e-15);
    EXPECT_NEAR(v, 0.5, 1e-15);
    C3dVector back;
    ASSERT_TRUE(blob.UVToPoint(0.25, 0.5, back, 0));
    EXPECT_NEAR(back.y, 0.0, 1e-15);
    // Turned by 45 degrees, the sphere's box is its own, not the turned cube's.
    C34Matrix turn;
    turn.RotateY(0.7853981633974483);
    SBoundingBox box;
    InitEmptyBox(box);
    blob.ExtendBounds(box, turn);
    EXPECT_NEAR(box.max.x, 1.0, 0.02);
    EXPECT_NEAR(box.max.y, 1.0, 1e-12);
}

// A ray that only grazes one blob of a merged pair (a chord of about 3e-7 of its sphere) still
// finds the other blob's surface, as quickly as a ray clear of it: the march's step does not
// shrink with the grazing chord.
TEST_F(BlobRayTest, ARayGrazingAMergedBlobIsMarchedAtTheSmallestSpheresStep)
{
    auto a = MakeBlob(Placement({1, 1, 1}, 0, {0, 0, 0}));
    auto b = MakeBlob(Placement({1, 1, 1}, 0, {0, 1.3 - 1e-14, 0.5}));
    Touch(*a, *b);
    for (const double y : {0.3, 0.29}) {
        SRay ray = Ray(C3dVector(0, y, -20), C3dVector(0, 0, 1));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(a->IntersectNearest(ray)) << y;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 0.5) << y;
        // Blob a alone: its field is 0.5 where |p| is about 0.5.
        const C3dVector& p = ray.hit.worldPoint;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 0.5, 0.01) << y;
    }
}

namespace {

// The merged set of a ray as the ray test gathers it: through the touching lists from the asked
// blob, each blob whose box the ray meets once (the blobs here have no group).
void GatherAsTheRayTest(C3dBlob* blob, const SRay& ray, std::vector<C3dBlob*>& list)
{
    if (!RayHitsBox(blob->WorldBounds(), ray))
        return;
    for (C3dBlob* b : list)
        if (b == blob)
            return;
    list.push_back(blob);
    for (uint32_t i = 0; i < blob->TouchingCount(); ++i)
        if (blob->TouchingBlob(i) != blob)
            GatherAsTheRayTest(blob->TouchingBlob(i), ray, list);
}

// The metaball hit sample by sample: the march over the merged spheres' span at 1/80 of the
// shortest chord, every sample summing the field of each blob whose sphere holds it, the
// halving to the band, the normal from differences of the whole set's field and the blend
// weights. Its hits are the pixels the ray test must keep.
struct SMarchedHit {
    bool hit = false;
    double distance = 0.0;
    C3dVector point, normal;
    std::vector<double> weights;
};

SMarchedHit MarchListSampleBySample(const std::vector<C3dBlob*>& list, const SRay& ray)
{
    SMarchedHit out;
    SFieldSpan span;
    double longest = 0.0;
    std::vector<double> along;
    for (C3dBlob* b : list) {
        C3dVector o, d;
        b->GetInverseWorldMatrix().TransformPoint(ray.origin, o);
        b->GetInverseWorldMatrix().TransformVector(ray.direction, d);
        AddSphereToSpan(span, o, d);
        double entry = 0.0, exit = 0.0;
        SphereRayRange(o, d, entry, exit);
        longest = std::max(longest, d.Length());
        along.push_back(entry);
        along.push_back(exit);
    }
    if (!span.any || span.end < span.start || span.end - span.start < 0.00001)
        return out;
    const double dd = ray.direction.SquaredMag();
    const auto sample = [&](const C3dVector& q) {
        double sum = 0.0;
        const double at = ((q.x - ray.origin.x) * ray.direction.x + (q.y - ray.origin.y) * ray.direction.y +
                           (q.z - ray.origin.z) * ray.direction.z) /
                          dd;
        for (size_t i = 0; i < list.size(); ++i)
            if (at >= along[2 * i] && at <= along[2 * i + 1])
                sum += list[i]->Field(q);
        return sum;
    };
    const double chord = std::max(span.chord, 0.1 * 2.0 / longest);
    if (!MarchFieldToSurface(ray.origin, ray.direction, span.start + 0.001 / span.shortestDirection, span.end,
                             0.0125 * chord, SFieldBand{0.49999, 0.50001, false}, sample, out.distance, out.point))
        return out;
    out.hit = out.distance > ray.nearLimit && out.distance < ray.farLimit;
    out.normal = FieldNormal(out.point, 0.0001, [&](const C3dVector& q) {
        return BlobGroupField(list.data(), uint32_t(list.size()), q);
    });
    double negative = 0.0, total = 0.0;
    out.weights.assign(list.size(), 0.0);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->IsNegative())
            negative = out.weights[i] = -2.0 * list[i]->Field(out.point);
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->IsNegative()) {
            const double f = list[i]->Field(out.point) - negative;
            out.weights[i] = f > 0.0 ? f : 0.0;
        }
        total += out.weights[i];
    }
    const double scale = total > 0.0 ? 1.0 / total : 2.0;
    for (double& w : out.weights)
        w *= scale;
    return out;
}

// Every sum takes a set's blobs in their sum order (their ids, then their numbers).
void SortBySumOrder(std::vector<C3dBlob*>& list)
{
    std::sort(list.begin(), list.end(), [](const C3dBlob* a, const C3dBlob* b) {
        return a->ResourceId() != b->ResourceId() ? uint32_t(a->ResourceId()) < uint32_t(b->ResourceId())
                                                  : a->Number() < b->Number();
    });
}

SMarchedHit MarchSampleBySample(C3dBlob* asked, const SRay& ray)
{
    std::vector<C3dBlob*> list;
    GatherAsTheRayTest(asked, ray, list);
    SortBySumOrder(list);
    return MarchListSampleBySample(list, ray);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ray's hit and its path's blend weights are the march's, bit for bit.
void ExpectTheSameHit(const SRay& ray, const SMarchedHit& expected, int32_t thread, int k)
{
    EXPECT_TRUE(SameBits(ray.hitDistance, expected.distance)) << "ray " << k;
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(SameBits((&ray.hit.worldPoint.x)[c], (&expected.point.x)[c])) << "ray " << k;
        EXPECT_TRUE(SameBits((&ray.hit.normal.x)[c], (&expected.normal.x)[c])) << "ray " << k;
    }
    const SBlobPath* path = BlobPathFor(thread);
    ASSERT_EQ(path->lastHit.size(), expected.weights.size()) << "ray " << k;
    for (size_t i = 0; i < expected.weights.size(); ++i)
        EXPECT_TRUE(SameBits(path->weights[i], expected.weights[i])) << "ray " << k << " blob " << i;
}

} // namespace

// A dense cluster of blobs of every shape and turn, some negative, traced from outside and from
// within (the single-thread path and the render threads' path): every hit is the
// sample-by-sample march's, bit for bit, its distance, point, normal and blend weights, so a
// rendered pixel cannot change. Every other blob is turned about two axes, so that each of its
// local coordinates takes all three world coordinates and the order of their sums shows.
TEST_F(BlobRayTest, AClusterIsHitWhereTheSampleBySampleMarchHitsItBitForBit)
{
    std::vector<std::unique_ptr<C3dBlob>> blobs;
    for (int i = 0; i < 40; ++i) {
        const C3dVector scale(0.6 + Next(), 0.6 + Next(), 0.6 + Next());
        const C3dVector at((Next() - 0.5) * 4, (Next() - 0.5) * 4, (Next() - 0.5) * 4);
        const double turnY = Next() * 3;
        blobs.push_back(MakeBlob(Placement(scale, turnY, at, i % 2 ? 0.4 + turnY / 2 : 0.0), i % 5 == 4));
    }
    for (size_t i = 0; i < blobs.size(); ++i)
        for (size_t j = i + 1; j < blobs.size(); ++j)
            if (blobs[i]->AddTouchingBlob(blobs[j].get())) {
                EXPECT_TRUE(blobs[j]->AddTouchingBlob(blobs[i].get()));
            }
    int hits = 0, hitsFromWithin = 0;
    for (int k = 0; k < 1500; ++k) {
        const bool within = k % 3 == 0;
        const C3dVector o = within ? C3dVector((Next() - 0.5) * 3, (Next() - 0.5) * 3, (Next() - 0.5) * 3)
                                   : C3dVector((Next() - 0.5) * 12, (Next() - 0.5) * 12, -9);
        C3dVector d = C3dVector((Next() - 0.5) * 5, (Next() - 0.5) * 5, (Next() - 0.5) * 5) - o;
        d.Normalize();
        const int32_t thread = k % 2 ? int32_t(k / 2 % 8) : -1;
        SRay ray = Ray(o, d, thread < 0 ? 0 : thread);
        C3dBlob* asked = nullptr;
        for (auto& b : blobs)
            if (!asked && RayHitsBox(b->WorldBounds(), ray))
                asked = b.get();
        if (!asked)
            continue;
        const SMarchedHit expected = MarchSampleBySample(asked, ray);
        const bool hit = thread < 0 ? asked->IntersectNearest(ray) : asked->IntersectNearestMT(ray);
        ASSERT_EQ(hit, expected.hit) << "ray " << k;
        if (!hit)
            continue;
        ++hits;
        hitsFromWithin += within;
        ExpectTheSameHit(ray, expected, thread, k);
    }
    EXPECT_GT(hits, 400);
    EXPECT_GT(hitsFromWithin, 50);
}

// The gathering marks the blobs it meets by their numbers, which blobs that go leave to the
// blobs made after them: a chain of blobs made before and after others went merges whole, each
// blob once.
TEST_F(BlobRayTest, AChainOfBlobsMadeBeforeAndAfterOthersWentMergesWholeEachBlobOnce)
{
    std::vector<std::unique_ptr<C3dBlob>> chain;
    for (int k = 0; k < 3; ++k)
        chain.push_back(MakeBlob(Placement({2, 2, 2}, 0, {1.0 * k, 0, 0})));
    {
        auto gone = MakeBlob(Placement({2, 2, 2}, 0, {0, 5, 0}));
        auto alsoGone = MakeBlob(Placement({2, 2, 2}, 0, {0, -5, 0}));
    }
    for (int k = 3; k < 6; ++k)
        chain.push_back(MakeBlob(Placement({2, 2, 2}, 0, {1.0 * k, 0, 0})));
    for (size_t i = 0; i < chain.size(); ++i)
        for (size_t j = i + 1; j < chain.size(); ++j)
            if (chain[i]->AddTouchingBlob(chain[j].get()))
                EXPECT_TRUE(chain[j]->AddTouchingBlob(chain[i].get()));
    for (size_t from : {size_t(0), size_t(5)}) {
        SRay ray = Ray({-4, 0.1, 0}, {1, 0, 0});
        ASSERT_TRUE(chain[from]->IntersectNearest(ray)) << from;
        EXPECT_NEAR(ray.hitDistance, 3.0, 0.5);
        const std::vector<C3dBlob*>& merged = BlobPathFor(-1)->lastHit;
        EXPECT_EQ(merged.size(), chain.size()) << from;
        for (const auto& blob : chain)
            EXPECT_EQ(std::count(merged.begin(), merged.end(), blob.get()), 1) << from;
    }
}

namespace {

// A ray's entry into a box by the slab test the gatherings use; false when it misses.
bool EntryIntoBox(const SBoundingBox& box, const SRay& ray, double& entry)
{
#if defined(__SSE2__)
    if (gRayBoxVectorPath) {
        float n, f;
        if (!RayBoxDetail::EntryExitVector(box, ray.origin, ray.direction, ray.nearLimit, ray.nearestLimit, n, f))
            return false;
        entry = n;
        return true;
    }
#endif
    double n, f;
    if (!RayBoxDetail::EntryExitDouble(box, ray.origin, ray.direction, ray.nearLimit, ray.nearestLimit, n, f))
        return false;
    entry = n;
    return true;
}

// The hit of a group as the grid's single entry for it must find it: the blobs whose boxes the
// ray meets, and of them, front first (by their entry), each connected part through the
// touching lists marched sample by sample; a crossing beyond the near limit and before the
// nearest so far becomes the nearest, and the blobs entered beyond it are left out of the
// parts still to come.
SMarchedHit GroupHitSampleBySample(const std::vector<C3dBlob*>& blobs, const SRay& ray, std::vector<C3dBlob*>& set)
{
    std::vector<std::pair<C3dBlob*, double>> left;
    for (C3dBlob* b : blobs) {
        double entry = 0.0;
        if (EntryIntoBox(b->WorldBounds(), ray, entry))
            left.push_back({b, entry});
    }
    SMarchedHit best;
    double limit = ray.nearestLimit;
    for (;;) {
        left.erase(std::remove_if(left.begin(), left.end(), [&](const auto& b) { return b.second > limit; }),
                   left.end());
        if (left.empty())
            return best;
        size_t front = 0;
        for (size_t i = 1; i < left.size(); ++i)
            if (left[i].second < left[front].second)
                front = i;
        std::vector<C3dBlob*> part{left[front].first};
        left.erase(left.begin() + long(front));
        for (size_t q = 0; q < part.size(); ++q)
            for (uint32_t k = 0; k < part[q]->TouchingCount(); ++k) {
                const auto at = std::find_if(left.begin(), left.end(),
                                             [&](const auto& b) { return b.first == part[q]->TouchingBlob(k); });
                if (at != left.end()) {
                    part.push_back(at->first);
                    left.erase(at);
                }
            }
        SortBySumOrder(part);
        const SMarchedHit hit = MarchListSampleBySample(part, ray);
        // (A march that found a crossing gave weights.)
        if (!hit.weights.empty() && hit.distance > ray.nearLimit && hit.distance < limit) {
            best = hit;
            best.hit = true;
            limit = hit.distance;
            set = part;
        }
    }
}

// Traces the ray from o towards the point through the grid (on the single-thread path for even
// k, else on a render thread) and expects the hit GroupHitSampleBySample finds for the blobs,
// bit for bit, reported in the dominant blob's space. The blobs of the hit's set (0 for a miss).
size_t BlobRayTest::TraceThroughTheGrid(CGridOptimizer& grid, const std::vector<C3dBlob*>& all, const C3dVector& o,
                                        const C3dVector& towards, int k)
{
    C3dVector d = towards - o;
    d.Normalize();
    const int32_t thread = k % 2 ? int32_t(k / 2 % 8) : -1;
    SRay ray = Ray(o, d, thread < 0 ? 0 : thread);
    std::vector<C3dBlob*> set;
    const SMarchedHit expected = GroupHitSampleBySample(all, ray, set);
    const bool hit = thread < 0 ? grid.NearestHitST(ray) : grid.NearestHitMT(ray);
    EXPECT_EQ(hit, expected.hit) << "ray " << k;
    if (!hit || !expected.hit)
        return 0;
    ExpectTheSameHit(ray, expected, thread, k);
    EXPECT_EQ(BlobPathFor(thread)->lastHit, set) << "ray " << k;
    size_t dominant = 0;
    double most = 0.0;
    for (size_t i = 0; i < expected.weights.size(); ++i) {
        if (expected.weights[i] > most + 0.001) {
            most = expected.weights[i];
            dominant = i;
        }
    }
    C3dVector local;
    set[dominant]->GetInverseWorldMatrix().TransformPoint(expected.point, local);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(SameBits((&ray.hit.objectPoint.x)[c], (&local.x)[c])) << "ray " << k;
    return set.size();
}

} // namespace

// Two clusters and a lone blob in a scene grid: each cluster is one entry, answered by its
// first blob in sum order, and every ray, on the single-thread path and the render threads',
// hits where the sample-by-sample march of the clusters' parts front first hits, bit for bit
// (distance, point, normal, blend weights), reported in the dominant blob's space.
TEST_F(BlobRayTest, AClusterHeldByAGridAsOneEntryIsHitWhereTheSampleBySampleMarchHitsIt)
{
    std::vector<std::unique_ptr<C3dBlob>> blobs;
    for (int i = 0; i < 40; ++i) {
        const C3dVector scale(0.6 + Next(), 0.6 + Next(), 0.6 + Next());
        const bool far = i >= 30;
        const C3dVector at((Next() - 0.5) * (far ? 2 : 4) + (far ? 8 : 0), (Next() - 0.5) * (far ? 2 : 4),
                           (Next() - 0.5) * (far ? 2 : 4));
        blobs.push_back(MakeBlob(Placement(scale, Next() * 3, at), i % 5 == 4));
    }
    blobs.push_back(MakeBlob(Placement({1, 1, 1}, 0, {0, 9, 0})));
    // Ids (as a scene gives them) against the order the blobs were made in: the sums follow the ids.
    for (size_t i = 0; i < blobs.size(); ++i)
        blobs[i]->SetResourceId(int32_t(1000 - i));
    CGridOptimizer grid;
    ASSERT_TRUE(grid.Reset());
    std::vector<C3dBlob*> all;
    for (auto& b : blobs) {
        ASSERT_TRUE(grid.AddObject(b.get()));
        all.push_back(b.get());
    }
    ASSERT_TRUE(grid.Build());
    ASSERT_EQ(grid.Bounded().Used(), 3u) << "two clusters and the lone blob";
    int hits = 0, hitsFromWithin = 0, kept = 0;
    for (int k = 0; k < 1500; ++k) {
        const bool within = k % 3 == 0;
        const C3dVector o = within ? C3dVector((Next() - 0.5) * 3, (Next() - 0.5) * 3, (Next() - 0.5) * 3)
                                   : C3dVector((Next() - 0.5) * 12 + 4, (Next() - 0.5) * 12, -9);
        const size_t merged = TraceThroughTheGrid(
            grid, all, o, C3dVector((Next() - 0.5) * 5 + (k % 4 == 1 ? 8 : 0), (Next() - 0.5) * 5, (Next() - 0.5) * 5), k);
        hits += merged > 0;
        hitsFromWithin += merged > 0 && within;
        kept += merged > 1;
    }
    EXPECT_GT(hits, 400);
    EXPECT_GT(hitsFromWithin, 50);
    EXPECT_GT(kept, 200) << "most hits merge several blobs";

    // A blob asked on its own still answers for the set it gathers, as without the grid.
    int alone = 0;
    for (int k = 0; k < 200; ++k) {
        SRay ray = Ray(C3dVector((Next() - 0.5) * 4, (Next() - 0.5) * 4, -9), C3dVector(0, 0, 1));
        C3dBlob* asked = nullptr;
        for (C3dBlob* b : all)
            if (!asked && RayHitsBox(b->WorldBounds(), ray))
                asked = b;
        if (!asked)
            continue;
        const SMarchedHit expected = MarchSampleBySample(asked, ray);
        ASSERT_EQ(asked->IntersectNearest(ray), expected.hit) << "ray " << k;
        if (expected.hit) {
            ++alone;
            ExpectTheSameHit(ray, expected, -1, k);
        }
    }
    EXPECT_GT(alone, 50);

    // Pick rays through the grid find the nearest blob that the object test of each blob whose
    // box the ray meets finds, as when every blob was an entry of its own.
    int picked = 0;
    for (int k = 0; k < 200; ++k) {
        const C3dVector o((Next() - 0.5) * 12 + 4, (Next() - 0.5) * 8, -9);
        SRay ray = Ray(o, C3dVector(0, 0, 1));
        ray.pick = 1;
        ray.includeLocked = 1;
        C3dObject* nearest = nullptr;
        double distance = 0.0;
        for (C3dBlob* b : all) {
            SRay own = Ray(o, C3dVector(0, 0, 1));
            own.pick = 1;
            own.includeLocked = 1;
            if (RayHitsBox(b->WorldBounds(), own) && TestObjectST(b, own) && (!nearest || own.hitDistance < distance)) {
                nearest = b;
                distance = own.hitDistance;
            }
        }
        const bool hit = grid.NearestHitST(ray);
        ASSERT_EQ(hit, nearest != nullptr) << "pick " << k;
        if (!hit)
            continue;
        ++picked;
        EXPECT_EQ(ray.hitObject, nearest) << "pick " << k;
        EXPECT_EQ(ray.hitDistance, distance) << "pick " << k;
    }
    EXPECT_GT(picked, 50);
}

// A group of 200 blobs, its members' sum order scattered through space: a ray meets members
// of several words of the rows, and its merged sets, front first, are those of the
// sample-by-sample march, bit for bit.
TEST_F(BlobRayTest, AGroupOfMoreMembersThanAWordOfItsRowsIsHitWhereTheSampleBySampleMarchHitsIt)
{
    std::vector<std::unique_ptr<C3dBlob>> blobs;
    std::vector<C3dBlob*> all;
    CGridOptimizer grid;
    ASSERT_TRUE(grid.Reset());
    for (int i = 0; i < 200; ++i) {
        const C3dVector scale(0.5 + Next() * 0.6, 0.5 + Next() * 0.6, 0.5 + Next() * 0.6);
        const C3dVector at((Next() - 0.5) * 7, (Next() - 0.5) * 7, (Next() - 0.5) * 7);
        blobs.push_back(MakeBlob(Placement(scale, Next() * 3, at, Next() * 3), i % 7 == 6));
        blobs.back()->SetResourceId(int32_t(i * 919 % 1000));
        ASSERT_TRUE(grid.AddObject(blobs.back().get()));
        all.push_back(blobs.back().get());
    }
    ASSERT_TRUE(grid.Build());
    ASSERT_LE(grid.Bounded().Used(), 4u) << "one large group (and a few strays)";
    int hits = 0, large = 0;
    for (int k = 0; k < 240; ++k) {
        // From within the group (every fourth ray) or from before it, towards a point within it.
        const double spread = k % 4 == 0 ? 5.0 : 10.0;
        const C3dVector o((Next() - 0.5) * spread, (Next() - 0.5) * spread, k % 4 == 0 ? (Next() - 0.5) * 5 : -12.0);
        const C3dVector towards((Next() - 0.5) * 6, (Next() - 0.5) * 6, (Next() - 0.5) * 6);
        const size_t merged = TraceThroughTheGrid(grid, all, o, towards, k);
        hits += merged > 0;
        large += merged > 12;
    }
    EXPECT_GT(hits, 150);
    EXPECT_GT(large, 50) << "most hits merge many blobs";
}

#if defined(__SSE2__)
// A group's tree finds every member whose box the gatherings' slab test finds met, with that
// test's entry, each once, whatever the group's size (partly filled leaves, nodes over leaves
// and nodes alike), for rays from within and without, along the axes too, in any window.
TEST_F(BlobRayTest, AGroupsTreeFindsTheMembersTheSlabTestMeetsWithItsEntries)
{
    for (const int count : {1, 3, 4, 5, 17, 70, 301}) {
        SCOPED_TRACE(std::to_string(count) + " blobs");
        std::vector<std::unique_ptr<C3dBlob>> blobs;
        std::vector<C3dBlob*> all;
        const double spread = 2.0 + std::cbrt(double(count)) * 1.5;
        for (int i = 0; i < count; ++i) {
            const double size = i % 7 == 0 ? 2.5 : 0.4 + Next();
            const C3dVector scale(size * (0.5 + Next()), size * (0.5 + Next()), size * (0.5 + Next()));
            const C3dVector at((Next() - 0.5) * spread, (Next() - 0.5) * spread, (Next() - 0.5) * spread * 0.3);
            blobs.push_back(MakeBlob(Placement(scale, Next() * 3, at)));
            all.push_back(blobs.back().get());
        }
        SBlobGroupIndex group;
        ASSERT_TRUE(group.Build(all));
        int met = 0;
        for (int k = 0; k < 3000; ++k) {
            const bool within = k % 3 == 0;
            const C3dVector o = within ? C3dVector((Next() - 0.5) * spread, (Next() - 0.5) * spread, (Next() - 0.5))
                                       : C3dVector((Next() - 0.5) * spread * 2, (Next() - 0.5) * spread * 2, -spread * 2);
            C3dVector d((Next() - 0.5) * spread, (Next() - 0.5) * spread, 0.0);
            d = d - o;
            if (k % 5 == 1)
                d.x = 0.0;
            if (k % 7 == 2)
                d.y = 0.0;
            if (k % 4 == 3 && within)
                d.z = -d.z;
            const double nearLimit = k % 6 == 0 ? Next() * spread : 0.0;
            const double farLimit = k % 4 == 0 ? nearLimit + Next() * spread * 2 : 1e9;
            std::vector<std::pair<uint32_t, double>> found, expected;
            group.ForEachMet(o, d, nearLimit, farLimit,
                             [&](uint32_t s, double at) { found.emplace_back(group.memberAt[s], at); });
            for (uint32_t m = 0; m < group.members.size(); ++m) {
                float n, f;
                if (RayBoxDetail::EntryExitVector(group.boxes[m], o, d, nearLimit, farLimit, n, f))
                    expected.emplace_back(m, double(n));
            }
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found.size(), expected.size()) << "ray " << k;
            for (size_t i = 0; i < found.size(); ++i) {
                ASSERT_EQ(found[i].first, expected[i].first) << "ray " << k;
                ASSERT_TRUE(SameBits(found[i].second, expected[i].second)) << "ray " << k;
            }
            met += int(found.size());
        }
        EXPECT_GT(met, 3000 / 4) << "the rays meet the group";
    }
}
#endif

namespace {

// A field along the x axis (bumps, some negative) and a sampler that vouches for a run only
// when every sample in it has the state asked, and refuses some longer runs it could vouch for
// (as a bound does), so that the march's runs double and halve in every order.
struct SScriptedSampler {
    std::vector<double> centres, widths, heights;
    double from = 0.0, step = 0.0;
    uint32_t calls = 0, seed = 1;
    bool runaway = false;

    double Value(double x) const
    {
        double sum = 0.0;
        for (size_t j = 0; j < centres.size(); ++j) {
            const double u = (x - centres[j]) / widths[j];
            sum += u * u < 1.0 ? heights[j] * (1.0 - u * u) * (1.0 - u * u) : 0.0;
        }
        return sum;
    }
    uint32_t Next() { return seed = seed * 1103515245u + 12345u; }
    double Field(const C3dVector& q) const { return Value(q.x); }
    void Narrow(double, double) {}
    bool Keeps(double ta, double tb, bool inside)
    {
        if (++calls > 100000) {
            runaway = true;  // a march that would not end: refused from here on, it samples
            return false;
        }
        uint32_t samples = 0;
        const double k0 = std::ceil((ta - from) / step) - 1.0;
        for (double k = k0 < 1.0 ? 1.0 : k0;; k += 1.0) {
            const double t = from + k * step;
            if (t > tb)
                break;
            if (t < ta)
                continue;
            const double v = Value(t);
            if ((v > 0.5) != inside)
                return false;
            ++samples;
        }
        if (samples >= 2 && (Next() >> 8) % 4 == 0)
            return false;
        return true;
    }
};

// The same runs vouched for and refused, with margins of any size (0 among the refused ones),
// so that the march places its runs by them.
struct SScriptedMarginSampler : SScriptedSampler {
    double Unit() { return double(Next() >> 8) / double(1u << 24); }
    double Headroom(double ta, double tb, bool inside)
    {
        if (!Keeps(ta, tb, inside))
            return (Next() >> 8) % 8 == 0 ? 0.0 : -Unit();
        return 1e-6 + Unit() * Unit();
    }
};

// The same runs, the band's side of the field told at three points in four (a side an estimate
// cannot tell is left to the field), so that the start, the crossing sample and the halving's
// probes are placed by sides.
struct SScriptedSideSampler : SScriptedMarginSampler {
    mutable uint32_t sideSeed = 5, sides = 0;
    EFieldSide Side(double t, const SFieldBand& band) const
    {
        sideSeed = sideSeed * 1103515245u + 12345u;
        if ((sideSeed >> 8) % 4 == 0)
            return EFieldSide::kUnknown;
        ++sides;
        return SideOfValue(Value(t), band);
    }
};

template <class Sampler>
void ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds(const SFieldBand band = {0.49999, 0.50001, false})
{
    uint32_t hits = 0, insideStarts = 0, sides = 0;
    for (uint32_t c = 0; c < 400; ++c) {
        Sampler sampler;
        sampler.seed = 7 + c;
        const uint32_t bumps = 1 + sampler.Next() % 5;
        for (uint32_t j = 0; j < bumps; ++j) {
            sampler.centres.push_back(0.5 + 9.0 * double(sampler.Next() >> 8) / double(1u << 24));
            sampler.widths.push_back(0.2 + 1.5 * double(sampler.Next() >> 8) / double(1u << 24));
            const double h = 0.2 + 0.8 * double(sampler.Next() >> 8) / double(1u << 24);
            sampler.heights.push_back(sampler.Next() % 5 == 0 ? -h : h);
        }
        const C3dVector origin(0, 0, 0), direction(1, 0, 0);
        sampler.from = (c % 3 == 0) ? sampler.centres[0] : 0.1;
        sampler.step = 0.0005 + 0.02 * double(sampler.Next() >> 8) / double(1u << 24);
        const double to = 10.0;
        double t0 = 0.0, t1 = 0.0;
        C3dVector p0, p1;
        const bool expected = MarchFieldToSurface(origin, direction, sampler.from, to, sampler.step, band,
                                                  [&](const C3dVector& q) { return sampler.Value(q.x); }, t0, p0);
        const bool found =
            MarchVouchedFieldToSurface(origin, direction, sampler.from, to, sampler.step, band, sampler, t1, p1);
        ASSERT_FALSE(sampler.runaway) << c;
        ASSERT_EQ(found, expected) << c;
        if constexpr (requires { sampler.sides; })
            sides += sampler.sides;
        insideStarts += sampler.Value(sampler.from) > 0.5 ? 1 : 0;
        if (!found)
            continue;
        ++hits;
        EXPECT_EQ(std::memcmp(&t0, &t1, sizeof t0), 0) << c;
        EXPECT_EQ(std::memcmp(&p0, &p1, sizeof p0), 0) << c;
    }
    // Both kinds of march, and both outcomes, were met.
    EXPECT_GT(hits, 100u);
    EXPECT_LT(hits, 400u);
    EXPECT_GT(insideStarts, 20u);
    if constexpr (requires(const Sampler& s) { s.Side(0.0, band); })
        EXPECT_GT(sides, 200u);
}

// The same, with guesses of the crossing of every kind: none, anywhere in the range, on the
// first sample that crosses, a step or so before or after it, beyond the last sample.
struct SScriptedGuessSampler : SScriptedSideSampler {
    uint32_t guesses = 0;
    double GuessCrossing(double ta, double tb)
    {
        ++guesses;
        const uint32_t kind = (Next() >> 8) % 6;
        if (kind == 0)
            return std::numeric_limits<double>::quiet_NaN();
        if (kind == 1)
            return ta + (tb - ta) * Unit();
        if (kind == 2)
            return tb + step * (1.0 + Unit());
        double t = from + step;
        while (t < tb && !(Value(t) > 0.5))
            t += step;
        return t + step * (double(kind) - 4.0) - step * Unit();
    }
};

} // namespace

// Which runs the vouched march tries changes its work only: whatever the bounds refuse, it
// stops at the sample, distance and point the sample-by-sample march stops at, bit for bit (a
// sample stepped over, or a run vouched past the last sample, moves the hit).
TEST(FieldMarchTest, TheVouchedMarchEndsWhereTheSampleBySampleMarchEndsWhateverTheBoundsRefuse)
{
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedSampler>();
}

// Runs placed by the bounds' margins change the work only, as above.
TEST(FieldMarchTest, TheMarchByTheBoundsMarginsEndsWhereTheSampleBySampleMarchEnds)
{
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedMarginSampler>();
}

// Sides told in place of the field's values move nothing either: with the metaballs' band, and
// with a wide one (so that samples and probes often lie within it, where a side does not tell
// whether the field is above 0.5).
TEST(FieldMarchTest, TheMarchBySidesEndsWhereTheSampleBySampleMarchEnds)
{
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedSideSampler>();
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedSideSampler>({0.4, 0.6, false});
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedSideSampler>({0.4, 0.6, true});
}

// A guessed crossing, right or wrong, moves nothing either: the samples before it are skipped
// only when a bound vouches for them all.
TEST(FieldMarchTest, TheMarchFromAGuessedCrossingEndsWhereTheSampleBySampleMarchEnds)
{
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedGuessSampler>();
    ExpectTheVouchedMarchToEndWhereTheSampleBySampleMarchEnds<SScriptedGuessSampler>({0.4, 0.6, false});
}
