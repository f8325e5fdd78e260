/*
 * Runs the palette of display controls: the press procedures show a control's state through its
 * opacity and UserData2, and several send a notification that DispatchUIMessage turns into changes
 * of the document window's drawing settings. Toggles and the depth cue keep their values in the
 * elements, while the background, detail items and image mode are members; ApplyToWindow pushes
 * both kinds to the window and ReadFromWindow takes settings back from it. SetupDialog has to come
 * first, because it builds the element tree that Find_ searches and subscribes the heartbeat. That
 * heartbeat drives highlighting, help texts and the fading of the tool groups. The static
 * procedures receive no palette pointer and reach the instance through a file-wide pointer, as
 * they do the highlighted control.
 */
#include "quarn/palettes/DisplayPalette.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/edit/MagicMarker.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/UINotices.h"
#include "quarn/mateditors/ColorPicker.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/shell/Preferences.h"
#include "quarn/palettes/MouseOverText.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// Set by the constructor and cleared by the destructor, so Current() gives null when no palette
// exists. The element procedures that need the palette depend on it.
CDisplayPalette* gDisplayPalette = nullptr;
// The highlighted control and the opacity it had before.
CElement* gDisplayHighlighted = nullptr;
// Has a meaning only while gDisplayHighlighted is set; HoverHighlight writes both together.
float gDisplayHighlightedOpacity = 0.0f;
constexpr int32_t kDisplaySpaceCursor = 108;

// SetupDialog hides these except "display background"; the heartbeat brings them back when the
// pointer comes near.
constexpr const char* kDisplayGroups[] = {"display background", "tools background", "display tools bottom",
                                          "display top"};
// For these controls the opacity follows the on/off state, so HoverHighlight restores them from
// UserData2 and not from the remembered opacity.
constexpr const char* kDisplayToggles[] = {"nano edit mode", "plop render mode", "wireframe shadows",
                                           "hide underground shadows"};

constexpr int32_t kDisplayMarkerCursor = 107;
constexpr int32_t kDisplayImageModeMenu = 206;
constexpr int32_t kDisplayStyles = 7;

// The groups that fade, each with the controls that lie on it.
struct SDisplayFadeGroup {
    const char* group;
    const char* members[5];
};
// The position in this table is the group number given to ShowGroup_: 0 is the tools background, 1
// the bottom tools, 2 the top row. Unused member places are null and are skipped there.
constexpr SDisplayFadeGroup kDisplayFadeGroups[3] = {
    {"tools background", {"nano edit mode", "wireframe shadows", "hide underground shadows", "plop render mode", nullptr}},
    {"display tools bottom", {"marker pen", "spray can", "zoom in", "zoom out", "pan"}},
    {"display top", {"image mode", "background selector", "wireframe resolution", "depth cue control", nullptr}},
};

constexpr uint32_t DisplayCode(const char (&c)[5])
{
    // The first character lands in the top byte, so "defa" becomes 0x64656661. The casts through
    // uint8_t keep a character above 127 from spreading its sign bit over the other bytes.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The background menu's pattern items in the order of the patterns 100 to 105.
constexpr uint32_t kDisplayPatternCodes[] = {DisplayCode("bppr"), DisplayCode("bspr"), DisplayCode("bgrd"),
                                             DisplayCode("bpad"), DisplayCode("bpgr"), DisplayCode("bgrn")};

// The backgrounds of Control+Option+1 .. 9: a pattern, or -1 and a plain colour.
struct SDisplayKeyBackground {
    int32_t pattern;
    uint32_t colour;
};
// Indexed by the digit minus '1', so the key 5 takes the fifth entry, pattern 102. The grey beside
// a picture pattern has no effect of its own, since SetBackground sets grey itself for a picture.
constexpr SDisplayKeyBackground kDisplayKeyBackgrounds[9] = {
    {100, CDisplayPalette::kGrey}, {101, CDisplayPalette::kGrey}, {0, CDisplayPalette::kGrey},
    {0, 0x000000},                 {102, CDisplayPalette::kGrey}, {103, CDisplayPalette::kGrey},
    {0, 0xFFFFFF},                 {104, CDisplayPalette::kGrey}, {105, CDisplayPalette::kGrey},
};

CImElement* DisplayImage(CElement* element)
{
    // Null for a null element as well as for one that is no image, so the result of Find_ can be
    // passed in without a test.
    return dynamic_cast<CImElement*>(element);
}

void DisplaySetOpacity(CElement* element, float opacity, bool redraw)
{
    if (CImElement* image = DisplayImage(element))
        image->SetImOpacity(opacity, redraw);
}

float DisplayOpacity(CElement* element)
{
    // A missing control reads as fully transparent, the same value as a toggle that is off.
    CImElement* image = DisplayImage(element);
    return image ? image->ImOpacity() : 0.0f;
}

// Waits 2 ticks, then until the mouse button is released.
void DisplayWaitRelease(CElement* element, CPlatformData& event)
{
    C2iVector last;
    // The press is tracked with an empty callback, so the picture does not change as the pointer
    // moves in and out, and where the button is let go makes no difference to the callers.
    CUIHostCanvas::TrackPress_(element, event.PointerLoc(), last, [](bool) {});
}

int32_t DisplayNotify(CElement* element, int32_t par2, const C2iVector& xy0 = C2iVector(0, 0))
{
    // Par2 carries the control's new value, and xy0 the place where a menu is to open; MenuButton_
    // reads it back as XY0.
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, C2iVector(0, 0), CUIMessage::kMsgGlobal);
    message.SetPar2(par2);
    return element->Notification(message, element);
}

