// The standard cameras of a document and the camera's orientation from its angles.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class StandardCameraTest : public SceneDocumentTest {};

// Row 3 of a world matrix is read as the position and row 2 as the direction of view.
C3dVector CameraRow(const C34Matrix& m, int r)
{
    return C3dVector(m.m[r][0], m.m[r][1], m.m[r][2]);
}

void ExpectCameraNear(const C3dVector& a, const C3dVector& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-6) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6) << what;
    EXPECT_NEAR(a.z, b.z, 1e-6) << what;
}

TEST_F(StandardCameraTest, EachStandardCameraGetsItsPlaceLensAndName)
{
    struct Case {
        int index;
        C3dVector eye;
        C3dVector forward;
        double viewAngle;
        double filmScale;
        double zoom;
    };
    // The components of a unit vector halfway between two axes, for the cameras that look
    // diagonally.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {0, {-10, 3, 10}, {h, 0, -h}, 1.0471973419189453, 1, 1},
        {1, {0, 500, 0}, {0, -1, 0}, 0.17452777777777778, 5200000, 0.5},  // looks straight down
        {2, {500, 1, 0}, {-1, 0, 0}, 0.17452777777777778, 5200000, 0.5},
        {3, {0, 1, -500}, {0, 0, 1}, 0.17452777777777778, 5200000, 0.5},
        {5, {0, 1, 500}, {0, 0, -1}, 0.17452777777777778, 5200000, 0.5},
        {6, {0, -500, 0}, {0, 1, 0}, 0.17452777777777778, 5200000, 0.5},
        // Its place is measured along its turned axes: 14.1421 back from (0, 3, 0) along its view.
        {7, {14.1421 * h, 3, -14.1421 * h}, {-h, 0, h}, 1.0471973419189453, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string what = C3dDocument::kStandardCameraNames[c.index];
        // An empty slot gives 1 and changes nothing that later steps rely on. The camera is then
        // made under the name "old", so the name check proves that the setup renames it.
        EXPECT_EQ(doc_->SetUpStandardCamera(c.index), 1) << what << ": no camera yet";
        C3dCamera* camera = nullptr;
        ASSERT_EQ(CreateNamedCamera(camera, "old", doc_->Database()), kNoErr);
        doc_->SetStandardCamera(uint32_t(c.index), camera);
        // Whatever state it was in before.
        camera->GetTransform().mainComponents.Position.position.Set(7, 7, 7);
        // Carries the displaced position into the matrix too, so the setup has to replace both.
        camera->RebuildTransformMatrix();
        camera->zoomX = 3;
        camera->pitch = 1;
        ASSERT_EQ(doc_->SetUpStandardCamera(c.index), kNoErr) << what;
        EXPECT_EQ(std::string(camera->Name()), what);
        const C34Matrix& w = camera->GetWorldMatrix();
        ExpectCameraNear(CameraRow(w, 3), c.eye, what + " eye");
        ExpectCameraNear(CameraRow(w, 2), c.forward, what + " forward");
        // A determinant of 1 rules out mirrored axes and a scaled volume, which the eye and
        // forward checks alone would miss.
        EXPECT_NEAR(w.Determinant(), 1.0, 1e-9) << what;
        if (c.index == 0 || c.index == 7) {
            // The two scene cameras look at the scene's centre: the view axis passes over the
            // origin at their own height.
            const C3dVector eye = CameraRow(w, 3), forward = CameraRow(w, 2);
            // Distance along the view, seen from above, to the point nearest the origin. For
            // camera 0 at (-10, 10) looking along (h, -h) it is 20h, about 14.142. Going that far
            // from x = -10 adds 20h * h = 10 and ends at 0. A negative value would mean the camera
            // looks away.
            const double along = -(eye.x * forward.x + eye.z * forward.z);
            EXPECT_GT(along, 0.0) << what << " faces the origin";
            EXPECT_NEAR(eye.x + along * forward.x, 0.0, 1e-3) << what;
            EXPECT_NEAR(eye.z + along * forward.z, 0.0, 1e-3) << what;
        }
        EXPECT_EQ(camera->viewAngle, c.viewAngle) << what;
        EXPECT_EQ(camera->filmScale, c.filmScale) << what;
        EXPECT_EQ(camera->zoomX, c.zoom) << what;
        EXPECT_EQ(camera->zoomY, c.zoom) << what;
        // Both bits, 0x400000 and 0x1, must be set; the mask leaves the camera's other attributes
        // open.
        EXPECT_EQ(camera->AttributeFlags() & 0x400001u, 0x400001u) << what;
        doc_->SetStandardCamera(uint32_t(c.index), nullptr);
    }
    // An index past the last standard camera gives the same 1 as an empty slot.
    EXPECT_EQ(doc_->SetUpStandardCamera(8), 1);
}

} // namespace

