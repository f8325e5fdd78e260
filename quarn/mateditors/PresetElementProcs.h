#pragma once
// Element procedures shared by the preset and picture-library windows: clicks that notify
// the window, hover looks of thumbnails and buttons, and moving the keyboard focus between a
// window's text fields.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CPlatformData;
class CTextEdit;
class CTextEditTable;

// Clicks: a user-interface message of kind 1 naming the element, to its notification. The
// global form sets the message flag (to every window), the others leave it clear; PointNotify
// carries the press point, DesktopPointNotify that point on the desktop.
int32_t ClickNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t ClickNotifyGlobal(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t PointNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t DesktopPointNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// Thumbnails: inside, the thumbnail hovered before is restored and this one drawn at opacity
// 0.5 when it carries a picture (user datum 0), else 1.0; leaving restores it. 0.
int32_t ThumbnailHover(CElement* element, const C2iVector& point);
// Buttons: inside (for elements whose user datum 0 is 1 only over a pixel that passes the
// opacity test at 200) the highlight look (index 1), 26; leaving shows look 0.
int32_t ButtonHover(CElement* element, const C2iVector& point);
// The thumbnail last drawn hovered, or null.
CElement* HoveredThumbnail();

// The focus moves from the focused field to the next (with backwards the previous) in table
// order, wrapping around, and the new field's text is all selected. False without fields.
bool CycleTextFields(CTextEditTable& fields, bool backwards);
// The field's window comes forward, the field takes the focus and its text is all selected.
bool FocusTextField(CTextEdit* field);
