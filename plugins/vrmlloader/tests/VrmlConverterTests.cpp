// The conversion walk: how far property changes reach, Switch, LOD and USE, transform
// composition, the rules switch, linking, grouping of face sets, cancelling and cycles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// Converts short scene texts through VrmlConvertText and compares what the recording SVrmlHost
// kept: object types, placements (selector 3), material records (selector 30), parents, flags and
// calls. Object numbers follow making order, so many expectations index host.objects directly. A
// new SVrmlHost takes over the table's calls from the one before it, so where a test holds several
// hosts, each conversion is finished before the next host is built.
const char kConverterTriangle[] =
    "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n";

// Twelve floats: three rows of three, then the translation at 9 to 11. For an object that never
// received selector 3, at() throws and the test fails.
std::vector<float> ConverterPlacement(const SVrmlObject& o) { return o.attributes.at(3); }

// The translation row of each cube's placement, in making order.
std::vector<std::vector<float>> ConverterCubeOffsets(const SVrmlHost& host)
{
    std::vector<std::vector<float>> out;
    // Deleted cubes are passed over, so a position in the result matches the same position in
    // host.OfType for cubes.
    for (const auto& o : host.objects)
        if (o.type == VrmlType("cube") && !o.deleted)
            out.emplace_back(o.attributes.at(3).begin() + 9, o.attributes.at(3).end());
    return out;
}

// Five cubes, each placed where a translation either still holds or has ended. The one in the
// Separator is moved to 1 2 3 and the next is back at the origin, while the Group's 0 5 0 still
// moves the cube after it. The expected -0.f entries also match 0, since float comparison treats
// both zeros as equal.
TEST(VrmlConverter, PropertyChangesReachAsFarAsTheirGroupingNode)
{
    SVrmlHost host;
    EXPECT_EQ(VrmlConvertText(host, "Separator { Translation { translation 1 2 3 } Cube { } }\n"
                                    "Cube { }\n"
                                    "TransformSeparator { Translation { translation 4 0 0 }\n"
                                    "  Material { diffuseColor 1 0 0 } Cube { } }\n"
                                    "Cube { }\n"
                                    "Group { Translation { translation 0 5 0 } }\n"
                                    "Cube { }\n"),
              0);
    // The placement mirrors x.
    EXPECT_EQ(ConverterCubeOffsets(host), (std::vector<std::vector<float>>{
                                              {-1, 2, 3}, {-0.f, 0, 0}, {-4, 0, 0}, {-0.f, 0, 0}, {-0.f, 5, 0}}));
    // The material of the TransformSeparator stays in force after it.
    const std::vector<int> cubes = host.OfType(VrmlType("cube"));
    // Stops the test before cubes[1] to cubes[3] are read from a list that is too short.
    ASSERT_EQ(cubes.size(), 5u);
    // Value 6 of the record is 0.499 before any Material and 0 under diffuse 1 0 0. Cube 3 is back
    // at the origin yet still reads 0, so TransformSeparator restores the transform but not the
    // material.
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[1])].attributes.at(30)[6], 0.499f);
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[2])].attributes.at(30)[6], 0);
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[3])].attributes.at(30)[6], 0);
}

