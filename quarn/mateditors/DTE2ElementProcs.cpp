/*
 * Supplies the press, hover and key procedures for an editor's image elements, and binds them to
 * elements found by name in a tree. InstallDTE2ElementProcs makes the bindings; afterwards the
 * element system calls the procedures, which change an element's look, poll the mouse where needed
 * and mostly finish by sending the element a local notification. Mouse polling, delays, desktop
 * bounds and cursor changes go through one replaceable input object. The hover procedures share a
 * single pointer to the element now under the mouse, so entering one element also ends the
 * highlight of the previous one.
 */
#include "quarn/mateditors/DTE2ElementProcs.h"

#include <cstring>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ExObject.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

// Hover result while the pointer is inside the element; outside it the result is 0.
constexpr int32_t kDTE2Handled = 26;
constexpr uint32_t kDTE2PressTicks = 2;
constexpr uint32_t kDTE2KeyReturn = 13;
constexpr uint32_t kDTE2KeyEscape = 27;
constexpr uint32_t kDTE2KeyPeriod = 110;

CDTE2Input gDTE2PlatformInput;
// Never null: SetDTE2Input puts the platform object back when it is given null, so the procedures
// use it without a check.
CDTE2Input* gDTE2Input = &gDTE2PlatformInput;
// A raw pointer that owns nothing. The next hover over another element calls Invalidated on it, so
// the element must still exist then or have been cleared through SetDTE2HoveredElement.
CElement* gDTE2Hovered = nullptr;

// The current index of the element's image list: image n is the normal look, n + 1 pressed.
uint32_t DTE2ImageIndex(CImElement* image)
{
    // A missing list and a zero or negative index all give 0, so callers can add 1 for the pressed
    // image without a sign check.
    const CIxImage* list = image->IxImage();
    return list && list->Index() > 0 ? uint32_t(list->Index()) : 0;
}

void DTE2ShowImage(CImElement* image, uint32_t index, bool redraw)
{
    if (image->IxImage())
        CUIHostCanvas::SetImage(image, index, redraw);
}

int32_t DTE2Notify(CElement* element, const C2iVector& pointer, const C2iVector& point)
{
    // The element is both the subject of the message and its receiver, and the notification's own
    // result becomes the result of the press.
    CUIMessage message(CUIMessage::kUIMsgNotify, element, pointer, point, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

bool DTE2InsideFrom(const CElement* element, const C2iVector& point, const C2iVector& from)
{
    // The point is in the element's own coordinates, so it is compared with width and height, not
    // with right and bottom. For a 100 by 20 element with inset (4, 4), (4, 4) is inside, while
    // (3, 10) and (100, 10) are outside.
    const CiRect& r = element->Location();
    return point.x >= from.x && point.y >= from.y && point.x < r.Width() && point.y < r.Height();
}

// Both hover procedures; inset elements are inside only beyond their upper inset and show the
// highlight at opacity 0.5 when they stand at 0.
int32_t DTE2Hover(CElement* element, const C2iVector& point, bool inset)
{
    if (!element)
        return 0;
    const C2iVector from = inset ? element->PhDeltaUpper() : C2iVector(0, 0);
    const intptr_t cursor = element->UserData(CExObject::kUserData2);
    if (DTE2InsideFrom(element, point, from)) {
        // Repeated calls over the same element stop here, so the cursor and the highlight are set
        // once per entry.
        if (element == gDTE2Hovered)
            return kDTE2Handled;
        gDTE2Input->SetCursor(int32_t(cursor));
        // The element left behind may not have had a call of its own since the pointer moved on,
        // so its highlight is ended here before the new one is drawn.
        if (gDTE2Hovered)
            gDTE2Hovered->Invalidated(true);
        if (auto* image = dynamic_cast<CImElement*>(element)) {
            const float old = image->ImOpacity();
            // An inset element is highlighted only when fully transparent; any other element is
            // highlighted unless it is already at full opacity.
            const bool highlight = inset ? old == 0.0f : old != 1.0f;
            if (highlight) {
                image->SetImOpacity(inset ? 0.5f : 1.0f, true);
                // The resting opacity goes back at once, so the highlight is never the stored
                // state. Invalidating the element later can then bring back its normal look, and
                // TrackedButtonPress still reads the true resting value.
                image->SetImOpacity(old, false);
            }
        }
        gDTE2Hovered = element;
        return kDTE2Handled;
    }
    // Only the element recorded as hovered cleans up, so calls for the other elements outside the
    // pointer do not disturb the cursor or the shared pointer.
    if (element == gDTE2Hovered) {
        if (cursor != 0)
            gDTE2Input->SetCursor(0);
        element->Invalidated(true);
        gDTE2Hovered = nullptr;
    }
    return 0;
}

// Imitates a click for a key: shows image n + 1 at full opacity for a short delay, then image n at
// opacity 0, then notifies. Unlike TrackedButtonPress it does not restore the earlier opacity but
// always ends at 0. When the key does not match, hit is left as it was.
int32_t DTE2KeyFlash(CElement* element, CElement*& hit, bool matches)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !matches)
        return 0;
    const uint32_t n = DTE2ImageIndex(image);
    image->SetImOpacity(1.0f, true);
    DTE2ShowImage(image, n + 1, true);
    gDTE2Input->DelayTicks(kDTE2PressTicks);
    DTE2ShowImage(image, n, false);
    image->SetImOpacity(0.0f, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

} // namespace

// Searches depth first, testing a child before its descendants, and returns the first match, so a
// later element with the same name is not reached. The root's own name is not compared. A child
// without a name is still searched below.
CElement* FindDTE2Element(CElement* root, const char* name)
{
    CElSystem* children = root ? root->Descendency() : nullptr;
    if (!children)
        return nullptr;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = children->ElementAt(i);
        if (!child)
            continue;
        if (child->Name() && std::strcmp(child->Name(), name) == 0)
            return child;
        if (CElement* found = FindDTE2Element(child, name))
            return found;
    }
    return nullptr;
}


