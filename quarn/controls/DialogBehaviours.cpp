/*
 * Turns pointer and keyboard events into changed looks of an element and messages from it. The
 * tracking procedures follow a press to its release, then send the element's message and return
 * its answer, or post it on the dialog's callback chain. The field procedures start from the
 * element, reach its edit field through user data word 3 and its dialog through the root of the
 * element tree, and share the dialog's last typed number and current text element. AddNumericField
 * sets up the links between field and element; without them the click, hover and key procedures
 * return 0 and do nothing.
 */
#include "quarn/controls/DialogBehaviours.h"

#include <cmath>
#include <cstdio>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/TextEdit.h"

namespace {

constexpr uint32_t kDialogKeyReturn = 13;
constexpr uint32_t kDialogKeyEscape = 27;
constexpr uint32_t kFieldMaxLength = 10;
constexpr uint32_t kNumericTextFieldLength = 32000;
constexpr const char* kNumericTextFieldClass = "text edit";

int32_t NotifyFromElement(CElement* element, uint32_t flags)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    message.SetAllFlags(flags);
    return element->Notification(message, element);
}

CUIHostCanvas* DialogOfElement(const CElement* element)
{
    if (!element)
        return nullptr;
    auto* root = dynamic_cast<CUIHostElement*>(element->Root());
    return root ? root->UIHoCanvas() : nullptr;
}

// The answer -1 means no image or no image list, which keeps that case apart from entry 0.
int32_t ImageEntry(const CImElement* image)
{
    return image && image->IxImage() ? int32_t(image->IxImage()->Index()) : -1;
}

// Press tracking of the on/off buttons: the looks of inside and outside; whether the release
// was inside.
bool TrackOnOff(CElement* element, CPlatformData& event, const std::function<void(bool)>& look)
{
    C2iVector last;
    return CUIHostCanvas::TrackPress_(element, event.PointerLoc(), last, look);
}

} // namespace

void ShowImageEntry(CImElement* image, uint32_t n)
{
    // SetIndex comes first because it can refuse n; the picture on show is then left as it was.
    if (image && image->IxImage() && image->IxImage()->SetIndex(n) == kNoErr)
        CUIHostCanvas::SetImage(image, n, true);
}

bool IsElementOn(const CElement* element)
{
    const auto* image = dynamic_cast<const CImElement*>(element);
    // Any opacity other than 0 counts as on, so a half-lit image at 0.5 is on too. An element that
    // is not an image is off.
    return image && image->ImOpacity() != 0.0f;
}

void SetElementOn(bool redraw, CElement* element, bool on)
{
    if (auto* image = dynamic_cast<CImElement*>(element))
        image->SetImOpacity(on ? 1.0f : 0.0f, redraw);
}

int32_t TrackRadioButton(CElement* element, CElement*& current, CPlatformData& event)
{
    // Pressing the choice that is already current is not tracked and sends no message.
    if (!element || element == current)
        return 0;
    // The former choice is kept apart because the look procedure still needs it after current has
    // moved on.
    CElement* old = current;
    auto show = [&](bool chosen) {
        if (old)
            SetElementOn(true, old, !chosen);
        SetElementOn(true, element, chosen);
    };
    show(true);
    const bool inside = TrackOnOff(element, event, show);
    // The group is updated before the message goes out, so a handler that reads current finds the
    // new choice.
    if (inside)
        current = element;
    show(inside);
    if (current)
        SetElementOn(true, current, true);
    return inside ? NotifyFromElement(element, CUIMessage::kMsgGlobal) : 0;
}

namespace {

// The toggle's press: the opposite state at once and while inside; released inside it stays
// and the element's message goes out (with the new state in its flag byte when withState).
int32_t TrackFlip(CElement* element, CElement*& hit, CPlatformData& event, bool withState)
{
    if (!element)
        return 0;
    hit = element;
    // The state is read once, before the first change. Every later look is worked out from this
    // copy, so moving in and out of the element repeatedly cannot flip it twice.
    const bool old = IsElementOn(element);
    SetElementOn(true, element, !old);
    const bool inside = TrackOnOff(element, event, [&](bool in) { SetElementOn(true, element, in ? !old : old); });
    SetElementOn(true, element, inside ? !old : old);
    if (!inside)
        return 0;
    // With withState, a button that was off sends 1 and one that was on sends 0. Without it the
    // flag is the same for both directions.
    return NotifyFromElement(element, withState ? (old ? 0u : 1u) : uint32_t(CUIMessage::kMsgGlobal));
}

} // namespace

