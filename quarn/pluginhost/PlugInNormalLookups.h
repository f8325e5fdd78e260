#pragma once
// The normals a plug-in gives a mesh a triangle at a time, looked up on a thread of their own:
// a normal's look-up answers nothing the plug-in sees, so the importing thread hands the
// look-ups over in call order and goes on with the corners and texture coordinates. The mesh
// lends its normal table and locator to that thread (C3dTriangleMesh::LendNormals) and asks
// for them back before anything else reads or changes them; the answers then reach the faces.

#include <cstdint>

#include "quarn/math/3dVector.h"

class C3dTriangleMesh;

// Hands over the look-ups of the triangle's normals (corners[k] null: none for corner k).
// false when they are not taken (a mesh of few faces, normals that cannot be lent, no thread):
// the caller then looks them up itself.
bool QueueNormalLookups(C3dTriangleMesh& mesh, int32_t triangle, const float* const (&corners)[3],
                        const C3dVector& faceNormal);
// Every look-up handed over is done and written into its face.
void SettleNormalLookups();
// SettleNormalLookups, then the thread ends (it is made again for the next mesh that needs it).
void StopNormalLookups();
// The normal a mesh keeps for a plug-in's: unit length where it has a length, turned to the
// face's outer side. The one routine of both the thread and the caller, so that both give the
// same bits.
C3dVector UnitNormalOnFace(const float* n, const C3dVector& faceNormal);