void SetDTE2Opacity(CElement* element, float opacity)
{
    if (auto* image = dynamic_cast<CImElement*>(element))
        image->SetImOpacity(opacity, true);
}

void SetDTE2Text(CElement* element, const char* text)
{
    if (auto* field = dynamic_cast<CTxElement*>(element))
        CUIHostCanvas::SetTxLocalString(field, text, true, 0);
}

// Items count from 1, so item 1 reads entry 0. Zero, negative and too large numbers give an empty
// string, never null, which lets the 0 from TrackDTE2Menu be passed straight in.
const char* DTE2MenuItemName(CMenu* menu, int32_t item)
{
    if (!menu || item < 1 || uint32_t(item) > menu->Used())
        return "";
    const CMenuItem* entry = menu->GetEntry(uint32_t(item - 1));
    return entry && entry->Name() ? entry->Name() : "";
}

int32_t TrackDTE2Menu(CMenu& menu, const C2iVector& point)
{
    intptr_t chosen = 0;
    uint32_t number = 0;
    bool inSub = false;
    if (!menu.TrackPopup(point, HWND(0), &chosen, &number, &inSub, true) || chosen == 0)
        return 0;
    // The chosen item's number: its place among the items, separators counted.
    const uint32_t index = menu.Index(int32_t(chosen));
    // If the menu gives no index for the chosen item, the number reported by the popup is used
    // instead.
    return int32_t(index ? index : number);
}

bool CDTE2Input::TrackMouseDown(C2iVector& at)
{
    CPlatform* appl = CPlatform::Appl();
    // Without a platform object the answer is false, which ends the polling loops that wait for
    // the button's release.
    return appl && appl->TrackMouseDown(at);
}

bool CDTE2Input::ButtonStillDown()
{
    CPlatform* appl = CPlatform::Appl();
    return appl && appl->ButtonStillDown();
}

CiRect CDTE2Input::Desktop()
{
    CPlatform* appl = CPlatform::Appl();
    return appl ? appl->FulcrumDesktop() : CiRect();
}

void CDTE2Input::DelayTicks(uint32_t ticks)
{
    CTimer timer;
    timer.DelayTicks(ticks);
}

void CDTE2Input::SetCursor(int32_t identity)
{
    // Identity 0 stands for the arrow, so elements with no cursor in their user data show the
    // arrow when hovered.
    if (identity != 0)
        CCursor::SetCursor(identity);
    else
        CCursor::SetCursor(CCursor::kArrow);
}

// Replaces the object behind the procedures' polling, delays and cursor changes. Only the pointer
// is kept, so the object must outlive its use; null returns to the platform input.
void SetDTE2Input(CDTE2Input* input)
{
    gDTE2Input = input ? input : &gDTE2PlatformInput;
}

CElement* DTE2HoveredElement()
{
    return gDTE2Hovered;
}

void SetDTE2HoveredElement(CElement* element)
{
    gDTE2Hovered = element;
}

