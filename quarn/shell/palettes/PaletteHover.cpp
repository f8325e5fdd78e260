/*
 * Tracks the one palette element under the pointer and makes its picture pulse. PaletteEnter
 * records the element, PalettePulse gives it a blended copy of two list images, and PaletteLeave
 * or entering another element puts the list image back. The blend level and its step are kept in
 * SPaletteHover and carry on from one element to the next.
 */
#include "quarn/shell/palettes/PaletteHover.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"

void PaletteShowImage(CElement* element, uint32_t index, bool redraw)
{
    if (auto* image = dynamic_cast<CImElement*>(element); image && image->IxImage())
        (void)image->SetImage(index, true, false, false, redraw);
}

void PaletteRestore(CElement* element)
{
    auto* image = dynamic_cast<CImElement*>(element);
    // Only a picture that is not from the element's list, such as a pulse copy, has to be
    // replaced; a negative list index counts as 0.
    if (image && image->IxImage() && image->Image() && !image->ImFromList())
        PaletteShowImage(image, uint32_t(std::max(image->IxImage()->Index(), 0)), true);
    else if (element)
        (void)element->Invalidated(true);
}

void PaletteRestoreAll(CElement* root)
{
    CElSystem* children = root ? root->Descendency() : nullptr;
    // Counts down, so 3 children are visited as 2, 1, 0, and no children means no pass.
    for (uint32_t i = children ? children->Used() : 0; i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        if (auto* image = dynamic_cast<CImElement*>(child);
            image && image->IxImage() && image->Image() && !image->ImFromList())
            (void)image->SetImage(uint32_t(std::max(image->IxImage()->Index(), 0)), true, false, false, false);
        PaletteRestoreAll(child);
    }
}

void PaletteEnter(SPaletteHover& hover, CElement* element)
{
    if (hover.element && hover.element != element)
        PaletteRestore(hover.element);
    hover.element = element;
    hover.hover.RememberTicks();
}

void PaletteLeave(SPaletteHover& hover, CElement* element)
{
    // A leave that comes after another element was entered must not clear the new one.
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
    // The level swings between 0 and 256: 240 + 20 gives 260, held at 256 and turned to -20; 16 -
    // 20 gives -4, held at 0 and turned to 20.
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
            // Read before the swap and put back after it, whether or not SetImage succeeded.
            const bool useAlpha = pad->ImUseAlpha();
            // The copy is the element's until the next picture replaces it.
            if (pad->SetImage(picture.get(), false, true, false, false, true) == kNoErr)
                (void)picture.release();
            (void)pad->SetImUseAlpha(useAlpha, false);
            (void)list->SetIndex(0);
        }
    }
    hover.pulse.RememberTicks();
}
