/*
 * Runs a palette window whose buttons turn presses into notify messages and whose heartbeat drives
 * the hover glow and the help texts. SetupDialog loads the layout, gives each element its button
 * and pointer procedures and then subscribes to the application's heartbeat. On a beat, Heartbeat
 * passes the pointer position down the element tree, the pointer procedures update the one shared
 * hover record, and Heartbeat compares that record with the element last announced to decide
 * whether help must change. The button procedures are static and find their application through
 * the element's host window.
 */
#include "quarn/palettes/CreatePalette.h"

#include <cstring>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/HostWindowOf.h"
#include "quarn/edit/UINotices.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

// Set by the constructor and cleared by the destructor only while it still points at the palette
// being destroyed, so a newer palette keeps its registration.
CCreatePalette* CCreatePalette::sPalette_ = nullptr;

namespace {

// The alpha from which a button's picture counts as part of the button.
constexpr uint8_t kCreateOpaque = 250;
// Ticks the pressed picture shows at least.
constexpr uint32_t kCreatePressTicks = 2;

// Ticks a plane button is held before its menu opens, the menu and its infinite-plane item.
constexpr uint32_t kCreatePlaneHoldTicks = 10;
constexpr int32_t kCreatePlaneMenu = 444;
// The four characters are packed with the first in the highest byte, giving 0x73726663, to be
// compared with the code the menu returns.
constexpr uint32_t kCreateInfinitePlane = uint32_t('s') << 24 | uint32_t('r') << 16 | uint32_t('f') << 8 | uint32_t('c');
constexpr const char* kCreatePlanes[] = {"water plane", "cloud plane", "ground plane"};

// The tab label of this palette takes no clicks.
constexpr const char* kCreateTabLabel = "create text";

// Gives the default create procedures to every descendant except the tab label. The label's own
// children are still visited, because the recursion stands outside the name test. Elements without
// a name are bound too.
void CreatePaletteBindAll(CElement* parent)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return;
    // The test compares before it decrements, so with three elements the body sees 2, 1, 0 and the
    // unsigned index never wraps inside the loop.
    for (uint32_t i = children->Used(); i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        if (!child->Name() || std::strcmp(child->Name(), kCreateTabLabel) != 0) {
            child->SetButton(&CCreatePalette::CreateButton);
            child->SetHeartbeat(&CCreatePalette::CreatePointer);
            child->SetWanted(CElement::kWantsButton, true);
        }
        CreatePaletteBindAll(child);
    }
}

// The hover's first flash starts from this level.
constexpr int32_t kCreateEnterLevel = 160;
constexpr int32_t kCreateHandled = 26;
constexpr int32_t kCreateSpaceCursor = 108;

// The point is local to the element, so only the size of its rectangle matters. Right and bottom
// edges are excluded: a width of 40 accepts x from 0 to 39.
bool CreateInside(CElement* element, const C2iVector& point)
{
    const CiRect r = element->Location();
    return point.x >= 0 && point.y >= 0 && point.x < r.Width() && point.y < r.Height();
}

// Reports the element as the one hit and sends its notify message; the answer of that notification
// becomes the button procedure's result.
int32_t CreateNotify(CElement* element, CElement*& hit)
{
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

// Blocks until the mouse button is up, discarding the positions; without an application it returns
// at once.
void CreateWaitRelease(CAppl* appl)
{
    if (appl) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
}

} // namespace

// One record for the whole process, which outlives any palette. Whoever reads its element must
// check that the element's root is its own before touching it.
SPaletteHover& CCreatePalette::Hover()
{
    static SPaletteHover hover;
    return hover;
}

CCreatePalette::CCreatePalette(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), appl_(appl)
{
    sPalette_ = this;
}

CAppl* CCreatePalette::ApplOf_(CElement* element)
{
    CCreatePalette* palette = HostWindowOf<CCreatePalette>(element);
    return palette ? palette->appl_ : nullptr;
}

CCreatePalette::~CCreatePalette()
{
    // The subscription's identity is this object's address, which HeartbeatProc_ casts back to a
    // palette, so it has to be withdrawn before the object goes.
    if (subscribed_)
        if (CAppl* appl = appl_)
            appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    // The shared record would otherwise keep a pointer into the tree of this window. A hover that
    // belongs to another root is left alone.
    SPaletteHover& hover = Hover();
    if (hover.element && HoElement() && hover.element->Root() == HoElement())
        hover.element = nullptr;
    PaletteRestoreAll(HoElement());
    if (sPalette_ == this)
        sPalette_ = nullptr;
}

