// The time palette's mode: the entry its mode image shows, and the key controls that follow it.

#include "quarn/animui/TimePalette.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

CImElement* CTimePalette::KeyButton(int32_t i) const
{
    // The order matters: UpdateKeyControls treats index 0, the add button, separately. Slots may
    // be null.
    CImElement* const buttons[kKeyButtonCount] = {addKey_, delKey_, prev_, next_, autoKey_, key_};
    return i >= 0 && i < kKeyButtonCount ? buttons[i] : nullptr;
}

int32_t CTimePalette::ShowMode(bool redraw)
{
    int32_t err = kNoErr;
    if (modeImage_ && modeImage_->IxImage()) {
        const int32_t index = modeImage_->IxImage()->Index();
        // A negative index leaves the previous mode in place.
        if (index >= 0) {
            mode_ = index;
            err = modeImage_->SetImage(uint32_t(index), false, false, false, redraw);
        }
    }
    // Runs without a mode image too, using the remembered mode. Modes 2 to 7 switch the key
    // controls off.
    UpdateKeyControls(mode_ >= 2 && mode_ <= 7);
    return err;
}

void CTimePalette::UpdateKeyControls(bool disable)
{
    if (extraKeyControl_)
        extraKeyControl_->SetShown(!disable, true);
    bool firstStaysOff = false;
    // In mode 1 the add button stays off while standard camera 0 has a track target; the other
    // buttons stay on.
    if (!disable && mode_ == 1)
        if (C3dDocument* document = Document_())
            if (C3dObject* camera = document->StandardCamera(0))
                firstStaysOff = camera->TrackTarget() != nullptr;
    for (int32_t i = 0; i < kKeyButtonCount; ++i) {
        CImElement* button = KeyButton(i);
        if (!button)
            continue;
        // Each button is set either way, so leaving a disabling mode turns the buttons on again.
        const bool off = disable || (i == 0 && firstStaysOff);
        button->SetActive(!off, true);
    }
}
