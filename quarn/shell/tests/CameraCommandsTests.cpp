/*
 * Runs the camera commands on a real C3dDocument behind a test host that counts refreshes and
 * returns a chosen code. The first test spoils a camera of its own and resets it. The
 * CameraCopyTest cases share a main and a director camera, made anew for each test, and check
 * copying between them, undo, keying, dialog values and names.
 */
#include "quarn/shell/CameraCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/shell/tests/DocumentHostFixture.h"

namespace {

class CameraCommandsTest : public ScratchApplTest {};

TEST_F(CameraCommandsTest, TheDirectorIsResetWhateverItsStateBefore)
{
    // The camera's fields are first given values unlike the expected ones, so a field that the
    // reset leaves alone fails its check.
    auto document = std::make_unique<C3dDocument>();
    ASSERT_TRUE(document->EngineInit());
    CDocumentTestHost host(document.get());
    C3dCamera* camera = nullptr;
    ASSERT_EQ(CreateNamedCamera(camera, "moved", document->Database()), 0);
    camera->viewAngle = 0.3;
    camera->filmScale = 4;
    camera->aspectFactor = 2;
    camera->pitch = 0.5;
    camera->roll = 1;
    (void)camera->OffsetPosition(C3dVector(5, 6, 7), false, false);
    // None of these bits is in the 0x8022004 and 0x404001 expected below, so flags that were
    // merely added to, not replaced, would show.
    C3dObject::SetObjectFlags(0x1 | 0x40, camera, true);
    C3dObject::SetAttributeFlag(0x2, camera, true);
    camera->SetFamily(4);

    // A code that the reset would hardly return by itself: getting 5 back shows that the host's
    // refresh result is handed on.
    host.refreshCode = 5;
    EXPECT_EQ(ResetDirectorCamera(host, camera), 5);
    EXPECT_EQ(host.refreshed, 1);
    // Compared exactly. The value lies about 2.1e-7 below pi / 3, so 60 degrees worked out in
    // double precision would not pass.
    EXPECT_EQ(camera->viewAngle, 1.0471973419189453);
    EXPECT_EQ(camera->filmScale, 1.0);
    EXPECT_EQ(camera->aspectFactor, 1.0);
    // Set whole; the announcement then marks the world bounds stale and the optimizer pending.
    EXPECT_EQ(camera->Flags() & ~uint32_t(C3dObject::kWorldBoundsStale), 0x8022004u | C3dObject::kFrameBoundsStale);
    EXPECT_EQ(camera->AttributeFlags() & ~uint32_t(C3dObject::kOptimizerPending), 0x404001u);
    EXPECT_EQ(camera->GetFamily(), 23);
    EXPECT_STREQ(camera->Name(), "director");
    EXPECT_EQ(camera->pitch, 0.0);
    EXPECT_EQ(camera->roll, 0.0);
    C3dVector p;
    (void)camera->GetWorldPosition(p);
    // 14.1421 back along its turned view axis from (0, 3, 0): it faces the origin.
    EXPECT_NEAR(p.x, 14.1421 * std::sqrt(0.5), 1e-9);
    // The view axis is level, so moving back along it leaves the height at 3, while x and z become
    // about 10 and -10.
    EXPECT_NEAR(p.y, 3, 1e-9);
    EXPECT_NEAR(p.z, -14.1421 * std::sqrt(0.5), 1e-9);
    // Turned -45 degrees in yaw: the view (Z row) looks along (-sin 45, 0, cos 45).
    const C34Matrix& w = camera->GetWorldMatrix();
    EXPECT_NEAR(w.m[2][0], -std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(w.m[2][1], 0, 1e-9);
    EXPECT_NEAR(w.m[2][2], std::sqrt(0.5), 1e-9);
}

// A document with its main and director cameras in their standard states.
class CameraCopyTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        host_ = std::make_unique<CDocumentTestHost>(document_.get());
        // Slot 0 is the main camera and slot 7 the director. The camera is put in its slot before
        // SetUpStandardCamera, which is given only the slot number.
        for (uint32_t slot : {0u, 7u}) {
            C3dCamera* camera = nullptr;
            ASSERT_EQ(CreateNamedCamera(camera, C3dDocument::kStandardCameraNames[slot], document_->Database()), 0);
            document_->SetStandardCamera(slot, camera);
            ASSERT_EQ(document_->SetUpStandardCamera(int32_t(slot)), 0);
        }
        // Plain pointers to the document's cameras, valid only as long as document_ is.
        main_ = dynamic_cast<C3dCamera*>(document_->StandardCamera(0));
        director_ = dynamic_cast<C3dCamera*>(document_->StandardCamera(7));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the host was given a pointer to the document, so it goes first,
        // and both go before the base fixture is torn down.
        host_.reset();
        document_.reset();
        ScratchApplTest::TearDown();
    }
    static C3dVector Eye(C3dCamera* camera)
    {
        C3dVector p;
        return camera->GetWorldPosition(p);
    }
    // The view axis is row 2 of the world matrix, so comparing it checks where the camera looks
    // apart from where it stands.
    static C3dVector View(C3dCamera* camera)
    {
        const C34Matrix& w = camera->GetWorldMatrix();
        return C3dVector(w.m[2][0], w.m[2][1], w.m[2][2]);
    }
    static void ExpectNear(const C3dVector& a, const C3dVector& b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-9) << what;
        EXPECT_NEAR(a.y, b.y, 1e-9) << what;
        EXPECT_NEAR(a.z, b.z, 1e-9) << what;
    }

    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CDocumentTestHost> host_;
    C3dCamera* main_ = nullptr;
    C3dCamera* director_ = nullptr;
};

