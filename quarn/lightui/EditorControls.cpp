/*
 * Drives the controls of the light editor: it maps element names to value slots and maxima, moves
 * slider bars and texts, steps image strips, colours swatches and answers pointer events. A
 * composite slider has its bar, bar back and text looked up by child name, and SetSliderValue
 * updates bar and text from one value. No mutable state is kept here: the cut-off length of a bar,
 * the lit state of an element and the cursor of a tracked element live in the elements themselves.
 */
#include "quarn/lightui/EditorControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/ValuePopup.h"

// The index is the value slot, so the order must match the arrays handed to FindValueElement, and
// kLightOffsetSlot must stay at the place of "offset text". Each slot needs a name, since
// LightValueSlot passes the entries to strcmp, which does not take null.
const char* const kLightValueElementNames[kLightValueSlots] = {
    "light intensity slider", "specular intensity slider", "light softness slider", "shadow ambience slider",
    "soft shadow slider",     "shadow intensity slider",   "range text",            "offset text",
    "falloff slider",         "sky interaction slider",    "cluster quality slider", "cluster bias slider",
    "cluster randomness slider", "3d fill distribution slider", "azimuth text",     "altitude text",
};

namespace {

constexpr int kLightOffsetSlot = 7;

CElement* ControlChild(const CElement* element, const char* name)
{
    CElement* found = nullptr;
    if (!element || element->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return found;
}

bool ControlHasParts(const CElement* element)
{
    CElSystem* children = element ? element->Descendency() : nullptr;
    return children != nullptr;
}

void SetControlOpacity(CElement* element, float opacity, bool redraw)
{
    if (auto* image = dynamic_cast<CImElement*>(element))
        image->SetImOpacity(opacity, redraw);
}

} // namespace

int32_t LightValueSlot(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kLightValueSlots; ++i)
        if (std::strcmp(name, kLightValueElementNames[i]) == 0)
            return i;
    return std::strcmp(name, "offset button") == 0 ? kLightOffsetSlot : -1;
}

float SliderMaximum(const char* name)
{
    static const struct {
        const char* name;
        float maximum;
    } kMaxima[] = {
        {"light intensity slider", 999.0f}, {"light intensity", 999.0f},           {"specular intensity slider", 999.0f},
        {"falloff slider", 9999.0f},        {"range text", 99999.0f},              {"cluster quality slider", 1024.0f},
        {"3d fill distribution slider", 1000.0f},
    };
    for (const auto& m : kMaxima)
        if (name && std::strcmp(name, m.name) == 0)
            return m.maximum;
    return 100.0f;
}

int32_t FindValueElement(CElement* const elements[kLightValueSlots], const double values[kLightValueSlots],
                         const char* name, CElement*& element, float& value)
{
    const int32_t slot = LightValueSlot(name);
    if (slot < 0)
        return kErrNotFound;
    // An unknown name has returned above with element and value as the caller left them. On
    // success element can still be null, if the slot holds none.
    element = elements[slot];
    value = float(values[slot]);
    return kNoErr;
}

void FormatSliderText(double value, char* text, size_t size)
{
    // 12 prints as "12" and 12.5 as "12.50". The bound sits just under 2^63, so huge values and
    // infinity take the second branch instead of the cast to long.
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18)
        std::snprintf(text, size, "%ld", long(value));
    else
        std::snprintf(text, size, "%.2f", value);
}

uint32_t ImageStepIndex(double percent, uint32_t n)
{
    if (percent <= 0.0 || n == 0)
        return 0;
    // The added 1 lifts a small positive percent to entry 1, so entry 0 stands for zero and below.
    // With n = 5, 1 gives trunc(1.04) = 1, 50 gives 3, and 100 gives 5, which is cut to 4.
    const double index = std::trunc(percent / 100.0 * double(n - 1) + 1.0);
    return index >= double(n - 1) ? n - 1 : uint32_t(index);
}

void SetSliderValue(CElement* slider, double value, bool redraw)
{
    if (!ControlHasParts(slider))
        return;
    // Drops the fraction before both parts use the value, so bar and text agree: 12.7 counts as 12
    // in both.
    const double v = std::trunc(value);
    PositionSliderKnob(dynamic_cast<CImElement*>(ControlChild(slider, "slider bar")), v, SliderMaximum(slider->Name()));
    SetSliderText(dynamic_cast<CTxElement*>(ControlChild(slider, "slider text")), v, false);
    if (!slider->Active())
        EnableSlider(slider);
    if (redraw)
        slider->Invalidated(true);
}

