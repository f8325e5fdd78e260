// Handing a replaced object's tracking, animation, material, flags and family to its successor.

#include "quarn/scene/ObjectConversion.h"

#include <gtest/gtest.h>

#include <string>

#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// Converts one test object into another with ConvertObjectInto and checks what the new object
// holds and what the old one keeps. CConversionObject lets a case pick the family code as well as
// the type code, so one class can act as body, light or camera. The fixture installs the global
// creator for new materials before each test; afterwards it clears that creator and resets the
// global conversion services, so a hook set by one test cannot run in the next.
class ObjectConversionTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        C3dObject::sMaterialCreator = &NewConversionMaterial;
    }
    void TearDown() override
    {
        C3dObject::sMaterialCreator = nullptr;
        gConversionServices = SConversionServices();
        PooledTest::TearDown();
    }
    static C3dAnimBase* NewConversionMaterial() { return new CTestMaterial; }
};

class CConversionObject : public CTestObject {
public:
    CConversionObject(const char (&family)[5], const char (&type)[5]) : CTestObject(type), family_(FourCC(family)) {}
    uint32_t FamilyCode() const override { return family_; }

private:
    uint32_t family_;
};

TEST_F(ObjectConversionTest, TrackingAnimationFlagsAndFamilyMoveToTheNewObject)
{
    CTestCompanionHost animating;
    CConversionObject sphere("3dob", "sphr"), cube("3dob", "cube"), target("3dob", "sphr");
    CConversionObject cameraA("camr", "base"), cameraB("camr", "base");
    ASSERT_EQ(sphere.SetTrackTarget(&target), kNoErr);
    ASSERT_EQ(cameraA.SetTrackTarget(&sphere), kNoErr);
    ASSERT_EQ(cameraB.SetTrackTarget(&sphere), kNoErr);
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.0;
    ASSERT_EQ(sphere.SetKeyAtTime(&t0, &changed, -1), kNoErr);
    // The object moves between the two keys, so key 1 holds x = 4 while key 0 was taken before the
    // move. The later check of key 1 on the cube shows that the second key came over with its own
    // value.
    sphere.GetTransform().mainComponents.Position.position.Set(4, 0, 0);
    sphere.RebuildTransformMatrix();
    ASSERT_EQ(sphere.SetKeyAtTime(&t1, &changed, -1), kNoErr);
    C3dObject::SetObjectFlags(0x4, &sphere, true);
    C3dObject::SetAttributeFlag(0x20, &sphere, true);
    sphere.SetFamily(5);
    int named = 0;
    // The lambda captures nothing, so it reaches the local counter through a static pointer, which
    // is set again on each run.
    static int* namedCount = nullptr;
    namedCount = &named;
    gConversionServices.nameByType = [](C3dObject*) {
        ++*namedCount;
        return 0;
    };

    ASSERT_EQ(ConvertObjectInto(&sphere, &cube), kNoErr);
    EXPECT_EQ(cube.TrackTarget(), &target);
    EXPECT_EQ(cameraA.TrackTarget(), &cube);
    EXPECT_EQ(cameraB.TrackTarget(), &cube);
    EXPECT_EQ(cube.TrackerCount(), 2u);
    // Both cameras were listed on the sphere; after the move its table must be empty, or the same
    // tracker would be counted on two targets.
    EXPECT_EQ(sphere.TrackerCount(), 0u);
    ASSERT_NE(cube.PositionKeyValue(1), nullptr);
    EXPECT_EQ(cube.PositionKeyValue(1)->position.x, 4.0);
    EXPECT_EQ(cube.Flags(), sphere.Flags());
    EXPECT_EQ(cube.AttributeFlags(), sphere.AttributeFlags());
    EXPECT_EQ(cube.GetFamily(), 5);
    EXPECT_EQ(named, 1);
    (void)cameraA.SetTrackTarget(nullptr);
    (void)cameraB.SetTrackTarget(nullptr);
    (void)sphere.SetTrackTarget(nullptr);
    (void)cube.SetTrackTarget(nullptr);
}

TEST_F(ObjectConversionTest, MaterialsAreSharedCopiedOrKeptByKind)
{
    struct Case {
        const char* what;
        bool fromLight;
        const char* newType;
        enum { kShared, kCopied, kOwn } expect;
    };
    const Case cases[] = {
        {"body to body", false, "cube", Case::kShared},
        {"light to body", true, "cube", Case::kCopied},
        {"body to tree", false, "tree", Case::kOwn},
        {"light to tree", true, "trin", Case::kOwn},
    };
    for (const Case& c : cases) {
        CConversionObject from(c.fromLight ? "lght" : "3dob", "sphr");
        CConversionObject to("3dob", "cube");
        CConversionObject tree("3dob", "tree"), trin("3dob", "trin");
        CConversionObject& into = std::string(c.newType) == "tree" ? tree : (std::string(c.newType) == "trin" ? trin : to);
        C3dAnimBase* material = new CTestMaterial;
        from.SetMaterial(material);
        C3dAnimBase* own = new CTestMaterial;
        into.SetMaterial(own);
        ASSERT_EQ(ConvertObjectInto(&from, &into), kNoErr) << c.what;
        // The old object keeps its material in all four cases, even when the new one shares it.
        EXPECT_EQ(from.Material(), material) << c.what;
        switch (c.expect) {
        case Case::kShared: EXPECT_EQ(into.Material(), material) << c.what; break;
        case Case::kCopied:
            // Three checks are needed to tell a copy: not the light's own material, not the one
            // the new object had before, and not null.
            EXPECT_NE(into.Material(), material) << c.what;
            EXPECT_NE(into.Material(), own) << c.what;
            EXPECT_NE(into.Material(), nullptr) << c.what;
            break;
        case Case::kOwn: EXPECT_EQ(into.Material(), own) << c.what; break;
        }
    }
}

} // namespace