// 'to__' puts the other camera's view onto the current one, 'from' the other way; either is one
// undoable step.
TEST_F(CameraCopyTest, TheCurrentCameraTakesTheOthersViewAndTheUndoGivesItBack)
{
    struct SCopyCase {
        bool mainIsCurrent;
        bool reverse;
        bool mainIsTarget;
    };
    // The target is the current camera unless reverse is set, so mainIsTarget equals mainIsCurrent
    // != reverse: with the main camera current and reverse set, the director is the target.
    const SCopyCase cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, true}};
    for (const SCopyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.mainIsCurrent) + std::to_string(c.reverse));
        // The undo at the end of a case gives back only the target, so both cameras are set up
        // again for the next one.
        ASSERT_EQ(document_->SetUpStandardCamera(0), 0);
        ASSERT_EQ(document_->SetUpStandardCamera(7), 0);
        // Makes the director differ from the main camera; with equal views a copy that did nothing
        // would pass.
        director_->viewAngle = 0.5;
        director_->zoomX = 2.0;
        director_->roll = 0.25;
        director_->ApplyBank();
        document_->SetCurrentCamera(c.mainIsCurrent ? main_ : director_);
        C3dCamera* target = c.mainIsTarget ? main_ : director_;
        C3dCamera* source = c.mainIsTarget ? director_ : main_;
        const C3dVector eyeBefore = Eye(target), viewBefore = View(target);
        const double angleBefore = target->viewAngle;

        // The host is shared by the cases, so its count starts again at 0 and one copy must make
        // exactly one refresh.
        host_->refreshed = 0;
        ASSERT_EQ(CopyStandardCamera(*host_, c.reverse, false), 0);
        EXPECT_EQ(host_->refreshed, 1);
        ExpectNear(Eye(target), Eye(source), "eye");
        ExpectNear(View(target), View(source), "view axis");
        EXPECT_EQ(target->viewAngle, source->viewAngle);
        EXPECT_EQ(target->zoomX, source->zoomX);
        EXPECT_EQ(target->roll, source->roll);
        EXPECT_EQ(target->angles, source->angles);

        // The cast gives null for another kind of action, and the assertion stops the test before
        // it is used. The single Undo below must then bring back position, direction and view
        // angle together.
        auto* action = dynamic_cast<CCameraAction*>(document_->UndoManager().LastAction());
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->Camera(), target);
        ASSERT_EQ(document_->UndoManager().Undo(), 0);
        ExpectNear(Eye(target), eyeBefore, "eye after the undo");
        ExpectNear(View(target), viewBefore, "view after the undo");
        EXPECT_EQ(target->viewAngle, angleBefore);
    }
}

// In animation mode a copy onto the main camera keys its view at the current time; the
// director is never keyed.
TEST_F(CameraCopyTest, ACopyOntoTheMainCameraIsKeyedInAnimationMode)
{
    document_->SetAutoKey(true);
    document_->Clock().ExtendKeyDuration(4.0);
    document_->Clock().SetAnimationTime(1.5);
    document_->SetCurrentCamera(director_);
    ASSERT_EQ(CopyStandardCamera(*host_, false, false), 0);  // onto the director
    EXPECT_EQ(director_->Timelines().Count(), 0u);
    ASSERT_EQ(CopyStandardCamera(*host_, true, false), 0);  // from the director onto the main camera
    // Exactly one key at 1.5 in these channels: the copy onto the director before it must not have
    // keyed the main camera as well.
    for (int32_t channel : {2, 7, 9, 13}) {
        w3dCTimelineBase* t = main_->Timelines().Timeline(channel);
        ASSERT_NE(t, nullptr) << channel;
        EXPECT_EQ(t->KeyCount(), 1u) << channel;
        EXPECT_EQ(t->FirstKeyTime(), 1.5) << channel;
    }
    // Nothing is left waiting to be keyed by a later change.
    EXPECT_EQ(main_->PendingKeyFlags(), 0u);
}

