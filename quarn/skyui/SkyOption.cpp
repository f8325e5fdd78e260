/*
 * Holds one program-wide word and turns it into the dome-colour flag of the open document's sky.
 * Setting the word touches no sky by itself: ApplySkyOptionToCurrentSky has to be called
 * afterwards.
 */
#include "quarn/skyui/SkyOption.h"

#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"

namespace {

uint32_t gSkyOptionWord = 0;

} // namespace

uint32_t SkyOptionWord() { return gSkyOptionWord; }

void SetSkyOptionWord(uint32_t word) { gSkyOptionWord = word; }

void ApplySkyOptionToCurrentSky()
{
    CDocWindowLink* window = CDocWindowLink::sDocWindowLink;
    if (!window)
        return;
    auto* sky = dynamic_cast<C3dSky*>(window->LinkedDocument().Sky());
    if (!sky)
        return;
    sky->SetFlag(C3dSky::kDomeColorOn, false);
    if (gSkyOptionWord != 0)
        sky->SetFlag(C3dSky::kDomeColorOn, true);
}