// Until the key is up (the display's news taken in meanwhile), at most two seconds.
void DisplayWaitKeyUp(UINT key)
{
    // The unsigned difference stays right when the millisecond counter wraps past zero. The limit
    // keeps a key that is never reported as released from blocking the program.
    const uint32_t start = CTimer::MilliSeconds();
    MSG news;
    while (platform::IsKeyDown(key) && CTimer::MilliSeconds() - start < 2000) {
        // The last argument is false, so the message is looked at but stays in the queue, unlike
        // in the flush after the marker pen.
        platform::PeekMessage(news, 0, 0, 0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int32_t DisplayLog2(uint32_t v)
{
    // Rounds down: 8 gives 3 and 12 gives 3 too. Both 0 and 1 give 0, so there is no failing
    // input.
    int32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// A resource menu of the palette's file, owned by the caller; null when it cannot be loaded.
std::unique_ptr<CMenu> DisplayMenu(CDisplayPalette& palette, int32_t identity, int32_t& err)
{
    CMenu* menu = nullptr;
    err = palette.ResEnv() ? CMenu::GetResMenu(palette.ResEnv(), identity, menu, palette.DestWindow())
                           : int32_t(kErrInvalidParameter);
    // A load that reports success without giving a menu is turned into an error, so callers can
    // test the pointer alone and return err.
    if (err == kNoErr && !menu)
        err = kErrNotFound;
    return std::unique_ptr<CMenu>(err == kNoErr ? menu : nullptr);
}

} // namespace

CDisplayPalette::CDisplayPalette(CUICmFunction* commands, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u)), appl_(appl)
{
    // This code means that no OpenGL style is chosen. Otherwise the member holds a style number
    // from 1 to kDisplayStyles, which ApplyToWindow tells apart by its range.
    imageMode_ = DisplayCode("defa");
    gDisplayPalette = this;
}

CDisplayPalette::~CDisplayPalette()
{
    // The heartbeat is registered under this object's address, so it has to be removed before the
    // object goes, or the next beat would use a dead pointer.
    if (subscribed_)
        if (CAppl* appl = appl_)
            appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    // The highlight is a global that could belong to another element tree, hence the comparison of
    // roots before it is dropped.
    if (gDisplayHighlighted && HoElement() && gDisplayHighlighted->Root() == HoElement())
        gDisplayHighlighted = nullptr;
    // The document window (when there still is one) lets go of the image mode indicator.
    if (CDocWindow* doc = CDocWindow::sDocWindow)
        doc->SetImageModeIndicator(nullptr, nullptr);
    // Saving reads the toggles and the depth cue from the elements, so it has to happen here,
    // while the element tree still exists.
    if (IsSetup())
        SaveToPreferences();
    // A palette made later may already have taken the global over; its pointer is then left alone.
    if (gDisplayPalette == this)
        gDisplayPalette = nullptr;
}

void CDisplayPalette::LinkDocWindow(CDocWindow& doc)
{
    // The window receives the address of fade_, a member of this palette, which lets it follow the
    // fade without being told the value. The destructor takes both pointers back, and that step
    // must stay.
    doc.SetImageModeIndicator(DisplayImage(Find_("image mode")), &fade_);
}

CDisplayPalette* CDisplayPalette::Current()
{
    return gDisplayPalette;
}

CDocWindow* CDisplayPalette::Doc_() const
{
    // Looked up through the palette manager at each call and not stored, so callers have to expect
    // null whenever there is no manager or no window.
    CPaletteManager* manager = GetPaletteManager();
    return manager ? manager->DocWindow() : nullptr;
}

CElement* CDisplayPalette::Find_(const char* name) const
{
    CElement* found = nullptr;
    // Searches the tree by name at each call. Null covers both a palette not yet set up and a name
    // the layout lacks.
    return HoElement() && HoElement()->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

bool CDisplayPalette::IsOn(const char* toggle) const
{
    CElement* element = Find_(toggle);
    return element && element->UserData2() == 1;
}

void CDisplayPalette::SetToggle(const char* toggle, bool on)
{
    if (CElement* element = Find_(toggle)) {
        // UserData2 and the opacity are changed together because different code reads one or the
        // other as the state.
        element->SetUserData2(on ? 1 : 0);
        DisplaySetOpacity(element, on ? 1.0f : 0.0f, true);
    }
}

int32_t CDisplayPalette::DepthCue() const
{
    // The amount is a percentage kept in the control's UserData2; the drawing settings hold the
    // same value as a fraction, so 35 here is 0.35 there.
    CElement* element = Find_("depth cue control");
    return element ? int32_t(element->UserData2()) : 0;
}

int32_t CDisplayPalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // All the later steps look elements up by name, so the layout has to be loaded before them.
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    for (const char* group : kDisplayGroups)
        if (CElement* element = Find_(group); element && !UINameIs(group, "display background"))
            element->Show(false);
    // Gives a control its press procedure together with the shared HoverHighlight. It returns null
    // when the binding fails, and setup then goes on without that control.
    const auto bind = [this](const char* name, TButtonProc button) {
        CElement* found = nullptr;
        return FindGetElementProcs(name, found, button, &CDisplayPalette::HoverHighlight, nullptr) == kNoErr ? found
                                                                                                       : nullptr;
    };
    for (const char* name : {"marker pen", "spray can", "nano edit mode"})
        bind(name, &CDisplayPalette::FlashButton);
    for (const char* name : {"background selector", "wireframe resolution"})
        bind(name, &CDisplayPalette::MenuButton);
    for (const char* name : {"plop render mode", "wireframe shadows", "hide underground shadows"})
        bind(name, &CDisplayPalette::ToggleButton);
    bind("depth cue control", &CDisplayPalette::DepthCueButton);
    // A UserData3 of 1 makes PressButton show the pressed picture for a fixed moment and notify at
    // once, where 0 would make it wait for the release.
    for (const char* name : {"zoom in", "zoom out"})
        if (CElement* zoom = bind(name, &CDisplayPalette::PressButton))
            zoom->SetUserData3(1);
    for (const char* name : kDisplayToggles)
        if (CElement* toggle = Find_(name))
            toggle->Show(false);
    // Plop rendering starts switched on. This comes before RestoreFromPreferences so that a stored
    // choice can still override it.
    if (CElement* plop = Find_("plop render mode"))
        plop->SetUserData2(1);
    if (auto* mode = DisplayImage(Find_("image mode")))
        SetImage(mode, 2u, false);
    bind("image mode", &CDisplayPalette::ImageModeButton);
    bind("pan", &CDisplayPalette::PanButton);
    if (CAppl* appl = appl_) {
        // Removing an earlier subscription first keeps a second setup from registering the same
        // palette twice.
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        subscribed_ = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &CDisplayPalette::HeartbeatProc_);
        if (!subscribed_)
            return kErrFailedCreation;
    }

    // The preferences come first and the window second, so the window's values win for colour,
    // depth cue, shadows and detail. Nano edit mode, plop rendering and the image mode are left as
    // restored, because ReadFromWindow without a reset does not touch them.
    RestoreFromPreferences();
    if (CDocWindow* doc = Doc_()) {
        LinkDocWindow(*doc);
        ReadFromWindow(false);
    }
    RenderHElemArea();
    return kNoErr;
}

// ---- Settings ----------------------------------------------------------------------------------

int32_t CDisplayPalette::ResolutionOfItem(int which, int32_t item)
{
    // The interactive detail has an intermediate step: items 1, 2, 3 and 4 give 8, 12, 16 and 24.
    // Item 0 stands for 3 and so gives 16.
    if (which == 0) {
        if (item == 0)
            item = 3;
        return item == 1 ? 8 : item == 2 ? 12 : 8 * item - 8;
    }
    // The other two menus double at each item: 1 gives 8, 2 gives 16, 3 gives 32. The clamp keeps
    // the shift within 0 to 30, where it is defined for a 32-bit int.
    return 1 << std::clamp(item + 2, 0, 30);
}

int32_t CDisplayPalette::ItemOfResolution(int which, int32_t resolution)
{
    // Undoes ResolutionOfItem: 12 / 8 + 1 is 2, 16 gives 3 and 24 gives 4. The 8 needs its own
    // case because the formula would give 2 for it.
    if (which == 0)
        return resolution == 8 ? 1 : resolution / 8 + 1;
    // For example 32 has the logarithm 5 and gives item 3. Values below 8, zero and negative ones
    // included, end up at item 1.
    return resolution == 8 ? 1 : std::max(1, DisplayLog2(uint32_t(std::max(resolution, 1))) - 2);
}

void CDisplayPalette::RestoreFromPreferences()
{
    // The same preference guards saving, so with it off the stored values are neither used nor
    // overwritten.
    if (PrefWord(kPrefRestoreState) != 1)
        return;
    // Works like SetToggle but without redrawing, since SetupDialog draws the whole palette once
    // at its end.
    const auto toggle = [this](const char* name, uint8_t on) {
        if (CElement* element = Find_(name)) {
            element->SetUserData2(on ? 1 : 0);
            DisplaySetOpacity(element, on ? 1.0f : 0.0f, false);
        }
    };
    toggle("nano edit mode", PrefByte(kPrefNanoEdit));
    toggle("plop render mode", PrefByte(kPrefPlopRender));
    toggle("wireframe shadows", PrefByte(kPrefWireShadows));
    toggle("hide underground shadows", PrefByte(kPrefHideUnderground));
    pattern_ = PrefWord(kPrefPattern);
    colour_ = uint32_t(PrefWord(kPrefColour)) & 0xFFFFFFu;
    if (CElement* cue = Find_("depth cue control"))
        cue->SetUserData2(std::clamp(PrefWord(kPrefDepthCue), 0, kMaxDepthCue));
    // The items are taken as stored; ApplyToWindow later replaces a zero in the first one by 3.
    items_[0] = PrefWord(kPrefFirstItem);
    items_[1] = PrefWord(kPrefSecondItem);
    items_[2] = PrefWord(kPrefThirdItem);
    // A stored zero counts as no value and gives the default limit; the image mode below is
    // treated the same way.
    detailLimit_ = PrefWord(kPrefDetailLimit) == 0 ? kDetailLimit : PrefWord(kPrefDetailLimit);
    imageMode_ = uint32_t(PrefWord(kPrefImageMode));
    if (imageMode_ == 0)
        imageMode_ = DisplayCode("defa");
}

void CDisplayPalette::SaveToPreferences() const
{
    if (PrefWord(kPrefRestoreState) != 1)
        return;
    // A toggle that cannot be found is saved as off.
    SetPrefByte(kPrefNanoEdit, IsOn("nano edit mode") ? 1 : 0);
    SetPrefByte(kPrefPlopRender, IsOn("plop render mode") ? 1 : 0);
    SetPrefByte(kPrefWireShadows, IsOn("wireframe shadows") ? 1 : 0);
    SetPrefByte(kPrefHideUnderground, IsOn("hide underground shadows") ? 1 : 0);
    SetPrefWord(kPrefPattern, pattern_);
    SetPrefWord(kPrefColour, int32_t(colour_));
    SetPrefWord(kPrefDepthCue, DepthCue());
    SetPrefWord(kPrefFirstItem, items_[0]);
    SetPrefWord(kPrefSecondItem, items_[1]);
    SetPrefWord(kPrefThirdItem, items_[2]);
    SetPrefWord(kPrefDetailLimit, detailLimit_);
    SetPrefWord(kPrefImageMode, int32_t(imageMode_));
}

void CDisplayPalette::RedrawViews_(bool objectInfo)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return;
    // The views are marked and then drawn at once, before the object information is announced, so
    // listeners are told after the new state is on screen.
    doc->InvalidateViews(true, true);
    doc->UpdateViews();
    if (objectInfo && doc->ShouldUpdateObjectInfo())
        doc->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
}

