/*
 * Runs the time palette: it ties the layout's named elements to button and hover procedures and
 * carries out their commands on the document's animation clock or its selection. SetupElements
 * comes first, as it fills the element pointers that the other methods use. A static button
 * procedure tracks the press and sends a message; DispatchUIMessage passes clicks to HandleClick
 * and itself steers the drags of scrubber, scale and working cap. HeartbeatProc drives the hover
 * procedures and the help. The hovered element, selected dot and interaction flags are static, so
 * palettes share them.
 */
#include "quarn/animui/TimePalette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimeChangeAction.h"
#include "quarn/animui/TimePaletteDots.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/UINotices.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

// Set by the constructor and again at the end of a successful set-up; the destructor clears it
// only when it points to the dying palette. It may be null, so users test it.
CTimePalette* CTimePalette::sTimePalette = nullptr;
CTxElement* CTimePalette::sTimeText = nullptr;
uint32_t CTimePalette::sInteractionFlags = 0;
// The memory dot drawn as chosen, or null. MemoryDotButton puts the old dot back to picture 0
// before it lights another, so one at most is lit.
CImElement* CTimePalette::sSelectedDot = nullptr;
CElement* TimePaletteHoveredElement = nullptr;
CElement* CTimePalette::sLastPressed = nullptr;

namespace {

constexpr int32_t kTimePaletteHandled = 26;
constexpr int32_t kTimePaletteSpaceCursor = 108;

// The palette that owns an element, or the program's palette.
CTimePalette* TimePaletteOf(CElement* element)
{
    // Goes from the element to its root and on to the canvas that hosts it. If a step fails, the
    // answer is the program's palette, which may itself be null.
    if (element)
        if (CElement* root = element->Root())
            if (auto* host = dynamic_cast<CUIHostElement*>(root))
                if (auto* palette = dynamic_cast<CTimePalette*>(host->UIHoCanvas()))
                    return palette;
    return CTimePalette::sTimePalette;
}

} // namespace

CAppl* CTimePalette::ApplOf_(CElement* element)
{
    CTimePalette* palette = TimePaletteOf(element);
    return palette ? palette->appl_ : nullptr;
}

namespace {

// The point is in the element's own coordinates, so only the size of its location matters. Left
// and top edges count as inside, right and bottom do not: an element 20 wide takes x from 0 to 19.
bool TimePaletteInside(CElement* element, const C2iVector& p)
{
    const CiRect r = element->Location();
    return p.x >= 0 && p.x < r.Width() && p.y >= 0 && p.y < r.Height();
}

void TimePaletteRedraw(CElement* element)
{
    if (element)
        element->Invalidated(true);
}

// A kind-1 message of the element with its two points, passed on as its notification.
int32_t TimePaletteNotify(CElement* element, const C2iVector& xy0, const C2iVector& xy1, uint32_t flags = 0)
{
    // The two points have no fixed meaning. Each button procedure decides what to put there and
    // HandleClick reads it by the element's name; MemoryDotButton, for one, sends a command number
    // in the second x.
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, xy1, CUIMessage::kMsgLocal);
    message.SetAllFlags(flags);
    return element->Notification(message, element);
}

// Blocks the caller for the given ticks, so that a button lit just before stays visible even when
// the press is very short.
void TimePaletteWaitTicks(uint32_t ticks)
{
    CTimer timer;
    timer.DelayTicks(ticks);
}

} // namespace

// The other bits keep their value: with flags 5, switching bit 4 off gives 1 and switching bit 2
// on gives 7. KeepState writes the result to the preferences.
void CTimePalette::SetInteractionFlag(uint32_t bit, bool on)
{
    sInteractionFlags = on ? (sInteractionFlags | bit) : (sInteractionFlags & ~bit);
}

CTimePalette::CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style, CAppl* appl)
    : CUIHostCanvas(commands, env, style), appl_(appl)
{
    sTimePalette = this;
    sSelectedDot = nullptr;
    SetDraggable(true);
    SetShadowed(true);
}

CTimePalette::~CTimePalette()
{
    // The state is stored first, while members and clock can still be read. The element pointers
    // below are cleared in any case, as they may point into this palette, whereas the palette
    // pointer may already belong to a newer one.
    KeepState(false);
    delete pending_;
    delete paletteMenu_;
    delete objectMenu_;
    if (sTimePalette == this) {
        sTimePalette = nullptr;
        sTimeText = nullptr;
    }
    sSelectedDot = nullptr;
    sHoverElement = nullptr;
    sLastPressed = nullptr;
}

CDocWindowLink* CTimePalette::Link_() const { return CDocWindowLink::sDocWindowLink; }

C3dDocument* CTimePalette::Document_() const { return CDocWindowLink::Document(); }

// The clock comes from the current document, so it is null without one and is asked for anew by
// each method instead of being kept.
w3dCAnimManager* CTimePalette::Clock_() const
{
    C3dDocument* document = Document_();
    return document ? &document->Clock() : nullptr;
}

CElement* CTimePalette::Element(const char* name) const
{
    CElement* found = nullptr;
    if (HoElement() && name)
        HoElement()->FindByPathName(name, found);
    return found;
}

int32_t CTimePalette::Bind_(CElement* parent, const char* name, CElement** out, TButtonProc button,
                            THeartbeatProc heartbeat)
{
    CElement* found = nullptr;
    // One call finds the element below parent and is handed both procedures. A failed search and a
    // missing element give the same error, and out is then left untouched.
    if (FindGetDescElementProcs(parent, name, found, button, heartbeat, nullptr) != kNoErr || !found)
        return kErrNotFound;
    if (out)
        *out = found;
    return kNoErr;
}

int32_t CTimePalette::BindImage_(CElement* parent, const char* name, CImElement** out, TButtonProc button,
                                 THeartbeatProc heartbeat)
{
    CElement* found = nullptr;
    if (int32_t err = Bind_(parent, name, &found, button, heartbeat))
        return err;
    // The procedures are already handed over when the class is checked. An element that is no
    // image still fails the binding, because the palette later calls image methods through the
    // stored pointer.
    auto* image = dynamic_cast<CImElement*>(found);
    if (!image)
        return kErrNotFound;
    if (out)
        *out = image;
    return kNoErr;
}

int32_t CTimePalette::SetupDialog(CResourceEnv* env) { return SetupElements(env); }

// A container is bound before its children, since they are looked up inside it. A failure returns
// at once, before setUp_ is set, and leaves bound what was bound so far. After the elements come
// the saved state, the heartbeat and the choice of the visible face.
int32_t CTimePalette::SetupElements(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayoutName))
        return err;
    CElement* root = HoElement();
    layoutHeight_ = root ? root->Location().Height() : 0;
    // Every element the palette binds must be there: a missing one fails the set-up.
