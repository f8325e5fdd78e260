#pragma once
// Element procedures of the picture elements of the terrain editor and the document window:
// button procedures that pass a click on to the element's owner, hover cursors, and render
// procedures that draw an element's picture into its canvas image. A render procedure answers
// 0 when done, else a failure code; 26 from the others means handled.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CImage;
class CImage8;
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

// The terrain editor's 3D preview panel dragged (the panel's own drag), then the editor's
// 3D preview area placed again where the panel put it. The drag's answer.
int32_t DragPreviewPanel(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The standard hover highlight of an image element: an active one lights under the pointer
// (26) and goes dark when it leaves (0); 14 for an element that is not an image element.
int32_t DialogButtonHover(CElement* element, const C2iVector& point);

// The terrain editor's 3D preview picture copied into the element's part of the image (the
// active area kept): 0, or 9 when it cannot be copied.
int32_t RenderPreview3d(CElement* element, uint32_t layer, CImage* image);
int32_t RenderPreview3dFrom(CElement* element, CImage* image, CImage* preview);
// The terrain editor's filter result through its palette. 0.
int32_t RenderFilterImage(CElement* element, uint32_t layer, CImage* image);
// A chiclet: a one-pixel 0x00787878 frame along the element's location, then the current image
// of the element's image list (user datum 0) blended over the location widened to the left by
// the icon's width and lengthened down by its height. 0, or 9 when an image cannot be held.
int32_t RenderChiclet(CElement* element, uint32_t layer, CImage* image);
// The elevation bracket, 256 rows tall, from the editor's bracket pictures (0 grip, 1 top
// bracket, 2 bottom bracket, 3 bar), its clip range (high and low, 0 to 1) and its 12 x 258
// colour strip: the image filled with the top bracket's first pixel but columns 1 to 14, the
// bar stretched from row 256 - high x 256 to 256 - low x 256, the brackets at its ends and the
// grip centred between them, each right-aligned one column in, the strip at (2, 1); the image
// left with its first 256 rows active. 0, or 9 without the top bracket or when an image cannot
// be held.
int32_t RenderBracket(CElement* element, uint32_t layer, CImage* image);
int32_t RenderBracketAt(CImage* image, CImage* const (&pictures)[4], double high, double low, CImage* strip);
