// The new-picture dialog built from the compiled picttextdlg.dat: its fields, the size clamp and
// the field-change names; under a virtual X server it is shown and photographed.

#include "quarn/mateditors/PictTextDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Beep.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/PresetElementProcs.h"
#include "quarn/mateditors/PresetWindowPieces.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/material/3dCImage.h"
#include "ui/tests/HeadlessWindowing.h"
#include "ui/tests/ScreenGrab.h"

namespace {

std::string PictDlgDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The dialog, recording the element messages it is told.
class CRecordingPictTextDlg : public CPictTextDlg {
public:
    using CPictTextDlg::CPictTextDlg;
    // Keeps a line of the form "ok global 3,4" for each message: its name, the word global if that
    // flag is set, and the XY1 position. The base class is not called, so messages have no further
    // effect, and callers get kStatusHandled as the window's answer. lastClass and lastPar2 hold
    // just the latest message's values.
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        lastClass = message->IDClass();
        lastPar2 = message->Par2();
        heard.push_back(std::string(message->IDName()) + (message->HasFlag(CUIMessage::kMsgGlobal) ? " global" : "") +
                        " " + std::to_string(message->XY1().x) + "," + std::to_string(message->XY1().y));
        return kStatusHandled;
    }
    std::vector<std::string> heard;
    std::string lastClass;
    int32_t lastPar2 = 0;
};

