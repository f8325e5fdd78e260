#include "quarn/mateditors/PresetElementProcs.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/shell/TextEdit.h"

namespace {

CElement* gPresetHoverThumbnail = nullptr;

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
