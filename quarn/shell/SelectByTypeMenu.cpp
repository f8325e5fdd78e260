/*
 * Turns menu picks, palette buttons and the Shift key into changes of the document's selection
 * record, then has the views redrawn and the palettes told. A palette button runs through
 * SelectByTypeButton, which loads the menu, fills it with FillObjectListMenu and lets
 * SelectByTypePopup tell a click from a hold. ShowSelectionPopupMenu uses the same filling for its
 * three submenus, and both menus end in SelectMenuObject for a single object. The pop-ups find the
 * picked object by its position, so the listed vector must keep the order in which the items were
 * appended.
 */
#include "quarn/shell/SelectByTypeMenu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"

namespace {

// Either flag alone keeps an object out of the lists.
constexpr uint32_t kSelectByTypeUnselectable = 0x20000 | 0x40000;  // state flags
constexpr int32_t kSelectByTypeCancelled = 24;

bool SelectByTypeShiftDown()
{
    return HostKeyHeld(EHostKey::kShift);
}

bool SelectByTypeButtonDown()
{
    return HostButtonStillDown();
}

// Always tells the palettes, unlike SelectByTypeRefreshWhenDue below, which does so only when the
// window says an object info update is due.
void SelectByTypeRefresh(CDocWindow& window)
{
    window.InvalidateViews(false, true);
    window.NotifyObjectInfoChanged(CDocWindowLink::kInfoAttributes, false);
}

} // namespace

// Shift is read when the command runs, so it must still be down at that moment to have an effect.
int32_t CDocWindow::SelectByType(uint32_t family, uint32_t type, uint32_t subType)
{
    const int32_t result = SelectByKind(document_.Selection(), family, type, subType, !SelectByTypeShiftDown());
    SelectByTypeRefresh(*this);
    return result;
}

namespace {

void SelectByTypeRefreshWhenDue(CDocWindow& window)
{
    window.InvalidateViews(false, true);
    if (window.ShouldUpdateObjectInfo())
        window.NotifyObjectInfoChanged(CDocWindowLink::kInfoAttributes, false);
}

} // namespace

int32_t CDocWindow::SelectNamed()
{
    const int32_t result = SelectNamedObjects(document_.Selection(), !SelectByTypeShiftDown());
    SelectByTypeRefreshWhenDue(*this);
    return result;
}

int32_t CDocWindow::SelectByFamily(int32_t family)
{
    const int32_t result = SelectFamily(document_.Selection(), family, !SelectByTypeShiftDown());
    SelectByTypeRefreshWhenDue(*this);
    return result;
}

namespace {

constexpr int32_t kSelectionOptionsMenu = 1350;
// Packs four characters with the first in the highest byte: "sply" gives 0x73706C79. The array
// length of 5 counts the literal's closing zero, so a code of another length does not compile. The
// uint8_t casts keep a negative char from spreading its sign bits over the other characters.
constexpr uint32_t SelectionOptionsCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Owns its menu, which is deleted on every way out of the function that holds it. The listed
// objects are only pointed to.
struct SSelectionOptionsMenu {
    CMenu* menu = nullptr;
    std::vector<C3dObject*> listed;
    ~SSelectionOptionsMenu() { delete menu; }
};

} // namespace

