/*
 * Runs the edit palette: a canvas of picture pads, tabs, align buttons and option menus that acts
 * on the current document window. SetupDialog loads the layout and binds static button and pointer
 * procedures to its elements; from then on a subscribed heartbeat walks the element tree, lights
 * what lies under the pointer and announces help. Presses either drag the selection's bounds
 * directly or send a message, which DispatchUIMessage turns into a conversion, an alignment or a
 * menu. The static procedures share one hover record and find their palette through a global
 * pointer or the element's host window. SetupDialog must succeed before the element pointers are
 * of use.
 */
#include "quarn/palettes/EditPalette.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/HostWindowOf.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/UINotices.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/palettes/PaletteHover.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// The palette constructed last; the drag procedures are static and reach their instance through
// it. Its destructor clears it, but not when a newer palette has taken its place.
CEditPalette* gEditPalette = nullptr;

// Result of a pointer or button procedure that dealt with the event itself. Heartbeat treats it
// like 0 and does not pass it on to the application.
constexpr int32_t kEditHandled = 26;
constexpr int32_t kEditEnterLevel = 350;
// The object-information reasons: a change, and one while the drag goes on.
constexpr int32_t kEditInfoReason = 4;
constexpr int32_t kEditInfoDuringDrag = int32_t(0x80000004u);

// Packs a four-letter literal into one integer, first letter in the top byte, to compare with menu
// item codes: "anch" becomes 0x616E6368. The array bound of 5 counts the terminator, so a literal
// of another length does not compile.
constexpr uint32_t EditCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The order is a contract: AlignCode returns the position plus one and that number goes straight
// to Align. Moving an entry changes which alignment a button performs.
constexpr const char* kEditAlignNames[10] = {"align x left",  "align x center", "align x right", "align y bottom",
                                             "align y center", "align y top",   "align z front", "align z center",
                                             "align z back",  "align all"};

CImElement* EditImage(CElement* element)
{
    return dynamic_cast<CImElement*>(element);
}

// Takes a point in the element's own coordinates, so the location serves for its size alone. The
// right and bottom edges are outside: with a width of 20, x may run from 0 to 19.
bool EditInside(CElement* element, const C2iVector& point)
{
    const CiRect r = element->Location();
    return point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
}

// Differs from EditInside by also leaving out row 0 and column 0. EditButton uses it to decide
// whether a release still counts as a click.
bool EditStrictlyInside(CElement* element, const C2iVector& point)
{
    const CiRect r = element->Location();
    return point.x > 0 && point.y > 0 && point.x < r.Width() && point.y < r.Height();
}

// The mode picture n of the element, shown and kept as the list's current entry.
void EditSelectImage(CImElement* image, uint32_t n)
{
    // The index written below is the state itself, not a copy: RandomizeMode reads it back, so the
    // picture and the index have to change together.
    if (!image || !image->IxImage())
        return;
    PaletteShowImage(image, n, true);
    image->IxImage()->SetIndex(n);
}

void EditInvalidate(CElement* element)
{
    if (element)
        element->Invalidated(true);
}

// Zero or a negative number gives the arrow, so callers can pass 0 for "no special cursor" or hand
// over an unset user datum.
void EditCursor(int32_t cursor)
{
    CCursor::SetCursor(cursor > 0 ? cursor : int32_t(CCursor::kArrow), true);
}

void EditWaitTicks(uint32_t ticks)
{
    const uint32_t start = CTimer::Ticks();
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFF to 1 it is 2.
    // Comparing with start + ticks would fail there.
    while (CTimer::Ticks() - start < ticks)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int32_t EditNotify(CElement* element, CUIMessage::EMsgFlag flags, const C2iVector& xy0 = C2iVector(0, 0))
{
    CUIMessage message(CUIMessage::kUIMsgNotify, element, xy0, C2iVector(0, 0), flags);
    return element->Notification(message, element);
}

// The document window's views drawn again, and the palettes told when they follow drags.
void EditRedraw(CDocWindow& doc, int32_t reason, bool always)
{
    // Invalidation has to come first, since the update is what brings the views up to date. The
    // palettes are told last, once the views show the final state.
    doc.InvalidateViews(false, true);
    doc.UpdateViews();
    if (always || doc.ShouldUpdateObjectInfo())
        doc.NotifyObjectInfoChanged(reason, false);
}

// Gives the bounds object of the selection, building the document's manipulators on first need. A
// null result covers both no document and a failed build, so callers need one test.
CBoundsManipObj* EditBounds(CDocWindow* doc)
{
    if (!doc)
        return nullptr;
    if (!doc->BoundsManipulation() && doc->BuildManipulators() != kNoErr)
        return nullptr;
    return doc->BoundsManipulation();
}

// Loads a menu resource and hands its ownership to the caller. Null comes back together with a
// reason in err; a load that reports success without a menu is turned into kErrNotFound, so a null
// menu never goes with kNoErr.
std::unique_ptr<CMenu> EditMenu(CEditPalette& palette, int32_t identity, int32_t& err)
{
    CMenu* menu = nullptr;
    err = palette.ResEnv() ? CMenu::GetResMenu(palette.ResEnv(), identity, menu, palette.DestWindow())
                           : int32_t(kErrInvalidParameter);
    if (err == kNoErr && !menu)
        err = kErrNotFound;
    return std::unique_ptr<CMenu>(err == kNoErr ? menu : nullptr);
}

// Gives each descendant, at any depth, the plain button behaviour; the parent itself is left
// alone. SetupDialog runs this first and then overrides single elements, so calling it later would
// undo those special bindings.
void EditBindAll(CElement* parent)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return;
    for (uint32_t i = children->Used(); i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        child->SetButton(&CEditPalette::EditButton);
        child->SetHeartbeat(&CEditPalette::EditPointer);
        child->SetWanted(CElement::kWantsButton, true);
        EditBindAll(child);
    }
}

} // namespace

// One record for the whole class, as the static pointer procedures have no instance to keep it in.
// It can therefore name an element of another edit palette, which is why users compare the
// element's root with their own before touching it.
CEditPalette::SHover& CEditPalette::Hover()
{
    static SHover hover;
    return hover;
}

