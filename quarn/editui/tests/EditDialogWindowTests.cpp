// The torus and mesh edit dialogs built from the compiled edittori.dat and editpoly.dat: values
// typed and dragged in the torus dialog reach the selected tori as one undoable step, the
// preview draws the torus, the numeric field's procedures set the pointer; the mesh dialog
// smooths and unsmooths its selection, keeps the slider for differing angles, leaves mixed
// solid marks alone and tracks its slider. On a real X server clicks on the torus dialog's "ok"
// and "cancel" close it. Under a virtual X server both dialogs are shown and photographed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/editui/EditHierarchy.h"
#include "quarn/editui/EditPoly.h"
#include "quarn/editui/EditTori.h"
#include "quarn/edit/TorusAction.h"
#include "quarn/files/MeshExportLoop.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/edit/tests/DialogTestSupport.h"
#include "ui/tests/ElementHeartbeats.h"
#include "ui/tests/HeadlessMonitor.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

std::string EditDialogDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

C3dAnimBase* EditDialogTestMaterial()
{
    return new CTestMaterial;
}

// A torus dialog whose keys, pointer and beep are scripted: the pointer sits at the press
// point, then follows a list of positions while the button is down.
class CScriptedEditTori : public CEditTori {
public:
    using CEditTori::CEditTori;
    void Script(const C2iVector& press, std::vector<C2iVector> track)
    {
        pointer = press;
        track_ = std::move(track);
        next_ = 0;
    }
    bool KeyHeld(EToriKey key) const override { return keys.count(key) != 0; }
    C2iVector PointerLocation() const override { return pointer; }
    bool TrackPointer(C2iVector& out) override
    {
        if (next_ >= track_.size())
            return false;
        out = pointer = track_[next_++];
        spinSeenWhileDragging = spinSeenWhileDragging || sSpinning;
        return true;
    }
    void MovePointer(const C2iVector& to) override { pointer = to; }
    void HidePointer(bool hide) override { hidden = hide; }
    void Beep() override { ++beeps; }

    std::set<EToriKey> keys;
    C2iVector pointer;
    bool hidden = false;
    bool spinSeenWhileDragging = false;
    int beeps = 0;

private:
    std::vector<C2iVector> track_;
    size_t next_ = 0;
};

class CScriptedEditPoly : public CEditPoly {
public:
    using CEditPoly::CEditPoly;
    bool OptionHeld() const override { return option; }
    C2iVector PointerLocation() const override { return pointer; }
    bool TrackPointer(C2iVector& out) override
    {
        if (next_ >= track.size())
            return false;
        out = pointer = track[next_++];
        return true;
    }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->MsgType() == CUIMessage::kUIMsgTrack)
            sliderValues.push_back(message->Par2());
        if (message && message->NameEqual("update status"))
            ++statusUpdates;
        return CEditPoly::DispatchUIMessage(message);
    }

    bool option = false;
    C2iVector pointer;
    std::vector<C2iVector> track;
    std::vector<int32_t> sliderValues;
    int statusUpdates = 0;

private:
    size_t next_ = 0;
};

class EditDialogWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(EditDialogDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &EditDialogTestMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        ASSERT_EQ(InitStaticGeometry(), kNoErr);
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), kNoErr);
        CEditTori::sSpaceMode = CEditTori::sLastSpaceState = CEditTori::sSpinning = false;
    }
    void TearDown() override
    {
        tori_.reset();
        for (auto& t : tori)
            t.reset();
        poly_.reset();
        function_.reset();
        document_.reset();
        FreeStaticGeometry();
        C3dObject::sMaterialCreator = nullptr;
        toriEnv_.reset();
        polyEnv_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    static std::unique_ptr<CResourceEnv> OpenEnv(const char* name)
    {
        return OpenUiResourceFile(EditDialogDataPath(name));
    }
    // The objects become the document's selection, in order.
    void Select(std::initializer_list<C3dObject*> objects)
    {
        C3dObjectTable& list = *document_->Selection().list;
        (void)list.RemoveAll();
        for (C3dObject* o : objects) {
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
            ASSERT_TRUE(list.Grow(o, 1));
        }
    }
    void MakeTori()
    {
        toriEnv_ = OpenEnv("edittori");
        ASSERT_TRUE(toriEnv_->IsValid());
        CScriptedEditTori* made = nullptr;
        ASSERT_EQ(CreateEditDialog(made, function_.get(), toriEnv_.get()), kNoErr);
        tori_.reset(made);
    }
    void MakePoly()
    {
        poly_.reset();  // a dialog goes before the file it was built from
        polyEnv_ = OpenEnv("editpoly");
        ASSERT_TRUE(polyEnv_->IsValid());
        CScriptedEditPoly* made = nullptr;
        ASSERT_EQ(CreateEditDialog(made, function_.get(), polyEnv_.get()), kNoErr);
        poly_.reset(made);
        ASSERT_EQ(poly_->Setup(), kNoErr);
        poly_->document = document_.get();
        poly_->BeginModal(false);
    }
    // Three tori of differing radii, the first (R 3, r 1) the one the dialog reads.
    void OpenOnThreeTori()
    {
        const double radii[3][2] = {{3, 1}, {2, 0.5}, {5, 2}};
        // Made once the material creator is in place, so that they are valid scene objects.
        for (int i = 0; i < 3; ++i) {
            tori[i] = std::make_unique<C3dTorus>();
            ASSERT_TRUE(tori[i]->IsValid());
            tori[i]->SetMajorRadius(radii[i][0]);
            tori[i]->SetMinorRadius(radii[i][1]);
        }
        Select({tori[0].get(), tori[1].get(), tori[2].get()});
        if (!tori_)
            MakeTori();
        ASSERT_EQ(tori_->OpenForDocument(document_.get()), kNoErr);
    }
    int32_t Send(CUIHostCanvas& dialog, const char* name, CUIMessage::EUIMsgType kind = CUIMessage::kUIMsgNotify)
    {
        CUIMessage message(kind, name, "", "", CUIMessage::kMsgLocal);
        return dialog.DispatchUIMessage(&message);
    }
    // Types a number into the torus dialog's field.
    int32_t Type(float value)
    {
        (void)CTextEdit::SetNumber(tori_->radiusField, value);
        return Send(*tori_, "text radius");
    }
    // A floor and a wall meeting at a right angle, with the solid mark and angle given.
    static void Corner(C3dTriangleMesh& m, double angle, bool solid)
    {
        ASSERT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
        ASSERT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(0, 1, 0), C3dVector(1, 0, 0)), 0);
        m.ComputeBounds();
        m.MarkChanged();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
        m.SetSmoothingAngle(angle);
        C3dObject::SetAttributeFlag(C3dObject::kSolid, &m, solid);
    }

    std::unique_ptr<CResourceEnv> toriEnv_, polyEnv_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<C3dTorus> tori[3];
    std::unique_ptr<CScriptedEditTori> tori_;
    std::unique_ptr<CScriptedEditPoly> poly_;
    bool stubMonitor_ = true;
};

} // namespace

TEST_F(EditDialogWindowTest, TypedToriValuesAreClampedWithABeepAndShown)
{
    OpenOnThreeTori();
    EXPECT_EQ(tori_->values.tubeValue, 256);
    EXPECT_EQ(tori_->values.outerValue, 1024);
    struct Case {
        bool space;
        float typed;
        float shown;
        int beeps;
        double ring, tube;
    };
    // Each case starts from R 3, r 1 (outer value 1024).
    const Case cases[] = {
        {true, 5000, 4000, 1, 4000.0 / 256, 1},  // the ring's highest value
        {false, 0, 1, 1, 4 - 1.0 / 256, 1.0 / 256},
        {false, 5000, 1024, 1, 0, 4},              // the tube at most the outer radius
        {false, 512, 512, 0, 2, 2},                // the outer radius stays
        {true, 1024, 1024, 0, 4, 1},               // the tube stays
    };
    for (const Case& c : cases) {
        tori_->values.Initialise(3, 1);
        tori_->beeps = 0;
        CEditTori::sSpaceMode = c.space;
        EXPECT_EQ(Type(c.typed), kStatusHandled);
        EXPECT_EQ(tori_->radiusField->GetNumber(), c.shown) << c.typed;
        EXPECT_EQ(tori_->beeps, c.beeps) << c.typed;
        EXPECT_DOUBLE_EQ(tori_->values.ring, c.ring) << c.typed;
        EXPECT_DOUBLE_EQ(tori_->values.tube, c.tube) << c.typed;
        // The preview follows the dialog.
        EXPECT_DOUBLE_EQ(tori_->previewTorus->RingRadius(), c.ring) << c.typed;
    }
    CEditTori::sSpaceMode = false;
}