// whichChild counts from 0, and a number without a child converts nothing. A LOD converts its
// first child only when it has a range. An unresolved USE is no error: the result stays 0, but the
// rest of the list holding it is dropped, so in "Cube USE Later Cone DEF Later Sphere" only the
// cube is made. Inside a Separator the loss stays there and the outer list goes on.
TEST(VrmlConverter, SwitchLodAndUseChooseWhatIsConverted)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<int32_t> types;
    } cases[] = {
        {"second child", "Switch { whichChild 1 Cube { } Sphere { } Cone { } }", {VrmlType("sphr")}},
        {"no child", "Switch { whichChild -1 Cube { } Sphere { } }", {}},
        {"past the children", "Switch { whichChild 5 Cube { } Sphere { } }", {}},
        {"LOD without range", "LOD { Cube { } Sphere { } }", {}},
        {"LOD with range", "LOD { range [ 10 ] Cube { } Sphere { } }", {VrmlType("cube")}},
        {"USE of a DEF", "DEF Ball Sphere { } USE Ball", {VrmlType("sphr"), VrmlType("sphr")}},
        {"USE before its DEF ends the list", "Cube { } USE Later Cone { } DEF Later Sphere { }", {VrmlType("cube")}},
        {"only the list that holds it", "Separator { USE Later Cone { } } Cube { } DEF Later Sphere { }",
         {VrmlType("cube"), VrmlType("sphr")}},
        {"a later DEF takes over", "DEF A Cube { } DEF A Sphere { } USE A", {VrmlType("cube"), VrmlType("sphr"), VrmlType("sphr")}},
        {"portals and cells are not entered", "Portal { Cube { } } Cell { Cube { } } Boundary { Cube { } }", {}},
        {"WWWAnchor children", "WWWAnchor { Cone { } }", {VrmlType("cone")}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        EXPECT_EQ(VrmlConvertText(host, c.text), 0) << c.what;
        // Deleted objects are not filtered out here, so an object made and then dropped would also
        // break the comparison.
        std::vector<int32_t> types;
        for (const auto& o : host.objects)
            types.push_back(o.type);
        EXPECT_EQ(types, c.types) << c.what;
    }
}

TEST(VrmlConverter, UseCyclesAndLongChainsEnd)
{
    SVrmlHost host;
    // The second A uses B while B is being visited through the last USE.
    EXPECT_EQ(VrmlConvertText(host, "DEF A Separator { Cube { } }\n"
                                    "DEF B Separator { USE A DEF A Separator { Sphere { } USE B } }\n"
                                    "USE B\n"),
              0);
    // Bounds instead of an exact count: enough objects to show that the nodes were visited, few
    // enough to show that the cycle was cut.
    EXPECT_GE(host.objects.size(), 3u);
    EXPECT_LT(host.objects.size(), 20u);

    // Each DEF of the chain visits the whole chain before it: 2000 links, 2 million visits.
    std::string chain = "DEF N0 Cube { }\n";
    // N0 makes one cube, each of the 1999 groups reaches it once through the links below, and the
    // final USE reaches it once more: 1 + 1999 + 1 = 2001.
    for (int i = 1; i < 2000; ++i)
        chain += "DEF N" + std::to_string(i) + " Group { USE N" + std::to_string(i - 1) + " }\n";
    SVrmlHost deep;
    // Progress is reported for each visited node, so keeping the texts would store about two
    // million strings. The reports are still counted.
    deep.keepProgress = false;
    EXPECT_EQ(VrmlConvertText(deep, chain + "USE N1999\n"), 0);
    EXPECT_EQ(deep.objects.size(), 2001u);

    // Nesting as deep as the parser takes.
    std::string nested;
    // 4998 Separators each add 1 to x and one more holds the cube, which is why 4999 braces close
    // the text. The sum is a whole number that a float holds exactly, and mirroring makes it
    // -4998.
    for (int i = 0; i < 4998; ++i)
        nested += "Separator { Translation { translation 1 0 0 } ";
    SVrmlHost far;
    far.keepProgress = false;
    EXPECT_EQ(VrmlConvertText(far, nested + "Separator { Cube { }" + std::string(4999, '}')), 0);
    ASSERT_EQ(far.objects.size(), 1u);
    EXPECT_FLOAT_EQ(far.objects[0].attributes.at(3)[9], -4998);
}

