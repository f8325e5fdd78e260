// The enabled states of the menu commands, recomputed from the document window before the user
// sees a menu or a key equivalent is looked up.

#include <cstdint>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MenuItemStates.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// Whether the object's type code is one of codes.
template <size_t N>
bool MenuStatesTypeIn(const C3dObject* object, const uint32_t (&codes)[N])
{
    const uint32_t type = object->TypeCode();
    for (uint32_t code : codes)
        if (code == type)
            return true;
    return false;
}

constexpr uint32_t kMenuStatesExportable[] = {
    MenuCode("hfld"), MenuCode("symh"), MenuCode("tmsh"), MenuCode("cube"), MenuCode("sphr"),
    MenuCode("cone"), MenuCode("toru"), MenuCode("pyra"), MenuCode("cylr"), MenuCode("sqre"),
    MenuCode("cyln"), MenuCode("pyrm"), MenuCode("tree"), MenuCode("trin")};
constexpr uint32_t kMenuStatesMeshOrTree[] = {MenuCode("tmsh"), MenuCode("tmin"), MenuCode("tree"),
                                              MenuCode("trin")};
constexpr uint32_t kMenuStatesGroup = MenuCode("grou");
constexpr uint32_t kMenuStatesMesh = MenuCode("tmsh");
constexpr uint32_t kMenuStatesMetaball = MenuCode("blob");
// A group shown as converted: it ungroups no further and exports as its meshes.
constexpr uint32_t kMenuStatesConvertedGroup = 0x100000;
// A boolean member's role bits, and the bit of a member left out of the boolean.
constexpr uint32_t kMenuStatesPositive = C3dObject::kPositiveRole;
constexpr uint32_t kMenuStatesOtherRoles = C3dObject::kNegativeRole | C3dObject::kIntersectingRole;
constexpr uint32_t kMenuStatesLeftOutOfBoolean = 0x1;
// The position channel of an object.
constexpr int32_t kMenuStatesPositionChannel = 2;

bool MenuStatesConvertedGroup(const C3dObject* group)
{
    return (group->StateFlags() & kMenuStatesConvertedGroup) != 0;
}

// Whether the group holds a triangle mesh, or holds only metaballs.
bool MenuStatesGroupExports(const C3dObject* group)
{
    const uint32_t count = group->CountChildren(false);
    bool onlyMetaballs = count > 0;
    for (uint32_t i = 0; i < count; ++i) {
        const C3dObject* member = group->GetChild(i);
        if (!member)
            continue;
        if (member->TypeCode() == kMenuStatesMesh)
            return true;
        onlyMetaballs = onlyMetaballs && member->TypeCode() == kMenuStatesMetaball;
    }
    return onlyMetaballs;
}

// A group converts to one mesh when more than one member adds, or one adds and another takes
// away or intersects; a member that is a group counts only when its own test passes.
bool MenuStatesBooleanConvertible(const C3dObject* group, int32_t depth = 0)
{
    if (depth > 64)
        return false;
    int32_t positives = 0, others = 0;
    const uint32_t count = group->CountChildren(false);
    for (uint32_t i = 0; i < count; ++i) {
        const C3dObject* member = group->GetChild(i);
        if (!member || (member->AttributeFlags() & kMenuStatesLeftOutOfBoolean) ||
            (member->StateFlags() & C3dObject::kSkipInCollections))
            continue;
        if (member->TypeCode() == kMenuStatesGroup && !MenuStatesConvertedGroup(member) &&
            !MenuStatesBooleanConvertible(member, depth + 1))
            continue;
        if (member->AttributeFlags() & kMenuStatesPositive)
            ++positives;
        else if (member->AttributeFlags() & kMenuStatesOtherRoles)
            ++others;
    }
    return positives > 1 || (positives == 1 && others > 0);
}

// An object with more than two channels whose position channel has more than one key.
bool MenuStatesPathable(C3dObject* object)
{
    if (object->ChannelCount() <= 2)
        return false;
    const w3dCTimelineBase* position = object->Timelines().Timeline(kMenuStatesPositionChannel);
    return position && position->KeyCount() > 1;
}