void CDisplayPalette::ApplyToWindow()
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return;
    // Goes through SetBackground and not straight to the drawing settings, because a pattern needs
    // its picture loaded and forces colour_ to grey.
    SetBackground(pattern_, colour_);
    C3dDraw& draw = doc->Draw();
    draw.depthCueStrength = float(DepthCue()) / 100.0f;
    draw.hideUndergroundShadows = IsOn("hide underground shadows") ? 1 : 0;
    draw.groundShadows = IsOn("wireframe shadows") ? 1 : 0;
    // The corrected item is written back, so the menu later shows item 3 checked; a stored 0 would
    // match no item.
    if (items_[0] == 0)
        items_[0] = 3;
    draw.interactiveDetail = ResolutionOfItem(0, items_[0]);
    draw.normalDetail = ResolutionOfItem(1, items_[1]);
    draw.selectedDetail = ResolutionOfItem(2, items_[2]);
    draw.detailLimit = detailLimit_;
    // The new detail values take effect through this flag, which has the wireframe tables built
    // anew at the next drawing.
    doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawTables);
    // An OpenGL image mode: the view takes its style, and the preview its drawing mode when the
    // kernel context can be made.
    if (imageMode_ >= 1 && imageMode_ <= uint32_t(kDisplayStyles)) {
        // The style sits in the high 16 bits and the view state in the low 16, so style 3 adds
        // 0x00030000 and leaves the state bits as they are.
        doc->SetDisplayFlags((doc->DisplayFlags() & 0xFFFFu) | imageMode_ << 16);
        if (CPreviewScreen::sScreen && CPreviewScreen::sScreen->MakeKernelContext() &&
            doc->SetPreviewStyle(false, imageMode_ << 16) == kNoErr)
            doc->UpdateImageModeIndicator();
    }
    const uint32_t flags = doc->DocumentFlags();
    doc->SetDocumentFlags(DisplayOpacity(Find_("nano edit mode")) != 0.0f ? flags | CDocWindow::kNanoEditMode
                                                                          : flags & ~CDocWindow::kNanoEditMode);
    RedrawViews_(false);
}

int32_t CDisplayPalette::ReadFromWindow(bool reset)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return kNoErr;
    C3dDraw& draw = doc->Draw();
    // A reset first puts the drawing settings back to their defaults, and the reading below then
    // carries those into the palette. Nano edit mode and plop rendering are not read from the
    // drawing settings, so they are reset by hand here.
    if (reset) {
        draw.SetDisplayDefaults();
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawTables);
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kNanoEditMode);
        if (CElement* nano = Find_("nano edit mode")) {
            nano->SetUserData2(0);
            DisplaySetOpacity(nano, 0.0f, true);
        }
        SetToggle("plop render mode", true);
        pattern_ = kNoPattern;
    }
    colour_ = draw.backgroundColour & 0xFFFFFFu;
    // The window tells whether there is a background picture but not which one. With a picture
    // present, pattern_ therefore keeps the value it had.
    if (draw.noBackgroundPicture)
        pattern_ = kNoPattern;
    // Rounding matters because a float fraction may lie slightly below its decimal value: 34.99999
    // has to come back as 35, where cutting off would lose one step on each round trip.
    if (CElement* cue = Find_("depth cue control"))
        cue->SetUserData2(std::clamp(int32_t(std::lround(draw.depthCueStrength * 100.0f)), 0, kMaxDepthCue));
    SetToggle("wireframe shadows", draw.groundShadows != 0);
    SetToggle("hide underground shadows", draw.hideUndergroundShadows != 0);
    items_[0] = ItemOfResolution(0, draw.interactiveDetail);
    items_[1] = ItemOfResolution(1, draw.normalDetail);
    items_[2] = ItemOfResolution(2, draw.selectedDetail);
    detailLimit_ = draw.detailLimit;
    return kNoErr;
}

