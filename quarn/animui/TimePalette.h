#pragma once
// CTimePalette: the palette that steers the animation clock and, on its selection page, the
// selection of the document window. Of it this file holds what the solo-mode switch needs:
// the "solo mode" button and the state it shows.

#include "fulcrum/ui/UIHostCanvas.h"

#include <cstdint>

class CImElement;

class CTimePalette : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "time palette";
    static constexpr const char* kSoloButtonName = "solo mode";

    CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style);

    // The layout "time palette" of the palette's resource environment; binds the solo button
    // when the layout has one.
    int32_t SetupDialog(CResourceEnv* env) override;

    CImElement* SoloButton() const { return soloButton_; }
    void SetSoloButton(CImElement* button) { soloButton_ = button; }
    bool SoloModeOn() const { return soloModeOn_ != 0; }
    void SetSoloModeOn(bool on) { soloModeOn_ = on ? 1 : 0; }

private:
    CImElement* soloButton_ = nullptr; // an element of the palette's tree
    uint8_t soloModeOn_ = 0;
};