CEditPalette::CEditPalette(CUICmFunction* commands, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u)), appl_(appl)
{
    gEditPalette = this;
    conversion_.placement = 1;
}

CEditPalette::~CEditPalette()
{
    // The subscription holds this object's address as its identity. It has to go before the object
    // does, or the next beat would call into freed memory.
    if (subscribed_)
        if (CAppl* appl = appl_)
            appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    SHover& hover = Hover();
    // The hover record outlives the palette, so a pointer into this element tree must not stay in
    // it. An element under another root is left as it is.
    if (hover.element && HoElement() && hover.element->Root() == HoElement())
        hover.element = nullptr;
    PaletteRestoreAll(HoElement());
    if (gEditPalette == this)
        gEditPalette = nullptr;
}

CEditPalette* CEditPalette::Get()
{
    return gEditPalette;
}

// Finds the application through the window that hosts the element, so it works for whichever
// palette the element belongs to, without the global pointer. Null when the element has no such
// host.
CAppl* CEditPalette::ApplOf(CElement* element)
{
    CEditPalette* palette = HostWindowOf<CEditPalette>(element);
    return palette ? palette->appl_ : nullptr;
}

// Asks the palette manager anew at each call, because the current document can change between
// messages. Callers must expect null.
CDocWindow* CEditPalette::Doc_() const
{
    CPaletteManager* manager = GetPaletteManager();
    return manager ? manager->DocWindow() : nullptr;
}

CElement* CEditPalette::Find_(const char* name) const
{
    CElement* found = nullptr;
    return HoElement() && HoElement()->FindByPathName(name, found) == kNoErr ? found : nullptr;
}

// Loads the layout, then binds in two passes: general behaviour for the whole tree, followed by
// the exceptions by name. A name the layout lacks is skipped, while a missing environment, root or
// heartbeat subscription makes the setup fail.
int32_t CEditPalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    root->SetWanted(CElement::kWantsButton, true);
    EditBindAll(root);
    // Replaces both procedures of a named element and returns it, or null when it is not found.
    // Passing null procedures takes away what the general pass has set.
    const auto bind = [this](const char* name, TButtonProc button, THeartbeatProc pointer) {
        CElement* found = Find_(name);
        if (found) {
            found->SetButton(button);
            found->SetHeartbeat(pointer);
        }
        return found;
    };
    for (const char* name : {"create text", "sky&fog text"})
        if (CImElement* tab = EditImage(bind(name, &CEditPalette::TabTextButton, &CEditPalette::TabTextPointer)))
            tab->SetImOpacity(0.0f, false);
    // A tab's label covers the whole tab: a press on it is the tab's.
    for (const char* name : {"create text|create text label", "edit text|edit text label",
                             "sky&fog text|sky&fog text label", "talk text|talk text label"})
        bind(name, nullptr, nullptr);
    for (const char* name : {"create plopup", "edit plopup", "sky&fog plopup"})
        bind(name, &CEditPalette::PlopupButton, &CEditPalette::PlopupPointer);
    // This palette's own tab needs no press or hover behaviour here, so the general binding is
    // removed from it.
    bind("edit text", nullptr, nullptr);
    if (CElement* talk = bind("talk text", &CEditPalette::TabTextButton, &CEditPalette::TabTextPointer)) {
        if (CImElement* image = EditImage(talk))
            image->SetImOpacity(0.0f, false);
        talk->Hide(false);
    }
    // The resize drag is the document window's tool: its button is bound with the tools.
    resize_ = Find_("resize");
    // The pointer procedure alone is replaced, so the pad lights its zones like the other two.
    if (resize_)
        resize_->SetHeartbeat(&CEditPalette::ResizePointer);
    rotate_ = bind("rotate", &CEditPalette::RotateButton, &CEditPalette::RotatePointer);
    reposition_ = bind("reposition", &CEditPalette::RepositionButton, &CEditPalette::RepositionPointer);
    // The pads take presses on every zone, whatever the alpha of their picture.
    for (CElement* pad : {resize_, rotate_, reposition_})
        if (CImElement* image = EditImage(pad))
            image->SetImOpacityTest(1);
    if (CElement* align = Find_("align"); align && align->Descendency()) {
        // The group is a mere container: without procedures of its own it does not act as a button
        // around the buttons it holds.
        align->SetButton(nullptr);
        align->SetHeartbeat(nullptr);
        CElSystem* buttons = align->Descendency();
        for (uint32_t i = 0; i < buttons->Used(); ++i) {
            CElement* button = nullptr;
            if (buttons->Element(i, button) != kNoErr || !button || !button->Name())
                continue;
            // Seven characters are enough to tell the axis: "align x left" and "align x center"
            // both give "align x". "align all" gives "align a", matches none and gets 0, the
            // arrow.
            const std::string prefix = std::string(button->Name()).substr(0, 7);
            const int32_t cursor = prefix == "align x" ? kAlignCursorX
                                   : prefix == "align y" ? kAlignCursorY
                                   : prefix == "align z" ? kAlignCursorZ
                                                         : 0;
            // EditPointer reads this datum on entry to set the cursor, and on leaving to decide
            // whether the arrow must be put back.
            button->SetUserData1(cursor);
        }
    }
    randomize_ = bind("randomize", &CEditPalette::RandomizeButton, &CEditPalette::RandomizePointer);
    if (CImElement* image = EditImage(randomize_))
        image->SetImOpacityTest(1);
    randomizeControl_ = Find_("randomize control");
    bind("convert object", &CEditPalette::ConvertButton, &CEditPalette::EditPointer);
    for (const char* name : {"materials options", "resize options", "rotate options", "reposition options",
                             "align options", "randomize options"})
        bind(name, &CEditPalette::OptionsButton, &CEditPalette::EditPointer);
    if (CAppl* appl = appl_) {
        // Removing first keeps a repeated setup from leaving two subscriptions under the same
        // identity. Without an application the setup still succeeds, but no heartbeat arrives.
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        subscribed_ = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &CEditPalette::HeartbeatProc_);
        if (!subscribed_)
            return kErrFailedCreation;
    }
    RenderHElemArea();
    return kNoErr;
}

