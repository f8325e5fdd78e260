/*
 * Opens the value pop-up on a control's number and moves it on to the next active control. A press
 * on a number becomes a notification that carries the control's index.
 */
#include "quarn/skyui/SkyLabValueEntry.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabSliders.h"

int32_t SkyLabNumberProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, point, point, CUIMessage::kMsgLocal);
    message.SetIDClass("slider text");
    message.SetPar2(int32_t(element->UserData0()));
    hit = element;
    return element->Notification(message, element);
}

int32_t SkyLabOpenValuePopup(CSkyLab& lab, CElement* control, float value)
{
    if (!control)
        return kNoErr;
    // A control without children is the number itself, so the pop-up opens on it directly.
    // Otherwise its "slider text" child is used, and a control without one is no error. Success
    // returns kStatusHandled, which tells an opened pop-up from none.
    if (!control->Descendency()) {
        const int32_t shown = lab.ShowValuePopup(control, control->Name(), value);
        return shown != kNoErr ? shown : kStatusHandled;
    }
    CElement* text = nullptr;
    const int32_t err = control->FindByPathName("slider text", text);
    if (err == kErrNotFound || (err == kNoErr && !text))
        return kNoErr;
    if (err != kNoErr)
        return err;
    if (const int32_t shown = lab.ShowValuePopup(text, control->Name(), value))
        return shown;
    return kStatusHandled;
}

int32_t SkyLabActivateNextValue(CSkyLab& lab, int32_t start, bool backward)
{
    if (lab.page < 1 || lab.page > kSkyLabPageCount)
        return kErrInvalidParameter;
    const int32_t last = kSkyLabPageLastIndex[lab.page - 1];
    if (start < 0 || start > last)
        return kErrInvalidParameter;
    const auto& list = lab.controls[size_t(lab.page - 1)];
    // The search includes start and wraps at both ends: with last = 8, forward from 8 goes to 0.
    // Each index is tried once, so a page with no active control ends with kNoErr.
    int32_t i = start;
    do {
        // The list may be shorter than the page's index range or hold null entries.
        CElement* entry = size_t(i) < list.size() ? list[size_t(i)] : nullptr;
        if (entry) {
            CElement* control = nullptr;
            float value = 0.0f;
            if (SkyLabFindControl(lab, entry->Name(), control, value) == kNoErr && control && control->Active())
                return SkyLabOpenValuePopup(lab, control, value);
        }
        i += backward ? -1 : 1;
        if (i < 0)
            i = last;
        else if (i > last)
            i = 0;
    } while (i != start);
    return kNoErr;
}

void SkyLabCloseValuePopupForClick(CSkyLab& lab)
{
    if (lab.ValuePopupVisible())
        lab.CloseValuePopup(true);
}
