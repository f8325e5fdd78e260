// The gradient editor and the texture name dialogs built from the compiled editgradient.dat and
// savereplacetxt.dat: their layouts, the gradient editor's rows, fields and reply; on a real X
// server they are driven with the pointer and the keyboard and photographed.

#include "quarn/mateditors/EditGradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/SaveReplaceTexture.h"
#include "ui/tests/HeadlessWindowing.h"
#include "ui/tests/ScreenGrab.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

std::string EditGradientDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The editor, keeping the replies that reach it (the requester would take them the same way).
class CRecordingEditGradient : public CEditGradient {
public:
    using CEditGradient::CEditGradient;
    // A reply is the request with its two names swapped: it is named after the requester and
    // grouped under the editor. Everything else goes on to the real editor.
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->GroupEqual("edit gradient") && message->NameEqual("edit light")) {
            // The pointer is recorded even when it is null, so such a reply still counts in
            // replies, while copied and replyClass keep their earlier values.
            replies.push_back(reinterpret_cast<const C3dGradient*>(message->CCFEntryParms::Par0()));
            if (!replies.back())
                return kStatusHandled;
            // The reply points at the editor's own working gradient, which later edits change, so
            // the colour positions are copied while the reply is being handled.
            copied.clear();
            for (uint32_t i = 0; i < replies.back()->ColorCount(); ++i)
                copied.push_back(replies.back()->ColorPivot(i).position);
            replyClass = message->IDClass();
            return kStatusHandled;
        }
        return CEditGradient::DispatchUIMessage(message);
    }
    // These pointers are borrowed from the editor and must not be read once it is destroyed.
    std::vector<const C3dGradient*> replies;
    std::vector<float> copied;
    std::string replyClass;
};