TEST_F(EditDialogWindowTest, OkPostsOneUndoableStepForEveryToriAndCancelChangesNothing)
{
    OpenOnThreeTori();
    ASSERT_EQ(Send(*tori_, "cancel"), kStatusHandled);
    EXPECT_EQ(document_->UndoManager().LastAction(), nullptr);
    EXPECT_EQ(tori[1]->TubeRadius(), 0.5);

    // Only the tube is typed (512 = 2 units, the ring becomes 2 to keep the outer radius 4).
    ASSERT_EQ(tori_->OpenForDocument(document_.get()), kNoErr);
    ASSERT_EQ(Type(512), kStatusHandled);
    ASSERT_EQ(Send(*tori_, "ok"), kStatusHandled);
    EXPECT_FALSE(tori_->Visible());
    for (auto& t : tori) {
        EXPECT_EQ(t->TubeRadius(), 2.0);
        EXPECT_EQ(t->RingRadius(), 2.0);
    }
    auto* action = dynamic_cast<CTorusAction*>(document_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Count(), 3u);
    int posted = 0;
    for (int32_t i = 0; i < CUndoManager::kRingSize; ++i)
        posted += document_->UndoManager().Slot(i) != nullptr;
    EXPECT_EQ(posted, 1) << "one action for the three tori";
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_EQ(tori[0]->RingRadius(), 3.0);
    EXPECT_EQ(tori[1]->TubeRadius(), 0.5);
    EXPECT_EQ(tori[2]->RingRadius(), 5.0);

    // Opening again with nothing changed posts nothing.
    ASSERT_EQ(tori_->OpenForDocument(document_.get()), kNoErr);
    ASSERT_EQ(Send(*tori_, "ok"), kStatusHandled);
    EXPECT_EQ(document_->UndoManager().LastAction(), action);
}

TEST_F(EditDialogWindowTest, WithoutASelectedTorusLoadingKeepsTheValuesAndApplyingPostsNothing)
{
    OpenOnThreeTori();
    ASSERT_EQ(Type(512), kStatusHandled);
    const double ring = tori_->values.ring, tube = tori_->values.tube;
    Select({});
    ASSERT_EQ(tori_->LoadRadii(), kNoErr);
    EXPECT_EQ(tori_->values.ring, ring);
    EXPECT_EQ(tori_->values.tube, tube);
    tori_->values.Initialise(6.0, 1.0);
    ASSERT_EQ(tori_->RadiiTransfer(false), kNoErr);
    EXPECT_EQ(document_->UndoManager().LastAction(), nullptr);
}

TEST_F(EditDialogWindowTest, InAnimationModeOkKeysOnlyTheChangedRadius)
{
    document_->SetAutoKey(true);
    OpenOnThreeTori();
    CEditTori::sSpaceMode = true;
    ASSERT_EQ(Type(1024), kStatusHandled);  // the ring only
    CEditTori::sSpaceMode = false;
    ASSERT_EQ(Send(*tori_, "ok"), kStatusHandled);
    const w3dCTimelineList& list = tori[1]->Timelines();
    ASSERT_TRUE(list.HasTimeline(C3dTorus::kRingChannel));
    EXPECT_EQ(list.Timeline(C3dTorus::kRingChannel)->KeyCount(), 1u);
    EXPECT_TRUE(!list.HasTimeline(C3dTorus::kTubeChannel) || list.Timeline(C3dTorus::kTubeChannel)->KeyCount() == 0);
    EXPECT_EQ(tori[1]->TubeRadius(), 0.5) << "each torus keeps its own tube";
    EXPECT_EQ(tori[1]->RingRadius(), 4.0);
}

TEST_F(EditDialogWindowTest, ALayoutMissingFromTheFileFailsTheSetUp)
{
    CResourceEnv* system = CAppl::Appl()->ResEnv();
    CEditTori toriDialog(function_.get(), system);
    EXPECT_NE(toriDialog.Setup(), kNoErr);
    CEditPoly polyDialog(function_.get(), system);
    EXPECT_NE(polyDialog.Setup(), kNoErr);
}