#define TP_BIND(expr)                                                                                 \
    do {                                                                                              \
        if (const int32_t bindError = (expr))                                                         \
            return bindError;                                                                         \
    } while (0)
    TP_BIND(Bind_(root, "time guide", &timeGuide_, nullptr, nullptr));
    TP_BIND(Bind_(timeGuide_, "guide back left", &guideBackLeft_, nullptr, nullptr));
    TP_BIND(Bind_(timeGuide_, "guide back fill", &guideBackFill_, nullptr, nullptr));
    TP_BIND(Bind_(timeGuide_, "guide back right", &guideBackRight_, nullptr, nullptr));
    TP_BIND(BindImage_(guideBackRight_, "scale right", &scaleRight_, &DefHVirtualTracking, &HoverDim));
    TP_BIND(BindImage_(timeGuide_, "scrubber", &scrubber_, &ScrubberButton, &HoverFlash));
    TP_BIND(Bind_(timeGuide_, "guide line", &guideLine_, &DefLocalNotifyButton, nullptr));
    // The line's place in the layout and its distance to both ends of the background are kept.
    // With the background starting at 10 and the line at 24 the left margin is 14.
    guideLineRect_ = guideLine_->Location();
    guideMarginLeft_ = guideLineRect_.left - guideBackLeft_->Location().left;
    guideMarginRight_ = guideBackRight_->Location().right - guideLineRect_.right;
    TP_BIND(BindImage_(guideLine_, "guide working cap right", &workingCap_, &DefHVirtualTracking, &HoverTrack));
    TP_BIND(Bind_(guideLine_, "guide working", &workingBar_, nullptr, &HoverTrack));
    TP_BIND(Bind_(guideLine_, "guide recorded", &recordedBar_, nullptr, &HoverTrack));
    TP_BIND(BindImage_(guideLine_, "ticker mark", &tickerMark_, nullptr, nullptr));
    // The ticks are drawn into a picture of the palette's own.
    CImParms tickParms;
    // The picture has the size of the ticker mark. It is deleted here only when it is not valid or
    // the mark does not take it; neither case, nor a failed allocation, stops the set-up.
    if (CImage* ticks = new (std::nothrow)
            CImage(CImCreation(SpoolEnv(), uint32_t(tickerMark_->Location().Width()),
                               uint32_t(tickerMark_->Location().Height())),
                   tickParms)) {
        if (!ticks->IsValid() || tickerMark_->SetImage(ticks, false, true, false, false, false) != kNoErr)
            delete ticks;
    }

    scrubberHalfWidth_ = scrubber_->Location().Width() / 2;
    PlaceTimeMarker(scrubber_, 0.0, 0.5, false);
    if (w3dCAnimManager* clock = Clock_())
        clock->SetFrameRate(24.0);
    UpdatePlayRange(false);

    TP_BIND(Bind_(root, "progress container", &progressContainer_, nullptr, nullptr));
    TP_BIND(Bind_(progressContainer_, "progress", &progress_, nullptr, nullptr));
    CElement* progressText = nullptr;
    // The progress text is optional: without it the set-up goes on, and SetProgressText answers
    // false as long as the pointer is null.
    if (HoElement()->FindByPathName(kProgressTextPath, progressText) == kNoErr)
        progressText_ = dynamic_cast<CTxElement*>(progressText);
    TP_BIND(Bind_(root, "palette container", &paletteContainer_, nullptr, nullptr));
    TP_BIND(Bind_(paletteContainer_, "background blank", &backgroundBlank_, nullptr, nullptr));
    TP_BIND(Bind_(paletteContainer_, "sel left", &selLeft_, nullptr, nullptr));
    TP_BIND(Bind_(paletteContainer_, "sel right", &selRight_, nullptr, nullptr));
    TP_BIND(Bind_(paletteContainer_, "page flip", &pageFlip_, &FlashButton, &HoverFlash));

    TP_BIND(Bind_(root, "time controls", &timeControls_, nullptr, nullptr));
    TP_BIND(Bind_(timeControls_, "start", nullptr, &PaletteButton, &HoverDim));
    TP_BIND(Bind_(timeControls_, "end", nullptr, &PaletteButton, &HoverDim));
    TP_BIND(BindImage_(timeControls_, "prev", &prev_, &DefLocalNotifyButton, &HoverDim));
    TP_BIND(BindImage_(timeControls_, "next", &next_, &DefLocalNotifyButton, &HoverDim));
    TP_BIND(BindImage_(timeControls_, "play", &play_, &PaletteButton, &HoverDim));
    TP_BIND(BindImage_(timeControls_, "auto key", &autoKey_, &PaletteButton, &HoverShowOn));
    TP_BIND(BindImage_(timeControls_, "preview button", &previewButton_, &DefLocalNotifyButton, &HoverDim));
    for (int32_t i = 0; i < kMemoryDotCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "memory dot %d", int(i + 1));
        TP_BIND(BindImage_(timeControls_, name, &dots_[i], &MemoryDotButton, &HoverTrack));
        // The dot's number travels with the element and MemoryDotButton reads it back. Names count
        // from 1 and numbers from 0, so "memory dot 1" carries 0.
        dots_[i]->SetUserData(CExObject::kUserData2, i);
    }

    if (w3dCAnimManager* clock = Clock_())
        clock->SetAnimationMode(false);

    TP_BIND(Bind_(root, "selection container", &selectionContainer_, nullptr, nullptr));
    if (CElSystem* children = selectionContainer_->Descendency()) {
        // The whole container gets the common procedures here, so buttons that have no binding of
        // their own below still answer to presses and to the pointer.
        for (uint32_t i = 0; i < children->Used(); ++i) {
            CElement* child = nullptr;
            if (children->Element(i, child) == kNoErr && child) {
                child->SetButton(&DefLocalNotifyButton);
                child->SetHeartbeat(&HoverDim);
            }
        }
    }
    TP_BIND(Bind_(selectionContainer_, "selection objects background", nullptr, nullptr, nullptr));
    TP_BIND(Bind_(selectionContainer_, "sel pal options", &selPalOptions_, &DefLocalNotifyButton, &HoverDim));
    TP_BIND(Bind_(selectionContainer_, "sel families", &selFamilies_, &DefLocalNotifyButton, &HoverDim));

    // The palette's menu-bar menu and the object menu.
    delete paletteMenu_;
    paletteMenu_ = nullptr;
    if (int32_t err = CMenu::GetResMenu(env, kPaletteMenu, paletteMenu_, DestWindow()))
        return err == kErrNotFound ? kErrNotFound : err;
    if (paletteMenu_)
        paletteMenu_->SetIdentity(1351);
    // Deleted and set to null before the read, so that a second set-up replaces the menu and an
    // error cannot leave the old pointer for the destructor to delete again.
    delete objectMenu_;
    objectMenu_ = nullptr;
    if (CMenu::GetResMenu(env, kObjectMenu, objectMenu_, HWND(0)) != kNoErr || !objectMenu_)
        return kErrNotFound;

    TP_BIND(Bind_(root, "key controls", &keyControls_, nullptr, nullptr));
    TP_BIND(BindImage_(keyControls_, "key", &key_, nullptr, nullptr));
    if (key_->IxImage())
        key_->IxImage()->SetIndex(0);
    SetImage(key_, 0u, false);
    TP_BIND(BindImage_(keyControls_, "del key", &delKey_, &DefLocalNotifyButton, &HoverDim));
    TP_BIND(BindImage_(keyControls_, "add key", &addKey_, &DefLocalNotifyButton, &HoverDim));
    TP_BIND(Bind_(keyControls_, "time room button", nullptr, &PaletteButton, &HoverDim));
    TP_BIND(BindImage_(keyControls_, "time options", &timeOptions_, &DefLocalNotifyButton, &HoverDim));

    TP_BIND(Bind_(root, "vcr container", &vcrContainer_, nullptr, nullptr));
    if (CElSystem* children = vcrContainer_->Descendency()) {
        for (uint32_t i = 0; i < children->Used(); ++i) {
            CElement* child = nullptr;
            if (children->Element(i, child) == kNoErr && child) {
                child->SetButton(&FlashButton);
                child->SetHeartbeat(&HoverDim);
            }
        }
    }
    TP_BIND(Bind_(vcrContainer_, "sel tools", nullptr, nullptr, nullptr));
    TP_BIND(BindImage_(vcrContainer_, kSoloButtonName, &soloButton_, &FlashButton, &HoverDim));