void PositionSliderKnob(CImElement* bar, double value, double maximum)
{
    if (!bar || !(maximum > 0.0))
        return;
    if (bar->IxImage())
        bar->SetImage(value < 0.0 ? 1u : 0u, false, false, false, false);
    const double magnitude = std::min(std::fabs(value), maximum);
    // The bar's full extent: its present right edge plus what an earlier call cut off.
    const CiRect location = bar->Location();
    // The logical origin remembers the cut-off width as a negative x. With left 10, full right 110
    // and a value of 25 out of 100, right becomes 35 and the origin -75; the next call gets 35 +
    // 75 = 110 back. Origin and location must therefore change together, or the bar loses its full
    // length.
    const int32_t fullRight = location.right - std::min(0, bar->ImLogicalOrigin().x);
    const int32_t right = location.left + int32_t(double(fullRight - location.left) * magnitude / maximum);
    bar->SetImLogicalOrigin(C2iVector(right - fullRight, bar->ImLogicalOrigin().y), false);
    bar->SetLocation(CiRect(location.top, location.left, location.bottom, right), true);
}

int32_t SetSliderText(CTxElement* text, double value, bool redraw)
{
    if (!text)
        return kErrInvalidParameter;
    if (!text->Active())
        EnableSlider(text);
    char buffer[64];
    FormatSliderText(value, buffer, sizeof buffer);
    CUIHostCanvas::SetTxLocalString(text, buffer, false, -1);
    return CenterText(text, redraw);
}

int32_t CenterText(CTxElement* text, bool redraw)
{
    if (!text)
        return kErrInvalidParameter;
    const int32_t err = CUIHostCanvas::AlignTxEl(text, 0, 0);
    if (redraw)
        text->Invalidated(true);
    return err;
}

int32_t SetImageStepValue(CImElement* strip, double percent, bool redraw)
{
    if (!strip || !strip->IxImage())
        return kErrUnexpectedStatus;
    return strip->SetImage(ImageStepIndex(percent, strip->IxImage()->Entries()), false, false, false, redraw);
}

int32_t SetSwatchColour(CCoElement* swatch, CImVector colour, bool redraw)
{
    if (!swatch)
        return kErrInvalidParameter;
    auto* image = dynamic_cast<CImElement*>(swatch);
    CImage* picture = image ? image->Image() : nullptr;
    // An element with a picture holds back the redraw until its pixels are written and ImChanged
    // reports them; a plain swatch can redraw at once.
    const int32_t err = swatch->SetFillColor(colour, redraw && !picture);
    if (picture) {
        picture->ResetActiveArea();
        CImNavigator pixels(picture, nullptr, true, true);
        for (uint32_t y = 0; y < picture->TotalRows(); ++y)
            for (uint32_t x = 0; x < picture->UnitsPerRow(); ++x)
                *pixels.AtAbs(int32_t(x), int32_t(y)) = colour;
        image->ImChanged(false, false, redraw);
    }
    return err;
}

int32_t SetElementLit(CElement* element, bool lit, bool redraw)
{
    auto* image = dynamic_cast<CImElement*>(element);
    return image ? image->SetImOpacity(lit ? 1.0f : 0.0f, redraw) : kErrInvalidParameter;
}

// Reads back the opacity that SetElementLit wrote. Any value other than 0 counts as lit, and an
// element that is not an image counts as unlit.
bool IsElementLit(const CElement* element)
{
    const auto* image = dynamic_cast<const CImElement*>(element);
    return image && image->ImOpacity() != 0.0f;
}

namespace {

void SetSliderEnabled(CElement* slider, bool on)
{
    if (!slider)
        return;
    // A composite slider hides its bar and text when disabled but keeps its back at opacity 0.33;
    // a single element is hidden as a whole.
    if (ControlHasParts(slider)) {
        for (const char* name : {"slider bar", "slider text"})
            if (CElement* child = ControlChild(slider, name))
                child->SetShown(on, true);
        SetControlOpacity(ControlChild(slider, "slider bar back"), on ? 1.0f : 0.33f, true);
    } else {
        slider->SetShown(on, true);
    }
    slider->SetActive(on, true);
}

} // namespace

void EnableSlider(CElement* slider) { SetSliderEnabled(slider, true); }
void DisableSlider(CElement* slider) { SetSliderEnabled(slider, false); }