TEST_F(EditDialogWindowTest, SpaceShowsTheRingAndDraggingMovesTheEditedRadius)
{
    OpenOnThreeTori();
    tori_->keys = {CEditTori::kKeySpace};
    EXPECT_EQ(tori_->Heartbeat(), kNoErr);
    EXPECT_EQ(tori_->radiusField->GetNumber(), 768.0f);
    tori_->keys.clear();
    EXPECT_EQ(tori_->Heartbeat(), kNoErr);
    EXPECT_EQ(tori_->radiusField->GetNumber(), 256.0f);

    // Each pass the pointer goes back to the start; the sideways pixels add up.
    tori_->Script(C2iVector(100, 100), {C2iVector(110, 100), C2iVector(105, 140), C2iVector(100, 100)});
    ASSERT_EQ(tori_->PreviewMouseDown(), kNoErr);
    EXPECT_EQ(tori_->values.tubeValue, 271);
    EXPECT_EQ(tori_->radiusField->GetNumber(), 271.0f);
    EXPECT_EQ(tori_->pointer, C2iVector(100, 100));
    EXPECT_FALSE(tori_->hidden);
    EXPECT_DOUBLE_EQ(tori_->values.outer, 4.0);

    // A drag far beyond the range stops at its end: the ring at 4000 in Space mode.
    CEditTori::sSpaceMode = true;
    tori_->Script(C2iVector(0, 0), {C2iVector(5000, 0)});
    ASSERT_EQ(tori_->PreviewMouseDown(), kNoErr);
    EXPECT_EQ(tori_->values.ringValue, 4000);
    CEditTori::sSpaceMode = false;
}

TEST_F(EditDialogWindowTest, CapsLockSpinsThePreviewAndAControlDragTurnsItWithoutSpinning)
{
    OpenOnThreeTori();
    C3dVector before, after;
    GetObjectEulerAngles(*tori_->previewTorus, before);
    tori_->keys = {CEditTori::kKeyCapsLock};
    ASSERT_EQ(tori_->Heartbeat(), kNoErr);
    GetObjectEulerAngles(*tori_->previewTorus, after);
    EXPECT_NEAR(after.y - before.y, CEditTori::kSpinStep, 1e-9);
    EXPECT_NEAR(after.x, before.x, 1e-9);

    tori_->keys = {CEditTori::kKeyCapsLock, CEditTori::kKeyControl};
    const C34Matrix was = tori_->previewTorus->GetTransform().mainMatrix;
    tori_->Script(C2iVector(50, 50), {C2iVector(60, 50)});
    ASSERT_EQ(tori_->PreviewMouseDown(), kNoErr);
    EXPECT_FALSE(tori_->spinSeenWhileDragging);
    EXPECT_TRUE(CEditTori::sSpinning);
    EXPECT_NE(tori_->previewTorus->GetTransform().mainMatrix, was);
    EXPECT_EQ(tori_->values.tubeValue, 256) << "a turn changes no radius";
}

TEST_F(EditDialogWindowTest, ThePreviewDrawsTheTorusOverTheWell)
{
    OpenOnThreeTori();
    ASSERT_EQ(tori_->UpdatePreview(), kNoErr);
    CImNavigator nav(tori_->previewImage);
    ASSERT_TRUE(nav.IsValid());
    const uint32_t well = nav.AtAbs(100, 2)->Get();
    int lit = 0, litCentre = 0;
    for (int32_t y = 0; y < nav.TotalY(); ++y)
        for (int32_t x = 0; x < nav.TotalX(); ++x) {
            const bool on = nav.AtAbs(x, y)->Get() != well;
            lit += on;
            litCentre += on && std::abs(x - 100) < 20 && std::abs(y - 100) < 20;
        }
    EXPECT_GT(lit, 2000) << "the wire-frame of the torus";
    EXPECT_LT(litCentre, lit / 20) << "the hole in the middle stays dark";
    EXPECT_EQ(tori_->torusElement->Image(), tori_->previewImage);
}