// Builds a real dialog from the compiled resources for each test. Tests act on it through the
// element procedures or by typing into its controls, then look at the dialog's values, its
// recorded messages and the state of its elements.
class PictTextDlgTest : public ApplSpoolTest {
protected:
    // The order matters: the monitor is set up before the application fixture, the system
    // resources before the dialog's own, and function_ and env_ before the dialog, which is
    // created from both.
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(PictDlgDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp(PictDlgDataPath("picttextdlg").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        // The pointer's type makes CreateEditDialog build the recording class. The raw pointer is
        // handed to dialog_ before Setup is checked, so the dialog is still released in TearDown
        // if Setup fails.
        CRecordingPictTextDlg* made = nullptr;
        ASSERT_EQ(CreateEditDialog(made, function_.get(), env_.get()), kNoErr);
        dialog_.reset(made);
        ASSERT_EQ(dialog_->Setup(), kNoErr);
    }
    // Undoes SetUp backwards. The dialog goes first because it was created from function_ and
    // env_, and the application's resource environment is released after the dialog's own.
    void TearDown() override
    {
        dialog_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Writes straight into the edit control and does not tell the dialog. Name(), Width() and
    // Height() therefore keep their old values until a call such as FieldChanged, ClampSize or
    // FieldHoverProc takes the text up. A failed assertion here leaves this helper but not the
    // calling test.
    void Type(const char* field, const char* text)
    {
        CTextEdit* edit = dialog_->Field(field);
        ASSERT_NE(edit, nullptr) << field;
        ASSERT_TRUE(CEditControl::SetText(edit->Window(), text));
    }
    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CRecordingPictTextDlg> dialog_;
};

TEST_F(PictTextDlgTest, TheLayoutHasEveryNameTheDialogLooksUp)
{
    CHoElement* root = dialog_->HoElement();
    ASSERT_NE(root, nullptr);
    for (const char* name : {"ok", "cancel", "arrow", "color", "name", "width", "height"}) {
        CElement* found = nullptr;
        EXPECT_EQ(root->FindByPathName(name, found), kNoErr) << name;
    }
    for (const char* name : {"name", "width", "height"})
        EXPECT_NE(dialog_->Field(name), nullptr) << name;
    // A name that the layout lacks gives a null pointer, so callers of Field must check before
    // using the result.
    EXPECT_EQ(dialog_->Field("weight"), nullptr);
}

// Follows a value through its three stages: the text in the control, the shown value that
// FieldChanged updates, and the confirmed value that Sync(false) takes over. Height goes from 128
// to 300 in the first two stages while ConfirmedHeight() stays at 128 until the Sync.
TEST_F(PictTextDlgTest, FieldsStartAtTheDefaultsAndChangesReachTheirValuesOnly)
{
    EXPECT_EQ(dialog_->Name(), "Image1");
    EXPECT_EQ(dialog_->Width(), 128);
    EXPECT_EQ(dialog_->Height(), 128);
    EXPECT_EQ(uint32_t(dialog_->colour), 0xFF000000u);
    EXPECT_STREQ(dialog_->Field("width")->GetTextFieldText(), "128");

    Type("height", "300");
    EXPECT_EQ(dialog_->FieldChanged("height"), kNoErr);
    EXPECT_EQ(dialog_->Height(), 300);
    EXPECT_EQ(dialog_->Width(), 128);
    EXPECT_EQ(dialog_->ConfirmedHeight(), 128) << "shown, not yet confirmed";
    // An unknown field name is answered with 1, not with an error code from the list or an
    // assertion.
    EXPECT_EQ(dialog_->FieldChanged("weight"), 1);
    Type("name", "Gravel");
    EXPECT_EQ(dialog_->FieldChanged("name"), kNoErr);
    EXPECT_EQ(dialog_->Name(), "Gravel");

    dialog_->Sync(false);
    EXPECT_EQ(dialog_->ConfirmedHeight(), 300);
    // Sync(true, 6) fills the fields anew: the name is numbered one above the argument, so 6 gives
    // "Image7" and replaces "Gravel", while the height keeps the confirmed 300 and does not fall
    // back to the default 128.
    dialog_->Sync(true, 6);
    EXPECT_EQ(dialog_->Name(), "Image7");
    EXPECT_EQ(dialog_->Height(), 300);
    EXPECT_STREQ(dialog_->Field("name")->GetTextFieldText(), "Image7");
}

// ClampSize reads both fields, limits them to 1 through 1024 and returns whether it had to change
// something. "2048" becomes 1024 and "-5" becomes 1, each with one beep; "1" lies on the lower
// limit and passes silently. The corrected number is also written back into the field.
TEST_F(PictTextDlgTest, SizesAreClampedToOneThroughTenTwentyFourWithABeep)
{
    struct Case { const char* typed; int32_t kept; bool beep; };
    for (const Case& c : {Case{"0", 1, true}, Case{"-5", 1, true}, Case{"2048", 1024, true}, Case{"512", 512, false},
                          Case{"1", 1, false}}) {
        Type("width", c.typed);
        Type("height", "64");
        // BeepCount is a running total, so each case compares against the count taken just before
        // its own call.
        const uint32_t beeps = platform::BeepCount();
        EXPECT_EQ(dialog_->ClampSize(), c.beep) << c.typed;
        EXPECT_EQ(platform::BeepCount(), beeps + (c.beep ? 1u : 0u)) << c.typed;
        EXPECT_EQ(dialog_->Width(), c.kept) << c.typed;
        EXPECT_EQ(int32_t(dialog_->Field("width")->GetNumber()), c.kept) << c.typed;
        EXPECT_EQ(dialog_->Height(), 64);
    }
}

// Compares what the notify procedures put into their messages. The two click forms report 0,0 and
// differ in the global flag, while PointNotify passes on the local point 3,4. The pointer position
// 500,400 in the event appears in none of them.
TEST_F(PictTextDlgTest, ClicksNotifyTheWindowAndTheFocusCyclesThroughTheFields)
{
    CElement* ok = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("ok", ok), kNoErr);
    CElement* hit = nullptr;
    CPlatformData event;
    event.SetPointerLoc(C2iVector(500, 400));
    (void)ClickNotify(ok, hit, C2iVector(3, 4), event);
    EXPECT_EQ(hit, ok);
    (void)ClickNotifyGlobal(ok, hit, C2iVector(3, 4), event);
    (void)PointNotify(ok, hit, C2iVector(3, 4), event);
    CElement* title = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("pict dlg title", title), kNoErr);
    (void)CategoryClick(title, hit, C2iVector(1, 1), event);
    EXPECT_EQ(dialog_->heard.back(), "category 0,0");
    EXPECT_EQ(dialog_->lastClass, "New Picture");
    ASSERT_GE(dialog_->heard.size(), 3u);
    EXPECT_EQ(dialog_->heard[0], "ok 0,0");
    EXPECT_EQ(dialog_->heard[1], "ok global 0,0");
    EXPECT_EQ(dialog_->heard[2], "ok 3,4");

