#pragma once
// CSplashscreen: the window shown while the program starts, laid out from "splashscreen" of
// "splashscreen.dat"; its picture fades in through a timed cross-fade of one element.

#include <cstdint>
#include <functional>

#include "fulcrum/ui/UIHostCanvas.h"

class CElement;
class CImElement;

class CSplashscreen : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "splashscreen";
    // The first picture of the pair the opening fade shows (the second follows it).
    static constexpr uint32_t kFirstPicture = 0;

    CSplashscreen(CResourceEnv* env, CUICmFunction* function);

    // The layout, then the elements: "splash pict" and "about pict" hidden. 0 or the layout's
    // error.
    int32_t SetupFromResEnv(CResourceEnv* env);
    int32_t SetupDialog(CResourceEnv* env) override { return SetupFromResEnv(env); }
    // Shows the window; the show's result.
    int32_t ShowSplash();
    // Repaints the window at once while it is visible.
    void ForceUpdate() override;

    // Runs the opening fade's steps to the end; 0.
    int32_t RunOpeningFade();
    // The about box: shows the window and fades "about pict" in over 0.5 s (its picture 3 while
    // Space is held, else picture 0), waits (while Space stays held, or until a press or key
    // waits in the queue, the program or the window leaves the front) and hides the picture
    // again, the event that ended the wait dropped. 0, or 9 when its work block cannot be had.
    int32_t RunAboutBox();
    // One step of the opening fade: the first picture in over 0.5 s, again over 1.5 s, the
    // second over 1 s. 0 while steps remain, 25 after the last, 15 without "splash pict".
    int32_t OpeningFadeStep();
    // Shows element over seconds, cross-fading the window's look of its bounds from before to
    // after; 0 or the first error (the window stays as drawn), which the framework's last-error
    // word keeps too.
    int32_t FadePicture(CElement* element, double seconds);

    uint32_t FadeStep() const { return fadeStep_; }
    // The opening fade's durations are multiplied by it (start-up tests shorten them).
    double fadeScale = 1.0;
    // Told each blend the fade shows on the window: its weight of the new look, 0 to 256.
    std::function<void(uint32_t weight)> onFadeFrame;
    // Set while a fade runs.
    bool FadePending() const { return fadePending_ != 0; }

private:
    CResourceEnv* env_ = nullptr;
    CImElement* splashPicture_ = nullptr;
    CElement* splashFade_ = nullptr;
    CElement* corners_[3] = {};
    CImElement* aboutPicture_ = nullptr;
    uint32_t fadeStep_ = 0;
    uint32_t second_ = 0;
    uint8_t fadePending_ = 0;

    int32_t ShowPicture_(uint32_t index, double seconds);
};

// Installs the splash screen as the palette manager's about box window.
void InstallAboutBox();
