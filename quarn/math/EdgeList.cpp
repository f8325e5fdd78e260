/*
 * Matches mesh edges by their end points and frees the sibling/child node tree. Both searches scan
 * linearly through SameEdge, so an edge stored in reverse is found too. The tree teardown keeps
 * pending child chains in a work list and releases nodes through NodeTree::DestroyNode.
 */
#include "quarn/math/EdgeList.h"

#include <deque>
#include <unordered_set>

bool SameEdge(const SPointEdge& a, const SPointEdge& b)
{
    if (C3dVector::NearlyEquals(a.first, b.first) && C3dVector::NearlyEquals(a.second, b.second))
        return true;
    return C3dVector::NearlyEquals(a.first, b.second) && C3dVector::NearlyEquals(a.second, b.first);
}

bool EdgesShareEndpoint(const SPointEdge& a, const SPointEdge& b)
{
    // Identity is by address: an equal edge stored elsewhere still answers true.
    if (&a == &b)
        return false;
    return C3dVector::NearlyEquals(a.first, b.first) || C3dVector::NearlyEquals(a.second, b.second) ||
           C3dVector::NearlyEquals(b.second, a.first) || C3dVector::NearlyEquals(b.first, a.second);
}

int FindEdgeInArray(const SPointEdge& e, const SPointEdge* edges, int count)
{
    if (count < 1 || !edges)
        return -1;
    for (int i = 0; i < count; ++i)
        if (SameEdge(e, edges[i]))
            return i;
    return -1;
}

int FindEdgeInList(const SPointEdge& e, const std::vector<SPointEdge>& edges)
{
    for (size_t i = 0; i < edges.size(); ++i)
        if (SameEdge(e, edges[i]))
            return int(i);
    return -1;
}

namespace NodeTree {

void ClearNode(SNodeTreeNode* node)
{
    node->next = nullptr;
    node->child = nullptr;
    node->words[0] = node->words[1] = node->words[2] = 0;
}

// Frees this node alone and drops its links, so a caller that still needs next or child must read
// them first.
void DestroyNode(SNodeTreeNode* node)
{
    ClearNode(node);
    delete node;
}

bool IsFirstWordZero(const SNodeTreeNode* node) { return node->words[0] == 0; }

}  // namespace NodeTree

void DeleteNodeTree(SNodeTreeNode** root)
{
    if (!root || !*root)
        return;
    // The released set turns a node shared by two chains, or a cycle, into one release
    // instead of a double free.
    std::unordered_set<SNodeTreeNode*> released;
    std::deque<SNodeTreeNode*> work;
    work.push_back(*root);
    while (!work.empty()) {
        SNodeTreeNode* n = work.back();
        work.pop_back();
        // The insert tests the address before any field is read, so a node already freed is not
        // touched; the rest of its chain was followed on the first visit.
        while (n && released.insert(n).second) {
            if (n->child)
                work.push_back(n->child);
            SNodeTreeNode* next = n->next;
            NodeTree::DestroyNode(n);
            n = next;
        }
    }
}

int CompareUnsigned32(const uint32_t* a, const uint32_t* b)
{
    if (*a == *b)
        return 0;
    // Compared, not subtracted: 0 - 4294967295 would wrap to 1, yet 0 must sort below.
    return *a < *b ? -1 : 1;
}
