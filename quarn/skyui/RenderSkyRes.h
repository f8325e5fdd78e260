#pragma once
// CRenderSkyRes: the small modal dialog "render sky res" in which the user chooses the side of
// the square image the sky is rendered into for HDRI lighting: one slider (100 to 10000, 600 at
// first, then the value chosen last), "ok" and "cancel". One instance lives for the whole run.

#include <cstdint>

#include "quarn/controls/SliderDialog.h"

class CRenderSkyRes : public CSliderDialog {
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
    int32_t HandleButtonDown(CPlatformData& data) override;

    // The result of the last run: the chosen side (truncated) and whether it was cancelled.
    int32_t Resolution() const { return int32_t(slider.Value()); }
};

// Makes the dialog (not set up) into out: 0, 9 when memory runs out, 13 when it did not come out
// whole (nothing is kept).
int32_t CreateRenderSkyRes(CRenderSkyRes*& out, CUICmFunction* function, CResourceEnv* env);