// ---- Zones -------------------------------------------------------------------------------------------

int32_t CEditPalette::HitZone(CElement* element, const C2iVector& point)
{
    CImElement* pad = EditImage(element);
    CIxImage* list = pad ? pad->IxImage() : nullptr;
    // Zones are read from picture 0 whatever picture is being shown, so lighting a zone cannot
    // change the hit test. An element without a list falls back to its single image.
    CImage* image = list && list->Entries() > 0 ? list->Image(0) : (pad ? pad->Image() : nullptr);
    if (!image || !image->IsValid())
        return 0;
    if (point.x < 0 || point.y < 0 || point.x >= int32_t(image->UnitsPerRow()) || point.y >= int32_t(image->TotalRows()))
        return 0;
    CImNavigator pixels(image, nullptr, false, false);
    if (!pixels.IsValid())
        return 0;
    const int32_t alpha = int32_t(pixels.AtAbs(point.x, point.y)->Get() >> 24);
    // The alpha byte of the pixel is the zone number. Fully transparent (0) and fully opaque (255)
    // pixels both mean no zone, which leaves 1 to 254 for numbering: a pixel of 0x03FFFFFF is zone
    // 3.
    return alpha >= 1 && alpha <= 254 ? alpha : 0;
}

int32_t CEditPalette::RepositionCursor(int32_t zone)
{
    return zone == 1 || zone == 2 ? kAlignCursorX : zone == 3 || zone == 4 ? kAlignCursorY
                                                : zone == 5 || zone == 6 ? kAlignCursorZ
                                                                         : 0;
}

// Zone 0 is empty space and gets the arrow through 0. The -1 for numbers above 3 is a different
// answer: it makes EditPadPointer stop and leave the pad as it is.
int32_t CEditPalette::RotateCursor(int32_t zone)
{
    switch (zone) {
    case 0: return 0;
    case 1: return kAlignCursorY;
    case 2: return kAlignCursorX;
    case 3: return kAlignCursorZ;
    default: return -1;
    }
}

// Returns the cursor and may also rewrite the zone, which the caller then uses as picture number.
// The cursor is chosen first, from the original zone: zone 5 gives 5 / 2 = 2, the z cursor, and
// with option down the zone becomes 2 + 14 = 16. Zones 4 and 5 thus share one picture. Zone 1
// keeps its number.
int32_t CEditPalette::ResizeCursor(int32_t& zone, bool option)
{
    int32_t cursor = 0;
    if (zone > 0 && zone < 8) {
        static constexpr int32_t kByHalf[4] = {kResizeCursor, kAlignCursorX, kAlignCursorZ, kAlignCursorY};
        cursor = kByHalf[zone / 2];
    }
    if (option && zone > 1)
        zone = zone / 2 + 14;
    return cursor;
}

// Two neighbouring zones share an axis: 1 and 2 give 0, 3 and 4 give 1, 5 and 6 give 2. Since 0 is
// a real axis here, no axis is -1, unlike in RotateAxis.
int32_t CEditPalette::RepositionAxis(int32_t zone)
{
    return zone >= 1 && zone <= 6 ? (zone - 1) / 2 : -1;
}

// Here 0 means no axis and the sign is part of the value, so callers must test for 0 and not for a
// negative number.
int32_t CEditPalette::RotateAxis(int32_t zone)
{
    return zone == 1 ? 2 : zone == 2 ? -1 : zone == 3 ? -3 : 0;
}

// Turns a pointer movement of d pixels into this pass's step and the running total. The two totals
// belong to the caller and must live through the whole drag, starting at zero.
void CEditPalette::RotateStep(int32_t d, bool shift, bool option, int32_t& pixelTotal, float& total, float& step)
{
    if (shift) {
        // With shift the turn moves in quarter turns, one per 64 pixels. From 60 pixels, a
        // movement of 10 gives 70: the quotient goes from 0 to 1, so total is one quarter turn and
        // step is one too. The next 10 pixels stay within the same quotient and give a step of 0.
        const int32_t before = pixelTotal / 64;
        pixelTotal += d;
        const int32_t n = pixelTotal / 64;
        total = float(n) * kQuarterTurn;
        step = n != before ? (d > 0 ? kQuarterTurn : -kQuarterTurn) : 0.0f;
        return;
    }
    // Free turning is proportional: 10 pixels add 0.0872664, or 0.0084533 with option held for
    // fine work.
    step = float(d) * (option ? 0.00084533f : 0.00872664f);
    total += step;
}

// Gives the 1-based position in the name table, so 0 is free to mean that the name is no
// alignment. "align x left" gives 1 and "align all" gives 10.
int32_t CEditPalette::AlignCode(const char* name)
{
    for (int32_t i = 0; i < 10; ++i)
        if (UINameIs(name, kEditAlignNames[i]))
            return i + 1;
    return 0;
}

// The mode is not stored apart: it is the current entry of the pad's picture list. A missing pad
// or list, or a negative index, counts as mode 0.
int32_t CEditPalette::RandomizeMode() const
{
    CImElement* image = EditImage(randomize_);
    return image && image->IxImage() ? std::max(image->IxImage()->Index(), 0) : 0;
}

// ---- Pulse and pointer procedures ------------------------------------------------------------------

void CEditPalette::PulseImage(CElement* element, uint32_t index)
{
    PalettePulse(Hover(), element, index);
}

int32_t CEditPalette::EditPointer(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    SHover& hover = Hover();
    if (EditInside(element, point)) {
        if (hover.element != element) {
            PaletteEnter(hover, element);
            // Level and step are set after PaletteEnter has taken the element as hovered, and
            // before the first pulse that runs with them.
            hover.level = kEditEnterLevel;
            hover.step = -20;
            PulseImage(element, 1);
            // User datum 0 is the zone that Heartbeat reads for the help text. A plain button has
            // no zones, so a stale value must not remain.
            element->SetUserData0(0);
            EditCursor(int32_t(element->UserData1()));
        } else if (hover.PulseDue()) {
            PulseImage(element, 1);
        }
        return kEditHandled;
    }
    if (hover.element == element) {
        PaletteLeave(hover, element);
        // The cursor is reset just for elements that had set one of their own.
        if (element->UserData1() != 0)
            EditCursor(0);
    }
    return 0;
}

