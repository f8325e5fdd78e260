#pragma once
// Behaviours that the render dialogs and their neighbours give their elements: image buttons
// that follow the pointer while the mouse button is held (radio groups, toggles, a check box and
// a press-and-release button that posts), covers that make the controls under them
// unreachable, pop-up menu triggers, count displays, numeric text fields with their click,
// hover, key and Tab handling, and hover-lit image buttons.
//
// An image element's on state is its image opacity: 1 on, 0 off. A numeric field (CTextEdit)
// lies over an element that keeps it as user data word 3; the field keeps that element as its
// own user datum. The dialog that owns the fields derives from CTextFieldHost, through which
// the procedures find its fields, its current text element and its last typed number.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/Element.h"
#include "platform/WinShim.h"

class CImElement;
class CPlatformData;
class CTextEdit;
class CTextEditTable;
class CTxElement;
class CUIHostCanvas;

// What the numeric-field procedures need of their dialog.
class CTextFieldHost {
public:
    virtual ~CTextFieldHost() = default;
    virtual CTextEditTable& TextFields() = 0;
    // The element whose field shows the I-beam pointer or has just taken the focus.
    CElement* currentTextElement = nullptr;
    // The number in the field last typed into.
    float lastTypedNumber = 0.0f;
    // The export dialog's twins: the hover skips the enabled test and a typed key's message
    // carries whether the field holds text.
    bool exportTwins = false;
};

// ---- On states and buttons -------------------------------------------------------------------
// Shows entry n of the element's image list and makes it the list's current entry; nothing
// without a list or such an entry.
void ShowImageEntry(CImElement* image, uint32_t n);
bool IsElementOn(const CElement* element);
void SetElementOn(bool redraw, CElement* element, bool on);

// Radio element of the group whose current element is current: pressing shows the new choice
// while the pointer is inside; releasing inside makes the element current and sends its kind-1
// message (flag 1), whose answer is returned; releasing outside restores the group: 0.
int32_t TrackRadioButton(CElement* element, CElement*& current, CPlatformData& event);
// Toggle: shows the opposite state at once and while inside; released inside it keeps it and
// sends a kind-1 message whose flag byte is the new state (1 on, 0 off); outside: the old state,
// 0.
int32_t TrackToggleButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The same whose message carries no state (flag 1): its dialog keeps its own copy.
int32_t TrackCheckButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Shows the next entry of its image list while pressed inside; released inside, its kind-1
// message is posted on the dialog's callback chain: 26; outside: 0.
int32_t TrackPostingButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t TrackPostingKey(CElement* element, CElement*& hit, CPlatformData& event);
// A shown cover takes the click and nothing under it receives it: 0.
int32_t ClaimClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Sends a kind-1 message from the trigger carrying the click point on the desktop (XY0).
int32_t NotifyPopupTrigger(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

// ---- Texts -----------------------------------------------------------------------------------
// The value as user data word 0 and "%d" as the element's text, centred; the element redrawn.
void SetCountText(int32_t value, CTxElement* element);
// A private copy of the text shown by the element from its start (logical origin 0, 0); with
// redraw the element is marked changed. 0, or the element's error (9 out of memory).
int32_t SetElementText(CTxElement* element, const char* text, bool redraw = true);
// The value with three decimals less one trailing zero when it lies more than 0.001 from its
// whole part, else that whole part: 0, or 1 without a field.
int32_t SetFieldNumber(CTextEdit* field, float value);

// The field's text also shown by the element under it, for where the field's own window is not
// drawn.
void MirrorFieldText(CTextEdit* field);

// ---- Numeric fields --------------------------------------------------------------------------
// The field over an element, or null.
CTextEdit* FieldOfElement(const CElement* element);
// The field's dialog (through the element's tree), or null.
CTextFieldHost* TextFieldHostOf(const CElement* element);
// Makes a field over the element of the dialog: numeric, at most 10 characters, TextFieldKey
// as its key procedure, linked both ways with the element. 9 when it cannot be made. With
// inWindow the field lies over the element in the window's coordinates (for an element inside
// a container), else at the element's own location.
int32_t AddNumericField(CTextEdit*& field, CUIHostCanvas& dialog, CTextEditTable& table, CElement* element,
                        bool inWindow = false);

// A numeric field of at most 32000 characters over the element, added to the dialog's table,
// with NumericFieldKeyHandler as its key procedure. 9 when it cannot be made.
int32_t AttachNumericTextField(CUIHostCanvas& dialog, CElement* element, CTextEditTable& table,
                               CTextEdit** out = nullptr);
// Key procedure of such a field (userData is its element): only while the field has the keyboard
// focus, Escape and Return aside (Tab moves on as TextFieldKey does): the field's number becomes
// the dialog's last typed number and the element sends a kind-1 message of class "text edit",
// flagged 1 when the field holds text; the message's answer is returned.
int32_t NumericFieldKeyHandler(void* userData, LPARAM* keyData, CPlatformData& event);

// Button procedure of a field's element: an enabled field without the keyboard focus takes it,
// the other fields' focused flags cleared first.
int32_t TextFieldClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Pointer procedure: the I-beam while inside a focused enabled field (26), the arrow again on
// leaving it.
int32_t TextFieldHover(CElement* element, const C2iVector& point);
// The fields' key procedure (the field's callback; userData is its element). Tab moves to the
// next field; a typed key clamps the field, makes its number the dialog's last typed number and
// sends a kind-1 message from the element, whose answer is returned.
int32_t TextFieldKey(void* userData, LPARAM* keyData, CPlatformData& event);
// The next enabled field (the previous with Shift held) after the focused one, wrapping to the
// first; it takes the focus with its whole text selected and becomes the current text element.
void TabToNextField(CTextFieldHost& host, bool backwards);
// Clears the focused flag of every field of the dialog, last first.
void ClearFieldFocus(CTextFieldHost& host);
bool WindowHasFocus(const CTextEdit* field);

// ---- Hover-lit buttons -----------------------------------------------------------------------
// Scroll buttons of the preset windows: entry 1 at half opacity while hovered, entry 1 at full
// opacity while pressed, entry 0 at full opacity outside. Always 0.
int32_t HoverImageButton(CElement* element, const C2iVector& point);
int32_t IgnorePointer(CElement* element, const C2iVector& point);
