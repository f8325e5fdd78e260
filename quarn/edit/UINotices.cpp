/*
 * Builds global UI messages on the stack and hands them to a command chain, whose answer goes back
 * to the caller unchanged.
 */
#include "quarn/edit/UINotices.h"

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

constexpr int32_t kElementRectNotice = 6;

} // namespace

int32_t NotifyWithElementRect(const CElement& element, CUICmFunction& chain, const char* name, const char* cls)
{
    const CiRect place = element.LocalToFulcrumDesktop(element.LocalLocation());
    const auto type = CUIMessage::EUIMsgType(kElementRectNotice);
    // Either text alone selects the named form, so the other may be null; the element then
    // contributes only its rectangle.
    CUIMessage message = (name || cls) ? CUIMessage(type, name, cls, nullptr, CUIMessage::kMsgGlobal)
                                       : CUIMessage(type, &element, CUIMessage::kMsgGlobal);
    message.SetXY0(place.left, place.top);
    message.SetXY1(place.right, place.bottom);
    return chain.SendUIMessage(&message);
}

int32_t SendUIMessageOfType(CUICmFunction& chain, int32_t type)
{
    const CUIMessage message(CUIMessage::EUIMsgType(type), nullptr, nullptr, nullptr, CUIMessage::kMsgGlobal);
    return chain.SendUIMessage(&message);
}