#undef TP_BIND

    // Restoring waits until the elements are bound, because it may redraw the tick marks, and
    // until the clock has its defaults, because it may turn on the animation mode switched off
    // above. ShowAutoKeyState_ comes after it, when the mode is settled.
    KeepState(true);
    ShowAutoKeyState_(false);

    CAppl* appl = appl_;
    if (!appl)
        return 13;
    // An earlier subscription under the same identity is taken out first, so a repeated set-up
    // leaves one heartbeat and not two. The identity is the palette's address, which HeartbeatProc
    // casts back.
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (!appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &HeartbeatProc))
        return 13;
    origin_ = 0.0;
    UpdateScale();
    // KeepState may have changed the face, so one pair of containers is shown and the other
    // hidden. ShowPanels below hides neither pair, so it cannot do this alone.
    if (selectionFace_) {
        selectionContainer_->Show(false);
        vcrContainer_->Show(false);
        timeControls_->Hide(false);
        keyControls_->Hide(false);
    } else {
        selectionContainer_->Hide(false);
        vcrContainer_->Hide(false);
        timeControls_->Show(false);
        keyControls_->Show(false);
    }
    ShowPanels();
    // The key commands are optional: kErrNotFound passes, any other error fails the set-up. setUp_
    // is set only after this, and until then the "time palette" and "update time palette" messages
    // do not show the time.
    if (int32_t err = ReadKeyCommands(*env, keyCommands_))
        if (err != kErrNotFound)
            return err;
    setUp_ = true;
    sTimePalette = this;
    return kNoErr;
}

bool CTimePalette::SetProgressText(const char* text)
{
    if (!progressText_)
        return false;
    SetTxLocalString(progressText_, text ? text : "", true, 0);
    return true;
}

// Reads the record only when restore is set and its first four bytes hold 1. In all other cases it
// writes the present state, so a restore from an unmarked record fills that record instead. The
// four-byte fields go through memcpy, which does not need them to be aligned.
int32_t CTimePalette::KeepState(bool restore)
{
    if (!prefs_)
        return kNoErr;
    int32_t first = 0;
    std::memcpy(&first, prefs_, 4);
    w3dCAnimManager* clock = Clock_();
    if (!restore || first != 1) {
        prefs_[kPrefListMode] = listMode_;
        prefs_[kPrefSelectionFace] = selectionFace_;
        const int32_t mode = clock && clock->AnimationMode() ? 1 : 0;
        const int32_t unit = clock ? clock->StepUnit() : 0;
        const uint32_t flags = sInteractionFlags;
        std::memcpy(prefs_ + kPrefAnimationMode, &mode, 4);
        std::memcpy(prefs_ + kPrefStepUnit, &unit, 4);
        std::memcpy(prefs_ + kPrefInteractionFlags, &flags, 4);
        return kNoErr;
    }
    listMode_ = prefs_[kPrefListMode];
    selectionFace_ = prefs_[kPrefSelectionFace] ? 1 : 0;
    int32_t mode = 0, unit = 0;
    uint32_t flags = 0;
    std::memcpy(&mode, prefs_ + kPrefAnimationMode, 4);
    std::memcpy(&unit, prefs_ + kPrefStepUnit, 4);
    std::memcpy(&flags, prefs_ + kPrefInteractionFlags, 4);
    if (clock) {
        clock->SetAnimationMode(mode != 0);
        // A step unit outside 1..6 from a damaged record is not taken.
        if (unit >= 1 && unit <= 6) {
            clock->SetStepUnit(unit);
            // During the set-up setUp_ is still false, so the bound ticker mark is enough to have
            // the marks drawn for the restored unit.
            if (setUp_ || tickerMark_)
                DrawTickMarks(false);
        }
    }
    if (flags)
        sInteractionFlags = flags;
    return kNoErr;
}

// Ends the progress display and brings the normal panels back. Only the face named by
// selectionFace_ is shown; the other must be hidden already, as ShowMovieProgress,
// ToggleSelectionMode and the set-up leave it.
int32_t CTimePalette::ShowPanels()
{
    if (!progressContainer_)
        return kNoErr;
    progressContainer_->Hide(false);
    progress_->Hide(false);
    paletteContainer_->Show(false);
    timeGuide_->Show(false);
    if (selectionFace_) {
        selectionContainer_->Show(false);
        vcrContainer_->Show(false);
    } else {
        timeControls_->Show(false);
        keyControls_->Show(false);
    }
    TimePaletteRedraw(HoElement());
    return kNoErr;
}

int32_t CTimePalette::ShowMovieProgress()
{
    // Before the set-up has bound the container there is nothing to switch. selectionFace_ is not
    // changed here, so ShowPanels can later return to the same face.
    if (!progressContainer_)
        return kNoErr;
    for (CElement* face : {paletteContainer_, timeGuide_, selectionContainer_, vcrContainer_, timeControls_,
                           keyControls_})
        if (face)
            face->Hide(false);
    progressContainer_->Show(false);
    progress_->Show(false);
    TimePaletteRedraw(HoElement());
    return kNoErr;
}

bool CTimePalette::MovieProgressShown() const { return progressContainer_ && progressContainer_->Visible(); }

int32_t CTimePalette::ToggleSelectionMode()
{
    if (!selectionContainer_)
        return kNoErr;
    if (selectionFace_) {
        selectionContainer_->Hide(false);
        vcrContainer_->Hide(false);
        timeControls_->Show(false);
        keyControls_->Show(false);
    } else {
        timeControls_->Hide(false);
        keyControls_->Hide(false);
        selectionContainer_->Show(false);
        vcrContainer_->Show(false);
    }
    // The flag is flipped after the switch, because until then it names the face that has to be
    // hidden.
    selectionFace_ = selectionFace_ ? 0 : 1;
    TimePaletteRedraw(HoElement());
    return kNoErr;
}

// ---- Messages ---------------------------------------------------------------------------------------

