#pragma once
// The normals and texture coordinates a plug-in gives a mesh a triangle at a time, looked up on
// a thread of their own: their look-ups answer nothing the plug-in sees, so the importing thread
// hands them over in call order and goes on with the corners. The mesh lends those tables and
// their locators to that thread (C3dTriangleMesh::LendLookUps) and asks for them back before
// anything else reads or changes them; the answers then reach the faces.

#include <cstdint>

#include "quarn/math/3dVector.h"

class C3dTriangleMesh;

// Looks up the triangle's normals (unit length, on the face's side; bit k of corners: corner k
// has one) and sets them in its face; false when memory ran out (the corners before stay set).
bool LookUpTriangleNormals(C3dTriangleMesh& mesh, int32_t triangle, uint8_t corners, const C3dVector (&normals)[3]);
// Hands over the look-ups of the triangle's normals (corners[k] null: none for corner k): a large
// mesh's to the thread, a small one's kept until the next service that reads or changes a mesh
// settles the look-ups. false when they are not taken (no corner given; the thread cannot be had
// or the normals not lent; a small mesh that had normals when its first came): the caller then
// looks them up itself.
bool HandOverNormalLookups(C3dTriangleMesh& mesh, int32_t triangle, const float* const (&corners)[3],
                           const C3dVector& faceNormal);
// The same for the triangle's texture coordinates.
bool QueueUVLookups(C3dTriangleMesh& mesh, int32_t triangle, const float* const (&corners)[3]);
// Every look-up handed over or kept is done and written into its face.
void SettleTriangleLookUps();
// SettleTriangleLookUps when this thread handed look-ups over since it last settled them.
void SettleOwnTriangleLookUps();
// SettleTriangleLookUps, then the thread ends (it is made again for the next mesh that needs it).
void StopTriangleLookUps();
// The normal a mesh keeps for a plug-in's: unit length where it has a length, turned to the
// face's outer side. The one routine of both the thread and the caller, so that both give the
// same bits.
C3dVector UnitNormalOnFace(const float* n, const C3dVector& faceNormal);
