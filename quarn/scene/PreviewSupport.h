#pragma once
// What a frame of the OpenGL preview and the editor previews ask of the scene: switching the
// preview kernel's lights to the document's lights, drawing the shown trajectories of the
// objects, and collecting objects into a preview's object table once each.

#include <cstdint>

#include "garnet/kernel/KernelTypes.h"
#include "quarn/scene/3dDocument.h"

class C3dBaseSpoolTable;
class CGarnetGeometry;
class C3dDraw;
class C3dObject;
struct SBoundingBox;

// Adds the object at the end of the table unless the table holds it already. With
// expandGroups, a group's children without the hidden attribute (0x4) are added first, each
// the same way and through sub-groups, then the group itself. 0, or the first error: 9 when
// an entry cannot be added or the table cannot be held.
int32_t AddObjectUnique(C3dBaseSpoolTable& table, C3dObject* object, bool expandGroups);

// Switches every kernel light off, then gives kernel light 0, 1, 2 ... to the document's
// lights that are on (attribute 0x100), in table order, until the kernel runs out of lights.
// Nothing happens without a document, a kernel context or a hold of the light table.
void SetupPreviewLights(C3dDocument* document = C3dDocument::sCurrentDocument);

// Draws, subtree by subtree and children before their parent, the trajectory of every object
// that is selected with main flag 0x40 or has main flag 0x80. Objects with main flag 0x4 are
// passed over with their subtrees, unless they are groups. Nothing is drawn without a document
// or a hold of its object table.
void DrawSceneTrajectories(C3dDraw& view, C3dDocument* document = C3dDocument::sCurrentDocument);

// Opaque red while the object is selected, else its family's colour: the preview's overlay colour.
CRGBAColor OverlayColor(const C3dObject& object);
// Draws the box's twelve edges under the object's preview matrix: opaque red while the object is
// selected, else in its family's colour.
void DrawBoxOverlay(C3dObject& object, const SBoundingBox& box);

// The kernel geometries the objects' preview builders share (one per kind of shape), kept in
// slots 0 to kSharedPreviewGeometries - 1, null until built; null past the slots. The preview
// window's release deletes them all (DeleteSharedPreviewGeometries), skipping empty slots.
constexpr int32_t kSharedPreviewGeometries = 24;
CGarnetGeometry** SharedPreviewGeometrySlot(int32_t index);
void DeleteSharedPreviewGeometries();
