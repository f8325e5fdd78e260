/*
 * Each test drives a CPreviewObject through its set-up calls and reads back the sky, sun, cameras
 * and tables that result. The sky and the sun are created first, either one by one or through
 * SetupScene. Syncing then brings in a document's lights, sky settings and view, and RebuildScene
 * returns to the preview's own scene. The light table's order matters throughout: the preview's
 * sun is expected first, followed by the document's or the previewed light. The last test needs no
 * preview and checks the dome's mirrored texture copy alone.
 */
#include "quarn/view/PreviewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/view/PreviewOverlays.h"

namespace {

class PreviewSkyTest : public PooledTest {
protected:
    CPreviewObject preview;
    // Copies the light pointers out while the table is held; the holder lives until the method
    // returns, so callers compare a plain vector without holding anything. The lights still belong
    // to whoever made them.
    std::vector<C3dBase*> Lights()
    {
        CHolder hold(&preview.LightTable());
        std::vector<C3dBase*> out;
        for (uint32_t i = 0; i < preview.LightTable().Used(); ++i)
            out.push_back(*preview.LightTable()[i]);
        return out;
    }
};

} // namespace

TEST_F(PreviewSkyTest, ThePreviewSkyAndSunAreSetUpForPreviews)
{
    ASSERT_EQ(preview.CreateSkyAndTextures(false), kNoErr);
    C3dSky* sky = preview.Sky();
    ASSERT_NE(sky, nullptr);
    EXPECT_NE(sky->CloudTextures[0], nullptr);
    EXPECT_NE(sky->CloudTextures[1], nullptr);
    EXPECT_EQ(sky->SkyFlags, 0u);
    // The mask looks at three bits: 0x2000 and 0x1000 must be set and 0x0800 clear. Bits outside
    // the mask are not checked.
    EXPECT_EQ(sky->SkyFlags2 & 0x3800u, 0x3000u);
    EXPECT_EQ(sky->DefaultC.b, 0.0f);

    ASSERT_EQ(preview.CreateSunLight(), kNoErr);
    C3dSunLight* sun = preview.SunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_STREQ(sun->Name(), "sunlight");
    // All four bits, 0x400000, 0x400, 0x100 and 0x1, must be set; others may be set as well.
    EXPECT_EQ(sun->AttributeFlags() & 0x400501u, 0x400501u);
    EXPECT_NEAR(sun->sunVector.x, std::sqrt(0.5), 1e-12);
    EXPECT_EQ(sun->intensity, 1.0);
    ASSERT_EQ(Lights().size(), 1u);
    EXPECT_EQ(Lights()[0], sun);
    // No shape has been set for preview at this point, and the reset answers 1.
    EXPECT_EQ(preview.ResetPreviewedObject(), 1);
}

TEST_F(PreviewSkyTest, SyncingShowsOnlyThePreviewsOwnSunBesideTheDocumentsOtherLights)
{
    ASSERT_EQ(preview.CreateSkyAndTextures(true), kNoErr);
    ASSERT_EQ(preview.CreateSunLight(), kNoErr);
    C3dDocument document;
    C3dSky documentSky;
    documentSky.SetDefaults();
    // A marker value: finding it in the preview's sky later shows that the document's sky settings
    // came across.
    documentSky.Cover = 1.25;
    document.SetSky(&documentSky);
    C3dSunLight sunA, sunB;
    C3dParallelLight other;
    {
        C3dLightSpoolTable& table = document.LightTable();
        // The inner scope ends the hold before the sync below reads the same table.
        CHolder hold(&table, true, true);
        // The other light stands between the two suns, so dropping just the first or the last
        // entry would not pass.
        for (C3dBase* light : {static_cast<C3dBase*>(&sunA), static_cast<C3dBase*>(&other),
                               static_cast<C3dBase*>(&sunB)})
            ASSERT_TRUE(table.Grow(light, 1));
    }
    ASSERT_EQ(preview.SyncWithDocument(document, true), kNoErr);
    const std::vector<C3dBase*> lights = Lights();
    // Three document lights less two suns, plus the preview's own sun, make two.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0], preview.SunLight());
    EXPECT_EQ(lights[1], &other);
    EXPECT_EQ(preview.Sky()->Cover, 1.25);
    EXPECT_EQ(preview.RaytraceParm().ObjectTable(), &document.ObjectTable());
    {
        // The lights are locals declared after the document and so are destroyed before it;
        // emptying the table keeps it from being left with dangling pointers.
        CHolder hold(&document.LightTable(), true, true);
        (void)document.LightTable().RemoveAll();
    }
}

