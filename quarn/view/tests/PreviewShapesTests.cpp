// The preview objects of the scene classes: what each tessellator builds, the geometries a
// class shares and when they are built again, the light shapes, and the preview material made
// from a material's channels.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/PreviewTessellators.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

class PreviewShapesTest : public PooledTest {
protected:
    void TearDown() override
    {
        DeleteSharedPreviewGeometries();
        PooledTest::TearDown();
    }
    static size_t Vertices(const CGarnetGeometry& g)
    {
        size_t n = 0;
        for (size_t i = 0; i < g.PrimitiveCount(); ++i)
            n += g.GetPrimitive(i).Vertices().size();
        return n;
    }
    static CGarnetRenderStyle Style(uint32_t s, uint32_t sel, uint32_t m, bool tracking = false)
    {
        CGarnetRenderStyle style;
        style.SetDetails(s, sel, m);
        style.SetTracking(tracking ? 1 : 0);
        return style;
    }
};

} // namespace

TEST_F(PreviewShapesTest, EachTessellatorBuildsItsShape)
{
    struct SCase {
        const char* shape;
        void (*build)(CGarnetGeometry&);
        size_t primitives;
        size_t vertices;
        ePrimitiveType first;
    };
    const SCase cases[] = {
        {"sphere 8", [](CGarnetGeometry& g) { TessellatePreviewSphere(g, 8); }, 8, 8 * 9 * 2, kGarnetQuadStrip},
        {"cylinder 8", [](CGarnetGeometry& g) { TessellatePreviewCylinder(g, 8); }, 3, 9 * 4, kGarnetQuadStrip},
        {"cone 8", [](CGarnetGeometry& g) { TessellatePreviewCone(g, 8); }, 9, 8 * 9 * 2 + 9, kGarnetQuadStrip},
        {"disc 8", [](CGarnetGeometry& g) { TessellatePreviewDisc(g, 8); }, 16, 16 * 9 * 2, kGarnetQuadStrip},
        {"blob 8", [](CGarnetGeometry& g) { TessellatePreviewBlob(g, 8); }, 8, 8 * 10 * 2, kGarnetQuadStrip},
        {"plane", [](CGarnetGeometry& g) { TessellatePreviewPlane(g, {{-10, 0, -10}, {10, 0, 10}}); }, 16, 16 * 18,
         kGarnetQuadStrip},
        {"square", [](CGarnetGeometry& g) { TessellatePreviewSquare(g); }, 1, 8, kGarnetQuads},
        {"box", [](CGarnetGeometry& g) { TessellatePreviewBox(nullptr, g); }, 1, 24, kGarnetQuads},
        {"pyramid", [](CGarnetGeometry& g) { TessellatePreviewPyramid(g); }, 17, 16 * 18 + 4, kGarnetQuadStrip},
        {"sphere 0", [](CGarnetGeometry& g) { TessellatePreviewSphere(g, 0); }, 0, 0, kGarnetTriangles},
    };
    for (const SCase& c : cases) {
        CGarnetGeometry g;
        c.build(g);
        EXPECT_EQ(g.PrimitiveCount(), c.primitives) << c.shape;
        EXPECT_EQ(Vertices(g), c.vertices) << c.shape;
        if (g.PrimitiveCount())
            EXPECT_EQ(g.GetPrimitive(0).GetPrimitiveType(), c.first) << c.shape;
    }

    // The sphere's (n + 1)^2 points lie on the unit sphere, normals along the points.
    CGarnetGeometry sphere;
    TessellatePreviewSphere(sphere, 6);
    const GarnetVertex& v = sphere.GetPrimitive(2).Vertices()[5];
    const float* p = v.Position();
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5f);
    EXPECT_NEAR(v.Normal()[1], p[1], 1e-5f);
    // The cone's apex ring keeps a zero normal; the box's top face points up.
    CGarnetGeometry cone;
    TessellatePreviewCone(cone, 4);
    const GarnetVertex& apex = cone.GetPrimitive(3).Vertices()[1];
    EXPECT_FLOAT_EQ(apex.Position()[1], 1.0f);
    EXPECT_EQ(apex.Normal()[0], 0.0f);
    CGarnetGeometry box;
    TessellatePreviewBox(nullptr, box);
    EXPECT_EQ(box.GetPrimitive(0).Vertices()[0].Normal()[1], 1.0f);
    EXPECT_EQ(box.GetPrimitive(0).Vertices()[0].Position()[1], 0.5f);
}

