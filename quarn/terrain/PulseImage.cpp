/*
 * Blends a fresh copy of the element's current image towards the next one in its list and gives
 * the result to the element. Starting from the unblended image each time keeps rounding from
 * building up. The level and direction are shared by all elements.
 */
#include "quarn/terrain/PulseImage.h"

#include <memory>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"

SPulseState& PulseState()
{
    static SPulseState state;
    return state;
}

int32_t PulseElementImage(CImElement* element)
{
    CIxImage* list = element ? element->IxImage() : nullptr;
    if (!list || list->Index() < 0)
        return kErrNotFound;
    const uint32_t a = uint32_t(list->Index());
    CImage* first = list->Image(a);
    if (!first)
        return kErrNotFound;
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> picture(new CImage(CImCreation(scratch, first->UnitsPerRow(), first->TotalRows()), parms));
    if (!picture || !picture->IsValid() || !picture->CopyIVs(first))
        return kErrOutOfMemory;
    CImage* second = a + 1 < list->Entries() ? list->Image(a + 1) : nullptr;
    if (!second)
        return kErrNotFound;

    SPulseState& pulse = PulseState();
    pulse.level += pulse.step;
    // Rising from 240, the level becomes 260, is held at 256, and the next call gives 236.
    if (pulse.level > 256) {
        pulse.level = 256;
        pulse.step = -20;
    } else if (pulse.level < 0) {
        pulse.level = 0;
        pulse.step = 20;
    }
    if (picture->BlendIVsRGB(uint32_t(pulse.level), second)) {
        const bool useAlpha = element->ImUseAlpha();
        // The picture is given up only on success; otherwise the unique_ptr frees it. The alpha
        // setting and list index are then put back.
        if (element->SetImage(picture.get(), false, true, false, false, true) == kNoErr)
            (void)picture.release();
        element->SetImUseAlpha(useAlpha, false);
        list->SetIndex(a);
    }
    pulse.timer.RememberTicks();
    return kNoErr;
}
