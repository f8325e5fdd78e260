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
