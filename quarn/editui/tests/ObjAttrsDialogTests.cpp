// The attributes dialog and the 3D transformation dialog built headlessly from their compiled
// files: every element they bind is found where they look for it; the dialog's own toggles and
// loop choices follow their rules; a parent chosen and then cancelled leaves the link limits; the
// transform dialog's step for one object (cameras turned once, box-shown members left alone).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/editui/Edit3dTrans.h"
#include "quarn/editui/EditObjAttrs.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "ui/tests/HeadlessWindowing.h"

namespace {

std::string ObjAttrsDialogData(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

C3dAnimBase* ObjAttrsDialogMaterial()
{
    return new CTestMaterial;
}

class ObjAttrsDialogTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        headless_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(ObjAttrsDialogData("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &ObjAttrsDialogMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        env_ = OpenUiResourceFile(ObjAttrsDialogData("editobjattrs"));
        ASSERT_TRUE(env_->IsValid());
        CEditObjAttrs* made = nullptr;
        ASSERT_EQ(CreateEditObjAttrs(made, function_.get(), env_.get()), kNoErr);
        dialog_.reset(made);
        ASSERT_EQ(dialog_->Setup(), kNoErr);
        dialog_->document = document_.get();
    }
    void TearDown() override
    {
        dialog_.reset();
        transform_.reset();
        document_.reset();
        function_.reset();
        env_.reset();
        transformEnv_.reset();
        C3dObject::sMaterialCreator = nullptr;
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(headless_);
    }
    C3dObject* Cube(const C3dVector& at, bool selected = true)
    {
        auto* cube = new C3dCube;
        EXPECT_EQ(document_->Database()->Add(cube), 0);
        EXPECT_EQ(cube->PlaceAtWorldPosition(at, false, false), 0);
        if (selected)
            EXPECT_NE(SelectObject(document_->Selection(), cube, false), 0u);
        return cube;
    }
    int32_t Send(const char* name)
    {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "", CEditObjAttrs::kLayout, CUIMessage::kMsgLocal);
        return dialog_->DispatchUIMessage(&message);
    }
    // Opened on the selection, as the menu command opens it.
    void Open()
    {
        ASSERT_EQ(dialog_->Open(), kStatusHandled);
        ASSERT_TRUE(dialog_->Visible());
        (void)platform::SetActiveWindow(dialog_->DestWindow());
    }

    bool headless_ = true;
    std::unique_ptr<CResourceEnv> env_, transformEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CEditObjAttrs> dialog_;
    std::unique_ptr<CEdit3dTrans> transform_;
};

} // namespace

// Every element the dialogs bind or show is found at the place they look for it.
TEST_F(ObjAttrsDialogTest, BothDialogsFindEveryElementTheyUse)
{
    const char* paths[] = {"ok", "cancel", "tab 1", "tab 2", "tab 3", "tab 1 container", "tab 2 container",
                           "tab 3 container", "tab 1 container|hierarchy text", "tab 1 container|object name",
                           "tab 1 container|mpsize", "tab 1 container|hidden grayed", "tab 1 container|show origin grayed",
                           "tab 1 container|boolean options grayed", "tab 1 container|transfer negative",
                           "tab 1 container|mpsize positive", "tab 2 container|link text parent",
                           "tab 2 container|link text track", "tab 2 container|link parent back|link check prop distance",
                           "tab 2 container|link path back|link check constrain",
                           "tab 2 container|link pos back|link item pos on path",
                           "tab 2 container|link pos back|link text pos on path", "tab 2 container|link track back",
                           "tab 2 container|link orient neg z", "tab 2 container|web link name",
                           "tab 3 container|anim check circular", "tab 3 container|anim check show as ribbon"};
    for (const char* path : paths)
        EXPECT_NE(FindEditDialogElement(dialog_->HoElement(), path), nullptr) << path;
    for (const char* name : CEditObjAttrs::kPlacementFields)
        EXPECT_NE(dialog_->Field(name), nullptr) << name;

    transformEnv_ = OpenUiResourceFile(ObjAttrsDialogData("edit3dtrans"));
    ASSERT_TRUE(transformEnv_->IsValid());
    CEdit3dTrans* made = nullptr;
    ASSERT_EQ(CreateEdit3dTrans(made, function_.get(), transformEnv_.get()), kNoErr);
    transform_.reset(made);
    ASSERT_EQ(transform_->Setup(), kNoErr);
    for (const char* name : CEdit3dTrans::kFieldNames)
        EXPECT_NE(transform_->Field(name), nullptr) << name;
}

