// The element procedures of the sky and fog palette: its pads, dots, mode chooser, sun or moon
// toggle, menu buttons, tab labels, colour swatches and hover highlights, and the heartbeat that
// keeps the help texts of the element under the pointer.

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/sky/SkySettings.h"

namespace {

// The hover state that the palette's elements share: one owner at a time, the pulse, the timer
// of the hover and of the last pulse step, and the blended picture a pulsing owner shows.
struct SSkyFogHoverState {
    // Borrowed, and compared by identity to tell whether the pointer has moved to another element.
    // Clear it through SkyFogReleaseHover, which also puts the element's own picture back.
    CElement* owner = nullptr;
    SSkyFogPulse pulse;
    // Restarted when the owner changes and by SkyFogRestartHover; PulseHoverProc waits on it
    // before it goes on pulsing.
    CTimer hoverTimer;
    // Restarted by each PulseStep, which spaces the steps apart.
    CTimer stepTimer;
    uint32_t hoverCounter = 0;
    CImage* pulseImage = nullptr;  // owned; shown by the owner while it pulses
};

// The one instance is built on first use and then shared by the hover procedures, the button
// procedures and the heartbeat.
SSkyFogHoverState& SkyFogHover()
{
    static SSkyFogHoverState state;
    return state;
}

// The dot that shows picture 2, or null. SkyFogDotProc sets it, and whoever replaces it must first
// return the old dot to picture 1.
CElement* gSkyFogCurrentDot = nullptr;

CSkyFogPaletteWindow* SkyFogProcPalette()
{
    return CSkyFogPaletteWindow::Current();
}

bool SkyFogOption()
{
    // Without an open palette the key counts as not held.
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    return palette && palette->KeyHeld(CSkyFogPaletteWindow::kKeyOption);
}

// A message from the element to its window; its answer.
int32_t SkyFogNotify(CElement* element, CUIMessage& message)
{
    return element ? element->Notification(message, element) : kNoErr;
}

// The first point of the message stays (0, 0); a pointer position given by the caller travels as
// the second one.
int32_t SkyFogSendKind(CElement* element, CUIMessage::EUIMsgType kind, int32_t par2 = 0, int32_t par3 = 0,
                       const C2iVector& xy1 = C2iVector(0, 0))
{
    CUIMessage message(kind, element, C2iVector(0, 0), xy1, CUIMessage::kMsgLocal);
    message.SetPar2(par2);
    message.SetPar3(par3);
    return SkyFogNotify(element, message);
}

void SkyFogShowValue(CElement* element, const char* text)
{
    CUIMessage show(CUIMessage::EUIMsgType(5), text, "02 ", element ? element->Group() : "", CUIMessage::kMsgLocal);
    SkyFogNotify(element, show);
}

void SkyFogShowPicture(CImElement* element, int32_t index, bool refresh)
{
    if (!element || !element->IxImage() || index < 0)
        return;
    // The index is stored in the list as well as shown. SkyFogRestoreOwner reads it back later, so
    // a picture set without this step is lost when the hover ends.
    element->IxImage()->SetIndex(uint32_t(index));
    CUIHostCanvas::SetImage(element, uint32_t(index), refresh);
}

// The owner's own look comes back: its list picture, or its opacity for the labels.
void SkyFogRestoreOwner()
{
    SSkyFogHoverState& hover = SkyFogHover();
    auto* owner = dynamic_cast<CImElement*>(hover.owner);
    // The element must show its list picture again before the blended one is deleted, because it
    // may still be displaying that one. The owner pointer is left as it is; callers change it
    // afterwards.
    if (owner && owner->IxImage() && owner->IxImage()->Index() >= 0)
        CUIHostCanvas::SetImage(owner, uint32_t(owner->IxImage()->Index()), true);
    delete hover.pulseImage;
    hover.pulseImage = nullptr;
}

void SkyFogTakeHover(CElement* element)
{
    SSkyFogHoverState& hover = SkyFogHover();
    // Returning early for the same owner keeps the hover timer running; otherwise each heartbeat
    // would restart it and the wait in PulseHoverProc would never end.
    if (hover.owner == element)
        return;
    // Has to come before the new owner is stored, since it works on the old one.
    SkyFogRestoreOwner();
    hover.owner = element;
    hover.hoverTimer.RememberTicks();
}

void SkyFogShowCursor(CElement* element)
{
    // The element's second user value holds its cursor number; 0 selects the arrow.
    const intptr_t cursor = element ? element->UserData(CExObject::kUserData1) : 0;
    if (cursor)
        CCursor::SetCursor(int32_t(cursor));
    else
        CCursor::SetCursor(CCursor::kArrow);
}

} // namespace

