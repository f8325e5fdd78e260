// A material's displacement through a sphere's triangle cache: the value of the Displace
// channel's texture moves the surface out along its normals by the channel's constant.

#include "quarn/material/MaterialDisplacement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/MemPool.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/TextureOps.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// A texture of one grey level and one single value everywhere.
class CFlatDisplacementTexture : public CBaseTexture {
public:
    // The two values are separate so that a test can tell from the displaced radius which of them
    // was read.
    CFlatDisplacementTexture(float grey, double single) : grey_(grey), single_(single) {}
    const char* ResourceTypeName() const override { return "CFlatDisplacementTexture"; }
    uint32_t TypeCode() const override { return FourCC("vltx"); }
    // Both sampling paths ignore the position and give the same answer, so the displacement is
    // uniform and the sphere stays a sphere of another radius.
    void SampleST(STextureSample& sample, const C3dVector&) override { Fill_(sample); }
    void SampleMT(STextureSample& sample, const C3dVector&, int32_t) override { Fill_(sample); }
    CBaseTexture* Clone() const override { return new CFlatDisplacementTexture(grey_, single_); }

private:
    void Fill_(STextureSample& sample) const
    {
        sample.colour = C3dColor(grey_, grey_, grey_);
        sample.value = single_;
        sample.valid = 1;
    }
    float grey_;
    double single_;
};

// Swaps in the process-wide hooks that displacement needs and puts them back afterwards, so that
// other tests in the same program are not affected by them.
class MaterialDisplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is created just once per process and is not torn down here, so tests that run
        // later find it in place.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        // Must be read before the install call below; afterwards the table in force before the
        // test could no longer be recovered for TearDown.
        savedOps_ = &MaterialTextureOps();
        InstallBaseTextureOps();
        savedCreator_ = C3dObject::sMaterialCreator;
        C3dObject::sMaterialCreator = [] { return static_cast<C3dAnimBase*>(new C3dMaterial); };
        InstallMaterialDisplacement();
    }
    void TearDown() override
    {
        // These two hooks are cleared, whereas the creator and the texture operations go back to
        // their saved values.
        STriangleCache::sDisplacementValue = nullptr;
        STriangleCache::sDisplacementAmount = nullptr;
        C3dObject::sMaterialCreator = savedCreator_;
        SetMaterialTextureOps(savedOps_);
    }
    // The distance at which a ray from (0, 0, 5) towards the centre meets the sphere.
    static double HitDistance(C3dSphere& sphere)
    {
        SRay ray;
        ray.origin = C3dVector(0, 0, 5);
        ray.direction = C3dVector(0, 0, -1);
        ray.nearLimit = 0.0;
        ray.farLimit = ray.nearestLimit = 1e30;
        ray.id = 7;
        ray.serial = 1;
        // A miss gives -1, which fails each distance check below. A hit on a sphere of radius r
        // gives 5 - r, so 4 for the plain unit sphere.
        return sphere.IntersectNearest(ray) ? ray.hitDistance : -1.0;
    }

    const CMaterialTextureOps* savedOps_ = nullptr;
    C3dObject::CMaterialCreator savedCreator_ = nullptr;
};

} // namespace

TEST_F(MaterialDisplacementTest, TheChannelTexturesValueMovesTheSurfaceByTheConstant)
{
    // The expected radius is 1 + value x amount: 1 + 0.4 x 0.5 = 1.2 in the second case. In the
    // third, reading the grey by mistake would give 2.0; in the first two, reading the single
    // value would give 1.0.
    struct SCase {
        float grey;
        double single;
        bool singleFlag;
        float amount;
        double expected;  // the displaced radius
    };
    // The mean of the colour, or with the material's flag 0x10000000 the single value.
    for (const SCase& c : {SCase{1.0f, 0.0, false, 0.5f, 1.5}, SCase{0.4f, 0.0, false, 0.5f, 1.2},
                           SCase{1.0f, 0.2, true, 1.0f, 1.2}}) {
        // A new sphere for each case, so no triangle cache built for an earlier material is
        // carried over.
        C3dSphere sphere;
        auto* material = new C3dMaterial;
        sphere.SetMaterial(material);
        material->SetChannelTexture(kMatDisplace, 0, new CFlatDisplacementTexture(c.grey, c.single));
        material->ValueChannel(kMatDisplace).constantA = c.amount;
        material->SetFlag(0x10000000u, c.singleFlag);
        EXPECT_NEAR(HitDistance(sphere), 4.0, 1e-9) << "analytic until marked";
        // The flag switches the sphere from the exact formula to its triangles, hence the looser
        // tolerance of 0.01 below.
        C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &sphere, true);
        EXPECT_NEAR(HitDistance(sphere), 5.0 - c.expected, 0.01) << c.grey << " " << c.amount;
        ASSERT_NE(sphere.TriangleCache(), nullptr);
        // The cache holds the channel's constant by itself, apart from the texture's value.
        EXPECT_FLOAT_EQ(sphere.TriangleCache()->scale, c.amount);
    }
}

TEST_F(MaterialDisplacementTest, WithoutADisplacementTextureNothingMoves)
{
    C3dSphere sphere;
    auto* material = new C3dMaterial;
    sphere.SetMaterial(material);
    // A constant without a texture: if it moved the surface alone, the last hit would be at 3.5.
    material->ValueChannel(kMatDisplace).constantA = 0.5f;
    double value = -1.0;
    EXPECT_FALSE(MaterialDisplacementValue(*material, sphere, 0.5, 0.5, value));
    // Passing the sphere where a material belongs must be refused with false.
    EXPECT_FALSE(MaterialDisplacementValue(sphere, sphere, 0.5, 0.5, value)) << "not a material";
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &sphere, true);
    EXPECT_NEAR(HitDistance(sphere), 4.0, 0.01);
}
