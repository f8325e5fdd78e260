// The manipulations on a document window: objects made by the create palette's commands, moved
// by mouse points in the window's working view, snapped, aligned, turned, scaled and reset with
// modifier keys held, each edit recorded in a matrix action on the document's undo ring and
// taken back and made again from the window's Edit menu.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/edit/Align.h"
#include "quarn/edit/DragTranslation.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/edit/Rotation.h"
#include "quarn/edit/Scale.h"
#include "quarn/edit/SetToUnity.h"
#include "quarn/edit/SmartTranslation.h"
#include "quarn/edit/SnapToPosition.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"

namespace {

bool ManipulationViewNear(const C3dVector& a, const C3dVector& b, double tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

C3dVector ManipulationViewPosition(C3dObject* o)
{
    const C34Matrix& w = o->GetWorldMatrix();
    return C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]);
}

// The keys the manipulations read: held by the test (the display of a headless run does not
// keep the program in front, where the platform reports keys).
SEditKeys gManipulationViewKeys;
SEditKeys ManipulationViewKeys() { return gManipulationViewKeys; }

class ManipulationViewTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        // A new document with a 320 x 240 working view, seen through the director camera.
        ASSERT_EQ(window_->InitDocument({320, 240}, {320, 240}, true), kNoErr);
        ASSERT_TRUE(window_->Show(true));
        platform::InjectActivation(true);
        window_->InvalidateViews(true, true);
        ASSERT_EQ(window_->UpdateViews(), kNoErr);
        ASSERT_NE(window_->Draw().camera, nullptr);
        ASSERT_GT(window_->Draw().width, 0);
    }
    void TearDown() override
    {
        ReleaseKeys();
        edit_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        ApplSpoolTest::TearDown();
    }

    C3dDocument& Document() { return window_->Document(); }
    C3dDraw& View() { return window_->Draw(); }

    // An object made by the create palette's command, standing at the place given.
    C3dObject* Create(const char* element, const C3dVector& at)
    {
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
        EXPECT_NE(entry, nullptr) << element;
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        C3dObjectTable& selection = Document().SelectionTable();
        C3dObject* made = selection.Used() ? *selection[selection.Used() - 1] : nullptr;
        if (made) {
            EXPECT_EQ(made->PlaceAtWorldPosition(at, false, false), kNoErr);
        }
        return made;
    }
    void Select(std::vector<C3dObject*> objects)
    {
        SSelectionRecord& selection = Document().Selection();
        ClearSelection(selection);
        for (C3dObject* o : objects)
            (void)SelectObject(selection, o, false);
    }

    // The start of an edit as a manipulation object makes it: every selected object without a
    // selected ancestor, then its selected descendants, into the starting records and the
    // matrix action.
    void BeginEdit()
    {
        edit_ = std::make_unique<SEdit>();
        edit_->action = std::make_unique<CMatrixAction>(&Document());
        C3dObjectTable& selection = Document().SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i) {
            C3dObject* o = *selection[i];
            if (!C3dObject::HasSelectedAncestor(o))
                AddToEdit(o);
        }
    }
    void AddToEdit(C3dObject* o)
    {
        for (uint32_t i = 0; i < edit_->objects.Used(); ++i)
            if (*edit_->objects[i] == o)
                return;
        o->GetTransform().validBits = 0;
        SOrigObjInfo info;
        info.startMatrix = o->GetTransform().mainMatrix;
        const C34Matrix& origin = o->GetTransform().originMatrix;
        info.origin = C3dVector(origin.m[3][0], origin.m[3][1], origin.m[3][2]);
        info.halfExtent = o->GetScaledExtent();
        info.halfExtent.ScaleBy(0.5);
        info.object = o;
        ASSERT_TRUE(edit_->table.Grow(info, 1));
        ASSERT_TRUE(edit_->objects.Grow(o, 1));
        ASSERT_EQ(edit_->action->AddObject(o, false), kNoErr);
        for (uint32_t c = 0; c < o->CountChildren(false); ++c)
            if (C3dObject::IsSelected(o->GetChild(c)))
                AddToEdit(o->GetChild(c));
    }
    // The manipulation takes the edit's records; the edit ends by posting the action.
    void Attach(CManipulation& m)
    {
        m.table = &edit_->table;
        if (auto* move = dynamic_cast<CTranslation*>(&m))
            move->keySource = &ManipulationViewKeys;
        if (auto* scale = dynamic_cast<CScale*>(&m))
            scale->keySource = &ManipulationViewKeys;
    }
    void EndEdit()
    {
        ASSERT_EQ(edit_->action->CaptureChangedChannels(), kNoErr);
        ASSERT_EQ(Document().UndoManager().PostAction(edit_->action.release()), kNoErr);
    }
    int32_t Menu(uint32_t code)
    {
        int32_t result = -1;
        EXPECT_TRUE(window_->HandleMenuCommand(code, result));
        return result;
    }

    enum EKey { kOption, kControl, kCapsLock };
    void Hold(EKey key)
    {
        (key == kOption ? gManipulationViewKeys.option : gManipulationViewKeys.control) = true;
        if (key == kControl)
            gManipulationViewKeys.command = true;  // Command is the Control key here
    }
    void ReleaseKeys() { gManipulationViewKeys = SEditKeys(); }
    void ToggleCapsLock() { gManipulationViewKeys.capsLock = !gManipulationViewKeys.capsLock; }

    C2iVector Pixel(const C3dVector& p)
    {
        C2iVector out;
        View().ProjectPoint(p, out.x, out.y);
        return out;
    }
    // A drag of the object from its world position, as the view's handle starts one.
    std::unique_ptr<CDragTranslation> StartDrag(C3dObject* o)
    {
        const C3dVector grabbed = ManipulationViewPosition(o);
        auto drag = std::make_unique<CDragTranslation>(&View(), grabbed, Pixel(grabbed),
                                                       C3dObject::WorldZAxis(View().camera));
        Attach(*drag);
        return drag;
    }

    struct SEdit {
        std::unique_ptr<CMatrixAction> action;
        CDynTable<SOrigObjInfo> table;
        C3dObjectTable objects;
    };
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<SEdit> edit_;
};

} // namespace