// A mixed "hidden" goes off at the first click and on at the second; OK then hides both.
TEST_F(ObjAttrsDialogTest, AMixedCheckGoesOffThenOn)
{
    C3dObject* a = Cube(C3dVector(0, 0, 0));
    C3dObject* b = Cube(C3dVector(1, 0, 0));
    C3dObject::SetAttributeFlag(0x1, a, true);
    Open();
    EXPECT_EQ(dialog_->state.hidden, SAttrValues::kMixed);
    EXPECT_EQ(Send("hidden check"), kStatusHandled);
    EXPECT_EQ(dialog_->state.hidden, 0);
    EXPECT_EQ(Send("hidden check"), kStatusHandled);
    EXPECT_EQ(dialog_->state.hidden, 1);
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_TRUE(a->AttributeFlags() & 0x1);
    EXPECT_TRUE(b->AttributeFlags() & 0x1);
}

// Repeat and pendulum with one position key, circular with two: refused, nothing changes.
TEST_F(ObjAttrsDialogTest, LoopChoicesTheKeysCannotCarryAreRefused)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    for (double t : {0.0, 1.0}) {
        uint8_t changed = 0;
        ASSERT_EQ(o->SetKeyAtTime(&t, &changed, 2), 0);
    }
    Open();
    EXPECT_EQ(dialog_->maxPositionKeys, 2u);
    EXPECT_EQ(dialog_->state.loopMode, 0);
    (void)Send("anim check circular");
    EXPECT_EQ(dialog_->state.loopMode, 0) << "circular needs three keys";
    (void)Send("anim check pendulum");
    EXPECT_EQ(dialog_->state.loopMode, 2);
    EXPECT_EQ(Send("ok"), kStatusHandled);
    EXPECT_EQ(o->Timelines().Timeline(2)->RepeatMode(), 2) << "pendulum";
}

// A parent chosen changes the link limits at once; Cancel puts them back.
TEST_F(ObjAttrsDialogTest, ChoosingAParentThenCancelLeavesTheLinkLimits)
{
    C3dObject* parent = Cube(C3dVector(5, 0, 0), false);
    C3dObject* child = Cube(C3dVector(0, 0, 0), false);
    ASSERT_EQ(child->LinkToParent(parent, false, false), 0);
    C3dObject::SetObjectFlags(C3dObject::kLinkNoRotation, child, true);
    C3dObject* other = Cube(C3dVector(9, 0, 0), false);
    ASSERT_NE(SelectObject(document_->Selection(), child, true), 0u);
    Open();
    EXPECT_EQ(dialog_->state.inheritRotation, 0);
    dialog_->ChooseParent(other);
    EXPECT_FALSE(child->Flags() & C3dObject::kLinkNoRotation) << "the defaults, at once";
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    EXPECT_TRUE(child->Flags() & C3dObject::kLinkNoRotation) << "Cancel takes the change back";
    EXPECT_EQ(child->Parent(), parent);
}