// Sets the editor up but leaves it closed. A test opens it with RequestEditing, acts through Tell
// or direct calls, and compares the gradient with the elements in Stops and Midpoints. Where a
// mode is passed as a number, 0 is the colour row and 1 the opacity row.
class EditGradientTest : public ApplSpoolTest {
protected:
    // The order matters: the application and its system resources come up first, then the function
    // and the environment, because the editor is created from raw pointers to those two.
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(EditGradientDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = Open("editgradient");
        ASSERT_TRUE(env_->IsValid());
        CRecordingEditGradient* made = nullptr;
        // The type of the pointer decides which class is created, so this makes the recording
        // editor and not the plain one.
        ASSERT_EQ(CreateEditDialog(made, function_.get(), env_.get()), kNoErr);
        editor_.reset(made);
        ASSERT_EQ(editor_->Setup(), kNoErr);
    }
    // Undoes SetUp backwards. The editor goes before the function and the environment it was
    // created with, and the application's resources are released while the application still
    // exists.
    void TearDown() override
    {
        editor_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    static std::unique_ptr<CResourceEnv> Open(const char* name)
    {
        return std::make_unique<CResourceEnv>(CFileSp(EditGradientDataPath(name).c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
    }
    // The request the light editor sends: the gradient to edit as the first parameter.
    int32_t RequestEditing(const C3dGradient* gradient)
    {
        // Returns what the editor answers: kStatusHandled when the request opens it, kNoErr when
        // it is already open. The gradient's address travels as an integer in parameter 0, and
        // null is a valid request too.
        CUIMessage request(CUIMessage::kUIMsgNotify, "edit gradient", "edit gradient", "edit light",
                           CUIMessage::kMsgGlobal);
        request.CCFEntryParms::SetPar0(reinterpret_cast<intptr_t>(gradient));
        return editor_->DispatchUIMessage(&request);
    }
    // A message of one of the editor's own elements.
    int32_t Tell(const char* name, const char* cls = nullptr, int32_t par2 = 0)
    {
        // Without a class the name serves as both, which is how the buttons are told. The number
        // fields need the class "text edit" and their value in parameter 2.
        CUIMessage message(CUIMessage::kUIMsgNotify, name, cls ? cls : name, "edit gradient", CUIMessage::kMsgLocal);
        message.SetPar2(par2);
        return editor_->DispatchUIMessage(&message);
    }
    // Colour pivots at the positions, midpoints as given; no alpha pivots.
    static void FillColours(C3dGradient& g, const std::vector<std::pair<float, float>>& pivots)
    {
        (void)g.ClearColorPivots();
        (void)g.ClearAlphaPivots();
        // The red value sets the pivots apart: 10, 70, 130 and so on. It is a byte, so a sixth
        // pivot would wrap round to 54. A failed assertion here ends this helper but not the test
        // that called it.
        uint8_t shade = 10;
        for (const auto& [position, midpoint] : pivots) {
            ASSERT_EQ(g.AddColorPivot(CImVector(0xFF, shade, 0, 0), position, midpoint), kNoErr);
            shade = uint8_t(shade + 60);
        }
    }
    // Lists the positions in table order, so comparing the whole vector also checks that the table
    // is sorted.
    std::vector<float> Positions(int32_t mode) const
    {
        std::vector<float> out;
        const C3dGradient& g = editor_->Gradient();
        for (uint32_t i = 0; i < (mode == 0 ? g.ColorCount() : g.AlphaCount()); ++i)
            out.push_back(mode == 0 ? g.ColorPivot(i).position : g.AlphaPivot(i).position);
        return out;
    }
    // A missing field gives a text that no number can equal, so the comparison fails with a
    // readable message instead of a null access.
    std::string FieldText(CTextEdit* field) const { return field ? field->GetTextFieldText() : "<none>"; }
    // Every stop sits where its pivot's position puts it, every midpoint between its stops.
    void ExpectRowsFollowTheTable(int32_t mode)
    {
        // Needs an open editor, since closing destroys the stops. Both rows must have exactly one
        // element for each pivot, at the pivot's own index.
        const auto& stops = editor_->Stops(mode);
        const auto& midpoints = editor_->Midpoints(mode);
        const C3dGradient& g = editor_->Gradient();
        const uint32_t n = mode == 0 ? g.ColorCount() : g.AlphaCount();
        ASSERT_EQ(stops.size(), n);
        ASSERT_EQ(midpoints.size(), n);
        // A stop's left edge travels over the container's width less the stop's own width, so
        // position 1 still keeps the whole stop inside. With a span of 360, position 0.25 puts the
        // left edge at 90.
        const int32_t span = stops.empty() ? 0 : stops[0]->Parent()->Location().Width() - stops[0]->Location().Width();
        for (uint32_t i = 0; i < n; ++i) {
            const float p = mode == 0 ? g.ColorPivot(i).position : g.AlphaPivot(i).position;
            // The product is formed in float and truncated, as the exact comparison requires;
            // rounding here would be off by a pixel for some positions.
            EXPECT_EQ(stops[i]->Location().left, int32_t(float(span) * p)) << i;
            // A midpoint belongs to the stretch between its stop and the one before, so the first
            // has no range to check. The bounds include both ends, because a midpoint of 0 or 1
            // lies right on a stop.
            if (i > 0) {
                EXPECT_GE(midpoints[i]->Location().left, stops[i - 1]->Location().left) << i;
                EXPECT_LE(midpoints[i]->Location().left, stops[i]->Location().left) << i;
            }
        }
    }

    // The answer of BeginHeadlessMonitor, kept so that TearDown can give it back to
    // EndHeadlessMonitor.
    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CRecordingEditGradient> editor_;
};

} // namespace

TEST_F(EditGradientTest, TheLayoutHasEveryNameTheEditorLooksUp)
{
    CHoElement* root = editor_->HoElement();
    for (const char* name : {"bar image", "bar image total", "color box", "opacity cover", "drop container",
                             "drop alpha container", "pivot container", "pivot alpha container", "mode color",
                             "mode trans", "add button", "del button", "bar text", "opacity text", "ok", "cancel"}) {
        CElement* found = nullptr;
        EXPECT_EQ(root->FindByPathName(name, found), kNoErr) << name;
    }
    EXPECT_NE(editor_->BarField(), nullptr);
    EXPECT_NE(editor_->OpacityField(), nullptr);
    // Stops and midpoints are created from these two resources as pivots appear, so they are not
    // in the dialog's own tree and are built here one at a time.
    for (const char* part : {"color drop", "color pivot"}) {
        CImElement* made = nullptr;
        ASSERT_EQ(CImElement::CreateFromRes(made, *env_, part), kNoErr) << part;
        ASSERT_NE(made, nullptr);
        EXPECT_GT(made->UserData2(), 0) << "the hot-spot";
        if (std::strcmp(part, "color drop") == 0) {
            CElement* child = nullptr;
            EXPECT_EQ(made->FindByPathName("color fill", child), kNoErr);
            EXPECT_EQ(made->FindByPathName("color sel", child), kNoErr);
        }
        // Nothing has taken over the element made here, so the test deletes it itself.
        delete made;
    }
}

// Fewer than two opacity pivots become two opaque ones at 0 and 1; an empty colour row stays
// empty with a black colour box; the caller's gradient is copied, never touched.
TEST_F(EditGradientTest, OpeningCopiesTheGradientAndGivesAShortOpacityRowItsEnds)
{
    // The middle case has one opacity pivot with alpha 0.25. The check for two ends of alpha 1.0
    // shows that a short row is replaced as a whole and not merely filled up.
    struct Case {
        int32_t alphas;
        int32_t colours;
    } cases[] = {{0, 0}, {1, 2}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alphas);
        C3dGradient caller;
        for (int32_t i = 0; i < c.colours; ++i)
            ASSERT_EQ(caller.AddColorPivot(CImVector(0xFF, 200, 100, 50), float(i) / 2.0f, 0.5f), kNoErr);
        for (int32_t i = 0; i < c.alphas; ++i)
            ASSERT_EQ(caller.AddAlphaPivot(0.25f, float(i) / 3.0f, 0.3f), kNoErr);
        ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
        EXPECT_TRUE(editor_->Visible());
        EXPECT_EQ(RequestEditing(&caller), kNoErr) << "already open";
        // The editor takes the requester's name from the request's group, and later addresses the
        // reply with it.
        EXPECT_EQ(editor_->Requester(), std::string("edit light"));
        EXPECT_EQ(editor_->Mode(), CEditGradient::kColourMode);
        const C3dGradient& g = editor_->Gradient();
        if (c.alphas < 2) {
            ASSERT_EQ(g.AlphaCount(), 2u);
            for (uint32_t i = 0; i < 2; ++i) {
                EXPECT_EQ(g.AlphaPivot(i).alpha, 1.0f);
                EXPECT_EQ(g.AlphaPivot(i).position, float(i));
                EXPECT_EQ(g.AlphaPivot(i).midpoint, 0.5f);
            }
        } else {
            EXPECT_EQ(g.AlphaCount(), uint32_t(c.alphas));
        }
        EXPECT_EQ(caller.AlphaCount(), uint32_t(c.alphas)) << "the caller's gradient is left alone";
        EXPECT_EQ(g.ColorCount(), uint32_t(c.colours));
        ExpectRowsFollowTheTable(0);
        ExpectRowsFollowTheTable(1);
        // Colour mode shows the colour row with its first stop selected; midpoint 0 is hidden.
        auto* box = dynamic_cast<CCoElement*>(FindEditDialogElement(editor_->HoElement(), "color box"));
        ASSERT_NE(box, nullptr);
        // The first pivot's 200, 100 and 50 are 0xC8, 0x64 and 0x32; the mask leaves the top byte
        // out of the comparison.
        EXPECT_EQ(box->FillColor().Get() & 0xFFFFFFu, c.colours ? 0xC86432u : 0u);
        // An empty colour row has no stop to select, so the selection must then be null.
        EXPECT_EQ(editor_->Selection(), c.colours ? editor_->Stops(0)[0] : nullptr);
        if (c.colours > 1) {
            EXPECT_FALSE(editor_->Midpoints(0)[0]->Visible());
            EXPECT_TRUE(editor_->Midpoints(0)[1]->Visible());
        }
        // Cancelling ends each case, because a request to an editor that is still open would not
        // load the next gradient.
        EXPECT_EQ(Tell("cancel"), kStatusHandled);
        EXPECT_FALSE(editor_->Visible());
        EXPECT_TRUE(editor_->Stops(0).empty() && editor_->Stops(1).empty()) << "closing destroys the stops";
    }
    EXPECT_TRUE(editor_->replies.empty()) << "cancel sends nothing";
    // Without a gradient the last working gradient comes back.
    ASSERT_EQ(RequestEditing(nullptr), kStatusHandled);
    // Cancel destroyed the stops but not the working gradient, so the three colour and three
    // opacity pivots of the last case are still there.
    EXPECT_EQ(editor_->Gradient().ColorCount(), 3u);
    EXPECT_EQ(editor_->Gradient().AlphaCount(), 3u);
}

// Typed positions are whole percent within 0..100: the field shows a clamped value; a position
// is stored as v / 100 and shown truncated from its double times 100 (0.29f shows 28).
TEST_F(EditGradientTest, TypedPositionsAreClampedAndShownTruncated)
{
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}});
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    CImElement* middle = editor_->Stops(0)[1];
    ASSERT_EQ(editor_->SelectElement(middle, false), kNoErr);
    EXPECT_EQ(FieldText(editor_->BarField()), "50");
    // The cases run one after another on the same stop, which therefore crosses the row: from 0.5
    // to the right end, to the left end and back between its neighbours.
    struct Typed {
        int32_t par2;  // what the field's message carries: the number truncated
        const char* shown;
        float position;
    } cases[] = {{150, "100", 1.0f}, {-5, "0", 0.0f}, {45, "45", 0.45f}, {29, "29", 0.29f}};
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.par2);
        // The editor takes the value from the message, not from this text. The text is set so that
        // "150" turning into "100" shows that the editor wrote the clamped number back.
        ASSERT_TRUE(CEditControl::SetText(editor_->BarField()->Window(), std::to_string(c.par2).c_str()));
        EXPECT_EQ(Tell("bar text", "text edit", c.par2), kStatusHandled);
        EXPECT_EQ(FieldText(editor_->BarField()), c.shown);
        const auto& stops = editor_->Stops(0);
        // At 150 and -5 the stop meets a neighbour's position and its index may change, so it is
        // looked up by its pointer.
        const auto at = std::find(stops.begin(), stops.end(), middle) - stops.begin();
        ASSERT_LT(size_t(at), stops.size());
        EXPECT_EQ(editor_->Gradient().ColorPivot(uint32_t(at)).position, c.position);
        ExpectRowsFollowTheTable(0);
    }
    // Selecting another stop and coming back refills the field from the stored position. The
    // nearest float to 0.29 lies just below it, so times 100 it is 28.9999 and truncates to 28,
    // although the typed "29" had stayed in the field.
    ASSERT_EQ(editor_->SelectElement(editor_->Stops(0)[0], false), kNoErr);
    ASSERT_EQ(editor_->SelectElement(middle, false), kNoErr);
    EXPECT_EQ(FieldText(editor_->BarField()), "28");
}