// A free drag keeps the object under the mouse on the plane facing the viewer; Option holds it
// to world Y, up when the mouse goes left; under Control (world Z) a vertical motion moves
// nothing. The whole gesture is one undo step.
TEST_F(ManipulationViewTest, ADragFollowsTheMouseAndAxisKeysConstrainIt)
{
    C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));
    ASSERT_NE(sphere, nullptr);
    Select({sphere});
    const C34Matrix start = sphere->GetTransform().mainMatrix;
    BeginEdit();
    auto drag = StartDrag(sphere);
    const C3dVector normal = drag->planeNormal;
    const C2iVector from = Pixel(ManipulationViewPosition(sphere));

    const C2iVector to(from.x + 40, from.y - 25);
    drag->SetAxisFromKeys(nullptr);
    EXPECT_EQ(drag->axisMode, 0);
    drag->Track(to);
    ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    const C3dVector moved = ManipulationViewPosition(sphere);
    const C2iVector landed = Pixel(moved);
    EXPECT_NEAR(landed.x, to.x, 1);
    EXPECT_NEAR(landed.y, to.y, 1);
    EXPECT_NEAR(C3dVector::Dot(moved - C3dVector(0, 1, 0), normal), 0.0, 1e-6) << "on the drag plane";
    EXPECT_TRUE(ManipulationViewNear(sphere->GetTransform().headerPosition, moved - C3dVector(0, 1, 0), 1e-9));

    Hold(kOption);
    drag->SetAxisFromKeys(nullptr);
    EXPECT_EQ(drag->axisMode, CDragTranslation::kWorldY);
    drag->Track(C2iVector(to.x - 30, to.y));
    ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    const C3dVector up = ManipulationViewPosition(sphere);
    EXPECT_GT(up.y, moved.y + 0.1) << "left is up";
    EXPECT_NEAR(up.x, moved.x, 1e-9);
    EXPECT_NEAR(up.z, moved.z, 1e-9);
    ReleaseKeys();

    Hold(kControl);
    drag->SetAxisFromKeys(nullptr);
    EXPECT_EQ(drag->axisMode, CDragTranslation::kWorldZ);
    drag->Track(C2iVector(to.x - 30, to.y + 40));
    ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(sphere), up, 1e-9)) << "no horizontal motion, no move";
    ReleaseKeys();
    EndEdit();

    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(sphere->GetTransform().mainMatrix, start);
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(sphere), up, 1e-9));
}