// Objects of a class share its geometries; a count that did not change builds nothing, a raised
// selection count rebuilds only the selection geometries of the curved shapes, and the fixed
// shapes keep their keys.
TEST_F(PreviewShapesTest, ClassesShareTheirGeometriesAndRebuildOnlyWhatChanged)
{
    C3dSphere a, b;
    C3dCube cube;
    ASSERT_EQ(a.BuildPreviewObject(Style(8, 12, 4)), 0);
    ASSERT_EQ(b.BuildPreviewObject(Style(8, 12, 4)), 0);
    ASSERT_EQ(cube.BuildPreviewObject(Style(8, 12, 4)), 0);
    CGarnetGeometry* shared[3] = {SharedPreviewGeometry(kPreviewSlotSphere), SharedPreviewGeometry(kPreviewSlotSphere + 1),
                                  SharedPreviewGeometry(kPreviewSlotSphere + 2)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.PreviewObject()->GetGeometry(i), shared[i]);
        EXPECT_EQ(b.PreviewObject()->GetGeometry(i), shared[i]);
    }
    EXPECT_EQ(shared[1]->PrimitiveCount(), 12u);
    const GarnetVertex* staticVertices = shared[0]->GetPrimitive(0).Vertices().data();
    CGarnetGeometry* cubeGeometry = SharedPreviewGeometry(kPreviewSlotCube);
    EXPECT_EQ(cubeGeometry->GetDetailLevel(), kPreviewBoxKey);

    ASSERT_EQ(a.BuildPreviewObject(Style(8, 20, 4)), 0);
    ASSERT_EQ(cube.BuildPreviewObject(Style(8, 20, 4)), 0);
    EXPECT_EQ(shared[1]->PrimitiveCount(), 20u);
    EXPECT_EQ(shared[0]->GetPrimitive(0).Vertices().data(), staticVertices) << "the static geometry stays";
    EXPECT_EQ(cubeGeometry->GetDetailLevel(), kPreviewBoxKey);
    EXPECT_EQ(Vertices(*cubeGeometry), 24u);

    // The torus keeps geometries of its own and follows its radii: the first point of the ring
    // a quarter round the tube lies at the ring radius plus the tube radius.
    C3dTorus torus;
    torus.SetMajorRadius(3.0);
    torus.SetMinorRadius(1.0);
    ASSERT_EQ(torus.BuildPreviewObject(Style(8, 8, 8)), 0);
    CGarnetGeometry* own = torus.PreviewObject()->GetGeometry(kGarnetStaticDetail);
    EXPECT_NE(own, shared[0]);
    EXPECT_FLOAT_EQ(own->GetPrimitive(2).Vertices()[0].Position()[0], 4.0f);
    torus.SetMinorRadius(2.0);
    ASSERT_EQ(torus.BuildPreviewObject(Style(8, 8, 8)), 0);
    EXPECT_FLOAT_EQ(own->GetPrimitive(2).Vertices()[0].Position()[0], 5.0f);
}

// While the camera is dragged a mesh keeps its triangles and no object refreshes its material;
// after the drag both catch up.
TEST_F(PreviewShapesTest, TrackingKeepsMeshesAndMaterialsAsTheyWere)
{
    C3dTriangleMesh mesh;
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(0, 0, 1), C3dVector(1, 0, 0)), 0);
    mesh.ComputeBounds();
    ASSERT_EQ(mesh.RecomputeFlatNormals(false), 0);
    ASSERT_EQ(mesh.RebuildFaceTable(), 0);
    auto* material = new C3dMaterial;
    mesh.SetMaterial(material);
    ASSERT_EQ(mesh.BuildPreviewObject(Style(8, 8, 8, true)), 0);
    EXPECT_EQ(Vertices(*mesh.PreviewObject()->GetGeometry(kGarnetStaticDetail)), 0u);
    EXPECT_EQ(material->PreviewMaterial(), nullptr);
    EXPECT_TRUE(material->PreviewStale());
    ASSERT_EQ(mesh.BuildPreviewObject(Style(8, 8, 8, false)), 0);
    EXPECT_EQ(Vertices(*mesh.PreviewObject()->GetGeometry(kGarnetStaticDetail)), 3u);
    EXPECT_NE(material->PreviewMaterial(), nullptr);
    EXPECT_FALSE(material->PreviewStale());
    EXPECT_EQ(mesh.PreviewObject()->GetGarnetMaterial(), material->PreviewMaterial());
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 1, 0), C3dVector(0, 1, 1), C3dVector(1, 1, 0)), 0);
    ASSERT_EQ(mesh.RebuildFaceTable(), 0);
    ASSERT_EQ(mesh.BuildPreviewObject(Style(8, 8, 8, true)), 0);
    EXPECT_EQ(Vertices(*mesh.PreviewObject()->GetGeometry(kGarnetStaticDetail)), 3u) << "not while tracking";
    ASSERT_EQ(mesh.BuildPreviewObject(Style(8, 8, 8, false)), 0);
    EXPECT_EQ(Vertices(*mesh.PreviewObject()->GetGeometry(kGarnetStaticDetail)), 6u);
}