int32_t CTimePalette::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const char* name = message->IDName() ? message->IDName() : "";
    const int32_t kind = message->MsgType();
    // Messages outside the palette's two groups are known by name alone. "time palette show" ends
    // here; the other three names act and then still go to the base class, as unknown names do.
    if (!message->GroupEqual(kGroup) && !message->GroupEqual(kGuideLineGroup)) {
        if (std::strcmp(name, "time palette show") == 0) {
            ToFront();
            Show(true);
            ShowCurrentTime(false, true, false, false);
            return kTimePaletteHandled;
        }
        if (std::strcmp(name, "time palette") == 0 && setUp_)
            ShowCurrentTime(true, true, false, false);
        else if (std::strcmp(name, "render movie") == 0 && play_)
            SetImage(play_, 0u, false);
        else if (std::strcmp(name, "update time palette") == 0 && setUp_)
            ShowCurrentTime(false, true, false, false);
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    if (message->GroupEqual(kGroup) && kind == CUIMessage::kUIMsgNotify)
        return HandleClick(message);
    const bool scale = std::strcmp(name, "scale right") == 0;
    const bool scrubber = std::strcmp(name, "scrubber") == 0;
    const bool cap = std::strcmp(name, "guide working cap right") == 0;
    if (!scale && !scrubber && !cap)
        return CUIHostCanvas::DispatchUIMessage(message);
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    // The three drags share begin, step and end. What begin changes, end settles: the scale button
    // gets its opacity back, the scrubber its animation mode, and the cap shows the scrubber again
    // and turns scaling on change off.
    switch (kind) {
    case CUIMessage::kUIMsgTrackBegin:
        accumulator_ = 0;
        if (scale) {
            savedScaleOpacity_ = scaleRight_->ImOpacity();
            scaleRight_->SetImOpacity(1.0f, true);
        } else if (scrubber) {
            dragTime_ = clock ? clock->CurrentTime() : 0.0;
            UpdatePlayRange(true);
            if (int32_t err = BeginTimeChange())
                return err;
            savedAnimationMode_ = clock && clock->AnimationMode();
            if (clock)
                clock->SetAnimationMode(true);
        } else if (clock) {
            dragTime_ = clock->Duration();
            scrubber_->Hide(true);
            pointerPosition_ = appl ? appl->PointerLoc() : C2iVector();
            SetTimeText(clock->FormatTime(clock->Duration()), true);
            clock->SetScaleOnChange(appl && appl->ControlDown());
        }
        return kTimePaletteHandled;
    case CUIMessage::kUIMsgTrack:
        return TrackDrag(message);
    case CUIMessage::kUIMsgTrackEnd:
        if (scale) {
            scrubber_->Show(false);
            if (clock) {
                ScrollToTime(true, false, clock->CurrentTime());
                PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
            }
            scaleRight_->SetImOpacity(savedScaleOpacity_, true);
            savedScaleOpacity_ = 0.0f;
        } else if (scrubber) {
            if (!(appl && appl->ShiftDown()))
                SnapScrubTime(-1.0);
            const bool flag = (message->Flags() & 1) != 0;
            // ScrubberButton sets flag 1 on its end message, which turns on all four options of
            // EndTimeChange. The error is held back until the animation mode is restored, so a
            // failed change does not leave the mode switched on.
            const int32_t err = EndTimeChange(flag, flag, flag, flag);
            if (clock)
                clock->SetAnimationMode(savedAnimationMode_);
            if (err)
                return err;
        } else if (clock) {
            SetTimeText(clock->FormatCurrentTime(), true);
            ScrollToTime(true, false, clock->CurrentTime());
            PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
            scrubber_->Show(true);
            clock->SetScaleOnChange(false);
        }
        return kTimePaletteHandled;
    default:
        return CUIHostCanvas::DispatchUIMessage(message);
    }
}

