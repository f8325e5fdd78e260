#pragma once
// The marks of the time scale strip above a time line: ticks of 6 pixels on the strip's last
// rows and, at every second tick, the tick's time as a whole number.

#include <cstdint>

#include "quarn/animui/TimeRulerMarks.h"

class CElement;
class CFoStyle;
class CImage;

// Units between ticks for a time unit of pixelsPerUnit pixels: 1, 10 below 7 pixels, 40 below 1.
int32_t TimeScaleTickUnits(double pixelsPerUnit);
// The marks of a strip width pixels wide and height high, scrolled by scrollPixels: ticks from
// the first whole unit (scroll modulo a unit) every tick step; labels centred on every second
// tick (x is the tick; the drawing takes half the text's width off and adds 1), 2 pixels from
// the top, reading the tick's time times unitScale, rounded.
STimeRulerMarks TimeScaleMarks(int32_t width, int32_t height, double pixelsPerUnit, double scrollPixels,
                               double unitScale);

// What the time scale reads of the time room that shows it.
class CTimeScaleSource {
public:
    virtual ~CTimeScaleSource() = default;
    // Pixels of one time unit at the room's zoom, and the room's scroll offset in pixels.
    virtual double PixelsPerUnit() const = 0;
    virtual double ScrollPixels() const = 0;
    // The room's display unit: the labels read the tick's time times this.
    virtual double DisplayUnitScale() const = 0;
    // The style of the scale's element: its colour draws the ticks, its font the labels (null:
    // black ticks and no labels).
    virtual const CFoStyle* Style() const = 0;
};
// The time room installs itself while its scale is shown (null: none; nothing is drawn).
void SetTimeScaleSource(const CTimeScaleSource* source);

// The layer the scale draws on: that of an image element's own picture, which the procedure
// draws just before it (the picture of "timescale image" lets the marks show through).
constexpr uint32_t kTimeScaleLayer = 1;
// The drawing procedure of the time room's "timescale image": the marks of TimeScaleMarks in the
// element's rectangle, each label centred on its tick (its left edge half its width before the
// tick, plus 1) with its top 2 pixels below the element's. Only kTimeScaleLayer draws. 0, or 9
// when the image cannot be written.
int32_t DrawTimeScale(CElement* element, uint32_t layer, CImage* image);