int32_t CDisplayPalette::SetBackground(int32_t pattern, uint32_t colour)
{
    CDocWindow* doc = Doc_();
    // Without a window nothing is stored either, so the palette keeps its former background; 1
    // reports that.
    if (!doc)
        return 1;
    pattern_ = pattern;
    colour_ = colour & 0xFFFFFFu;
    C3dDraw& draw = doc->Draw();
    int32_t err = kNoErr;
    // With a pattern the colour passed in is ignored and grey is used, both here and in the
    // window.
    if (pattern != kNoPattern) {
        colour_ = kGrey;
        draw.backgroundColour = kGrey;
        err = doc->SetBackgroundImage(pattern);
        // Set from what the window really holds after the load, so a picture that failed to load
        // leaves the plain grey background in use.
        draw.noBackgroundPicture = draw.backgroundPicture ? 0 : 1;
    } else {
        draw.backgroundColour = colour_;
        draw.noBackgroundPicture = 1;
    }
    doc->InvalidateViews(false, true);
    doc->Invalidate(nullptr);
    // A hidden window is only marked, and is drawn when it is next shown.
    if (doc->Visible())
        doc->UpdateViews();
    return err;
}

uint32_t CDisplayPalette::CheckedBackgroundCode() const
{
    // The patterns are numbered without gaps, so the distance from the first is the index: pattern
    // 101 gives "bspr".
    if (pattern_ >= kFirstPattern && pattern_ <= kLastPattern)
        return kDisplayPatternCodes[pattern_ - kFirstPattern];
    // Zero means that no menu item is to be checked. The same answer is given below for a colour
    // picked freely, which matches none of the three plain ones.
    if (pattern_ != kNoPattern)
        return 0;
    if (colour_ == kGrey)
        return DisplayCode("bgry");
    if (colour_ == 0)
        return DisplayCode("bblc");
    if (colour_ == 0xFFFFFF)
        return DisplayCode("bwht");
    return 0;
}

int32_t CDisplayPalette::ChooseBackground(uint32_t code)
{
    // The inverse of CheckedBackgroundCode: the place of the code in the table, added to the first
    // pattern, gives the pattern, so "bgrd" at index 2 is pattern 102.
    for (int32_t i = 0; i < 6; ++i)
        if (code == kDisplayPatternCodes[i])
            return SetBackground(kFirstPattern + i, kGrey);
    if (code == DisplayCode("bgry") || code == DisplayCode("bnon"))
        return SetBackground(kNoPattern, kGrey);
    if (code == DisplayCode("bblc"))
        return SetBackground(kNoPattern, 0x000000);
    if (code == DisplayCode("bwht"))
        return SetBackground(kNoPattern, 0xFFFFFF);
    if (code == DisplayCode("bclr")) {
        CColorPicker* picker = CColorPicker::Current();
        CElement* selector = Find_("background selector");
        // With the picker missing, already open or failing to set up, the choice is dropped
        // without an error and the background stays.
        if (!picker || !selector || picker->Visible() || picker->Setup() != kNoErr)
            return kNoErr;
        // No background is set here. The picked colour arrives later as a track-end message named
        // after the selector, with the colour in Par2, which DispatchUIMessage handles.
        picker->OpenWithColor(selector, kGrey, C2iVector(0, 0));
        picker->BeginModal(false);
    }
    return kNoErr;
}

int32_t CDisplayPalette::ChooseResolution(int32_t menu, int32_t item)
{
    CDocWindow* doc = Doc_();
    bool redraw = true;
    if (menu == kResolutionMenu) {
        // The resolution menu's own entry is a switch between two limits, so the item number plays
        // no part.
        detailLimit_ = detailLimit_ == kDetailLimit ? kNoDetailLimit : kDetailLimit;
        if (doc)
            doc->Draw().detailLimit = detailLimit_;
    } else if (menu >= kResolutionMenus[0] && menu <= kResolutionMenus[2] && item >= 1) {
        // Relies on the three menu identities being consecutive: the distance from the first one
        // is the index into items_.
        const int which = int(menu - kResolutionMenus[0]);
        items_[which] = item;
        // A change of the interactive detail is stored and the tables are marked, but the views
        // are not redrawn at once.
        redraw = which != 0;
        if (doc) {
            C3dDraw& draw = doc->Draw();
            int32_t& detail = which == 0 ? draw.interactiveDetail : which == 1 ? draw.normalDetail : draw.selectedDetail;
            detail = ResolutionOfItem(which, item);
        }
    }
    // Without a window the choice is still remembered in the members, and ApplyToWindow can pass
    // it on later.
    if (!doc)
        return kNoErr;
    // The OpenGL preview builds its objects again, and the wireframe tables are made anew at the
    // next drawing.
    if (doc->IsPreviewScreenVisible() && CPreviewScreen::sScreen) {
        CPreviewScreen::sScreen->ready = 0;
        doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawScene);
    }
    doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawTables);
    if (redraw)
        RedrawViews_(true);
    return kNoErr;
}

// ---- Image mode ------------------------------------------------------------------------------------

int32_t CDisplayPalette::CheckedImageModeItem() const
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return 0;
    const uint32_t flags = doc->DisplayFlags();
    // Style 1 is menu item 5 and style 7 is item 11; ChooseImageMode takes the same 4 off again.
    if (doc->IsPreviewScreenVisible() && (flags >> 16) != 0)
        return int32_t(flags >> 16) + 4;
    // The state bits 1, 2 and 4 give the items 1, 2 and 3. With none of them set the value is
    // raised to 1, which also keeps the logarithm meaningful and gives item 1.
    const int32_t item = DisplayLog2(std::max(flags & 7u, 1u));
    return item < 3 ? item + 1 : item;
}

int32_t CDisplayPalette::SwitchView_(uint32_t bit)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return 1;
    // Clearing the restore request comes before hiding, so the preview is not brought back after
    // the user has chosen a 2D view.
    doc->SetPreviewScreenRestore(false);
    doc->HidePreviewScreen();
    // The 2D view of the bit, the other state bits and the preview style cleared.
    doc->SetDisplayFlags((doc->DisplayFlags() & ~0xFFFF000Fu) | bit);
    // The mask above keeps bits 4 to 15: flags of 0x00030012 with the new bit 8 become 0x00000018.
    doc->SetRedrawFlags(doc->RedrawFlags() | CDocWindow::kRedrawScene | CDocWindow::kRedrawBlit);
    if (bit == CDocWindow::kDocStateImage) {
        // The image view shows the render image at its own size.
        doc->LayoutView(true);
    } else {
        // (Invalidating the views leaves the image view, so the image view is not invalidated.)
        doc->InvalidateViews(false, true);
        doc->LayoutView(false);
    }
    doc->Invalidate(nullptr);
    doc->UpdateImageModeIndicator();
    if (doc->Visible())
        doc->UpdateViews();
    return kNoErr;
}