namespace {

// The pads' pointer walk: the zone under the pointer lit, its cursor shown, its pulse after a
// while; the zone kept in user datum 0.
enum EEditPad { kEditPadReposition, kEditPadRotate, kEditPadResize };

// Shared by the three pads. User datum 0 remembers the zone lit on the previous beat, and
// comparing it with the zone now under the pointer tells a change from a rest. The pads differ in
// how a zone maps to a cursor and in the result, which is 0 for the resize pad.
int32_t EditPadPointer(CElement* element, const C2iVector& point, EEditPad pad)
{
    if (!element)
        return 0;
    CEditPalette::SHover& hover = CEditPalette::Hover();
    const int32_t handled = pad == kEditPadResize ? 0 : kEditHandled;
    if (!EditInside(element, point)) {
        if (hover.element == element) {
            element->SetUserData0(0);
            PaletteShowImage(element, 0, true);
            PaletteLeave(hover, element);
            EditCursor(0);
        }
        return 0;
    }
    int32_t zone = CEditPalette::HitZone(element, point);
    if (hover.element != element) {
        PaletteEnter(hover, element);
        PaletteShowImage(element, uint32_t(zone), true);
        PaletteShowImage(element, 0, false);
        // With the datum at 0, a pointer that enters straight onto a zone is seen below as a zone
        // change and lights it in the same pass.
        element->SetUserData0(0);
        EditCursor(0);
    }
    CAppl* appl = CEditPalette::ApplOf(element);
    int32_t cursor = 0;
    if (pad == kEditPadReposition) {
        cursor = CEditPalette::RepositionCursor(zone);
    } else if (pad == kEditPadRotate) {
        cursor = CEditPalette::RotateCursor(zone);
        if (cursor < 0)
            return kEditHandled;
    } else {
        // This may replace the zone, so it has to run before the comparison below. Pressing or
        // releasing option over a still pointer then counts as a new zone and swaps the picture.
        cursor = CEditPalette::ResizeCursor(zone, appl && appl->OptionDown());
    }
    EditCursor(cursor);
    if (zone != int32_t(element->UserData0())) {
        hover.hover.RememberTicks();
        PaletteShowImage(element, uint32_t(zone), true);
        PaletteShowImage(element, 0, false);
        if (zone == 0) {
            EditCursor(0);
            // Moving off the zones while still inside the pad ends the hover, so Heartbeat
            // withdraws the help and the next beat enters the pad afresh.
            hover.element = nullptr;
            EditInvalidate(element);
            element->SetUserData0(0);
            return handled;
        }
    } else if (zone == 0) {
        element->SetUserData0(0);
        return handled;
    } else if (hover.PulseDue()) {
        CEditPalette::PulseImage(element, uint32_t(zone));
    }
    element->SetUserData0(zone);
    return handled;
}

} // namespace

int32_t CEditPalette::RepositionPointer(CElement* element, const C2iVector& point)
{
    return EditPadPointer(element, point, kEditPadReposition);
}

int32_t CEditPalette::RotatePointer(CElement* element, const C2iVector& point)
{
    return EditPadPointer(element, point, kEditPadRotate);
}

int32_t CEditPalette::ResizePointer(CElement* element, const C2iVector& point)
{
    return EditPadPointer(element, point, kEditPadResize);
}

// Sets the cursor and leaves the pictures alone, because the picture on show is the chosen mode.
// The drag cursor appears just over pixels that RandomizeButton would accept.
int32_t CEditPalette::RandomizePointer(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    SHover& hover = Hover();
    if (!EditInside(element, point)) {
        PaletteLeave(hover, element);
        return 0;
    }
    if (hover.element != element) {
        PaletteEnter(hover, element);
        EditCursor(0);
    }
    EditCursor(HitZone(element, point) != 0 ? kDragCursor : 0);
    return kEditHandled;
}

int32_t CEditPalette::TabTextPointer(CElement* element, const C2iVector& point)
{
    return PaletteTabTextPointer(Hover(), element, point);
}

int32_t CEditPalette::PlopupPointer(CElement* element, const C2iVector& point)
{
    return PalettePlopupPointer(Hover(), element, point);
}

// ---- Button procedures -------------------------------------------------------------------------------

int32_t CEditPalette::EditButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CAppl* appl = ApplOf(element);
    if (!element || !appl)
        return 0;
    PaletteShowImage(element, 1, true);
    // Keeps the pressed picture up for at least two ticks, so that a very quick click can still be
    // seen.
    EditWaitTicks(2);
    bool inside = true;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        // The location is in the parent's coordinates, so the pointer is brought there first and
        // the element's origin is then taken off. An element without a parent uses desktop
        // coordinates as they are.
        const C2iVector local = element->Parent() ? element->Parent()->FulcrumDesktopToLocal(at) : at;
        const CiRect r = element->Location();
        const bool now = EditStrictlyInside(element, C2iVector(local.x - r.left, local.y - r.top));
        if (now != inside) {
            inside = now;
            PaletteShowImage(element, inside ? 1 : 0, true);
        }
    }
    Hover().ResetPulse();
    PaletteShowImage(element, 0, true);
    hit = element;
    // Letting go outside cancels the click: nothing is sent and the result is 0, although the
    // element is still reported as hit.
    return inside ? EditNotify(element, CUIMessage::kMsgGlobal) : 0;
}

int32_t CEditPalette::TabTextButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    if (CAppl* appl = ApplOf(element)) {
        C2iVector at;
        // Waits for the release and ignores where it happens, so a tab press cannot be cancelled
        // by moving away.
        while (appl->TrackMouseDown(at)) {
        }
    }
    hit = element;
    return EditNotify(element, CUIMessage::kMsgGlobal);
}

int32_t CEditPalette::PlopupButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return PalettePlopupButton(element, hit);
}

