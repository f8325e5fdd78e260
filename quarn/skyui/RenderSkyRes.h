#pragma once
// CRenderSkyRes: the small modal dialog "render sky res" in which the user chooses the side of
// the square image the sky is rendered into for HDRI lighting: one slider (100 to 10000, 600 at
// first, then the value chosen last), "ok" and "cancel". One instance lives for the whole run.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/SliderCtrl.h"

class CRenderSkyRes : public CUIHostCanvas {
public:
    CRenderSkyRes(CUICmFunction* function, CResourceEnv* env);
    ~CRenderSkyRes() override;
    CRenderSkyRes(const CRenderSkyRes&) = delete;
    CRenderSkyRes& operator=(const CRenderSkyRes&) = delete;

    // The dialog made last (the application's), or null.
    static CRenderSkyRes* Current();
    // Closes the numeric text pop-up when one is open; none: nothing to close.
    static void (*sCloseNumericPopup)();

    // Lays out "render sky res", gives "ok" and "cancel" their button and key behaviours and
    // binds the slider (100 to 10000, 600): 0, the layout's error, or 14 for a missing element.
    int32_t SetupDialog(CResourceEnv* env) override;
    // 0 while hidden. The slider sees every message first; "ok" and "cancel" of the dialog's group
    // end the modal run (cancel sets the cancelled flag, ok clears it).
    int32_t DispatchUIMessage(CUIMessage* message) override;
    int32_t HandleButtonDown(CPlatformData& data) override;

    // The result of the last run: the chosen side (truncated) and whether it was cancelled.
    int32_t Resolution() const { return int32_t(slider.Value()); }

    // The pointer while the button stays down (the slider's drag).
    virtual bool TrackPointer(C2iVector& desktop);

    CSliderCtrl slider;
    uint8_t cancelled = 0;
    // Set while the dialog runs in a nested loop of its own (RunModal): "ok" and "cancel" end it.
    bool runNested = false;
};

// Makes the dialog (not set up) into out: 0, 9 when memory runs out, 13 when it did not come out
// whole (nothing is kept).
int32_t CreateRenderSkyRes(CRenderSkyRes*& out, CUICmFunction* function, CResourceEnv* env);
