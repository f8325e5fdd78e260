#pragma once
// The time palette's memory dots and its press-and-hold menu. The palette and the document it
// steers are reached through a host, so that the steps run the same for the window and for a
// scripted test.

#include <cstdint>

class w3dCAnimManager;

class CTimePaletteHost {
public:
    virtual ~CTimePaletteHost() = default;

    // The document's clock (null: no document).
    virtual w3dCAnimManager* Clock() = 0;
    // The palette's time display, the views' camera controls, the document at a time.
    virtual void UpdateTimeDisplay() {}
    virtual void RefreshViewControls() {}
    virtual int32_t EvaluateDocumentAt([[maybe_unused]] double time) { return 0; }

    // The hold menu: the element's opacity, menu 1356 loaded and filled (false: none), the tick
    // clock, the wait, the mouse button, the menu's tracking (its chosen item, 0 none), the
    // choice and the plain click.
    virtual float ElementOpacity([[maybe_unused]] const char* name) { return 1.0f; }
    virtual void SetElementOpacity([[maybe_unused]] const char* name, [[maybe_unused]] float opacity) { }
    virtual bool LoadHoldMenu([[maybe_unused]] int32_t identity) { return false; }
    virtual uint32_t Ticks();
    virtual void Idle() {}
    virtual bool ButtonDown() { return false; }
    virtual int32_t TrackHoldMenu() { return 0; }
    virtual int32_t ApplyMenuChoice([[maybe_unused]] const char* name, [[maybe_unused]] int32_t item) { return 0; }
    virtual int32_t ClickAction([[maybe_unused]] const char* name, [[maybe_unused]] int32_t item) { return 0; }
    virtual void ClearPendingFlag() {}
    virtual void RefreshPalette() {}
    virtual void FreeHoldMenu() {}
};

// Action 0 stores the current time in the dot and chooses it; 1 clears it (time -1) and
// unchooses it when it was chosen; any other moves the animation to the dot's time, chooses it
// and re-evaluates the document (its error is passed on). 6 for a dot outside 0-6 or no clock.
int32_t MemoryDotAction(int32_t dot, CTimePaletteHost& palette, int32_t action);

// The menu resource of the press-and-hold menu and the ticks the button must stay down.
constexpr int32_t kTimePaletteHoldMenu = 1356;
constexpr uint32_t kTimePaletteHoldTicks = 11;

// A press on the named element: highlighted while the menu may open; the menu when the button
// is still down after 11 ticks, else (or without the menu) the plain click. The answer of the
// menu's choice or the click.
int32_t TimePaletteHoldMenu(const char* name, CTimePaletteHost& palette, int32_t item);
