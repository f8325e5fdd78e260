#pragma once
// Element procedures shared by the preset and picture-library windows: clicks that notify
// the window, hover looks of thumbnails and buttons, and moving the keyboard focus between a
// window's text fields.

#include <cstdint>
#include <functional>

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

// A click on a category: a message named "category" whose class text is the element's text (a
// text element's string; empty for others).
int32_t CategoryClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// Thumbnails: inside, the thumbnail hovered before is restored and this one drawn at opacity
// 0.5 when it carries a picture (user datum 0), else 1.0; leaving restores it. 0.
int32_t ThumbnailHover(CElement* element, const C2iVector& point);
// Buttons: inside (for elements whose user datum 0 is 1 only over a pixel that passes the
// opacity test at 200) the highlight look (index 1), 26; leaving shows look 0.
int32_t ButtonHover(CElement* element, const C2iVector& point);
// The thumbnail last drawn hovered, or null.
CElement* HoveredThumbnail();

// Text fields: the element that shows a field and the field itself (a window's element procedure
// passes both). Keys are character codes; 27 Escape, 13 Enter, 9 Tab, 38 and 40 the up and down
// arrows.
//
// Pointer over the field, only while it has the focus: inside, the I-beam (set once, when it
// becomes the hovered field) and 26; leaving restores the arrow. 0 otherwise.
int32_t TextFieldHover(CElement* element, CTextEdit* field, const C2iVector& point);
// A key for a focused field: Escape and Enter are left to the window (0), Tab is used up
// without a message (26), a key the field refuses is used up (26); other keys notify with the
// message flag set when the field holds text.
int32_t TextFieldKeyDown(CElement* element, CTextEdit* field, uint32_t key);
// As TextFieldKeyDown, except that Tab moves the focus through fields (backwards with shift),
// and the up and down arrows step the number of a field whose element is not "name" by +1 or
// -1; before notifying, the field's number and text are kept (LastDescriptionNumber/Text).
int32_t DescriptionKeyDown(CElement* element, CTextEdit* field, uint32_t key, CTextEditTable& fields, bool shift);
float LastDescriptionNumber();
const char* LastDescriptionText();
// A number field: only while enabled and focused; Escape and Enter are left to the window, Tab
// moves on through fields, a refused key is used up (26), others pass (0).
int32_t NumberFieldKeyDown(CTextEdit* field, uint32_t key, CTextEditTable& fields, bool shift);
// A press in the field gives it the focus when it has not: 26.
int32_t TextFieldMouseDown(CTextEdit* field);

// Shows the number in the field as SetFieldNumber does; with pad, a whole number below 10 is
// shown with a leading zero ("03"). The text is then all selected. 0, or 1 without a field.
int32_t SetFieldValue(CTextEdit* field, float value, bool pad);

// Image lists: inside, the alpha byte of the element's picture under the pointer becomes the
// index of the list's image shown (only for pixels below 0xFF000000); outside, index 0. 0.
int32_t IndexedImageHover(CElement* element, const C2iVector& point);
// An element without a value (user datum 0) that shows index 0 shows index 1 while the pointer
// is inside, and index 0 again when it leaves. 0.
int32_t ToggleImageHover(CElement* element, const C2iVector& point);

// The focus moves from the focused field to the next (with backwards the previous) in table
// order, wrapping around, and the new field's text is all selected. False without fields.
bool CycleTextFields(CTextEditTable& fields, bool backwards);
// The field's window comes forward, the field takes the focus and its text is all selected.
bool FocusTextField(CTextEdit* field);

// Presses that drag: while the button is held the element follows the pointer, keeping the
// offset of the press from its top-left corner. ElementDrag tracks the application's pointer;
// DragElement takes the tracker (the next pointer location on the desktop; false once the
// button is released). When the element is the registered preview picture, the drag's offset
// from where it started is recorded (PreviewDragOffset). 26, or 0 without an element.
int32_t ElementDrag(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t DragElement(CElement* element, const C2iVector& press, const std::function<bool(C2iVector&)>& track);
void SetDragPreviewPicture(CElement* picture);
C2iVector PreviewDragOffset();

// Arrows: the element's arrow kind is its user datum 1: 0 up, 1 down, 2 left, 3 right, 4 up and
// down, 5 left and right. A press in the half the arrow does not point to is ignored (26), as
// are elements of other kinds; otherwise the element notifies with the step (+1 up or right, -1
// down or left) as the message's parameter 2.
int32_t ArrowNotify(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