// ---- Shared state ----------------------------------------------------------------------------

CElement*& SkyFogCurrentDot()
{
    // Gives out a reference, so callers can replace the current dot without changing any picture.
    return gSkyFogCurrentDot;
}

void SkyFogClearCurrentDot()
{
    // Picture 1 is the look of a filled dot that is not the current one.
    if (auto* dot = dynamic_cast<CImElement*>(gSkyFogCurrentDot))
        SkyFogShowPicture(dot, 1, true);
    gSkyFogCurrentDot = nullptr;
}

SSkyFogPulse& SkyFogPalettePulse()
{
    return SkyFogHover().pulse;
}

CElement*& SkyFogHoverElement()
{
    return SkyFogHover().owner;
}

void SkyFogRestartHover()
{
    // The owner is kept; only its pulse and timing start over. The pulse begins at 255 and falls,
    // so the next step shows 235.
    SSkyFogHoverState& hover = SkyFogHover();
    hover.pulse.Restart();
    hover.hoverTimer.RememberTicks();
    hover.hoverCounter = 0;
}

void SkyFogReleaseHover()
{
    // Restoring reads the owner, so it must happen before the pointer is cleared.
    SkyFogRestoreOwner();
    SkyFogHover().owner = nullptr;
}

// ---- Pictures and swatches -------------------------------------------------------------------

void SkyFogPadPicture(CImElement* pad, double value, bool refresh)
{
    if (pad && pad->IxImage())
        SkyFogShowPicture(pad, SkyFogPadIndex(value, int32_t(pad->IxImage()->Entries())), refresh);
}

void SkyFogPad2Picture(CImElement* pad, double horizontal, double vertical, bool refresh)
{
    if (pad && pad->IxImage())
        SkyFogShowPicture(pad, SkyFogPad2Index(horizontal, vertical, int32_t(pad->IxImage()->Entries())), refresh);
}

void SkyFogShowSkyMode(int32_t mode, CImElement* element)
{
    const int32_t index = SkyModeIndex(mode);
    // An unknown mode shows the present picture again. If the list has no current index either,
    // the negative value is ignored by SkyFogShowPicture.
    if (element && element->IxImage())
        SkyFogShowPicture(element, index >= 0 ? index : element->IxImage()->Index(), true);
}

// Keeps two things in step: whether the element is active, and whether its child named "cover"
// hides it. An element without such a child is simply activated or deactivated.
void SetControlCover(CElement* element, bool enabled, bool redraw)
{
    if (!element)
        return;
    CElement* cover = nullptr;
    if (CElSystem* children = element->Descendency())
        if (children->FindByName("cover", cover) != kNoErr)
            cover = nullptr;
    if (enabled) {
        element->Activate(redraw);
        if (cover)
            cover->Hide(redraw);
    } else {
        element->Deactivate(redraw);
        if (cover)
            cover->Show(redraw);
    }
}

namespace {

// Fills the columns [from, to) of the image with the colour (alpha kept opaque).
void SkyFogFillColumns(CImage* image, int32_t from, int32_t to, CImVector colour)
{
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    // Limits the range to the image; if from is then not below to, nothing is painted.
    from = std::max(from, 0);
    to = std::min(to, pixels.TotalX());
    const CImVector opaque(colour.GetRGB() | 0xFF000000u);
    for (int32_t y = 0; y < pixels.TotalY(); ++y)
        for (int32_t x = from; x < to; ++x)
            *pixels.AtAbs(x, y) = opaque;
}

int32_t SkyFogImageWidth(CImage* image)
{
    return image ? int32_t(image->UnitsPerRow()) : 0;
}

} // namespace

void FillSwatch(CImVector colour, bool redraw, CImElement* swatch)
{
    if (!swatch)
        return;
    // The colour is stored on the element as given, while the picture gets it with full alpha. The
    // stored value is set even when the swatch has no image.
    swatch->SetUserData(CExObject::kUserData0, intptr_t(colour.Get()));
    if (CImage* image = swatch->Image())
        SkyFogFillColumns(image, 0, SkyFogImageWidth(image), colour);
    swatch->ImChanged(false, false, redraw);
}

