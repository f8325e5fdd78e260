// Materials, primitives and lights: sizes, material values under both rules, light values and
// placement, and what a failing call leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// Picks entries 0, 4 and 8 of attribute 0, which stores three rows of three floats followed by an
// offset row. The other entries are not looked at, so this suits only objects whose size matrix is
// not turned. at() throws when the attribute is missing.
std::vector<float> ShapesDiagonal(const SVrmlObject& o)
{
    const std::vector<float>& size = o.attributes.at(0);
    return {size[0], size[4], size[8]};
}

TEST(VrmlShapes, PrimitivesAreSizedByTheirFields)
{
    // A cube takes its full width, height and depth, while cylinder and cone take the radius
    // across and half the height along y: height 4 gives 2 and height 1 gives 0.5. The parts field
    // leaves the size alone, and a negative sphere radius yields 6000 on each axis.
    const struct {
        const char* text;
        int32_t type;
        std::vector<float> diagonal;
    } cases[] = {
        {"Cube { }", VrmlType("cube"), {2, 2, 2}},
        {"Cube { width 1 height 3 depth 5 }", VrmlType("cube"), {1, 3, 5}},
        {"Cylinder { radius 1 height 4 parts TOP }", VrmlType("cylr"), {1, 2, 1}},
        {"Cone { bottomRadius 3 height 1 }", VrmlType("cone"), {3, 0.5f, 3}},
        {"Sphere { }", VrmlType("sphr"), {1, 1, 1}},
        {"Sphere { radius -1 }", VrmlType("sphr"), {6000, 6000, 6000}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, c.text), 0) << c.text;
        ASSERT_EQ(host.objects.size(), 1u) << c.text;
        EXPECT_EQ(host.objects[0].type, c.type) << c.text;
        EXPECT_EQ(ShapesDiagonal(host.objects[0]), c.diagonal) << c.text;
        EXPECT_EQ(host.objects[0].keys, 1) << c.text;
        // The material attribute is expected even though no case has a Material node.
        EXPECT_EQ(host.objects[0].attributes.count(30), 1u) << c.text;
    }
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, "DEF Wheel Cylinder { }"), 0);
    EXPECT_EQ(host.objects[0].name, "Wheel");
}

// The 23 material values: groups of level and colour, then levels 5 to 7.
std::vector<float> ShapesValues(std::initializer_list<float> values) { return std::vector<float>(values); }

TEST(VrmlShapes, MaterialValuesUnderBothRules)
{
    // Levels sit at 0, 4, 8, 12 and 16, each with its colour in the three values after it; 20 to
    // 22 are single levels.
    const std::vector<float> start = ShapesValues(
        {0, 1, 1, 1, 1, 0.499f, 0.499f, 0.499f, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0.8f, 0.8f, 0.8f, 0, 0, 0});
    // Of two diffuse colours the first counts. With ambient 0.5 0.5 0.5 and emissive 0.7 0.1 0 the
    // sums 1.2, 0.6 and 0.5 are cut at 1, giving 1, 0.6 and 0.5; emissive alone comes through as
    // it is, at level 1 - 0.25 = 0.75. Switching the rules off keeps transparency out of the
    // values and drops the ambient sum, while shininess 1.5 is still cut to 1.
    const struct {
        const char* what;
        const char* text;
        std::vector<std::pair<int, float>> changes; // value number -> value, against the start
    } cases[] = {
        {"no material", "", {}},
        {"diffuse only", "Material { diffuseColor [ 1 0 0, 0 0 1 ] }", {{4, 1}, {5, 1}, {6, 0}, {7, 0}}},
        {"transparency and shininess",
         "Material { transparency 0.5 shininess 1.5 diffuseColor 0 1 0 }",
         {{12, 0.5f}, {16, 1.2f}, {8, 1}, {20, 0.5f}, {21, 0.5f}, {4, 0}, {5, 0}, {6, 1}, {7, 0}}},
        {"ambient with emissive",
         "Material { ambientColor 0.5 0.5 0.5 emissiveColor 0.7 0.1 0 specularColor 0 0 1 }",
         {{0, 1}, {1, 1}, {2, 0.6f}, {3, 0.5f}, {9, 0}, {10, 0}}},
        {"emissive alone", "Material { emissiveColor 0.2 0.3 0.4 transparency 0.25 }",
         {{0, 0.75f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}, {12, 0.25f}, {16, 1.2f}}},
        {"rules off", "Info { string \"Quarn Rules OFF\" } Material { transparency 0.5 shininess 1.5 diffuseColor 0 1 0 }",
         {{8, 1}, {5, 0}, {6, 1}, {7, 0}}},
        {"rules off, emissive", "Info { string \"Quarn Rules OFF\" } Material { emissiveColor 0.2 0.3 0.4 ambientColor 1 0 0 }",
         {{1, 0.2f}, {2, 0.3f}, {3, 0.4f}}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string(c.text) + " Cube { }"), 0) << c.what;
        // Starting from a full copy means all 23 values are compared, so a value that a case does
        // not list must stay as it was.
        std::vector<float> expected = start;
        for (const auto& [n, v] : c.changes)
            expected[size_t(n)] = v;
        const std::vector<float>& got = host.objects.at(0).attributes.at(30);
        ASSERT_EQ(got.size(), 23u);
        for (size_t i = 0; i < 23; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-6) << c.what << " value " << i;
    }
}