// The dialog shows degrees, display units (x 10.24), pixels of the working image and percent.
TEST_F(CameraCopyTest, TheDialogsValuesAreTakenIntoSceneUnits)
{
    SCameraDialogValues v;
    v.rotation = C3dVector(10.0, -30.0, 5.0);
    // Divided by 10.24 this is (10, 2, -5), the eye expected below.
    v.position = C3dVector(102.4, 20.48, -51.2);
    v.originPoint = v.position;
    v.fieldOfView = 45.0;
    v.panX = 32.0;
    v.panY = -24.0;
    // Percent turns into its inverse as a factor: 100 / 50 gives the zoom of 2 expected on both
    // axes.
    v.zoom = 50.0;
    v.workingWidth = 640;
    v.workingHeight = 480;
    ASSERT_EQ(ApplyCameraDialogValues(v, main_, document_.get()), 0);
    const double degree = 0.0174532925199399995;
    EXPECT_DOUBLE_EQ(main_->pitch, 10.0 * degree);
    EXPECT_DOUBLE_EQ(main_->yaw, -30.0 * degree);
    // Roll changes its sign on the way in, 5 degrees becoming -5; pitch and yaw keep theirs.
    EXPECT_DOUBLE_EQ(main_->roll, -5.0 * degree);
    // Pi is a single precision constant widened to double here, and the comparison is exact, so a
    // double precision pi in the conversion would fail.
    EXPECT_EQ(main_->viewAngle, double(3.14159265358979f) * 45.0 / 180.0);
    // Pan is kept as a fraction of the working image: 32 / 640 is 0.05 and -24 / 480 is -0.05.
    EXPECT_EQ(main_->panX, 32.0 / 640.0);
    EXPECT_EQ(main_->panY, -24.0 / 480.0);
    EXPECT_EQ(main_->zoomX, 2.0);
    EXPECT_EQ(main_->zoomY, 2.0);
    ExpectNear(Eye(main_), C3dVector(10.0, 2.0, -5.0), "eye");

    // A working image without pixels leaves the pan as it was.
    v.workingWidth = 0;
    v.workingHeight = 0;
    // A pan that would be noticed if it were taken; the call still succeeds and panX stays 0.05.
    v.panX = 999.0;
    ASSERT_EQ(ApplyCameraDialogValues(v, main_, document_.get()), 0);
    EXPECT_EQ(main_->panX, 32.0 / 640.0);
}

TEST_F(CameraCopyTest, StandardCamerasAreNamedFromTheSpecialObjectNames)
{
    char name[64] = {};
    // Without a resource environment there are no names to look in, so even a standard camera is
    // not found.
    EXPECT_EQ(GetStandardCameraName(nullptr, document_.get(), main_, name, sizeof name), kErrNotFound);
    CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
    ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
    CResourceEnv* env = CAppl::Appl()->ResEnv();
    ASSERT_EQ(GetStandardCameraName(env, document_.get(), main_, name, sizeof name), 0);
    EXPECT_STREQ(name, "Main Camera");
    ASSERT_EQ(GetStandardCameraName(env, document_.get(), director_, name, sizeof name), 0);
    EXPECT_STREQ(name, "Camera 8");
    // Room for four characters and the terminator: "Main Camera" is cut to "Main", and the cut is
    // not reported as an error.
    char small[5] = {};
    ASSERT_EQ(GetStandardCameraName(env, document_.get(), main_, small, sizeof small), 0);
    EXPECT_STREQ(small, "Main");
    // This camera is in the database but was put in no standard slot, so it has no special name.
    C3dCamera* other = nullptr;
    ASSERT_EQ(CreateNamedCamera(other, "Cam", document_->Database()), 0);
    EXPECT_EQ(GetStandardCameraName(env, document_.get(), other, name, sizeof name), kErrNotFound);
    // Released while system still exists, as the environment was set up from its address.
    CAppl::Appl()->ReleaseResEnv();
}

}  // namespace