int32_t CDocWindow::ShowSelectionPopupMenu(CUIHostCanvas& palette, int32_t x, int32_t y, bool& allVisible)
{
    // The main menu, then the lists of meshes, groups and paths under its first three items.
    static constexpr int32_t kIds[4] = {kSelectionOptionsMenu, 230, 231, 233};
    static constexpr uint32_t kItems[3] = {SelectionOptionsCode("sply"), SelectionOptionsCode("sgrp"),
                                           SelectionOptionsCode("spth")};
    static constexpr uint32_t kTypes[3] = {SelectionOptionsCode("tmsh"), SelectionOptionsCode("grou"),
                                           SelectionOptionsCode("path")};
    SSelectionOptionsMenu menus[4];
    // A menu that is null without an error is tolerated: a null main menu ends the command
    // quietly, a null list only disables its item.
    for (int32_t i = 0; i < 4; ++i)
        if (const int32_t err = CMenu::GetResMenu(palette.ResEnv(), kIds[i], menus[i].menu, palette.DestWindow()))
            return err;
    CMenu* main = menus[0].menu;
    if (!main)
        return kNoErr;
    main->SetFlag(CMenu::kIndependentChecks);
    main->SetHasSubMenus(true);
    for (int32_t k = 0; k < 3; ++k) {
        CMenu* list = menus[k + 1].menu;
        const SObjectKindCodes kind{SelectionOptionsCode("3dob"), kTypes[k], 0};
        // An answer of 1 means that no object matches; the item is then disabled but the menu
        // still opens. Other failures end the command.
        const int32_t filled = list ? FillObjectListMenu(*list, *this, kind, menus[k + 1].listed) : 1;
        if (filled != kNoErr && filled != 1)
            return filled;
        main->EnableItem(int32_t(kItems[k]), filled == kNoErr);
        if (list)
            main->ScrollingMenu().SetSubMenu(int32_t(kItems[k]), &list->ScrollingMenu());
    }
    // Index answers 0 for a code the menu does not have, and then no check is set.
    if (const uint32_t n = main->Index(int32_t(SelectionOptionsCode("avcr"))))
        main->CheckItem(n, allVisible, nullptr, true);

    // Shift is read before the menu opens, because the user may let it go while choosing.
    const bool shift = SelectByTypeShiftDown();
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!main->TrackPopup(C2iVector(x, y), palette.DestWindow(), &chosen, &item, &inSub, true))
        return kNoErr;
    SSelectionRecord& selection = document_.Selection();
    int32_t result = kNoErr;
    // For a pick in a submenu, chosen holds the address of that submenu's scrolling menu and item
    // the row in it. For the main menu, chosen is the item's code.
    if (inSub) {
        for (int32_t k = 0; k < 3; ++k) {
            SSelectionOptionsMenu& list = menus[k + 1];
            if (!list.menu || reinterpret_cast<intptr_t>(&list.menu->ScrollingMenu()) != chosen)
                continue;
            // Item 1 takes every object of the list's type; the objects follow the list's head.
            const uint32_t head = list.menu->Used() - uint32_t(list.listed.size());
            if (item == 1)
                return SelectByType(SelectionOptionsCode("3dob"), kTypes[k], 0);
            // With 12 items and 10 listed objects the head is 2: item 3 is listed[0] and item 12
            // is listed[9]. Item 2, the separator, is turned away here, before the unsigned
            // subtraction below could wrap.
            if (item <= head || item - head > list.listed.size())
                return kNoErr;
            C3dObject* object = list.listed[item - head - 1];
            return object && object->IsValid() ? SelectMenuObject(*this, object, shift) : kNoErr;
        }
        return kNoErr;
    }
    const auto code = uint32_t(chosen);
    if (code == SelectionOptionsCode("avcr")) {
        // Only the caller's flag changes here; no selection is touched and no view is redrawn.
        allVisible = !allVisible;
        return kNoErr;
    }
    // Select all and invert are the document window's own commands, view refresh included.
    if (code == SelectionOptionsCode("sall"))
        return SelectAll();
    if (code == SelectionOptionsCode("sinv"))
        return InvertSelection();
    if (code == SelectionOptionsCode("snon"))
        ClearSelection(selection);
    else if (code == SelectionOptionsCode("scam")) {
        // The camera view's camera (view camera 0, the scene's) made pickable again, its
        // handles brought up to date, and selected alone.
        C3dObject* camera = document_.SceneCamera();
        // Checked before the selection is cleared, so that a scene without a camera keeps its
        // selection.
        if (!camera)
            return kNoErr;
        if (auto* lens = dynamic_cast<C3dCamera*>(camera))
            lens->pickByte = 1;
        camera->UpdateTrajectoryHandles();
        ClearSelection(selection);
        SelectObject(selection, camera, true);
    } else {
        return kNoErr;
    }
    SelectByTypeRefresh(*this);
    return result;
}

// With add or Shift the object's own state flips and the others stay; otherwise it becomes the
// only one selected. A null object changes nothing, but the views are still refreshed.
int32_t CDocWindow::ToggleSelect(C3dObject* object, bool add)
{
    if (object) {
        SSelectionRecord& selection = document_.Selection();
        if (add || SelectByTypeShiftDown()) {
            ToggleObjectSelection(object, selection);
        } else {
            // An object already selected is taken out first and selected afresh, so a plain click
            // on it leaves it selected alone and does not switch it off.
            if (object->Flags() & C3dObject::kSelected)
                DeselectObject(object, selection);
            SelectObject(selection, object, true);
        }
    }
    SelectByTypeRefreshWhenDue(*this);
    return kNoErr;
}