// The transform step: scale 50 halves every size; a camera turned by rotate x 10 loses 10
// degrees of pitch and is not turned again; a member of a box-shown group stays.
TEST_F(ObjAttrsDialogTest, TheTransformStepTurnsCamerasOnceAndLeavesBoxShownMembers)
{
    C3dObject* cube = Cube(C3dVector(1, 2, 3), false);
    const C3dVector size = cube->GetScaledExtent();
    const double none[3] = {0, 0, 0}, half[3] = {50, 50, 50}, whole[3] = {100, 100, 100};
    ASSERT_EQ(CEdit3dTrans::ApplyToObject(cube, none, none, half), kNoErr);
    EXPECT_NEAR(cube->GetScaledExtent().x, size.x / 2, 1e-9);
    EXPECT_NEAR(cube->GetScaledExtent().z, size.z / 2, 1e-9);
    EXPECT_NEAR(cube->FrameMatrix().m[3][1], 2.0, 1e-9);

    auto camera = std::make_unique<C3dCamera>();
    camera->pitch = 0.3;
    camera->UpdateOrientation();
    const double pitch = camera->pitch;
    const double turnX[3] = {10, 0, 0};
    ASSERT_EQ(CEdit3dTrans::ApplyToObject(camera.get(), none, turnX, whole), kNoErr);
    EXPECT_NEAR(camera->pitch, pitch - 10 * 3.14159265358979323846 / 180, 1e-9);
    // Turned once: it stands as a camera made with the lowered pitch.
    auto reference = std::make_unique<C3dCamera>();
    reference->pitch = pitch - 10 * 3.14159265358979323846 / 180;
    reference->UpdateOrientation();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(camera->GetTransform().mainMatrix.m[r][k], reference->GetTransform().mainMatrix.m[r][k], 1e-9);

    C3dObject* member = Cube(C3dVector(0, 0, 0), false);
    C3dObject::SetObjectFlags(0x4, member, true);
    const double offset[3] = {10.24, 0, 0};
    ASSERT_EQ(CEdit3dTrans::ApplyToObject(member, offset, none, whole), kNoErr);
    EXPECT_NEAR(member->FrameMatrix().m[3][0], 0.0, 1e-12);
    EXPECT_EQ(CEdit3dTrans::ApplyToObject(nullptr, offset, none, whole), kErrNotFound);
}

// The parent menu lists neither the selection nor what hangs below it, nor cameras; the track
// menu may list what hangs below the selection. Both are sorted by name.
TEST_F(ObjAttrsDialogTest, TheLinkMenusOfferNoSelectedObjectNorCameras)
{
    C3dObject* selected = Cube(C3dVector(0, 0, 0));
    selected->SetName("a");
    C3dObject* below = Cube(C3dVector(1, 0, 0), false);
    below->SetName("d");
    ASSERT_EQ(below->LinkToParent(selected, false, false), 0);
    C3dObject* other = Cube(C3dVector(2, 0, 0), false);
    other->SetName("c");
    auto* camera = new C3dCamera;
    ASSERT_EQ(document_->Database()->Add(camera), 0);
    camera->SetName("b camera");
    Open();
    EXPECT_EQ(dialog_->LinkMenuObjects(true), std::vector<C3dObject*>{other});
    EXPECT_EQ(dialog_->LinkMenuObjects(false), (std::vector<C3dObject*>{other, below}));
    EXPECT_EQ(Send("cancel"), kStatusHandled);
}

// The coordinate menu's second mode needs exactly one object that is not a group; switching
// to it turns the lock off, and every close goes back to mode 1.
TEST_F(ObjAttrsDialogTest, TheGeometryModeIsOfferedForOneObjectOnly)
{
    C3dObject* a = Cube(C3dVector(0, 0, 0));
    Cube(C3dVector(3, 0, 0));
    Open();
    EXPECT_FALSE(dialog_->GeometryModeOffered()) << "two objects";
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    ClearSelection(document_->Selection());
    ASSERT_NE(SelectObject(document_->Selection(), a, true), 0u);
    Open();
    EXPECT_TRUE(dialog_->GeometryModeOffered());
    dialog_->SwitchMode(2);
    EXPECT_EQ(dialog_->changeMask & 0xE00u, CObjAttrsEditing::kModeGeometry);
    EXPECT_EQ(Send("constrain lock"), kStatusHandled);
    EXPECT_EQ(dialog_->constrainLock, 0) << "the lock stays off in mode 2";
    EXPECT_EQ(Send("cancel"), kStatusHandled);
    EXPECT_EQ(dialog_->state.coordinateMode, 1);
}

