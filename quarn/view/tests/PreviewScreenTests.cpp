/*
 * Checks the walk that RenderPreviewObjects makes over the current document's objects, building
 * and drawing a preview of each. Test objects append every build and draw to one shared string, so
 * a whole pass, with its order, skips and progress steps, is compared as a single text. The
 * fixture points the global document, screen and text loader at its own and restores or clears
 * them afterwards. The last test follows a real kernel object down to the geometry, colour and
 * matrix recorded by the Garnet context.
 */
#include "quarn/view/PreviewScreen.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// The walk as the objects saw it: "name@done/expected" for a build (the progress level's
// steps then), "!" for a draw.
std::string gPreviewWalk;

// Records calls instead of drawing. A build without a following "!" in the text means that the
// walk stopped between building and drawing, as in "B@2/5" for a failed build.
class CPreviewPassObject : public CTestObject {
public:
    CPreviewPassObject(const char* name, const char (&type)[5]) : CTestObject(type) { SetName(name); }
    int32_t BuildPreviewObject(const CGarnetRenderStyle&) override
    {
        gPreviewWalk += Name();
        // Progress runs only until the objects are ready, so later passes record the bare name:
        // "A!1" instead of "A@0/10!3".
        if (CProgress::ThreadActive()) {
            const CProgress* level = CProgress::Get(CProgress::ActiveLevel());
            gPreviewWalk += "@" + std::to_string(level->CompletedSteps()) + "/" + std::to_string(level->ExpectedSteps());
        }
        // Returned after the name is recorded, so a build that a test makes fail still appears in
        // the walk.
        return buildError;
    }
    void DrawOverlay(const CGarnetRenderStyle&, int32_t pass) override { gPreviewWalk += "!" + std::to_string(pass) + " "; }
    int32_t buildError = 0;
};

// Supplies the progress text in place of a resource; snprintf cuts it to the buffer's size.
int32_t PreviewPassText(const char*, char* out, uint32_t size)
{
    std::snprintf(out, size, "Building the preview");
    return kNoErr;
}
// Plays a missing text and leaves the output buffer unwritten.
int32_t MissingPreviewPassText(const char*, char*, uint32_t)
{
    return kErrNotFound;
}

class PreviewScreenTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        // The loader and the current document are globals, so both are saved before being
        // replaced.
        savedLoader_ = gLoadRenderText;
        gLoadRenderText = PreviewPassText;
        savedDocument_ = C3dDocument::sCurrentDocument;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        C3dDocument::sCurrentDocument = document_.get();
        CPreviewScreenFrame::sCurrent = &screen_;
        gPreviewWalk.clear();
        // True only if no progress thread was active and this call started one, so TearDown ends
        // just what the fixture itself began.
        ownProgressThread_ = !CProgress::ThreadActive() && CProgress::InitializeDefaultThread(16, CDynParms(4, 4));
    }
    void TearDown() override
    {
        if (ownProgressThread_)
            (void)CProgress::TerminateDefaultThread();
        CPreviewScreenFrame::sCurrent = nullptr;
        // The globals are moved off the fixture's screen and document before the document is
        // destroyed, so they never point at a deleted one.
        C3dDocument::sCurrentDocument = savedDocument_;
        document_.reset();
        gLoadRenderText = savedLoader_;
        ScratchApplTest::TearDown();
    }
    // Lists the object in the document's object table.
    void Enter(C3dObject* o)
    {
        // The table is held while it grows by one entry. As this is a helper, a failing ASSERT
        // returns to the caller and does not end the test.
        C3dObjectSpoolTable& table = document_->ObjectTable();
        CHolder hold(&table, true, true);
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
    }
    // Makes an object, adds it to the document's database, lists it and marks it pending. The type
    // parameter accepts only literals of four characters, as the fifth place is the terminator.
    CPreviewPassObject* Add(const char* name, const char (&type)[5] = "sphr", C3dObject* parent = nullptr,
                            uint32_t mainFlags = 0)
    {
        auto* o = new CPreviewPassObject(name, type);
        EXPECT_EQ(document_->Database()->Add(o), kNoErr);
        Enter(o);
        // A child is also listed in the object table in its own right, so the walk has to reach it
        // through its parent without visiting it a second time.
        if (parent) {
            EXPECT_EQ(parent->AddChild(o), kNoErr);
        }
        C3dObject::SetAttributeFlag(CPreviewScreenFrame::kPreviewPending, o, true);
        if (mainFlags)
            C3dObject::SetObjectFlags(mainFlags, o, true);
        return o;
    }

    std::unique_ptr<C3dDocument> document_;
    C3dDocument* savedDocument_ = nullptr;
    CRenderTextLoader savedLoader_ = nullptr;
    CPreviewScreenFrame screen_;
    bool ownProgressThread_ = false;
};

