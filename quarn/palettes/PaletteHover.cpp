/*
 * Tracks which element the pointer is over, makes it pulse between two pictures of its list, and
 * puts its own picture back when the pointer goes. The pointer functions call PaletteEnter and
 * PaletteLeave, which keep SPaletteHover::element, while PalettePulse replaces the element's
 * picture with a blended copy that PaletteRestore later lets go. The plopup press works without
 * that state and only changes the opacity around a notification.
 */
#include "quarn/palettes/PaletteHover.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"

void PaletteShowImage(CElement* element, uint32_t index, bool redraw)
{
    if (auto* image = dynamic_cast<CImElement*>(element); image && image->IxImage())
        image->SetImage(index, true, false, false, redraw);
}

void PaletteRestore(CElement* element)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // A picture that is not from the list is a pulse's blended copy, and only then is a list entry
    // set again. A negative index becomes entry 0. An element without such a copy is just redrawn.
    if (image && image->IxImage() && image->Image() && !image->ImFromList())
        PaletteShowImage(image, uint32_t(std::max(image->IxImage()->Index(), 0)), true);
    else if (element)
        element->Invalidated(true);
}

void PaletteRestoreAll(CElement* root)
{
    CElSystem* children = root ? root->Descendency() : nullptr;
    for (uint32_t i = children ? children->Used() : 0; i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        // Unlike PaletteRestore this asks for no redraw. The walk goes on below the child whether
        // or not it had a copy to drop.
        if (auto* image = dynamic_cast<CImElement*>(child);
            image && image->IxImage() && image->Image() && !image->ImFromList())
            image->SetImage(uint32_t(std::max(image->IxImage()->Index(), 0)), true, false, false, false);
        PaletteRestoreAll(child);
    }
}

void PaletteEnter(SPaletteHover& hover, CElement* element)
{
    // Entering the element already hovered keeps its pulse picture but restarts the hover time.
    if (hover.element && hover.element != element)
        PaletteRestore(hover.element);
    hover.element = element;
    hover.hover.RememberTicks();
}

void PaletteLeave(SPaletteHover& hover, CElement* element)
{
    if (hover.element != element)
        return;
    PaletteRestore(element);
    hover.element = nullptr;
}

void PalettePulse(SPaletteHover& hover, CElement* element, uint32_t index)
{
    auto* pad = dynamic_cast<CImElement*>(element);
    CIxImage* list = pad ? pad->IxImage() : nullptr;
    CImage* first = list && list->Entries() > 0 ? list->Image(0) : nullptr;
    CAppl* appl = CAppl::Appl();
    if (!first || !appl || !appl->SpoolEnv())
        return;
    CImParms parms;
    std::unique_ptr<CImage> picture(
        new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), first->UnitsPerRow(), first->TotalRows()), parms));
    if (!picture || !picture->IsValid() || !picture->CopyIVs(first))
        return;
    // From the reset level 255 the pulses give 235, 215 and so on down to 15; then -5 is held at 0
    // and the step turns to 20. Going up, 240 becomes 260, is held at 256, and the step turns down
    // again.
    hover.level += hover.step;
    if (hover.level > 256) {
        hover.level = 256;
        hover.step = -20;
    } else if (hover.level < 0) {
        hover.level = 0;
        hover.step = 20;
    }
    if (CImage* lit = index < list->Entries() ? list->Image(index) : nullptr) {
        if (picture->BlendIVsRGB(uint32_t(hover.level), lit)) {
            const bool useAlpha = pad->ImUseAlpha();
            // The copy is the element's until the next picture replaces it.
            if (pad->SetImage(picture.get(), false, true, false, false, true) == kNoErr)
                (void)picture.release();
            pad->SetImUseAlpha(useAlpha, false);
            // PaletteRestore reads this index, so after a pulse the element goes back to entry 0
            // and not to the highlight.
            list->SetIndex(0);
        }
    }
    hover.pulse.RememberTicks();
}

namespace {

bool PaletteInside(CElement* element, const C2iVector& point)
{
    // The point is relative to the element's top left: with a width of 20, x from 0 to 19 is
    // inside and 20 is not.
    const CiRect r = element->Location();
    return point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
}

// Entering: hovered, the pulse reset, drawn once at half opacity and left at opacity after.
bool PaletteHalfFlash(SPaletteHover& hover, CElement* element, const C2iVector& point, bool keepOpacity)
{
    if (!PaletteInside(element, point)) {
        PaletteLeave(hover, element);
        return false;
    }
    if (hover.element != element) {
        PaletteEnter(hover, element);
        hover.ResetPulse();
        // The plopups show the standard cursor (the create palette's beat shows it anyway).
        if (keepOpacity)
            CCursor::SetCursor(CCursor::kArrow, true);
        if (auto* image = dynamic_cast<CImElement*>(element)) {
            const float after = keepOpacity ? image->ImOpacity() : 0.0f;
            image->SetImOpacity(0.5f, true);
            image->SetImOpacity(after, false);
        }
    }
    return true;
}

} // namespace

int32_t PaletteTabTextPointer(SPaletteHover& hover, CElement* element, const C2iVector& point)
{
    if (element)
        PaletteHalfFlash(hover, element, point, false);
    return 0;
}

int32_t PalettePlopupPointer(SPaletteHover& hover, CElement* element, const C2iVector& point)
{
    return element && PaletteHalfFlash(hover, element, point, true) ? 26 : 0;
}

int32_t PalettePlopupButton(CElement* element, CElement*& hit)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    const float was = image->ImOpacity();
    image->SetImOpacity(0.5f, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    const int32_t result = element->Notification(message, element);
    // The opacity from before the press returns whatever the notification answered.
    image->SetImOpacity(was, false);
    return result;
}