// Moving a stop past its neighbour reorders the table and both rows; each midpoint value stays
// with its pivot. Deleting is refused at two stops and selects the stop before the deleted one.
TEST_F(EditGradientTest, MovedStopsCarryTheirMidpointsAndDeletionKeepsTwoStops)
{
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {0.3f, 0.2f}, {0.6f, 0.8f}});
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    // The elements are remembered by pointer, because the move changes their indices and the test
    // has to show that the same elements went along.
    CImElement* second = editor_->Stops(0)[1];
    CImElement* secondMidpoint = editor_->Midpoints(0)[1];
    // From 0.3 to 0.9 the stop passes the one at 0.6, so the two trade the indices 1 and 2.
    ASSERT_EQ(editor_->MovePivot(second, 0.9f), kNoErr);
    const C3dGradient& g = editor_->Gradient();
    EXPECT_EQ(Positions(0), (std::vector<float>{0.0f, 0.6f, 0.9f}));
    EXPECT_EQ(editor_->Stops(0)[2], second);
    EXPECT_EQ(editor_->Midpoints(0)[2], secondMidpoint);
    // The moved pivot keeps its 0.2 and the passed one its 0.8, although both now divide a
    // different stretch than before.
    EXPECT_EQ(g.ColorPivot(2).midpoint, 0.2f);
    EXPECT_EQ(g.ColorPivot(1).midpoint, 0.8f);
    // Visibility goes by index: the midpoint in front of the first stop is hidden, the others
    // show.
    EXPECT_FALSE(editor_->Midpoints(0)[0]->Visible());
    EXPECT_TRUE(editor_->Midpoints(0)[2]->Visible());
    ExpectRowsFollowTheTable(0);

    // A typed midpoint of 0 or 100 sits on the previous or on its own stop.
    ASSERT_EQ(editor_->SelectElement(secondMidpoint, false), kNoErr);
    // The same field serves stops and midpoints; with a midpoint selected it shows how far along
    // its stretch that lies, here 0.2 as 20.
    EXPECT_EQ(FieldText(editor_->BarField()), "20");
    EXPECT_EQ(Tell("bar text", "text edit", 0), kStatusHandled);
    // The previous stop is now the one at 0.6, so a midpoint of 0 must share its left edge.
    EXPECT_EQ(secondMidpoint->Location().left, editor_->Stops(0)[1]->Location().left);
    EXPECT_EQ(Tell("bar text", "text edit", 100), kStatusHandled);
    EXPECT_EQ(secondMidpoint->Location().left, second->Location().left);
    EXPECT_EQ(g.ColorPivot(2).midpoint, 1.0f);

    // Deleting the selected last stop selects the one before it.
    ASSERT_EQ(editor_->SelectElement(second, false), kNoErr);
    // The button acts on the selection, which is why the stop is selected first; DeletePivot below
    // names its stop directly.
    EXPECT_EQ(Tell("del button"), kStatusHandled);
    EXPECT_EQ(Positions(0), (std::vector<float>{0.0f, 0.6f}));
    EXPECT_EQ(editor_->Selection(), editor_->Stops(0)[1]);
    // With two stops left the call fails with kErrUnexpectedStatus, and the table must come out
    // unchanged.
    EXPECT_EQ(editor_->DeletePivot(editor_->Stops(0)[0]), kErrUnexpectedStatus);
    EXPECT_EQ(Positions(0), (std::vector<float>{0.0f, 0.6f})) << "two stops stay";
    ExpectRowsFollowTheTable(0);
}