TEST_F(EditDialogWindowTest, TheRadiusFieldSetsThePointerOnlyWithTheFocus)
{
    OpenOnThreeTori();
    CElement* field = tori_->radiusText;
    (void)tori_->radiusField->SetFocus(false);
    (void)CCursor::SetCursor(7);
    EXPECT_EQ(CEditTori::TextFieldTrackProc(field, C2iVector(5, 5)), kNoErr);
    EXPECT_EQ(CCursor::LastCursorId(), 7) << "no focus: the pointer stays";

    CElement* hit = nullptr;
    CPlatformData event;
    EXPECT_EQ(CEditTori::TextFieldMouseDownProc(field, hit, C2iVector(5, 5), event), kNoErr);
    EXPECT_EQ(hit, field);
    EXPECT_TRUE(tori_->radiusField->IsFocused());
    EXPECT_EQ(CEditTori::TextFieldTrackProc(field, C2iVector(5, 5)), kStatusHandled);
    EXPECT_EQ(CCursor::LastCursorId(), int32_t(CCursor::kIBeam));
    EXPECT_EQ(CEditTori::TextFieldTrackProc(field, C2iVector(-1, 5)), kNoErr);
    EXPECT_EQ(CCursor::LastCursorId(), int32_t(CCursor::kArrow));
}

// Each dialog's heartbeat procedure takes the window's place in the application's chain: the
// elements' own heartbeat procedures (the radius field's pointer among them) must still run.
TEST_F(EditDialogWindowTest, TheApplicationsHeartbeatStillReachesTheDialogsElements)
{
    OpenOnThreeTori();
    MakePoly();
    const std::pair<CUIHostCanvas*, CElement*> dialogs[] = {{tori_.get(), tori_->torusElement},
                                                            {poly_.get(), poly_->sliderElement}};
    for (const auto& [dialog, element] : dialogs) {
        ASSERT_NE(element, nullptr);
        EXPECT_GT(ElementHeartbeatsThroughTheApplication(*dialog, *element, 20), 0);
    }
}

TEST_F(EditDialogWindowTest, MeshDialogSmoothsAndUnsmoothsAGroupsMeshesAsOneUndoableStep)
{
    C3dGroup group;
    C3dTriangleMesh a, b, loose;
    Corner(a, 85, false);
    Corner(b, 85, false);
    Corner(loose, 85, false);
    ASSERT_EQ(group.AddChild(&a), kNoErr);
    ASSERT_EQ(group.AddChild(&b), kNoErr);
    MakePoly();
    Select({&group, &loose});
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    EXPECT_EQ(poly_->meshes.Used(), 3u);
    EXPECT_EQ(poly_->meshCount, 3);
    EXPECT_EQ(poly_->faceTotal, 6u);
    EXPECT_STREQ(poly_->StatusLine(), "3 meshes, 6 faces");

    // Smooth at 120 degrees merges the corner's normals; angle 0 smooths like unsmooth.
    poly_->angle = 120;
    ASSERT_EQ(Send(*poly_, "smooth"), kStatusHandled);
    for (C3dTriangleMesh* m : {&a, &b, &loose}) {
        EXPECT_TRUE(m->IsSmoothed());
        EXPECT_EQ(m->SmoothingAngle(), 120.0);
    }
    EXPECT_GT(poly_->statusUpdates, 0);
    EXPECT_STREQ(poly_->StatusLine(), "Done.");
    poly_->angle = 0;
    ASSERT_EQ(Send(*poly_, "smooth"), kStatusHandled);
    EXPECT_FALSE(a.IsSmoothed());
    poly_->angle = 120;
    ASSERT_EQ(Send(*poly_, "smooth"), kStatusHandled);
    ASSERT_EQ(Send(*poly_, "ok"), kStatusHandled);
    auto* action = dynamic_cast<CMeshAction*>(document_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Count(), 3u);
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_FALSE(a.IsSmoothed());
    EXPECT_FALSE(loose.IsSmoothed());
    ASSERT_EQ(action->Redo(), kNoErr);
    EXPECT_TRUE(b.IsSmoothed());

    // Unsmooth with the option key: no progress reaches the status line.
    MakePoly();
    Select({&loose});
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    EXPECT_STREQ(poly_->StatusLine(), "2 faces");
    poly_->option = true;
    ASSERT_EQ(Send(*poly_, "unsmooth"), kStatusHandled);
    EXPECT_FALSE(loose.IsSmoothed());
    EXPECT_EQ(poly_->statusUpdates, 0);
}