namespace {

TEST_F(StandardCameraTest, PreparingADocumentMakesTheMissingCamerasAndPicksTheCurrentOne)
{
    // A file without cameras: all sixteen are made and "director" is current.
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    // Standard and dot cameras are two sets of eight, with names taken from parallel tables by the
    // same index.
    for (uint32_t i = 0; i < C3dDocument::kNamedCameras; ++i) {
        ASSERT_NE(doc_->StandardCamera(i), nullptr) << i;
        EXPECT_STREQ(doc_->StandardCamera(i)->Name(), C3dDocument::kStandardCameraNames[i]);
        ASSERT_NE(doc_->DotCamera(i), nullptr) << i;
        EXPECT_STREQ(doc_->DotCamera(i)->Name(), C3dDocument::kDotCameraNames[i]);
    }
    EXPECT_EQ(doc_->CurrentCamera(), doc_->StandardCamera(7));
    // Kept to show that the second preparation makes just the one camera that was deleted and
    // finds the other fifteen again.
    const uint32_t count = doc_->Database()->Count();
    C3dVector top;
    doc_->StandardCamera(1)->GetWorldPosition(top);
    EXPECT_NEAR(top.y, 500.0, 1e-9);

    // Again, with "top" deleted and "front" flagged as the file's current camera.
    C3dObject* front = doc_->StandardCamera(3);
    // Object flag 0x20000000 marks the camera to make current. Preparation uses it in place of the
    // default and then clears it, as checked below.
    C3dObject::SetObjectFlags(0x20000000, front, true);
    ASSERT_EQ(doc_->Database()->Remove(doc_->StandardCamera(1), true, true), kNoErr);
    // The slot would otherwise still point at the deleted camera and not count as missing.
    doc_->SetStandardCamera(1, nullptr);
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), count);
    EXPECT_EQ(doc_->CurrentCamera(), front);
    EXPECT_FALSE(front->Flags() & 0x20000000);
    ASSERT_NE(doc_->StandardCamera(1), nullptr);
    doc_->StandardCamera(1)->GetWorldPosition(top);
    EXPECT_NEAR(top.y, 500.0, 1e-9) << "a deleted top camera comes back in place";
}

} // namespace