// The order matters: the general walk binds everything first, then the named elements replace
// those defaults. Running the walk last would overwrite the plane, pop-up and tab procedures.
int32_t CCreatePalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t code = SetupFromRes(*env, kLayoutName))
        return code;
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    root->SetWanted(CElement::kWantsButton, true);
    CreatePaletteBindAll(root);
    // Returns the bound element for further set-up, or null when the layout has no such name; a
    // missing element is skipped and does not fail the set-up.
    const auto bind = [root](const char* name, TButtonProc button, THeartbeatProc pointer) {
        CElement* found = nullptr;
        if (root->FindByPathName(name, found) != kNoErr || !found)
            return static_cast<CElement*>(nullptr);
        found->SetButton(button);
        found->SetHeartbeat(pointer);
        return found;
    };
    for (const char* name : kCreatePlanes)
        bind(name, &CCreatePalette::PlaneButton, &CCreatePalette::CreatePointer);
    bind(kCreateTabLabel, nullptr, nullptr);
    for (const char* name : {"create plopup", "edit plopup", "sky&fog plopup"})
        bind(name, &CCreatePalette::PlopupButton, &CCreatePalette::PlopupPointer);
    for (const char* name : {"edit text", "sky&fog text"})
        if (auto* tab = dynamic_cast<CImElement*>(bind(name, &CCreatePalette::TabTextButton, &CCreatePalette::TabTextPointer)))
            tab->SetImOpacity(0.0f, false);
    if (CElement* talk = bind("talk text", &CCreatePalette::TalkTextButton, &CCreatePalette::TabTextPointer)) {
        if (auto* image = dynamic_cast<CImElement*>(talk))
            image->SetImOpacity(0.0f, false);
        talk->Hide(false);
    }
    if (CAppl* appl = appl_) {
        // Removing first keeps a repeated set-up from subscribing the same identity twice. Without
        // an application the set-up still succeeds, but no heartbeat is requested.
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
        subscribed_ = appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &CCreatePalette::HeartbeatProc_);
        if (!subscribed_)
            return kErrFailedCreation;
    }
    RenderHElemArea();
    return kNoErr;
}

int32_t CCreatePalette::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    // Tested before the visibility check below, so a click on this label can bring back a palette
    // that is hidden.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->IDName() &&
        std::strcmp(message->IDName(), kCreateTabLabel) == 0) {
        BringToFrontNoErase();
        Show(true, false);
        ForceUpdate();
        constexpr uint32_t kViewShown = CDocWindow::kDocStateWorking | CDocWindow::kDocStateRenderInView;
        CPaletteManager* manager = GetPaletteManager();
        // The document window's interface is switched on only when neither of the two state flags
        // is set; either one alone is enough to leave it as it is.
        if (CDocWindow* doc = manager ? manager->DocWindow() : nullptr; doc && !(doc->DisplayFlags() & kViewShown)) {
            doc->ToggleInterface(true);
            doc->ForceUpdate();
        }
        return kCreateHandled;
    }
    // While hidden, every other message is answered with 0 and does not reach the base class.
    if (!Visible())
        return 0;
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ---- Hover, tabs and help -------------------------------------------------------------------------

int32_t CCreatePalette::CreatePointer(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    SPaletteHover& hover = Hover();
    // The bounds test comes first, so the picture's alpha is looked up only for points within the
    // element. A clear part of the picture counts as outside.
    if (CreateInside(element, point) && image->TestOpacity(point, kCreateOpaque)) {
        // A newly entered element flashes at once from the raised level; one already hovered
        // pulses again only when the record says it is due.
        if (hover.element != element) {
            PaletteEnter(hover, element);
            hover.ResetPulse();
            hover.level = kCreateEnterLevel;
            PalettePulse(hover, element, 1);
        } else if (hover.PulseDue()) {
            PalettePulse(hover, element, 1);
        }
        return kCreateHandled;
    }
    PaletteLeave(hover, element);
    return 0;
}

// Where the pointer is at release makes no difference: the notification is sent anyway, unlike in
// TalkTextButton.
int32_t CCreatePalette::TabTextButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    if (!element)
        return 0;
    CreateWaitRelease(ApplOf_(element));
    return CreateNotify(element, hit);
}