TEST_F(EditDialogWindowTest, MeshDialogKeepsTheSliderForDifferingAnglesAndMixedSolidMarks)
{
    C3dTriangleMesh a, b;
    Corner(a, 30, true);
    Corner(b, 60, false);
    MakePoly();
    poly_->angle = 99;
    Select({&a, &b});
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    EXPECT_EQ(poly_->angle, 99) << "differing angles keep the slider";
    EXPECT_EQ(poly_->solidState, CEditPoly::kSolidMixed);
    ASSERT_EQ(Send(*poly_, "unsmooth"), kStatusHandled);
    ASSERT_EQ(Send(*poly_, "ok"), kStatusHandled);
    EXPECT_EQ(document_->UndoManager().LastAction(), nullptr) << "mixed: nothing recorded";
    EXPECT_TRUE(a.AttributeFlags() & C3dObject::kSolid);
    EXPECT_FALSE(b.AttributeFlags() & C3dObject::kSolid);

    // Agreeing angles set the slider (rounded); "check solid" turns none into all.
    b.SetSmoothingAngle(30.4);
    a.SetSmoothingAngle(30.4);
    C3dObject::SetAttributeFlag(C3dObject::kSolid, &a, false);
    poly_->BeginModal(false);
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    EXPECT_EQ(poly_->angle, 30);
    EXPECT_EQ(poly_->solidState, CEditPoly::kSolidNone);
    ASSERT_EQ(Send(*poly_, "check solid"), kStatusHandled);
    ASSERT_EQ(Send(*poly_, "ok"), kStatusHandled);
    EXPECT_TRUE(a.AttributeFlags() & C3dObject::kSolid);
    EXPECT_TRUE(b.AttributeFlags() & C3dObject::kSolid);
    auto* action = dynamic_cast<CMeshAction*>(document_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_FALSE(b.AttributeFlags() & C3dObject::kSolid);
}

// A plug-in that keeps the part flags and names it is sent.
struct SEditPolyExportCatcher : CMeshExportTarget {
    int32_t BeginExport(const char*, PluginExportRecord&, bool) override { return kNoErr; }
    int32_t ExportObject(PluginExportRecord& record) override
    {
        parts.push_back(record.partFlags);
        return kNoErr;
    }
    int32_t EndExport(PluginExportRecord&, bool) override { return kNoErr; }
    std::vector<int32_t> parts;
};

TEST_F(EditDialogWindowTest, MeshExportSendsTheSelectedMeshesAsParts)
{
    C3dTriangleMesh a, b, c;
    for (C3dTriangleMesh* m : {&a, &b, &c})
        Corner(*m, 85, false);
    MakePoly();
    Select({&a, &b, &c});
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    EXPECT_EQ(Send(*poly_, "MeshExport"), kErrNotFound) << "no plug-in host";
    SEditPolyExportCatcher catcher;
    CEditPoly::sExportTarget = &catcher;
    EXPECT_EQ(Send(*poly_, "MeshExport"), kStatusHandled);
    CEditPoly::sExportTarget = nullptr;
    EXPECT_EQ(catcher.parts, (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(EditDialogWindowTest, MeshSliderTracksVerticalMotionWithinItsRange)
{
    MakePoly();
    const int32_t height = poly_->sliderElement->Location().Height();
    ASSERT_GT(height, 0);
    poly_->angle = 90;
    // Up by a tenth of the height raises the value by 18; small moves add up; the ends clamp.
    const int32_t tenth = height / 10;
    poly_->pointer = C2iVector(5, 100);
    poly_->track = {C2iVector(5, 100 - tenth), C2iVector(5, 100 - tenth), C2iVector(5, 100 + 5 * height)};
    CElement* hit = nullptr;
    CPlatformData event;
    ASSERT_EQ(CEditPoly::SliderTrackProc(poly_->sliderElement, hit, C2iVector(), event), kNoErr);
    const int32_t up = int32_t(std::trunc(double(tenth) * 180 / height));
    ASSERT_EQ(poly_->sliderValues.size(), 3u) << "two moves and the final message";
    EXPECT_EQ(poly_->sliderValues[0], 90 + up);
    EXPECT_EQ(poly_->sliderValues[1], 0);
    EXPECT_EQ(poly_->sliderValues[2], 0);
    EXPECT_EQ(poly_->angle, 0);
    EXPECT_STREQ(poly_->StatusLine(), "Smoothing angle 0 degrees");
}

// Run by CTest under xvfb-run with SDL's X11 driver: both dialogs working on a selection,
// photographed into QUARN_SHOT_DIR.
TEST_F(EditDialogWindowTest, ScreenshotsOfTheEditDialogs)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    // Placed before they are set up, so that the numeric field lands on its element.
    MakeTori();
    ASSERT_TRUE(tori_->MoveTo(C2iVector(40, 30)));
    OpenOnThreeTori();
    ASSERT_EQ(Type(384), kStatusHandled);  // tube 1.5, ring 2.5
    // Turned a little with Caps Lock held, so that the wire-frame shows its depth.
    tori_->keys = {CEditTori::kKeyCapsLock};
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(tori_->Heartbeat(), kNoErr);
    tori_->keys.clear();
    C3dTriangleMesh a, b;
    Corner(a, 60, true);
    Corner(b, 60, true);
    polyEnv_ = OpenEnv("editpoly");
    poly_ = std::make_unique<CScriptedEditPoly>(function_.get(), polyEnv_.get());
    ASSERT_TRUE(poly_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(poly_->Setup(), kNoErr);
    poly_->document = document_.get();
    Select({&a, &b});
    ASSERT_EQ(poly_->OpenForSelection(*document_->Selection().list), kNoErr);
    PhotographDialog(display, *tori_, std::string(dir) + "/edit-tori.png",
                     [this] { ASSERT_EQ(tori_->UpdatePreview(), kNoErr); });
    PhotographDialog(display, *poly_, std::string(dir) + "/edit-poly.png");
    XCloseDisplay(display);
}

namespace {

class EditDialogDesktop : public EditDialogWindowTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (onServer_)
            EditDialogWindowTest::SetUp();
    }
    void TearDown() override
    {
        if (onServer_)
            EditDialogWindowTest::TearDown();
        platform::ResetWindowing();
    }
    POINT Middle(CUIHostCanvas& dialog, const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(dialog.HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(dialog.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
};

} // namespace

TEST_F(EditDialogDesktop, ClicksOnCancelAndOkCloseTheTorusDialog)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenOnThreeTori();
    for (const char* button : {"cancel", "ok"}) {
        ASSERT_TRUE(tori_->Show(true));
        xtest::Pump(300);
        const POINT at = Middle(*tori_, button);
        input_.Click(at.x, at.y);
        xtest::Pump(200);
        EXPECT_FALSE(tori_->Visible()) << button;
        EXPECT_EQ(document_->UndoManager().LastAction(), nullptr) << "nothing was changed";
        EXPECT_EQ(tori[1]->TubeRadius(), 0.5) << button;
        ASSERT_EQ(tori_->OpenForDocument(document_.get()), kNoErr);
    }
}

// The hierarchy dialog opens on its message, set up once, with its list white; the scroll
// buttons keep it open; OK and Cancel close it.
TEST_F(EditDialogDesktop, TheHierarchyDialogOpensOnItsMessageAndClosesOnOkOrCancel)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    auto env = OpenEnv("edithierarchy");
    ASSERT_TRUE(env->IsValid());
    CEditHierarchy* made = nullptr;
    ASSERT_EQ(CreateEditHierarchy(made, function_.get(), env.get()), kNoErr);
    std::unique_ptr<CEditHierarchy> dialog(made);
    CUIMessage open(CUIMessage::kUIMsgNotify, CEditHierarchy::kLayout, nullptr, nullptr, CUIMessage::kMsgLocal);
    ASSERT_EQ(dialog->DispatchUIMessage(&open), 26);
    ASSERT_TRUE(dialog->Visible());
    CImElement* list = dialog->List();
    ASSERT_NE(list, nullptr);
    {
        CImNavigator pixels(list->Image(), nullptr, false, false);
        EXPECT_EQ(pixels.AtAbs(5, 5)->Get(), 0x00FFFFFFu) << "white, alpha clear";
    }
    xtest::Pump(300);
    for (const char* button : {"scroll up", "scroll down"}) {
        const POINT at = Middle(*dialog, button);
        input_.Click(at.x, at.y);
        xtest::Pump(200);
        EXPECT_TRUE(dialog->Visible()) << button;
    }
    for (const char* button : {"cancel", "ok"}) {
        ASSERT_TRUE(dialog->Visible());
        const POINT at = Middle(*dialog, button);
        input_.Click(at.x, at.y);
        xtest::Pump(200);
        EXPECT_FALSE(dialog->Visible()) << button;
        ASSERT_EQ(dialog->DispatchUIMessage(&open), 26) << "open again, set up once";
        xtest::Pump(200);
    }
    dialog.reset();
}

TEST_F(EditDialogDesktop, KeysTypedIntoTheRadiusFieldChangeTheTorus)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    MakeTori();
    ASSERT_TRUE(tori_->MoveTo(C2iVector(40, 30)));
    OpenOnThreeTori();
    ASSERT_TRUE(tori_->Show(true));
    xtest::Pump(300);
    // A double click on the field gives it the keys and selects its number; the typed number
    // takes its place, key by key (an emptied field would show the lowest radius, 1).
    const POINT field = Middle(*tori_, "text radius");
    input_.DoubleClick(field.x, field.y);
    xtest::Pump(150);
    EXPECT_EQ(platform::GetFocus(), tori_->radiusField->Window());
    input_.Type("384");
    xtest::Pump(150);
    EXPECT_STREQ(tori_->radiusField->GetText(), "384");
    // Tube 384/256 of the ring: the preview's torus follows each key.
    EXPECT_EQ(tori_->values.tubeValue, 384);
    EXPECT_DOUBLE_EQ(tori_->previewTorus->RingRadius(), 2.5);
    // "ok" hands the typed radius to every selected torus.
    const POINT ok = Middle(*tori_, "ok");
    input_.Click(ok.x, ok.y);
    xtest::Pump(200);
    EXPECT_FALSE(tori_->Visible());
    EXPECT_DOUBLE_EQ(tori[0]->TubeRadius(), 1.5);
}

// The mesh dialog as a person drives it: the smoothing slider dragged up raises the angle, a
// click on "Smooth" smooths the meshes at it, "Solid" marks them solid, and "ok" keeps it all as
// one undoable action and closes the dialog.
TEST_F(EditDialogDesktop, TheMeshDialogsSliderSmoothAndSolidAnswerTheMouseAndOkKeepsThem)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    C3dTriangleMesh a, b;
    Corner(a, 10, false);
    Corner(b, 10, false);
    polyEnv_ = OpenEnv("editpoly");
    CEditPoly* made = nullptr;
    ASSERT_EQ(CreateEditDialog(made, function_.get(), polyEnv_.get()), kNoErr);
    std::unique_ptr<CEditPoly> poly(made);
    ASSERT_TRUE(poly->MoveTo(C2iVector(60, 40)));
    ASSERT_EQ(poly->Setup(), kNoErr);
    poly->document = document_.get();
    Select({&a, &b});
    ASSERT_EQ(poly->OpenForSelection(*document_->Selection().list), kNoErr);
    OpenEditDialogModal(*poly);
    xtest::Pump(300);
    ASSERT_TRUE(poly->Visible());
    EXPECT_EQ(poly->angle, 10);

    // Half the slider's height up: about 90 degrees more (each step's fraction of a degree is
    // dropped).
    const POINT slider = Middle(*poly, "slider");
    const int32_t height = poly->sliderElement->Location().Height();
    input_.HandDrag(slider.x, slider.y, slider.x, slider.y - height / 2);
    EXPECT_GT(poly->angle, 80);
    EXPECT_LE(poly->angle, 100);
    const int32_t angle = poly->angle;

    for (const char* button : {"smooth", "check solid"}) {
        const POINT at = Middle(*poly, button);
        input_.Click(at.x, at.y);
        xtest::Pump(200);
    }
    for (C3dTriangleMesh* m : {&a, &b}) {
        EXPECT_TRUE(m->IsSmoothed());
        EXPECT_EQ(m->SmoothingAngle(), double(angle));
    }
    const POINT ok = Middle(*poly, "ok");
    input_.Click(ok.x, ok.y);
    EXPECT_TRUE(xtest::PumpUntil([&] { return !poly->Visible(); })) << "\"ok\" closes the dialog";
    EXPECT_TRUE(a.AttributeFlags() & C3dObject::kSolid);
    EXPECT_TRUE(b.AttributeFlags() & C3dObject::kSolid);
    ASSERT_NE(document_->UndoManager().LastAction(), nullptr);
    ASSERT_EQ(document_->UndoManager().Undo(), kNoErr);
    EXPECT_FALSE(a.IsSmoothed());
    EXPECT_FALSE(b.AttributeFlags() & C3dObject::kSolid);
}