// Shows the current mode as colours: one fill for 'aoff', three stripes for 'cust', and no swatch
// for 'soft' and 'dark'. A mode outside these four leaves the swatch as it is and skips the redraw
// too.
void DrawSkyModeSwatch(CImElement* swatch, bool redraw)
{
    if (!swatch)
        return;
    const SSkySettings& s = CurrentSkySettings();
    CImage* image = swatch->Image();
    if (s.skyMode == SkyFogCode("aoff")) {
        if (!swatch->Visible())
            swatch->Show(false);
        FillSwatch(s.backgroundColor, false, swatch);
    } else if (s.skyMode == SkyFogCode("cust")) {
        if (!swatch->Visible())
            swatch->Show(false);
        if (image) {
            const int32_t w = SkyFogImageWidth(image);
            // Neighbouring stripes share their cut, so no column is left out when the width is not
            // a multiple of 3: a width of 32 gives columns 0-9, 10-20 and 21-31.
            SkyFogFillColumns(image, 0, w / 3, s.sunSecondColor);
            SkyFogFillColumns(image, w / 3, 2 * w / 3, s.baseColor);
            SkyFogFillColumns(image, 2 * w / 3, w, s.horizonColor);
            // Does not draw yet; the single redraw at the end serves all modes.
            swatch->ImChanged(false, false, false);
        }
    } else if (s.skyMode == SkyFogCode("soft") || s.skyMode == SkyFogCode("dark")) {
        swatch->Hide(false);
    } else {
        return;
    }
    if (redraw)
        swatch->Invalidated(true);
}

// Blends the second picture of the element's list over a copy of the first, by the pulse value,
// and shows the result. The copy keeps the list's own pictures unchanged for later steps.
void PulseStep(CElement* element)
{
    auto* button = dynamic_cast<CImElement*>(element);
    CIxImage* list = button ? button->IxImage() : nullptr;
    CImage* first = list ? list->Image(0u) : nullptr;
    CImage* second = list ? list->Image(1u) : nullptr;
    SSkyFogHoverState& hover = SkyFogHover();
    // Pulse and timer advance before the pictures are checked, so an element with fewer than two
    // pictures still keeps the rhythm.
    hover.pulse.Advance();
    hover.stepTimer.RememberTicks();
    CAppl* appl = CAppl::Appl();
    if (!first || !second || !appl || !appl->SpoolEnv())
        return;
    CImParms parms;
    auto* copy = new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), first->UnitsPerRow(), first->TotalRows()), parms);
    if (!copy || !copy->IsValid() || !copy->CopyIVs(first) ||
        !copy->BlendIVsRGB(uint32_t(hover.pulse.value), second)) {
        // On failure the previous blended picture stays on display and stays owned by the hover
        // state.
        delete copy;
        return;
    }
    // The new picture goes up before the old one is deleted, as the element is showing the old one
    // until then.
    CUIHostCanvas::SetImage(button, copy, true);
    delete hover.pulseImage;
    hover.pulseImage = copy;
}

// ---- Hover procedures ------------------------------------------------------------------------

int32_t HoverProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    SSkyFogHoverState& hover = SkyFogHover();
    if (element->Location().InOpenR(point)) {
        SkyFogTakeHover(element);
        // An inactive element still becomes the owner, which lets the heartbeat show its help, but
        // its cursor is not set and the answer is 0.
        if (!element->Active())
            return 0;
        SkyFogShowCursor(element);
        return kStatusHandled;
    }
    if (hover.owner == element) {
        SkyFogRestoreOwner();
        hover.owner = nullptr;
        CCursor::SetCursor(CCursor::kArrow);
    }
    return 0;
}

int32_t PulseHoverProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    SSkyFogHoverState& hover = SkyFogHover();
    if (!element->Location().InOpenR(point)) {
        if (hover.owner == element) {
            SkyFogRestoreOwner();
            hover.owner = nullptr;
        }
        return 0;
    }
    if (hover.owner != element) {
        SkyFogTakeHover(element);
        // A new owner starts at a visible blend and takes a step at once. The direction is left
        // over from the last pulse, so the first picture shown is at 180 or at 140.
        hover.pulse.value = 160;
        PulseStep(element);
        SkyFogShowCursor(element);
    } else if (hover.hoverTimer.DeltaTicks() > 60 && hover.stepTimer.DeltaTicks() > 2) {
        PulseStep(element);
    }
    return kStatusHandled;
}

namespace {

// Tab labels and their pop-ups flash when the pointer comes: drawn half lit at once, then left at
// the opacity after (own: their own) for the next drawing.
int32_t SkyFogFlashHover(CElement* element, const C2iVector& point, bool own, int32_t answer)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // Outside the element HoverProc does the releasing, so these elements leave the hover like the
    // others.
    if (!image || !element->Location().InOpenR(point))
        return HoverProc(element, point);
    if (SkyFogHover().owner != element) {
        SkyFogTakeHover(element);
        // Read before the flash below overwrites it.
        const float after = own ? image->ImOpacity() : 0.0f;
        image->SetImOpacity(0.5f, true);
        image->SetImOpacity(after, false);
    }
    return answer;
}

} // namespace