namespace {

// A sun light stand-in that notes the channels it is keyed on.
class CPreparedSun : public C3dObject {
public:
    // Shared by all instances, because the test does not create the sun itself and has no instance
    // to ask beforehand. It outlives a test, so it is cleared before use.
    static inline std::vector<int32_t> keyed;
    uint32_t FamilyCode() const override { return FourCC("lght"); }
    uint32_t TypeCode() const override { return FourCC("sunl"); }
    const char* ResourceTypeName() const override { return "CPreparedSun"; }
    C3dObject* CreatorCallback() const override { return new CPreparedSun; }
    // Notes the channel and reports success without making a key, so the list shows both which
    // channels were keyed and in what order.
    int32_t SetKeyAtTime(const double*, uint8_t*, int32_t channel) override
    {
        keyed.push_back(channel);
        return kNoErr;
    }
};

int32_t MakePreparedSun(C3dBaseSys* database, C3dObject*& out)
{
    auto* sun = new CPreparedSun;
    // Any nonzero result means the database did not take the sun, so it is deleted here and out is
    // left untouched. After success the database has it and this function must not delete it.
    if (int32_t err = database->Add(sun)) {
        delete sun;
        return err;
    }
    out = sun;
    return kNoErr;
}

int gHdriLightsMade = 0;
int32_t MakePreparedHdriLight(C3dBaseSys* database, void*, C3dObject*& out)
{
    // Counted on entry, so an attempt that fails later is counted as well.
    ++gHdriLightsMade;
    return MakePreparedSun(database, out);
}

TEST_F(StandardCameraTest, TheDefaultSunAndTheHdriLightAreMadeOnce)
{
    // The makers are static and serve every document, so the test puts the defaults back at its
    // end.
    C3dDocument::sLightMakers.createSunLight = &MakePreparedSun;
    C3dDocument::sLightMakers.createHdriLight = &MakePreparedHdriLight;
    CPreparedSun::keyed.clear();
    // Set before the preparation, whose keying of the new sun is compared channel by channel
    // below.
    doc_->SetAutoKey(true);
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    auto* sun = dynamic_cast<C3dObject*>(doc_->SunLight());
    ASSERT_NE(sun, nullptr);
    EXPECT_STREQ(sun->Name(), "sunlight");
    // Of the masked bits, 0x400000, 0x400, 0x100 and 0x1 must be on and 0x2 to 0x80 off. Bit 0x200
    // is outside the mask and is not checked.
    EXPECT_EQ(sun->AttributeFlags() & 0x4005FFu, 0x400501u);
    EXPECT_EQ(CPreparedSun::keyed, (std::vector<int32_t>{18, 16, 17}));
    const uint32_t count = doc_->Database()->Count();
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), count) << "the sun is found by its name";

    // Zeroed after the preparations, so the count covers just the two calls that follow. The
    // second finds the light of the first and makes none.
    gHdriLightsMade = 0;
    doc_->CreateHdriLightForSky(doc_->Database(), nullptr);
    doc_->CreateHdriLightForSky(doc_->Database(), nullptr);
    EXPECT_EQ(gHdriLightsMade, 1);
    ASSERT_NE(doc_->HdriLight(), nullptr);
    // Bits 256 and 1024 must be on while 2048 must be off.
    EXPECT_EQ(doc_->HdriLight()->AttributeFlags() & (256u | 1024u | 2048u), 256u | 1024u);
    C3dDocument::sLightMakers = SDocumentLightMakers();
}

} // namespace

namespace {

TEST_F(StandardCameraTest, RepairingABetaSceneRemovesBrokenEntriesUntilNoneIsLeft)
{
    C3dBaseSys* db = doc_->Database();
    auto add = [db](C3dObject* o, const char* name) {
        o->SetName(name);
        EXPECT_EQ(db->Add(o), kNoErr);
        return o;
    };
    C3dObject* outer = add(new CTestObject("grou"), "outer");
    C3dObject* inner = add(new CTestObject("grou"), "inner");  // holds only the masterless instance
    C3dObject* instance = add(new CTestObject("inst"), "instance");
    C3dObject::SetStateFlags(C3dObject::kIsInstance, instance, true);
    // The nesting makes one removal cause the next: without the instance the inner group is empty,
    // and without the inner group the outer one is. A single pass from the front would meet outer
    // while it still had a member.
    ASSERT_EQ(outer->AddChild(inner), kNoErr);
    ASSERT_EQ(inner->AddChild(instance), kNoErr);
    // A mesh without any geometry counts as broken on its own, outside any group.
    add(new C3dTriangleMesh, "empty mesh");
    C3dObject* kept = add(new CTestObject("sphr"), "kept");
    C3dObject* fullGroup = add(new CTestObject("grou"), "full group");
    C3dObject* member = add(new CTestObject("sphr"), "member");
    ASSERT_EQ(fullGroup->AddChild(member), kNoErr);

    ASSERT_EQ(doc_->RepairBetaScene(), kNoErr);
    std::vector<std::string> left;
    // Read back in database order, so the check also shows that the survivors keep their sequence.
    for (uint32_t i = 0; i < db->Count(); ++i) {
        C3dBase* e = nullptr;
        ASSERT_EQ(db->EntityAt(i, e), kNoErr);
        left.push_back(e->Name());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"kept", "full group", "member"}));
    EXPECT_EQ(kept->Parent(), nullptr);
    EXPECT_EQ(member->Parent(), fullGroup);
}

} // namespace

