#include "quarn/skyui/SkyOption.h"

#include "quarn/shell/DocWindow.h"
#include "quarn/sky/3dSky.h"

namespace {

uint32_t gSkyOptionWord = 0;

} // namespace

uint32_t SkyOptionWord() { return gSkyOptionWord; }

void SetSkyOptionWord(uint32_t word) { gSkyOptionWord = word; }

void ApplySkyOptionToCurrentSky()
{
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return;
    auto* sky = dynamic_cast<C3dSky*>(window->Document().Sky());
    if (!sky)
        return;
    sky->SetFlag(C3dSky::kDomeColorOn, false);
    if (gSkyOptionWord != 0)
        sky->SetFlag(C3dSky::kDomeColorOn, true);
}