// Lights draw as wireframes: the shape lights share a geometry each, a cluster light's own
// geometry follows a change of its shape.
TEST_F(PreviewShapesTest, LightsDrawWireframesThatFollowTheirShape)
{
    C3dSphereLight sphere;
    C3dDistantLight distant;
    ASSERT_EQ(sphere.BuildPreviewObject(Style(8, 8, 8)), 0);
    ASSERT_EQ(distant.BuildPreviewObject(Style(8, 8, 8)), 0);
    CGarnetGeometry* g = sphere.PreviewObject()->GetGeometry(kGarnetStaticDetail);
    EXPECT_EQ(g, distant.PreviewObject()->GetGeometry(kGarnetStaticDetail));
    EXPECT_EQ(g->GetGeometryType(), kGarnetWireframeGeometry);
    EXPECT_EQ(g->PrimitiveCount(), 6u);

    C3dClusterLight cluster;
    cluster.clusterShape = FourCC("sphr");
    ASSERT_EQ(cluster.BuildPreviewObject(Style(8, 8, 8)), 0);
    CGarnetGeometry* own = cluster.PreviewObject()->GetGeometry(kGarnetStaticDetail);
    EXPECT_EQ(own->PrimitiveCount(), 6u);
    EXPECT_EQ(own->GetGeometryType(), kGarnetWireframeGeometry);
    cluster.clusterShape = FourCC("cube");
    ASSERT_EQ(cluster.BuildPreviewObject(Style(8, 8, 8)), 0);
    EXPECT_EQ(own->PrimitiveCount(), 1u) << "the box now";
    EXPECT_EQ(Vertices(*own), 24u);
    EXPECT_EQ(own->GetPrimitive(0).Vertices()[0].Position()[1], 1.0f) << "corners at +-1";
}

// The preview material from the channels: transparency from Trans and flag 0x2000, alpha from
// it only without textures, colours clamped and raised to 0.625, the shininess kept in range.
TEST_F(PreviewShapesTest, ThePreviewMaterialComesFromTheChannels)
{
    struct SCase {
        float trans;
        bool brightness;
        float expected;
    };
    const SCase cases[] = {{0.0f, false, 0.0f}, {1.0f, false, 0.4f}, {0.0f, true, 0.08f}, {0.5f, false, 0.2f}};
    for (const SCase& c : cases) {
        C3dMaterial material;
        material.ValueChannel(kMatTrans).constantA = c.trans;
        material.SetFlag(C3dMaterial::kAlphaByBrightness, c.brightness);
        EXPECT_NEAR(material.PreviewTransparency(), c.expected, 1e-6) << c.trans << " " << c.brightness;
    }

    C3dSphere sphere;
    auto* material = new C3dMaterial;
    sphere.SetMaterial(material);
    material->ColorChannel(kMatDiffuseC).constantA = C3dColor(2.0f, 0.5f, 0.0f);
    material->ColorChannel(kMatTransC).constantA = C3dColor(0.0f, 0.0f, 0.0f);
    material->ValueChannel(kMatDiffuse).constantA = 1.0f;
    material->ValueChannel(kMatReflect).constantA = 0.0f;
    material->ValueChannel(kMatMetallic).constantA = 0.0f;
    material->ValueChannel(kMatTrans).constantA = 0.5f;
    material->ColorChannel(kMatSpecExp).constantA = C3dColor(2.0f, 2.0f, 2.0f);  // beyond the range
    material->SetPreviewStale(1);
    ASSERT_EQ(sphere.BuildPreviewObject(Style(4, 4, 4)), 0);
    CGarnetMaterial* kernel = material->PreviewMaterial();
    ASSERT_NE(kernel, nullptr);
    EXPECT_FLOAT_EQ(kernel->GetTransparency(), 0.2f);
    const CRGBAColor& d = kernel->GetDiffuse();
    EXPECT_FLOAT_EQ(d.r, 1.0f);
    EXPECT_NEAR(d.g, std::pow(0.5f, 0.625f), 1e-6);
    EXPECT_EQ(d.b, 0.0f);
    EXPECT_FLOAT_EQ(d.a, 0.8f) << "1 - transparency without textures";
    EXPECT_GE(kernel->GetShininess(), 0.0f);
    EXPECT_LE(kernel->GetShininess(), 1.0f);
    EXPECT_EQ(sphere.PreviewObject()->GetGarnetMaterial(), kernel);

    // A second object of the material takes it up, although the first refreshed it.
    C3dSphere other;
    other.SetMaterial(material);
    ASSERT_EQ(other.BuildPreviewObject(Style(4, 4, 4)), 0);
    EXPECT_EQ(other.PreviewObject()->GetGarnetMaterial(), kernel);
}