// After the flash the label is left at opacity 0, so it vanishes at its next drawing, and the
// answer is 0 even with the pointer inside.
int32_t LabelHoverProc(CElement* element, const C2iVector& point)
{
    return SkyFogFlashHover(element, point, false, 0);
}

int32_t PopupHoverProc(CElement* element, const C2iVector& point)
{
    return SkyFogFlashHover(element, point, true, kStatusHandled);
}

int32_t GlobeHoverProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    const CiRect area = element->Location();
    const double cx = (area.left + area.right) / 2.0, cy = (area.top + area.bottom) / 2.0;
    const double r = area.Width() / 2.0;
    const double dx = point.x - cx, dy = point.y - cy;
    // Compares squares, so no root is needed. The radius comes from the width alone.
    const bool inCircle = dx * dx + dy * dy <= r * r;
    SSkyFogHoverState& hover = SkyFogHover();
    // In the corners of the element, outside the circle, neither branch applies: the globe does
    // not take the hover there, but does not lose it either.
    if (inCircle && area.InOpenR(point)) {
        SkyFogTakeHover(element);
        SkyFogShowCursor(element);
        return kStatusHandled;
    }
    // Only a pointer that left the element from inside the circle gives the state back.
    if (hover.owner == element && !area.InOpenR(point)) {
        hover.owner = nullptr;
        CCursor::SetCursor(CCursor::kArrow);
    }
    return 0;
}

// ---- Button procedures -----------------------------------------------------------------------

int32_t SkyModeChooserProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* chooser = dynamic_cast<CImElement*>(element);
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!chooser || !chooser->IxImage() || !palette)
        return 0;
    hit = element;
    const CiRect area = element->Location();
    const C2iVector local(point.x - area.left, point.y - area.top);
    // The lowest 8 pixels of the element do not react, although the element is already reported as
    // hit.
    if (local.x < 0 || local.y < 0 || local.x >= area.Width() || local.y >= area.Height() - 8)
        return 0;
    SSkySettings& s = CurrentSkySettings();
    // The highest picture index, not the count: 3 for a list of four.
    const int32_t u = int32_t(chooser->IxImage()->Entries()) - 1;
    int32_t a = SkyModeChooserStart(s.skyMode, u);
    int32_t picture = std::max(chooser->IxImage()->Index(), 0);
    bool dragged = false;
    CCursor::SetCursor(112);
    SkyFogTrackMoves(*palette, [&](int32_t dx, int32_t) {
        if (dx == 0)
            return;
        // One pixel is one unit. Starting from 'soft' at 0, a move of 34 gives picture 2, 'cust'.
        a = std::clamp(a + dx, 0, 100);
        picture = SkyModeChooserPicture(a, u);
        SkyFogShowPicture(chooser, picture, true);
        dragged = true;
    });
    CCursor::SetCursor(CCursor::kArrow);
    if (!dragged) {
        // Wraps after the last picture: with u = 3, picture 3 is followed by (3 + 1) % 4 = 0.
        picture = u > 0 ? (picture + 1) % (u + 1) : 0;
        SkyFogShowPicture(chooser, picture, true);
    }
    // The list may have more pictures than there are modes; one beyond the table leaves the mode
    // unchanged.
    if (picture <= 3)
        s.skyMode = kSkyModeCodes[picture];
    SkyFogHover().pulse.Restart();
    return SkyFogSendKind(element, CUIMessage::kUIMsgTrack);
}