// Compares names from top to bottom and stops at the first match. Those before the selectionFace_
// test work on both faces. On the selection face names it does not know go straight to the base
// class, so the play, step, key and dot commands further down are reached only on the time face.
int32_t CTimePalette::HandleClick(CUIMessage* message)
{
    const char* name = message->IDName() ? message->IDName() : "";
    const auto is = [name](const char* n) { return UINameIs(name, n); };
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    const bool shift = appl && appl->ShiftDown();
    if (is("time palette")) {
        ToFront();
        Show(true);
        ForceUpdate();
        return kTimePaletteHandled;
    }
    if (is("reset guide working")) {
        if (clock) {
            clock->SetPlayStartTime(0.0);
            clock->SetPlayEndTime(clock->Duration());
        }
        UpdatePlayRange(true);
        return kTimePaletteHandled;
    }
    if (is("guide line")) {
        const int32_t err = GuideLineClick(message->XY1());
        return err ? err : kTimePaletteHandled;
    }
    if (is("added key")) {
        if (key_)
            key_->SetImOpacity(1.0f, true);
        UpdatePlayRange(true);
        return kTimePaletteHandled;
    }
    if (is("refresh palette")) {
        UpdateKeyIndicator(true, true);
        UpdatePlayRange(true);
        return kTimePaletteHandled;
    }
    if (is("page flip")) {
        ToggleSelectionMode();
        return kTimePaletteHandled;
    }
    if (selectionFace_) {
        uint32_t family = 0, type = 0, subType = 0;
        if (SelectByTypeCodes(name, family, type, subType)) {
            // Held, the document window's pop-up of the kind's objects; a click selects them all.
            CDocWindowLink* link = Link_();
            // The link is asked first, with the element's path and the press point. SelectByType
            // runs when the link answers 1, and also when there is no link.
            const std::string element = std::string("selection container|") + name;
            if (!link || link->SelectByTypeButtonPressed(this, element.c_str(), family, type, subType,
                                                         message->XY0().x, message->XY0().y) == 1)
                SelectByType(name);
            return kTimePaletteHandled;
        }
        if (StepSelection(name))
            return kTimePaletteHandled;
        if (is("solo mode")) {
            CDocWindowLink* link = Link_();
            if (!link)
                return 1;
            link->SoloModeCommand(!SoloModeOn());
            return kTimePaletteHandled;
        }
        if (is("sel families"))
            return FamiliesClick_(message->XY0());
        if (is("sel pal options"))
            return SelectionOptionsClick_(message->XY0());
        // The other selection-area commands are the document window's.
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    if (is("play")) {
        // Both 0 and 26 are reported as 26, so a plain success also reads as a handled message.
        const int32_t err = Play();
        return err == kTimePaletteHandled || err == kNoErr ? kTimePaletteHandled : err;
    }
    if (is("preview button")) {
        // Held, the preview's options; a click makes and plays the preview movie.
        CDocWindowLink* link = Link_();
        if (!link)
            return kTimePaletteHandled;
        if (previewButton_)
            SetImage(previewButton_, 1u, true);
        const int32_t err = link->PreviewButtonPressed(previewButton_, message->XY0().x, message->XY0().y);
        if (previewButton_)
            SetImage(previewButton_, 0u, true);
        return err == kNoErr || err == 1 ? kTimePaletteHandled : err;
    }
    if (is("start"))
        return GoToStart(false);
    if (is("end"))
        return GoToEnd(false);
    if (is("prev"))
        return shift ? StepFrameBack() : PreviousKey();
    if (is("next"))
        return shift ? StepFrameForward() : NextKey();
    if (is("auto key"))
        return ToggleAutoKey();
    if (is("time options")) {
        const int32_t err = TimeOptionsClick_(message->XY0());
        return err ? err : kTimePaletteHandled;
    }
    if (is("add key")) {
        const int32_t err = AddKeyClick();
        return err == kNoErr || err == 24 ? kTimePaletteHandled : err;
    }
    if (is("del key")) {
        const int32_t err = DelKeyClick();
        return err == kNoErr || err == kTimePaletteHandled ? kTimePaletteHandled : err;
    }
    // "memory dot 1" .. "memory dot 7"; any other number is no memory dot.
    if (std::strncmp(name, "memory dot ", 11) == 0 && name[11] >= '1' && name[11] <= '7' && name[12] == '\0') {
        // "memory dot 3" gives index 2. The x of the second point is no position but the command
        // from MemoryDotButton: 0 stores the current time, 1 clears the dot, 2 goes to its time.
        const int32_t index = name[11] - '1';
        const int32_t err = MemoryDotClick(index, message->XY1().x);
        return err ? err : kTimePaletteHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

namespace {

// The button fully opaque while the command runs, then as it was.
template <class Command>
int32_t TimePaletteLitWhile(CElement* element, Command command)
{
    // An element that is null or no image does not stop the command; it runs all the same, only
    // without the light.
    auto* button = dynamic_cast<CImElement*>(element);
    const float opacity = button ? button->ImOpacity() : 0.0f;
    if (button)
        button->SetImOpacity(1.0f, true);
    const int32_t result = command();
    if (button)
        button->SetImOpacity(opacity, true);
    return result;
}

} // namespace

int32_t CTimePalette::FamiliesClick_(const C2iVector& where)
{
    CDocWindowLink* link = Link_();
    const int32_t result = TimePaletteLitWhile(
        selFamilies_, [&] { return link ? link->FamiliesMenuCommand(*this, where.x, where.y) : 1; });
    ToFront();
    // Only 1 is told apart, and a missing link gives 1 too; every other result of the link becomes
    // kNoErr.
    return result == 1 ? 1 : kNoErr;
}

int32_t CTimePalette::SelectionOptionsClick_(const C2iVector& where)
{
    CDocWindowLink* link = Link_();
    // A local bool goes to the link, and its value after the menu is stored in the member as 0 or
    // 1.
    bool allVisible = allVisible_ != 0;
    const int32_t result = TimePaletteLitWhile(
        selPalOptions_, [&] { return link ? link->ShowSelectionPopupMenu(*this, where.x, where.y, allVisible) : 1; });
    allVisible_ = allVisible ? 1 : 0;
    return result;
}

// The four step buttons act differently in the two modes, so their help has different keys. "sel
// first object" goes to the previous family in list mode and to the previous member otherwise, as
// in StepSelection, hence "sel prev family" or "sel prev of type". Any other name is its own key.
const char* CTimePalette::HelpKey(const char* name, bool familyMode)
{
    static constexpr struct {
        const char* name;
        const char* byKind;
        const char* byFamily;
    } kKeys[] = {{"sel first object", "sel prev of type", "sel prev family"},
                 {"sel last object", "sel next of type", "sel next family"},
                 {"sel prev object", "sel prev type", "sel prev object"},
                 {"sel next object", "sel next type", "sel next object"}};
    if (!name)
        return nullptr;
    for (const auto& k : kKeys)
        if (std::strcmp(name, k.name) == 0)
            return familyMode ? k.byFamily : k.byKind;
    return name;
}

// Type 5 is also what AnnounceHelp_ sends with its texts; here it goes out without any, followed
// by type 6.
void CTimePalette::WithdrawHelp_()
{
    if (CUICmFunction* function = UICmF()) {
        SendUIMessageOfType(*function, 5);
        SendUIMessageOfType(*function, 6);
    }
}

void CTimePalette::AnnounceHelp_(CElement* element)
{
    CResourceEnv* env = ResEnv();
    CUICmFunction* function = UICmF();
    // A null element gives a null key, so the test on key also guards the use of the element at
    // the end.
    const char* key = HelpKey(element ? element->Name() : nullptr, listMode_ != 0);
    if (!env || !function || !key)
        return;
    // A missing or damaged list sends nothing: the announcement before stays.
    CIxText texts(*env, key, CIxText::kNone);
    if (!texts.IsValid() || texts.Entries() < 2)
        return;
    CAppl* appl = appl_;
    // The second text is entry 1 as a rule and entry 2 only with Option held and exactly three
    // entries; in a list of two Option changes nothing.
    const uint32_t second = appl && appl->OptionDown() && texts.Entries() == 3 ? 2 : 1;
    const std::string first = texts.Text(0) ? texts.Text(0) : "", other = texts.Text(second) ? texts.Text(second) : "";
    const CUIMessage help(CUIMessage::EUIMsgType(5), first.c_str(), other.c_str(), nullptr, CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    NotifyWithElementRect(*element, *function, first.c_str(), other.c_str());
}

// One pass of the hover. The early returns leave the hovered element alone, except when the
// pointer has left the palette. Otherwise the pointer goes to the root element, whose heartbeat
// leads to the hover procedures, and a change of the hovered element announces or withdraws help.
int32_t CTimePalette::HeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* palette = reinterpret_cast<CTimePalette*>(identity);
    if (!palette || !parms || parms->Class() != 0)
        return 0;
    // Under another modal level, hidden or not ready the palette sits this pass out.
    if (palette->PreHeartbeatCheck(parms))
        return 0;
    CHoElement* root = palette->HoElement();
    CAppl* appl = palette->appl_;
    if (!root || !palette->Visible() || !appl)
        return 0;
    const uint32_t now = CTimer::Ticks();
    // Unsigned subtraction gives the right distance even when the tick counter wraps: now 3 and
    // last 0xFFFFFFFE make 5.
    if (now - palette->HBLastTime() < palette->HBMinDelay())
        return 0;
    palette->SetHBLastTime(now);
    const C2iVector pointer = appl->PointerLoc();
    const CiRect& place = palette->Destination();
    // All four edges count as inside here. PointInCanvas decides in the end, but is asked only
    // about a pointer within the bounds.
    const bool over = pointer.x >= place.left && pointer.x <= place.right && pointer.y >= place.top &&
                      pointer.y <= place.bottom && palette->PointInCanvas(pointer);
    if (!over) {
        // Leaving the palette takes its help away once.
        if (sHoverElement) {
            TimePaletteRedraw(sHoverElement);
            sHoverElement = nullptr;
            palette->WithdrawHelp_();
        }
        return 0;
    }
    // With Space down the elements are not asked at all, so the hovered element and its help stay
    // as they are.
    if (appl->SpaceDown()) {
        CCursor::SetCursor(kTimePaletteSpaceCursor, true);
        return 0;
    }
    CCursor::SetCursor(0, true);
    // The hover procedures tell of a change through sHoverElement and not through their answer, so
    // it is read before and after. Going straight from one button to the next announces the new
    // help without withdrawing the old.
    CElement* const before = sHoverElement;
    const int32_t answer = root->Heartbeat(root->FulcrumDesktopToLocal(pointer));
    if (answer != 0 && answer != kTimePaletteHandled)
        appl->Tell(answer);
    CElement* const after = sHoverElement;
    if (after == before)
        return 0;
    if (!after)
        palette->WithdrawHelp_();
    else
        palette->AnnounceHelp_(after);
    return 0;
}

// ---- Hover procedures ------------------------------------------------------------------------------

int32_t CTimePalette::HoverTrack(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    // The element entered also redraws the one left. The procedure of the one left may run later
    // or not at all; if it runs, it finds sHoverElement changed and does nothing.
    if (TimePaletteInside(element, point)) {
        if (sHoverElement != element) {
            TimePaletteRedraw(sHoverElement);
            sHoverElement = element;
        }
        return kTimePaletteHandled;
    }
    if (sHoverElement == element) {
        TimePaletteRedraw(element);
        sHoverElement = nullptr;
    }
    return 0;
}

int32_t CTimePalette::HoverFlash(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // Entry goes by the picture and not by the box: a point inside the bounds that fails
    // TestOpacity neither starts the hover nor ends it. Pictures 2 and 0 are set once per entry,
    // because the element is then recorded as hovered.
    if (image && TimePaletteInside(element, point) && image->TestOpacity(point, 250)) {
        if (sHoverElement != element) {
            TimePaletteRedraw(sHoverElement);
            SetImage(image, 2u, true);
            SetImage(image, 0u, false);
            sHoverElement = element;
        }
        return kTimePaletteHandled;
    }
    if (element && !TimePaletteInside(element, point) && sHoverElement == element) {
        TimePaletteRedraw(element);
        sHoverElement = nullptr;
    }
    return 0;
}

int32_t CTimePalette::HoverShowOn(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || image->UserData(CExObject::kUserData3) != 0)
        return HoverTrack(element, point);
    if (TimePaletteInside(element, point)) {
        if (sHoverElement != element) {
            TimePaletteRedraw(sHoverElement);
            sHoverElement = element;
            // Picture 0 is shown at full opacity, then picture 1 and opacity 0 are put back
            // without drawing, so the next redraw gives the resting look, in the way HoverDim does
            // it.
            SetImage(image, 0u, false);
            image->SetImOpacity(1.0f, true);
            SetImage(image, 1u, false);
            image->SetImOpacity(0.0f, false);
        }
        return kTimePaletteHandled;
    }
    return HoverTrack(element, point);
}

int32_t CTimePalette::HoverShowOnOff(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // Only leaving differs from HoverShowOn: picture 1 and zero opacity are set again instead of
    // redrawing what is stored.
    if (image && !TimePaletteInside(element, point) && sHoverElement == element &&
        image->UserData(CExObject::kUserData3) == 0) {
        SetImage(image, 1u, false);
        image->SetImOpacity(0.0f, true);
        sHoverElement = nullptr;
        return 0;
    }
    return HoverShowOn(element, point);
}

int32_t CTimePalette::HoverDim(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || image->UserData(CExObject::kUserData3) != 0)
        return HoverTrack(element, point);
    if (TimePaletteInside(element, point)) {
        if (sHoverElement != element) {
            TimePaletteRedraw(sHoverElement);
            sHoverElement = element;
            // Drawn once at half opacity; the stored opacity goes back so that the next redraw
            // shows the button plain.
            image->SetImOpacity(0.5f, true);
            image->SetImOpacity(0.0f, false);
        }
        return kTimePaletteHandled;
    }
    return HoverTrack(element, point);
}

// Changes only the look and the pointer; the time stored in the clock and the clock's own selected
// dot stay as they are.
void CTimePalette::ClearMemoryDotSelection()
{
    if (!sSelectedDot)
        return;
    SetImage(sSelectedDot, 0u, true);
    if (sSelectedDot->IxImage())
        sSelectedDot->IxImage()->SetIndex(0);
    sSelectedDot = nullptr;
}

// ---- Button procedures -----------------------------------------------------------------------------

int32_t CTimePalette::ScrubberButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    CPointerHider hidden;
    // A double click sends "edit time" and returns, so no drag follows. In all cases the scoped
    // hider keeps the pointer hidden until this method returns.
    if (IsItemDoubleClicked(element, event)) {
        CUIMessage message(CUIMessage::kUIMsgNotify, "edit time", nullptr, kGroup, CUIMessage::kMsgGlobal);
        message.SetAllFlags(1);
        element->Notification(message, element);
        return kTimePaletteHandled;
    }
    CAppl* appl = ApplOf_(element);
    if (!appl)
        return 0;
    const C2iVector start = appl->PointerLoc();
    CTimer timer;
    timer.RememberTicks();
    appl->FlushQueue();
    // A moment to tell a click from a drag: ends early once the pointer moved with the button down.
    const uint32_t wait = uint32_t(double(kDoubleClickMs) * 1.5 / 50.0);
    while (timer.DeltaTicks() < wait) {
        C2iVector at = start;
        if (!appl->TrackMouseDown(at))
            break;
        if (at.x != start.x || at.y != start.y)
            break;
    }
    bool first = true;
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        if (first) {
            CUIMessage begin(CUIMessage::kUIMsgTrackBegin, element, start, point, CUIMessage::kMsgLocal);
            element->Notification(begin, element);
            first = false;
        }
        CUIMessage step(CUIMessage::kUIMsgTrack, element, CUIMessage::kMsgLocal);
        // Only sideways movement counts. After each step the pointer is put back to the start, so
        // a step carries the movement since the last one and the drag is not stopped by the
        // screen's edge: from 400, a pointer at 407 sends 7, and the next step measures from 400
        // again.
        if (at.x != start.x) {
            step.SetXY0(0, 0);
            step.SetXY1(at.x - start.x, 0);
        }
        element->Notification(step, element);
        appl->SetPointerLoc(start);
        at = start;
    }
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, element, start, point, CUIMessage::kMsgLocal);
    end.SetAllFlags(1);
    element->Notification(end, element);
    // The element may have moved during the drag, so the pointer is set to the pressed point of
    // the element at its new place and not to the old desktop position.
    appl->SetPointerLoc(element->LocalToFulcrumDesktop(point));
    return 0;
}