int32_t CEditPalette::OptionsButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    const CiRect r = element->Location();
    // The press point goes from element to parent to desktop. It travels as the message's first
    // point, which DispatchUIMessage takes as the place to open the menu.
    const C2iVector inParent(r.left + point.x, r.top + point.y);
    const C2iVector desktop = element->Parent() ? element->Parent()->LocalToFulcrumDesktop(inParent) : inParent;
    return EditNotify(element, CUIMessage::EMsgFlag(0), desktop);
}

// Moves the selection along the axis of the pressed zone for as long as the button is held. The
// drag is one edit between BeginEdit and EndEdit, and the first error is the one returned.
int32_t CEditPalette::RepositionButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CEditPalette* palette = Get();
    CAppl* appl = palette ? palette->appl_ : nullptr;
    const int32_t zone = HitZone(element, point);
    const int32_t axis = RepositionAxis(zone);
    if (axis < 0 || !palette || !appl)
        return 0;
    hit = element;
    CDocWindow* doc = palette->Doc_();
    CBoundsManipObj* bounds = EditBounds(doc);
    // Pictures 1 to 6 are the lit zones and 7 to 12 the pressed ones: zone 4 moves along axis 1
    // and shows picture 10.
    PaletteShowImage(element, uint32_t(zone + 6), true);
    EditCursor(kDragCursor);
    EditWaitTicks(2);
    // The checks come after the press feedback, so without a document or bounds the pad still
    // blinks, then returns to its rest picture and reports 0.
    if (!doc || !bounds) {
        PaletteShowImage(element, 0, true);
        EditCursor(0);
        return 0;
    }
    // From here on there is no early return: a failed BeginEdit merely skips the loop, and the
    // closing steps below still run to undo this state, the cursor and the hidden pointer.
    doc->SetInteractive(true);
    int32_t result = bounds->BeginEdit();
    const C2iVector start = appl->PointerLoc();
    bool hidden = false;
    C2iVector at;
    while (result == kNoErr && appl->TrackMouseDown(at)) {
        const int32_t dx = at.x - start.x;
        if (dx == 0)
            continue;
        // The pointer goes back to its start after each movement. Each dx is therefore the
        // movement since the last pass, and the drag does not stop at the edge of the screen.
        CCursor::SetPosition(start.x, start.y);
        // Hiding waits for the first real movement and happens once, so that the single
        // ShowPointer below balances it.
        if (!hidden) {
            appl->HidePointer();
            hidden = true;
        }
        const double amount = double(dx) * RepositionStep(appl->OptionDown());
        result = bounds->MoveBy(doc->Draw(), doc->Document().EditSpace(), axis, float(amount), false);
        doc->InvalidateViews(false, true);
        doc->UpdateViews();
        if (doc->ShouldUpdateObjectInfo())
            doc->NotifyObjectInfoChanged(kEditInfoDuringDrag, false);
    }
    // Runs even when the drag failed. Its own error is kept just when no earlier one exists.
    if (const int32_t err = bounds->EndEdit(); err != kNoErr && result == kNoErr)
        result = err;
    EditCursor(0);
    if (hidden)
        appl->ShowPointer();
    doc->SetInteractive(false);
    EditRedraw(*doc, kEditInfoReason, true);
    Hover().ResetPulse();
    PaletteShowImage(element, uint32_t(zone), true);
    PaletteShowImage(element, 0, false);
    // Forgetting the zone makes the next pointer pass see it as new and light it again if the
    // pointer is still there.
    element->SetUserData0(0);
    return result;
}

// Turns the selection while the button is held. It follows the same frame as RepositionButton,
// with two ways of reading the pointer: each movement turns by its own amount, or the distance
// from the start sets a speed.
int32_t CEditPalette::RotateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CEditPalette* palette = Get();
    CAppl* appl = palette ? palette->appl_ : nullptr;
    const int32_t zone = HitZone(element, point);
    const int32_t axis = RotateAxis(zone);
    if (axis == 0 || !palette || !appl)
        return 0;
    hit = element;
    CDocWindow* doc = palette->Doc_();
    CBoundsManipObj* bounds = EditBounds(doc);
    // Pictures 1 to 3 are the lit zones and 4 to 6 the pressed ones, so zone 2 shows picture 5.
    PaletteShowImage(element, uint32_t(zone + 3), true);
    EditCursor(kDragCursor);
    EditWaitTicks(2);
    if (!doc || !bounds) {
        PaletteShowImage(element, 0, true);
        EditCursor(0);
        return 0;
    }
    doc->SetInteractive(true);
    // Command (Control here) held at the press: the pointer's distance sets a turning rate.
    const bool joystick = appl->ControlDown();
    int32_t result = bounds->BeginEdit();
    float total = 0.0f;
    int32_t pixels = 0;
    const uint32_t flags = doc->DocumentFlags();
    const bool pending = (flags & CDocWindow::kObjectInfoDuringDrags) != 0;
    // The flag is taken off for the length of the drag and put back below if it was set before.
    doc->SetDocumentFlags(flags & ~CDocWindow::kObjectInfoDuringDrags);
    const C2iVector start = appl->PointerLoc();
    bool hidden = false;
    int32_t displacement = 0;
    C2iVector at = start;
    for (;;) {
        if (result != kNoErr)
            break;
        int32_t d = 0;
        if (joystick) {
            if (!appl->ButtonStillDown())
                break;
            at = appl->PointerLoc();
            // The pointer is returned to its start on each pass, so the distance has to be summed
            // here. After a movement of 5 pixels, d stays 5 on each later pass and the turn goes
            // on with the hand at rest; moving 5 back stops it.
            displacement += at.x - start.x;
            d = displacement;
        } else {
            if (!appl->TrackMouseDown(at))
                break;
            // Here the difference is this pass's movement alone, as the pointer was set back to
            // the start.
            d = at.x - start.x;
        }
        CCursor::SetPosition(start.x, start.y);
        if (d == 0)
            continue;
        float step = 0.0f;
        RotateStep(d, appl->ShiftDown(), appl->OptionDown(), pixels, total, step);
        if (!hidden) {
            appl->HidePointer();
            hidden = true;
        }
        // Receives both the turn since the press and the part added by this pass, as RotateStep
        // left them.
        result = bounds->RotateBy(doc->Draw(), doc->Document().EditSpace(), axis, total, step);
        doc->InvalidateViews(false, true);
        if (const int32_t err = doc->UpdateViews(); err != kNoErr && result == kNoErr)
            result = err;
        if (doc->ShouldUpdateObjectInfo())
            doc->NotifyObjectInfoChanged(kEditInfoDuringDrag, false);
        // In this mode the turn depends on the number of passes, so the pause sets its speed. The
        // other mode depends on movement and needs none.
        if (joystick)
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // The flags are read again instead of restoring the saved value, which keeps changes made to
    // other flags during the drag.
    if (pending)
        doc->SetDocumentFlags(doc->DocumentFlags() | CDocWindow::kObjectInfoDuringDrags);
    if (const int32_t err = bounds->EndEdit(); err != kNoErr && result == kNoErr)
        result = err;
    EditCursor(0);
    CCursor::SetPosition(start.x, start.y);
    if (hidden)
        appl->ShowPointer();
    doc->SetInteractive(false);
    EditRedraw(*doc, kEditInfoReason, true);
    Hover().ResetPulse();
    PaletteShowImage(element, uint32_t(zone), true);
    PaletteShowImage(element, 0, false);
    element->SetUserData0(0);
    return result;
}