    // The second argument of CycleTextFields means backwards. With three fields the focus goes
    // from none to 0, backwards from 0 to 2, then forwards from 2 to 0, and the field that had the
    // focus loses it.
    CTextEditTable& fields = dialog_->Fields();
    ASSERT_EQ(fields.Used(), 3u);
    ASSERT_TRUE(CycleTextFields(fields, false));
    EXPECT_TRUE((*fields[0])->IsFocused()) << "no focus yet: the first field";
    ASSERT_TRUE(CycleTextFields(fields, true));
    EXPECT_TRUE((*fields[2])->IsFocused()) << "backwards wraps to the last";
    EXPECT_FALSE((*fields[0])->IsFocused());
    ASSERT_TRUE(CycleTextFields(fields, false));
    EXPECT_TRUE((*fields[0])->IsFocused()) << "forwards wraps to the first";
}

TEST_F(PictTextDlgTest, HoverLooksOfThumbnailsAndButtons)
{
    CElement* colour = nullptr;
    CElement* arrow = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("color", colour), kNoErr);
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("arrow", arrow), kNoErr);
    auto* swatch = dynamic_cast<CImElement*>(colour);
    ASSERT_NE(swatch, nullptr);
    const CiRect own = colour->LocalLocation();
    // Both points are derived from the element's local rectangle, so the test holds wherever the
    // layout puts the swatch. The value set in kUserData0 next marks the thumbnail as holding a
    // picture.
    const C2iVector inside(own.left + 2, own.top + 2), outside(own.right + 50, own.top + 2);
    (void)colour->SetUserData(CExObject::kUserData0, 1);
    // Entering dims the picture to half opacity and remembers the element as the hovered one;
    // leaving must undo both. ThumbnailHover answers kNoErr either way, unlike ButtonHover below,
    // which answers kStatusHandled while the pointer is inside.
    EXPECT_EQ(ThumbnailHover(colour, inside), kNoErr);
    EXPECT_EQ(HoveredThumbnail(), colour);
    EXPECT_FLOAT_EQ(swatch->ImOpacity(), 0.5f) << "a thumbnail with a picture";
    EXPECT_EQ(ThumbnailHover(colour, outside), kNoErr);
    EXPECT_EQ(HoveredThumbnail(), nullptr);
    EXPECT_FLOAT_EQ(swatch->ImOpacity(), 1.0f);

    const CiRect box = arrow->LocalLocation();
    EXPECT_EQ(ButtonHover(arrow, C2iVector(box.left + 5, box.top + 5)), kStatusHandled);
    EXPECT_EQ(ButtonHover(arrow, C2iVector(box.right + 40, box.top + 5)), kNoErr);
}

// A value close enough to a whole number is shown without decimals, so 3.0004 with padding gives
// "03". Padding adds a zero just to whole values below ten: 10 stays "10". Fractions get two
// decimals and no leading zero, so 2.5 gives "2.50". A null field is answered with 1.
TEST_F(PictTextDlgTest, FieldValuesArePaddedOnlyWhenWholeAndBelowTen)
{
    CTextEdit* width = dialog_->Field("width");
    ASSERT_NE(width, nullptr);
    const struct {
        float value;
        bool pad;
        const char* shown;
    } cases[] = {{3.0f, true, "03"}, {3.0f, false, "3"}, {10.0f, true, "10"}, {3.0004f, true, "03"},
                 {12.5f, true, "12.50"}, {2.5f, true, "2.50"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SetFieldValue(width, c.value, c.pad), kNoErr);
        EXPECT_STREQ(width->GetTextFieldText(), c.shown) << c.value << " pad " << c.pad;
    }
    EXPECT_EQ(SetFieldValue(nullptr, 1.0f, true), 1);
}