// Caps Lock moves in half units: motions that stay below 0.5 on every axis leave the object and
// its anchor where they are, so a later motion moves it the whole way from the anchor.
TEST_F(ManipulationViewTest, CapsLockHoldsSmallStepsUntilTheyAddUp)
{
    C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));
    ASSERT_NE(sphere, nullptr);
    Select({sphere});
    BeginEdit();
    auto drag = StartDrag(sphere);
    const C3dVector grabbed = drag->anchor;
    const C2iVector from = drag->currentMouse;
    // The plane distance of a pixel at the object's depth, from a scratch drag.
    CDragTranslation probe(&View(), grabbed, from, drag->planeNormal);
    probe.keySource = nullptr;
    probe.Track(C2iVector(from.x + 10, from.y));
    const double perPixel = probe.step.Length() / 10.0;
    ASSERT_GT(perPixel, 0.0);
    const int32_t small = int32_t(0.3 / perPixel);
    ASSERT_GE(small, 1);

    ToggleCapsLock();
    drag->Track(C2iVector(from.x + small, from.y));
    ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    EXPECT_EQ(ManipulationViewPosition(sphere), C3dVector(0, 1, 0));
    EXPECT_EQ(drag->anchor, grabbed);

    const C2iVector far(from.x + int32_t(1.6 / perPixel), from.y);
    drag->Track(far);
    ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    ToggleCapsLock();
    const C2iVector landed = Pixel(ManipulationViewPosition(sphere));
    EXPECT_NEAR(landed.x, far.x, 1);
    EXPECT_NEAR(landed.y, far.y, 1);
    EndEdit();
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(ManipulationViewPosition(sphere), C3dVector(0, 1, 0));
}

// A follower of a path moves along it: 100 pixels to the right advance its parameter by 0.5.
TEST_F(ManipulationViewTest, APathFollowerIsDraggedAlongItsPath)
{
    C3dPath* path = nullptr;
    ASSERT_EQ(NewEntityInDatabase(path, Document().Database()), kNoErr);
    for (double x : {0.0, 4.0, 8.0, 12.0})
        ASSERT_EQ(path->SetVertex(CPathVertex{C3dVector(x, 0, 0)}, -1), kNoErr);
    C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));
    ASSERT_NE(sphere, nullptr);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, sphere, true);
    ASSERT_EQ(sphere->LinkToParent(path, true, true), kNoErr);
    ASSERT_TRUE(sphere->FollowsPath());
    const float before = sphere->PathParameter();
    Select({sphere});
    BeginEdit();
    auto drag = StartDrag(sphere);
    const C2iVector from = drag->currentMouse;
    for (int32_t step = 1; step <= 4; ++step) {
        drag->Track(C2iVector(from.x + 25 * step, from.y + 3 * step));
        ASSERT_EQ(drag->ApplyToAll(false), kNoErr);
    }
    EXPECT_NEAR(sphere->PathParameter(), before + 0.5f, 1e-5);
    EXPECT_NEAR(sphere->GetTransform().headerPosition.x, 0.005 * 25, 1e-6);
    EXPECT_EQ(sphere->GetTransform().headerPosition.y, 0.0);
    C3dVector onPath;
    ASSERT_EQ(path->PositionAt(sphere->PathParameter(), onPath), kNoErr);
    EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(sphere), onPath, 1e-9));
    EndEdit();
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(sphere->PathParameter(), before);
}

// The reposition button's move: along an axis of a set, in whole half sizes with Shift; in
// object space a table longer than the selection the totals were made for is refused.
TEST_F(ManipulationViewTest, SmartStepsMoveInHalfSizesAndStayInsideTheirTotals)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));  // 2 units on each side
    ASSERT_NE(cube, nullptr);
    Select({cube});
    BeginEdit();
    const struct {
        float amount;
        double x;
    } cases[] = {{0.9f, 0.0}, {1.0f, 1.0}, {2.7f, 2.0}, {-1.2f, -1.0}};
    for (const auto& c : cases) {
        CSmartTranslation move(&Document().SelectionTable(), &View(), CSmartTranslation::kWorldSpace, 0, c.amount);
        move.halfSizeSteps = true;
        Attach(move);
        ASSERT_EQ(move.ApplyToAll(false), kNoErr);
        EXPECT_NEAR(ManipulationViewPosition(cube).x, c.x, 1e-9) << c.amount;
        ASSERT_EQ(cube->PlaceAtWorldPosition(C3dVector(0, 1, 0), false, false), kNoErr);
    }

    C3dObject* other = Create("sphere", C3dVector(5, 1, 0));
    ASSERT_NE(other, nullptr);
    AddToEdit(other);  // two entries, but totals for one object
    Select({cube});
    CSmartTranslation along(&Document().SelectionTable(), &View(), CSmartTranslation::kObjectSpace, 1, 2.0f);
    Attach(along);
    EXPECT_EQ(along.ApplyToAll(false), kErrNotFound);
    EXPECT_NEAR(ManipulationViewPosition(cube).y, 3.0, 1e-9) << "the first entry moved up its own Y";
    EXPECT_EQ(ManipulationViewPosition(other), C3dVector(5, 1, 0));
    CSmartTranslation nowhere(&Document().SelectionTable(), &View(), 3, 0, 1.0f);
    Attach(nowhere);
    EXPECT_EQ(nowhere.ApplyToAll(false), kErrGeneric);
    EndEdit();
}