// Steps through the modes by dragging sideways, or goes to the next one on a plain click. It
// changes the picture list's index and sends no message.
int32_t CEditPalette::RandomizeButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CImElement* image = EditImage(element);
    CAppl* appl = ApplOf(element);
    CIxImage* list = image ? image->IxImage() : nullptr;
    if (!list || !appl || HitZone(element, point) == 0)
        return 0;
    hit = element;
    EditCursor(kDragCursor);
    const int32_t last = int32_t(list->Entries()) - 1;
    int32_t reference = appl->PointerLoc().x;
    bool stepped = false;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        const int32_t index = std::max(list->Index(), 0);
        // More than 4 pixels make one step: from a reference of 100, x = 104 does nothing and x =
        // 105 steps on. The reference then moves to 105, so the next step needs the same distance
        // again.
        if (at.x < reference - 4) {
            if (index > 0)
                EditSelectImage(image, uint32_t(index - 1));
            reference = at.x;
            // Set even when the list is already at its end, so that a drag against the end is not
            // taken for a click and wrapped round below.
            stepped = true;
        } else if (at.x > reference + 4) {
            if (index < last)
                EditSelectImage(image, uint32_t(index + 1));
            reference = at.x;
            stepped = true;
        }
    }
    if (!stepped) {
        const int32_t index = std::max(list->Index(), 0);
        // A click goes round, while a drag stops at the ends: with four pictures, index 3 is
        // followed by 0.
        EditSelectImage(image, uint32_t(index >= last ? 0 : index + 1));
    }
    EditCursor(0);
    return kEditHandled;
}

// Opens a fly-out of conversion choices, shows the one under the pointer and sends its name on
// release. Releasing over no choice sends nothing and returns 0.
int32_t CEditPalette::ConvertButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CImElement* strip = EditImage(element);
    CAppl* appl = ApplOf(element);
    CIxImage* list = strip ? strip->IxImage() : nullptr;
    CImage* flyOut = list && list->Entries() > 2 ? list->Image(2) : nullptr;
    if (!strip || !appl)
        return 0;
    hit = element;
    const CiRect home = element->Location();
    // The fly-out grows from the element's top-right corner to the size of its strip picture.
    if (flyOut) {
        const int32_t w = int32_t(flyOut->UnitsPerRow()), h = int32_t(flyOut->TotalRows());
        // The rectangle is built as top, left, bottom, right. The right edge stays put and the
        // width grows leftwards: with the right edge at 100 and a picture 60 wide, left becomes
        // 40.
        element->SetLocation(CiRect(home.top, home.right - w, home.top + h, home.right), false);
        PaletteShowImage(strip, 2u, true);
    }
    CElSystem* children = element->Descendency();
    CElement* shown = nullptr;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        CElement* under = nullptr;
        const C2iVector local = element->FulcrumDesktopToLocal(at);
        // Searches from the last child down, so where two choices overlap, the later one in the
        // list wins. The edges count as inside on all four sides.
        for (uint32_t i = children ? children->Used() : 0; i-- > 0;) {
            CElement* child = nullptr;
            if (children->Element(i, child) != kNoErr || !child)
                continue;
            const CiRect r = child->Location();
            if (local.x >= r.left && local.x <= r.right && local.y >= r.top && local.y <= r.bottom) {
                under = child;
                break;
            }
        }
        if (under == shown)
            continue;
        // The old choice is hidden before the new one is shown, so at most one is visible at a
        // time.
        if (shown)
            shown->Hide(true);
        if (under)
            under->Show(true);
        shown = under;
    }
    int32_t result = 0;
    if (shown) {
        shown->Hide(true);
        // The child's name is the conversion and "convert object" the class, by which
        // DispatchUIMessage recognises it.
        CUIMessage message(CUIMessage::kUIMsgNotify, shown->Name(), "convert object", kLayout, CUIMessage::EMsgFlag(0));
        result = element->Notification(message, element);
    }
    Hover().ResetPulse();
    // Taken before the element shrinks back: the parent has to redraw the larger area that the
    // fly-out covered.
    const CiRect grown = element->Location();
    element->SetLocation(home, false);
    PaletteShowImage(strip, 1u, false);
    if (CElement* parent = element->Parent())
        parent->Invalidated(grown, true);
    PaletteShowImage(strip, 0u, false);
    element->Invalidated(true);
    return result;
}

// ---- Messages and menus ---------------------------------------------------------------------------

int32_t CEditPalette::Send_(const char* name, const char* group, intptr_t par2)
{
    // Sends a message from the root element on behalf of a menu choice, with par2 carrying the
    // item's code or number. Without a root it returns kErrNotFound.
    CHoElement* root = HoElement();
    if (!root)
        return kErrNotFound;
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, group, CUIMessage::kMsgGlobal);
    message.SetPar2(par2);
    return root->Notification(message, root);
}

