/*
 * Stores one option word and, on request, turns the current sky's dome colour on for a nonzero
 * word or off for 0.
 */
#include "quarn/sky/SkyOption.h"

#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"

namespace {

uint32_t gSkyOptionWord = 0;

} // namespace

uint32_t SkyOptionWord() { return gSkyOptionWord; }

void SetSkyOptionWord(uint32_t word) { gSkyOptionWord = word; }

void ApplySkyOptionToCurrentSky()
{
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (!document)
        return;
    auto* sky = dynamic_cast<C3dSky*>(document->Sky());
    // A sky of another class fails the cast and stays unchanged.
    if (!sky)
        return;
    sky->SetFlag(C3dSky::kDomeColorOn, false);
    if (gSkyOptionWord != 0)
        sky->SetFlag(C3dSky::kDomeColorOn, true);
}