// Drags a panel until the button is released, moving it as the pointer moves. A press that fails
// the opacity test leaves hit alone, and no notification is sent in either case.
int32_t PanelDragPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, image->ImOpacityTest()))
        return 0;
    hit = element;
    const C2iVector size = element->Location().Diagonal();
    const CiRect desktop = gDTE2Input->Desktop();
    C2iVector last(0, 0);
    C2iVector at = event.PointerLoc();
    while (gDTE2Input->TrackMouseDown(at)) {
        const CElement* parent = element->Parent();
        // SetLocation_d is given a rectangle built from this point, so the pointer is first
        // converted to the parent's coordinates.
        const C2iVector q = parent ? parent->FulcrumDesktopToLocal(at) : at;
        if (q == last)
            continue;
        CiRect r;
        // Subtracting the press point keeps the grabbed spot under the pointer: pressed at (10, 5)
        // with the pointer at (200, 100), the panel's corner goes to (190, 95).
        r.left = q.x - point.x;
        r.top = q.y - point.y;
        if (r.left < desktop.left)
            r.left = desktop.left;
        if (r.top < desktop.top)
            r.top = desktop.top;
        // The size stays fixed, so the far edges are held by moving the near ones: a 300 wide
        // panel at left 900 on a desktop ending at 1024 is put at 724.
        if (r.left + size.x > desktop.right)
            r.left = desktop.right - size.x;
        if (r.top + size.y > desktop.bottom)
            r.top = desktop.bottom - size.y;
        r.right = r.left + size.x;
        r.bottom = r.top + size.y;
        element->SetLocation_d(0, r, true);
        last = q;
    }
    return 0;
}

int32_t ToggleOpacityPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    // Only exactly 1 switches off; any other value, such as 0.5, switches to 1.
    image->SetImOpacity(image->ImOpacity() == 1.0f ? 0.0f : 1.0f, true);
    // Waits for release so that the notification comes after the click has ended. The pointer's
    // position at release does not matter, unlike in TrackedButtonPress.
    while (gDTE2Input->ButtonStillDown()) {
    }
    hit = element;
    return DTE2Notify(element, event.PointerLoc(), point);
}

// Works as a push button: the pressed image follows the pointer in and out while the button is
// held, and the notification is sent only if release happens inside.
int32_t TrackedButtonPress(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    hit = element;
    const float saved = image->ImOpacity();
    // An element already at full opacity claims the hit but neither flashes nor notifies.
    if (saved == 1.0f)
        return 0;
    const uint32_t n = DTE2ImageIndex(image);
    image->SetImOpacity(1.0f, false);
    DTE2ShowImage(image, n + 1, true);
    gDTE2Input->DelayTicks(kDTE2PressTicks);
    const CiRect& location = element->Location();
    const int32_t width = location.Width(), height = location.Height();
    // Starts as inside, so a click released before any polling still notifies.
    bool inside = true;
    C2iVector at = event.PointerLoc();
    while (gDTE2Input->TrackMouseDown(at)) {
        const C2iVector q = element->FulcrumDesktopToLocal(at);
        // Both edges are excluded here, while the hover test includes the upper ones: at width 40,
        // x from 1 to 39 is inside, and 0 and 40 are outside.
        if (q.x > 0 && q.x < width && q.y > 0 && q.y < height) {
            if (!inside) {
                DTE2ShowImage(image, n + 1, true);
                inside = true;
            }
        } else if (inside) {
            DTE2ShowImage(image, n, true);
            inside = false;
        }
    }
    DTE2ShowImage(image, n, false);
    // The look is restored before the notification, so the receiver finds the element at its
    // resting image and opacity.
    image->SetImOpacity(saved, true);
    if (!inside)
        return 0;
    return DTE2Notify(element, at, point);
}

int32_t HoverHighlight(CElement* element, const C2iVector& point)
{
    return DTE2Hover(element, point, false);
}

int32_t InsetHoverHighlight(CElement* element, const C2iVector& point)
{
    return DTE2Hover(element, point, true);
}

int32_t ReturnKeyFlash(CElement* element, CElement*& hit, CPlatformData& event)
{
    return DTE2KeyFlash(element, hit, (event.Message0() & 0xFF) == kDTE2KeyReturn);
}

int32_t CancelKeyFlash(CElement* element, CElement*& hit, CPlatformData& event)
{
    const uint32_t key = uint32_t(event.Message0() & 0xFF);
    // Escape matches alone; the period key matches only with the command key held.
    return DTE2KeyFlash(element, hit, key == kDTE2KeyEscape || (key == kDTE2KeyPeriod && event.CommandWasDown()));
}

