/*
 * Opens the one shared value editor centred over an element. SetGlobal registers the window;
 * ShowValuePopup then fills in its owner, target, caption and value, places it and starts its
 * modal run. A destroy watch clears the owner when that element goes, so the registered pop-up
 * keeps no dangling owner.
 */
#include "quarn/controls/ValuePopup.h"

#include <cstring>

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

CTextEditPopup* gValuePopupWindow = nullptr;
CElement::TDestroyWatch gValuePopupPreviousWatch = nullptr;

// An opener destroyed while its edit is open gets no answer.
void ValuePopupElementDestroyed(CElement* element)
{
    if (gValuePopupWindow && gValuePopupWindow->owner == element)
        gValuePopupWindow->owner = nullptr;
    if (gValuePopupPreviousWatch)
        gValuePopupPreviousWatch(element);
}

} // namespace

CTextEditPopup* CTextEditPopup::Global() { return gValuePopupWindow; }

void CTextEditPopup::SetGlobal(CTextEditPopup* popup)
{
    [[maybe_unused]] static const bool watching = [] {
        // Installed only once: a second installation would hand back this same procedure as the
        // previous watch, and it would then call itself without end.
        gValuePopupPreviousWatch = CElement::SetDestroyWatch(&ValuePopupElementDestroyed);
        return true;
    }();
    gValuePopupWindow = popup;
}

int32_t ShowValuePopup(CElement* element, const char* caption, void* target, double value, CUIHostCanvas* refresh)
{
    CTextEditPopup* popup = CTextEditPopup::Global();
    if (!popup || !element)
        return 6;
    if (const int32_t error = popup->Setup())
        return error;
    // The value typed for the element before is taken first.
    if (popup->IsVisible())
        popup->Close(true);
    popup->owner = element;
    popup->target = target;
    popup->refresh = refresh;

    const CiRect area = element->LocalToFulcrumDesktop(element->LocalLocation());
    const int32_t x = area.left + area.Width() / 2;
    const int32_t y = area.top + area.Height() / 2;
    const int32_t halfWidth = popup->rect.Width() / 2;
    const int32_t halfHeight = popup->rect.Height() / 2;
    // The arguments run top, left, bottom, right: a pop-up 120 wide centred on x 300 spans 240 to
    // 360.
    popup->rect = CiRect(y - halfHeight, x - halfWidth, y + halfHeight, x + halfWidth);

    std::strncpy(popup->caption, caption ? caption : "", CTextEditPopup::kCaptionSize - 1);
    // strncpy writes no terminator when the caption fills the space it is given.
    popup->caption[CTextEditPopup::kCaptionSize - 1] = 0;
    popup->value = float(value);
    popup->MoveTo(popup->rect.left, popup->rect.top);
    popup->BeginModal();

    const CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}