int32_t CTimePalette::FlashButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const float opacity = image->ImOpacity();
    image->SetImOpacity(1.0f, true);
    // Two ticks keep the light visible on a short press, then the loop waits for the release.
    // Where the button is let go does not matter, unlike in PaletteButton. The message carries the
    // desktop point of the press.
    TimePaletteWaitTicks(2);
    if (CAppl* appl = ApplOf_(element)) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    image->SetImOpacity(opacity, true);
    return TimePaletteNotify(element, element->LocalToFulcrumDesktop(point), C2iVector(0, 0));
}

int32_t CTimePalette::PaletteButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    image->SetImOpacity(1.0f, true);
    TimePaletteWaitTicks(2);
    bool inside = true;
    C2iVector last = point;
    if (CAppl* appl = ApplOf_(element)) {
        const CiRect r = element->Location();
        C2iVector at = appl->PointerLoc();
        while (appl->TrackMouseDown(at)) {
            last = element->FulcrumDesktopToLocal(at);
            // The light follows the pointer off the button and back, and is set only when inside
            // changes. Edges are left out here: a button 20 wide takes x from 1 to 19.
            const bool now = last.x > 0 && last.x < r.Width() && last.y > 0 && last.y < r.Height();
            if (now != inside) {
                inside = now;
                image->SetImOpacity(inside ? 1.0f : 0.0f, true);
            }
        }
        // The last position is tested once more, because the loop can end with a point that its
        // body has not looked at.
        last = element->FulcrumDesktopToLocal(at);
        inside = last.x > 0 && last.x < r.Width() && last.y > 0 && last.y < r.Height();
    }
    image->SetImOpacity(0.0f, true);
    // Recorded even when the press is cancelled by letting go outside, which sends no message.
    sLastPressed = element;
    if (!inside)
        return 0;
    const char* name = element->Name() ? element->Name() : "";
    if (std::strcmp(name, "time room button") == 0) {
        image->SetImOpacity(0.0f, false);
        CUIMessage message(CUIMessage::kUIMsgNotify, "time room button", nullptr, kGroup, CUIMessage::kMsgGlobal);
        return element->Notification(message, element);
    }
    return TimePaletteNotify(element, point, last);
}

