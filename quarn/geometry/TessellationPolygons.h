#pragma once
// The fixed object-space meshes from which the displaced cube, sphere and cylinder build their
// triangle caches, and the subdivision of a spherical triangle that light and sky code uses.
//
// Every tessellation appends to lists owned by its caller: points, texture coordinates (u, v, 0),
// sometimes normals, and polygons, whose indexes name positions in those lists (point indexes in
// pointIndexes, texture-coordinate indexes in valueIndexes).

#include <cstdint>
#include <vector>

#include "quarn/scene/MeshBuilder.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"

// The unit cube's cache mesh: 8 corners (x fastest, then y, then z), the six face normals
// (-z, +z, +y, -y, +x, -x), four texture corners and twelve triangles, two per face. The face
// normal of triangle i is normals[CubeCacheNormalIndex(i)]. True.
bool TessellateCubeForCache(std::vector<C3dVector>& points, std::vector<SMeshBuilder>& polygons,
                            std::vector<C3dVector>& normals, std::vector<C3dVector>& texCoords);
// The normal index of the cube cache mesh's triangle i (0 to 11).
int32_t CubeCacheNormalIndex(uint32_t triangle);

// The unit sphere's cache mesh: 63 meridians of 62 points, the top and the bottom pole, a
// 64 x 64 texture grid and 7812 triangles. False (the callers do not read it).
bool TessellateSphereForCache(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                              std::vector<SMeshBuilder>& polygons);

// The cylinder's cache mesh (radius 1, y from -1 to 1): 64 rings of 63 points, the bottom and
// the top centre, one texture coordinate per point and 8064 triangles. False.
bool TessellateCylinderForCache(std::vector<C3dVector>& texCoords, std::vector<C3dVector>& points,
                                std::vector<SMeshBuilder>& polygons);

// Subdivides the spherical triangle ABC into n * n triangles whose corners lie on the unit
// sphere, each a polygon of three own points; row by row, first the upright triangles of a row,
// then the inverted ones. Nothing for n < 1.
void TessellateQuad(const C3dVector& a, const C3dVector& b, const C3dVector& c, std::vector<SMeshBuilder>& polygons,
                    int32_t n);

// The meshes of the round shapes with n segments, their points taken through the matrix: the
// cylinder (radius 1, y from -1 to 1: a bottom and a top ring, the two cap centres, cap and side
// texture rings, 4n triangles; with n = 0 only the centres and six texture coordinates), the
// cone (base ring, apex, base centre, 2n triangles) and the sphere (n >= 2: n meridians of
// n - 1 points, the two poles, an (n + 1) x (n + 1) texture grid, 2n polar and 2n (n - 2) band
// triangles).
void TessellateUnitCylinder(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                            std::vector<SMeshBuilder>& polygons, int32_t n);
void TessellateUnitCone(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                        std::vector<SMeshBuilder>& polygons, int32_t n);
void TessellateUnitSphere(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                          std::vector<SMeshBuilder>& polygons, int32_t n);

// The unit pyramid (apex (0, 0.5, 0), base -0.5..0.5 at y = -0.5) through the matrix: 5 points,
// 9 texture coordinates, 4 side and 2 base triangles.
void TessellateUnitPyramid(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                           std::vector<SMeshBuilder>& polygons);

// A triangle of point indexes and texture-coordinate indexes.
SMeshBuilder MakeIndexedTriangle(int32_t p0, int32_t p1, int32_t p2, int32_t t0, int32_t t1, int32_t t2);

// Destroys every polygon of the list and releases the list's storage.
void ClearMeshBuilders(std::vector<SMeshBuilder>& polygons);