// Two stops at one left edge leave an empty midpoint range: dragging in it keeps the value.
TEST_F(EditGradientTest, AnEmptyMidpointRangeKeepsTheMidpoint)
{
    C3dGradient caller;
    FillColours(caller, {{0.4f, 0.5f}, {0.4f, 0.3f}});
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    // The rest of the test rests on this: with equal left edges the range between the two stops is
    // zero pixels wide.
    ASSERT_EQ(editor_->Stops(0)[0]->Location().left, editor_->Stops(0)[1]->Location().left);
    // No x can be turned into a fraction of a range without width, so points left of it, in it and
    // right of it must all give back the stored 0.3.
    for (int32_t x : {-50, 0, 150, 1000})
        EXPECT_EQ(editor_->MidpointFromX(1, x), 0.3f) << x;
    // Positions are clamped to the row's ends, so a pointer far outside still gives a value within
    // 0 and 1.
    EXPECT_EQ(editor_->PositionFromX(-40), 0.0f);
    EXPECT_EQ(editor_->PositionFromX(4000), 1.0f);
}

// Transparency mode: typed opacities go to the selected stop and to new stops; the ramp shows
// opaque as black and transparent as white with a zero top byte.
TEST_F(EditGradientTest, OpacityRowAndItsGreyRamp)
{
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {1.0f, 0.5f}});
    ASSERT_EQ(caller.AddAlphaPivot(1.0f, 0.0f, 0.5f), kNoErr);
    ASSERT_EQ(caller.AddAlphaPivot(0.0f, 1.0f, 0.5f), kNoErr);
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    // In colour mode the message is answered as handled, yet it must change nothing.
    EXPECT_EQ(Tell("opacity text", "text edit", 40), kStatusHandled);
    EXPECT_EQ(editor_->Opacity(), 1.0f) << "only in transparency mode";
    EXPECT_EQ(Tell("mode trans"), kStatusHandled);
    ASSERT_EQ(editor_->Mode(), CEditGradient::kTransparencyMode);
    EXPECT_FALSE(FindEditDialogElement(editor_->HoElement(), "drop container")->Visible());
    EXPECT_TRUE(FindEditDialogElement(editor_->HoElement(), "drop alpha container")->Visible());
    // Switching modes moves the selection to the first stop of the other row, and the opacity
    // field then shows that stop's alpha of 1.0 as 100.
    EXPECT_EQ(editor_->Selection(), editor_->Stops(1)[0]);
    EXPECT_EQ(FieldText(editor_->OpacityField()), "100");

    auto* ramp = dynamic_cast<CImElement*>(FindEditDialogElement(editor_->HoElement(), "bar image"));
    ASSERT_NE(ramp, nullptr);
    {
        // The ramp's pixels are read straight from the element's image, so this needs no screen.
        CImNavigator nav(ramp->Image(), nullptr, false, false);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.AtAbs(0, 0)->Get(), 0x00000000u) << "opaque: black";
        const uint32_t last = nav.AtAbs(nav.TotalX() - 1, nav.TotalY() - 1)->Get();
        EXPECT_EQ(last >> 24, 0u);
        // The last column may fall a few steps short of full white, hence a lower limit and not an
        // exact value.
        EXPECT_GE(last & 0xFF, 0xFCu) << "transparent: white";
        const uint32_t mid = nav.AtAbs(nav.TotalX() / 2, 0)->Get();
        // Red is compared with blue, which is enough to tell a tinted pixel from a grey one here.
        EXPECT_EQ((mid >> 16) & 0xFF, mid & 0xFF) << "grey";
    }

    EXPECT_EQ(Tell("opacity text", "text edit", 40), kStatusHandled);
    // The typed 40 is stored as 40 / 100, both as the editor's current opacity and in the selected
    // pivot.
    EXPECT_EQ(editor_->Opacity(), 0.4f);
    EXPECT_EQ(editor_->Gradient().AlphaPivot(0).alpha, 0.4f);
    EXPECT_EQ(Tell("add button"), kStatusHandled);
    ASSERT_EQ(editor_->Gradient().AlphaCount(), 3u);
    // The new stop lands between the two ends, so it gets index 1. It takes the current opacity of
    // 0.4 and becomes the selection.
    EXPECT_EQ(editor_->Gradient().AlphaPivot(1).alpha, 0.4f);
    EXPECT_EQ(editor_->Selection(), editor_->Stops(1)[1]);
    ExpectRowsFollowTheTable(1);
    EXPECT_EQ(editor_->Gradient().ColorCount(), 2u) << "the colour row is left alone";
}