// A typed path percentage beyond 100 on an open path shows 100 with a beep; on a closed path
// 150 stays. The position becomes the percentage of the path's segments.
TEST_F(ObjAttrsDialogTest, APathPercentageBeyondTheEndIsHeldOnlyOnAnOpenPath)
{
    for (const bool closed : {false, true}) {
        auto* path = new C3dPath;
        ASSERT_EQ(document_->Database()->Add(path), 0);
        for (double x : {0.0, 5.0, 10.0}) {
            CPathVertex v{C3dVector(x, 0, 0)};
            ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
        }
        path->SetPathFlags(C3dPath::kClosed, closed);
        C3dObject* follower = Cube(C3dVector(0, 0, 0), false);
        ASSERT_EQ(follower->LinkToParent(path, true, true), 0);
        ClearSelection(document_->Selection());
        ASSERT_NE(SelectObject(document_->Selection(), follower, true), 0u);
        Open();
        EXPECT_EQ(Send("tab 2"), kStatusHandled);
        EXPECT_EQ(dialog_->state.constrainToPath, 1);
        CTextEdit* field = dialog_->Field("link text pos on path");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->SetText("150"));
        dialog_->lastTypedNumber = 150.0f;
        const int beeps = dialog_->beeps;
        EXPECT_EQ(Send("link text pos on path"), kStatusHandled);
        const double segments = closed ? 3.0 : 2.0;
        EXPECT_EQ(dialog_->beeps - beeps, closed ? 0 : 1) << closed;
        EXPECT_STREQ(field->GetTextFieldText(), closed ? "150" : "100") << closed;
        EXPECT_NEAR(dialog_->state.pathPosition, (closed ? 1.5 : 1.0) * segments, 1e-9) << closed;
        EXPECT_EQ(Send("cancel"), kStatusHandled);
    }
}

