#pragma once
// CSliderDialog: the small modal dialogs that ask one value on a slider, with "ok" and "cancel".
// The slider is the layout's "resolution slider"; it takes its own presses and sees every
// message first (the text-edit pop-up's reply), and "ok" and "cancel" of the dialog's group end
// the modal run (cancel sets the cancelled flag, ok clears it). The opener reads the value after
// the run.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/SliderCtrl.h"

class CSliderDialog : public CUIHostCanvas {
public:
    CSliderDialog(CUICmFunction* function, CResourceEnv* env, const char* layout);

    // 0 while hidden; see above.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    CSliderCtrl slider;
    uint8_t cancelled = 0;
    // Set while the dialog runs in a nested loop of its own (RunModal): "ok" and "cancel" end it.
    bool runNested = false;

protected:
    // Lays out the layout, gives "ok" and "cancel" their button and key behaviours and binds the
    // slider with its range: 0, the layout's error, or 14 without the slider's element.
    int32_t SetupSliderDialog_(CResourceEnv& env, float minimum, float maximum);

    const char* layout_;
};
