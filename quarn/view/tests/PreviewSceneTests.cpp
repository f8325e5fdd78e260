/*
 * Exercises CPreviewObject, the scene behind a small preview: a ground, one shown object, a sun, a
 * sky and two cameras. The tests call SetupScene to make the ground, lights and sky, then
 * SetPreviewShape with a four-character code to choose what is shown, and read the result back
 * through the object table, the light table and the cameras. The ground is entry 0 of the object
 * table and the shown object entry 1. Stock shapes are kept between choices, while a caller's own
 * object is shown as a copy, so many checks compare pointers rather than values. Several tests
 * write an odd value first and then check whether a call keeps or resets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/sky/3dSky.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/tree/3dTree.h"
#include "quarn/view/PreviewObject.h"

namespace {

// Gives each test a fresh CPreviewObject, since the test framework builds a new fixture for every
// test. SetupScene is left to the tests, because some need to see the preview before it or to
// prepare tables for it.
class PreviewSceneTest : public PooledTest {
protected:
    void SetUp() override
    {
        // The base fixture starts before the preview is made and ends after it is destroyed, so
        // the preview lives wholly inside what the base provides.
        PooledTest::SetUp();
        preview_ = std::make_unique<CPreviewObject>();
    }
    void TearDown() override
    {
        // A test may already have emptied the pointer so that it could dispose a source object
        // afterwards; resetting an empty unique_ptr does nothing.
        preview_.reset();
        PooledTest::TearDown();
    }
    // Copies the object table's entries, in order, into a vector, so that a single comparison
    // checks which objects are listed, their order and that none is listed twice. The pointers are
    // borrowed: the vector owns nothing and must not be read after the objects are deleted.
    std::vector<C3dBase*> Entries()
    {
        C3dBaseSpoolTable& table = preview_->ObjectTable();
        // The table is held while its entries are read; the hold ends on return, and the copied
        // vector does not depend on it.
        CHolder hold(&table);
        std::vector<C3dBase*> out;
        for (uint32_t i = 0; i < table.Used(); ++i)
            out.push_back(*table[i]);
        return out;
    }
    std::unique_ptr<CPreviewObject> preview_;
};

// Every stock shape is built where the menu's pictures show it: its box, turn and place.
TEST_F(PreviewSceneTest, StockShapesAreSizedTurnedAndPlaced)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    // Minus a quarter turn in radians, -pi/2, used about X and Y for the flat shapes and the
    // torus.
    const double q = -1.570796326795;
    // Most heights follow from the size: half the height plus a gap of 0.01 over the ground. The
    // sphere gives 2.5 / 2 + 0.01 = 1.26 and the cylinder 2.3 / 2 + 0.01 = 1.16. The torus has no
    // gap, 2.5 / 2 = 1.25.
    const struct {
        char code[5];
        C3dVector size;
        C3dVector rotation;
        C3dVector position;
    } cases[] = {
        {"psph", {2.5, 2.5, 2.5}, {0, 0, 0}, {0, 1.26, 0}},
        {"pcyl", {2.3, 2.3, 2.3}, {0, 0, 0}, {0, 1.16, 0}},
        {"pbox", {2.3, 2.3, 2.3}, {0, 0.23, 0}, {0, 1.16, 0}},
        {"pcon", {2.3, 2.3, 2.3}, {0, 0, 0}, {0, 1.16, 0}},
        {"ppyr", {2.5, 2.5, 2.5}, {0, 0, 0}, {0, 1.26, 0}},
        {"pcir", {2.5, 2.5, 2.5}, {q, q, 0}, {0, 1.26, 0}},
        {"psqr", {2.5, 2.5, 2.5}, {q, q, 0}, {0, 1.26, 0}},
        {"ptor", {2.5, 0.75, 2.5}, {q, q, 0}, {0, 1.25, 0}},
    };
    // The shapes are shown one after another in the same preview, so each round also proves that
    // the previous shape left the table.
    for (const auto& c : cases) {
        ASSERT_EQ(preview_->SetPreviewShape(FourCC(c.code), nullptr), 0) << c.code;
        C3dObject* shape = preview_->StockShape(FourCC(c.code));
        ASSERT_NE(shape, nullptr) << c.code;
        EXPECT_EQ(preview_->Previewed(), shape) << c.code;
        EXPECT_EQ(preview_->ShapeCode(), FourCC(c.code));
        EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), shape})) << c.code;
        C3dVector size, position, turn;
        // The size is measured along the shape's own axes, not the world's. The box shows the
        // difference: turned by 0.23 it still has to measure 2.3, where a world-aligned box around
        // it would be about 2.3 * (cos 0.23 + sin 0.23) = 2.76 wide.
        shape->GetWorldBoxSize(size, position);
        shape->CurrentRotationAngles(turn);
        C3dVector world;
        shape->GetWorldPosition(world);
        // Turns a vector into an indexable list, so that one loop over k can compare size, turn
        // and place axis by axis and name the failing axis in its message.
        const auto axes = [](const C3dVector& v) { return std::vector<double>{v.x, v.y, v.z}; };
        const std::vector<double> got[3] = {axes(size), axes(turn), axes(world)};
        const std::vector<double> want[3] = {axes(c.size), axes(c.rotation), axes(c.position)};
        for (int k = 0; k < 3; ++k) {
            // A flat shape keeps its flat axis.
            if (got[0][k] != 0.0) {
                EXPECT_NEAR(got[0][k], want[0][k], 1e-9) << c.code << " size " << k;
            }
            EXPECT_NEAR(got[1][k], want[1][k], 1e-9) << c.code << " turn " << k;
            EXPECT_NEAR(got[2][k], want[2][k], 1e-9) << c.code << " place " << k;
        }
    }
    // The torus is made once: a tube of 1 on a ring of 3.
    C3dObject* torus = preview_->StockShape(FourCC("ptor"));
    // Showing the sphere in between makes the second torus request a real change of shape, so the
    // equal pointer proves that the torus was kept and not merely left on show.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("ptor"), nullptr), 0);
    EXPECT_EQ(preview_->StockShape(FourCC("ptor")), torus);
    // The dynamic cast has to succeed before the static casts below may read the two radii.
    ASSERT_NE(dynamic_cast<C3dTorus*>(torus), nullptr);
    EXPECT_EQ(static_cast<C3dTorus*>(torus)->TubeRadius(), 1.0);
    EXPECT_EQ(static_cast<C3dTorus*>(torus)->RingRadius(), 3.0);
    // With the sphere shown again, MakeTorusShape has to reuse the kept torus and also put it in
    // the sphere's place in the table.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    ASSERT_EQ(preview_->MakeTorusShape(), 0);
    EXPECT_EQ(preview_->StockShape(FourCC("ptor")), torus);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), torus})) << "the torus as entry 1";

    // The terrain: a random grid 2.5 across and 1 high, its floor just above the ground.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pter"), nullptr), 0);
    auto* terrain = dynamic_cast<C3dHeightField*>(preview_->StockShape(FourCC("pter")));
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(preview_->Previewed(), terrain);
    EXPECT_GT(terrain->GridSide(), 0);
    const SBoundingBox& local = terrain->LocalBounds();
    const C34Matrix& world = terrain->GetWorldMatrix();
    // Transforming just two opposite corners gives the world extent because the checks expect the
    // terrain to stand square to the axes; under a turn these corners would no longer span it.
    const C3dVector low = world.TransformPoint(local.min);
    const C3dVector high = world.TransformPoint(local.max);
    EXPECT_NEAR(high.x - low.x, 2.5, 1e-9);
    EXPECT_NEAR(high.y - low.y, 1.0, 1e-9);
    EXPECT_NEAR(high.z - low.z, 2.5, 1e-9);
    // The same gap of 0.01 as under most stock shapes. The height runs from 0.01 to 1.01.
    EXPECT_NEAR(low.y, 0.01, 1e-9);
    // Opposite ends that add up to zero mean that the terrain is centred on X, from -1.25 to 1.25.
    EXPECT_NEAR(low.x + high.x, 0.0, 1e-9);
}

TEST_F(PreviewSceneTest, ChoosingTheShownShapeAgainKeepsItAndOnlyChoosesTheCamera)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    C3dObject* sphere = preview_->StockShape(FourCC("psph"));
    // Moves away from the view camera first; otherwise the return to it, checked after the
    // repeated choice, would show nothing.
    preview_->ChooseCamera(true);
    ASSERT_EQ(preview_->CurrentCamera(), preview_->OwnCamera());
    // The name serves as a marker: a sphere rebuilt or reset by the repeated choice would not
    // carry it, even if it came back at the same address.
    sphere->SetName("kept");
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    EXPECT_EQ(preview_->StockShape(FourCC("psph")), sphere);
    EXPECT_STREQ(sphere->Name(), "kept");
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), sphere})) << "still shown";
    EXPECT_EQ(preview_->CurrentCamera(), preview_->ViewCamera());

    // A cached shape chosen again after another is the same object, not a new one.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pbox"), nullptr), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    EXPECT_EQ(preview_->Previewed(), sphere);
}

TEST_F(PreviewSceneTest, TheShownMaterialPassesToEachShapeAndToTheGroundOnRequest)
{
    // Before the scene is set up there is no ground: 'pgro' changes nothing.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pgro"), nullptr), 0);
    EXPECT_EQ(preview_->Previewed(), nullptr);
    EXPECT_TRUE(Entries().empty());

    ASSERT_EQ(preview_->SetupScene(false), 0);
    // SetupScene's first argument decides whether the ground is visible. A hidden ground is still
    // entered in the object table, which is why it appears in Entries throughout these tests.
    EXPECT_TRUE(preview_->IsGroundHidden());
    C3dMaterial* own = preview_->GroundMaterial();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ValueChannel(kMatAmbient).constantA, 0.1965f);
    EXPECT_TRUE(own->Flags() & 0x80);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    C3dObject* sphere = preview_->Previewed();
    C3dMaterial* edited = nullptr;
    ASSERT_EQ(CreateMaterialRef(&edited), 0);
    // Puts the material on the shown shape directly. The preview has to pick it up from there when
    // the next shape is chosen, as no call tells it of the change.
    sphere->SetMaterial(edited);
    EXPECT_EQ(preview_->Ground()->Material(), own);

    // The next shape shows the same material; the ground keeps its own.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcon"), nullptr), 0);
    EXPECT_EQ(preview_->Previewed()->Material(), edited);
    EXPECT_EQ(preview_->Ground()->Material(), own);
    // The ground takes the shown material when it no longer keeps its own, and back.
    preview_->groundOwnMaterial = false;
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("prng"), nullptr), 0);
    EXPECT_EQ(preview_->Ground()->Material(), edited);
    preview_->groundOwnMaterial = true;
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("prng"), nullptr), 0);
    EXPECT_EQ(preview_->Ground()->Material(), own);

    // The ground shown alone carries the material.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pgro"), nullptr), 0);
    EXPECT_EQ(preview_->Previewed(), preview_->Ground());
    EXPECT_EQ(preview_->Ground()->Material(), edited);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground()}));

    ASSERT_EQ(preview_->SetupScene(true), 0);
    EXPECT_FALSE(preview_->IsGroundHidden());
}

TEST_F(PreviewSceneTest, CurrentObjectIsShownAsACopyOnce)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    C3dMaterial* edited = nullptr;
    ASSERT_EQ(CreateMaterialRef(&edited), 0);
    // The shown sphere's material is the one that the copy has to take over; the item gets a
    // different one below, so the two cannot be confused.
    preview_->Previewed()->SetMaterial(edited);
    C3dObject* item = nullptr;
    ASSERT_EQ(CreateCylinder(item, nullptr), 0);
    item->SetName("current");
    C3dMaterial* itemMaterial = nullptr;
    ASSERT_EQ(CreateMaterialRef(&itemMaterial), 0);
    item->SetMaterial(itemMaterial);

    // The code 'pcur' shows a copy of the object passed in. The copy keeps the name but takes the
    // preview's material, and the source must come through unchanged.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), item), 0);
    C3dObject* copy = preview_->Previewed();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, item);
    EXPECT_STREQ(copy->Name(), "current");
    EXPECT_EQ(copy->Material(), edited) << "the copy shows the edited material";
    EXPECT_EQ(item->Material(), itemMaterial) << "the document's object is left alone";
    EXPECT_EQ(preview_->CurrentCamera(), preview_->OwnCamera());
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), copy}));
    C3dVector at, source;
    copy->GetWorldPosition(at);
    item->GetWorldPosition(source);
    // The source stands at height 0, so the copy's 0.001 is purely the lift that keeps it off the
    // ground.
    EXPECT_EQ(source.y, 0.0);
    EXPECT_NEAR(at.y, 0.001, 1e-12) << "lifted off the ground";
    EXPECT_EQ(at.x, source.x);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), item), 0);
    EXPECT_EQ(preview_->Previewed(), copy) << "shown already: no second copy";
    // PreviewCopyOf reports 26 for an item whose copy is already shown and 1 for a null item.
    // SetPreviewShape returns 0 in both situations, so its callers do not see these codes as
    // errors.
    EXPECT_EQ(preview_->PreviewCopyOf(item, false), 26);
    EXPECT_EQ(preview_->PreviewCopyOf(nullptr, false), 1);

    ASSERT_EQ(preview_->SetPreviewShape(FourCC("plit"), item), 0);
    EXPECT_EQ(preview_->Previewed(), copy) << "the same item as a light is shown already too";
    // A duplicate is a different source although it looks the same, so a new copy has to be made:
    // sources are told apart by identity, not by content.
    C3dObject* other = item->Duplicate(nullptr, false, false, false, false, true);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("plit"), other), 0);
    EXPECT_NE(preview_->Previewed(), copy);
    EXPECT_NE(preview_->Previewed(), other);
    // The code also picks the camera: 'plit' ends on the view camera, where 'pcur' above ended on
    // the preview's own camera.
    EXPECT_EQ(preview_->CurrentCamera(), preview_->ViewCamera());
    // The preview is asked for no object before the source is disposed. It recognises a source
    // that it already shows, so the tests keep to this order, or destroy the preview first.
    EXPECT_EQ(preview_->SetPreviewShape(FourCC("pcur"), nullptr), 0);
    DisposeObject(other);

    // A linked object's copy stands where the object stands in the world, outside the
    // document's hierarchy.
    C3dObject* parent = nullptr;
    ASSERT_EQ(CreateCylinder(parent, nullptr), 0);
    // The place is written straight into row 3 of the matrix, which holds the translation.
    // Clearing validBits and calling MainMatrixToParts then brings the separately stored parts
    // into line with the edited matrix.
    C3dObjectTransform& t = parent->GetTransform();
    t.mainMatrix.m[3][0] = 5.0;
    t.mainMatrix.m[3][1] = 3.0;
    t.validBits = 0;
    t.MainMatrixToParts();
    C3dObjectTransform& own = item->GetTransform();
    own.mainMatrix.m[3][0] = 1.0;
    own.mainMatrix.m[3][1] = 2.0;
    own.validBits = 0;
    own.MainMatrixToParts();
    // Linked so that its world place is kept: the item has to stay at x = 1 although its parent
    // stands at x = 5. A copy that took over the item's place relative to the parent would
    // therefore end up somewhere else.
    ASSERT_EQ(item->LinkToParent(parent, true, false), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), item), 0);
    C3dVector linked, placed;
    item->GetWorldPosition(linked);
    preview_->Previewed()->GetWorldPosition(placed);
    // The copy must neither hang under the parent nor count among its children, or previewing an
    // object would alter the document's hierarchy.
    EXPECT_EQ(preview_->Previewed()->Parent(), nullptr);
    EXPECT_EQ(parent->CountChildren(false), 1u) << "the parent keeps only the object";
    EXPECT_NEAR(linked.x, 1.0, 1e-9) << "linked where it stood";
    EXPECT_NEAR(placed.x, linked.x, 1e-9);
    // At height 2 the copy matches the source to 1e-9, so the lift of 0.001 seen at height 0 is
    // not added here.
    EXPECT_NEAR(placed.y, linked.y, 1e-9);
    EXPECT_NEAR(placed.z, linked.z, 1e-9);
    EXPECT_EQ(preview_->SetPreviewShape(FourCC("pcur"), nullptr), 0);
    // Unlinked first, so that the item is no longer the parent's child when the parent is disposed
    // and can then be disposed by itself.
    ASSERT_EQ(item->LinkToParent(nullptr, false, false), 0);
    DisposeObject(parent);
    DisposeObject(item);
}

// A light's copy stands where light previews put it, above the subject and unturned, and lights
// the scene after the sun with the source's light bits; it leaves the lights with the next copy.
TEST_F(PreviewSceneTest, ALightsCopyStandsAboveTheSubjectAndLightsTheScene)
{
    // This document is local to the test body, so it is destroyed before TearDown destroys the
    // preview. The test therefore ends by asking the preview for no object.
    C3dDocument document;
    ASSERT_TRUE(document.EngineInit());
    ASSERT_EQ(preview_->SetupScene(false), 0);
    // The light table's counterpart of Entries, with the same hold and the same borrowed pointers.
    auto lights = [this] {
        C3dLightSpoolTable& table = preview_->LightTable();
        CHolder hold(&table);
        std::vector<C3dBase*> out;
        for (uint32_t i = 0; i < table.Used(); ++i)
            out.push_back(*table[i]);
        return out;
    };
    ASSERT_EQ(lights().size(), 1u) << "the sun";
    C3dSphereLight* lamp = nullptr;
    ASSERT_EQ(NewEntityInDatabase(lamp, document.Database()), 0);
    lamp->SetDefaults();
    C3dLight::SetDefaults(lamp);
    C3dMaterial* glow = nullptr;
    ASSERT_EQ(CreateMaterialRef(&glow), 0);
    lamp->SetMaterial(glow);
    // Placed well away from where the copy is expected, so that a copy keeping the source's place
    // would fail on X and Z as well as on height.
    ASSERT_EQ(lamp->PlaceAtWorldPosition(C3dVector(7.0, 0.0, -3.0), false, false), 0);
    // 0x100 lies within the mask 0x80203f00 used below, so the comparison of light bits has at
    // least one set bit to carry over and does not just compare zeros.
    C3dObject::SetObjectFlags(0x100u, lamp, true);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("plit"), lamp), 0);
    C3dObject* copy = preview_->Previewed();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, lamp);
    C3dVector at;
    copy->GetWorldPosition(at);
    EXPECT_NEAR(at.x, 0.0, 1e-9);
    EXPECT_NEAR(at.y, 2.0, 1e-9) << "not the source's height, not lifted by a thousandth";
    EXPECT_NEAR(at.z, 0.0, 1e-9);
    // The order matters as well as the content: the sun stays entry 0 and the copy follows it.
    EXPECT_EQ(lights(), (std::vector<C3dBase*>{preview_->SunLight(), copy}));
    EXPECT_EQ(copy->Flags() & 0x80203f00u, lamp->Flags() & 0x80203f00u);
    EXPECT_EQ(preview_->CurrentCamera(), preview_->ViewCamera());

    C3dObject* cylinder = nullptr;
    ASSERT_EQ(CreateCylinder(cylinder, nullptr), 0);
    C3dMaterial* paint = nullptr;
    ASSERT_EQ(CreateMaterialRef(&paint), 0);
    cylinder->SetMaterial(paint);
    // Replacing the light's copy with an ordinary object has to clear it from the light table too,
    // not only from the object table.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), cylinder), 0);
    EXPECT_EQ(lights(), (std::vector<C3dBase*>{preview_->SunLight()})) << "the light copy left with it";
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), nullptr), 0);
    DisposeObject(cylinder);

    // A tree seen as the active object: three times its size, a quarter turn about Y.
    C3dTree* tree = nullptr;
    ASSERT_EQ(NewEntityInDatabase(tree, document.Database()), 0);
    tree->SetDefaults();
    C3dMaterial* bark = nullptr;
    ASSERT_EQ(CreateMaterialRef(&bark), 0);
    tree->SetMaterial(bark);
    // Taken by value before the preview is asked for the tree, so it stays a true picture of the
    // source.
    const C34Matrix before = tree->FrameMatrix();
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pact"), tree), 0);
    C3dObject* grown = preview_->Previewed();
    ASSERT_NE(grown, tree);
    const C34Matrix& after = grown->FrameMatrix();
    // The length of the matrix's first row is the scale along the object's X axis. A turn does not
    // change that length, so the factor of 3 can be checked without undoing the quarter turn.
    const double columnBefore = std::hypot(before.m[0][0], before.m[0][1], before.m[0][2]);
    const double columnAfter = std::hypot(after.m[0][0], after.m[0][1], after.m[0][2]);
    EXPECT_NEAR(columnAfter, 3.0 * columnBefore, 1e-9);
    EXPECT_NE(grown->Flags() & 0x80000000u, 0u);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), nullptr), 0);
}

TEST_F(PreviewSceneTest, CamerasResetToThePreviewViewAndFollowTheCloseUp)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    C3dCamera* view = preview_->ViewCamera();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(preview_->CurrentCamera(), view);
    // Every value set here differs from its reset value, so each check after ResetViewCamera can
    // fail if that field is left out.
    view->viewAngle = 2.0;
    view->zoomX = 3.0;
    view->panY = 1.0;
    preview_->cameraOffsets[3] = 0.5;
    ASSERT_EQ(preview_->ResetViewCamera(0), 0);
    // About pi/3, or 60 degrees; the yaw below is -pi/4, or -45 degrees. Exact comparison is
    // possible because the values are expected to be stored as given, not calculated.
    EXPECT_EQ(view->viewAngle, 1.0471973419189453);
    EXPECT_EQ(view->zoomX, 1.0);
    EXPECT_EQ(view->panY, 0.0);
    EXPECT_EQ(view->yaw, -0.7853981633973);
    EXPECT_EQ(view->pitch, 0.0);
    EXPECT_EQ(view->AttributeFlags(), 0x0e000000u);
    // Resetting the view camera also clears the stored offsets, which the own camera uses.
    EXPECT_EQ(preview_->cameraOffsets[3], 0.0);

    // The own camera is set up once, with the close-up zoom and the stored offsets.
    preview_->closeUp = true;
    // Offset 3 is added to the own camera's yaw and offset 5 to its panX. The values differ so
    // that a mixed-up index would show. Offsets 0 and 2 move the camera along world X and Z, as
    // the camera placement test checks.
    preview_->cameraOffsets[3] = 0.25;
    preview_->cameraOffsets[5] = 0.125;
    preview_->ChooseCamera(true);
    C3dCamera* own = preview_->OwnCamera();
    EXPECT_EQ(preview_->CurrentCamera(), own);
    EXPECT_EQ(own->zoomX, 0.5);
    EXPECT_EQ(own->zoomY, 0.5);
    EXPECT_DOUBLE_EQ(own->yaw, -0.7853981633973 + 0.25);
    EXPECT_EQ(own->panX, 0.125);
    EXPECT_TRUE(preview_->cameraSet);
    // A marker: choosing the camera again must leave 7.0 alone because cameraSet is already true,
    // while RefreshLighting sets the camera up afresh and brings back the close-up zoom of 0.5.
    own->zoomX = 7.0;
    preview_->ChooseCamera(true);
    EXPECT_EQ(own->zoomX, 7.0) << "set up only once";
    ASSERT_EQ(preview_->RefreshLighting(), 0);
    EXPECT_EQ(own->zoomX, 0.5);
    preview_->closeUp = false;
    preview_->ChooseCamera(false);
    ASSERT_EQ(preview_->RefreshLighting(), 0);
    EXPECT_EQ(view->zoomX, 1.0);
}

TEST_F(PreviewSceneTest, OwnSkyIsPlain)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("prns"), nullptr), 0);
    C3dSky* sky = preview_->OwnSky();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->SkyFlags & (0x20u | 0x40u | 0x200u), 0u);
    // Of the three bits tested, 0x1000 and 0x2000 must be set and 0x800 clear, hence 0x3000 out of
    // a mask of 0x3800.
    EXPECT_EQ(sky->SkyFlags2 & (0x1000u | 0x2000u | 0x800u), 0x3000u);
    EXPECT_EQ(sky->ShadowInt, 0.1);
    // 0x260 is 0x200 + 0x40 + 0x20, exactly the three bits that a plain sky must not have, so the
    // reset has to bring the whole word back to 0.
    sky->SkyFlags = 0x260;
    ASSERT_EQ(preview_->ResetPreviewSky(true), 0);
    EXPECT_EQ(sky->SkyFlags, 0u);
    EXPECT_EQ(sky->DefaultC.r, 0.0f);
    EXPECT_EQ(sky->DefaultC.b, 0.0f);

    // Without the own-sky choice the preview's sky and sun copy the document's.
    static C3dSky* document = nullptr;
    ASSERT_EQ(CreateSky(document, nullptr), 0);
    document->ShadowInt = 0.625;
    // Three different channel values, so that a swapped channel would show. They, 0.625 and 0.375
    // are exact in binary, which allows equality checks.
    document->DefaultC = C3dColor(0.5f, 0.25f, 0.125f);
    gLightDocumentSky = [] { return document; };
    C3dDocument scene;
    C3dSunLight documentSun;
    documentSun.intensity = 0.375;
    scene.SetSunLight(&documentSun);
    // The current document is a global, so it is saved here and put back as soon as the call under
    // test has returned.
    C3dDocument* const current = C3dDocument::sCurrentDocument;
    C3dDocument::sCurrentDocument = &scene;
    preview_->ownSky = false;
    // EXPECT rather than ASSERT: a failing ASSERT would leave the test at once and skip the lines
    // that restore the globals, which would go on pointing at this test's locals.
    EXPECT_EQ(preview_->SetPreviewShape(FourCC("prns"), nullptr), 0);
    gLightDocumentSky = nullptr;
    C3dDocument::sCurrentDocument = current;
    // The sun is declared after the scene and so is destroyed before it; taking it out here keeps
    // the scene from holding a pointer to a dead sun.
    scene.SetSunLight(nullptr);
    // The document's values are copied into the preview's own sky object. The document's sky
    // itself never becomes the preview's sky, so the pointer stays the same.
    EXPECT_EQ(preview_->OwnSky(), sky);
    EXPECT_EQ(preview_->Sky(), sky);
    EXPECT_EQ(sky->ShadowInt, 0.625);
    EXPECT_EQ(sky->DefaultC.g, 0.25f);
    ASSERT_NE(preview_->SunLight(), nullptr);
    EXPECT_EQ(preview_->SunLight()->intensity, 0.375);
    DisposeObject(document);
    // The variable outlives the test, so it is cleared along with the object and a repeated run
    // starts from null.
    document = nullptr;

    // The own sky chosen again is plain, with the preview's own sun.
    preview_->ownSky = true;
    EXPECT_EQ(preview_->SetPreviewShape(FourCC("prns"), nullptr), 0);
    EXPECT_EQ(sky->ShadowInt, 0.1);
    EXPECT_EQ(preview_->SunLight()->intensity, 1.0);
}

// Set-up gives the scene its sun light and its own sky, and with the sphere shows it.
TEST_F(PreviewSceneTest, SetupMakesTheSunAndTheOwnSkyAndShowsTheSphereWhenAsked)
{
    // Without the sphere the render keeps the objects it was given.
    C3dObjectSpoolTable documentObjects;
    // Stands for a render that already has objects to draw. Set-up without the sphere may replace
    // only the light table; set-up with the sphere, further down, switches the object table to the
    // preview's own.
    preview_->RaytraceParm().SetTables(&documentObjects, nullptr, nullptr);
    ASSERT_EQ(preview_->SetupScene(false), 0);
    EXPECT_EQ(preview_->RaytraceParm().ObjectTable(), &documentObjects);
    EXPECT_EQ(preview_->RaytraceParm().LightTable(), &preview_->LightTable());
    EXPECT_EQ(preview_->Previewed(), nullptr);
    EXPECT_NE(preview_->StockShape(FourCC("psph")), nullptr) << "the sphere is made, not shown";
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground()}));
    C3dSunLight* sun = preview_->SunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_STREQ(sun->Name(), "sunlight");
    {
        C3dLightSpoolTable& lights = preview_->LightTable();
        // The inner block ends the hold before SetupScene runs again on the same tables.
        CHolder hold(&lights);
        ASSERT_EQ(lights.Used(), 1u);
        EXPECT_EQ(*lights[0], sun);
    }
    C3dSky* sky = preview_->OwnSky();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(preview_->Sky(), sky) << "the own sky renders";
    EXPECT_NE(sky->CloudTextures[0], nullptr);
    EXPECT_NE(sky->CloudTextures[1], nullptr);
    EXPECT_EQ(sky->ShadowInt, 0.1);

    // Set up again with the sphere: the same sun and sky, reset; the sphere shown.
    sun->intensity = 0.25;
    sky->ShadowInt = 0.75;
    ASSERT_EQ(preview_->SetupScene(false, true), 0);
    EXPECT_EQ(preview_->SunLight(), sun);
    EXPECT_EQ(sun->intensity, 1.0);
    EXPECT_EQ(preview_->OwnSky(), sky);
    EXPECT_EQ(sky->ShadowInt, 0.1);
    EXPECT_EQ(preview_->RaytraceParm().ObjectTable(), &preview_->ObjectTable());
    C3dObject* sphere = preview_->StockShape(FourCC("psph"));
    EXPECT_EQ(preview_->Previewed(), sphere);
    EXPECT_EQ(preview_->ShapeCode(), FourCC("psph"));
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), sphere}));
    {
        C3dLightSpoolTable& lights = preview_->LightTable();
        CHolder hold(&lights);
        EXPECT_EQ(lights.Used(), 1u) << "the sun is entered once";
    }
}

// The own camera stands before the shown object, from its place, and is told it changed.
TEST_F(PreviewSceneTest, TheOwnCameraIsPlacedFromTheShownObjectAndNotified)
{
    ASSERT_EQ(preview_->SetupScene(false, true), 0);
    C3dObject* sphere = preview_->Previewed();
    ASSERT_NE(sphere, nullptr);
    // Moved off the default place on X and Z, so a camera fitted around the origin would miss the
    // expected position.
    ASSERT_EQ(sphere->PlaceAtWorldPosition(C3dVector(3.0, 1.26, 2.0), false, false), 0);
    preview_->cameraOffsets[0] = 0.5;
    preview_->cameraOffsets[2] = -1.0;
    C3dCamera* own = preview_->OwnCamera();
    // Taken before the camera is chosen, so that a different serial afterwards shows that the
    // change was announced.
    const uint32_t serial = own->Serial();
    preview_->ChooseCamera(true);
    C3dVector at;
    own->GetWorldPosition(at);
    // Fitted 1.3 up and 1.8 x 2.5 back along its view, turned -45 degrees in yaw, from the
    // sphere's place, then the offsets.
    const double s = std::sqrt(0.5);
    // In numbers: 4.5 * 0.7071 = 3.182, so the camera stands at x = 3 + 0.5 + 3.182 = 6.682, y =
    // 1.26 + 1.3 = 2.56 and z = 2 - 1 - 3.182 = -2.182.
    EXPECT_NEAR(at.x, 3.0 + 0.5 + 4.5 * s, 1e-9);
    EXPECT_NEAR(at.y, 1.26 + 1.3, 1e-9);
    EXPECT_NEAR(at.z, 2.0 - 1.0 - 4.5 * s, 1e-9);
    EXPECT_NE(own->Serial(), serial) << "notified as changed";
}

// Rebuilding around the shape: nothing shown takes the spare sphere (a selected tree the spare
// cylinder); a chosen shape is shown again, not doubled; a copy of the current object stays the
// copy; the own sky is the sky afterwards.
TEST_F(PreviewSceneTest, ApplyingThePreviewShapeRebuildsAroundIt)
{
    C3dObject* cube = nullptr;
    ASSERT_EQ(CreateCube(cube, nullptr), 0);
    ASSERT_EQ(preview_->SetupScene(false), 0);
    // Takes away the shown object and the sky but leaves the shapes built, so ApplyPreviewShape
    // has to choose and restore both.
    preview_->SetPreviewedObject(nullptr, false);
    preview_->SetSky(nullptr);
    ASSERT_EQ(preview_->ApplyPreviewShape(cube), 0) << "a cube is no tree";
    C3dObject* sphere = preview_->StockShape(FourCC("psph"));
    EXPECT_EQ(preview_->Previewed(), sphere);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), sphere}));
    EXPECT_EQ(preview_->Sky(), preview_->OwnSky());
    DisposeObject(cube);

    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pbox"), nullptr), 0);
    C3dObject* box = preview_->Previewed();
    // Showing the ground must not make the preview forget the box: with nothing shown afterwards,
    // ApplyPreviewShape goes back to the box and not to the spare sphere.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pgro"), nullptr), 0);
    ASSERT_EQ(preview_->Previewed(), preview_->Ground());
    preview_->SetPreviewedObject(nullptr, false);
    ASSERT_EQ(preview_->ApplyPreviewShape(), 0);
    EXPECT_EQ(preview_->Previewed(), box);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), box}));
    ASSERT_EQ(preview_->ApplyPreviewShape(), 0);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), box})) << "entered again, not doubled";

    C3dMaterial* paint = nullptr;
    ASSERT_EQ(CreateMaterialRef(&paint), 0);
    box->SetMaterial(paint);
    C3dObject* item = nullptr;
    ASSERT_EQ(CreateCylinder(item, nullptr), 0);
    C3dMaterial* own = nullptr;
    ASSERT_EQ(CreateMaterialRef(&own), 0);
    item->SetMaterial(own);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcur"), item), 0);
    C3dObject* copy = preview_->Previewed();
    ASSERT_EQ(preview_->ApplyPreviewShape(), 0);
    EXPECT_EQ(preview_->Previewed(), copy) << "the current object's copy stays";
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), copy}));
    // The preview is destroyed before the item whose copy it shows. TearDown's own reset then
    // finds the pointer empty.
    preview_.reset();
    DisposeObject(item);

    // A tree being edited: the spare cylinder.
    C3dDocument document;
    ASSERT_TRUE(document.EngineInit());
    C3dTree* tree = nullptr;
    ASSERT_EQ(NewEntityInDatabase(tree, document.Database()), 0);
    // Declared after the document, so it is destroyed first, while the tree and its database still
    // exist.
    CPreviewObject preview;
    ASSERT_EQ(preview.SetupScene(false), 0);
    preview.SetPreviewedObject(nullptr, false);
    ASSERT_EQ(preview.ApplyPreviewShape(tree), 0);
    EXPECT_EQ(preview.Previewed(), preview.StockShape(FourCC("pcyl")));
    EXPECT_EQ(preview.ShapeCode(), FourCC("pcyl"));
}

// The set-up with the sphere frames it: the current camera looks at the sphere's centre and the
// whole sphere lies within the view, through the same lens the preview render reads.
TEST_F(PreviewSceneTest, SetupWithTheSphereFramesIt)
{
    ASSERT_EQ(preview_->SetupScene(false, true), 0);
    // The same 128 by 128 size is passed to GetViewParameters below, so that the film checked has
    // the proportions that were framed.
    ASSERT_EQ(preview_->FrameObject(128, 128), 0);
    C3dObject* sphere = preview_->Previewed();
    ASSERT_NE(sphere, nullptr);
    C3dCamera* camera = preview_->CurrentCamera();
    ASSERT_NE(camera, nullptr);
    C3dCamera::SViewParameters view;
    camera->GetViewParameters(view, 128, 128);
    const SBoundingBox& box = sphere->WorldBounds();
    const C3dVector centre((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    const double radius = (box.max.y - box.min.y) / 2;
    const C3dVector d = centre - view.eye;
    const double ahead = C3dVector::Dot(d, view.forward);
    // Also guards the arithmetic below: ahead is a positive divisor, and the distance to the
    // centre exceeds the radius, which keeps the square root real and above zero.
    ASSERT_GT(ahead, radius) << "the sphere lies before the camera";
    // Where the centre falls on the film, as a fraction of the film's half size.
    const double x = C3dVector::Dot(d, view.right) / ahead * view.focalDistance / (view.filmWidth / 2);
    const double y = C3dVector::Dot(d, view.up) / ahead * view.focalDistance / (view.filmHeight / 2);
    EXPECT_LT(std::fabs(x), 0.25) << "across";
    EXPECT_LT(std::fabs(y), 0.25) << "up";
    // The sphere's apparent radius on the film, less than the half height left around it.
    const double apparent = radius / std::sqrt(d.SquaredMag() - radius * radius) * view.focalDistance;
    // A centre that is off the middle by y leaves 1 - |y| of the half height on the nearer side.
    // At y = 0.2 the radius may take up less than 0.8.
    EXPECT_LT(apparent / (view.filmHeight / 2), 1.0 - std::fabs(y)) << "the whole sphere in view";
    EXPECT_GT(apparent / (view.filmHeight / 2), 0.2) << "not lost in the distance";
}

} // namespace

// Releasing: the shown entry goes, the target wears its own material again (the one it had
// before the first of several attachments), and the shapes are deleted, to be built on next use.
TEST_F(PreviewSceneTest, ReleasingGivesTheTargetItsOwnMaterialAndDropsTheShapes)
{
    ASSERT_EQ(preview_->SetupScene(false), 0);
    // Two shapes are built, of which only the second is shown, so the release has to delete kept
    // shapes as well as the one on show.
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("pcyl"), nullptr), 0);
    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    C3dObject* sphere = preview_->StockShape(FourCC("psph"));
    ASSERT_NE(sphere, nullptr);
    C3dMaterial* own = CreateMaterial();
    C3dMaterial* shown = CreateMaterial();
    ASSERT_TRUE(own && shown);
    // The test takes a reference of its own to each material, so that both can still be compared
    // and released after being attached and detached.
    own->Reference();
    shown->Reference();
    C3dObject* target = nullptr;
    ASSERT_EQ(CreateCylinder(target, nullptr), 0);
    target->SetMaterial(own);
    preview_->SetTarget(target);
    EXPECT_EQ(preview_->AttachToTarget(shown), 0);
    // The second attachment is what makes the check meaningful: if the preview noted the target's
    // material at each attachment, it would hand back the shown material instead of the target's
    // own.
    EXPECT_EQ(preview_->AttachToTarget(nullptr), 0);
    EXPECT_EQ(target->Material(), nullptr);

    preview_->ReleaseObjects();
    EXPECT_EQ(target->Material(), own);
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground()}));
    EXPECT_EQ(preview_->StockShape(FourCC("psph")), nullptr);
    EXPECT_EQ(preview_->StockShape(FourCC("pcyl")), nullptr);
    EXPECT_EQ(preview_->Previewed(), nullptr);
    // Runs with nothing left to release; it must neither fail nor put an outdated material on the
    // target.
    preview_->ReleaseObjects();
    EXPECT_EQ(target->Material(), own) << "a second release changes nothing";

    ASSERT_EQ(preview_->SetPreviewShape(FourCC("psph"), nullptr), 0);
    ASSERT_NE(preview_->StockShape(FourCC("psph")), nullptr) << "built again";
    EXPECT_EQ(Entries(), (std::vector<C3dBase*>{preview_->Ground(), preview_->StockShape(FourCC("psph"))}));
    // The target still wears its own material, so it goes before the test gives up its references.
    // Each material is then disposed only if Unreference reports that this is called for.
    DisposeObject(target);
    for (C3dMaterial* m : {own, shown})
        if (m->Unreference())
            DisposeObject(m);
}