// Works in four steps: collect the matches, name the nameless, sort, append. The menu is first
// changed in the last step, so a failure or an empty result before that leaves it as it was.
int32_t FillObjectListMenu(CMenu& menu, CDocWindow& window, const SObjectKindCodes& kind,
                             std::vector<C3dObject*>& listed)
{
    listed.clear();
    C3dBaseSys* database = window.Document().Database();
    if (!database)
        return 1;
    try {
        {
            // The database is held only for the scan and let go at the end of this block, before
            // objects are named.
            CHolder holder(database);
            if (!holder.IsHeld())
                return kErrOutOfMemory;
            // The limit counts in database order, before sorting: of 600 matches the first 500 in
            // the database are listed, not the first 500 by name.
            for (uint32_t i = 0; i < database->Count() && listed.size() < kSelectByTypeMenuLimit; ++i) {
                auto* o = dynamic_cast<C3dObject*>(database->Entity(i));
                if (o && o->FamilyCode() == kind.family && o->TypeCode() == kind.type &&
                    o->SubTypeCode() == kind.subType && o->IsPickable() &&
                    !(o->StateFlags() & kSelectByTypeUnselectable))
                    listed.push_back(o);
            }
        }
        if (listed.empty())
            return 1;
        // Must come before the sort, which compares the names given here.
        for (C3dObject* o : listed)
            if (!o->Name()[0])
                window.CommandHost().NameObjectByType(o);
        // Compares bytes, so capitals come before small letters ("Zebra" before "apple"). Objects
        // of equal name keep their database order.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const C3dObject* a, const C3dObject* b) { return std::strcmp(a->Name(), b->Name()) < 0; });
    } catch (const std::bad_alloc&) {
        // Emptied so that the caller does not find objects for which the menu has no items.
        listed.clear();
        return kErrOutOfMemory;
    }
    CHolder hold(&menu, true);
    if (!hold.IsHeld()) {
        listed.clear();
        return kErrOutOfMemory;
    }
    // A failed append answers 9 with the items appended so far (they still name their objects).
    if (!menu.AppendItem(CMenuItem("-", kSelectByTypeSeparatorCode, CMenuItem::kSeparator)))
        return kErrOutOfMemory;
    // Checks of the listed objects stand each for itself.
    menu.SetFlag(CMenu::kIndependentChecks);
    for (size_t i = 0; i < listed.size(); ++i) {
        if (!menu.AppendItem(CMenuItem(listed[i]->Name(), int32_t(i + 1), CMenuItem::kCheckable)))
            return kErrOutOfMemory;
        // Used() is the number of the item just appended, since items count from 1.
        if (listed[i]->Flags() & C3dObject::kSelected)
            menu.CheckItem(menu.Used(), true, nullptr, true);
    }
    return kNoErr;
}

// Shift counts when it was down at the press or is down now, so letting it go while the menu is up
// does not turn a toggle into a replacement. Without Shift, an object already selected is
// deselected and then selected alone.
int32_t SelectMenuObject(CDocWindow& window, C3dObject* object, bool shiftAtPress)
{
    SSelectionRecord& selection = window.Document().Selection();
    const bool shift = shiftAtPress || SelectByTypeShiftDown();
    if (object->Flags() & C3dObject::kSelected) {
        DeselectObject(object, selection);
        if (!shift)
            SelectObject(selection, object, true);
    } else {
        SelectObject(selection, object, !shift);
    }
    SelectByTypeRefresh(window);
    return kNoErr;
}