// "ok" closes the editor and hands the working gradient to the requester by name.
TEST_F(EditGradientTest, OkRepliesToTheRequesterWithTheWorkingGradient)
{
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.5f}});
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    // One stop is moved first, so that the reply differs from the caller's gradient and the last
    // check can tell the two apart.
    ASSERT_EQ(editor_->MovePivot(editor_->Stops(0)[1], 0.25f), kNoErr);
    EXPECT_EQ(Tell("ok"), kStatusHandled);
    EXPECT_FALSE(editor_->Visible());
    ASSERT_EQ(editor_->replies.size(), 1u);
    // The reply carries the address of the editor's own gradient, so that gradient must outlive
    // the closing of the dialog.
    EXPECT_EQ(editor_->replies[0], &editor_->Gradient());
    EXPECT_EQ(editor_->replyClass, "edit light");
    EXPECT_EQ(editor_->copied, (std::vector<float>{0.0f, 0.25f, 1.0f}));
    EXPECT_EQ(caller.ColorPivot(1).position, 0.5f) << "the caller copies the reply itself";
}

// ---- The texture name dialogs ------------------------------------------------------------------

namespace {

// Adds the two texture name dialogs to the editor's fixture. They come from an environment of
// their own but share the editor's function object.
class SaveReplaceTextureTest : public EditGradientTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because it creates the function object passed to both
        // dialogs.
        EditGradientTest::SetUp();
        textEnv_ = Open("savereplacetxt");
        ASSERT_TRUE(textEnv_->IsValid());
        ASSERT_EQ(CreateSaveNewTexture(saveMade_, function_.get(), textEnv_.get()), kNoErr);
        save_.reset(saveMade_);
        ASSERT_EQ(save_->Setup(), kNoErr);
        ASSERT_EQ(CreateReplaceTexture(replaceMade_, function_.get(), textEnv_.get()), kNoErr);
        replace_.reset(replaceMade_);
        ASSERT_EQ(replace_->Setup(), kNoErr);
    }
    // Both dialogs go before the environment they were built from, and before the base fixture
    // destroys the function object.
    void TearDown() override
    {
        save_.reset();
        replace_.reset();
        textEnv_.reset();
        EditGradientTest::TearDown();
    }
    std::unique_ptr<CResourceEnv> textEnv_;
    // The create calls fill in these raw pointers and the unique pointers below take over
    // ownership, so nothing may delete through them.
    CSaveNewTexture* saveMade_ = nullptr;
    CReplaceTexture* replaceMade_ = nullptr;
    std::unique_ptr<CSaveNewTexture> save_;
    std::unique_ptr<CReplaceTexture> replace_;
};

} // namespace