int32_t CEditPalette::ConvertCommand(const char* name)
{
    CDocWindow* doc = Doc_();
    if (!doc || !name)
        return kNoErr;
    CDocWindowCommandHost host(*doc);
    CAppl* appl = appl_;
    // Decided at each call from the option key, so an earlier conversion's placement does not
    // carry over. The rest of conversion_ is kept between calls.
    conversion_.placement = appl && appl->OptionDown() ? 0 : 1;
    return ConvertSelection(host, conversion_, name);
}

// Sorts messages by a fixed order of tests: showing the palette, visibility, conversion,
// alignment, then the option menus. What none of them takes goes to the base class.
int32_t CEditPalette::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const char* name = message->IDName();
    const int32_t kind = message->MsgType();
    // Stands before the visibility test because this message is what brings a hidden palette up;
    // below that test it would be ignored.
    if (kind == CUIMessage::kUIMsgNotify && UINameIs(name, "edit text")) {
        BringToFrontNoErase();
        Show(true, false);
        ForceUpdate();
        constexpr uint32_t kViewShown = CDocWindow::kDocStateWorking | CDocWindow::kDocStateRenderInView;
        // With neither of the two states set, the document window is switched over and redrawn, so
        // that there is a view to edit in.
        if (CDocWindow* doc = Doc_(); doc && !(doc->DisplayFlags() & kViewShown)) {
            doc->ToggleInterface(true);
            doc->ForceUpdate();
        }
        return kEditHandled;
    }
    if (!Visible())
        return 0;
    if (kind != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    // A conversion does not end the dispatch, and its result is not used: the message goes on
    // through the tests below.
    if (message->ClassEqual("convert object"))
        ConvertCommand(name);
    if (const int32_t code = AlignCode(name)) {
        CBoundsManipObj* bounds = EditBounds(Doc_());
        if (!bounds)
            return 1;
        // The setting is shared by the bounds objects and not held by this palette, so it is
        // written again right before each alignment.
        CBoundsManipObj::sAlignToFirst = anchor_ != 0;
        return bounds->Align(code);
    }
    // Alignment names are accepted from any group, but the menu names below count just when the
    // message comes from this layout.
    if (!message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    const C2iVector at = message->XY0();
    static constexpr struct {
        const char* name;
        int32_t menu;
    } kMenus[] = {{"materials options", 300}, {"resize options", 301}, {"rotate options", 302},
                  {"reposition options", 303}, {"align options", 304},  {"randomize options", 305}};
    for (const auto& m : kMenus) {
        if (!UINameIs(name, m.name))
            continue;
        if (m.menu == 300 || m.menu == 304)
            OptionsMenu(m.menu, m.name, at);
        else if (m.menu == 305)
            RandomizeMenu(at);
        else
            TransformMenu(m.menu - 301, m.name, at);
        return kEditHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// Carries out a chosen item of the materials or align menu. The anchor item flips a setting held
// here, two items open editors through this layout, and the remaining codes go to the document
// window under the menu's element name.
int32_t CEditPalette::ChooseOptionsItem(const char* element, uint32_t code)
{
    if (code == EditCode("anch")) {
        anchor_ = anchor_ ? 0 : 1;
        CBoundsManipObj::sAlignToFirst = anchor_ != 0;
        return kNoErr;
    }
    if (code == EditCode("e2dp"))
        return Send_("edit 2d picture", kLayout, 0);
    if (code == EditCode("e3dt"))
        return Send_("edit 3d texture", kLayout, 0);
    return Send_(element, "doc window", intptr_t(code));
}

int32_t CEditPalette::OptionsMenu(int32_t identity, const char* element, const C2iVector& at)
{
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> menu = EditMenu(*this, identity, err);
    if (!menu)
        return err;
    // The align menu alone shows a state, a check mark on its anchor item. An index of 0 means
    // that the menu has no such item.
    if (identity == 304)
        if (const uint32_t anch = menu->Index(int32_t(EditCode("anch"))))
            menu->CheckItem(anch, anchor_ != 0, nullptr, true);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    // Closing the menu without a choice is not an error, hence kNoErr.
    if (!menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true) || chosen == 0)
        return kNoErr;
    ChooseOptionsItem(element, uint32_t(chosen));
    return kNoErr;
}

// Maps the document's edit space to a 1-based menu item: space 0 is item 2, space 1 is item 1 and
// space 2 is item 3. For other spaces the last item chosen here is used. Without a document, space
// 0 is assumed, which gives item 2.
int32_t CEditPalette::CheckedTransformItem() const
{
    CDocWindow* doc = Doc_();
    const int32_t space = doc ? doc->Document().EditSpace() : 0;
    return space == 0 ? 2 : space == 1 ? 1 : space == 2 ? 3 : int32_t(editSpaceCommand_);
}

int32_t CEditPalette::ChooseTransformItem(int32_t mode, const char* element, uint32_t item, uint32_t code,
                                          uint32_t camsItem)
{
    // Choosing the item that is already checked sends nothing.
    if (int32_t(item) == CheckedTransformItem())
        return kNoErr;
    // Items up to and including the "cams" one pick an edit space, and their message carries the
    // item number, not the code. The number is kept for CheckedTransformItem. A camsItem of 0
    // switches this branch off, so that a menu without the item sends codes.
    if (camsItem != 0 && item <= camsItem) {
        editSpaceCommand_ = item;
        return Send_("edit space", "doc window", intptr_t(item));
    }
    if (code == EditCode("3dtr"))
        return Send_("3d transformation", kLayout, mode);
    return Send_(element, "doc window", intptr_t(code));
}

// Serves three menus through one mode: 0, 1 and 2 stand for resize, rotate and reposition and load
// menus 301, 302 and 303.
int32_t CEditPalette::TransformMenu(int32_t mode, const char* element, const C2iVector& at)
{
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> menu = EditMenu(*this, 301 + mode, err);
    if (!menu)
        return err;
    const int32_t checked = CheckedTransformItem();
    // Menu items count from 1. The unchecked ones are set too, so that a mark already on another
    // item is cleared.
    for (uint32_t i = 1; i <= menu->Used(); ++i)
        menu->CheckItem(i, int32_t(i) == checked, nullptr, true);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true) || chosen == 0)
        return kNoErr;
    ChooseTransformItem(mode, element, item, uint32_t(chosen), menu->Index(int32_t(EditCode("cams"))));
    return kNoErr;
}