int32_t TrackToggleButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    return TrackFlip(element, hit, event, true);
}

int32_t TrackCheckButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    return TrackFlip(element, hit, event, false);
}

int32_t TrackPostingButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const int32_t current = ImageEntry(image);
    // An image without a list gives -1 and is treated as entry 0. With entry 2 on show, the press
    // displays 3 while inside and 2 while outside.
    const uint32_t shown = uint32_t(current < 0 ? 0 : current);
    CUIHostCanvas::SetImage(image, shown + 1, true);
    const bool inside =
        TrackOnOff(element, event, [&](bool in) { CUIHostCanvas::SetImage(image, in ? shown + 1 : shown, true); });
    // The resting picture returns before the message is posted, whether or not the release was
    // inside.
    CUIHostCanvas::SetImage(image, shown, true);
    if (!inside)
        return 0;
    CUIHostCanvas* dialog = DialogOfElement(element);
    // Without a dialog or a callback chain nothing is posted, yet the press still counts as
    // handled.
    if (dialog && dialog->UICmF()) {
        CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
        dialog->UICmF()->PostMessageA(message);
    }
    return kStatusHandled;
}

int32_t TrackPostingKey(CElement* element, CElement*& hit, CPlatformData& event)
{
    // Return does what a release inside does in TrackPostingButton, without the pressed picture;
    // other keys leave hit alone.
    if (!element || event.CharCode() != kDialogKeyReturn)
        return 0;
    hit = element;
    CUIHostCanvas* dialog = DialogOfElement(element);
    if (dialog && dialog->UICmF()) {
        CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
        dialog->UICmF()->PostMessageA(message);
    }
    return kStatusHandled;
}

int32_t ClaimClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    return 0;
}

int32_t NotifyPopupTrigger(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    const C2iVector desktop = element->LocalToFulcrumDesktop(point);
    // The message carries the point twice, first in desktop coordinates and then in the element's
    // own.
    CUIMessage message(CUIMessage::kUIMsgNotify, element, desktop, point, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

void SetCountText(int32_t value, CTxElement* element)
{
    if (!element)
        return;
    element->SetUserData0(value);
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so 16 bytes
    // are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    CUIHostCanvas::SetTxLocalString(element, text, false, -1);
    CiRect covered;
    // The origin goes back to zero before measuring, so the offset of the former text is not
    // carried over. If TxBounds fails, the text stays at this origin.
    element->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), false, false, false);
    if (element->TxBounds(covered) == kNoErr) {
        const CiRect place = element->Location();
        // The division is done in integers to keep whole pixels: a place 40 wide with text 15 wide
        // gives 12. Text wider than its place gets a negative origin and overhangs on both sides.
        const C2Vector origin(float((place.Width() - covered.Width()) / 2), float((place.Height() - covered.Height()) / 2));
        element->SetTxLogicalOrigin(origin, false, false, false);
    }
    // The calls above pass false for redraw, so the element is marked changed once, when text and
    // origin agree.
    element->Invalidated(true);
}

int32_t SetElementText(CTxElement* element, const char* text, bool redraw)
{
    // A missing element counts as success here, and a null text below is shown as an empty one.
    if (!element)
        return kNoErr;
    if (int32_t err = CUIHostCanvas::SetTxLocalString(element, text ? text : "", false, -1))
        return err;
    element->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), false, false, false);
    return redraw ? element->Invalidated(true) : kNoErr;
}

int32_t SetFieldNumber(CTextEdit* field, float value)
{
    if (!field)
        return 1;
    // trunc cuts towards zero and does not round: 2.0005 differs from 2 by 0.0005 and is set as
    // the integer 2, while 1.9995 differs from 1 by 0.9995 and is set as a float.
    const float whole = std::trunc(value);
    if (std::fabs(value - whole) > 0.001f)
        field->SetFloat(value);
    else
        field->SetInt(int32_t(whole));
    return kNoErr;
}

void MirrorFieldText(CTextEdit* field)
{
    // AddNumericField stores a CElement pointer, so the untyped datum must first be cast back to
    // exactly that type; the dynamic cast then yields null for an element that shows no text.
    auto* element = field ? dynamic_cast<CTxElement*>(static_cast<CElement*>(field->UserData())) : nullptr;
    if (element)
        CUIHostCanvas::SetTxLocalString(element, field->GetText(), true, -1);
}

