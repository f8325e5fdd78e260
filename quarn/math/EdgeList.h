#pragma once
// Helpers of the mesh-building code: edges given as two end points, the sibling/child node
// tree that the conversion of boolean groups builds, and an unsigned 32-bit key ordering.
// Two points count as the same when every component differs by less than 0.00001.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

struct SPointEdge {
    C3dVector first;
    C3dVector second;
};

// The same two end points, in the same or in the reverse order.
bool SameEdge(const SPointEdge& a, const SPointEdge& b);
// False for one and the same record; otherwise whether an end point of a is one of b.
bool EdgesShareEndpoint(const SPointEdge& a, const SPointEdge& b);
// Index of the first edge that is the same as e, or -1.
int FindEdgeInArray(const SPointEdge& e, const SPointEdge* edges, int count);
int FindEdgeInList(const SPointEdge& e, const std::vector<SPointEdge>& edges);

// A node of the conversion's tree: a sibling chain per level, each node leading to the chain
// of its children.
struct SNodeTreeNode {
    SNodeTreeNode* next = nullptr;   // next sibling
    SNodeTreeNode* child = nullptr;  // first child
    uintptr_t words[3] = {0, 0, 0};
};

namespace NodeTree {
void ClearNode(SNodeTreeNode* node);
// Clears the node, then deletes it (nodes are made with new).
void DestroyNode(SNodeTreeNode* node);
bool IsFirstWordZero(const SNodeTreeNode* node);
}  // namespace NodeTree

// Frees every node reachable from *root without recursion; nothing for a null root. A node
// reachable along two paths (or through a cycle) is released once. *root is left as it was.
void DeleteNodeTree(SNodeTreeNode** root);

// -1, 0 or 1 as *a is below, equal to or above *b, compared as unsigned 32-bit numbers.
int CompareUnsigned32(const uint32_t* a, const uint32_t* b);
