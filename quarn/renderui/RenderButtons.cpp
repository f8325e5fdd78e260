/*
 * Turns a press on a render button into one of three messages and, for a plain click, keeps the
 * button's pressed look until the reset.
 */
#include "quarn/renderui/RenderButtons.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/DialogBehaviours.h"

SRenderButtonState gRenderButtonState;

int32_t RenderButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    // Option is tested first, so an Option double click asks for the movie. Both special cases
    // return before the image and the flag change, which leaves nothing to reset.
    if (CAppl::Appl() && CAppl::Appl()->OptionDown()) {
        CUIMessage movie(CUIMessage::kUIMsgNotify, "make movie", "", "make movie", CUIMessage::kMsgGlobal);
        return element->Notification(movie, element);
    }
    if (CUIHostCanvas::IsItemDoubleClicked(element, event)) {
        CUIMessage setup(CUIMessage::kUIMsgNotify, "doc setup", "", "menu bar", CUIMessage::kMsgGlobal);
        return element->Notification(setup, element);
    }
    if (auto* image = dynamic_cast<CImElement*>(element); image && image->IxImage())
        ShowImageEntry(image, image->IxImage()->Entries() > 2 ? 2 : 1);
    // The flag is set before the click is sent, so whatever the message starts already finds it.
    gRenderButtonState.pressed = 1;
    gRenderButtonState.glowAmount = 0;
    gRenderButtonState.glowStep = 20;
    CUIMessage click(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(click, element);
}

void ResetRenderButtons(CElement* const (&buttons)[3])
{
    // Without a press the images are left as they are.
    if (!gRenderButtonState.pressed)
        return;
    for (CElement* button : buttons)
        ShowImageEntry(dynamic_cast<CImElement*>(button), 0);
    gRenderButtonState.pressed = 0;
}
