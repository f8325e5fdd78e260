#pragma once
// The colour picker control of the palettes: a drag that reads the colour under the pointer
// from the screen, with a floating hue strip over the control on which the pointer picks a hue.
// The strip, the cursor, the pointer and the element's notifications are reached through a
// host, so that the drag runs the same for the palettes and for a scripted test.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

// The colour of the desktop pixel under the point as 0x00RRGGBB (the screen's 0x00BBGGRR turned
// round); 0 when no window of ours covers the point or its pixels cannot be read.
uint32_t ScreenPixelColour(const C2iVector& desktop);
// 0x00BBGGRR to 0x00RRGGBB.
constexpr uint32_t ColourRefToRGB(uint32_t colourRef)
{
    return (colourRef & 0xFFu) << 16 | (colourRef & 0xFF00u) | (colourRef >> 16 & 0xFFu);
}

class CColourPickerHost {
public:
    virtual ~CColourPickerHost() = default;
    virtual bool OptionHeld() const { return false; }
    // What takes over with Option held (the palettes' picture-texture picker, a dialog swatch's
    // colour picker); its answer.
    virtual int32_t OptionTakesOver() { return 0; }
    virtual void SetCursor([[maybe_unused]] int32_t cursor) { }
    virtual void ResetCursor() {}
    virtual uint32_t ReadScreen(const C2iVector& desktop) { return ScreenPixelColour(desktop); }
    // The element's place on the desktop, and the strip's.
    virtual CiRect ElementDesktopRect() const = 0;
    virtual void ShowStrip(const CiRect& place) { strip = place; }
    virtual void HideStrip() {}
    virtual void RepaintStrip([[maybe_unused]] double hue) { }
    // The pointer while the button is down: false once it is released.
    virtual bool TrackPointer(C2iVector& desktop) = 0;
    virtual void Idle() {}
    // The element's notification: kind 2 began, 3 a colour, 4 ended.
    virtual void Notify(int32_t kind, uint32_t colour) = 0;

    CiRect strip;
    double hue = 0.0;
};

// The drag from the pointer's desktop point; 0, or the picker's answer with Option held.
int32_t ColourPickerDrag(CColourPickerHost& host, const C2iVector& start);