int32_t CTimePalette::MemoryDotButton(CElement* element, CElement*& hit, const C2iVector& point,
                                      CPlatformData& event)
{
    auto* dot = dynamic_cast<CImElement*>(element);
    if (!dot)
        return 0;
    hit = element;
    CTimePalette* palette = TimePaletteOf(element);
    w3dCAnimManager* clock = palette ? palette->Clock_() : nullptr;
    const int32_t n = int32_t(dot->UserData(CExObject::kUserData2));
    // A time of -1.0 marks an empty dot; MemoryDotClick writes it to clear one.
    const bool stored = clock && clock->MemoryDot(uint32_t(n)) != -1.0;
    CAppl* appl = palette ? palette->appl_ : nullptr;
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    int32_t command = 0;
    // Option on a stored dot draws it empty and sends 1. A plain press puts out the dot lit
    // before, lights this one and sends 2 if a time is stored, else 0. Only the look changes here;
    // the clock's dots change in MemoryDotClick.
    if (option) {
        if (stored) {
            SetImage(dot, 0u, false);
            if (dot->IxImage())
                dot->IxImage()->SetIndex(0);
            dot->SetImOpacity(0.0f, false);
            command = 1;
        }
    } else {
        if (sSelectedDot && sSelectedDot != dot) {
            SetImage(sSelectedDot, 0u, true);
            if (sSelectedDot->IxImage())
                sSelectedDot->IxImage()->SetIndex(0);
            sSelectedDot = nullptr;
        }
        command = stored ? 2 : 0;
        SetImage(dot, 1u, false);
        if (dot->IxImage())
            dot->IxImage()->SetIndex(1);
        dot->SetImOpacity(1.0f, false);
        sSelectedDot = dot;
    }
    element->Invalidated(true);
    return TimePaletteNotify(element, point, C2iVector(command, 0));
}

// ---- Commands of the palette -----------------------------------------------------------------------

int32_t CTimePalette::MemoryDotClick(int32_t dot, int32_t command)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock || dot < 0 || dot >= kMemoryDotCount)
        return kErrNotFound;
    // Storing also selects the dot, while clearing drops the selection only if it was this dot.
    // Neither moves the current time, so both return before a time change is posted.
    if (command == 0) {
        clock->SetMemoryDot(uint32_t(dot), clock->CurrentTime());
        clock->SetSelectedDot(dot);
        return kNoErr;
    }
    if (command == 1) {
        clock->SetMemoryDot(uint32_t(dot), -1.0);
        if (clock->SelectedDot() == dot)
            clock->SetSelectedDot(-1);
        return kNoErr;
    }
    // Going to a stored time is an undoable time change.
    if (int32_t err = PostTimeChange_())
        return err;
    // The keeper lives until the return, so its mode also holds during ShowCurrentTime, whose
    // result is worked out before the old mode goes back. Commands other than 0 and 1 get here;
    // MemoryDotButton sends 2 only for a stored dot.
    CAnimationModeKeeper animating(clock);
    clock->SetCurrentTime(clock->MemoryDot(uint32_t(dot)));
    clock->SetSelectedDot(dot);
    return ShowCurrentTime(true, true, true, true);
}

namespace {

// One select button and the codes it stands for. Each array has room for four characters and the
// terminator, so a longer code does not compile.
struct STimePaletteKindRow {
    const char* name;
    const char family[5];
    const char type[5];
    const char subType[5];
};

// Packs four characters into one number with the first one highest: "3dob" gives 0x33646F62. The
// uint8_t casts keep a negative char from spreading its sign over the higher bytes.
constexpr uint32_t TimePaletteCode(const char (&c)[5])
{
    return c[0] == 0 ? 0u
                     : (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// The type alone does not name a kind: "sphr", "cone" and "cube" occur in both families, and the
// four "clst" rows differ only in their subtype. Names are compared with strcmp, so they must
// equal the layout's element names letter for letter.
const STimePaletteKindRow kTimePaletteKinds[] = {
    {"sel slabs", "3dob", "slab", ""},
    {"sel planes", "3dob", "plne", ""},
    {"sel terrains", "3dob", "hfld", ""},
    {"sel trees", "3dob", "tree", ""},
    {"sel stones", "3dob", "tmsh", "stne"},
    {"sel sym lattices", "3dob", "symh", ""},
    {"sel metaballs", "3dob", "blob", ""},
    {"sel spheres", "3dob", "sphr", ""},
    {"sel tori", "3dob", "toru", ""},
    {"sel cylinders", "3dob", "cylr", ""},
    {"sel cubes", "3dob", "cube", ""},
    {"sel pyramids", "3dob", "pyra", ""},
    {"sel cones", "3dob", "cone", ""},
    {"sel disks", "3dob", "circ", ""},
    {"sel squares", "3dob", "sqre", ""},
    {"sel groups", "3dob", "grou", ""},
    {"sel radial lights", "lght", "sphr", ""},
    {"sel spotlights", "lght", "cone", ""},
    {"sel square spotlights", "lght", "pyrm", ""},
    {"sel parallel lights", "lght", "cube", ""},
    {"sel round parallel lights", "lght", "cyln", ""},
    {"sel distant lights", "lght", "dist", ""},
    {"sel r parallel lights", "lght", "prll", "ronp"},
    {"sel s parallel lights", "lght", "prll", "squp"},
    {"sel sphere dome lights", "lght", "clst", "sphd"},
    {"sel cube dome lights", "lght", "clst", "cubd"},
    {"sel sphere fill lights", "lght", "clst", "sphf"},
    {"sel cube fill lights", "lght", "clst", "cubf"},
};

} // namespace

// HandleClick also uses this to learn whether a name is a select button at all. For an unknown
// name the three outputs keep their values.
bool CTimePalette::SelectByTypeCodes(const char* name, uint32_t& family, uint32_t& type, uint32_t& subType)
{
    if (!name)
        return false;
    for (const STimePaletteKindRow& row : kTimePaletteKinds)
        if (std::strcmp(row.name, name) == 0) {
            family = TimePaletteCode(row.family);
            type = TimePaletteCode(row.type);
            subType = TimePaletteCode(row.subType);
            return true;
        }
    return false;
}

int32_t CTimePalette::SelectByType(const char* name)
{
    uint32_t family = 0, type = 0, subType = 0;
    C3dDocument* document = Document_();
    if (!document || !SelectByTypeCodes(name, family, type, subType))
        return kNoErr;
    CAppl* appl = appl_;
    const bool shift = appl && appl->ShiftDown();
    // Shift keeps the present selection and adds to it. The views and the notice come afterwards,
    // so that both find the new selection.
    SelectByKind(document->Selection(), family, type, subType, !shift);
    if (CDocWindowLink* link = Link_()) {
        link->InvalidateViews(false, true);
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoSelection, false);
    }
    return kNoErr;
}

namespace {

// The pickable object before (step -1) or after (+1) the first selected one in the scene's
// object table, wrapping; from no selection the first or the last. Shift adds it to the
// selection instead of selecting it alone.
void TimePaletteStepSceneObject(C3dDocument& document, int32_t step, bool shift)
{
    C3dObjectSpoolTable& table = document.ObjectTable();
    // Held until the function returns, because the collected pointers come from this table and are
    // used up to the last line.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return;
    std::vector<C3dObject*> pickable;
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && o->IsPickable())
            pickable.push_back(o);
    if (pickable.empty())
        return;
    C3dObjectTable& selected = document.SelectionTable();
    const C3dObject* current = selected.Used() ? *selected[0] : nullptr;
    const auto at = std::find(pickable.begin(), pickable.end(), current);
    const int32_t n = int32_t(pickable.size());
    // A first selected object that is not among the pickable ones counts as no selection. Adding n
    // before the remainder keeps the result from going negative: of 5 objects, index 0 with step
    // -1 gives (0 - 1 + 5) % 5 = 4, the last.
    const int32_t index = at == pickable.end() ? (step > 0 ? 0 : n - 1)
                                               : (int32_t(at - pickable.begin()) + step + n) % n;
    SelectObject(document.Selection(), pickable[size_t(index)], !shift);
}

} // namespace