namespace {

// The settings field of a one-value pad and, for the cloud pads, the lower layer's.
bool SkyFogPadFields(SSkySettings& s, const char* name, float*& value, float*& lower, uint8_t*& onSwitch)
{
    // For a known name either onSwitch or lower is set, not both. The pad procedure relies on this
    // to choose between a plain switch and the cloud message.
    value = lower = nullptr;
    onSwitch = nullptr;
    if (std::string_view(name) == "shadow intensity") {
        value = &s.shadow;
        onSwitch = &s.skyShadows;
    } else if (std::string_view(name) == "haze intensity") {
        value = &s.hazeDensity;
        onSwitch = &s.hazeOn;
    } else if (std::string_view(name) == "cloud height") {
        value = &s.upperCloudHeight;
        lower = &s.lowerCloudHeight;
    } else if (std::string_view(name) == "cloud cover") {
        value = &s.upperCover;
        lower = &s.lowerCover;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Handles a press on a one-value pad. With Option held the effect is switched off and the press
// ends there; otherwise it is switched on and the drag sets the value. Pads with a switch flip it
// directly, cloud pads ask the window to do it.
int32_t SkyFogPadProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    auto* pad = dynamic_cast<CImElement*>(element);
    SSkySettings& s = CurrentSkySettings();
    float *field, *lower;
    uint8_t* onSwitch;
    // The order of the tests matters: a null element makes pad null, so its name is not read.
    if (!pad || !palette || !SkyFogPadFields(s, element->Name(), field, lower, onSwitch))
        return 1;
    hit = element;
    // Read once at the press, so letting go of the key during the drag changes nothing.
    const bool option = SkyFogOption();
    if (onSwitch) {
        SetControlCover(element, !option, true);
        *onSwitch = option ? 0 : 1;
    } else {
        CUIMessage clouds(CUIMessage::kUIMsgNotify, "update clouds", "", element->Group(), CUIMessage::kMsgLocal);
        // This is the parameter p of SkyFogUpdateClouds: 1 switches the layers off and remembers
        // them, 0 brings them back.
        clouds.SetPar2(option ? 1 : 0);
        SkyFogNotify(element, clouds);
    }
    HoverProc(element, point);
    if (option)
        return SkyFogSendKind(element, CUIMessage::kUIMsgTrack);
    // Kept because the lower layer moves by the difference between this and the final value.
    const float old = *field;
    double value = *field;
    char text[32];
    // The text is "22" followed by the whole number, so a value of 42.7 is sent as "2242".
    std::snprintf(text, sizeof text, "22%ld", long(value));
    SkyFogShowValue(element, text);
    SkyFogTrackMoves(*palette, [&](int32_t dx, int32_t) {
        // A purely vertical move must not reach SkyFogPadValue, which would cut off a fraction of
        // the value even with a delta of 0.
        if (dx == 0)
            return;
        value = SkyFogPadValue(value, dx);
        SkyFogPadPicture(pad, value, true);
        std::snprintf(text, sizeof text, "22%ld", long(value));
        SkyFogShowValue(element, text);
    });
    *field = float(value);
    // The lower layer moves with the upper one, by the same amount and without limits.
    if (lower)
        *lower += *field - old;
    // The settings field is written only now, after the drag, and the window hears of it through
    // the message below.
    SkyFogHover().pulse.Restart();
    return SkyFogSendKind(element, CUIMessage::kUIMsgTrack);
}

// The fog pad sets two values at once, and unlike the one-value pads it writes the settings during
// the drag. Option switches fog off and covers the pad without starting a drag.
int32_t SkyFogPad2Proc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    auto* pad = dynamic_cast<CImElement*>(element);
    if (!pad || !palette)
        return 0;
    hit = element;
    SSkySettings& s = CurrentSkySettings();
    const bool option = SkyFogOption();
    SetControlCover(element, !option, true);
    s.fogOn = option ? 0 : 1;
    HoverProc(element, point);
    if (option)
        return SkyFogSendKind(element, CUIMessage::kUIMsgTrack);
    char text[48];
    auto show = [&] {
        std::snprintf(text, sizeof text, "22%ld  %ld", long(s.fogDensity), long(s.fogThickness));
        SkyFogShowValue(element, text);
    };
    // Shows the values as they stand, before the first movement.
    show();
    SkyFogTrackMoves(*palette, [&](int32_t dx, int32_t dy) {
        s.fogDensity = float(SkyFogPadValue(s.fogDensity, dx));
        // Negated so that moving up thickens the fog. Both fields pass through the truncation on
        // each step, so a sideways move also makes the thickness a whole number.
        s.fogThickness = float(SkyFogPadValue(s.fogThickness, -dy));
        SkyFogPad2Picture(pad, s.fogDensity, s.fogThickness, true);
        show();
    });
    SkyFogHover().pulse.Restart();
    return SkyFogSendKind(element, CUIMessage::kUIMsgTrack);
}

// Dot pictures stand for states: 0 empty, 1 filled, 2 current. A plain click makes the dot
// current, an Option click empties it, and the message carries the dot's number and which of the
// two happened.
int32_t SkyFogDotProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* dot = dynamic_cast<CImElement*>(element);
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!dot)
        return 0;
    hit = element;
    const bool option = SkyFogOption();
    const int32_t number = int32_t(element->UserData(CExObject::kUserData0));
    if (option) {
        // The default sky's dot is never emptied.
        if (number == 0) {
            if (palette)
                palette->Beep();
            return 0;
        }
        // An emptied dot must not stay current, or the next click elsewhere would set it back to
        // picture 1.
        if (gSkyFogCurrentDot == element)
            gSkyFogCurrentDot = nullptr;
        SkyFogShowPicture(dot, 0, true);
    } else {
        SkyFogShowPicture(dot, 2, true);
        // The comparison matters when the current dot is clicked again; without it the dot would
        // drop from picture 2 to 1.
        if (gSkyFogCurrentDot && gSkyFogCurrentDot != element)
            if (auto* former = dynamic_cast<CImElement*>(gSkyFogCurrentDot))
                SkyFogShowPicture(former, 1, true);
        gSkyFogCurrentDot = element;
    }
    return SkyFogSendKind(element, CUIMessage::kUIMsgNotify, number, option ? 1 : 0);
}