// Points are rows multiplied from the left, and mirroring x negates the first value of every row.
// A later node acts on the shape first: with translation 1 2 3 before scale 2 3 4 the offset stays
// 1 2 3. For the centre case, the origin becomes -1 0 0 relative to the centre, turns to 0 -1 0,
// returns to 1 -1 0, moves to 2 -1 0 and is mirrored to -2 -1 0. The fourth column of a matrix,
// all 9 here, has no effect.
TEST(VrmlConverter, TransformsComposeInFileOrder)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<float> placement;
    } cases[] = {
        {"translation then scale", "Translation { translation 1 2 3 } Scale { scaleFactor 2 3 4 }",
         {-2, 0, 0, 0, 3, 0, 0, 0, 4, -1, 2, 3}},
        {"rotation about z", "Rotation { rotation 0 0 2 1.5707963 }", {-0.f, 1, 0, 1, 0, 0, 0, 0, 1, -0.f, 0, 0}},
        {"an axis without length", "Rotation { rotation 0 0 0 1 }", {-1, 0, 0, 0, 1, 0, 0, 0, 1, -0.f, 0, 0}},
        {"transform about its centre",
         "Transform { translation 1 0 0 rotation 0 0 1 1.5707963 center 1 0 0 }",
         {-0.f, 1, 0, 1, 0, 0, 0, 0, 1, -2, -1, 0}},
        {"scale orientation", "Transform { scaleFactor 2 1 1 scaleOrientation 0 0 1 1.5707963 }",
         {-1, 0, 0, 0, 2, 0, 0, 0, 1, -0.f, 0, 0}},
        {"matrix rows", "MatrixTransform { matrix 0 1 0 9 -1 0 0 9 0 0 1 9 5 6 7 1 }",
         {-0.f, 1, 0, 1, 0, 0, 0, 0, 1, -5, 6, 7}},
    };
    for (const auto& c : cases) {
        SVrmlHost host;
        // With all sides at 1 the expected rows are those of the transform alone: factors 2 3 4
        // come out as 2 3 4.
        ASSERT_EQ(VrmlConvertText(host, std::string(c.text) + " Cube { width 1 height 1 depth 1 }"), 0) << c.what;
        const std::vector<float> placement = ConverterPlacement(host.objects.at(0));
        // The loop below reads twelve values, so a shorter record has to end the test here.
        ASSERT_EQ(placement.size(), 12u);
        // The tolerance is needed because 1.5707963 is a rounded quarter turn, which leaves tiny
        // remainders where the table says 0.
        for (size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(placement[i], c.placement[i], 1e-5) << c.what << " value " << i;
    }
    // A Transform reached again through USE composes the same matrix.
    SVrmlHost host;
    // USE applies T on top of the transform already in force, so the second cube is at 1 + 1 = 2,
    // mirrored to -2.
    ASSERT_EQ(VrmlConvertText(host, "DEF T Transform { translation 1 0 0 } Cube { } USE T Cube { }"), 0);
    EXPECT_EQ(ConverterCubeOffsets(host), (std::vector<std::vector<float>>{{-1, 0, 0}, {-2, 0, 0}}));
}

// Two face sets at different depths end up in one group call that lists their object numbers; the
// cube and the light are not in it. A lone face set gives no group call.
TEST(VrmlConverter, FaceSetsAreGroupedOnceAndOnlyThey)
{
    {
        SVrmlHost host;
        ASSERT_EQ(VrmlConvertText(host, std::string("Separator {") + kConverterTriangle + "} Cube { } PointLight { }" +
                                            "Separator { Separator {" + kConverterTriangle + "} }"),
                  0);
        std::vector<std::string> groups;
        // rfind with position 0 tests for a prefix. The calls list also holds entries of other
        // kinds, such as those starting with "end".
        for (const auto& call : host.calls)
            if (call.rfind("group", 0) == 0)
                groups.push_back(call);
        ASSERT_EQ(groups.size(), 1u);
        const std::vector<int> meshes = host.Meshes();
        ASSERT_EQ(meshes.size(), 2u);
        EXPECT_EQ(groups[0], "group WRL Group " + std::to_string(meshes[0]) + " " + std::to_string(meshes[1]));
    }
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, kConverterTriangle), 0);
    for (const auto& call : host.calls)
        EXPECT_NE(call.rfind("group", 0), 0u) << call;
}

