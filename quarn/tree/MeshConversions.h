#pragma once
// Metaballs and trees made into ordinary triangle meshes.
//
// A group of metaballs becomes one mesh: its blobs are split into clusters of touching blobs,
// each cluster's summed field is sampled on a lattice of its own and polygonised, and all
// triangles go into one new mesh with the first blob's material and the group's name.
//
// A tree becomes up to two meshes: "Leaves", every leaf as a placed copy of the tree's leaf
// mesh, and "Trunk", the wood polygonised through the tree data's element grid.

#include <cstdint>

class C3dObject;
class C3dObjectTable;
class C3dTree;
class C3dTriangleMesh;

// The lattice cells along each axis of a metaball cluster whose box has the given diagonal: the
// whole lengths 0.08 / resolution in the diagonal, at least 20 and at most kMaxMetaballLattice
// (the lattice's memory grows with its cube).
constexpr int32_t kMinMetaballLattice = 20;
constexpr int32_t kMaxMetaballLattice = 256;
int32_t MetaballLatticeCount(double diagonal, float resolution);

// Makes the mesh of the group's blobs and hands it to the caller (out). 0; 9 when the mesh or a
// cluster's lattice cannot be had (out null, nothing made); 13 for a group without blobs.
// Members that are not blobs are left out. The blobs' touching lists are left as the
// conversion built them.
int32_t ConvertMetaballsToMesh(C3dObject* group, C3dTriangleMesh*& out, float resolution);

// The lattice of a tree's wood at the export resolution x: trunc(min(x, 1) * 2.2 * 100).
int32_t TreeTrunkLattice(float resolution);

// Appends the tree's meshes to out (the caller takes them over), the leaves' first: "Leaves"
// when leaves are wanted and Shift is not held (gBlobShiftDown), "Trunk" when the trunk is wanted. The tree is
// not changed. 0; 13 without tree data, or leaves wanted of a tree without its leaf mesh
// object; 9 when memory runs out (nothing is appended then).
int32_t ConvertTreeToMeshes(C3dTree* tree, C3dObjectTable& out, float resolution, bool trunk, bool leaves);
