#pragma once
// Filling a triangle mesh from a soup of polygons: positions, texture coordinates and normals
// that are equal within the dictionaries' tolerances become shared table entries, polygon i
// becomes face i (its first three corners), and the mesh is left with its normals, face table
// and grid built. Also a triangle by positions with given corner normals.

#include <cstdint>
#include <vector>

#include "quarn/scene/MeshBuilder.h"
#include "quarn/math/3dVector.h"

class C3dTriangleMesh;

// The tessellation of an object: polygons index the shared points and texture coordinates
// ((u, v, 0) each). The mesh is smoothed by its smoothing angle and is solid.
int32_t FillMeshFromTessellation(C3dTriangleMesh& mesh, const std::vector<C3dVector>& points,
                                 const std::vector<C3dVector>& texCoords, const std::vector<SMeshBuilder>& polygons);
// Polygons with their own points and texture coordinates (a boolean result); smoothed, solid.
int32_t FillMeshFromPieces(C3dTriangleMesh& mesh, const std::vector<SMeshBuilder>& polygons);
// A new mesh outside any database (the caller owns it) filled from indexed lists, normals
// included; smooth only when it has normals; solid. Null out on failure.
int32_t CreateMeshFromLists(C3dTriangleMesh*& out, const std::vector<C3dVector>& points,
                            const std::vector<C3dVector>& normals, const std::vector<C3dVector>& texCoords,
                            const std::vector<SMeshBuilder>& polygons);
// A triangle over three positions (existing vertices reused) whose corners take the given
// normals, each unit length and turned to the face's side; the face is smooth.
int32_t AddTriangleWithNormals(C3dTriangleMesh& mesh, const C3dVector& pA, const C3dVector& pB, const C3dVector& pC,
                               const C3dVector& nA, const C3dVector& nB, const C3dVector& nC);

// Whether the mesh is open: its triangles' edges (corner 0 to 1, 1 to 2, 2 to 0) put into an
// edge tree, the mesh is closed when every edge is shared by exactly two triangles' worth, that
// is when twice the distinct edges equal three times the triangles. Throws std::bad_alloc when
// the tree cannot grow (the tree is freed).
bool CheckMeshClosure(C3dTriangleMesh& mesh);