// Both procedures choose an image by setting the index of the element's image list: the toggle
// form switches between 0 and 1, the indexed form takes the index from the picture itself. Leaving
// the element brings either back to 0.
TEST_F(PictTextDlgTest, IndexedAndToggleHoversPickTheListsImage)
{
    CElement* arrow = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("arrow", arrow), kNoErr);
    auto* image = dynamic_cast<CImElement*>(arrow);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->IxImage(), nullptr);
    const CiRect box = arrow->LocalLocation();
    const C2iVector inside(box.left + 1, box.top + 1), outside(box.right + 40, box.top + 1);

    // Toggle: index 1 inside, 0 again outside; an element with a value keeps its look.
    EXPECT_EQ(ToggleImageHover(arrow, inside), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 1);
    EXPECT_EQ(ToggleImageHover(arrow, outside), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 0);
    (void)arrow->SetUserData(CExObject::kUserData0, 1);
    EXPECT_EQ(ToggleImageHover(arrow, inside), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 0);
    (void)arrow->SetUserData(CExObject::kUserData0, 0);

    // Indexed: the alpha under the pointer names the image; an opaque pixel changes nothing.
    CImage* picture = image->Image();
    ASSERT_NE(picture, nullptr);
    {
        // The pixels may be touched while the holder exists, so the writes have their own block
        // and the hold ends before the hover procedure looks at the picture.
        CHolder hold(picture, true, true);
        ASSERT_TRUE(hold.IsHeld());
        // A pixel is found at row times UnitsPerRow plus column. Column 1 of row 1 gets alpha
        // 0x01, which is where the inside point lands, and column 2 gets the opaque 0xFF.
        picture->Get()[size_t(1) * picture->UnitsPerRow() + 1] = CImVector(0x01203040u);
        picture->Get()[size_t(1) * picture->UnitsPerRow() + 2] = CImVector(0xFF203040u);
    }
    // The opaque pixel is tried first, while the index is still 0. Moving to the pixel with alpha
    // 1 then selects image 1, and leaving the element resets it.
    EXPECT_EQ(IndexedImageHover(arrow, C2iVector(box.left + 2, box.top + 1)), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 0) << "an opaque pixel names no image";
    EXPECT_EQ(IndexedImageHover(arrow, inside), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 1);
    EXPECT_EQ(IndexedImageHover(arrow, outside), kNoErr);
    EXPECT_EQ(image->IxImage()->Index(), 0);
}

// Uses two ordinary elements of the dialog as scroller and thumb, since UpdateScroller just shows,
// hides and places what it was given. With 61 presets, 11 do not fit; they take two more rows of
// ten, so scroll position 20 is the last one. Only the thumb's vertical place changes, its left
// edge must stay.
TEST_F(PictTextDlgTest, TheScrollerShowsOnlyBeyondFiftyPresetsWithItsThumbLaidOut)
{
    CElement* scroller = nullptr;
    CElement* thumb = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("color", scroller), kNoErr);
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("arrow", thumb), kNoErr);
    CObjMatPresets window(0, nullptr, CAppl::Appl());
    window.UpdateScroller(); // no scroller yet: nothing happens
    window.SetScroller(scroller, thumb);
    const int32_t left = thumb->Location().left;
    window.LibraryEntries().resize(50);
    window.UpdateScroller();
    EXPECT_FALSE(scroller->Visible()) << "fifty fit the grid";
    window.LibraryEntries().resize(61);
    window.SetScrollPosition(20);
    window.UpdateScroller();
    EXPECT_TRUE(scroller->Visible());
    EXPECT_EQ(thumb->Location().top, 30) << "two rows, scrolled to the end";
    EXPECT_EQ(thumb->Location().Height(), 194);
    EXPECT_EQ(thumb->Location().left, left);
    // Shrinking the list below the limit must hide the scroller again, even though a scroll
    // position of 20 was set before.
    window.LibraryEntries().resize(3);
    window.UpdateScroller();
    EXPECT_FALSE(scroller->Visible());
}