TEST_F(SaveReplaceTextureTest, BothLayoutsHaveTheirNamesAndTheNameFieldKeepsThirtyOneCharacters)
{
    for (const char* name : {"save ok", "save cancel", "save info text", "save text edit"}) {
        CElement* found = nullptr;
        EXPECT_EQ(save_->HoElement()->FindByPathName(name, found), kNoErr) << name;
    }
    for (const char* name : {"replace ok", "replace cancel"}) {
        CElement* found = nullptr;
        EXPECT_EQ(replace_->HoElement()->FindByPathName(name, found), kNoErr) << name;
    }
    EXPECT_EQ(CSaveNewTexture::Current(), save_.get());
    EXPECT_EQ(CReplaceTexture::Current(), replace_.get());
    ASSERT_NE(save_->Field(), nullptr);
    // The size counts the closing zero, which leaves room for 31 characters.
    EXPECT_EQ(save_->NameSize(), 32);
    ASSERT_TRUE(save_->Show(false));
    const std::string long32(32, 'w');
    // The lengths 0, 7, 31, 32 and 35 surround the limit: 31 characters are kept whole in silence,
    // while 32 and 35 are cut to 31 with a single beep however much was too long.
    struct Case {
        std::string typed, kept;
        bool beep;
    } cases[] = {{"", "", false}, {"Granite", "Granite", false}, {long32.substr(1), long32.substr(1), false},
                 {long32, long32.substr(1), true}, {long32 + "xyz", long32.substr(1), true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CEditControl::SetText(save_->Field()->Window(), c.typed.c_str()));
        // The beep counter runs on through the whole program, so the difference for each case is
        // what counts.
        const uint32_t beeps = platform::BeepCount();
        // Setting the text does not stand in for a key press, so the field's notification is sent
        // by hand to make the dialog check the length.
        CUIMessage key(CUIMessage::kUIMsgNotify, "save text edit", "", "save new texture", CUIMessage::kMsgLocal);
        EXPECT_EQ(save_->DispatchUIMessage(&key), kStatusHandled);
        EXPECT_EQ(std::string(save_->Name()), c.kept) << c.typed.size();
        EXPECT_EQ(platform::BeepCount(), beeps + (c.beep ? 1u : 0u)) << c.typed.size();
    }
    // The button's group is switched and then switched back, to show that the change can be
    // undone.
    save_->SetButtonGroup(true);
    CElement* ok = nullptr;
    ASSERT_EQ(save_->HoElement()->FindByPathName("save ok", ok), kNoErr);
    EXPECT_STREQ(ok->Group(), "save new texture DTE");
    save_->SetButtonGroup(false);
    EXPECT_STREQ(ok->Group(), "save new texture");
    (void)save_->Hide();
}

// ---- On a real X server ----------------------------------------------------------------------

namespace {

// Drives the same dialogs with real pointer and key events. The events arrive asynchronously, so
// each helper pumps messages for a while before the test looks at the result.
class EditGradientDesktop : public xtest::CDesktop<SaveReplaceTextureTest> {
protected:
    // Gives the screen point at a fraction of an element's rectangle: 0.5 and 0.5 are its centre,
    // 0.8 lies towards the right. A null element is reported as a failure and gives the point 0,
    // 0, so the test goes on without a null access.
    POINT At(CUIHostCanvas& window, CElement* e, double fx = 0.5, double fy = 0.5)
    {
        EXPECT_NE(e, nullptr);
        if (!e)
            return POINT{0, 0};
        // The rectangle is first brought from the element's own coordinates to the window's, then
        // the point goes on to the screen.
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(window.DestWindow(),
                                        POINT{r.left + int32_t(fx * r.Width()), r.top + int32_t(fy * r.Height())});
    }
    POINT At(const char* name, double fx = 0.5, double fy = 0.5)
    {
        return At(*editor_, FindEditDialogElement(editor_->HoElement(), name), fx, fy);
    }
    // The pointer events are pumped before ProcessASQ runs, and a second pump follows, so that a
    // test can check the outcome right after the call.
    void Click(POINT p)
    {
        input_.Click(p.x, p.y);
        xtest::Pump(200);
        CAppl::Appl()->ProcessASQ();
        xtest::Pump(50);
    }
    // Holds a modifier key down while the action runs. Click pumps its events before it returns,
    // so the key is released after the click was handled.
    void WithKey(KeySym modifier, const std::function<void()>& act)
    {
        ::Display* d = input_.Display();
        const KeyCode code = XKeysymToKeycode(d, modifier);
        XTestFakeKeyEvent(d, code, 1, 0);
        // Xlib buffers requests, so without a flush the key press could reach the server later
        // than the click.
        XFlush(d);
        xtest::Pump(60);
        act();
        XTestFakeKeyEvent(d, code, 0, 0);
        XFlush(d);
        xtest::Pump(100);
    }
    // Empties the focused field and types the text, key by key.
    void Retype(const char* text)
    {
        // The cursor goes to the end first, because backspace deletes to its left. Five strokes
        // are more than the three digits of "100" need.
        input_.Key(XK_End);
        for (int k = 0; k < 5; ++k)
            input_.Key(XK_BackSpace);
        xtest::Pump(60);
        input_.Type(text);
        xtest::Pump(200);
    }
    void OpenOn(const C3dGradient& g)
    {
        // The window is moved before it opens, so its elements are already in their final place
        // when a test works out where to click.
        ASSERT_TRUE(editor_->MoveTo(C2iVector(40, 30)));
        ASSERT_EQ(RequestEditing(&g), kStatusHandled);
        xtest::Pump(400);
    }

    xtest::CXInput input_;
};

} // namespace

