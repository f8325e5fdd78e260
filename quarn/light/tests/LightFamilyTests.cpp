/*
 * Checks the light classes from outside, through their fields, accessors and virtual calls:
 * identity, codes, defaults, sample counts, exclusion, keying, material references and evaluation
 * over time. Many tests run a table of rows through one loop, so a new class or rule is mostly a
 * new row. Lights are built inside each test and share nothing with the next one. The exception is
 * the global hook gLightEvaluationEnabled, which the last test replaces and has to set back to
 * null before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/sky/3dSky.h"

namespace {

class LightFamilyTest : public PooledTest {};

// Packs the first four characters with the first in the top byte, so "cube" becomes 0x63756265.
// The text needs at least four characters, as no length is checked. The uint8_t casts keep a
// character above 0x7F from spreading its sign over the other bytes.
uint32_t CodeOf(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

struct SClassRow {
    // Gives a new light that the caller owns; the loop puts it in a unique_ptr at once.
    std::function<C3dLight*()> make;
    const char* type;
    // Not always the C++ class name: the pyramid light answers "C3dPyrLightType".
    const char* resource;
    uint32_t channels;
    // Written in the rows as 1492, the whole record of the sphere light, plus an amount for the
    // class: 1492 + 20 = 1512 for the pyramid.
    uint32_t persistentSize;
};

// A class made outside the light library, as a plug-in's would be.
class CLightFamilyOwnDistant : public C3dDistantLight {};

} // namespace

// The accessors have to give the same pointer as dynamic_cast, null included. The class derived
// here shows that they also hold for a type the library does not know, and the material and the
// sky are the entities that must not answer as lights.
TEST_F(LightFamilyTest, TheEntityAccessorsGiveWhatTheCastsGiveForEveryClass)
{
    const std::function<C3dBase*()> makes[] = {
        [] { return new C3dParallelLight; }, [] { return new C3dDistantLight; },
        [] { return new C3dPyramidLight; },  [] { return new C3dCubeLight; },
        [] { return new C3dCylinderLight; }, [] { return new C3dConeLight; },
        [] { return new C3dSphereLight; },   [] { return new C3dClusterLight; },
        [] { return new C3dSunLight; },      [] { return new C3dHDRILight; },
        [] { return new CLightFamilyOwnDistant; }, [] { return new C3dMaterial; },
        [] { return new C3dSky; },
    };
    int lights = 0;
    for (const auto& make : makes) {
        std::unique_ptr<C3dBase> entity(make());
        ASSERT_TRUE(entity);
        C3dLight* light = entity->AsLight();
        EXPECT_EQ(light, dynamic_cast<C3dLight*>(entity.get())) << entity->ResourceTypeName();
        EXPECT_EQ(entity->AsMaterial(), dynamic_cast<C3dMaterial*>(entity.get())) << entity->ResourceTypeName();
        EXPECT_EQ(entity->AsHeightField(), nullptr) << entity->ResourceTypeName();
        // The material and the sky stop here, because the narrower accessors below are called
        // through the light pointer.
        if (!light)
            continue;
        ++lights;
        EXPECT_EQ(light->AsClusterLight(), dynamic_cast<C3dClusterLight*>(light)) << entity->ResourceTypeName();
        EXPECT_EQ(light->AsDistantLight(), dynamic_cast<C3dDistantLight*>(light)) << entity->ResourceTypeName();
        // Through the object's base, as a ray's hit object asks.
        EXPECT_EQ(static_cast<C3dObject*>(light)->AsLight(), light);
    }
    // Ten library classes and the one derived above.
    EXPECT_EQ(lights, 11);
}

TEST_F(LightFamilyTest, EveryClassAnswersItsCodesChannelsAndRecordSize)
{
    const SClassRow rows[] = {
        {[] { return new C3dParallelLight; }, "prll", "C3dParallelLight", 18, 1492 + 208},
        {[] { return new C3dDistantLight; }, "dist", "C3dDistantLight", 20, 1492 + 228},
        {[] { return new C3dPyramidLight; }, "pyrm", "C3dPyrLightType", 18, 1492 + 20},
        {[] { return new C3dCubeLight; }, "cube", "C3dCubeLight", 18, 1492 + 20},
        {[] { return new C3dCylinderLight; }, "cyln", "C3dCylLight", 17, 1492 + 16},
        {[] { return new C3dConeLight; }, "cone", "C3dConeLight", 17, 1492 + 16},
        {[] { return new C3dSphereLight; }, "sphr", "C3dSphereLight", 16, 1492},
        {[] { return new C3dClusterLight; }, "clst", "C3dClusterLight", 18, 1492 + 236},
        {[] { return new C3dSunLight; }, "sunl", "C3dSunLight", 19, 1492 + 152},
        {[] { return new C3dHDRILight; }, "hdri", "C3dHDRILight", 16, 1492 + 28},
    };
    for (const SClassRow& row : rows) {
        std::unique_ptr<C3dLight> light(row.make());
        EXPECT_EQ(FourCCText(light->TypeCode()), row.type);
        EXPECT_STREQ(light->ResourceTypeName(), row.resource);
        EXPECT_EQ(light->ChannelCount(), row.channels) << row.type;
        EXPECT_EQ(light->PersistentSize(), row.persistentSize) << row.type;
        // A light has one family code, yet IsFamily also accepts the code "3dob", so the two calls
        // are not interchangeable.
        EXPECT_EQ(light->FamilyCode(), FourCC("lght"));
        EXPECT_TRUE(light->IsFamily(FourCC("lght")));
        EXPECT_TRUE(light->IsFamily(FourCC("3dob")));
        EXPECT_TRUE(static_cast<const C3dObject&>(*light).IsMeshBased()) << row.type;
        // The class's creator makes a valid light of the same class.
        std::unique_ptr<C3dObject> copy(light->CreatorCallback());
        // An ASSERT, since the next line dereferences the copy.
        ASSERT_TRUE(copy) << row.type;
        EXPECT_EQ(copy->TypeCode(), light->TypeCode());
    }
}

// The sub-type is worked out from the fields at the time of the call, so one object can serve all
// rows as long as each row writes every field that counts.
TEST_F(LightFamilyTest, SubTypesFollowTheBeamShapeAndTheClusterLayout)
{
    C3dParallelLight parallel;
    const std::pair<const char*, uint32_t> beams[] = {{"roun", FourCC("ronp")}, {"sqre", FourCC("squp")}, {"xxxx", 0}};
    for (const auto& [shape, code] : beams) {
        parallel.shape = CodeOf(shape);
        EXPECT_EQ(parallel.SubTypeCode(), code) << shape;
    }
    struct Cluster {
        const char* layout;
        const char* shape;
        uint32_t code;
    };
    // An unknown layout gives 0, but an unknown shape does not: "dome" with "abcd" still answers
    // "cubd".
    const Cluster clusters[] = {{"3dfl", "sphr", FourCC("sphf")}, {"3dfl", "cube", FourCC("cubf")},
                                {"dome", "sphr", FourCC("sphd")}, {"dome", "abcd", FourCC("cubd")},
                                {"ring", "sphr", 0}};
    C3dClusterLight cluster;
    for (const Cluster& c : clusters) {
        cluster.layout = CodeOf(c.layout);
        cluster.clusterShape = CodeOf(c.shape);
        EXPECT_EQ(cluster.SubTypeCode(), c.code) << c.layout << " " << c.shape;
    }
}

TEST_F(LightFamilyTest, LightDefaultsSetTheSharedFieldsAndMakeTheMaterialALightMaterial)
{
    C3dSphereLight light;
    auto* material = new C3dMaterial();
    light.SetMaterial(material);
    light.excludedNames.insert("Tree");
    // Flags, gradient, name and material are all put in place before the defaults, so that the
    // checks can tell what the call clears from what it keeps.
    C3dObject::SetStateFlags(C3dLight::kTaOptimization | C3dLight::kShownAsFlare, &light, true);
    light.SetDistanceGradient(std::unique_ptr<C3dGradient>(NewGradient()));

    C3dLight::SetDefaults(&light);
    EXPECT_EQ(light.color.r, 1.0f);
    EXPECT_EQ(light.intensity, 5.0);
    EXPECT_EQ(light.specularIntensity, 5.0);
    EXPECT_EQ(light.range, 1.0);
    EXPECT_EQ(light.gradientRange, 5.0);
    EXPECT_EQ(light.taOptimization, 1.0);
    EXPECT_EQ(light.shadowAmbientColor.g, 0.5f);
    EXPECT_EQ(light.excludeListed, 1);
    EXPECT_EQ(light.DistanceGradient(), nullptr);
    EXPECT_EQ(light.excludedNames.size(), 1u) << "the excluded names stay";
    EXPECT_EQ(light.StateFlags() & (C3dLight::kTaOptimization | C3dLight::kShownAsFlare), 0u);
    EXPECT_NE(light.StateFlags() & C3dLight::kSoftShadowValid, 0u);
    // The defaults also write into the attached material, which therefore has to be set before the
    // call.
    EXPECT_NE(material->Flags() & 0x4, 0u);
    EXPECT_EQ(material->ValueChannel(kMatTrans).constantA, 0.5f);
    EXPECT_EQ(material->ColorChannel(kMatDiffuseC).constantA.b, 1.0f);
}

TEST_F(LightFamilyTest, ClassDefaults)
{
    C3dDistantLight distant;
    EXPECT_NE(distant.StateFlags() & C3dLight::kDistantLight, 0u) << "set at construction";
    // Set beforehand to show that the defaults take both falloff flags away and leave kNoFalloff
    // in their place.
    C3dObject::SetAttributeFlag(C3dLight::kSquaredFalloff | C3dLight::kRangedFalloff, &distant, true);
    distant.SetDefaults();
    EXPECT_NEAR(distant.direction.Length(), 1.0, 1e-12);
    // The stored direction is scaled to unit length, so only the ratio of its parts can be
    // compared with 0.4 and 0.3.
    EXPECT_NEAR(distant.direction.x / distant.direction.y, 0.4 / 0.3, 1e-12);
    EXPECT_LT(distant.direction.z, 0.0);
    EXPECT_EQ(distant.spotSoftness, -1.0f);
    EXPECT_EQ(distant.AttributeFlags() & (C3dLight::kSquaredFalloff | C3dLight::kRangedFalloff), 0u);
    EXPECT_NE(distant.AttributeFlags() & C3dLight::kNoFalloff, 0u);

    C3dSunLight sun;
    sun.SetDefaults();
    // sunVector keeps the value as given, while sunDirection is the unit one.
    EXPECT_EQ(sun.sunVector.x, 0.4);
    EXPECT_NEAR(sun.sunDirection.Length(), 1.0, 1e-12);
    EXPECT_EQ(sun.previewColor.g, 1.0f);

    C3dClusterLight cluster;
    cluster.SetDefaults();
    EXPECT_EQ(cluster.quality, 16);
    EXPECT_EQ(cluster.layout, FourCC("dome"));
    EXPECT_EQ(cluster.SubTypeCode(), FourCC("sphd"));

    C3dHDRILight hdri;
    EXPECT_EQ(hdri.intensity, 5.0) << "the HDRI light takes the light defaults when built";
}

TEST_F(LightFamilyTest, ClusterShapeNormalisesTheSampleCount)
{
    struct Case {
        const char* layout;
        const char* shape;
        int32_t count;
        int32_t normalised;
    };
    // The expected counts are n cubed for "3dfl" (3 gives 27, 4 gives 64), n squared for a "dome"
    // of "sphr" (17 becomes 25), and 6 times n squared for a "dome" of "cube". There 10 rises to
    // 24, 25 falls to 24 and 30 rises to 54. A count that already fits stays.
    const Case cases[] = {
        {"3dfl", "cube", 20, 27}, {"3dfl", "sphr", 64, 64}, {"3dfl", "cube", 3, 27},
        {"dome", "cube", 10, 24}, {"dome", "cube", 25, 24},  {"dome", "cube", 30, 54}, {"dome", "sphr", 17, 25},
        {"3dfl", "cube", 8, 27},  {"dome", "cube", 24, 24},  {"3dfl", "sphr", 27, 27}, {"dome", "sphr", 16, 16},
        {"dome", "abcd", 40, 40},
    };
    C3dClusterLight cluster;
    for (const Case& c : cases) {
        cluster.layout = CodeOf(c.layout);
        cluster.quality = c.count;
        // Layout and count go in first, because SetShape is the call that adjusts the count and it
        // depends on both.
        cluster.SetShape(CodeOf(c.shape));
        EXPECT_EQ(cluster.quality, c.normalised) << c.layout << " " << c.shape << " " << c.count;
    }
    cluster.layout = CodeOf("dome");
    // Writing the field directly leaves the count alone, so the adjustment below comes from
    // SetLightSampleCount, which both stores and returns the result.
    cluster.clusterShape = CodeOf("cube");
    EXPECT_EQ(SetLightSampleCount(25, cluster), 24);
    EXPECT_EQ(cluster.quality, 24);
}

TEST_F(LightFamilyTest, ExclusionByName)
{
    struct Case {
        std::vector<std::string> names;
        // With 1 the listed names are excluded; with 0 the list turns round and names the only
        // objects not excluded, so an empty list then excludes "Rock".
        uint8_t excludeListed;
        const char* object;
        bool excluded;
    };
    const Case cases[] = {
        {{}, 1, "Rock", false},
        {{}, 0, "Rock", true},
        {{"Rock"}, 1, "Rock", true},
        {{"Rock"}, 1, "Tree", false},
        {{"Rock"}, 0, "Rock", false},
        {{"Rock"}, 0, "Tree", true},
        {{"Background"}, 1, nullptr, true},
    };
    for (const Case& c : cases) {
        C3dConeLight light;
        light.excludedNames.insert(c.names.begin(), c.names.end());
        light.excludeListed = c.excludeListed;
        // A null object stands for the background, which is matched by the name "Background" in
        // the list.
        const bool excluded = c.object ? light.ExcludesName(c.object) : light.ExcludesObject(nullptr);
        EXPECT_EQ(excluded, c.excluded) << (c.object ? c.object : "background") << " mode " << int(c.excludeListed);
    }
}

TEST_F(LightFamilyTest, AutoRecordKeysAlwaysKeysColourAndBothIntensities)
{
    C3dPyramidLight light;
    C3dLight::SetDefaults(&light);
    const double t = 1.0;
    uint8_t changed = 0;

    // Bit 10 is only there to be pending. The forced call below clears it but gives channel 10 no
    // timeline; the light keys 7, 8 and 15 instead.
    light.SetPendingKeyFlags(1u << 10);
    EXPECT_EQ(light.AutoRecordKeys(&t, &changed, 0, 0), 0);
    EXPECT_EQ(light.PendingKeyFlags(), 1u << 10) << "not animating and not forced: nothing";

    ASSERT_EQ(light.AutoRecordKeys(&t, &changed, 0, 1), 0);
    EXPECT_EQ(light.PendingKeyFlags(), 0u);
    for (int32_t channel : {7, 8, 15})
        EXPECT_TRUE(light.Timelines().HasTimeline(channel)) << channel;
    for (int32_t channel : {9, 10, 11, 16, 17})
        EXPECT_FALSE(light.Timelines().HasTimeline(channel)) << channel;

    // A class channel is keyed first; the light's own still follow.
    C3dPyramidLight other;
    // Channel 16 belongs to the pyramid class. Keying it uses up the only pending bit, so channel
    // 8 gets no timeline on this light.
    other.SetPendingKeyFlags(1u << 16);
    ASSERT_EQ(other.AutoRecordKeys(&t, &changed, 0, 1), 0);
    EXPECT_TRUE(other.Timelines().HasTimeline(16));
    EXPECT_FALSE(other.Timelines().HasTimeline(8)) << "no bit left after the class channels";
}

TEST_F(LightFamilyTest, MaterialReferencesAreCounted)
{
    auto* flare = new C3dMaterial();
    flare->Reference();  // the test's own reference
    {
        C3dSphereLight light;
        light.SetFlareMaterial(flare);
        // Setting the same material again must not add a reference: the test's one and the light's
        // one make 2.
        light.SetFlareMaterial(flare);
        EXPECT_EQ(flare->ReferenceCount(), 2);
        EXPECT_EQ(light.LightMaterial(), flare);
        // The second slot holds a reference of its own, even to the same material.
        light.SetAuxMaterial(flare);
        EXPECT_EQ(flare->ReferenceCount(), 3);
    }
    EXPECT_EQ(flare->ReferenceCount(), 1) << "the light released both";
    // True reports that the last reference is gone; the object is not deleted by the call, so the
    // test does it.
    EXPECT_TRUE(flare->Unreference());
    delete flare;
}

TEST_F(LightFamilyTest, DistantLightDirectionIsUnitAfterEvaluatingItsChannel)
{
    C3dDistantLight light;
    light.SetDefaults();
    const double t0 = 0.0, t1 = 1.0, middle = 0.5;
    uint8_t changed = 0;
    light.direction = C3dVector(3, 0, 0);
    EXPECT_EQ(light.EvaluateAtTime(&middle, &changed, -1), 0);
    EXPECT_EQ(light.direction.x, 3.0) << "no timelines: nothing is evaluated or normalised";

    light.direction = C3dVector(2, 0, 0);
    // Channel 16 holds the direction. Neither key has unit length, so a length of 1 half-way
    // between them shows that evaluation normalises the result.
    ASSERT_EQ(light.SetKeyAtTime(&t0, &changed, 16), 0);
    light.direction = C3dVector(0, 4, 0);
    ASSERT_EQ(light.SetKeyAtTime(&t1, &changed, 16), 0);
    ASSERT_EQ(light.EvaluateAtTime(&middle, &changed, -1), 0);
    EXPECT_NEAR(light.direction.Length(), 1.0, 1e-12);
    EXPECT_GT(light.direction.y, 0.0);

    // With the clock's evaluation flag clear the light is not evaluated and keys nothing.
    gLightEvaluationEnabled = [] { return false; };
    // The light has timelines by now, so an unchanged 5 can only come from the hook.
    light.direction = C3dVector(5, 0, 0);
    EXPECT_EQ(light.EvaluateAtTime(&t0, &changed, -1), 0);
    EXPECT_EQ(light.direction.x, 5.0);
    light.SetPendingKeyFlags(1u << 17);
    EXPECT_EQ(light.AutoRecordKeys(&t1, &changed, 0, 0), 0);
    EXPECT_EQ(light.PendingKeyFlags(), 1u << 17);
    // The hook outlives the test and would switch evaluation off for later ones. Only EXPECT
    // checks stand between setting and clearing it, so a failed check cannot skip this line.
    gLightEvaluationEnabled = nullptr;
}