// The arrow's kind is kept in kUserData1 and decides which half reacts. Kinds 0 to 3 answer to a
// single half, 4 and 5 to both with opposite signs, and other values send nothing. ArrowNotify
// returns kStatusHandled in all these cases, so the message count tells whether a press was
// accepted.
TEST_F(PictTextDlgTest, ArrowsNotifyASignedStepOnlyFromTheHalfTheyPointTo)
{
    CElement* arrow = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("arrow", arrow), kNoErr);
    const CiRect box = arrow->LocalLocation();
    // The press points lie one pixel in from the edges. A side of at least 4 keeps them in
    // different halves: with a height of 4 they are at offsets 1 and 3.
    ASSERT_GE(box.Width(), 4);
    ASSERT_GE(box.Height(), 4);
    const C2iVector top(box.left + box.Width() / 2, box.top + 1), bottom(top.x, box.bottom - 1);
    const C2iVector left(box.left + 1, box.top + box.Height() / 2), right(box.right - 1, left.y);
    // kind, press, heard, step
    const struct {
        intptr_t kind;
        C2iVector at;
        bool heard;
        int32_t step;
    } cases[] = {{0, top, true, 1},    {0, bottom, false, 0}, {1, bottom, true, -1}, {1, top, false, 0},
                 {2, left, true, -1},  {2, right, false, 0},  {3, right, true, 1},   {3, left, false, 0},
                 {4, top, true, 1},    {4, bottom, true, -1}, {5, left, true, -1},   {5, right, true, 1},
                 {6, top, false, 0},   {-1, top, false, 0}};
    CPlatformData event;
    for (const auto& c : cases) {
        // The records are cleared for each case, because a press that sends no message would
        // otherwise leave the step of the case before in lastPar2.
        dialog_->heard.clear();
        dialog_->lastPar2 = 0;
        (void)arrow->SetUserData(CExObject::kUserData1, c.kind);
        CElement* hit = nullptr;
        EXPECT_EQ(ArrowNotify(arrow, hit, c.at, event), kStatusHandled) << "kind " << c.kind;
        EXPECT_EQ(dialog_->heard.size(), c.heard ? 1u : 0u) << "kind " << c.kind << " at " << c.at.x << "," << c.at.y;
        EXPECT_EQ(dialog_->lastPar2, c.step) << "kind " << c.kind;
    }
    (void)arrow->SetUserData(CExObject::kUserData1, 0);
}

// The element's new place is its start plus the last pointer position minus the press, not a sum
// of the moves. The path ends at 293,209 after a press at 300,200, which gives 7 to the left and 9
// down; the repeated point in between adds nothing.
TEST_F(PictTextDlgTest, ADraggedElementFollowsThePointerAndThePreviewKeepsItsOffset)
{
    CElement* colour = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("color", colour), kNoErr);
    const CiRect start = colour->Location();
    const C2iVector press(300, 200);
    std::vector<C2iVector> path = {{305, 203}, {305, 203}, {293, 209}};
    size_t step = 0;
    // Stands in for the mouse: it hands out the path point by point and returns false at the end,
    // which finishes the drag. It captures step and path by reference, so resetting them lets the
    // same function play a second path.
    auto track = [&](C2iVector& at) {
        if (step == path.size())
            return false;
        at = path[step++];
        return true;
    };
    EXPECT_EQ(DragElement(colour, press, track), kStatusHandled);
    EXPECT_EQ(colour->Location().left, start.left - 7);
    EXPECT_EQ(colour->Location().top, start.top + 9);
    EXPECT_EQ(colour->Location().Width(), start.Width());
    EXPECT_EQ(PreviewDragOffset().x, 0) << "not the preview picture";

    // The offset is recorded just for the element registered as the preview picture. Here 310,190
    // minus the press at 300,200 gives 10,-10.
    SetDragPreviewPicture(colour);
    step = 0;
    path = {{310, 190}};
    EXPECT_EQ(DragElement(colour, press, track), kStatusHandled);
    EXPECT_EQ(PreviewDragOffset().x, 10);
    EXPECT_EQ(PreviewDragOffset().y, -10);
    // The registration lasts beyond the drag, so it is taken back before the fixture destroys the
    // element.
    SetDragPreviewPicture(nullptr);
    EXPECT_EQ(DragElement(nullptr, press, track), kNoErr);
}

// The library window, recording what it is told.
class CRecordingPictTextures : public CPictTextures {
public:
    using CPictTextures::CPictTextures;
    // Records "name/group" and does not pass the message on, so asking the window to delete a
    // preset changes nothing in the library under test.
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        heard.push_back(std::string(message->IDName()) + "/" + message->IDGroup());
        return kStatusHandled;
    }
    std::vector<std::string> heard;
};

