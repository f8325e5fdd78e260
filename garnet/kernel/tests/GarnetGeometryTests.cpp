/*
 * Checks the data side of the geometry without any OpenGL context: no test here draws. Vertices
 * normalise and add up normals, primitives hold vertices and an optional clip plane of their own,
 * and a geometry holds an array of primitives. An object passes its boolean role on to the
 * geometries it was given, as their type.
 */
#include "garnet/kernel/GarnetGeometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "garnet/kernel/GarnetObject.h"

namespace {

TEST(GarnetVertexTest, NormalsAreNormalisedAndAccumulated)
{
    struct Case {
        float in[3];
        float out[3];
    } cases[] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 2}, {0, 0, 1}}, {{3, 0, 4}, {0.6f, 0, 0.8f}}, {{0, 5e-7f, 0}, {0, 5e-7f, 0}}};
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero or nearly zero vector is kept
    // unchanged, which avoids dividing by its length.
    for (const Case& c : cases) {
        GarnetVertex v;
        v.SetNormal(c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(v.Normal()[k], c.out[k]) << k;
    }

    // A triangle in the x-z plane, b along x and c along z: (c - a) x (b - a) points up.
    GarnetVertex a, b, c;
    a.SetPosition(0, 0, 0);
    b.SetPosition(2, 0, 0);
    c.SetPosition(0, 0, 2);
    // The cross product is (0, 4, 0), normalised to (0, 1, 0). Each call adds it to all three
    // vertices, so two calls give 2; the sum is not normalised again.
    GarnetVertex::CalculateNormal(a, b, c);
    GarnetVertex::CalculateNormal(a, b, c);
    for (const GarnetVertex* v : {&a, &b, &c}) {
        EXPECT_FLOAT_EQ(v->Normal()[1], 2.0f);
        EXPECT_FLOAT_EQ(v->Normal()[0], 0.0f);
    }
    // A degenerate triangle adds its tiny normal as it is.
    GarnetVertex d, e, f;
    e.SetPosition(0.005f, 0, 0);
    f.SetPosition(0, 0, 0.005f);
    GarnetVertex::CalculateNormal(d, e, f);
    EXPECT_FLOAT_EQ(d.Normal()[1], 0.005f * 0.005f);
}

TEST(GarnetGeometryTest, PrimitivesOwnTheirClipPlanes)
{
    const double plane[4] = {0, 1, 0, -2};
    auto first = std::make_unique<GarnetPrimitive>();
    first->SetPrimitiveType(kGarnetTriangleStrip);
    ASSERT_EQ(first->AppendVertex(GarnetVertex()), 0);
    first->SetClipPlane(plane);
    GarnetPrimitive copy(*first);
    GarnetPrimitive assigned;
    assigned = *first;
    // The source is destroyed before the copies are examined, so a plane merely shared with it
    // would no longer be there.
    first.reset();
    for (const GarnetPrimitive* p : {&copy, &assigned}) {
        ASSERT_NE(p->ClipPlane(), nullptr);
        EXPECT_EQ(p->ClipPlane()[3], -2.0);
        EXPECT_EQ(p->GetPrimitiveType(), kGarnetTriangleStrip);
        EXPECT_EQ(p->Vertices().size(), 1u);
    }
    // Assigning a primitive without a plane drops the plane.
    assigned = GarnetPrimitive();
    EXPECT_EQ(assigned.ClipPlane(), nullptr);

    CGarnetGeometry g;
    g.AppendPrimitive(copy);
    // Setting up the array discards the strip added before and leaves three default primitives:
    // triangles, with no vertices and no plane.
    g.InitPrimitiveArray(3);
    ASSERT_EQ(g.PrimitiveCount(), 3u);
    EXPECT_EQ(g.GetPrimitive(0).GetPrimitiveType(), kGarnetTriangles);
    EXPECT_EQ(g.GetPrimitive(0).ClipPlane(), nullptr);
    EXPECT_TRUE(g.GetPrimitive(2).Vertices().empty());

    // An index past the end gets an empty primitive of nobody's: writing into it changes no
    // primitive of the geometry, and the next such use finds it empty again.
    g.GetPrimitive(1).SetPrimitiveType(kGarnetLines);
    // Index 3 is the first one past the end. The spare is emptied at each such access, so nothing
    // written to it lasts beyond the next one.
    for (size_t past : {size_t(3), size_t(1000)}) {
        GarnetPrimitive& spare = g.GetPrimitive(past);
        EXPECT_TRUE(spare.Vertices().empty());
        EXPECT_EQ(spare.ClipPlane(), nullptr);
        ASSERT_EQ(spare.AppendVertex(GarnetVertex()), 0);
        spare.SetClipPlane(plane);
        EXPECT_TRUE(std::as_const(g).GetPrimitive(past).Vertices().empty());
    }
    ASSERT_EQ(g.PrimitiveCount(), 3u);
    EXPECT_EQ(g.GetPrimitive(1).GetPrimitiveType(), kGarnetLines);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.GetPrimitive(i).Vertices().empty()) << i;
        EXPECT_EQ(g.GetPrimitive(i).ClipPlane(), nullptr) << i;
    }
}

TEST(GarnetObjectTest, BooleanRolesSetTheGeometryType)
{
    CGarnetGeometry a, b;
    CGarnetObject o;
    // The middle detail has no geometry, so the update has to pass over it and still reach the
    // third.
    o.SetGeometry(&a, nullptr, &b);
    EXPECT_EQ(o.GetGeometry(1), nullptr);
    EXPECT_EQ(o.GetGeometry(-1), nullptr);
    EXPECT_EQ(o.GetGeometry(3), nullptr);
    struct Case {
        eBooleanAttributes attribute;
        eGeometryType type;
    } cases[] = {{kGarnetBooleanIntersecting, kGarnetWireframeGeometry}, {kGarnetBooleanNone, kGarnetStyledGeometry},
                 {kGarnetBooleanNegative, kGarnetWireframeGeometry}, {kGarnetBooleanPositive, kGarnetStyledGeometry}};
    // Wireframe and styled roles alternate, so every row has to change the type left by the one
    // before.
    for (const Case& c : cases) {
        o.SetBooleanAttribute(c.attribute);
        o.UpdateGeometryAttribute();
        EXPECT_EQ(a.GetGeometryType(), c.type) << c.attribute;
        EXPECT_EQ(b.GetGeometryType(), c.type) << c.attribute;
    }
}

}  // namespace