TEST_F(StandardCameraTest, PreparationSizesTheRenderImageFromTheSettingsWithinBounds)
{
    // The settings are held while their record is written. A failed ASSERT inside the lambda ends
    // just the lambda, not the test.
    auto setRenderSize = [this](int32_t w, int32_t h) {
        CHolder holder(doc_->GetDocSettings(), true);
        ASSERT_TRUE(holder.IsHeld());
        doc_->GetDocSettings()->Record()->renderWidth = w;
        doc_->GetDocSettings()->Record()->renderHeight = h;
    };
    CImage* start = doc_->RenderImage();
    ASSERT_NE(start, nullptr);
    // Settings without a size keep the engine's image.
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    // The same pointer, so the image was kept and not replaced by one of equal size.
    EXPECT_EQ(doc_->RenderImage(), start);

    setRenderSize(64, 48);
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    CImage* image = doc_->RenderImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->UnitsPerRow(), 64u);
    EXPECT_EQ(image->TotalRows(), 48u);
    {
        // The pixels are read while the image is held, and the hold ends with this block before
        // the image is prepared again.
        CHolder holder(image);
        ASSERT_TRUE(holder.IsHeld());
        // Row 47 and pixel 63 are the last of a 64 x 48 image, so this corner shows that the fill
        // reached the end. Stepping by BytesPerRow allows for padding between rows.
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(image->Get()) +
                                                            47 * image->BytesPerRow());
        // The top byte is masked off, so just the three colour bytes are compared.
        EXPECT_EQ(row[63] & 0xFFFFFFu, 0xFFFFFFu) << "the new image is white";
    }
    ASSERT_NE(doc_->RenderBuffer(), nullptr);

    // Sizes no image can have are refused before anything is allocated; the image stays.
    struct Case {
        int32_t w, h;
    };
    // A negative side, a zero side and a side one over the limit are refused. In the last case
    // each side is allowed by itself, but the two together are too large, so the area is bounded
    // too.
    for (const Case c : {Case{-5, 10}, Case{10, 0}, Case{C3dDocument::kMaxRenderSide + 1, 2},
                         Case{C3dDocument::kMaxRenderSide, C3dDocument::kMaxRenderSide}}) {
        setRenderSize(c.w, c.h);
        EXPECT_EQ(doc_->PrepareDocument(false, false), kErrFailedCreation) << c.w << "x" << c.h;
        EXPECT_EQ(doc_->RenderImage(), image);
    }
}

TEST_F(StandardCameraTest, TheViewGridTakesTheCurrentCamerasLensAtFilmScaleOne)
{
    EXPECT_EQ(doc_->UpdateViewGrid(), 1) << "no current camera";
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    auto* top = dynamic_cast<C3dCamera*>(doc_->StandardCamera(1));
    ASSERT_NE(top, nullptr);
    // A pan of zero would make the horizontal offset 0 and hide a wrong factor in it.
    top->panX = 0.25;
    doc_->SetCurrentCamera(top);
    ASSERT_EQ(doc_->UpdateViewGrid(), kNoErr);
    // The grid is computed as if the film scale were 1, yet the camera itself still has its own
    // value afterwards.
    EXPECT_DOUBLE_EQ(top->filmScale, 5200000.0) << "the camera keeps its film scale";

    const C3dViewgrid& grid = doc_->Viewgrid();
    // 540 x 405 pixels: the film is 4/3 x 0.00001 wide before the zoom of 0.5.
    const double width = 540.0 / 405.0 * 0.00001;
    // The distance comes from the film width before zoom, about 0.0000133, and 0.8 of the view
    // angle: half the width over the tangent of half that angle, about 0.0000953.
    EXPECT_NEAR(grid.eyeDistance, width / 2 / std::tan(0.17452777777777778 * 0.8 / 2), 1e-12);
    // Zoom narrows the view plane but not the eye distance: half of the film width, about
    // 0.00000667.
    EXPECT_NEAR(grid.viewPlaneWidth, width * 0.5, 1e-12);
    EXPECT_NEAR(grid.viewPlaneHeight, 0.00001 * 0.5, 1e-12);
    // The pan is a fraction of the zoomed width, so 0.25 moves the view by a quarter of the plane.
    EXPECT_NEAR(grid.horizontalOffset, 0.25 * width * 0.5, 1e-12);
    // Looking straight down from (0, 500, 0).
    EXPECT_NEAR(grid.frame.m[2][1], -1.0, 1e-9);
    EXPECT_NEAR(grid.frame.m[3][1], 500.0, 1e-9);
    // The ratio of the image's width to its height, 4/3, with neither zoom nor film scale in it.
    EXPECT_NEAR(grid.panoramaScale, 540.0 / 405.0, 1e-12);
}