TEST_F(PreviewScreenTest, TheWalkEntersGroupsSkipsSetAsideObjectsAndNotesTheLastSelectedInPostOrder)
{
    CPreviewPassObject* a = Add("A");
    // Inside a root group W: a set-aside, selected group G with a selected member, a set-aside
    // sphere (and its child) and a set-aside group.
    CPreviewPassObject* w = Add("W", "grou");
    CPreviewPassObject* g = Add("G", "grou", w, CPreviewScreenFrame::kSetAside | C3dObject::kSelected);
    CPreviewPassObject* m = Add("M", "sphr", g, C3dObject::kSelected);
    CPreviewPassObject* s = Add("S", "sphr", g, CPreviewScreenFrame::kSetAside);
    CPreviewPassObject* t = Add("T", "sphr", s);
    CPreviewPassObject* h = Add("H", "grou", g, CPreviewScreenFrame::kSetAside);
    Add("N", "sphr", h);
    // A set-aside root group: counted, but not pickable, so never built.
    CPreviewPassObject* x = Add("X", "grou", nullptr, CPreviewScreenFrame::kSetAside);
    ASSERT_FALSE(x->IsPickable());
    // Marked to have no preview object: stepped and walked, not built.
    CPreviewPassObject* q = Add("Q");
    C3dObject::SetStateFlags(CPreviewScreenFrame::kNoPreviewObject, q, true);
    CPreviewPassObject* r = Add("R", "sphr", q);
    // Held by another database: the same.
    C3dBaseSys other;
    auto* o = new CPreviewPassObject("O", "sphr");
    ASSERT_EQ(other.Add(o), kNoErr);
    Enter(o);
    C3dObject::SetAttributeFlag(CPreviewScreenFrame::kPreviewPending, o, true);

    // Twelve objects are made; S and its child T are left out, which gives 10.
    EXPECT_EQ(CountPreviewObjects(screen_), 10u);  // A, W, G, M, H, N, X, Q, R, O
    EXPECT_EQ(RenderPreviewObjects(3), kNoErr);
    // The step numbers show what is passed over. N is built at 5, making 6 steps done; X takes no
    // step although it was counted, and Q takes one without being built, so R is built at 7. The 3
    // after each "!" is the pass number handed in.
    EXPECT_EQ(gPreviewWalk, "A@0/10!3 W@1/10!3 G@2/10!3 M@3/10!3 H@4/10!3 N@5/10!3 R@7/10!3 ");
    EXPECT_EQ(screen_.ready, 1);
    // M and G are selected. A group is noted after its members, so G comes last although it was
    // built before M.
    EXPECT_EQ(screen_.selectedCount, 2);
    EXPECT_EQ(screen_.lastSelected, g);
    EXPECT_FALSE(CProgress::ThreadActive());
    // Visiting clears the pending mark even where nothing is built, as for Q and O; S, T and X are
    // not visited and keep it.
    for (C3dObject* visited : {static_cast<C3dObject*>(a), static_cast<C3dObject*>(m), static_cast<C3dObject*>(q),
                               static_cast<C3dObject*>(r), static_cast<C3dObject*>(o)})
        EXPECT_FALSE(C3dObject::TestAttributeFlag(visited, CPreviewScreenFrame::kPreviewPending)) << visited->Name();
    EXPECT_TRUE(C3dObject::TestAttributeFlag(s, CPreviewScreenFrame::kPreviewPending));
    EXPECT_TRUE(C3dObject::TestAttributeFlag(t, CPreviewScreenFrame::kPreviewPending));
    EXPECT_TRUE(C3dObject::TestAttributeFlag(x, CPreviewScreenFrame::kPreviewPending));

    // Once ready, frames show no progress.
    gPreviewWalk.clear();
    EXPECT_EQ(RenderPreviewObjects(1), kNoErr);
    EXPECT_EQ(gPreviewWalk, "A!1 W!1 G!1 M!1 H!1 N!1 R!1 ");

    // The other database deletes its object: the document's table lets it go first.
    C3dObjectSpoolTable& table = document_->ObjectTable();
    CHolder hold(&table, true, true);
    ASSERT_EQ(*table[table.Used() - 1], static_cast<C3dBase*>(o));
    (void)table.Remove(table.Used() - 1, 1);
}

