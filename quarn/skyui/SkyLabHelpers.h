#pragma once
// Small operations of the sky code: the sky lab preview's quality, and the marks of the time
// room's two ruler strips (ticks and labels along the time and value axes of its graph).

#include <cstdint>
#include <string>
#include <vector>

#include "quarn/animui/TimeRulerMarks.h"

class CElement;
class CFoStyle;
class CImage;
class CiRect;
class CPreviewObject;

// Stores code as the window's preview code; the preview render gets the coarse preview
// (antialiasing off, blocks of 4) for 'prvq' and the full one (antialiasing on, progressive
// passes) for any other code ('nrmq').
void SkyLabSetPreviewQuality(uint32_t& windowPreviewCode, CPreviewObject& preview, uint32_t code);

// The horizontal strip: ticks from x = 7 every 10.333333 pixels up to x = 255, labels from
// x = 1 every 41.333332 pixels while x is inside the strip, reading start + (x - 1) span / 248.
STimeRulerMarks HorizontalTimeRulerMarks(int32_t width, double start, double span);
// The vertical strip: ticks from y = 143 every 8.6875 pixels upwards down to y = 0, labels from
// y = height - 8 every 34.75 pixels upwards, at x = 6, reading start + (height - y - 8) span / 139.
STimeRulerMarks VerticalTimeRulerMarks(int32_t height, double start, double span);

// What the ruler strips read of the time room: the style of its labels (its colour also draws
// the ticks) and the scale of its current graph.
class CTimeRulerSource {
public:
    virtual ~CTimeRulerSource() = default;
    // Null when the room has no label style: the ticks are then black and no labels are drawn.
    virtual const CFoStyle* LabelStyle() const = 0;
    // The current graph's start value and span; false when there is no current graph.
    virtual bool CurrentGraphScale(double& start, double& span) const = 0;
};
// The time room installs itself while its rulers are shown (null: none).
void SetTimeRulerSource(const CTimeRulerSource* source);
const CTimeRulerSource* TimeRulerSource();

// Drawing procedures of the time room's ruler elements: the marks above drawn into the image,
// in the element's rectangle; ticks never leave that rectangle, labels are placed with the top
// of their text at the label position. Only layer 0 draws. Both answer 0, or 9 when the image
// cannot be written.
int32_t TimeRoomHorizontalRuler(CElement* element, uint32_t layer, CImage* image);
int32_t TimeRoomVerticalRuler(CElement* element, uint32_t layer, CImage* image);