// The editor's kind of an object: its family for lights, its type code when it has an editor of
// its own (a group of triangle meshes counts as a triangle mesh), else 0.
uint32_t MenuStatesEditorKind(const C3dObject* object)
{
    if (object->FamilyCode() == MenuCode("lght"))
        return MenuCode("lght");
    const uint32_t type = object->TypeCode();
    constexpr uint32_t kOwnEditors[] = {MenuCode("tmsh"), MenuCode("tree"), MenuCode("toru"),
                                        MenuCode("hfld"), MenuCode("symh")};
    for (uint32_t code : kOwnEditors)
        if (type == code)
            return type;
    if (type == kMenuStatesGroup) {
        const uint32_t count = object->CountChildren(false);
        if (count == 0)
            return 0;
        for (uint32_t i = 0; i < count; ++i)
            if (const C3dObject* member = object->GetChild(i); !member || member->TypeCode() != kMenuStatesMesh)
                return 0;
        return kMenuStatesMesh;
    }
    return 0;
}

} // namespace

int32_t CPaletteManager::UpdateMenuCommandStates(CDocWindow* window)
{
    if (!window)
        return kNoErr;
    // The first menu of the bar that holds the command takes the state.
    auto enable = [this](uint32_t code, bool on) { EnableMenuItemInList(&menuBar_, code, on); };
    CQuarn3dDocument& document = window->Document();
    const uint32_t flags = window->DocumentFlags();
    const bool revertable = (flags & CDocWindow::kDocumentChanged) && (flags & CDocWindow::kDocumentFromFile);
    // A document read from its file and not changed since has nothing to save.
    const bool unchanged = (flags & CDocWindow::kDocumentFromFile) && !(flags & CDocWindow::kDocumentChanged);
    const bool savable = !unchanged && !window->RenderRunning();
    const C3dObjectTable* selection = document.Selection().list;
    const uint32_t selected = selection ? selection->Used() : 0;
    const bool anySelected = selected > 0;
    bool pastable = false;
    if (const C3dBaseSys* clipboard = document.Clipboard())
        for (uint32_t i = 0; i < clipboard->Count() && !pastable; ++i)
            pastable = dynamic_cast<const C3dObject*>(clipboard->Entity(i)) != nullptr;

    bool exportable = false, meshOrTree = false, instanceSelected = false, marked = false;
    bool ungroupable = false, booleanConvertible = false, pathable = !anySelected;
    bool editable = anySelected;
    uint32_t editorKind = 0;
    for (uint32_t i = 0; i < selected; ++i) {
        C3dObject* object = *selection->GetEntry(i);
        if (!object)
            continue;
        if (MenuStatesTypeIn(object, kMenuStatesExportable))
            exportable = true;
        if (MenuStatesTypeIn(object, kMenuStatesMeshOrTree))
            meshOrTree = true;
        if (object->StateFlags() & C3dObject::kIsInstance)
            instanceSelected = true;
        if (object->StateFlags() & C3dObject::kCopiedStateBit)
            marked = true;
        if (object->IsValid() && object->TypeCode() == kMenuStatesGroup) {
            if (MenuStatesConvertedGroup(object)) {
                ungroupable = false;
                exportable = true;
            } else {
                ungroupable = true;
                exportable = MenuStatesGroupExports(object);
                booleanConvertible = MenuStatesBooleanConvertible(object);
            }
        }
        if (MenuStatesPathable(object))
            pathable = true;
        const uint32_t kind = MenuStatesEditorKind(object);
        if (kind == 0 || (editorKind != 0 && kind != editorKind))
            editable = false;
        editorKind = kind;
    }
    const bool undoable = document.UndoManager().CanUndo();
    const bool redoable = document.UndoManager().CanRedo();

    enable(MenuCode("expt"), exportable);
    enable(MenuCode("rvrt"), revertable);
    enable(MenuCode("save"), savable);
    SetMenuItemsForState(kMenuStateSelection, window, anySelected);
    // Grouping needs the group chiclet, which the window shows only when a group can be made.
    bool groupable = false;
    for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
        if (std::strcmp(CDocWindow::kChicletNames[i], "group chiclet") == 0)
            groupable = window->Chiclet(i) && window->Chiclet(i)->Visible();
    SetMenuItemsForState(kMenuStateGroupable, window, groupable);
    enable(MenuCode("ugrp"), ungroupable);
    enable(MenuCode("crep"), pathable);
    enable(MenuCode("undo"), undoable);
    enable(MenuCode("redo"), redoable);
    enable(MenuCode("pste"), pastable);
    enable(MenuCode("cobm"), booleanConvertible);
    enable(MenuCode("btvn"), marked);
    SetMenuItemsForState(kMenuStateMeshOrTree, window, meshOrTree);
    enable(MenuCode("cost"), instanceSelected);
    // The recent files' items name the stored files and are enabled only for them.
    UpdateRecentFileItems_();
    enable(MenuCode("edit"), editable);
    SetMenuItemsForState(kMenuStateAlways, window, true);
    return kNoErr;
}
