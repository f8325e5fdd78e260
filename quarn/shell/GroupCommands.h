#pragma once
// Putting objects into a group: the document window's grouping (the "group chiclet" command and
// its callers) and the variant for objects brought in by the figure-posing bridge. The group's
// origin lies at the centre of the objects' joint world bounds; every object keeps its world
// placement.

#include <cstdint>
#include <vector>

class C3dBaseSys;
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
