/*
 * Switches groups of menu items by one state of the document. A constant table pairs each state
 * with a span of item codes, and SetMenuItemsForState looks the state up and passes its codes one
 * by one to the list search. Some codes stand under several states, so when a caller sets several
 * of them, the last call decides such an item.
 */
#include "quarn/shell/MenuItemStates.h"

#include <span>

#include "fulcrum/core/FcTypes.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindow.h"

namespace {

// 'edit', 'grup' and 'ugrp' also have states of their own. Enabling the selection and then
// disabling kMenuStateGroupable leaves 'grup' off; the reverse order leaves it on.
constexpr uint32_t kSelectionItems[] = {
    FourCC("cut "), FourCC("copy"), FourCC("cler"), FourCC("cpmt"), FourCC("pamt"),
    FourCC("cpma"), FourCC("pama"), FourCC("dupl"), FourCC("repl"), FourCC("mrep"),
    FourCC("rrep"), FourCC("desa"), FourCC("invs"), FourCC("edit"), FourCC("attr"),
    FourCC("obox"), FourCC("olat"), FourCC("grup"), FourCC("ugrp")};
constexpr uint32_t kEditItems[] = {FourCC("edit")};
constexpr uint32_t kRevertItems[] = {FourCC("rvrt")};
constexpr uint32_t kGroupItems[] = {FourCC("grup")};
constexpr uint32_t kUngroupItems[] = {FourCC("ugrp")};
constexpr uint32_t kUndoItems[] = {FourCC("undo")};
constexpr uint32_t kPathItems[] = {FourCC("crep")};
constexpr uint32_t kExportItems[] = {FourCC("expt")};
constexpr uint32_t kRedoItems[] = {FourCC("redo")};
constexpr uint32_t kPasteItems[] = {FourCC("pste")};
constexpr uint32_t kMarkedItems[] = {FourCC("btvn")};
constexpr uint32_t kBooleanItems[] = {FourCC("cobm")};
constexpr uint32_t kInstanceMakingItems[] = {FourCC("inst"), FourCC("rein")};
// The order matters, because the table takes tails of this list: kMenuStateInstance switches all
// three codes, kMenuStateAlways 'narm' and 'e3dT', kMenuStateTransform 'e3dT' alone.
constexpr uint32_t kInstanceItems[] = {FourCC("cost"), FourCC("narm"), FourCC("e3dT")};
constexpr uint32_t kSaveItems[] = {FourCC("save")};

struct SMenuItemState {
    uint32_t state;
    std::span<const uint32_t> items;
};

constexpr SMenuItemState kMenuItemStates[] = {
    {kMenuStateSelection, kSelectionItems},
    {kMenuStateEditable, kEditItems},
    {kMenuStateRevertable, kRevertItems},
    {kMenuStateGroupable, kGroupItems},
    {kMenuStateUngroupable, kUngroupItems},
    {kMenuStateUndoable, kUndoItems},
    {kMenuStatePathable, kPathItems},
    {kMenuStateExportable, kExportItems},
    {kMenuStateRedoable, kRedoItems},
    {kMenuStatePastable, kPasteItems},
    {kMenuStateMarked, kMarkedItems},
    {kMenuStateBooleanConvertible, kBooleanItems},
    {kMenuStateMeshOrTree, kInstanceMakingItems},
    // The last items of one list: each state leaves out the first item of the one before.
    {kMenuStateInstance, std::span<const uint32_t>(kInstanceItems)},
    {kMenuStateAlways, std::span<const uint32_t>(kInstanceItems).subspan(1)},
    {kMenuStateTransform, std::span<const uint32_t>(kInstanceItems).subspan(2)},
    {kMenuStateSavable, kSaveItems},
};

} // namespace

bool EnableMenuItemInList(const std::vector<CMenu*>* menus, uint32_t itemCode, bool enable)
{
    // Passing a span selects the other overload, which does the search; a null list answers false
    // here.
    return menus && EnableMenuItemInList(std::span<CMenu* const>(*menus), itemCode, enable);
}

void SetMenuItemsForState(uint32_t state, CDocWindow* window, bool enable)
{
    if (!window)
        return;
    // States are compared as whole values, not as bits: 3 matches no entry, and 8193 is not
    // kMenuStateInstance together with kMenuStateSelection.
    for (const SMenuItemState& entry : kMenuItemStates)
        if (entry.state == state) {
            for (uint32_t code : entry.items)
                EnableMenuItemInList(window->MenuLink(), code, enable);
            return;
        }
}