// The flag speaks of the element, not of its cover: true activates the element and hides the
// cover, false does the reverse. Without a "cover" child the lookup error comes back before
// anything has changed.
int32_t ShowCover(CElement* element, bool on)
{
    if (!element)
        return kErrInvalidParameter;
    CElement* cover = nullptr;
    if (const int32_t err = element->FindByPathName("cover", cover))
        return err;
    if (!on) {
        element->Deactivate(true);
        return cover->Show(true);
    }
    element->Activate(true);
    return cover->Hide(true);
}

int32_t SelectRadioElement(CElement* element, CElement*& selection)
{
    if (!element || element == selection)
        return kNoErr;
    if (selection)
        SetElementLit(selection, false, true);
    SetElementLit(element, true, true);
    // Stored before the notification, so a handler that looks at selection already sees the new
    // element. Choosing the current one again has returned above without a notification.
    selection = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, C2iVector(0, 0), C2iVector(0, 0), CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

void ShadowSwatchLook(bool shadows, int32_t ambience, CImVector ambient, float& opacity, CImVector& colour)
{
    if (!shadows) {
        opacity = 1.0f;
        colour = CImVector(uint8_t(0xD2), uint8_t(0xD2), uint8_t(0xD8));
        return;
    }
    opacity = std::clamp(float(ambience) / 100.0f, 0.0f, 1.0f);
    colour = ambient;
    colour.BlendRGB(64, 0xFFFFFFFFu);
}

int32_t UpdateShadowSwatch(CImElement* item, CCoElement* swatch, bool shadows, int32_t ambience, CImVector ambient,
                           int32_t softShadow, bool redraw)
{
    if (!item || !swatch)
        return kErrInvalidParameter;
    // The result is dropped, so an item without a cover still gets its swatch and strip updated.
    // Those later steps pass redraw as false and leave it to the invalidation at the end.
    ShowCover(item, shadows);
    float opacity = 1.0f;
    CImVector colour;
    ShadowSwatchLook(shadows, ambience, ambient, opacity, colour);
    swatch->SetOpacity(opacity, false);
    swatch->SetFillColor(colour, false);
    SetImageStepValue(item, double(softShadow), false);
    if (redraw)
        item->Invalidated(true);
    return kNoErr;
}

// ---- Element procedures ---------------------------------------------------------------------

int32_t NotifySliderText(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, event.PointerLoc(), point, CUIMessage::kMsgLocal);
    message.SetIDClass("slider text");
    return element->Notification(message, element);
}

int32_t NotifyButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return CUIHostCanvas::DefLocalNotifyButton(element, hit, point, event);
}

int32_t NullElementProc(CElement*, CElement*&, const C2iVector&, CPlatformData&) { return kNoErr; }

int32_t TrackCursorOverElement(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element || !element->Active())
        return kNoErr;
    hit = element;
    const auto cursor = int32_t(element->UserData0());
    const CiRect area = element->Location();
    // The point is taken relative to the element's own corner, so the size alone bounds it. The
    // edges are excluded: width 10 accepts x from 1 to 9.
    const bool inside = point.x > 0 && point.y > 0 && point.x < area.Width() && point.y < area.Height();
    if (inside) {
        CCursor::SetCursor(cursor ? cursor : int32_t(CCursor::kArrow));
        return kStatusHandled;
    }
    // Outside, the arrow is restored just for elements that carry their own cursor; with UserData0
    // at 0 the cursor is left alone.
    if (cursor)
        CCursor::SetCursor(int32_t(CCursor::kArrow));
    return kNoErr;
}

int32_t OpenSliderTextEdit(CElement* element, CElement* owner, double value)
{
    if (!element)
        return kNoErr;
    CElement* text = element;
    if (ControlHasParts(element)) {
        text = nullptr;
        const int32_t err = element->FindByPathName("slider text", text);
        // A slider without a text part has nothing to edit, which is no error; other lookup
        // failures go back to the caller.
        if (err == kErrNotFound || (err == kNoErr && !text))
            return kNoErr;
        if (err != kNoErr)
            return err;
    }
    CTextEditPopup* popup = CTextEditPopup::Global();
    if (!popup)
        return kErrNotFound;
    if (const int32_t err = popup->Setup())
        return err;
    // The name comes from element and not from its text part, as LightValueSlot and SliderMaximum
    // know composite sliders by that name.
    ShowValuePopup(text, element->Name(), owner, value);
    return kStatusHandled;
}
