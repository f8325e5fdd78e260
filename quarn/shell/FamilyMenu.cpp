/*
 * Gathers the distinct families of a document's objects into a local list, fills a popup menu from
 * it and passes the picked family on to the selection. The list is complete before the menu is
 * emptied, so a failure during the walk over the objects leaves the menu's earlier items in place.
 * The command method makes a new menu on each call, and a way out without a pick leaves the
 * selection as it was.
 */
#include "quarn/shell/FamilyMenu.h"

#include <algorithm>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/shell/DocWindow.h"

int32_t BuildFamilyMenu(CCoMenu& menu, C3dObjectSpoolTable& objects, const SFamilyTable& families, bool command)
{
    std::vector<CCoMenuItem> items;
    bool seen[SFamilyTable::kEntries] = {};
    if (objects.Used() != 0) {
        CHolder held(&objects);
        if (!held.IsHeld())
            return kErrOutOfMemory;
        try {
            for (uint32_t i = 0; i < objects.Used(); ++i) {
                auto* object = dynamic_cast<C3dObject*>(*objects[i]);
                if (!object)
                    continue;
                int32_t family = object->GetFamily();
                // The index is brought into range before it is used on seen and on the table: with
                // 25 entries, -1 and 25 both become 0 and share one item with the true members of
                // family 0.
                if (family < 0 || uint32_t(family) >= SFamilyTable::kEntries)
                    family = 0;
                if (seen[family])
                    continue;
                seen[family] = true;
                items.emplace_back(families.entries[family].name, family, 0, 0, CImVector(object->FamilyEntry()));
            }
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
    }
    // Without command the order of first appearance stays. The stable sort also keeps it among
    // items with equal names.
    if (command)
        std::stable_sort(items.begin(), items.end(), [](const CCoMenuItem& a, const CCoMenuItem& b) {
            return CCoMenu::SortByNameIncr(&a, &b) < 0;
        });
    CHolder hold(&menu, true);
    if (!hold.IsHeld())
        return 1;
    menu.RemoveAll();
    for (const CCoMenuItem& item : items)
        if (!menu.AppendCoItem(item))
            return kErrOutOfMemory;
    return kNoErr;
}

// The time palette's "sel families": the families in use as a menu; the chosen one selected.
int32_t CDocWindow::FamiliesMenuCommand(CUIHostCanvas& palette, int32_t x, int32_t y)
{
    const SFamilyTable* families = document_.FamilyTable();
    if (!families || !HostPresent())
        return kNoErr;
    CCoMenu menu{CMenuCreation(HostScratchSpool())};
    if (!menu.IsValid())
        return kNoErr;
    menu.SetFlags(CMenu::kScrolling);
    if (const int32_t err = menu.PlatformSetup_())
        return err;
    if (BuildFamilyMenu(menu, document_.ObjectTable(), *families, HostKeyHeld(EHostKey::kCommand)) != kNoErr ||
        menu.Used() == 0)
        return kNoErr;
    intptr_t chosen = 0;
    uint32_t item = 0;
    // Item numbers count from 1, so 0 means that nothing was picked.
    if (!menu.TrackPopup(C2iVector(x, y), palette.DestWindow(), &chosen, &item, nullptr, true) || item == 0 ||
        item > menu.Used())
        return kNoErr;
    int32_t family = 0;
    if (!menu.CMenuSelection(family, item))
        return kNoErr;
    SelectByFamily(family);
    return kNoErr;
}