namespace {

// A press held after the dialog opened: the pointer goes onto the target after a fifth of a
// second (or, for a drag, dx pixels to the side of where it pressed), stays a few polls, and the
// button is let go.
struct SObjAttrsHeldPress {
    HWND window = 0;
    CElement* target = nullptr;
    int32_t dx = 0;
    POINT from{};
    std::chrono::steady_clock::time_point start;
    int polls = 0;
    bool moved = false;
} gObjAttrsHeld;

void ObjAttrsHeldPoll()
{
    SObjAttrsHeldPress& m = gObjAttrsHeld;
    if (!m.window || !platform::IsKeyDown(VK_LBUTTON))
        return;
    POINT at{m.from.x + m.dx, m.from.y};
    if (m.target) {
        const CiRect r = m.target->LocalToFulcrumDesktop(m.target->LocalLocation());
        at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    if (!m.moved && std::chrono::steady_clock::now() - m.start > std::chrono::milliseconds(200)) {
        platform::InjectPointerMove(at);
        m.moved = true;
    } else if (m.moved && ++m.polls > 5) {
        // Let go where the pointer is: the release moves it nowhere.
        platform::InjectButton(m.window, 0, false, platform::ScreenToClient(m.window, platform::GetCursorPos()));
    }
}

void HoldPress(HWND window, CElement* target, int32_t dx)
{
    gObjAttrsHeld = SObjAttrsHeldPress();
    gObjAttrsHeld.window = window;
    gObjAttrsHeld.target = target;
    gObjAttrsHeld.dx = dx;
    gObjAttrsHeld.from = platform::GetCursorPos();
    gObjAttrsHeld.start = std::chrono::steady_clock::now();
    platform::SetInputPollHook(&ObjAttrsHeldPoll);
    platform::InjectButton(window, 0, true, platform::ScreenToClient(window, gObjAttrsHeld.from));
}

} // namespace

// Opened with the button still down, the dialog follows the pointer: the check it enters
// toggles once however long the pointer rests there, and the release applies the dialog as OK.
TEST_F(ObjAttrsDialogTest, HeldOpenTheCheckUnderThePointerTogglesOnceAndTheReleaseApplies)
{
    C3dObject* cube = Cube(C3dVector(0, 0, 0));
    CElement* check = FindEditDialogElement(dialog_->HoElement(), "tab 1 container|hidden check");
    ASSERT_NE(check, nullptr);
    const CUndoableAction* before = document_->UndoManager().LastAction();
    HoldPress(dialog_->DestWindow(), check, 0);
    const int32_t result = dialog_->Open();
    platform::SetInputPollHook(nullptr);
    EXPECT_TRUE(gObjAttrsHeld.moved);
    EXPECT_EQ(result, kStatusHandled);
    EXPECT_FALSE(dialog_->Visible()) << "the release applied the dialog";
    EXPECT_EQ(dialog_->springLoaded, 0);
    EXPECT_TRUE(cube->AttributeFlags() & 0x1) << "hidden, once";
    EXPECT_NE(document_->UndoManager().LastAction(), before) << "one attributes step";
}

// The path position control drags the position by a thousandth of the path per pixel, held to
// an open path's ends; then the field has the focus. Without the constraint it only beeps.
TEST_F(ObjAttrsDialogTest, ThePathPositionControlDragsAlongThePath)
{
    auto* path = new C3dPath;
    ASSERT_EQ(document_->Database()->Add(path), 0);
    for (double x : {0.0, 5.0, 10.0}) {
        CPathVertex v{C3dVector(x, 0, 0)};
        ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
    }
    C3dObject* follower = Cube(C3dVector(0, 0, 0), false);
    ASSERT_EQ(follower->LinkToParent(path, true, true), 0);
    ASSERT_NE(SelectObject(document_->Selection(), follower, true), 0u);
    Open();
    EXPECT_EQ(Send("tab 2"), kStatusHandled);
    ASSERT_EQ(dialog_->state.constrainToPath, 1);
    CElement* control = FindEditDialogElement(dialog_->HoElement(), "tab 2 container|link pos back|link item pos on path");
    ASSERT_NE(control, nullptr);
    const double start = dialog_->state.pathPosition;
    const auto drag = [&](int32_t dx) {
        // From the control, away from the screen's edges.
        const CiRect r = control->LocalToFulcrumDesktop(control->LocalLocation());
        platform::SetCursorPos(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        HoldPress(dialog_->DestWindow(), nullptr, dx);
        CElement* hit = nullptr;
        CPlatformData event;
        EXPECT_EQ(CEditObjAttrs::PathPositionButton(control, hit, C2iVector(), event), kStatusHandled);
        platform::SetInputPollHook(nullptr);
        EXPECT_TRUE(gObjAttrsHeld.moved);
    };
    drag(100);
    EXPECT_NEAR(dialog_->state.pathPosition, start + 0.1 * 2.0, 1e-9) << "a tenth of the two segments";
    EXPECT_EQ(dialog_->changeMask & 0xE0u, 0xE0u);
    CTextEdit* field = dialog_->Field("link text pos on path");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsFocused());
    dialog_->DragPathPosition(-5000);
    EXPECT_EQ(dialog_->state.pathPosition, 0.0) << "held to the start of an open path";
    EXPECT_EQ(Send("link check constrain"), kStatusHandled);
    ASSERT_NE(dialog_->state.constrainToPath, 1);
    const int beeps = dialog_->beeps;
    dialog_->DragPathPosition(50);
    EXPECT_EQ(dialog_->beeps, beeps + 1);
    EXPECT_EQ(dialog_->state.pathPosition, 0.0);
    EXPECT_EQ(Send("cancel"), kStatusHandled);
}