CTextEdit* FieldOfElement(const CElement* element)
{
    // This relies on word 3 holding either zero or the pointer AddNumericField put there. Any
    // other use of that word on such an element would be taken for a field.
    return element ? reinterpret_cast<CTextEdit*>(element->UserData3()) : nullptr;
}

CTextFieldHost* TextFieldHostOf(const CElement* element)
{
    // This casts across from the canvas to a second base class of the dialog, so a dialog that
    // does not derive from CTextFieldHost gives null.
    return dynamic_cast<CTextFieldHost*>(DialogOfElement(element));
}

int32_t AddNumericField(CTextEdit*& field, CUIHostCanvas& dialog, CTextEditTable& table, CElement* element,
                        bool inWindow)
{
    // Cleared first, so that the caller holds null after any failure.
    field = nullptr;
    if (!element)
        return kErrInvalidParameter;
    const CiRect place = inWindow ? element->Translate(element->LocalLocation(), nullptr) : element->Location();
    const CTextEditCreation creation(place, dialog.DestWindow(), 32000, 1, false);
    if (CTextEditTable::AddEdit(field, table, creation, false) != kNoErr || !field)
        return kErrOutOfMemory;
    field->SetFlags(CTextEdit::kNumeric);
    field->SetMaxLength(kFieldMaxLength);
    // The two links serve opposite directions: the user datum gives the key procedure its element,
    // and word 3 leads the click and hover procedures from the element to the field.
    field->SetUserData(element);
    field->SetCallback(&TextFieldKey);
    field->Enable(true);
    element->SetUserData3(reinterpret_cast<intptr_t>(field));
    return kNoErr;
}

int32_t AttachNumericTextField(CUIHostCanvas& dialog, CElement* element, CTextEditTable& table, CTextEdit** out)
{
    CTextEdit* field = nullptr;
    if (int32_t err = AddNumericField(field, dialog, table, element))
        return err;
    // These two calls replace the limit of 10 characters and the key procedure that
    // AddNumericField has just set. On failure out is not written.
    field->SetMaxLength(kNumericTextFieldLength);
    field->SetCallback(&NumericFieldKeyHandler);
    if (out)
        *out = field;
    return kNoErr;
}

int32_t NumericFieldKeyHandler(void* userData, LPARAM* keyData, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    CTextFieldHost* host = TextFieldHostOf(element);
    // Focus is required but the enabled state is not tested, unlike in TextFieldKey. Tab is passed
    // on to that procedure, so its enabled test does apply there.
    if (!field || !host || !field->IsFocused())
        return 0;
    const uint32_t key = uint32_t(event.WParam());
    if (key == kDialogKeyEscape || key == kDialogKeyReturn)
        return 0;
    if (key == VK_TAB)
        return TextFieldKey(userData, keyData, event);
    // The number is taken as typed, without the clamping that TextFieldKey does.
    host->lastTypedNumber = field->GetNumber();
    const char* text = field->GetTextFieldText();
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    message.SetIDClass(kNumericTextFieldClass);
    message.SetAllFlags(text && text[0] ? 1u : 0u);
    return element->Notification(message, element);
}

bool WindowHasFocus(const CTextEdit* field)
{
    return field && field->WindowHasFocus();
}

void ClearFieldFocus(CTextFieldHost& host)
{
    CTextEditTable& fields = host.TextFields();
    // The index is tested before it is decremented, so the unsigned count ends at 0 without
    // wrapping and an empty table runs no pass. Table entries may be null.
    for (uint32_t i = fields.Used(); i-- > 0;)
        if (CTextEdit* field = *fields[i])
            field->SetFocus(false);
}

int32_t TextFieldClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTextEdit* field = FieldOfElement(element);
    if (!field || !field->IsEnabled())
        return 0;
    // A click into a field that already has the window focus leaves the focus alone but still
    // claims the hit.
    if (!WindowHasFocus(field)) {
        if (CTextFieldHost* host = TextFieldHostOf(element))
            ClearFieldFocus(*host);
        field->SetFocus(true);
    }
    hit = element;
    return 0;
}