// Three outcomes of the same command. With no selection and a false second argument it beeps; with
// no selection and true it sends "delete preset" to the window; with a selected picture it opens
// the picture dialog instead, without a message or a beep. The command answers kStatusHandled each
// time.
TEST_F(PictTextDlgTest, DeletingOpensThePictureDialogAsksTheWindowOrBeeps)
{
    CRecordingPictTextures library(function_.get(), env_.get(), CAppl::Appl(), dialog_.get());
    library.pictureDialog = dialog_.get();

    uint32_t beeps = platform::BeepCount();
    EXPECT_EQ(library.DeletePresetCommand("remove picture", false), kStatusHandled);
    EXPECT_EQ(platform::BeepCount(), beeps + 1) << "nothing selected, not asked";
    EXPECT_TRUE(library.heard.empty());

    beeps = platform::BeepCount();
    EXPECT_EQ(library.DeletePresetCommand("remove picture", true), kStatusHandled);
    EXPECT_EQ(library.heard, (std::vector<std::string>{"delete preset/picttextures"}));
    EXPECT_EQ(platform::BeepCount(), beeps);

    library.heard.clear();
    C3dCImage selected(nullptr);
    // The selection is a global pointer and here aims at a local object, so it must be set back to
    // null before that object goes out of scope.
    gPictLibraryCurrent = &selected;  // the grid's selection
    EXPECT_EQ(library.DeletePresetCommand("remove picture", true), kStatusHandled);
    gPictLibraryCurrent = nullptr;
    EXPECT_TRUE(library.heard.empty()) << "a selected picture goes to the dialog";
    // The dialog is told who opened it and for which command, so its later answer can be matched
    // to "remove picture".
    EXPECT_EQ(dialog_->caller, &library);
    EXPECT_EQ(dialog_->messageName, "remove picture");
    EXPECT_TRUE(dialog_->Visible());
    EXPECT_EQ(platform::BeepCount(), beeps);
}

// Hovering takes a field's text into the dialog's value when the pointer is inside and the field
// has the focus. "Moss" is taken up from the focused name field, while the 77 typed into the
// unfocused width field leaves Width() at 128.
TEST_F(PictTextDlgTest, HoveringTheFocusedFieldTakesItsValueUp)
{
    EXPECT_EQ(CPictTextDlg::Current(), dialog_.get());
    CElement* name = nullptr;
    CElement* width = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("name", name), kNoErr);
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("width", width), kNoErr);
    ASSERT_TRUE(FocusTextField(dialog_->Field("name")));
    Type("name", "Moss");
    Type("width", "77");
    const CiRect box = name->LocalLocation();
    EXPECT_EQ(CPictTextDlg::FieldHoverProc(name, C2iVector(box.left + 3, box.top + 3)), kStatusHandled);
    EXPECT_EQ(dialog_->Name(), "Moss");
    EXPECT_EQ(CPictTextDlg::FieldHoverProc(name, C2iVector(box.right + 30, box.top + 3)), kNoErr);
    const CiRect other = width->LocalLocation();
    EXPECT_EQ(CPictTextDlg::FieldHoverProc(width, C2iVector(other.left + 3, other.top + 3)), kNoErr)
        << "only the focused field";
    EXPECT_EQ(dialog_->Width(), 128);
}

TEST_F(PictTextDlgTest, AnElementsPictureCopiesIntoAnImageOfItsSize)
{
    CElement* colour = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("color", colour), kNoErr);
    auto* swatch = dynamic_cast<CImElement*>(colour);
    ASSERT_NE(swatch, nullptr);
    ASSERT_NE(swatch->Image(), nullptr);
    CImParms own;
    // The target starts at 1 by 1, so matching row and column counts afterwards show that the copy
    // resized it to the source.
    CImage out(CImCreation(CAppl::Appl()->SpoolEnv(), 1, 1), own);
    ASSERT_EQ(CopyImagePixels(swatch, out), kNoErr);
    EXPECT_EQ(out.UnitsPerRow(), swatch->Image()->UnitsPerRow());
    EXPECT_EQ(out.TotalRows(), swatch->Image()->TotalRows());
    {
        // Both images are held while their pixels are compared. The index is the middle row times
        // the row length plus half a row; for a 4 by 4 image that would be 4 * 2 + 2 = 10.
        CHolder a(&out), b(swatch->Image());
        const uint32_t mid = out.UnitsPerRow() * (out.TotalRows() / 2) + out.UnitsPerRow() / 2;
        EXPECT_EQ(uint32_t(out.Get()[mid]), uint32_t(swatch->Image()->Get()[mid]));
    }
    // A missing source element is answered with kErrOutOfMemory, the code callers have to expect
    // here.
    EXPECT_EQ(CopyImagePixels(nullptr, out), kErrOutOfMemory);
}