// Works like a push button: the other picture shows while the pointer is held inside, and the
// window is notified only if it is released there. The list index is not changed here.
int32_t SunMoonToggleProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* toggle = dynamic_cast<CImElement*>(element);
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!toggle || !toggle->IxImage() || !palette)
        return 0;
    hit = element;
    const int32_t own = std::max(toggle->IxImage()->Index(), 0);
    const uint32_t other = own == 0 ? 1u : 0u;
    CUIHostCanvas::SetImage(toggle, other, true);
    // Starts as true because the press was on the element, so a click without any movement counts.
    bool inside = true;
    C2iVector at;
    while (palette->TrackPointer(at)) {
        const C2iVector local = element->FulcrumDesktopToLocal(at);
        const CiRect area = element->LocalLocation();
        const bool now = area.InOpenR(local);
        // Draws only when the pointer crosses the border, not on each movement.
        if (now != inside)
            CUIHostCanvas::SetImage(toggle, now ? other : uint32_t(own), true);
        inside = now;
    }
    // The element's own picture returns in both cases, before the window is told.
    CUIHostCanvas::SetImage(toggle, uint32_t(own), true);
    return inside ? SkyFogSendKind(element, CUIMessage::kUIMsgNotify) : kNoErr;
}

int32_t SkyFogMenuProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    const CiRect area = element->Location();
    // The point uses the same coordinates as Location, so the corner is taken off first to get a
    // local point. The desktop position goes with the message.
    const C2iVector desktop = element->LocalToFulcrumDesktop(C2iVector(point.x - area.left, point.y - area.top));
    CUIMessage message(CUIMessage::kUIMsgNotify, element, desktop, C2iVector(0, 0), CUIMessage::kMsgLocal);
    return SkyFogNotify(element, message);
}

int32_t SkyFogTabProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!element)
        return 0;
    hit = element;
    C2iVector at;
    // Waits for the release, so the message goes out at the end of the click rather than at the
    // press.
    while (palette && palette->TrackPointer(at)) {
    }
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return SkyFogNotify(element, message);
}

int32_t SkyFogPopupProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* popup = dynamic_cast<CImElement*>(element);
    if (!popup)
        return 0;
    hit = element;
    // The opacity is read before the change and put back after the message has been answered, so
    // the pop-up looks half lit while the receiver works.
    const float own = popup->ImOpacity();
    popup->SetImOpacity(0.5f, true);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    const int32_t result = SkyFogNotify(element, message);
    popup->SetImOpacity(own, false);
    return result;
}

// Turns presses on the cloud and globe style pads into messages; the dragging itself is left to
// the receiver. A double click is tested first, since it opens the editor or, with Control, flips
// the document's view option.
int32_t CloudPadButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!element || !palette)
        return 0;
    hit = element;
    if (CUIHostCanvas::IsItemDoubleClicked(element, event)) {
        if (palette->KeyHeld(CSkyFogPaletteWindow::kKeyControl)) {
            // The document's view flag (its settings' document byte) turns over; the views are
            // drawn again.
            if (C3dDocument* document = palette->host ? palette->host->Document() : nullptr)
                document->SetOptionB(document->OptionB() ? 0 : 1);
            if (palette->host)
                palette->host->InvalidateViews(1, 1);
            return kStatusHandled;
        }
        CUIMessage open(CUIMessage::kUIMsgNotify, "edit sky&fog", "", element->Group(), CUIMessage::kMsgGlobal);
        return SkyFogNotify(element, open);
    }
    // Only this pad switches the cloud layers. With Option they go off and the track message
    // carries 1; otherwise they come back and it carries 0 and the pointer's position.
    if (std::string_view(element->Name()) == "cloud freq & amp") {
        const bool option = SkyFogOption();
        CUIMessage clouds(CUIMessage::kUIMsgNotify, "update clouds", "", element->Group(), CUIMessage::kMsgLocal);
        clouds.SetPar2(option ? 1 : 0);
        SkyFogNotify(element, clouds);
        if (option)
            return SkyFogSendKind(element, CUIMessage::kUIMsgTrack, 1);
        // Starts the pulse and the hover wait afresh before the drag, as the one-value pads do
        // after theirs.
        SkyFogRestartHover();
        return SkyFogSendKind(element, CUIMessage::kUIMsgTrack, 0, 0, point);
    }
    SkyFogRestartHover();
    return SkyFogSendKind(element, CUIMessage::kUIMsgTrack, 0, 0, point);
}

