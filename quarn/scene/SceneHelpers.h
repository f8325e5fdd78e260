#pragma once
// Small helpers of the scene that several windows and subsystems share: rotation angles of a
// quaternion, the first leaf of a group, a size fitted into a box, sort callbacks, and a few
// table and record utilities.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dObject;
class w3dCQuatL;

// The Euler angles (radians) of the rotation's matrix; the gimbal case (|m02| within 1e-10 of
// 1) and the rotation's flip flag take their own branches.
void GetRotationAngles(const w3dCQuatL& rotation, C3dVector& angles);

// Depth first, the first member below the group that is not a group, members with the hidden
// attribute bit skipped; null when there is none.
C3dObject* FirstLeafObject(const C3dObject* group);

// Deletes the object, a group's members first (depth first), each unlinked from its parent
// before it goes; the reference is cleared.
void DeleteObjectTree(C3dObject*& object);

// (u, v) for fitting: see the source.
void FitSize(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t& u, uint32_t& v);

// Sort callbacks: float triples by y, then x, then z; records of five floats by the fourth,
// then the first, second, third and fifth. -1, 0 or 1.
int32_t CompareByYXZ(const void* a, const void* b);
int32_t CompareFiveKeys(const void* a, const void* b);

float MaxComponent(const C3dColor& colour);

// A record of four vectors: the three given ones and a zero vector.
struct SVectorQuad {
    C3dVector v[4];
};
void InitVectorQuad(SVectorQuad& quad, const C3dVector& a, const C3dVector& b, const C3dVector& c);

// Sets entries [start, start + n) of the table (count entries) to value, stopping at its end;
// the index reached.
int32_t FillIntRange(int32_t* table, int32_t count, int32_t start, int32_t n, int32_t value);