// The switch text counts only in its exact spelling. Inside the Separator it drops the
// transparency of 0.5 and sets flag 0x800 on the light; after the Separator both effects are gone,
// and the lower-case text at the end changes nothing.
TEST(VrmlConverter, TheRulesSwitchHoldsForTheRestOfItsState)
{
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, "Material { transparency 0.5 }\n"
                                    "Separator { Info { string \"Quarn Rules OFF\" } Cube { } PointLight { } }\n"
                                    "Cube { } PointLight { }\n"
                                    "Info { string \"quarn rules off\" } Cube { }\n"),
              0);
    const std::vector<int> cubes = host.OfType(VrmlType("cube"));
    const std::vector<int> lights = host.OfType(VrmlType("sphl"));
    ASSERT_EQ(cubes.size(), 3u);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[0])].attributes.at(30)[12], 0);   // transparency ignored
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[1])].attributes.at(30)[12], 0.5f);
    EXPECT_FLOAT_EQ(host.objects[size_t(cubes[2])].attributes.at(30)[12], 0.5f); // case counts
    EXPECT_EQ(host.objects[size_t(lights[0])].flags & 0x800, 0x800);
    EXPECT_EQ(host.objects[size_t(lights[1])].flags & 0x800, 0);
}

// With the third argument true, each object gets the last one made in its state as parent. A
// Separator inherits that object and gives the old one back when it ends, so the mesh links to
// sphere 1 and not to cone 2.
TEST(VrmlConverter, ShiftLinksEveryObjectToThePreviousOfItsState)
{
    SVrmlHost host;
    ASSERT_EQ(VrmlConvertText(host, std::string("Cube { } Sphere { } Separator { Cone { } }") + kConverterTriangle,
                              true),
              0);
    const std::vector<int> meshes = host.Meshes();
    ASSERT_EQ(meshes.size(), 1u);
    // -1 is the recorded value when no parent was ever set.
    EXPECT_EQ(host.objects[0].parent, -1);
    EXPECT_EQ(host.objects[1].parent, 0);
    EXPECT_EQ(host.objects[2].parent, 1);              // the cone inside the Separator
    EXPECT_EQ(host.objects[size_t(meshes[0])].parent, 1); // after the Separator: the sphere again

    SVrmlHost unlinked;
    ASSERT_EQ(VrmlConvertText(unlinked, "Cube { } Sphere { }", false), 0);
    EXPECT_EQ(unlinked.objects[1].parent, -1);
}

TEST(VrmlConverter, CancelAndHostFailuresEndTheWalkKeepingEarlierObjects)
{
    {
        SVrmlHost host;
        // Report 0 opens, report 1 is the cube and report 2 the sphere. Report 3, for the cone, is
        // answered with the host's 24, which comes back as the conversion's result with two
        // objects live.
        host.cancelAtProgress = 3; // the opening report, then one per node
        EXPECT_EQ(VrmlConvertText(host, "Cube { } Sphere { } Cone { } Cube { }"), 24);
        EXPECT_EQ(host.Live(), 2u);
    }
    {
        SVrmlHost host;
        // Calls count from 0, so the cube is made and the sphere's creation fails. The host
        // records nothing for a failed creation, which leaves one object.
        host.Fail("create", kPlugErrFailed, 1);
        EXPECT_EQ(VrmlConvertText(host, "Cube { } Sphere { } Cone { }"), kPlugErrFailed);
        EXPECT_EQ(host.Live(), 1u);
    }
    {
        // A failing key deletes the object it was made for.
        SVrmlHost host;
        host.Fail("key", kPlugErrMemory, 1);
        EXPECT_EQ(VrmlConvertText(host, "Cube { } Sphere { } Cone { }"), kPlugErrMemory);
        // The sphere was recorded before its key failed, so it still has an entry, marked deleted;
        // the cone was never reached.
        ASSERT_EQ(host.objects.size(), 2u);
        EXPECT_TRUE(host.objects[1].deleted);
    }
    {
        SVrmlHost host;
        // Without a call number every key call gives this answer. kPlugNoChange does not count as
        // a failure, so both objects stay.
        host.Fail("key", kPlugNoChange);
        EXPECT_EQ(VrmlConvertText(host, "Cube { } Sphere { }"), 0);
        EXPECT_EQ(host.Live(), 2u);
    }
    SVrmlHost host;
    VrmlConverter converter(&host.table, 0, SVrmlTexts());
    EXPECT_EQ(converter.Convert(nullptr, false), kPlugErrNullArg);
}

} // namespace
