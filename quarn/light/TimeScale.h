#pragma once
// The marks of the time scale strip above a time line: ticks of 6 pixels on the strip's last
// rows and, at every second tick, the tick's time as a whole number.

#include <cstdint>

#include "quarn/sky/SkyLabHelpers.h"

// Units between ticks for a time unit of pixelsPerUnit pixels: 1, 10 below 7 pixels, 40 below 1.
int32_t TimeScaleTickUnits(double pixelsPerUnit);
// The marks of a strip width pixels wide and height high, scrolled by scrollPixels: ticks from
// the first whole unit (scroll modulo a unit) every tick step; labels centred on every second
// tick (x is the tick; the drawing takes half the text's width off and adds 1), 2 pixels from
// the top, reading the tick's time times unitScale, rounded.
STimeRulerMarks TimeScaleMarks(int32_t width, int32_t height, double pixelsPerUnit, double scrollPixels,
                               double unitScale);