int32_t SelectByTypePopup(CUIHostCanvas& palette, CDocWindow& window, CMenu& menu,
                          const std::vector<C3dObject*>& listed, const SObjectKindCodes& kind, const C2iVector& where)
{
    // Read before the wait, for the same reason as in ShowSelectionPopupMenu.
    const bool shift = SelectByTypeShiftDown();
    CTimer held;
    held.RememberTicks();
    // Polls the button with short waits between. Releasing it within the hold time answers 1,
    // which SelectByTypeButton takes as a click; at the full time the menu opens.
    while (held.DeltaTicks() < kSelectByTypeHoldTicks) {
        if (!SelectByTypeButtonDown())
            return 1;
        platform::WaitInput(5);
    }
    // A menu with no object items is not opened. The answer is cancelled and not 1, so that a long
    // press does not select as a click would.
    if (menu.Used() <= 1)
        return kSelectByTypeCancelled;
    intptr_t identity = 0;
    uint32_t item = 0;
    if (!menu.TrackPopup(where, palette.DestWindow(), &identity, &item, nullptr, false))
        return kSelectByTypeCancelled;
    // The first item counts only when it carries the select-all code; with another code in that
    // place nothing is selected.
    if (item == 1) {
        int32_t code = 0;
        menu.CMenuSelection(code, 1);
        if (code != kSelectAllOfTypeCode)
            return kSelectByTypeCancelled;
        window.SelectByType(kind.family, kind.type, kind.subType);
        return kNoErr;
    }
    // Objects start at item 3: with 4 listed, items 3 to 6 give listed[0] to listed[3] and item 7
    // is refused. The test for less than 3 comes first because item is unsigned and the
    // subtraction would wrap.
    if (item < 3 || item - 3 >= listed.size())
        return kSelectByTypeCancelled;
    C3dObject* object = listed[item - 3];
    // The object may have gone while the menu was up.
    if (!object || !object->IsValid())
        return kSelectByTypeCancelled;
    SelectMenuObject(window, object, shift);
    palette.ToFront();
    return kNoErr;
}

// Falls back to selecting the whole kind whenever the menu cannot be used, so the button works
// without its resource too.
int32_t SelectByTypeButton(CUIHostCanvas& palette, CDocWindow& window, const C2iVector& where, const char* elementName,
                         const SObjectKindCodes& kind)
{
    CImElement* button = nullptr;
    float opacity = 1.0f;
    if (elementName && palette.HoElement()) {
        CElement* found = nullptr;
        // An element that is missing or is not an image element leaves button null, and no opacity
        // is changed or put back.
        if (palette.HoElement()->FindByPathName(elementName, found) == kNoErr)
            button = dynamic_cast<CImElement*>(found);
        if (button) {
            opacity = button->ImOpacity();
            button->SetImOpacity(1.0f, true);
        }
    }
    CMenu* menu = nullptr;
    int32_t result = kNoErr;
    if (!palette.ResEnv() || CMenu::GetResMenu(palette.ResEnv(), kSelectByTypeMenuResource, menu, 0) != kNoErr ||
        !menu) {
        result = window.SelectByType(kind.family, kind.type, kind.subType);
    } else {
        std::vector<C3dObject*> listed;
        result = FillObjectListMenu(*menu, window, kind, listed);
        // An empty list (1) still goes to the pop-up, which has to find out whether the press was
        // a click or a hold.
        if (result == kNoErr || result == 1)
            result = SelectByTypePopup(palette, window, *menu, listed, kind, where);
        if (result != kNoErr && result != kSelectByTypeCancelled)
            result = window.SelectByType(kind.family, kind.type, kind.subType);
    }
    // Waits for the release so that the button stays highlighted as long as it is pressed; the old
    // opacity returns only afterwards.
    while (SelectByTypeButtonDown())
        platform::WaitInput(10);
    if (button)
        button->SetImOpacity(opacity, true);
    delete menu;
    return result;
}

// Packs the codes and the point for SelectByTypeButton. A null palette answers 1 before anything
// is touched.
int32_t CDocWindow::SelectByTypeButtonPressed(CUIHostCanvas* palette, const char* elementName, uint32_t family,
                                              uint32_t type, uint32_t subType, int32_t x, int32_t y)
{
    if (!palette)
        return 1;
    SObjectKindCodes kind;
    kind.family = family;
    kind.type = type;
    kind.subType = subType;
    const int32_t result = SelectByTypeButton(*palette, *this, C2iVector(x, y), elementName, kind);
    // The window chose (or nothing was to be chosen): the palette has nothing left to do.
    return result == kSelectByTypeCancelled || result == 1 ? int32_t(kNoErr) : result;
}
