#pragma once
// The select-by-kind browser of a document window (the selection's type selector): pointing it
// at an object lists the pickable objects of the object's kind with the object current, and
// selecting a whole family through it.

#include <cstdint>

class C3dObject;
struct SSelectionRecord;
class CVCRSelector;

// The kind of an object: slab 0, plane 1, terrain 2, tree 3, stone 4, lattice 5, blob 6, sphere
// 7, torus 8, cylinder 9, cube 10, pyramid 11, cone 12, disc 13, square 14; the sphere, cone,
// cylinder, pyramid and cube lights 15 to 19; anything else 21.
int32_t ObjectKindIndex(const C3dObject* object);
// Takes the object's family and kind; for an object of no kind 0 and nothing else changes.
// Otherwise the browser lists the pickable objects of the kind (the listing's error) with the
// object current when it is among them, else the first.
int32_t PointKindBrowser(C3dObject* object, CVCRSelector& browser);
// Adds every pickable object of the family that is not selected yet to the selection (which is
// emptied before the first one added), counting the family's objects into count, and points the
// browser at the last of them. 9 when the object table cannot be held or holds an invalid
// entry, else 0.
int32_t SelectObjectsOfFamily(SSelectionRecord& selection, int32_t family, int32_t& count);
