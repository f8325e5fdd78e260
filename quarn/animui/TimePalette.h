#pragma once
// CTimePalette: the palette that steers the animation clock and, on its selection page, the
// selection of the document window. Of it this file holds what the solo-mode switch needs:
// the "solo mode" button and the state it shows.

#include "fulcrum/ui/UIHostCanvas.h"

#include <cstdint>
#include <string>

class CImElement;
class CTxElement;

class CTimePalette : public CUIHostCanvas {
public:
    static constexpr const char* kLayoutName = "time palette";
    static constexpr const char* kSoloButtonName = "solo mode";
    static constexpr const char* kProgressTextPath = "progress container|progress text";

    // The palette that was set up last (the program has one), null once it is gone.
    static CTimePalette* sTimePalette;

    CTimePalette(CUICmFunction* commands, CResourceEnv* env, EStyle style);
    ~CTimePalette() override;

    // The layout "time palette" of the palette's resource environment; binds the solo button
    // when the layout has one.
    int32_t SetupDialog(CResourceEnv* env) override;

    CImElement* SoloButton() const { return soloButton_; }
    void SetSoloButton(CImElement* button) { soloButton_ = button; }
    bool SoloModeOn() const { return soloModeOn_ != 0; }
    void SetSoloModeOn(bool on) { soloModeOn_ = on ? 1 : 0; }
    // The progress view's text (an animation render's progress line); false when the layout
    // has no such element.
    bool SetProgressText(const char* text);
    CTxElement* ProgressText() const { return progressText_; }

private:
    CImElement* soloButton_ = nullptr; // an element of the palette's tree
    CTxElement* progressText_ = nullptr; // an element of the palette's tree
    uint8_t soloModeOn_ = 0;
};

// The state of an animation render that its progress line shows.
struct SRenderProgress {
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    int32_t currentFrame = 0;
    double elapsedSeconds = 0.0;
};

// The built-in progress format: elapsed text, remaining text, frames done, frames, percent.
inline constexpr const char* kRenderProgressFormat = "Elapsed %s  Remaining %s  Frame %ld of %ld (%ld%%)";
// Seconds as "h:mm:ss".
std::string RenderDurationText(double seconds);
// The progress line of the time palette: frames = last - first + 1 (1 when last is before first),
// done = current - first + 1 (0 before the first). Before 2 frames are done the remaining time
// reads `calculating` ("Calculating..." when null). The format comes from a resource file: one
// that does not take exactly the values of kRenderProgressFormat, in that order, is replaced by
// it.
std::string RenderProgressLine(const char* format, const SRenderProgress& state, const char* calculating);
