#include "quarn/mateditors/PresetElementProcs.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/shell/TextEdit.h"

#include <cstring>

namespace {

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
        (void)image->SetImOpacity(1.0f, true);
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
        RestoreThumbnail(gPresetHoverThumbnail);
        gPresetHoverThumbnail = element;
        (void)image->SetImOpacity(element->UserData(CExObject::kUserData0) != 0 ? 0.5f : 1.0f, true);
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
    if (inside && element->UserData(CExObject::kUserData0) == 1)
        inside = image->TestOpacity(point, 200);
    (void)image->SetImage(inside ? 1u : 0u, false, false, false, true);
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
    if (current < n)
        next = backwards ? (current + n - 1) % n : (current + 1) % n;
    if (current < n)
        (void)(*fields[current])->SetFocus(false);
    return FocusTextField(*fields[next]);
}

bool FocusTextField(CTextEdit* field)
{
    if (!field)
        return false;
    (void)field->SetFocus(true);
    return field->SetSelection(0, CTextEdit::kSelectToEnd);
}

int32_t TextFieldHover(CElement* element, CTextEdit* field, const C2iVector& point)
{
    if (!element || !field || !field->IsFocused())
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        if (gPresetHoverField != field) {
            gPresetHoverField = field;
            (void)CCursor::SetCursor(CCursor::kIBeam);
        }
        return kStatusHandled;
    }
    if (gPresetHoverField == field) {
        gPresetHoverField = nullptr;
        (void)CCursor::SetCursor(CCursor::kArrow);
    }
    return kNoErr;
}

int32_t TextFieldKeyDown(CElement* element, CTextEdit* field, uint32_t key)
{
    if (!field || !field->IsFocused() || key == kPresetKeyEscape || key == kPresetKeyEnter)
        return kNoErr;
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
        (void)CycleTextFields(fields, shift);
        return kStatusHandled;
    }
    const bool named = element && element->Name() && std::strcmp(element->Name(), "name") == 0;
    if ((key == kPresetKeyUp || key == kPresetKeyDown) && !named)
        (void)field->StepValue(key == kPresetKeyUp, 1.0f);
    else if (field->FilterKey(key))
        return kStatusHandled;
    gLastDescriptionNumber = field->GetNumber();
    std::strncpy(gLastDescriptionText, field->GetTextFieldText(), sizeof gLastDescriptionText - 1);
    return NotifyFieldKey(element, field);
}

int32_t NumberFieldKeyDown(CTextEdit* field, uint32_t key, CTextEditTable& fields, bool shift)
{
    if (!field || !field->IsEnabled() || !field->IsFocused() || key == kPresetKeyEscape || key == kPresetKeyEnter)
        return kNoErr;
    if (key == kPresetKeyTab) {
        (void)CycleTextFields(fields, shift);
        return kStatusHandled;
    }
    return field->FilterKey(key) ? int32_t(kStatusHandled) : int32_t(kNoErr);
}

int32_t TextFieldMouseDown(CTextEdit* field)
{
    if (!field)
        return kNoErr;
    if (!field->IsFocused())
        (void)FocusTextField(field);
    return kStatusHandled;
}