int32_t TextFieldHover(CElement* element, const C2iVector& point)
{
    CTextEdit* field = FieldOfElement(element);
    CTextFieldHost* host = TextFieldHostOf(element);
    if (!field || !host || (!host->exportTwins && !field->IsEnabled()) || !field->IsFocused())
        return 0;
    const CiRect place = element->Location();
    // The point is relative to the element's corner and the far edges are outside: a width of 60
    // takes x from 0 to 59.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height();
    if (inside) {
        // The remembered element keeps the pointer shape from being set again on every move within
        // the same field.
        if (host->currentTextElement != element) {
            if (WindowHasFocus(field))
                CCursor::SetCursor(CCursor::kIBeam);
            host->currentTextElement = element;
        }
        return kStatusHandled;
    }
    // The arrow is restored by the remembered element alone, so a field the pointer is not over
    // cannot undo the I-beam of another.
    if (host->currentTextElement == element) {
        CCursor::SetCursor(CCursor::kArrow);
        host->currentTextElement = nullptr;
    }
    return 0;
}

int32_t TextFieldKey(void* userData, LPARAM*, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    CTextFieldHost* host = TextFieldHostOf(element);
    if (!field || !host || !field->IsEnabled() || !field->IsFocused())
        return 0;
    const uint32_t key = uint32_t(event.WParam());
    if (key == kDialogKeyEscape || key == kDialogKeyReturn)
        return 0;
    if (key == VK_TAB) {
        // Only the key-down moves the focus; reacting to another message of the same press would
        // skip a field.
        if (event.Message() == WM_KEYDOWN)
            TabToNextField(*host, platform::IsKeyDown(VK_SHIFT));
        return 0;
    }
    // The field's own filter has already refused what a numeric field does not take.
    field->ClampToRange();
    // Read after the clamp, so the dialog receives the number the field now holds and not the one
    // typed.
    host->lastTypedNumber = field->GetNumber();
    uint32_t flags = CUIMessage::kMsgGlobal;
    if (host->exportTwins)
        flags = field->GetTextFieldText()[0] != 0 ? 1u : 0u;
    return NotifyFromElement(element, flags);
}

void TabToNextField(CTextFieldHost& host, bool backwards)
{
    CTextEditTable& fields = host.TextFields();
    const uint32_t n = fields.Used();
    CTextEdit* first = nullptr;
    CTextEdit* next = nullptr;
    bool passedFocus = false;
    for (uint32_t k = 0; k < n && !next; ++k) {
        // Backwards mirrors the index, so four fields are visited as 3, 2, 1, 0 and the rest of
        // the loop needs no second form.
        CTextEdit* field = *fields[backwards ? n - 1 - k : k];
        if (!field)
            continue;
        // This test stands before the focus test below, so the focused field cannot be chosen as
        // its own successor.
        if (passedFocus && field->IsEnabled()) {
            next = field;
            break;
        }
        // The first enabled field in walking order is the wrap target. With the focus on the last
        // of three enabled fields the walk ends without a successor and field 0 takes it; a sole
        // enabled field gets its own focus back.
        if (!first && field->IsEnabled())
            first = field;
        if (field->IsFocused()) {
            field->SetFocus(false);
            passedFocus = true;
        }
    }
    if (!next)
        next = first;
    // With no enabled field nothing takes the focus, though a focused flag met on the way has been
    // cleared.
    if (!next)
        return;
    next->SetFocus(true);
    next->SetSelection(0, CTextEdit::kSelectToEnd);
    host.currentTextElement = static_cast<CElement*>(next->UserData());
}

int32_t HoverImageButton(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    const CiRect place = element->Location();
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height();
    const int32_t entry = ImageEntry(image);
    if (!inside) {
        // The entry test keeps a button at rest from being redrawn on each pointer move elsewhere.
        if (entry != 0) {
            ShowImageEntry(image, 0);
            image->SetImOpacity(1.0f, true);
        }
        return 0;
    }
    CPlatform* appl = CPlatform::Appl();
    // Without a platform object the mouse button counts as up.
    const bool down = appl && appl->ButtonStillDown();
    if (!down) {
        image->SetImOpacity(0.5f, true);
        if (entry == 0)
            ShowImageEntry(image, 1);
    } else if (entry == 0 && image->ImOpacity() >= 0.99f) {
        // A pointer that arrives with the button held finds entry 0 at full opacity and lights
        // entry 1 unfaded. The next call finds entry 1 and changes nothing.
        ShowImageEntry(image, 1);
        image->SetImOpacity(1.0f, true);
    }
    return 0;
}

int32_t IgnorePointer(CElement*, const C2iVector&)
{
    return 0;
}
