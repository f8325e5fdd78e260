#pragma once
// Element procedures of the picture elements of the terrain editor and the document window:
// button procedures that pass a click on to the element's owner, hover cursors, and render
// procedures that draw an element's picture into its canvas image. A render procedure answers
// 0 when done, else a failure code; 26 from the others means handled.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CImage;
class CPlatformData;

// Clicks passed on as a notification from the element: the click in desktop coordinates and
// (0, 0); the click as given and the event's pointer location; the click in desktop
// coordinates and as given, to every window (the chiclet buttons).
int32_t NotifyWithDesktopPoint(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t NotifyWithPointerLocation(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t NotifyChiclet(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// The element under which a cursor was last set, or null.
CElement* PictureHoverElement();
// Inside the element: the cursor numbered by its user datum 2, and 26; outside, the element
// that had the hover gives the default cursor back, and 0.
int32_t SetElementCursor(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Cursor 110 over x 0..11, y 0..257 of the elevation bracket; otherwise as above. 0.
int32_t BracketCursor(CElement* element, const C2iVector& point);

// The brush level's marker: 3 x 3 pixels of 0x00FF0000 at half the width, its top at
// 1 + (height - 4) x level.
int32_t RenderLevelMarker(CElement* element, uint32_t layer, CImage* image);
int32_t RenderLevelMarkerAt(CElement* element, CImage* image, double level);
// Every second pixel of the image's border inverted (alpha untouched).
int32_t RenderCropFrame(CElement* element, uint32_t layer, CImage* image);
// The 8-bit image of the element's user datum 0 through its palette. 0, or 9.
int32_t RenderImage8Element(CElement* element, uint32_t layer, CImage* image);