int32_t CDisplayPalette::ChooseImageMode(uint32_t code, int32_t item)
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return 1;
    // An OpenGL item is recognised by a code whose low half is zero. A four-character code has
    // letters in both halves, so the two kinds cannot be confused.
    if ((code >> 16) != 0 && (code & 0xFFFFu) == 0) {
        const int32_t style = item - 4;
        if (style < 1 || style > kDisplayStyles)
            return kErrInvalidParameter;
        if (!CPreviewScreen::sScreen)
            return kErrOutOfMemory;
        imageMode_ = uint32_t(style);
        // The working view under the OpenGL preview, the style in the high half.
        doc->SetDisplayFlags((doc->DisplayFlags() & 0xFFF0u) | CDocWindow::kDocStateWorking | uint32_t(style) << 16);
        // The working view is laid out before the preview is placed and shown, and the style is
        // passed on last, once the preview is there to take it.
        doc->LayoutView(false);
        doc->PlacePreviewScreen();
        if (const int32_t err = doc->ShowPreviewScreen())
            return err;
        doc->SetPreviewStyle(false, uint32_t(style) << 16);
        doc->ShowTimePalette();
        doc->ShowDisplayPalette();
        doc->UpdateImageModeIndicator();
        return kNoErr;
    }
    // The state for any code not named below, with bits 0 to 2 clear, so CheckedImageModeItem
    // reports item 1 for it.
    uint32_t bit = 8;
    if (code == DisplayCode("defr"))
        bit = CDocWindow::kDocStateWorking;
    else if (code == DisplayCode("defm"))
        bit = CDocWindow::kDocStateRenderInView;
    else if (code == DisplayCode("defw"))
        bit = CDocWindow::kDocStateImage;
    // Choosing a 2D view forgets the OpenGL style, so a later short press on the button starts
    // from the unused state again.
    imageMode_ = DisplayCode("defa");
    return SwitchView_(bit);
}

int32_t CDisplayPalette::StepImageMode()
{
    CDocWindow* doc = Doc_();
    if (!doc)
        return 1;
    const uint32_t flags = doc->DisplayFlags();
    const bool inUse = imageMode_ != DisplayCode("defa");
    // With no style in use and the preview hidden there is nothing to step through; the window is
    // asked for the preview with style 0 instead.
    if (!doc->IsPreviewScreenVisible() && !inUse)
        return doc->SetPreviewStyle(true, 0);
    // Moves to the next style and wraps round: 1 becomes 2, 7 becomes 1, and 0, no style so far,
    // becomes 1.
    const uint32_t style = (flags >> 16) % uint32_t(kDisplayStyles) + 1;
    doc->SetDisplayFlags((flags & 0xFFFFu) | style << 16);
    // The member is updated only when it already held a style, so stepping a preview opened by
    // other means does not change what is saved in the preferences.
    if (inUse)
        imageMode_ = style;
    if (doc->IsPreviewScreenVisible())
        return doc->SetPreviewStyle(false, style << 16);
    doc->UpdateImageModeIndicator();
    return kNoErr;
}

int32_t CDisplayPalette::ImageModeMenu_(const C2iVector& at)
{
    CResourceEnv* env = ResEnv();
    if (!env)
        return kErrInvalidParameter;
    {
        // The texts are opened merely to see that they exist and are released at the closing
        // brace; without them the menu is not offered.
        CIxText types(*env, "garnet types", CIxText::kNone);
        if (!types.IsValid())
            return kErrNotFound;
    }
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> menu = DisplayMenu(*this, kDisplayImageModeMenu, err);
    if (!menu)
        return err;
    // The marks are cleared before the current one is set. The second bound keeps a shorter menu
    // from being addressed past its end.
    for (uint32_t i = 1; i <= 11 && i <= menu->Used(); ++i)
        menu->CheckItem(i, false, nullptr, true);
    if (const int32_t checked = CheckedImageModeItem(); checked > 0)
        menu->CheckItem(uint32_t(checked), true, nullptr, true);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    // A dismissed menu is no error and leaves the image mode as it was.
    if (!menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true))
        return kNoErr;
    return ChooseImageMode(uint32_t(chosen), int32_t(item));
}

// ---- Messages and keys ---------------------------------------------------------------------------