// Picks a colour from anywhere on the screen while the pointer is held. Each new position sends a
// track message with the colour, and the release fills the swatch and sends the final one.
int32_t ColorSwatchDragProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* swatch = dynamic_cast<CImElement*>(element);
    CSkyFogPaletteWindow* palette = SkyFogProcPalette();
    if (!swatch || !palette)
        return 0;
    hit = element;
    // The colour chooser of an Option click is the colour picker pop-up's, not built here.
    if (SkyFogOption())
        return 0;
    CCursor::SetCursor(119);
    C2iVector last = palette->PointerLocation(), at;
    // Reading the pixel before the loop means that a click without movement still ends with a
    // colour.
    CImVector colour(palette->ReadScreenPixel(last).GetRGB());
    CImage* image = swatch->Image();
    const int32_t w = SkyFogImageWidth(image);
    while (palette->TrackPointer(at)) {
        // A pointer at rest is skipped, which saves screen reads and repeated messages.
        if (at.x == last.x && at.y == last.y)
            continue;
        last = at;
        colour = CImVector(palette->ReadScreenPixel(at).GetRGB());
        // The right half previews the colour under the pointer.
        if (image) {
            SkyFogFillColumns(image, w / 2, w, colour);
            swatch->ImChanged(false, false, true);
        }
        SkyFogSendKind(element, CUIMessage::kUIMsgTrack, int32_t(colour.Get()), 0, point);
    }
    // Paints the full width, ending the split preview, and stores the colour on the element.
    FillSwatch(colour, true, swatch);
    CCursor::SetCursor(CCursor::kArrow);
    return SkyFogSendKind(element, CUIMessage::kUIMsgTrackEnd, int32_t(colour.Get()), 0, point);
}

// Runs until the pointer is released and hands each movement on as a difference from the previous
// position. Moving from 100 to 104 to 110 gives steps of 4 and 6, so callers can simply add them
// up.
void SkyFogTrackMoves(CSkyFogPaletteWindow& palette, const std::function<void(int32_t dx, int32_t dy)>& step)
{
    C2iVector last = palette.PointerLocation(), at;
    while (palette.TrackPointer(at)) {
        const int32_t dx = at.x - last.x, dy = at.y - last.y;
        last = at;
        if (dx != 0 || dy != 0)
            step(dx, dy);
    }
}

// ---- The heartbeat ---------------------------------------------------------------------------