int32_t CCreatePalette::TalkTextButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    CAppl* appl = ApplOf_(element);
    if (!image || !appl)
        return 0;
    // Read before the press changes it, since both the cancelled and the completed path return to
    // this opacity.
    const float was = image->ImOpacity();
    image->SetImOpacity(1.0f, true);
    bool inside = true;
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        const bool now = element->LocalLocation().InOpenR(element->PointerLoc());
        // Redraws only when the pointer crosses the edge, not on every pass of the tracking loop.
        if (now != inside) {
            inside = now;
            image->SetImOpacity(inside ? 1.0f : 0.0f, true);
        }
    }
    // Releasing outside cancels the press: the earlier opacity returns, hit stays untouched and no
    // notification is sent.
    if (!inside) {
        image->SetImOpacity(was, true);
        return 0;
    }
    const int32_t result = CreateNotify(element, hit);
    image->SetImOpacity(0.5f, true);
    image->SetImOpacity(was, false);
    return result;
}

int32_t CCreatePalette::TabTextPointer(CElement* element, const C2iVector& point)
{
    return PaletteTabTextPointer(Hover(), element, point);
}

int32_t CCreatePalette::PlopupButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return PalettePlopupButton(element, hit);
}

int32_t CCreatePalette::PlopupPointer(CElement* element, const C2iVector& point)
{
    return PalettePlopupPointer(Hover(), element, point);
}

// Each path returns 0, so an error from an element's pointer procedure reaches the user through
// Tell and not through the result.
int32_t CCreatePalette::Heartbeat()
{
    CAppl* appl = appl_;
    CHoElement* root = HoElement();
    if (!appl || !root || !Visible())
        return 0;
    SPaletteHover& hover = Hover();
    CUICmFunction* function = UICmF();
    const C2iVector pointer = appl->PointerLoc();
    const CiRect& place = Destination();
    // The rectangle comparison includes the right and bottom edges; PointInCanvas must agree as
    // well before the pointer counts as over the palette.
    const bool over = pointer.x >= place.left && pointer.x <= place.right && pointer.y >= place.top &&
                      pointer.y <= place.bottom && PointInCanvas(pointer);
    const bool ours = hover.element && hover.element->Root() == root;
    if (!over) {
        // Only a hover of this palette is undone here, since the shared record may hold an element
        // of another window.
        if (ours) {
            PaletteRestore(hover.element);
            hover.element = nullptr;
            if (function) {
                SendBareUIMessage(*function, 5);
                SendBareUIMessage(*function, 6);
            }
            CCursor::SetCursor(CCursor::kArrow, true);
        }
        // Forgetting the announced element makes its help appear again when the pointer comes back
        // to the same button.
        announced_ = nullptr;
        return 0;
    }
    // With the space bar down the elements get no beat, so hover and help stay as they were.
    if (appl->SpaceDown()) {
        CCursor::SetCursor(kCreateSpaceCursor, true);
        return 0;
    }
    CCursor::SetCursor(CCursor::kArrow, true);
    const int32_t beat = root->Heartbeat(root->FulcrumDesktopToLocal(pointer));
    if (beat != 0 && beat != kCreateHandled)
        appl->Tell(beat);
    // Read again because the root's heartbeat has just run the pointer procedures, which may have
    // changed the record.
    CElement* now = hover.element && hover.element->Root() == root ? hover.element : nullptr;
    if (now == announced_ || !function)
        return 0;
    // Stored before the texts are looked up, so an element without usable help is tried once and
    // not on every beat.
    announced_ = now;
    if (!now) {
        SendBareUIMessage(*function, 5);
        SendBareUIMessage(*function, 6);
        return 0;
    }
    CResourceEnv* env = ResEnv();
    if (!env || !now->Name())
        return 0;
    // The element's name is the key to its texts: entry 0 is the title, entry 1 the explanation.
    // With fewer than two entries nothing is sent.
    CIxText texts(*env, now->Name(), CIxText::kNone);
    if (!texts.IsValid() || texts.Entries() < 2)
        return 0;
    const std::string title = texts.Text(0) ? texts.Text(0) : "", text = texts.Text(1) ? texts.Text(1) : "";
    const CUIMessage help(CUIMessage::EUIMsgType(5), title.c_str(), text.c_str(), nullptr, CUIMessage::kMsgGlobal);
    function->SendUIMessage(&help);
    NotifyWithElementRect(*now, *function, title.c_str(), text.c_str());
    return 0;
}