TEST(VrmlShapes, LightsTakeTheirIntensityColourDirectionAndFlags)
{
    {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, "Rotation { rotation 0 1 0 1.5707963 }\n"
                                        "DirectionalLight { on FALSE } DirectionalLight { intensity 0.5 color 1 0.5 0 }"),
                  0);
        ASSERT_EQ(host.objects.size(), 2u);
        EXPECT_EQ(host.objects[0].type, VrmlType("sunl"));
        // A light switched off is still created, with intensity 0.
        EXPECT_FLOAT_EQ(host.objects[0].attributes.at(21)[0], 0);
        // Intensity is scaled by 15, so 0.5 gives 7.5.
        EXPECT_FLOAT_EQ(host.objects[1].attributes.at(21)[0], 7.5f);
        EXPECT_EQ(host.objects[1].attributes.at(22), (std::vector<float>{1, 0.5f, 0}));
        // (0 0 -1) turned a quarter about y, and the light itself unmirrored at the origin.
        const std::vector<float>& d = host.objects[1].attributes.at(26);
        EXPECT_NEAR(d[0], -1, 1e-6);
        EXPECT_NEAR(d[2], 0, 1e-6);
        EXPECT_EQ(host.objects[1].attributes.at(3), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        EXPECT_EQ(host.objects[1].flags, 0); // no flag word for the sun
    }
    {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, "Translation { translation 1 2 3 } PointLight { location 1 0 0 }\n"
                                        "Info { string \"Quarn Rules OFF\" } PointLight { }"),
                  0);
        EXPECT_EQ(host.objects[0].type, VrmlType("sphl"));
        // Translation 1 2 3 plus location 1 0 0 gives 2 2 3; mirroring x turns that into -2 2 3
        // and negates the first column. The signs of the zeros do not matter, because -0.f == 0.
        EXPECT_EQ(host.objects[0].attributes.at(3), (std::vector<float>{-1, 0, 0, -0.f, 1, 0, -0.f, 0, 1, -2, 2, 3}));
        EXPECT_EQ(host.objects[0].flags, 0);
        // The rules switch works in reading order: the light before the Info node keeps flags 0,
        // the one after it gets 0x800.
        EXPECT_EQ(host.objects[1].flags, 0x800);
        EXPECT_FLOAT_EQ(host.objects[1].attributes.at(21)[0], 15);
    }
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, "SpotLight { direction 0 0 -1 cutOffAngle 0.785398 dropOffRate 0.25 location 0 0 0 }"), 0);
    const SVrmlObject& spot = host.objects.at(0);
    EXPECT_EQ(spot.type, VrmlType("conl"));
    const std::vector<float>& p = spot.attributes.at(3);
    // Each row of the placement is an axis, so its length is the scale along that axis whichever
    // way the light points.
    auto length = [&](int row) { return std::sqrt(p[size_t(3 * row)] * p[size_t(3 * row)] + p[size_t(3 * row + 1)] * p[size_t(3 * row + 1)] + p[size_t(3 * row + 2)] * p[size_t(3 * row + 2)]); };
    EXPECT_NEAR(length(0), 1.414, 1e-3);
    EXPECT_NEAR(length(1), 1, 1e-6);
    EXPECT_NEAR(length(2), 1.414, 1e-3);
    EXPECT_NEAR(p[5], 1, 1e-6); // the cone's axis: the light's negated direction
    EXPECT_FLOAT_EQ(spot.attributes.at(29)[0], 0.25f);
    EXPECT_EQ(spot.attributes.at(0), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(VrmlShapes, FailingCallsEndTheWalkOrOnlyTheMaterialStep)
{
    {
        // A material that cannot be set leaves the cube without key and goes on.
        SVrmlHost host;
        // The last argument counts from zero which matching call fails: 0 hits the cube's material
        // and spares the sphere's.
        host.Fail("set 30", kPlugErrFailed, 0);
        ASSERT_EQ(VrmlConvertText(host, "Cube { } Sphere { }"), 0);
        ASSERT_EQ(host.objects.size(), 2u);
        EXPECT_FALSE(host.objects[0].deleted);
        EXPECT_EQ(host.objects[0].keys, 0);
        EXPECT_EQ(host.objects[1].keys, 1);
    }
    {
        SVrmlHost host;
        // Here the second size call fails, so the sphere is deleted, the error comes back and the
        // cone is never made.
        host.Fail("set 0", kPlugErrFailed, 1);
        EXPECT_EQ(VrmlConvertText(host, "Cube { } Sphere { } Cone { }"), kPlugErrFailed);
        ASSERT_EQ(host.objects.size(), 2u);
        EXPECT_TRUE(host.objects[1].deleted);
    }
    {
        // A light call after the light was made ends the walk; the light stays.
        SVrmlHost host;
        host.Fail("set 22", kPlugErrFailed, 0);
        EXPECT_EQ(VrmlConvertText(host, "PointLight { } Cube { }"), kPlugErrFailed);
        ASSERT_EQ(host.objects.size(), 1u);
        EXPECT_FALSE(host.objects[0].deleted);
    }
}

} // namespace
