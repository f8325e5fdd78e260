/*
 * Turns presses on a strip of picture buttons into notification messages that name the pressed
 * element. SetupDialog loads the layout and binds one of two static procedures to its elements;
 * both ignore presses on clear parts and restore the normal picture before they send. The plane
 * buttons also measure how long the press lasts and pass the resulting choice in the message's
 * parameter 0. Being static, the menu code reaches the palette through sPalette_, which the
 * constructor sets.
 */
#include "quarn/shell/palettes/CreatePalette.h"

#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"

CCreatePalette* CCreatePalette::sPalette_ = nullptr;

namespace {

// The alpha from which a button's picture counts as part of the button.
constexpr uint8_t kCreateOpaque = 250;
// Ticks the pressed picture shows at least.
constexpr uint32_t kCreatePressTicks = 2;

// Ticks a plane button is held before its menu opens, the menu and its infinite-plane item.
constexpr uint32_t kCreatePlaneHoldTicks = 10;
constexpr int32_t kCreatePlaneMenu = 444;
// The four letters are packed with the first in the highest byte, so that the value can be
// compared with the code of a chosen menu item.
constexpr uint32_t kCreateInfinitePlane = uint32_t('s') << 24 | uint32_t('r') << 16 | uint32_t('f') << 8 | uint32_t('c');
constexpr const char* kCreatePlanes[] = {"water plane", "cloud plane", "ground plane"};

// The tab label of this palette takes no clicks.
constexpr const char* kCreateTabLabel = "create text";

// Walks the tree below the parent, which itself is not bound. A tab label is skipped, but its
// children are still visited.
void CreatePaletteBindAll(CElement* parent)
{
    CElSystem* children = parent ? parent->Descendency() : nullptr;
    if (!children)
        return;
    // The index is tested before it is lowered, so three children are visited as 2, 1, 0, and an
    // empty list ends at once without the unsigned index wrapping.
    for (uint32_t i = children->Used(); i-- > 0;) {
        CElement* child = nullptr;
        if (children->Element(i, child) != kNoErr || !child)
            continue;
        if (!child->Name() || std::strcmp(child->Name(), kCreateTabLabel) != 0) {
            child->SetButton(&CCreatePalette::CreateButton);
            (void)child->SetWanted(CElement::kWantsButton, true);
        }
        CreatePaletteBindAll(child);
    }
}

} // namespace

CCreatePalette::CCreatePalette(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    sPalette_ = this;
}

CCreatePalette::~CCreatePalette()
{
    // A palette made after this one has taken over the pointer and must keep it.
    if (sPalette_ == this)
        sPalette_ = nullptr;
}

int32_t CCreatePalette::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t code = SetupFromRes(*env, kLayoutName))
        return code;
    CHoElement* root = HoElement();
    if (!root)
        return kErrFailedCreation;
    (void)root->SetWanted(CElement::kWantsButton, true);
    CreatePaletteBindAll(root);
    // Has to follow the general binding, which would otherwise put CreateButton back on these
    // three. A layout without one of them is accepted.
    for (const char* name : kCreatePlanes) {
        CElement* plane = nullptr;
        if (root->FindByPathName(name, plane) == kNoErr && plane)
            plane->SetButton(&CCreatePalette::PlaneButton);
    }
    return kNoErr;
}

int32_t CCreatePalette::CreateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    // An element that is not a picture has no opacity to test, so its press falls through as well,
    // with hit unchanged.
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, kCreateOpaque))
        return kNoErr;
    const uint32_t pictures = image->IxImage() ? image->IxImage()->Entries() : 0;
    if (pictures > 0)
        (void)SetImage(image, pictures >= 3 ? 2u : 1u, true);
    // Keeps the pressed picture visible for a moment even when the click is very short.
    CTimer timer;
    timer.DelayTicks(kCreatePressTicks);
    // The press counts wherever the pointer goes.
    if (CAppl* appl = CAppl::appl_) {
        C2iVector at;
        // The body is empty because the call itself does the waiting; the loop ends when the mouse
        // button is up.
        while (appl->TrackMouseDown(at)) {
        }
    }
    if (pictures > 0)
        (void)SetImage(image, 0u, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

namespace {

// Menu 444 of the palette at the pointer: true with the chosen item's code, false when the menu
// was dismissed. A menu that cannot be loaded counts as the infinite plane.
bool CreatePlaneMenuChoice(const C2iVector& at, uint32_t& code)
{
    // Set before the checks, so that the early return below already carries the infinite plane.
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
    // The menu belongs to this function. It can go before the result is examined, since the choice
    // is already in local variables.
    delete menu;
    if (!picked || chosen == 0)
        return false;
    code = uint32_t(chosen);
    return true;
}

} // namespace

int32_t CCreatePalette::PlaneButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    // As on every create button, a clear part of the picture lets the press through.
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image || !image->TestOpacity(point, kCreateOpaque))
        return kNoErr;
    const uint32_t pictures = image->IxImage() ? image->IxImage()->Entries() : 0;
    if (pictures > 0)
        (void)SetImage(image, pictures >= 3 ? 2u : 1u, true);
    CAppl* appl = CAppl::appl_;
    CTimer timer;
    timer.RememberTicks();
    bool held = appl != nullptr;
    C2iVector at;
    // Ends in one of two ways, and held tells which: false when the button was let go in time,
    // still true when the hold time ran out. Without an application object held starts as false,
    // and the press counts as a short click without Option.
    while (held && timer.DeltaTicks() < kCreatePlaneHoldTicks)
        held = appl->TrackMouseDown(at);
    intptr_t slab = 0;
    if (!held) {
        slab = appl && appl->OptionDown() ? 1 : 0;
    } else {
        uint32_t code = 0;
        const bool chosen = CreatePlaneMenuChoice(appl->PointerLoc(), code);
        if (pictures > 0)
            (void)SetImage(image, 0u, true);
        // A dismissed menu ends the press here: the picture is back to normal, hit stays unset and
        // no message goes out.
        if (!chosen)
            return kStatusHandled;
        slab = code == kCreateInfinitePlane ? 0 : 1;
    }
    if (pictures > 0)
        (void)SetImage(image, 0u, true);
    hit = element;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgGlobal);
    message.SetPar0(slab);
    return element->Notification(message, element);
}