// Snapping to the 2-unit grid by the centre (mode 1), by the centre on every axis (9), and onto
// the ground (10), from above and below.
TEST_F(ManipulationViewTest, SnappingPutsObjectsOnTheGridAndTheGround)
{
    C3dObject* sphere = Create("sphere", C3dVector(0, 1, 0));  // radius 1
    ASSERT_NE(sphere, nullptr);
    Select({sphere});
    struct SCase {
        int32_t mode;
        C3dVector centre, expected;
    };
    const SCase cases[] = {
        {CSnapToPosition::kCentreX, C3dVector(3.0, 1, 0), C3dVector(4.0, 1, 0)},
        {CSnapToPosition::kCentreX, C3dVector(-3.0, 1, 0), C3dVector(-4.0, 1, 0)},
        {CSnapToPosition::kCentreX, C3dVector(0.99, 1, 0), C3dVector(0.0, 1, 0)},
        {CSnapToPosition::kCentreX, C3dVector(2.00005, 1, 0), C3dVector(2.00005, 1, 0)},
        {CSnapToPosition::kMinX, C3dVector(2.5, 1, 0), C3dVector(3.0, 1, 0)},  // minimum 1.5 to 2
        {CSnapToPosition::kCentre, C3dVector(1.5, 2.0, -0.5), C3dVector(2.0, 2.0, 0.0)},
        {CSnapToPosition::kOnGround, C3dVector(3, 5.5, 1), C3dVector(3, 1, 1)},
        {CSnapToPosition::kOnGround, C3dVector(3, -4, 1), C3dVector(3, 1, 1)},
        {CSnapToPosition::kAtOrigin, C3dVector(3, -4, 1), C3dVector(0, 0, 0)},
    };
    for (const SCase& c : cases) {
        ASSERT_EQ(sphere->PlaceAtWorldPosition(c.centre, false, false), kNoErr);
        BeginEdit();
        CSnapToPosition snap(c.mode);
        Attach(snap);
        ASSERT_EQ(snap.ApplyToAll(false), kNoErr);
        EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(sphere), c.expected, 1e-9))
            << c.mode << " " << c.centre << " gives " << ManipulationViewPosition(sphere);
        EndEdit();
        EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
        EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(sphere), c.centre, 1e-12)) << c.mode;
    }
}

// Aligning: a locked object says where the others go and does not move; one object alone does
// nothing; without locks the centres meet at the centre of all the bounds.
TEST_F(ManipulationViewTest, AligningFollowsTheLockedObjectOrTheUnionOfAll)
{
    C3dObject* a = Create("sphere", C3dVector(0, 3, 0));
    C3dObject* b = Create("cube", C3dVector(4, -2, 1));
    C3dObject* c = Create("sphere", C3dVector(-6, 7, 2));
    ASSERT_TRUE(a && b && c);
    C3dObject::SetObjectFlags(C3dObject::kLockBit, b, true);
    Select({a, b, c});
    BeginEdit();
    CAlign bottom;
    bottom.mode = CAlign::kBottom;
    Attach(bottom);
    ASSERT_EQ(bottom.ApplyToAll(false), kNoErr);
    EXPECT_DOUBLE_EQ(a->WorldBounds().min.y, -3.0);
    EXPECT_DOUBLE_EQ(c->WorldBounds().min.y, -3.0);
    EXPECT_EQ(ManipulationViewPosition(b), C3dVector(4, -2, 1));
    EXPECT_EQ(ManipulationViewPosition(c).x, -6.0);
    EndEdit();
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(ManipulationViewPosition(a), C3dVector(0, 3, 0));
    EXPECT_EQ(ManipulationViewPosition(c), C3dVector(-6, 7, 2));

    C3dObject::SetObjectFlags(C3dObject::kLockBit, b, false);
    Select({a});
    BeginEdit();
    CAlign alone;
    alone.mode = CAlign::kCentreX;
    Attach(alone);
    EXPECT_EQ(alone.ApplyToAll(false), kNoErr);
    EXPECT_EQ(ManipulationViewPosition(a), C3dVector(0, 3, 0));

    Select({a, b, c});
    BeginEdit();
    CAlign centre;
    centre.mode = CAlign::kCentreX;
    Attach(centre);
    ASSERT_EQ(centre.ApplyToAll(false), kNoErr);
    // The union runs from x = -7 to x = 5.
    for (C3dObject* o : {a, b, c})
        EXPECT_DOUBLE_EQ(ManipulationViewPosition(o).x, -1.0);
    EndEdit();
}

