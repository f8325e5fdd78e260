/*
 * Responds to clicks, pointer moves, keys and drags on the elements of a dialog. The click
 * handlers that notify record the element in hit, send a kUIMsgNotify message through its
 * Notification and return the result. Hover handlers swap images, opacity or the cursor; two of
 * them remember the last hovered object in file-level variables so that a change is made once, on
 * entering or leaving. Key handlers return kNoErr for Escape and Enter, leaving them to the
 * caller, and kStatusHandled for keys they consume. Drags run in a tracking loop that also records
 * how far the preview picture moved.
 */
#include "quarn/mateditors/PresetElementProcs.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/controls/EditControl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Not owned. The next ThumbnailHover may cast this pointer to reset its opacity, so the element
// has to exist for as long as it is remembered here.
CElement* gPresetHoverThumbnail = nullptr;
CTextEdit* gPresetHoverField = nullptr;
float gLastDescriptionNumber = 0.0f;
char gLastDescriptionText[CTextEdit::kFieldTextBytes] = {};

constexpr uint32_t kPresetKeyTab = 9, kPresetKeyEnter = 13, kPresetKeyEscape = 27;
constexpr uint32_t kPresetKeyUp = 38, kPresetKeyDown = 40;

// The notification of a field's key: the message flag says whether it holds text.
int32_t NotifyFieldKey(CElement* element, CTextEdit* field)
{
    if (!element)
        return kNoErr;
    const char* text = field->GetTextFieldText();
    CUIMessage message(CUIMessage::kUIMsgNotify, element, text && *text ? CUIMessage::kMsgGlobal
                                                                        : CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

int32_t NotifyElement(CElement* element, CElement*& hit, const C2iVector& xy0, const C2iVector& xy1,
                      CUIMessage::EMsgFlag flag)
{
    if (!element)
        return kNoErr;
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, xy1, flag);
    return element->Notification(message, element);
}

void RestoreThumbnail(CElement* element)
{
    if (auto* image = dynamic_cast<CImElement*>(element))
        image->SetImOpacity(1.0f, true);
}

} // namespace

int32_t ClickNotify(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return NotifyElement(element, hit, C2iVector(0, 0), C2iVector(0, 0), CUIMessage::kMsgLocal);
}

int32_t ClickNotifyGlobal(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return NotifyElement(element, hit, C2iVector(0, 0), C2iVector(0, 0), CUIMessage::kMsgGlobal);
}

int32_t PointNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    return NotifyElement(element, hit, point, point, CUIMessage::kMsgLocal);
}

int32_t DesktopPointNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    return NotifyElement(element, hit, event.PointerLoc(), point, CUIMessage::kMsgLocal);
}

int32_t CategoryClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    const auto* text = dynamic_cast<const CTxElement*>(element);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    message.SetIDName("category");
    message.SetIDClass(text ? text->TxString() : "");
    return element->Notification(message, element);
}

CElement* HoveredThumbnail()
{
    return gPresetHoverThumbnail;
}

int32_t ThumbnailHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return kNoErr;
    if (image->LocalLocation().InOpenR(point)) {
        if (gPresetHoverThumbnail == element)
            return kNoErr;
        // The pointer can reach a new thumbnail before the old one has been told it left, so the
        // old one is restored here.
        RestoreThumbnail(gPresetHoverThumbnail);
        gPresetHoverThumbnail = element;
        image->SetImOpacity(element->UserData(CExObject::kUserData0) != 0 ? 0.5f : 1.0f, true);
    } else if (gPresetHoverThumbnail == element) {
        RestoreThumbnail(element);
        gPresetHoverThumbnail = nullptr;
    }
    return kNoErr;
}

int32_t ButtonHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return kNoErr;
    bool inside = image->LocalLocation().InOpenR(point);
    // With user data 1 the box alone is not enough: the image must also pass TestOpacity at the
    // point, called with 200.
    if (inside && element->UserData(CExObject::kUserData0) == 1)
        inside = image->TestOpacity(point, 200);
    image->SetImage(inside ? 1u : 0u, false, false, false, true);
    return inside ? kStatusHandled : kNoErr;
}

bool CycleTextFields(CTextEditTable& fields, bool backwards)
{
    const uint32_t n = fields.Used();
    if (n == 0)
        return false;
    uint32_t current = n;
    for (uint32_t i = 0; i < n; ++i)
        if (*fields[i] && (*fields[i])->IsFocused())
            current = i;
    uint32_t next = 0;
    // A current of n means no field has the focus, and next stays 0 in either direction. Adding n
    // - 1 steps back without going below zero in unsigned arithmetic: of 3 fields, 0 goes back to
    // (0 + 2) % 3 = 2.
    if (current < n)
        next = backwards ? (current + n - 1) % n : (current + 1) % n;
    // Focus is taken away before it is given: with a single field, current and next are the same,
    // and the opposite order would leave it unfocused.
    if (current < n)
        (*fields[current])->SetFocus(false);
    return FocusTextField(*fields[next]);
}