TEST_F(PictTextDlgTest, FieldKeysAreLeftUsedUpOrNotifiedAndArrowsStepNumbers)
{
    CElement* nameElement = nullptr;
    CElement* widthElement = nullptr;
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("name", nameElement), kNoErr);
    ASSERT_EQ(dialog_->HoElement()->FindByPathName("width", widthElement), kNoErr);
    CTextEdit* name = dialog_->Field("name");
    CTextEdit* width = dialog_->Field("width");
    // The key is offered before the field has the focus: it must neither be used up nor cause a
    // message. TextFieldMouseDown then gives the field the focus, which the following cases rely
    // on.
    EXPECT_EQ(TextFieldKeyDown(nameElement, name, 'a'), kNoErr) << "without the focus: ignored";
    EXPECT_TRUE(dialog_->heard.empty());
    EXPECT_EQ(TextFieldMouseDown(name), kStatusHandled);
    EXPECT_TRUE(name->IsFocused());

    struct Case { uint32_t key; int32_t result; size_t messages; };
    // Escape (27) and Enter (13) are left to the caller with kNoErr, Tab (9) is used up silently,
    // and a letter sends a message whose answer becomes the result. Since the recording dialog
    // answers kStatusHandled, so does the letter.
    for (const Case& c : {Case{27, kNoErr, 0}, Case{13, kNoErr, 0}, Case{9, kStatusHandled, 0},
                          Case{'a', kStatusHandled, 1}}) {  // the window's answer to the message
        dialog_->heard.clear();
        EXPECT_EQ(TextFieldKeyDown(nameElement, name, c.key), c.result) << c.key;
        EXPECT_EQ(dialog_->heard.size(), c.messages) << c.key;
    }
    ASSERT_EQ(dialog_->heard.size(), 1u);
    EXPECT_EQ(dialog_->heard[0], "name global 0,0") << "the field holds text";
    const CiRect box = nameElement->LocalLocation();
    EXPECT_EQ(TextFieldHover(nameElement, name, C2iVector(box.left + 2, box.top + 2)), kStatusHandled);
    EXPECT_EQ(TextFieldHover(nameElement, name, C2iVector(box.right + 40, box.top + 2)), kNoErr);
    EXPECT_EQ(TextFieldHover(widthElement, width, C2iVector(box.left + 2, box.top + 2)), kNoErr) << "not focused";

    // The width field: letters refused, arrows step, Tab moves on.
    ASSERT_TRUE(FocusTextField(width));
    (void)name->SetFocus(false);
    // The return value tells who deals with the key: a letter is swallowed as handled, while a
    // digit gives kNoErr and is left for the edit control to insert.
    EXPECT_EQ(NumberFieldKeyDown(width, 'x', dialog_->Fields(), false), kStatusHandled);
    EXPECT_EQ(NumberFieldKeyDown(width, '5', dialog_->Fields(), false), kNoErr);
    dialog_->heard.clear();
    // Key code 38 is the up arrow. It raises the field from 128 to 129, keeps the new number and
    // text for LastDescriptionNumber and LastDescriptionText, and sends one message. Tab then
    // moves on to the next field in the table, from width to height.
    EXPECT_EQ(DescriptionKeyDown(widthElement, width, 38, dialog_->Fields(), false), kStatusHandled);
    EXPECT_EQ(int32_t(width->GetNumber()), 129);
    EXPECT_EQ(LastDescriptionNumber(), 129.0f);
    EXPECT_STREQ(LastDescriptionText(), "129");
    EXPECT_EQ(dialog_->heard.size(), 1u);
    EXPECT_EQ(DescriptionKeyDown(widthElement, width, 9, dialog_->Fields(), false), kStatusHandled);
    EXPECT_TRUE(dialog_->Field("height")->IsFocused());
}