// Returns how many of the listed elements were found and bound. Names absent from the tree are
// skipped, so one table can serve trees holding only some of them, and a null root gives 0.
int32_t InstallDTE2ElementProcs(CElement* root, int32_t (*hoverCursor)(CElement*, const C2iVector&))
{
    using TButton = CElement::TButtonProc;
    using THover = CElement::THeartbeatProc;
    using TKey = CElement::TKeyProc;
    // A null hover or key leaves the element's present handler and wanted flags for it untouched;
    // press is set in every row.
    struct SBinding {
        const char* name;
        TButton press;
        THover hover;
        TKey key;
    };
    const TButton notify = &CUIHostCanvas::DefLocalNotifyButton;
    const TButton imageButton = &CUIHostCanvas::DefIxImButton;
    const SBinding bindings[] = {
        {"filter background", &PanelDragPress, hoverCursor, nullptr},
        {"noise background", &PanelDragPress, hoverCursor, nullptr},
        {"phase background", &PanelDragPress, hoverCursor, nullptr},
        {"nedit background", &PanelDragPress, hoverCursor, nullptr},
        {"ok", &TrackedButtonPress, &HoverHighlight, &ReturnKeyFlash},
        {"cancel", &TrackedButtonPress, &HoverHighlight, &CancelKeyFlash},
        {"noise rock", &TrackedButtonPress, &HoverHighlight, nullptr},
        {"filter rock", &TrackedButtonPress, &HoverHighlight, nullptr},
        {"phase rock", &TrackedButtonPress, &HoverHighlight, nullptr},
        {"noise edit", &TrackedButtonPress, &HoverHighlight, nullptr},
        {"phase edit", &TrackedButtonPress, &HoverHighlight, nullptr},
        {"add texture", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c0 random", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c1 random", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c2 random", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c3 random", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c1 color", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c2 color", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c3 color", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c1 alpha", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c2 alpha", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c3 alpha", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c1 bump", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c2 bump", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c3 bump", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c1 reset", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c2 reset", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c3 reset", &ToggleOpacityPress, hoverCursor, nullptr},
        {"c0 color mode", notify, &HoverHighlight, nullptr},
        {"c1 color mode", notify, &HoverHighlight, nullptr},
        {"c2 color mode", notify, &HoverHighlight, nullptr},
        {"c3 color mode", notify, &HoverHighlight, nullptr},
        {"sphere preview", notify, &HoverHighlight, nullptr},
        {"cube preview", notify, &HoverHighlight, nullptr},
        {"flat preview", notify, &HoverHighlight, nullptr},
        {"nedit ok", imageButton, &InsetHoverHighlight, &CUIHostCanvas::DefIxImOKKey},
        {"nedit cancel", imageButton, &InsetHoverHighlight, &CUIHostCanvas::DefIxImCancelKey},
        {"nedit reset", imageButton, &InsetHoverHighlight, nullptr},
    };
    // Elements whose presses are the editor's own keep them: only their hover is bound here.
    const char* const ownPresses[] = {
        "noise left arrow", "noise right arrow", "phase left arrow", "phase right arrow", "nedit direction",
        "nedit freq",       "nedit X left",      "nedit Y left",     "nedit Z left",      "nedit XY left",
        "nedit YZ left",    "nedit X right",     "nedit Y right",    "nedit Z right",     "nedit XY right",
        "nedit YZ right",
    };
    int32_t bound = 0;
    // The flag is set on the element and on every ancestor up to the top of the tree, which can
    // lie above the given root.
    auto wantHeartbeat = [](CElement* e) {
        for (; e; e = e->Parent())
            e->SetWanted(CElement::kWantsHeartbeat, true);
    };
    for (const SBinding& b : bindings) {
        CElement* e = FindDTE2Element(root, b.name);
        if (!e)
            continue;
        e->SetButton(b.press);
        if (b.hover) {
            e->SetHeartbeat(b.hover);
            wantHeartbeat(e);
        }
        if (b.key) {
            e->SetKey(b.key);
            // Unlike the heartbeat flag, this one is set on the element alone.
            e->SetWanted(CElement::kWantsKey, true);
        }
        ++bound;
    }
    for (const char* name : ownPresses)
        if (CElement* e = FindDTE2Element(root, name)) {
            e->SetHeartbeat(&InsetHoverHighlight);
            wantHeartbeat(e);
            ++bound;
        }
    return bound;
}