int32_t CCreatePalette::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* palette = reinterpret_cast<CCreatePalette*>(identity);
    // Takes only entries of class 0, and stays idle while the function's modality is above the
    // palette's own, as under a modal dialog.
    if (!palette || !parms || parms->Class() != 0)
        return 0;
    if (palette->UICmF() && palette->UICmF()->Modality() > palette->Modality())
        return 0;
    return palette->Heartbeat();
}

// Shows the pressed picture, waits for the release, restores the normal picture and only then
// notifies, so whatever the notification starts finds the button at rest. A press on a clear part
// returns without setting hit.
int32_t CCreatePalette::CreateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, kCreateOpaque))
        return kNoErr;
    const uint32_t pictures = image->IxImage() ? image->IxImage()->Entries() : 0;
    // Three or more pictures use index 2 for the pressed state, two pictures use index 1.
    if (pictures > 0)
        PaletteShowImage(image, pictures >= 3 ? 2u : 1u, true);
    CTimer timer;
    // Holds the pressed picture for two ticks, so even a very quick click is seen.
    timer.DelayTicks(kCreatePressTicks);
    // The press counts wherever the pointer goes.
    if (CAppl* appl = ApplOf_(element)) {
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    }
    Hover().ResetPulse();
    if (pictures > 0)
        PaletteShowImage(image, 0u, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

namespace {

// Menu 444 of the palette at the pointer: true with the chosen item's code, false when the menu
// was dismissed. A menu that cannot be loaded counts as the infinite plane.
bool CreatePlaneMenuChoice(const C2iVector& at, uint32_t& code)
{
    // Preset so that the early return below, taken when no menu can be loaded, already carries the
    // infinite plane.
    code = kCreateInfinitePlane;
    CCreatePalette* palette = CCreatePalette::Get();
    CMenu* menu = nullptr;
    if (!palette || !palette->ResEnv() ||
        CMenu::GetResMenu(palette->ResEnv(), kCreatePlaneMenu, menu, palette->DestWindow()) != kNoErr || !menu)
        return true;
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    const bool picked = menu->TrackPopup(at, palette->DestWindow(), &chosen, &item, &inSub, true);
    // The menu belongs to this function once loaded; the choice has been copied to locals, so it
    // can go before they are examined.
    delete menu;
    if (!picked || chosen == 0)
        return false;
    code = uint32_t(chosen);
    return true;
}

} // namespace

// A short click and a held press share one ending: both settle slab, then notify with it as
// parameter 0. The value is 0 for the infinite plane and 1 for the other kind.
int32_t CCreatePalette::PlaneButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    // As on every create button, a clear part of the picture lets the press through.
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, kCreateOpaque))
        return kNoErr;
    const uint32_t pictures = image->IxImage() ? image->IxImage()->Entries() : 0;
    if (pictures > 0)
        PaletteShowImage(image, pictures >= 3 ? 2u : 1u, true);
    CAppl* appl = ApplOf_(element);
    CTimer timer;
    timer.RememberTicks();
    bool held = appl != nullptr;
    C2iVector at;
    // Ends at the release or after ten ticks, whichever is first. A release after 4 ticks leaves
    // held false and skips the menu; at 10 ticks with the button still down, held stays true and
    // the menu opens.
    while (held && timer.DeltaTicks() < kCreatePlaneHoldTicks)
        held = appl->TrackMouseDown(at);
    intptr_t slab = 0;
    if (!held) {
        // On a short click the Option key picks the other kind without the menu.
        slab = appl && appl->OptionDown() ? 1 : 0;
    } else {
        uint32_t code = 0;
        const bool chosen = CreatePlaneMenuChoice(appl->PointerLoc(), code);
        Hover().ResetPulse();
        if (pictures > 0)
            PaletteShowImage(image, 0u, true);
        // A dismissed menu uses up the press but creates nothing: no notification goes out and hit
        // is not set. The normal picture was restored just above for this path.
        if (!chosen)
            return kStatusHandled;
        slab = code == kCreateInfinitePlane ? 0 : 1;
    }
    Hover().ResetPulse();
    if (pictures > 0)
        PaletteShowImage(image, 0u, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    // Must be set before the notification, which carries the choice to the receiver.
    message.SetPar0(slab);
    return element->Notification(message, element);
}