// Scaling by the maximum-x face of a 2-unit cube: the opposite face stays, or with Option the
// origin, or with Command the dragged face; factors that would collapse the cube are raised to
// its limits, and flat discs skip those limits but not the final clamp of the scale parts.
TEST_F(ManipulationViewTest, ScalingKeepsItsPivotAndItsLimits)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    struct SCase {
        std::vector<EKey> keys;
        int32_t type;
        C3dVector factors;
        double minX, maxX, sizeY;
    };
    const SCase cases[] = {
        {{}, 1, C3dVector(2, 2, 2), -1.0, 3.0, 2.0},
        {{kOption}, 1, C3dVector(2, 2, 2), -2.0, 2.0, 2.0},
        {{kControl}, 1, C3dVector(2, 2, 2), -3.0, 1.0, 2.0},
        {{}, 1, C3dVector(0, 1, 1), -1.0, -1.0 + 0.00001, 2.0},
        {{}, 14, C3dVector(0, 0, 0), -0.000005, 0.000005, 0.00001},
        {{}, 14, C3dVector(3, 3, 3), -3.0, 3.0, 6.0},
    };
    for (const SCase& c : cases) {
        BeginEdit();
        CScale scale;
        Attach(scale);
        ASSERT_EQ(scale.Setup(edit_->objects, c.type, CScale::kWorldSpace, nullptr), kNoErr);
        for (EKey key : c.keys)
            Hold(key);
        scale.factors = c.factors;
        ASSERT_EQ(scale.ApplyToAll(false), kNoErr);
        ReleaseKeys();
        const SBoundingBox& box = cube->WorldBounds();
        EXPECT_NEAR(box.min.x, c.minX, 1e-9) << c.type << " " << c.factors;
        EXPECT_NEAR(box.max.x, c.maxX, 1e-9) << c.type << " " << c.factors;
        EXPECT_NEAR(box.max.y - box.min.y, c.sizeY, 1e-9) << c.type << " " << c.factors;
        EndEdit();
        EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
        EXPECT_NEAR(cube->WorldBounds().max.x, 1.0, 1e-12);
    }

    C3dObject* disc = Create("2d Hdisk", C3dVector(0, 0, 5));
    ASSERT_NE(disc, nullptr);
    Select({disc});
    for (const double factor : {1e-12, 1e12}) {
        BeginEdit();
        CScale scale;
        Attach(scale);
        ASSERT_EQ(scale.Setup(edit_->objects, 1, CScale::kWorldSpace, nullptr), kNoErr);
        scale.factors = C3dVector(factor, 1, 1);
        ASSERT_EQ(scale.ApplyToAll(false), kNoErr);
        STransformComponents parts;
        disc->FrameMatrix().Decompose(parts);
        EXPECT_NEAR(parts.Scale.x, factor < 1 ? CScale::kMinScalePart : CScale::kMaxSize, 1e-12) << factor;
        EndEdit();
        EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    }
}