// The names are indexed by the stepper's kind number, so their order must follow CVCRSelector and
// not the table of codes above. A kind out of range or a button the layout lacks is passed over.
void CTimePalette::FlashKindButton_(int32_t kind)
{
    // The select-by-type button of each kind the stepper knows.
    static constexpr const char* kKindButtons[CVCRSelector::kKindCount] = {
        "sel slabs", "sel planes", "sel terrains", "sel trees", "sel stones", "sel sym lattices",
        "sel metaballs", "sel spheres", "sel tori", "sel cylinders", "sel cubes", "sel pyramids",
        "sel cones", "sel disks", "sel squares", "sel radial lights", "sel spotlights",
        "sel round parallel lights", "sel square spotlights", "sel parallel lights"};
    if (kind < 0 || kind >= CVCRSelector::kKindCount || !selectionContainer_)
        return;
    CElement* found = nullptr;
    if (selectionContainer_->FindByPathName(kKindButtons[kind], found) != kNoErr)
        return;
    auto* image = dynamic_cast<CImElement*>(found);
    if (!image)
        return;
    const float opacity = image->ImOpacity();
    image->SetImOpacity(1.0f, true);
    TimePaletteWaitTicks(2);
    image->SetImOpacity(opacity, true);
}

bool CTimePalette::StepSelection(const char* name)
{
    const auto is = [name](const char* n) { return UINameIs(name, n); };
    const bool previous = is("sel prev object"), next = is("sel next object");
    const bool first = is("sel first object"), last = is("sel last object");
    // False tells HandleClick to go on looking. True means that the name was a step command, even
    // when no document is there to step in.
    if (!previous && !next && !first && !last)
        return false;
    C3dDocument* document = Document_();
    if (!document)
        return true;
    CVCRSelector& stepper = document->Selection().typeSelector;
    // In list mode prev and next walk through the scene's objects while first and last change the
    // family. Otherwise prev and next change the kind, whose button is flashed, and first and last
    // go through its members.
    if (previous || next) {
        if (listMode_) {
            CAppl* appl = appl_;
            TimePaletteStepSceneObject(*document, next ? 1 : -1, appl && appl->ShiftDown());
        } else {
            if (next)
                stepper.NextObjectKind();
            else
                stepper.PreviousObjectKind();
            FlashKindButton_(stepper.kind);
        }
    } else if (listMode_ && last) {
        stepper.NextFamily();
    } else if (listMode_) {
        stepper.PreviousFamily();
    } else if (last) {
        stepper.NextMember();
    } else {
        stepper.PreviousMember();
    }
    if (CDocWindowLink* link = Link_()) {
        link->InvalidateViews(false, true);
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoSelection, false);
    }
    return true;
}

// ---- The animation mode keeper ---------------------------------------------------------------------

CAnimationModeKeeper::CAnimationModeKeeper(w3dCAnimManager* clock, bool on) : clock_(clock)
{
    // The mode is read before it is set, so the destructor can put it back. Nested keepers work,
    // as the inner one ends first. With a null clock both ends do nothing; otherwise the clock
    // must outlive the keeper.
    if (clock_) {
        saved_ = clock_->AnimationMode();
        clock_->SetAnimationMode(on);
    }
}

CAnimationModeKeeper::~CAnimationModeKeeper()
{
    if (clock_)
        clock_->SetAnimationMode(saved_);
}

// ---- The progress line -----------------------------------------------------------------------------

std::string RenderDurationText(double seconds)
{
    // Negative, NaN and values from 1e9 up become 0, which keeps the cast in range. 3725.9 is cut
    // to 3725 and prints 1:02:05; hours do not wrap, so 90000 prints 25:00:00.
    const long total = seconds > 0.0 && seconds < 1e9 ? long(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    return text;
}

std::string RenderProgressLine(const char* format, const SRenderProgress& state, const char* calculating)
{
    // Both ends count, and so does the current frame: first 10, last 19 and current 14 give 10
    // frames, 5 done and 50 percent. A last frame before the first counts as one frame, so the
    // division never meets zero.
    const long frames = state.lastFrame < state.firstFrame ? 1 : long(state.lastFrame) - state.firstFrame + 1;
    const long done = state.currentFrame < state.firstFrame ? 0 : long(state.currentFrame) - state.firstFrame + 1;
    const long percent = long(double(done) / double(frames) * 100.0);
    const std::string elapsed = RenderDurationText(state.elapsedSeconds);
    // Below two frames there is no estimate. After that it is the mean time per frame times the
    // frames left: 20 seconds for 5 of 10 frames are 4 each, so 0:00:20 remains. The max keeps a
    // current frame past the last from giving a negative rest.
    const std::string remaining = done < 2 ? std::string(calculating ? calculating : "Calculating...")
                                           : RenderDurationText(state.elapsedSeconds / double(done) *
                                                                double(std::max(0L, frames - done)));
    // snprintf relies on the format to describe its arguments, and a mismatch is undefined
    // behaviour. So a format that is null or does not match the built-in one is replaced by it.
    const char* used = format && IxFormatMatches(kRenderProgressFormat, format) ? format : kRenderProgressFormat;
    // The first pass writes nothing and returns the length. The string gets one character more for
    // the terminator that the second pass writes, and resize cuts it off again.
    const int n = std::snprintf(nullptr, 0, used, elapsed.c_str(), remaining.c_str(), done, frames, percent);
    if (n < 0)
        return std::string();
    std::string line(size_t(n) + 1, '\0');
    std::snprintf(line.data(), line.size(), used, elapsed.c_str(), remaining.c_str(), done, frames, percent);
    line.resize(size_t(n));
    return line;
}

// Does nothing without a palette. The result of ShowCurrentTime is not passed on, so the answer is
// kNoErr either way.
int32_t SyncTimePaletteToCurrentTime()
{
    if (CTimePalette* palette = CTimePalette::sTimePalette)
        palette->ShowCurrentTime(true, true, true, true);
    return kNoErr;
}
