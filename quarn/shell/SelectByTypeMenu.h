#pragma once
// The select-by-type control of a palette: a short click on a kind's button selects every object
// of that kind; holding the button opens a pop-up (menu 1355 of the palette) whose first item
// selects them all and whose other items name the objects, one of which the user picks.

#include <cstdint>
#include <vector>

#include "fulcrum/core/Vector.h"

class C3dObject;
class CDocWindow;
class CMenu;
class CUIHostCanvas;

// The kind of objects a button stands for.
struct SObjectKindCodes {
    uint32_t family = 0;
    uint32_t type = 0;
    uint32_t subType = 0;
};

constexpr int32_t kSelectByTypeMenuResource = 1355;
// Item 1 of the resource: every object of the kind.
constexpr int32_t kSelectAllOfTypeCode = 0x616C6C74;  // 'allt'
constexpr int32_t kSelectByTypeSeparatorCode = 0x73657072;  // 'sepr'
// At most this many objects are listed.
constexpr uint32_t kSelectByTypeMenuLimit = 500;
// A press shorter than this is a click.
constexpr uint32_t kSelectByTypeHoldTicks = 10;

// Appends a separator and one item per pickable object of the kind that may be selected (at
// most 500, objects without a name named by their type first), sorted by name, checked when
// selected; listed receives the objects in the order of their items. 0 when items were added, 1
// when no object matches, 9 without memory (while collecting: the menu as it was; while
// appending: with the items appended so far).
int32_t FillObjectListMenu(CMenu& menu, CDocWindow& window, const SObjectKindCodes& kind,
                             std::vector<C3dObject*>& listed);

// A pick in the menu: with Shift held now or at the press, the object's selection toggles;
// otherwise it becomes the only selected object. The views are drawn again and the palettes
// told; 0.
int32_t SelectMenuObject(CDocWindow& window, C3dObject* object, bool shiftAtPress);

// The held button's pop-up over a filled menu (item 1 'allt', item 2 the separator, then the
// objects of listed): 1 when the button comes up within 10 ticks (a click), 0 when the objects
// or one of them were selected, 24 when nothing was (no object listed, nothing chosen, the
// separator chosen, an object no longer valid).
int32_t SelectByTypePopup(CUIHostCanvas& palette, CDocWindow& window, CMenu& menu,
                          const std::vector<C3dObject*>& listed, const SObjectKindCodes& kind, const C2iVector& where);

// The button procedure: the named element of the palette is shown fully opaque while it runs;
// without menu 1355 every object of the kind is selected at once, else the menu is filled and
// popped up, and a pop-up that answers neither 0 nor 24 (a click, a failure) selects every
// object of the kind. Returns once the mouse button is up, with the element's opacity back; the
// last answer.
int32_t SelectByTypeButton(CUIHostCanvas& palette, CDocWindow& window, const C2iVector& where, const char* elementName,
                         const SObjectKindCodes& kind);
