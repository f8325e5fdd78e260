#pragma once
// Element procedures of the deep texture editor: dragging its floating panels, the press, hover
// and key feedback of its buttons, and the table that binds them to the editor's elements by
// name. Presses and keys end in a kind-1 message through the element's notification, which the
// editor's message handler acts on.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

class CElement;
class CPlatformData;

// What the procedures ask of the platform. The default answers from the running application;
// tests put their own in place.
class CDTE2Input {
public:
    virtual ~CDTE2Input() = default;
    // The pointer on the desktop while the button is held; false once it is released.
    virtual bool TrackMouseDown(C2iVector& at);
    virtual bool ButtonStillDown();
    // The framework's desktop rectangle.
    virtual CiRect Desktop();
    virtual void DelayTicks(uint32_t ticks);
    // A cursor by identity; 0 is the default arrow.
    virtual void SetCursor(int32_t identity);
};

// The input the procedures use; null puts the application's back.
void SetDTE2Input(CDTE2Input* input);

// The element that shows the hover highlight, or null.
CElement* DTE2HoveredElement();
void SetDTE2HoveredElement(CElement* element);

// Press: drags the floating panel with the pointer, the grabbed point staying under it, kept on
// the desktop (left, top, right, bottom clamped in that order). Nothing where the opacity test
// at the point fails. 0.
int32_t PanelDragPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Press: toggles the element's opacity (exactly 1.0 becomes 0, anything else 1.0), waits for the
// release and notifies; the notification's answer.
int32_t ToggleOpacityPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Press: a button at opacity 1.0 is inactive (0). Otherwise it shows its pressed look while the
// pointer is strictly inside and notifies when released inside; 0 when released outside.
int32_t TrackedButtonPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Pointer over: inside (0 <= x < width, 0 <= y < height) sets the element's cursor (user datum 2,
// else the arrow), clears the previous highlight and draws this element once at opacity 1.0;
// 26. Leaving the highlighted element redraws it plain. 0 outside.
int32_t HoverHighlight(CElement* element, const C2iVector& point);
// As HoverHighlight, inside only beyond the element's upper inset; the highlight (opacity 0.5)
// shows only on elements at opacity 0.
int32_t InsetHoverHighlight(CElement* element, const C2iVector& point);
// Keys: Return for "ok"; Escape, or Command with the period key (110), for "cancel". The button
// flashes its pressed look and notifies; other keys 0.
int32_t ReturnKeyFlash(CElement* element, CElement*& hit, CPlatformData& event);
int32_t CancelKeyFlash(CElement* element, CElement*& hit, CPlatformData& event);

class CMenu;

// Small steps the editor's parts share: an image element's opacity (redrawn), a text element's
// text (centred, redrawn), the name of item (1-based) of a menu ("" for none), and a menu popped
// up at a desktop point (the chosen 1-based item, 0 for none).
void SetDTE2Opacity(CElement* element, float opacity);
void SetDTE2Text(CElement* element, const char* text);
const char* DTE2MenuItemName(CMenu* menu, int32_t item);
int32_t TrackDTE2Menu(CMenu& menu, const C2iVector& point);

// The element of that name below root, depth first (root itself excluded); null when none.
CElement* FindDTE2Element(CElement* root, const char* name);

// Binds the procedures above to the editor's elements found under root by name; elements that
// the layout lacks are skipped. hoverCursor is the editor's own pointer-over procedure of its
// panels and toggles (null: none). The number of elements bound.
int32_t InstallDTE2ElementProcs(CElement* root, int32_t (*hoverCursor)(CElement*, const C2iVector&));
