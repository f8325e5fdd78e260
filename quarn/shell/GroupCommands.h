#pragma once
// Putting objects into a group: the document window's grouping (the "group chiclet" command and
// its callers) and the variant for objects brought in by the figure-posing bridge. The group's
// origin lies at the centre of the objects' joint world bounds; every object keeps its world
// placement. And dissolving groups: the window's ungroup command and the plug-ins' ungrouping.

#include <cstdint>
#include <vector>

class C3dBaseSys;
class C3dDocument;
class C3dGroup;
class C3dObject;
class CCreateCommandHost;

// Places the group's origin (main matrix translation) at the centre of the objects' joint world
// bounds (without their children when leavesOnly); 9 without memory for the walk.
int32_t PlaceGroupAtObjectsCentre(C3dGroup* group, const std::vector<C3dObject*>& objects, bool leavesOnly);

// Groups the objects (fewer than two: 0, nothing changes) into the holder's group when it holds
// one, else into a new group of the host's database (stored in the holder when given). With
// traversalFlag clear the bounds take no children into account. The group is named (a given
// name made unique, else by its type), announced, and with postUndo recorded for undo. The code
// of marking the document modified, or the first failing step's (a failed link leaves the
// objects linked so far in the group).
int32_t GroupObjects(CCreateCommandHost& host, C3dGroup** holder, const std::vector<C3dObject*>& objects,
                     const char* name, bool traversalFlag, bool postUndo);
// The "group chiclet" command: the selected objects, bounds with their children unless one of
// them has a child kept out of its group's selection.
int32_t GroupSelectionCommand(CCreateCommandHost& host, C3dGroup** holder, const char* name, bool postUndo);
// The bridge's grouping into the importer's database, numbered after the document's groups;
// no undo, selection or announcement. The naming's code.
int32_t GroupImportedObjects(C3dGroup** holder, C3dBaseSys* importer, C3dBaseSys* document,
                             const std::vector<C3dObject*>& objects, const char* name);

// The object and its subtree leave the selection and hide their handles, before they leave the
// document, so that the selection never lists an object that is gone.
void DeselectSubtree(C3dDocument& document, C3dObject* object);
// Dissolves the groups: their members leave them (without their hidden-member bit) and stay in
// the document, the groups leave the document. With recordUndo an ungroup action does it and
// goes to the document's undo ring (the groups are then held by the action; 9 when it cannot be
// made), else the groups are deleted. 0, or the first failing step's code.
int32_t UngroupGroups(C3dDocument& document, const std::vector<C3dObject*>& groups, bool recordUndo);
// UngroupGroups over the groups among the candidates (in their order; the others stay as they
// are); ungrouped tells whether there was one. 9 when the table cannot grow.
int32_t UngroupGroupsAmong(C3dDocument& document, const std::vector<C3dObject*>& candidates, bool recordUndo,
                           bool& ungrouped);
// The window's ungroup command ("ungroup chiclet", the menu's Ungroup): the selected groups, in
// selection order, dissolved (as one undoable step with recordUndo); with any, the views redrawn,
// the document marked modified and the object information announced. 0 (also with no group
// selected) or the first failing step's code.
int32_t UngroupSelectionCommand(CCreateCommandHost& host, bool recordUndo = true);