int32_t CSkyFogPaletteWindow::Heartbeat()
{
    SSkyFogHoverState& hover = SkyFogHover();
    const C2iVector pointer = PointerLocation();
    CHoElement* root = HoElement();
    if (!root || !PointInCanvas(pointer)) {
        // The test on the owner makes the clean-up happen once, not on each beat while the pointer
        // is elsewhere.
        if (hover.owner) {
            SkyFogRestoreOwner();
            hover.owner = nullptr;
            CCursor::SetCursor(CCursor::kArrow);
            SendHelp(nullptr, nullptr, nullptr);
            helpOwner = nullptr;
        }
        return kNoErr;
    }
    // While the space bar is held no element hovers, and the help text stays as it was.
    if (KeyHeld(kKeySpace)) {
        SkyFogRestoreOwner();
        hover.owner = nullptr;
        CCursor::SetCursor(108);
        return kNoErr;
    }
    // The heartbeat goes to the child under the pointer (the front one first).
    const C2iVector local = root->FulcrumDesktopToLocal(pointer);
    if (CElSystem* children = root->Descendency())
        for (uint32_t k = children->Used(); k-- > 0;) {
            CElement* child = nullptr;
            if (children->Element(k, child) != kNoErr || !child || !child->Visible() ||
                !child->Location().InOpenR(local) || !child->THeartbeat())
                continue;
            (void)child->THeartbeat()(child, local);
            // Only the first child that fits gets the beat, so covered elements do not take the
            // hover.
            break;
        }
    // Read again here because the procedure just called may have taken or released the hover.
    CElement* owner = hover.owner;
    if (!owner) {
        // Clears the help once, then forgets its owner so that following beats send nothing.
        if (helpOwner)
            SendHelp(nullptr, nullptr, nullptr);
        helpOwner = nullptr;
        return kNoErr;
    }
    // The picker's help depends on the point and the mode, so it is looked up on each beat; the
    // others only when the owner changes.
    const bool picker = std::string_view(owner->Name()) == kPickerNames[0];
    if (owner == helpOwner && !picker)
        return kNoErr;
    // Set before the lookup, so an element without usable texts is not looked up again while it
    // stays the owner.
    helpOwner = owner;
    int32_t i = 0, j = 1;
    if (picker) {
        const CiRect area = owner->Location();
        SkyModePickerTexts(CurrentSkySettings().skyMode, area.left, area.right, local, i, j);
    }
    if (!ResEnv())
        return kNoErr;
    CIxText texts(*ResEnv(), owner->Name(), CIxText::kNone);
    // The larger index must exist: the pair (4, 5) of mode 'aoff' needs at least six texts.
    if (!texts.IsValid() || texts.Entries() <= uint32_t(std::max(i, j)))
        return kNoErr;
    const CiRect desktop = owner->LocalToFulcrumDesktop(owner->LocalLocation());
    SendHelp(texts.Text(uint32_t(i)), texts.Text(uint32_t(j)), &desktop);
    return kNoErr;
}

// Sends the same two texts twice, as a message of type 5 and then as one of type 6 that can also
// carry the element's rectangle. Null texts become empty strings, which is how the heartbeat takes
// the help away.
void CSkyFogPaletteWindow::SendHelp(const char* first, const char* second, const CiRect* desktop)
{
    CUICmFunction* function = UICmF();
    if (!function)
        return;
    CUIMessage help(CUIMessage::EUIMsgType(5), first ? first : "", second ? second : "", "sky&fog palette",
                    CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    CUIMessage rect(CUIMessage::EUIMsgType(6), first ? first : "", second ? second : "", "sky&fog palette",
                    CUIMessage::kMsgGlobal);
    if (desktop) {
        rect.SetXY0(desktop->left, desktop->top);
        rect.SetXY1(desktop->right, desktop->bottom);
    }
    function->SendUIMessage(&rect);
}

// ---- Hooks -----------------------------------------------------------------------------------

bool CSkyFogPaletteWindow::KeyHeld(ESkyFogKey key) const
{
    CAppl* appl = appl_;
    if (!appl)
        return false;
    switch (key) {
    case kKeyOption: return appl->OptionDown();
    case kKeyControl: return appl->ControlDown();
    case kKeySpace: return appl->SpaceDown();
    }
    return false;
}

C2iVector CSkyFogPaletteWindow::PointerLocation() const
{
    return EditDialogPointer();
}

bool CSkyFogPaletteWindow::TrackPointer(C2iVector& out)
{
    return EditDialogTrackPointer(out);
}

void CSkyFogPaletteWindow::MovePointer(const C2iVector& to)
{
    CCursor::SetPosition(to.x, to.y, 1);
}

void CSkyFogPaletteWindow::HidePointer(bool hide)
{
    if (CAppl* appl = appl_) {
        if (hide)
            appl->HidePointer();
        else
            appl->ShowPointer();
    }
}

void CSkyFogPaletteWindow::Beep()
{
    FulcrumBeep_();
}

// Copies one screen pixel into a 1 x 1 image and reads it back. A failure answers 0, which callers
// cannot tell from a black pixel.
CImVector CSkyFogPaletteWindow::ReadScreenPixel(const C2iVector& desktop)
{
    CImParms parms;
    CAppl* appl = appl_;
    if (!appl || !appl->SpoolEnv())
        return CImVector(0u);
    CImage pixel(CImCreation(appl->SpoolEnv(), 1, 1), parms);
    if (!pixel.IsValid() || !CUIHostCanvas::ScreenToCImage(&pixel, desktop))
        return CImVector(0u);
    CImNavigator read(&pixel);
    return read.IsValid() ? CImVector(read.AtAbs(0, 0)->GetRGB()) : CImVector(0u);
}