int32_t CDisplayPalette::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const int32_t kind = message->MsgType();
    const char* name = message->IDName();
    // The answer of the colour picker that ChooseBackground opened: the colour is in Par2 and
    // replaces any picture.
    if (kind == CUIMessage::kUIMsgTrackEnd && UINameIs(name, "background selector")) {
        SetBackground(kNoPattern, uint32_t(message->Par2()));
        return kStatusHandled;
    }
    if (kind != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (UINameIs(name, kLayout)) {
        ToFront();
        Show(true, false);
        ForceUpdate();
        return kStatusHandled;
    }
    // A question answered through the return value: 1 when plop rendering is off, 0 when it is on.
    // This is why kStatusHandled is not returned here.
    if (UINameIs(name, "is plopmode off?"))
        return IsOn("plop render mode") ? 0 : 1;
    if (UINameIs(name, "set plopmode")) {
        SetToggle("plop render mode", message->Par2() != 0);
        return kStatusHandled;
    }
    // Other palettes may have controls of the same names, so the names below count only for
    // messages from this layout.
    if (!message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    // The palette's own buttons, each bound once to what it does.
    using TButton = int32_t (*)(CDisplayPalette& palette, CUIMessage& message);
    // The table is static and built at the first use. Its functions capture nothing and get the
    // palette as an argument, so it stays usable when another palette is made. Controls without an
    // entry, such as the zoom buttons, go on to the base class.
    static const TUINameTable<TButton> kButtons{
        {"nano edit mode", [](CDisplayPalette& p, CUIMessage& m) { return p.ToggleNanoEditMode_(m); }},
        {"wireframe shadows",
         [](CDisplayPalette& p, CUIMessage& m) {
             CDocWindow* doc = p.Doc_();
             if (!doc)
                 return int32_t(1);
             // ToggleButton has already changed the control before it sends this message, so IsOn
             // gives the new state.
             doc->Draw().groundShadows = p.IsOn(m.IDName()) ? 1 : 0;
             p.RedrawViews_(true);
             return int32_t(kStatusHandled);
         }},
        {"spray can",
         [](CDisplayPalette& p, CUIMessage&) {
             const int32_t err = p.RunSprayCan();
             // Success is kNoErr, which would read as an ordinary zero result, so it is changed to
             // the status this dispatcher gives for a message it has dealt with.
             return err != kNoErr ? err : int32_t(kStatusHandled);
         }},
        {"marker pen",
         [](CDisplayPalette& p, CUIMessage&) {
             const int32_t err = p.RunMarkerPen();
             return err != kNoErr ? err : int32_t(kStatusHandled);
         }},
        {"background selector", [](CDisplayPalette& p, CUIMessage& m) { return p.MenuButton_(m, true); }},
        {"wireframe resolution", [](CDisplayPalette& p, CUIMessage& m) { return p.MenuButton_(m, false); }},
    };
    if (const TButton* button = kButtons.Find(name))
        return (*button)(*this, *message);
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CDisplayPalette::ToggleNanoEditMode_(CUIMessage& message)
{
    CDocWindow* doc = Doc_();
    CElement* nano = Find_(message.IDName());
    const bool on = DisplayOpacity(nano) == 0.0f;
    DisplaySetOpacity(nano, on ? 1.0f : 0.0f, true);
    if (nano)
        nano->SetUserData2(on ? 1 : 0);
    if (doc)
        doc->SetDocumentFlags(on ? doc->DocumentFlags() | CDocWindow::kNanoEditMode
                                 : doc->DocumentFlags() & ~CDocWindow::kNanoEditMode);
    return kStatusHandled;
}

// "background selector" or "wireframe resolution": its menu, with the current choices checked,
// pops up where it was pressed, and the chosen item is taken.
int32_t CDisplayPalette::MenuButton_(CUIMessage& message, bool background)
{
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> menu = DisplayMenu(*this, background ? kBackgroundMenu : kResolutionMenu, err);
    if (!menu)
        return err;
    // The main menu refers to the scrolling menus inside these by pointer, and the chosen entry is
    // compared with their addresses afterwards, so they have to live until the end of the method.
    std::unique_ptr<CMenu> subs[3];
    if (background) {
        const uint32_t checked = CheckedBackgroundCode();
        // Items are checked by a number counted from 1 but identified by an index counted from 0,
        // hence i - 1. Testing for zero first keeps an item without identity from being marked
        // when nothing matches.
        for (uint32_t i = 1; i <= menu->Used(); ++i)
            menu->CheckItem(i, checked != 0 && uint32_t(menu->Identity(i - 1)) == checked, nullptr, true);
    } else {
        menu->SetHasSubMenus(true);
        for (int which = 0; which < 3; ++which) {
            subs[which] = DisplayMenu(*this, kResolutionMenus[which], err);
            if (!subs[which])
                return err;
            for (uint32_t i = 1; i <= subs[which]->Used(); ++i)
                subs[which]->CheckItem(i, int32_t(i) == items_[which], nullptr, true);
            // The submenus hang on the first three items of the main menu, in the order of items_.
            if (!menu->ScrollingMenu().SetSubMenu(which + 1, &subs[which]->ScrollingMenu()))
                return kErrFailedCreation;
        }
        // An index of 0 means that the menu has no such item, and then there is nothing to mark.
        if (const uint32_t lod = menu->Index(int32_t(DisplayCode("alod"))))
            menu->CheckItem(lod, detailLimit_ == kDetailLimit, nullptr, true);
    }
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu->TrackPopup(message.XY0(), DestWindow(), &chosen, &item, &inSub, true))
        return kStatusHandled;
    if (background)
        return ChooseBackground(uint32_t(chosen)) == kNoErr ? int32_t(kStatusHandled) : 1;
    // For a choice inside a submenu, chosen is the address of that submenu and item the entry in
    // it. For a choice in the main menu it is the item's own code, tested after this loop.
    for (int which = 0; which < 3; ++which)
        if (inSub && chosen == reinterpret_cast<intptr_t>(&subs[which]->ScrollingMenu()))
            return ChooseResolution(kResolutionMenus[which], int32_t(item)) == kNoErr ? int32_t(kStatusHandled) : 1;
    if (uint32_t(chosen) == DisplayCode("alod"))
        ChooseResolution(kResolutionMenu, 0);
    return kStatusHandled;
}

int32_t CDisplayPalette::HandleKeyDown(CPlatformData& data)
{
    CAppl* appl = appl_;
    // While something of higher modality is open the keys are left to it, and 0 lets them pass on.
    if (!appl || (UICmF() && UICmF()->Modality() > Modality()))
        return 0;
    const uint32_t key = data.CharCode();
    const bool shift = data.ShiftWasDown(), option = data.OptionWasDown(), control = data.ControlWasDown();
    if (data.IsCharMsg() && (key == 'm' || key == 'M') && !shift && !option && !control) {
        // The key is awaited first so that the M which started the marker is no longer down when
        // marking begins, since a key can also end it.
        DisplayWaitKeyUp('M');
        RunMarkerPen();
        return kStatusHandled;
    }
    // Escape is taken from the key message and not from the character message, so one press starts
    // the spray can once.
    if (!data.IsCharMsg() && data.KeyCode() == VK_ESCAPE && shift) {
        DisplayWaitKeyUp(VK_ESCAPE);
        RunSprayCan();
        return kStatusHandled;
    }
    if (data.IsCharMsg() && appl->ControlDown() && appl->OptionDown()) {
        if (key >= '1' && key <= '9') {
            const SDisplayKeyBackground& b = kDisplayKeyBackgrounds[key - '1'];
            SetBackground(b.pattern, b.colour);
        }
        // Zero is returned even when a background was set, so the key press is also offered to
        // others.
        return 0;
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

int32_t CDisplayPalette::RunMarkerPen()
{
    // Repeated here although HandleKeyDown tests it too, because a press on the button comes in
    // through DispatchUIMessage without that test.
    if (UICmF() && UICmF()->Modality() > Modality())
        return kNoErr;
    CElement* pen = Find_("marker pen");
    const float was = DisplayOpacity(pen);
    DisplaySetOpacity(pen, 1.0f, true);
    if (CUICmFunction* function = UICmF())
        SendUIMessageOfType(*function, 6);
    // The window is drawn up to date before marking starts, so pending changes do not paint over
    // the marks.
    if (CDocWindow* doc = Doc_()) {
        doc->Invalidate(nullptr);
        doc->UpdateViews();
    }
    CCursor::SetCursor(kDisplayMarkerCursor, true);
    const CiRect place = pen ? pen->LocalToFulcrumDesktop(pen->LocalLocation()) : CiRect();
    {
        // The object exists for the marking alone, which is over by the end of the block; it gets
        // the pen's position on the desktop, or zeros when the pen is missing.
        const CMagicMarker marker(kDisplayMarkerCursor, place.left, DestWindow(), place.top);
    }
    // What the marker left in the queue (the ending click or key) goes.
    MSG flushed;
    // Goes on until neither range holds a message. Kinds outside the keyboard and mouse ranges
    // stay in the queue.
    while (platform::PeekMessage(flushed, 0, WM_KEYDOWN, WM_KEYLAST, true) ||
           platform::PeekMessage(flushed, 0, WM_MOUSEMOVE, WM_MOUSEWHEEL, true)) {
    }
    DisplaySetOpacity(pen, was, true);
    CCursor::SetCursor(CCursor::kArrow, true);
    return kNoErr;
}

int32_t CDisplayPalette::RunSprayCan()
{
    CDocWindow* doc = Doc_();
    if (!doc || (UICmF() && UICmF()->Modality() > Modality()))
        return kNoErr;
    CElement* can = Find_("spray can");
    const float was = DisplayOpacity(can);
    DisplaySetOpacity(can, 1.0f, true);
    if (CUICmFunction* function = UICmF())
        SendUIMessageOfType(*function, 6);
    doc->Invalidate(nullptr);
    doc->UpdateViews();
    const CiRect place = can ? can->LocalToFulcrumDesktop(can->LocalLocation()) : CiRect();
    // The result is kept until the control and the cursor are back to normal, so a failed render
    // leaves no lit button behind.
    const int32_t err = doc->SprayRender(place);
    DisplaySetOpacity(can, was, true);
    CCursor::SetCursor(CCursor::kArrow, true);
    return err;
}

// ---- Element procedures ---------------------------------------------------------------------------

int32_t CDisplayPalette::FlashButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    // Naming the element as hit claims the press for it.
    hit = element;
    const float was = DisplayOpacity(element);
    DisplaySetOpacity(element, 1.0f, true);
    DisplayWaitRelease(element, event);
    // The old opacity comes back before the message goes, because its handler may run for long and
    // lights the control itself, as the marker pen and the spray can do.
    DisplaySetOpacity(element, was, true);
    return DisplayNotify(element, 0);
}

int32_t CDisplayPalette::ToggleButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    DisplayWaitRelease(element, event);
    // Any value other than 1 counts as off, so the first press on an untouched toggle switches it
    // on.
    const bool on = element->UserData2() != 1;
    element->SetUserData2(on ? 1 : 0);
    DisplaySetOpacity(element, on ? 1.0f : 0.0f, true);
    return DisplayNotify(element, on ? 1 : 0);
}

int32_t CDisplayPalette::PressButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = DisplayImage(element);
    if (!image)
        return 0;
    hit = element;
    const float was = image->ImOpacity();
    // Picture 1 is the pressed one and 0 the normal one. The change is made without drawing, and
    // setting the opacity right after it draws both changes together.
    SetImage(image, 1u, false);
    image->SetImOpacity(1.0f, true);
    if (element->UserData3() == 0) {
        DisplayWaitRelease(element, event);
    } else {
        // Two ticks of the pressed picture.
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    SetImage(image, 0u, false);
    image->SetImOpacity(was, true);
    return DisplayNotify(element, 0);
}

int32_t CDisplayPalette::MenuButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    const float was = DisplayOpacity(element);
    DisplaySetOpacity(element, 1.0f, true);
    DisplaySetOpacity(element, was, true);
    // The press point is relative to the element and is turned into desktop coordinates, which the
    // popup menu needs. The release is not awaited, so the menu can open while the button is still
    // down.
    return DisplayNotify(element, 0, element->LocalToFulcrumDesktop(point));
}