TEST_F(PreviewScreenTest, AFailedBuildStopsThePassButTheObjectsCountAsReady)
{
    Add("A");
    CPreviewPassObject* g = Add("G", "grou", nullptr, C3dObject::kSelected);
    CPreviewPassObject* b = Add("B", "sphr", g, C3dObject::kSelected);
    b->buildError = 19;
    Add("C", "sphr", g);
    Add("D");
    // The build's error comes back unchanged. C and D, which follow B, are never reached.
    EXPECT_EQ(RenderPreviewObjects(0), 19);
    EXPECT_EQ(gPreviewWalk, "A@0/5!0 G@1/5!0 B@2/5");
    EXPECT_EQ(screen_.ready, 1);
    // G is selected and was drawn, but it would be noted and have its mark cleared after its
    // members, and B's failure ends the walk before that.
    EXPECT_EQ(screen_.selectedCount, 0);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(g, CPreviewScreenFrame::kPreviewPending));
    EXPECT_FALSE(CProgress::ThreadActive());
}

TEST_F(PreviewScreenTest, WithoutItsProgressTextOrObjectsThePassDrawsNothing)
{
    gLoadRenderText = MissingPreviewPassText;
    Add("A");
    // A missing text is not passed on as an error: the pass ends without building anything, and
    // ready stays 0.
    EXPECT_EQ(RenderPreviewObjects(0), kNoErr);
    EXPECT_EQ(gPreviewWalk, "");
    EXPECT_EQ(screen_.ready, 0);

    // The assignment destroys the old document, so the current-document pointer has to be set
    // again before the next pass.
    document_ = std::make_unique<C3dDocument>();
    ASSERT_TRUE(document_->EngineInit());
    C3dDocument::sCurrentDocument = document_.get();
    EXPECT_EQ(RenderPreviewObjects(0), kNoErr);  // no objects: no progress, no text needed
    EXPECT_EQ(screen_.ready, 1);
}

// An object that builds a preview-kernel object with three geometries and draws through the
// base class's overlay.
class CPreviewKernelShape : public CTestObject {
public:
    int32_t BuildPreviewObject(const CGarnetRenderStyle&) override
    {
        // Built once: later passes find the kernel object and keep it. It refers to the geometries
        // by address, and they are members of this shape, so they live as long as it does.
        if (!PreviewObject()) {
            auto* kernel = new CGarnetObject;
            kernel->SetGeometry(&geometries[0], &geometries[1], &geometries[2]);
            SetPreviewObject(kernel);
        }
        return kNoErr;
    }
    // Read as red 0x33, green 0x66 and blue 0x99, which the draw turns into 0.2, 0.4 and 0.6 with
    // full alpha.
    uint32_t FamilyEntry() const override { return 0x00336699; }
    CGarnetGeometry geometries[3];
};

// The base overlay draws the object's kernel object under its placement: the static detail in
// its family colour, the selected detail in red, the motion detail while the camera moves.
TEST_F(PreviewScreenTest, AnObjectsKernelObjectIsDrawnAtItsDetailInItsColourUnderItsPlacement)
{
    // Starts from a new context, because the checks count its recorded draws from index 0.
    CGarnetContext::Release();
    CGarnetContext* context = CGarnetContext::Context();
    ASSERT_NE(context, nullptr);
    auto* shape = new CPreviewKernelShape;
    ASSERT_EQ(document_->Database()->Add(shape), kNoErr);
    Enter(shape);
    C34Matrix placement;
    placement.Translate(4, 5, 6);
    shape->SetFrameMatrix(placement);

    ASSERT_EQ(RenderPreviewObjects(0), kNoErr);
    ASSERT_EQ(context->GeometryDraws().size(), 1u);
    const SGarnetGeometryDraw& plain = context->GeometryDraws()[0];
    EXPECT_EQ(plain.geometry, &shape->geometries[0]);
    EXPECT_EQ(plain.color, CRGBAColor(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f));
    float origin[3] = {0, 0, 0};
    // Sending the origin through the matrix leaves just the translation, so the result has to be
    // the shape's placement.
    plain.modelView.ApplyToPoint(origin);
    EXPECT_FLOAT_EQ(origin[0], 4.0f);
    EXPECT_FLOAT_EQ(origin[2], 6.0f);
    // Depth 0 after the pass means that every matrix pushed for the object was popped again.
    EXPECT_EQ(context->MatrixDepth(), 0u);

    C3dObject::SetObjectFlags(C3dObject::kSelected, shape, true);
    ASSERT_EQ(RenderPreviewObjects(0), kNoErr);
    // The shape is still selected here, so the third draw also shows that the motion detail takes
    // precedence over the selected one.
    context->GetRenderStyle().SetTracking(1);
    ASSERT_EQ(RenderPreviewObjects(0), kNoErr);
    // Draws add up across passes: one from each of the three, in the order plain, selected,
    // tracking.
    ASSERT_EQ(context->GeometryDraws().size(), 3u);
    EXPECT_EQ(context->GeometryDraws()[1].geometry, &shape->geometries[1]);
    EXPECT_EQ(context->GeometryDraws()[1].color, redC);
    EXPECT_EQ(context->GeometryDraws()[2].geometry, &shape->geometries[2]);
    CGarnetContext::Release();
}

}  // namespace