// The picture library's own layout: the eleven picture buttons hide and show together and the
// slots without a picture hide.
TEST_F(PictTextDlgTest, TheLibraryHidesAllElevenPictureButtonsAndItsEmptySlots)
{
    {
        auto env = OpenUiResourceFile(PictDlgDataPath("picttextures"));
        ASSERT_TRUE(env->IsValid());
        CPictTextures* made = nullptr;
        ASSERT_EQ(CreatePictTextures(made, function_.get(), env.get(), CAppl::Appl(), dialog_.get()), kNoErr);
        std::unique_ptr<CPictTextures> library(made);
        ASSERT_EQ(library->SetupDialog(env.get()), kNoErr);
        EXPECT_EQ(library->Owner(), dialog_.get());
        CHoElement* root = library->HoElement();
        // A name missing from the layout is reported as a failure and counts as not shown, so a
        // misspelt button cannot pass as a hidden one unnoticed.
        auto shown = [&](const char* name) {
            CElement* e = nullptr;
            EXPECT_EQ(root->FindByPathName(name, e), kNoErr) << name;
            return e && e->Visible();
        };
        library->SetPictureButtonsHidden(true);
        for (const char* name : CPictTextures::kPictureButtonNames)
            EXPECT_FALSE(shown(name)) << name;
        library->SetPictureButtonsHidden(false);
        for (const char* name : CPictTextures::kPictureButtonNames)
            EXPECT_TRUE(shown(name)) << name;

        // A nonzero kUserData0 marks slot 7 as holding a picture, so ClearSlots has to leave it
        // visible. Slots 0 and 29 are samples of the unmarked ones.
        CElement* holding = nullptr;
        ASSERT_EQ(root->FindByPathName("pict grid|grid 7", holding), kNoErr);
        (void)holding->SetUserData(CExObject::kUserData0, 1);
        library->ClearSlots();
        EXPECT_TRUE(shown("pict grid|grid 7")) << "a slot with a picture stays";
        EXPECT_FALSE(shown("pict grid|grid 0"));
        EXPECT_FALSE(shown("pict grid|grid 29"));
        // The library window was created from env, so it is destroyed first.
        library.reset();
        env.reset();
    }
}

TEST_F(PictTextDlgTest, ScreenshotOfTheNewPictureDialog)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only if the output directory is set; if either is missing, the test is
    // skipped and does not fail.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(40, 30)));
    ASSERT_TRUE(dialog_->Show(true));
    const CiRect size = dialog_->HoElement()->Location();
    // Twenty rounds of 25 ms give the window about half a second to appear and be painted. XSync
    // waits until the server has processed the requests sent on this connection.
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)dialog_->Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The grab uses the position reported for the window, not the requested 40,30, so it still
    // finds the dialog if a window manager has moved it.
    const RECT placed = platform::GetWindowRect(dialog_->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/pict-dlg.png").c_str(), shot));
    (void)dialog_->Hide();
    XCloseDisplay(display);
}

} // namespace

TEST_F(PictTextDlgTest, TheNameDialogOpensModallyWithItsTextSelectedAndGivesTheTypedTextBack)
{
    // Any dialog with a text field serves: here the new-picture dialog and its "height" field.
    CTextEdit* field = dialog_->Field("height");
    ASSERT_NE(field, nullptr);
    // OpenNameDialog raises the modality count by one and does not lower it itself. The test keeps
    // the old count for comparison and calls DecreaseModality at its end to restore the balance.
    const uint32_t modality = function_->Modality();
    CPictTextures::OpenNameDialog(*dialog_, *field, "Moss stone");
    EXPECT_EQ(function_->Modality(), modality + 1);
    EXPECT_TRUE(dialog_->Visible());
    EXPECT_TRUE(field->IsFocused());
    EXPECT_EQ(CPictTextures::NameDialogText(*field), "Moss stone");
    int32_t start = -1, end = -1;
    ASSERT_TRUE(CEditControl::GetSelection(field->Window(), start, end));
    EXPECT_EQ(start, 0);
    // "Moss stone" has 4 + 1 + 5 = 10 characters, so a selection from 0 to 10 covers it and typing
    // would replace the whole proposal.
    EXPECT_EQ(end, 10) << "the whole text";
    Type("height", "Lichen");
    EXPECT_EQ(CPictTextures::NameDialogText(*field), "Lichen");

    (void)field->SetFocus(false);
    // Focuses the first field of the table and selects all of its text. An empty table has nothing
    // to focus and gives false, as checked below.
    ASSERT_TRUE(CPictTextures::SelectFirstNameField(dialog_->Fields()));
    CTextEdit* first = *dialog_->Fields()[0];
    EXPECT_TRUE(first->IsFocused());
    ASSERT_TRUE(CEditControl::GetSelection(first->Window(), start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, int32_t(std::strlen(first->GetTextFieldText())));
    CTextEditTable none;
    EXPECT_FALSE(CPictTextures::SelectFirstNameField(none));
    function_->DecreaseModality();
}