// A rotated box grows along its own edges in object space, while the same factors along the
// world axes shear it.
TEST_F(ManipulationViewTest, ObjectSpaceScalingFollowsTheObjectsEdges)
{
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    BeginEdit();
    CRotation turn;
    turn.axisSelector = -2;
    turn.angle = std::numbers::pi / 4;
    Attach(turn);
    ASSERT_EQ(turn.ApplyToAll(false), kNoErr);
    EndEdit();
    for (const int32_t space : {CScale::kObjectSpace, CScale::kWorldSpace}) {
        BeginEdit();
        CScale scale;
        Attach(scale);
        ASSERT_EQ(scale.Setup(edit_->objects, 14, space, nullptr), kNoErr);
        scale.factors = C3dVector(2, 1, 1);
        scale.mode &= ~CScale::kUniformHandle;
        ASSERT_EQ(scale.ApplyToAll(false), kNoErr);
        STransformComponents parts;
        cube->FrameMatrix().Decompose(parts);
        const bool sheared = std::fabs(parts.ShearYX) + std::fabs(parts.ShearZX) + std::fabs(parts.ShearZY) > 1e-6;
        EXPECT_EQ(sheared, space == CScale::kWorldSpace) << space << ": " << parts;
        EndEdit();
        EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    }
}

// A turn about the object's own Y axis as it was when the gesture began, however the earlier
// steps of the gesture turned it; the undo takes the whole gesture back.
TEST_F(ManipulationViewTest, TurnsAreAboutTheAxesTheObjectHadAtTheStart)
{
    C3dObject* cube = Create("cube", C3dVector(3, 1, -2));
    ASSERT_NE(cube, nullptr);
    Select({cube});
    const C34Matrix start = cube->GetTransform().mainMatrix;
    BeginEdit();
    CRotation tilt;
    tilt.axisSelector = -3;
    tilt.angle = 0.4;
    Attach(tilt);
    ASSERT_EQ(tilt.ApplyToAll(false), kNoErr);
    EndEdit();
    const C34Matrix tilted = cube->FrameMatrix();

    BeginEdit();
    CRotation turn;
    turn.axisSelector = -2;
    Attach(turn);
    for (const double angle : {0.3, 1.1, std::numbers::pi / 2}) {
        turn.angle = angle;
        ASSERT_EQ(turn.ApplyToAll(false), kNoErr);
    }
    const C34Matrix& now = cube->FrameMatrix();
    const C3dVector y0(tilted.m[1][0], tilted.m[1][1], tilted.m[1][2]);
    const C3dVector x0(tilted.m[0][0], tilted.m[0][1], tilted.m[0][2]);
    const C3dVector z0(tilted.m[2][0], tilted.m[2][1], tilted.m[2][2]);
    EXPECT_TRUE(ManipulationViewNear(C3dVector(now.m[1][0], now.m[1][1], now.m[1][2]), y0, 1e-9));
    // A quarter turn takes the X axis onto the Z axis or its reverse.
    const C3dVector x1(now.m[0][0], now.m[0][1], now.m[0][2]);
    EXPECT_NEAR(std::fabs(C3dVector::Dot(x1, z0)), 1.0, 1e-9) << x1;
    EXPECT_EQ(ManipulationViewPosition(cube), C3dVector(3, 1, -2)) << "it turns about its position";
    EndEdit();
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(cube->FrameMatrix(), tilted);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(cube->GetTransform().mainMatrix, start);
}

// Set to unity under a parent scaled by 2 and turned: the child stays where it is, unscaled and
// axis-aligned in the world.
TEST_F(ManipulationViewTest, SetToUnityCancelsTheParentsTurnAndScale)
{
    C3dObject* parent = Create("cube", C3dVector(1, 1, 1));
    C3dObject* child = Create("sphere", C3dVector(4, 2, 0));
    ASSERT_TRUE(parent && child);
    ASSERT_EQ(child->LinkToParent(parent, true, false), kNoErr);
    C34Matrix frame;
    frame.RotateY(0.7);
    frame.ScaleColumns(2, 2, 2);
    frame.m[3][0] = frame.m[3][1] = frame.m[3][2] = 1.0;
    parent->SetFrameMatrix(frame);
    const C3dVector where = ManipulationViewPosition(child);
    Select({child});
    BeginEdit();
    CSetToUnity unity;
    Attach(unity);
    ASSERT_EQ(unity.ApplyToAll(false), kNoErr);
    const C34Matrix& f = child->FrameMatrix();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(f.m[r][k], r == k ? 1.0 : 0.0, 1e-9) << r << k;
    EXPECT_TRUE(ManipulationViewNear(ManipulationViewPosition(child), where, 1e-9));
    EXPECT_EQ(child->PendingKeyFlags(), 0x38u);
    EndEdit();
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_FALSE(std::fabs(child->FrameMatrix().m[0][0] - 1.0) < 1e-6);
}