int32_t CDisplayPalette::DepthCueButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    CDisplayPalette* palette = Current();
    CAppl* appl = palette ? palette->appl_ : nullptr;
    CDocWindow* doc = palette ? palette->Doc_() : nullptr;
    if (!appl || !doc)
        return 0;
    // With Control held the press switches depth cueing on or off and leaves its strength alone;
    // no drag starts and no notification is sent.
    if (appl->ControlDown()) {
        doc->Draw().depthCue = doc->Draw().depthCue ? 0 : 1;
        palette->RedrawViews_(false);
        return kStatusHandled;
    }
    const float was = DisplayOpacity(element);
    DisplaySetOpacity(element, 1.0f, true);
    const int32_t start = int32_t(element->UserData2());
    const int32_t y0 = appl->PointerLoc().y;
    int32_t amount = start;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        // Two pixels down add one, two up take one away.
        const int32_t next = std::clamp(start + (at.y - y0) / 2, 0, kMaxDepthCue);
        // Halving turns small movements into the same amount, and skipping those avoids needless
        // redrawing. From 10, a drag of 20 pixels down gives 20, and one of 21 pixels still gives
        // 20.
        if (next == amount)
            continue;
        amount = next;
        element->SetUserData2(amount);
        doc->Draw().depthCueStrength = float(amount) / 100.0f;
        doc->InvalidateViews(false, true);
        doc->UpdateViews();
    }
    // During the drag the views were invalidated in the lighter way; this redraw after the release
    // goes through the full one.
    palette->RedrawViews_(false);
    DisplaySetOpacity(element, was, true);
    return DisplayNotify(element, amount);
}

int32_t CDisplayPalette::ImageModeButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDisplayPalette* palette = Current();
    CAppl* appl = palette ? palette->appl_ : nullptr;
    if (!element || !palette || !appl)
        return 0;
    hit = element;
    const float was = DisplayOpacity(element);
    DisplaySetOpacity(element, 1.0f, true);
    CTimer timer;
    timer.RememberTicks();
    timer.DelayTicks(2);
    // A press held past the double-click time is a long press.
    const uint32_t longTicks = CUIHostCanvas::kDoubleClickMs * 3 / 50;
    // Ticks run at 60 a second, so milliseconds times 3 / 50 gives ticks: 500 ms would be 30. The
    // loop ends with held still true when the time ran out, and false when the button was let go
    // early.
    bool held = true;
    C2iVector at;
    while (held && timer.DeltaTicks() <= longTicks)
        held = appl->TrackMouseDown(at);
    int32_t err = kNoErr;
    // A long press offers the menu, while a short one steps to the next style.
    if (held) {
        // The menu opens under the held button, at the pointer.
        err = palette->ImageModeMenu_(appl->PointerLoc());
    } else {
        err = palette->StepImageMode();
    }
    DisplaySetOpacity(element, was, true);
    return err != kNoErr ? err : int32_t(kStatusHandled);
}

int32_t CDisplayPalette::PanButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* image = DisplayImage(element);
    CDisplayPalette* palette = Current();
    CDocWindow* doc = palette ? palette->Doc_() : nullptr;
    if (!image)
        return 0;
    hit = element;
    const float was = image->ImOpacity();
    SetImage(image, 1u, false);
    image->SetImOpacity(1.0f, true);
    // The drag runs inside this call, so the pressed picture stays until it is over. Without a
    // window the button merely flashes.
    if (doc)
        doc->PanDrag();
    SetImage(image, 0u, false);
    image->SetImOpacity(was, true);
    return kStatusHandled;
}

// ---- Highlight and help ---------------------------------------------------------------------------

CElement* CDisplayPalette::Highlighted()
{
    return gDisplayHighlighted;
}

int32_t CDisplayPalette::HoverHighlight(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    const CiRect place = element->Location();
    // The point is relative to the element, so its size is compared and not its position. The
    // right and bottom edges are outside, which keeps touching controls from both being hit.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height();
    const auto restore = [](CElement* e) {
        // A toggle shows its state; any other control the opacity it had.
        const bool toggle = std::any_of(std::begin(kDisplayToggles), std::end(kDisplayToggles),
                                        [e](const char* name) { return UINameIs(e->Name(), name); });
        DisplaySetOpacity(e, toggle ? (e->UserData2() == 1 ? 1.0f : 0.0f) : gDisplayHighlightedOpacity, true);
    };
    if (inside) {
        // Returning early matters: a second pass would store the raised opacity as the one to go
        // back to.
        if (gDisplayHighlighted == element)
            return kStatusHandled;
        // The pointer can reach a new control before the old one has been told that it left, so
        // the old one is restored here, while its remembered opacity is still valid.
        if (gDisplayHighlighted)
            restore(gDisplayHighlighted);
        gDisplayHighlighted = element;
        gDisplayHighlightedOpacity = DisplayOpacity(element);
        const char* name = element->Name();
        float lit = 0.5f;
        if (UINameIs(name, "zoom in") || UINameIs(name, "zoom out") || UINameIs(name, "pan") ||
            (UINameIs(name, "plop render mode") && element->UserData2() == 1))
            lit = 1.0f;
        // The larger value is taken so that the highlight never dims a control: a toggle that is
        // off goes from 0 to 0.5, one that is on stays at 1.
        DisplaySetOpacity(element, std::max(gDisplayHighlightedOpacity, lit), true);
        return kStatusHandled;
    }
    if (gDisplayHighlighted == element) {
        restore(element);
        gDisplayHighlighted = nullptr;
    }
    return 0;
}