// Typing into the position field moves the selected stop (clamped at 100); a stop dragged past
// its neighbour swaps places in the rows; Alt and a click delete a stop; Shift and a click in
// the row add one; "ok" hands the result back.
TEST_F(EditGradientDesktop, StopsFollowTypedPositionsDragsAndModifierClicks)
{
    XTEST_NEEDS_SERVER(input_);
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {0.3f, 0.2f}, {0.6f, 0.8f}});
    OpenOn(caller);
    ASSERT_TRUE(editor_->Visible());

    CImElement* second = editor_->Stops(0)[1];
    Click(At(*editor_, second));
    EXPECT_EQ(editor_->Selection(), second);
    EXPECT_EQ(Positions(0)[1], 0.3f) << "a click alone moves nothing";
    Click(At("bar text", 0.8));
    Retype("150");
    EXPECT_EQ(FieldText(editor_->BarField()), "100");
    // The value 150 is clamped to 1.0, which takes the stop from 0.3 past the one at 0.6 to the
    // end of the row.
    EXPECT_EQ(Positions(0), (std::vector<float>{0.0f, 0.6f, 1.0f}));
    EXPECT_EQ(editor_->Stops(0)[2], second);
    EXPECT_EQ(editor_->Gradient().ColorPivot(2).midpoint, 0.2f) << "the midpoint went with its pivot";

    // Drag the stop at 0 to the right of the one at 0.6.
    CImElement* first = editor_->Stops(0)[0];
    // Both points are centres of stops, so the stop's own width cancels out and the distance
    // dragged is the distance between the stops plus 40 pixels.
    const POINT from = At(*editor_, first);
    const POINT to = At(*editor_, editor_->Stops(0)[1]);
    input_.HandDrag(from.x, from.y, to.x + 40, to.y);
    xtest::Pump(200);
    EXPECT_EQ(editor_->Stops(0)[1], first);
    EXPECT_EQ(Positions(0)[0], 0.6f);
    // On a span of 360 pixels, 40 pixels are 0.111, so the stop ends near 0.711. The tolerance of
    // 0.01 allows for about 3.6 pixels.
    EXPECT_NEAR(Positions(0)[1], 0.6f + 40.0f / 360.0f, 0.01f);
    // The passed stop is now first and still has its 0.8; the dragged one brought its 0.5 along to
    // index 1.
    EXPECT_EQ(editor_->Gradient().ColorPivot(0).midpoint, 0.8f);
    EXPECT_EQ(editor_->Gradient().ColorPivot(1).midpoint, 0.5f);
    // The expected text is worked out the way the field does it, truncating the double product,
    // because the dragged position is not a whole percent.
    EXPECT_EQ(FieldText(editor_->BarField()), std::to_string(int32_t(double(Positions(0)[1]) * 100.0)));
    ExpectRowsFollowTheTable(0);

    // This removes the stop at 1.0 and leaves those at 0.6 and 0.71, the smallest number of stops
    // allowed.
    WithKey(XK_Alt_L, [&] { Click(At(*editor_, editor_->Stops(0)[2])); });
    EXPECT_EQ(editor_->Gradient().ColorCount(), 2u);
    WithKey(XK_Alt_L, [&] { Click(At(*editor_, editor_->Stops(0)[1])); });
    EXPECT_EQ(editor_->Gradient().ColorCount(), 2u) << "two stops stay";

    // The click is at the middle of the row's width and low in its height, clear of the stops
    // further right, so the new stop comes near 0.5.
    WithKey(XK_Shift_L, [&] { Click(At("drop container", 0.5, 0.9)); });
    ASSERT_EQ(editor_->Gradient().ColorCount(), 3u);
    EXPECT_NEAR(Positions(0)[0], 0.5f, 0.02f) << "before the stops at 0.6 and 0.71";
    EXPECT_EQ(editor_->Selection(), editor_->Stops(0)[0]);
    ExpectRowsFollowTheTable(0);

    Click(At("ok"));
    EXPECT_FALSE(editor_->Visible());
    ASSERT_EQ(editor_->replies.size(), 1u);
    EXPECT_EQ(editor_->copied.size(), 3u);
}

// The mode buttons switch rows; typed opacity reaches the selected opacity stop; Cancel sends
// nothing.
TEST_F(EditGradientDesktop, TheModeButtonsSwitchRowsAndCancelSendsNothing)
{
    XTEST_NEEDS_SERVER(input_);
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {1.0f, 0.5f}});
    OpenOn(caller);
    Click(At("mode trans"));
    ASSERT_EQ(editor_->Mode(), CEditGradient::kTransparencyMode);
    EXPECT_TRUE(FindEditDialogElement(editor_->HoElement(), "pivot alpha container")->Visible());
    // The caller has no opacity pivots, so this is one of the two opaque ends that the editor
    // added when it opened.
    Click(At(*editor_, editor_->Stops(1)[1]));
    EXPECT_EQ(editor_->Selection(), editor_->Stops(1)[1]);
    ASSERT_TRUE(editor_->OpacityField()->IsVisible());
    Click(At("opacity text", 0.8));
    Retype("35");
    EXPECT_EQ(editor_->Gradient().AlphaPivot(1).alpha, 0.35f);
    // The focus is confirmed here, as otherwise its absence after the mode change would prove
    // nothing.
    ASSERT_TRUE(editor_->OpacityField()->IsFocused());
    Click(At("mode color"));
    EXPECT_EQ(editor_->Mode(), CEditGradient::kColourMode);
    // The colour row has no opacity: its field is hidden and no longer marked as focused.
    EXPECT_FALSE(editor_->OpacityField()->IsVisible());
    // The control's own flag and the state of its platform window are checked separately, since
    // one could change without the other.
    EXPECT_FALSE(platform::IsWindowVisible(editor_->OpacityField()->Window()));
    EXPECT_FALSE(editor_->OpacityField()->IsFocused());
    Click(At("cancel"));
    EXPECT_FALSE(editor_->Visible());
    EXPECT_TRUE(editor_->replies.empty());
}