int32_t CEditPalette::ChooseRandomizeItem(uint32_t item, uint32_t code)
{
    // Items count from 1 and pictures from 0, so item 3 stands for mode 2. Item 0 is no choice,
    // and the mode already set is left alone.
    if (item == 0 || int32_t(item) == RandomizeMode() + 1)
        return kNoErr;
    EditSelectImage(EditImage(randomize_), item - 1);
    return Send_("doc window", kLayout, intptr_t(code));
}

int32_t CEditPalette::RandomizeMenu(const C2iVector& at)
{
    int32_t err = kNoErr;
    std::unique_ptr<CMenu> menu = EditMenu(*this, 305, err);
    if (!menu)
        return err;
    for (uint32_t i = 1; i <= menu->Used(); ++i)
        menu->CheckItem(i, int32_t(i) == RandomizeMode() + 1, nullptr, true);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true) || chosen == 0)
        return kNoErr;
    ChooseRandomizeItem(item, uint32_t(chosen));
    return kNoErr;
}

// ---- Heartbeat and help ------------------------------------------------------------------------------

void CEditPalette::AnnounceHelp_(CElement* element, uint32_t index)
{
    CResourceEnv* env = ResEnv();
    CUICmFunction* function = UICmF();
    if (!env || !function || !element || !element->Name())
        return;
    CIxText texts(*env, element->Name(), CIxText::kNone);
    // The texts are looked up under the element's name: entry 0 is the title, entry 1 the general
    // text, later entries belong to zones. Fewer than two entries means there is nothing to say.
    if (!texts.IsValid() || texts.Entries() < 2)
        return;
    // A zone without a text of its own falls back to the general one: with three entries, index 5
    // becomes 1.
    if (index >= texts.Entries())
        index = 1;
    const std::string title = texts.Text(0) ? texts.Text(0) : "";
    const std::string text = texts.Text(index) ? texts.Text(index) : "";
    const std::string first = texts.Text(1) ? texts.Text(1) : "";
    const CUIMessage help(CUIMessage::EUIMsgType(5), title.c_str(), text.c_str(), nullptr, CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    // This second notice carries the general text even when the help message above holds a zone's
    // text.
    NotifyWithElementRect(*element, *function, first.c_str(), title.c_str());
}

void CEditPalette::WithdrawHelp_()
{
    if (CUICmFunction* function = UICmF()) {
        SendUIMessageOfType(*function, 5);
        SendUIMessageOfType(*function, 6);
    }
}

// Does one beat of hover work: finds out whether the pointer is over the palette, lets the element
// tree react, then brings the help in line with the outcome. It does nothing while the palette is
// hidden.
int32_t CEditPalette::Heartbeat()
{
    CAppl* appl = appl_;
    CHoElement* root = HoElement();
    if (!appl || !root || !Visible())
        return 0;
    SHover& hover = Hover();
    const C2iVector pointer = appl->PointerLoc();
    const CiRect& place = Destination();
    // The cheap rectangle test comes first; PointInCanvas then has the final say on points inside
    // it.
    const bool over = pointer.x >= place.left && pointer.x <= place.right && pointer.y >= place.top &&
                      pointer.y <= place.bottom && PointInCanvas(pointer);
    const bool ours = hover.element && hover.element->Root() == root;
    if (!over) {
        if (ours) {
            hover.element->SetUserData0(0);
            PaletteRestore(hover.element);
            hover.element = nullptr;
            WithdrawHelp_();
            EditCursor(0);
        }
        // Forgetting the last announcement makes the same element announce itself again when the
        // pointer returns.
        announced_ = nullptr;
        return 0;
    }
    // While space is held, its own cursor rules and the elements do not react. The hover is
    // dropped so that no element stays lit.
    if (appl->SpaceDown()) {
        if (ours) {
            PaletteRestore(hover.element);
            hover.element = nullptr;
        }
        CCursor::SetCursor(kSpaceCursor, true);
        return 0;
    }
    const int32_t beat = root->Heartbeat(root->FulcrumDesktopToLocal(pointer));
    // Results other than 0 and the handled code are meant for the application and are passed on to
    // it.
    if (beat != 0 && beat != kEditHandled)
        appl->Tell(beat);
    // Read again, since the pointer procedures called just above may have changed or cleared the
    // hovered element.
    CElement* hovered = hover.element && hover.element->Root() == root ? hover.element : nullptr;
    const int32_t zone = hovered ? int32_t(hovered->UserData0()) : 0;
    if (hovered != announced_) {
        announced_ = hovered;
        announcedZone_ = zone;
        if (!hovered)
            WithdrawHelp_();
        else
            AnnounceHelp_(hovered, hovered == resize_ ? uint32_t(zone + 1) : 1u);
    } else if (hovered && zone != announcedZone_) {
        // Text entry 0 is the title and 1 the general text, so zone n is found at n + 1: zone 3
        // asks for entry 4, and zone 0 goes back to the general text.
        announcedZone_ = zone;
        AnnounceHelp_(hovered, uint32_t(zone + 1));
    }
    return 0;
}

// The identity is the palette's address as given at the subscription, so the cast holds as long as
// the destructor unsubscribes.
int32_t CEditPalette::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* palette = reinterpret_cast<CEditPalette*>(identity);
    if (!palette || !parms || parms->Class() != 0)
        return 0;
    // A command function with a higher modality than this palette blocks its hover work, so
    // nothing lights up beneath a modal window.
    if (palette->UICmF() && palette->UICmF()->Modality() > palette->Modality())
        return 0;
    return palette->Heartbeat();
}