bool FocusTextField(CTextEdit* field)
{
    if (!field)
        return false;
    field->SetFocus(true);
    return field->SetSelection(0, CTextEdit::kSelectToEnd);
}

int32_t TextFieldHover(CElement* element, CTextEdit* field, const C2iVector& point)
{
    if (!element || !field || !field->IsFocused())
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        if (gPresetHoverField != field) {
            gPresetHoverField = field;
            CCursor::SetCursor(CCursor::kIBeam);
        }
        return kStatusHandled;
    }
    if (gPresetHoverField == field) {
        gPresetHoverField = nullptr;
        CCursor::SetCursor(CCursor::kArrow);
    }
    return kNoErr;
}

int32_t TextFieldKeyDown(CElement* element, CTextEdit* field, uint32_t key)
{
    if (!field || !field->IsFocused() || key == kPresetKeyEscape || key == kPresetKeyEnter)
        return kNoErr;
    // Tab is consumed without moving the focus, unlike in DescriptionKeyDown. A key that FilterKey
    // takes ends here too, so the element is notified just for keys it declines.
    if (key == kPresetKeyTab || field->FilterKey(key))
        return kStatusHandled;
    return NotifyFieldKey(element, field);
}

float LastDescriptionNumber()
{
    return gLastDescriptionNumber;
}

const char* LastDescriptionText()
{
    return gLastDescriptionText;
}

int32_t DescriptionKeyDown(CElement* element, CTextEdit* field, uint32_t key, CTextEditTable& fields, bool shift)
{
    if (!field || !field->IsFocused() || key == kPresetKeyEscape || key == kPresetKeyEnter)
        return kNoErr;
    if (key == kPresetKeyTab) {
        CycleTextFields(fields, shift);
        return kStatusHandled;
    }
    const bool named = element && element->Name() && std::strcmp(element->Name(), "name") == 0;
    // A stepped value goes on to be stored and notified, whereas a key taken by FilterKey returns
    // at once. In the element called name the arrows are not steps and go to FilterKey.
    if ((key == kPresetKeyUp || key == kPresetKeyDown) && !named)
        field->StepValue(key == kPresetKeyUp, 1.0f);
    else if (field->FilterKey(key))
        return kStatusHandled;
    // Number and text are stored before the notification so that its receiver can read them
    // through LastDescriptionNumber and LastDescriptionText.
    gLastDescriptionNumber = field->GetNumber();
    // At most size - 1 bytes are copied and the zero-initialised last byte is not written, so the
    // text stays terminated; a longer one is cut.
    std::strncpy(gLastDescriptionText, field->GetTextFieldText(), sizeof gLastDescriptionText - 1);
    return NotifyFieldKey(element, field);
}

int32_t NumberFieldKeyDown(CTextEdit* field, uint32_t key, CTextEditTable& fields, bool shift)
{
    if (!field || !field->IsEnabled() || !field->IsFocused() || key == kPresetKeyEscape || key == kPresetKeyEnter)
        return kNoErr;
    if (key == kPresetKeyTab) {
        CycleTextFields(fields, shift);
        return kStatusHandled;
    }
    return field->FilterKey(key) ? int32_t(kStatusHandled) : int32_t(kNoErr);
}

int32_t TextFieldMouseDown(CTextEdit* field)
{
    if (!field)
        return kNoErr;
    if (!field->IsFocused())
        FocusTextField(field);
    return kStatusHandled;
}

int32_t SetFieldValue(CTextEdit* field, float value, bool pad)
{
    if (!field)
        return 1;
    const float whole = std::trunc(value);
    // Whole numbers from 0 to 9 get a leading zero, with a tolerance of 0.001: 5.0005 truncates to
    // 5 and shows 05. 4.9995 truncates to 4, is 0.9995 off and goes to SetFieldNumber, as does 10.
    if (pad && std::fabs(value - whole) <= 0.001f && whole >= 0.0f && whole < 10.0f) {
        char text[8];
        std::snprintf(text, sizeof text, "0%ld", long(whole));
        CEditControl::SetText(field->Window(), text);
    } else if (int32_t err = SetFieldNumber(field, value)) {
        return err;
    }
    field->SetSelection(0, CTextEdit::kSelectToEnd);
    return kNoErr;
}

namespace {

// The index of the element's image list, or -1 without a list.
int32_t PresetShownIndex(CImElement* image)
{
    return image && image->IxImage() ? image->IxImage()->Index() : -1;
}

// Shows entry n of the element's image list and makes it the list's current entry.
void PresetShowEntry(CImElement* image, uint32_t n)
{
    // Callers make sure the list exists. The picture changes just when the list accepts the index,
    // so the two stay in step.
    if (image->IxImage()->SetIndex(n) == kNoErr)
        image->SetImage(n, false, false, false, true);
}

} // namespace