TEST_F(PreviewSkyTest, TheSkyTakesThePreviewsSunAndTheOwnSceneComesBackAfterTheDocuments)
{
    ASSERT_EQ(preview.CreateSkyAndTextures(true), kNoErr);
    ASSERT_EQ(preview.CreateSunLight(), kNoErr);
    // The preview's sun is among its lights, not its objects: the sky still finds it, as an
    // unprepared sky renders black.
    preview.SunLight()->sky = nullptr;
    ASSERT_EQ(preview.PrepareSky(), kNoErr);
    EXPECT_EQ(preview.SunLight()->sky, preview.Sky());

    C3dDocument document;
    C3dParallelLight other;
    {
        CHolder hold(&document.LightTable(), true, true);
        C3dBase* entry = &other;
        ASSERT_TRUE(document.LightTable().Grow(entry, 1));
    }
    ASSERT_EQ(preview.SyncWithDocument(document, false), kNoErr);
    ASSERT_EQ(Lights().size(), 2u);
    // The rebuild drops the document's light, taking the table from two entries to one, and points
    // the ray trace parameters at the preview's own objects.
    ASSERT_EQ(preview.RebuildScene(), kNoErr);
    EXPECT_EQ(preview.RaytraceParm().ObjectTable(), &preview.ObjectTable());
    ASSERT_EQ(Lights().size(), 1u);
    EXPECT_EQ(Lights()[0], preview.SunLight());
    // A reset rebuild renders the own sky, plain, and keeps the sun first but dark.
    preview.SetSky(nullptr);
    // Both the current sky and the flags are spoiled first, so the checks below pass only if the
    // reset restores them. The own sky outlives SetSky(nullptr), which is why it can still be
    // reached here.
    preview.OwnSky()->SkyFlags = 0x10u;
    ASSERT_EQ(preview.RebuildScene(true), kNoErr);
    EXPECT_EQ(preview.Sky(), preview.OwnSky());
    EXPECT_EQ(preview.OwnSky()->SkyFlags, 0u);
    EXPECT_EQ(Lights(), std::vector<C3dBase*>{preview.SunLight()});
    // The sun is darkened through its intensities rather than removed, so it keeps its place in
    // the table.
    EXPECT_EQ(preview.SunLight()->intensity, 0.0);
    EXPECT_EQ(preview.SunLight()->specularIntensity, 0.0);
    EXPECT_STREQ(preview.SunLight()->Name(), "sunlight");
    // Last the key light is set up: 1.24 below the shown object (none: the point (0, 1, 0)).
    C3dParallelLight key;
    // Starts well away from the expected place, so only the rebuild can bring the light to x = 0,
    // y = -0.24.
    ASSERT_EQ(key.PlaceAtWorldPosition(C3dVector(5.0, 5.0, 5.0), false, false), kNoErr);
    preview.SetKeyLight(&key);
    ASSERT_EQ(preview.RebuildScene(), kNoErr);
    const C34Matrix& w = key.GetWorldMatrix();
    EXPECT_NEAR(w.m[3][0], 0.0, 1e-9);
    EXPECT_NEAR(w.m[3][1], 1.0 - 1.24, 1e-9);
    // The preview belongs to the fixture and outlives this local light, so the pointer has to be
    // cleared before the test ends.
    preview.SetKeyLight(nullptr);
    {
        CHolder hold(&document.LightTable(), true, true);
        (void)document.LightTable().RemoveAll();
    }
}

// The preview looks through the document's view the first time there is one; afterwards the
// preview's view is its own.
TEST_F(PreviewSkyTest, ThePreviewTakesTheDocumentsViewOnce)
{
    ASSERT_EQ(preview.SetupScene(false), kNoErr);
    C3dCamera* own = preview.CurrentCamera();
    ASSERT_NE(own, nullptr);
    C3dDocument document;
    // A sync that finds no camera must not use up the one-time take-over; the flag stays false and
    // the later sync can still copy the view.
    ASSERT_EQ(preview.SyncWithDocument(document, false), kNoErr);
    EXPECT_FALSE(preview.cameraFromDocument) << "a document without a current camera";

    C3dCamera camera;
    camera.SetDefaults();
    camera.viewAngle = 0.5;
    camera.zoomX = 2.0;
    camera.yaw = 0.3;
    camera.GetTransform().mainComponents.Position.position.Set(1, 2, 3);
    // The position was written straight into the transform's components, so the matrix is rebuilt
    // from them before the camera is used.
    camera.RebuildTransformMatrix();
    document.SetCurrentCamera(&camera);
    ASSERT_EQ(preview.SyncWithDocument(document, false), kNoErr);
    EXPECT_TRUE(preview.cameraFromDocument);
    // The values are copied into the preview's own camera; the document's camera object is not
    // adopted.
    EXPECT_EQ(preview.CurrentCamera(), own);
    EXPECT_EQ(own->viewAngle, 0.5);
    EXPECT_EQ(own->zoomX, 2.0);
    EXPECT_EQ(own->yaw, 0.3);
    EXPECT_EQ(own->GetTransform().mainComponents.Position.position.y, 2.0);

    camera.viewAngle = 0.9;
    ASSERT_EQ(preview.SyncWithDocument(document, false), kNoErr);
    EXPECT_EQ(own->viewAngle, 0.5) << "taken once only";
}