// The colour box dragged onto the window's background picks the colour under the pointer for
// the selected stop: the box and the stop show it and the gradient's pivot takes it.
TEST_F(EditGradientDesktop, TheColourBoxPicksTheScreenColourForTheSelectedStop)
{
    XTEST_NEEDS_SERVER(input_);
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {1.0f, 0.5f}});
    OpenOn(caller);
    CImElement* stop = editor_->Stops(0)[1];
    Click(At(*editor_, stop));
    ASSERT_EQ(editor_->Selection(), stop);
    const POINT from = At("color box");
    // At 98 percent of the width the pointer is over the window's background and not over one of
    // its controls.
    const POINT onto = At(*editor_, editor_->HoElement(), 0.98, 0.5);
    input_.HandDrag(from.x, from.y, onto.x, onto.y);
    xtest::Pump(100);
    const C3dGradient::SGradientColorEntry& e = editor_->Gradient().ColorPivot(1);
    // The pivot stores each channel as a fraction of 255, so 0x2B is 43 / 255 or 0.169. The
    // tolerance of 0.005 is little more than one step of 1 / 255.
    EXPECT_NEAR(e.red, 0x2B / 255.0f, 0.005f);
    EXPECT_NEAR(e.green, 0x2D / 255.0f, 0.005f);
    EXPECT_NEAR(e.blue, 0x31 / 255.0f, 0.005f);
    EXPECT_EQ(e.position, 1.0f) << "the pick leaves the stop where it is";
    auto* box = dynamic_cast<CCoElement*>(FindEditDialogElement(editor_->HoElement(), "color box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FillColor().GetRGB(), 0x2B2D31u);
    Click(At("ok"));
    ASSERT_EQ(editor_->replies.size(), 1u);
}

// Typed keys reach the name field; a 32nd character is cut off with a beep.
TEST_F(EditGradientDesktop, TheNameFieldCutsTheThirtySecondTypedCharacter)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_TRUE(save_->MoveTo(C2iVector(60, 60)));
    // The dialog is shown as modal here, and EndModal must come before Hide at the end.
    save_->BeginModal(false);
    xtest::Pump(300);
    Click(At(*save_, FindEditDialogElement(save_->HoElement(), "save text edit")));
    input_.Type(std::string(30, 'q').c_str());
    xtest::Pump(200);
    // The count is taken after thirty characters, which still fit. Of the next two, "r" is the
    // 31st and stays, and "s" is the 32nd and causes the one beep expected.
    const uint32_t beeps = platform::BeepCount();
    input_.Type("rs");
    xtest::Pump(300);
    EXPECT_EQ(std::string(save_->Name()), std::string(30, 'q') + "r");
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    save_->EndModal();
    (void)save_->Hide();
}

namespace {

// Saves a picture of the window as it appears on the screen. A skip in here leaves this helper but
// not its caller, so the calling test runs on to its end and is then reported as skipped.
void EditGradientShot(CUIHostCanvas& window, const char* file)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only when a directory is set, so a missing directory and a missing
    // server lead to the same skip.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    const CiRect size = window.HoElement()->Location();
    // Twenty rounds of 25 milliseconds give the window about half a second to appear and paint;
    // input is polled and the window repainted in each round.
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)window.Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The window's place on the screen comes from the platform, its size from the root element, so
    // the picture covers the dialog's content.
    const RECT placed = platform::GetWindowRect(window.DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    // A picture with a wrong number of pixels is rejected before it is written.
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/" + file).c_str(), shot));
    XCloseDisplay(display);
}

} // namespace

TEST_F(SaveReplaceTextureTest, ScreenshotOfTheGradientEditorAndTheTextureDialogs)
{
    C3dGradient caller;
    FillColours(caller, {{0.0f, 0.5f}, {0.4f, 0.5f}, {1.0f, 0.3f}});
    ASSERT_EQ(caller.AddAlphaPivot(1.0f, 0.0f, 0.5f), kNoErr);
    ASSERT_EQ(caller.AddAlphaPivot(0.2f, 1.0f, 0.5f), kNoErr);
    ASSERT_TRUE(editor_->MoveTo(C2iVector(40, 30)));
    ASSERT_EQ(RequestEditing(&caller), kStatusHandled);
    EditGradientShot(*editor_, "edit-gradient.png");
    // The mode button is pressed by calling its handler with a made-up mouse message, so the test
    // does not depend on a pointer device.
    CPlatformData press(editor_->DestWindow(), WM_LBUTTONDOWN, 0, 0, 0);
    CElement* hit = nullptr;
    CElement* trans = FindEditDialogElement(editor_->HoElement(), "mode trans");
    ASSERT_NE(trans, nullptr);
    // The handler is called directly below, so it must not be null.
    ASSERT_NE(trans->TButton(), nullptr);
    (void)trans->TButton()(trans, hit, C2iVector(2, 2), press);
    EditGradientShot(*editor_, "edit-gradient-trans.png");
    EXPECT_EQ(Tell("cancel"), kStatusHandled);
    // The two small dialogs get places to the right of where the editor was, and each is hidden
    // again after its picture.
    ASSERT_TRUE(save_->MoveTo(C2iVector(500, 30)));
    ASSERT_TRUE(save_->Show(true));
    EditGradientShot(*save_, "save-new-texture.png");
    (void)save_->Hide();
    ASSERT_TRUE(replace_->MoveTo(C2iVector(500, 200)));
    ASSERT_TRUE(replace_->Show(true));
    EditGradientShot(*replace_, "replace-texture.png");
    (void)replace_->Hide();
}