void CDisplayPalette::AnnounceHelp_(CElement* element)
{
    CResourceEnv* env = ResEnv();
    CUICmFunction* function = UICmF();
    if (!env || !function || !element || !element->Name())
        return;
    // The help is found by the element's own name and needs both a title and a description; a
    // control without such a list gets no help.
    CIxText texts(*env, element->Name(), CIxText::kNone);
    if (!texts.IsValid() || texts.Entries() < 2)
        return;
    const std::string title = texts.Text(0) ? texts.Text(0) : "", description = texts.Text(1) ? texts.Text(1) : "";
    const CUIMessage help(CUIMessage::EUIMsgType(5), title.c_str(), description.c_str(), nullptr,
                          CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    // The status line gets the plain description, while the mouse-over text may get the version
    // with the title put in front.
    const std::string over = HelpDescription(title, description);
    CMouseOverText::Request(function, element, title.c_str(), over.c_str());
}

std::string CDisplayPalette::HelpDescription(const std::string& title, const std::string& description)
{
    // The comparison includes the size digits, so a title with another size would not match. With
    // the first title, the description "09Draws" becomes "12Demo Marker Draws".
    if (title != "12Demo Marker" && title != "12Spray Rendering")
        return description;
    // The texts carry a two-digit size in front: the title keeps its own, the description's goes.
    return title + " " + (description.size() >= 2 ? description.substr(2) : std::string());
}

void CDisplayPalette::WithdrawHelp_()
{
    if (CUICmFunction* function = UICmF()) {
        // The types 5 and 6 are sent without texts: the first clears the help that AnnounceHelp_
        // sent under the same type.
        SendUIMessageOfType(*function, 5);
        SendUIMessageOfType(*function, 6);
    }
}

bool CDisplayPalette::GroupShown(const char* group) const
{
    CElement* element = Find_(group);
    return element && element->Visible();
}

void CDisplayPalette::ShowGroup_(int group, bool show)
{
    // The changes are made without drawing, so callers have to render the palette's area
    // afterwards, as FadeStep_ and Heartbeat do.
    const SDisplayFadeGroup& g = kDisplayFadeGroups[group];
    if (CElement* element = Find_(g.group))
        element->SetShown(show, false);
    for (const char* member : g.members)
        if (CElement* element = member ? Find_(member) : nullptr)
            element->SetShown(show, false);
}

void CDisplayPalette::FadeStep_(uint32_t now)
{
    // Once the fade is complete there is nothing more to do on later beats until the pointer
    // returns and sets it back to 0.
    if (fade_ >= kFadeTicks)
        return;
    // Zero marks a fade that has not begun, so the start time itself must not be zero.
    if (fadeStart_ == 0)
        fadeStart_ = now ? now : 1;
    // Counts the ticks since the start, up to kFadeTicks: begun at 1000, a beat at 1012 gives 12.
    // The window reads the value through the pointer it was given in LinkDocWindow, so it has to
    // be set before the indicator is updated.
    fade_ = int32_t(std::min<uint32_t>(now - fadeStart_, uint32_t(kFadeTicks)));
    if (CDocWindow* doc = Doc_())
        doc->UpdateImageModeIndicator();
    if (fade_ < kFadeTicks)
        return;
    // Faded out: the tool groups go until the pointer comes near them again.
    for (int group = 0; group < 3; ++group)
        ShowGroup_(group, false);
    RenderHElemArea();
}

int32_t CDisplayPalette::Heartbeat()
{
    CAppl* appl = appl_;
    CHoElement* root = HoElement();
    if (!appl || !root || !Visible())
        return 0;
    const C2iVector pointer = appl->PointerLoc();
    if (!PointInCanvas(pointer) || !root->LocalLocation().InOpenR(root->FulcrumDesktopToLocal(pointer))) {
        if (gDisplayHighlighted && gDisplayHighlighted->Root() == root) {
            // The point lies outside any element, so the procedure takes its leaving path and
            // restores the opacity.
            HoverHighlight(gDisplayHighlighted, C2iVector(-1, -1));
            gDisplayHighlighted = nullptr;
        }
        // The help is withdrawn once, at the first beat after the pointer has left, and not again
        // on later ones.
        if (announced_) {
            announced_ = nullptr;
            WithdrawHelp_();
        }
        FadeStep_(CTimer::Ticks());
        return 0;
    }
    // The pointer is over the palette: the fade starts again, and the groups it comes near show.
    fade_ = 0;
    fadeStart_ = 0;
    const C2iVector local = root->FulcrumDesktopToLocal(pointer);
    bool shown = false;
    CElement* bottom = Find_("display tools bottom");
    // The bottom tools and the top row come back together, as soon as the pointer enters the area
    // of the hidden bottom group.
    if (bottom && !bottom->Visible() && bottom->Location().InOpenR(local)) {
        ShowGroup_(1, true);
        ShowGroup_(2, true);
        shown = true;
    }
    CElement* tools = Find_("tools background");
    // The upper tools appear only when the pointer is above the top edge of the bottom group, so
    // moving along the bottom row does not bring them up.
    if (tools && !tools->Visible() && bottom && local.y < bottom->Location().top) {
        ShowGroup_(0, true);
        shown = true;
    }
    // The fade may have left the indicator partly transparent, so it is made opaque again before
    // the area is drawn once for all the groups shown.
    if (shown) {
        if (IsOn("plop render mode"))
            DisplaySetOpacity(Find_("plop render mode"), 1.0f, false);
        DisplaySetOpacity(Find_("image mode"), 1.0f, false);
        RenderHElemArea();
    }
    // While the space bar is down neither the highlight nor the help changes.
    if (appl->SpaceDown()) {
        CCursor::SetCursor(kDisplaySpaceCursor, true);
        return 0;
    }
    // This calls the pointer procedures, which change gDisplayHighlighted, so it has to come
    // before the comparison with announced_ below.
    const int32_t beat = root->Heartbeat(local);
    if (beat != 0 && beat != kStatusHandled)
        appl->Tell(beat);
    CElement* now = gDisplayHighlighted && gDisplayHighlighted->Root() == root ? gDisplayHighlighted : nullptr;
    // Help is sent when the highlighted control changes and not at each beat, which would repeat
    // the same messages.
    if (now == announced_)
        return 0;
    announced_ = now;
    if (now)
        AnnounceHelp_(now);
    else
        WithdrawHelp_();
    return 0;
}

int32_t CDisplayPalette::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    // The identity is the palette's address as registered in SetupDialog. It is valid because the
    // destructor removes the subscription.
    auto* palette = reinterpret_cast<CDisplayPalette*>(identity);
    if (!palette || !parms || parms->Class() != 0)
        return 0;
    // While something of higher modality is open the palette neither highlights nor fades.
    if (palette->UICmF() && palette->UICmF()->Modality() > palette->Modality())
        return 0;
    return palette->Heartbeat();
}