// A previewed light lights the neutral scene after the sun, with the sphere standing in it to show
// its shading; a new light shown takes the old copy's place among the lights too.
TEST_F(PreviewSkyTest, ALightPreviewLightsTheSphereAndKeepsOneCopyAmongItsLights)
{
    ASSERT_EQ(preview.SetupScene(true), kNoErr);
    C3dDistantLight first, second;
    for (C3dDistantLight* light : {&first, &second}) {
        light->SetDefaults();
        C3dLight::SetDefaults(light);
        C3dMaterial* material = nullptr;
        ASSERT_EQ(CreateMaterialRef(&material), kNoErr);
        light->SetMaterial(material);
        ASSERT_EQ(preview.SetPreviewShape(FourCC("plit"), light), kNoErr);
        ASSERT_EQ(preview.RebuildScene(), kNoErr);
        ASSERT_EQ(preview.RebuildScene(), kNoErr) << "twice changes nothing";
        const std::vector<C3dBase*> lights = Lights();
        // On the second pass this also proves that the first light's copy has gone; had it stayed,
        // there would be three.
        ASSERT_EQ(lights.size(), 2u);
        EXPECT_EQ(lights[0], preview.SunLight());
        EXPECT_EQ(lights[1], preview.Previewed());
        EXPECT_EQ(preview.Previewed()->TypeCode(), FourCC("dist"));
        C3dObject* sphere = preview.StockShape(FourCC("psph"));
        ASSERT_NE(sphere, nullptr);
        // Released at the end of each pass, before the next light is set and the scene rebuilt.
        CHolder hold(&preview.ObjectTable());
        uint32_t spheres = 0;
        // Each comparison adds 0 or 1, so a sphere entered again by the second rebuild would give
        // 2.
        for (uint32_t i = 0; i < preview.ObjectTable().Used(); ++i)
            spheres += *preview.ObjectTable()[i] == sphere;
        EXPECT_EQ(spheres, 1u);
        EXPECT_EQ(sphere->Material(), preview.GroundMaterial());
    }
}

// The dome takes the sky's texture with its columns mirrored; a new copy replaces the old one.
TEST(PreviewSkyDomeTest, TheSkysTextureIsCopiedWithItsColumnsMirrored)
{
    CPreviewSkyDome dome;
    EXPECT_EQ(dome.Texture(), nullptr);
    CGarnetTexture sky;
    sky.AllocTexture(3, 2);
    for (uint8_t i = 0; i < 6; ++i) {
        // The first byte numbers the texels: 10, 11, 12 in the top row and 13, 14, 15 below.
        // Mirroring turns each row round, giving 12, 11, 10 and 15, 14, 13, while the rows keep
        // their order.
        const uint8_t texel[4] = {uint8_t(10 + i), 0, 0, 255};
        sky.SetTexel(i % 3, i / 3, texel);
    }
    dome.CopySkyTexture(sky);
    CGarnetTexture* copy = dome.Texture();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Width(), 3u);
    ASSERT_EQ(copy->Height(), 2u);
    const uint8_t expected[6] = {12, 11, 10, 15, 14, 13};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy->Texels()[i * 4], expected[i]) << i;
    // A smaller size shows that the copy takes the new dimensions. The texture is fetched from the
    // dome again below instead of through the earlier pointer, which the second copy may have
    // replaced.
    sky.AllocTexture(1, 1);
    const uint8_t one[4] = {99, 0, 0, 255};
    sky.SetTexel(0, 0, one);
    dome.CopySkyTexture(sky);
    ASSERT_EQ(dome.Texture()->Width(), 1u);
    EXPECT_EQ(dome.Texture()->Texels()[0], 99);
}
