/*
 * Drives the memory dots and the press-and-hold menu through CTimePaletteHost, keeping no state
 * here. A dot action reads and writes the host's clock, and a recall goes on to refresh the
 * display and evaluate the document. The menu code loads, waits, then tracks or clicks, and ends
 * in one shared clean-up.
 */
#include "quarn/animui/TimePaletteDots.h"

#include "fulcrum/core/Timer.h"
#include "quarn/anim/AnimManager.h"

uint32_t CTimePaletteHost::Ticks() { return CTimer::Ticks(); }

int32_t MemoryDotAction(int32_t dot, CTimePaletteHost& palette, int32_t action)
{
    w3dCAnimManager* clock = palette.Clock();
    if (!clock || dot < 0 || uint32_t(dot) >= w3dCAnimManager::kMemoryDots)
        return 6;
    if (action == 0) {
        clock->SetMemoryDot(uint32_t(dot), clock->CurrentTime());
        clock->SetSelectedDot(dot);
        return 0;
    }
    if (action == 1) {
        clock->SetMemoryDot(uint32_t(dot), -1.0);
        if (clock->SelectedDot() == dot)
            clock->SetSelectedDot(-1);
        return 0;
    }
    const bool animating = clock->AnimationMode();
    // Animation mode is forced on for the recall and the evaluation. The previous mode comes back
    // even when the evaluation returns an error.
    clock->SetAnimationMode(true);
    clock->SetCurrentTime(clock->MemoryDot(uint32_t(dot)));
    clock->SetSelectedDot(dot);
    palette.UpdateTimeDisplay();
    palette.RefreshViewControls();
    const int32_t error = palette.EvaluateDocumentAt(clock->AnimationTime());
    clock->SetAnimationMode(animating);
    return error;
}

int32_t TimePaletteHoldMenu(const char* name, CTimePaletteHost& palette, int32_t item)
{
    const uint32_t start = palette.Ticks();
    const float opacity = palette.ElementOpacity(name);
    palette.SetElementOpacity(name, 1.0f);
    int32_t answer;
    if (!palette.LoadHoldMenu(kTimePaletteHoldMenu)) {
        answer = palette.ClickAction(name, item);
    } else {
        // Unsigned subtraction keeps the elapsed count right when the tick counter wraps. The
        // button is looked at once, after the full wait.
        while (palette.Ticks() - start < kTimePaletteHoldTicks)
            palette.Idle();
        if (palette.ButtonDown()) {
            const int32_t chosen = palette.TrackHoldMenu();
            answer = chosen > 0 ? palette.ApplyMenuChoice(name, chosen) : 0;
        } else {
            answer = palette.ClickAction(name, item);
        }
    }
    // The three branches above all end here, so the highlight is undone and the menu freed even
    // when loading failed.
    palette.ClearPendingFlag();
    palette.RefreshPalette();
    palette.FreeHoldMenu();
    palette.SetElementOpacity(name, opacity);
    return answer;
}