int32_t IndexedImageHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->IxImage())
        return kNoErr;
    const CiRect place = image->LocalLocation();
    if (!place.InOpenR(point)) {
        if (PresetShownIndex(image) != 0)
            PresetShowEntry(image, 0);
        return kNoErr;
    }
    CImage* picture = image->Image();
    if (!picture)
        return kNoErr;
    CHolder hold(picture);
    if (!hold.IsHeld() || !picture->Get())
        return kNoErr;
    const int64_t x = int64_t(point.x) - place.left, y = int64_t(point.y) - place.top;
    // The element can be larger than its picture, so a point inside the element is still checked
    // against the picture before it becomes an offset.
    if (x < 0 || y < 0 || x >= int64_t(picture->UnitsPerRow()) || y >= int64_t(picture->TotalRows()))
        return kNoErr;
    const uint32_t pixel = uint32_t(picture->Get()[size_t(y) * picture->UnitsPerRow() + size_t(x)]);
    // The top byte of the pixel under the pointer is the entry to show: 0x02123456 asks for entry
    // 2. A top byte of 0xFF keeps the current entry, and a number beyond the list is ignored.
    if (pixel >= 0xFF000000u)
        return kNoErr;
    const int32_t index = int32_t(pixel >> 24);
    if (index != PresetShownIndex(image) && uint32_t(index) < image->IxImage()->Entries())
        PresetShowEntry(image, uint32_t(index));
    return kNoErr;
}

int32_t ToggleImageHover(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || element->UserData(CExObject::kUserData0) != 0)
        return kNoErr;
    // Without a list this is -1 and neither branch below runs, which keeps PresetShowEntry from
    // using a missing list. Entries from 2 up are left alone too.
    const int32_t shown = PresetShownIndex(image);
    const bool inside = image->LocalLocation().InOpenR(point);
    if (inside && shown == 0)
        PresetShowEntry(image, 1);
    else if (!inside && shown == 1)
        PresetShowEntry(image, 0);
    return kNoErr;
}

namespace {

CElement* gPresetPreviewPicture = nullptr;
C2iVector gPresetPreviewOffset(0, 0);

} // namespace

void SetDragPreviewPicture(CElement* picture)
{
    // Not owned, and used just for comparison in DragElement. A newly set picture starts with no
    // displacement.
    gPresetPreviewPicture = picture;
    gPresetPreviewOffset = C2iVector(0, 0);
}

C2iVector PreviewDragOffset()
{
    return gPresetPreviewOffset;
}

int32_t DragElement(CElement* element, const C2iVector& press, const std::function<bool(C2iVector&)>& track)
{
    if (!element)
        return kNoErr;
    const CiRect start = element->Location();
    C2iVector at = press, moved(0, 0);
    while (track(at)) {
        // Measured from the press and applied to the starting place, so steps do not add up: a
        // press at (10, 10) tracked to (13, 8) puts the element 3 right of and 2 above its start.
        const C2iVector now(at.x - press.x, at.y - press.y);
        if (now.x == moved.x && now.y == moved.y)
            continue;
        moved = now;
        element->SetLocation(C2iVector(start.left + moved.x, start.top + moved.y), true);
    }
    // Read back from the element rather than taken from moved, so it reflects the location the
    // element reports. It counts from the start of this drag and replaces the earlier offset.
    if (element == gPresetPreviewPicture)
        gPresetPreviewOffset = C2iVector(element->Location().left - start.left, element->Location().top - start.top);
    return kStatusHandled;
}

int32_t ElementDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return kNoErr;
    hit = element;
    CAppl* appl = CAppl::Appl();
    // Without an application object the loop ends at once: the element stays where it is and the
    // press still counts as handled.
    return DragElement(element, event.PointerLoc(),
                       [appl](C2iVector& at) { return appl && appl->TrackMouseDown(at); });
}

int32_t ArrowNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    // Kinds 0, 1 and 4 are split into upper and lower halves, 2, 3 and 5 into left and right. 0
    // and 3 answer to the half that counts up, 1 and 2 to the one that counts down, 4 and 5 to
    // both; other values are consumed without a notification.
    const intptr_t kind = element->UserData(CExObject::kUserData1);
    if (kind < 0 || kind > 5)
        return kStatusHandled;
    const CiRect box = element->LocalLocation();
    // Doubling the point avoids halving the box: for a box from 0 to 20, y = 9 gives 18 < 20 and
    // is upper, y = 10 is lower, while x = 10 already counts as right.
    const bool vertical = kind == 0 || kind == 1 || kind == 4;
    // Which half was pressed: the upper or the right one counts up.
    const bool upper = vertical ? int64_t(point.y) * 2 < int64_t(box.top) + box.bottom
                                : int64_t(point.x) * 2 >= int64_t(box.left) + box.right;
    if ((kind == 0 || kind == 3) && !upper)
        return kStatusHandled;
    if ((kind == 1 || kind == 2) && upper)
        return kStatusHandled;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, point, point, CUIMessage::kMsgLocal);
    message.SetPar2(upper ? 1 : -1);
    return element->Notification(message, element);
}
