#pragma once
// STolerantDictionary: an ordered set that numbers every distinct key in order of first
// insertion, where "distinct" is decided by a tolerant comparison (positions within 0.00001 are
// one vertex). A plain unbalanced search tree whose nodes are also chained in order; sorted
// input makes it a list, which the mesh fillers accept.

#include <cstdint>
#include <new>

#include "quarn/math/3dVector.h"
#include "quarn/math/EdgeList.h"

struct SDictionaryUV {
    double u = 0.0;
    double v = 0.0;
};

// The comparisons of the three dictionaries: a is the stored key, b the key looked for; 0 equal,
// 1 when b precedes a, -1 when b follows a.
// Points: equal when every coordinate differs by less than 0.00001; otherwise ordered by x, then
// y, then z, a difference within 1e-9 counting as equal on that coordinate.
int32_t CompareDictionaryPoints(const C3dVector& a, const C3dVector& b);
// Texture coordinates: equal when both differ by at most 1e-9; otherwise by u, then v.
int32_t CompareDictionaryUVs(const SDictionaryUV& a, const SDictionaryUV& b);
// Edges (end points in ascending point order): the same edge when the end points match within
// 0.00001 in either order; otherwise by first end point, then second.
int32_t CompareEdgeKeys(const SPointEdge& a, const SPointEdge& b);

template <class Key>
struct STolerantDictionary {
    using CompareProc = int32_t (*)(const Key& stored, const Key& wanted);
    struct SNode {
        Key key;
        SNode* left = nullptr;
        SNode* right = nullptr;
        SNode* previous = nullptr;  // in order
        SNode* next = nullptr;
        int32_t number = 0;
    };

    explicit STolerantDictionary(CompareProc c) : compare(c) {}
    ~STolerantDictionary() { Clear(); }
    STolerantDictionary(const STolerantDictionary&) = delete;
    STolerantDictionary& operator=(const STolerantDictionary&) = delete;

    // The node holding a key equal to key, or a new node numbered next (added set true); null
    // when memory runs out.
    SNode* Insert(const Key& key, bool* added = nullptr)
    {
        if (added)
            *added = false;
        SNode* parent = nullptr;
        int32_t side = 0;
        for (SNode* n = root; n;) {
            side = compare(n->key, key);
            if (side == 0)
                return n;
            parent = n;
            n = side > 0 ? n->left : n->right;
        }
        SNode* node = new (std::nothrow) SNode;
        if (!node)
            return nullptr;
        node->key = key;
        node->number = nextNumber++;
        ++count;
        if (!parent) {
            root = first = last = node;
        } else if (side > 0) {
            // Left of the parent: between its predecessor and the parent.
            parent->left = node;
            node->next = parent;
            node->previous = parent->previous;
            if (parent->previous)
                parent->previous->next = node;
            else
                first = node;
            parent->previous = node;
        } else {
            parent->right = node;
            node->previous = parent;
            node->next = parent->next;
            if (parent->next)
                parent->next->previous = node;
            else
                last = node;
            parent->next = node;
        }
        if (added)
            *added = true;
        return node;
    }

    // Empty, the nodes forgotten (not freed) and the numbering from 0: the state of a new tree.
    void Init()
    {
        root = first = last = nullptr;
        count = 0;
        nextNumber = 0;
    }
    // Frees every node; 0.
    int32_t FreeNodes()
    {
        Clear();
        return 0;
    }
    // Frees every node along the order chain (no recursion).
    void Clear()
    {
        for (SNode* n = first; n;) {
            SNode* next = n->next;
            delete n;
            n = next;
        }
        root = first = last = nullptr;
        count = 0;
        nextNumber = 0;
    }

    SNode* root = nullptr;
    SNode* first = nullptr;
    SNode* last = nullptr;
    CompareProc compare;
    int32_t count = 0;
    int32_t nextNumber = 0;
};

// The edge set of the closedness tests: edges keyed by their two end points, the smaller first,
// an edge and its reverse one key.
using SEdgeKey = SPointEdge;
struct SEdgeTree : STolerantDictionary<SEdgeKey> {
    SEdgeTree() : STolerantDictionary<SEdgeKey>(&CompareEdgeKeys) {}
};
using SEdgeTreeNode = SEdgeTree::SNode;

// The key of the edge from p to q: the point that comes first in point order (x, then y, then
// z, differences within 1e-9 counting as equal) first, so that an edge and its reverse give one
// key.
void MakeEdgeKey(SEdgeKey& out, const C3dVector& p, const C3dVector& q);
// Whether a comes before b: by the first points, and when those are equal by the second.
bool EdgeKeyLess(const SEdgeKey& a, const SEdgeKey& b);
