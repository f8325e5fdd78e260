/*
 * Checks edge comparison and search, the unsigned comparator, and the release of linked node
 * trees. Edges match in either direction and within a small tolerance for each coordinate. The
 * tree tests assert little themselves: they build awkward shapes, delete them, and rely on a
 * memory checker to report a node freed twice or leaked.
 */
#include <gtest/gtest.h>

#include "quarn/math/EdgeList.h"

namespace {

const C3dVector P(0, 0, 0), Q(1, 2, 3), R(5, 5, 5);

TEST(EdgeList, SameEdgeAcceptsEitherOrderWithinTheTolerance)
{
    // qNear is off by 9e-6 on two axes and still matches, so the tolerance applies to each
    // coordinate and not to their sum.
    const C3dVector qNear(1.000009, 2, 2.999991), qFar(1.00001, 2, 3);
    struct Case {
        SPointEdge a, b;
        bool same;
    } cases[] = {
        {{P, Q}, {P, Q}, true},
        {{P, Q}, {Q, P}, true},
        {{P, Q}, {P, qNear}, true},
        {{P, Q}, {qNear, P}, true},
        {{P, Q}, {P, qFar}, false},  // a difference equal to the tolerance fails
        {{P, Q}, {P, R}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameEdge(c.a, c.b), c.same) << c.b.first << " " << c.b.second;
}

TEST(EdgeList, SharedEndpointsButNotWithItself)
{
    const SPointEdge pq{P, Q};
    // An edge compared with itself gives false although its endpoints coincide, so a search over a
    // list need not leave out the edge it started from.
    EXPECT_FALSE(EdgesShareEndpoint(pq, pq));
    EXPECT_TRUE(EdgesShareEndpoint(pq, SPointEdge{Q, P}));
    EXPECT_TRUE(EdgesShareEndpoint(pq, SPointEdge{C3dVector(1, 2, 3.000001), R}));
    EXPECT_FALSE(EdgesShareEndpoint(pq, SPointEdge{R, C3dVector(7, 7, 7)}));
}

TEST(EdgeList, FindsTheFirstSameEdgeStoredReversed)
{
    // Index 1 holds the wanted edge reversed and index 2 holds it as given; the lower index must
    // win.
    const SPointEdge edges[] = {{P, R}, {Q, P}, {P, Q}};
    EXPECT_EQ(FindEdgeInArray(SPointEdge{P, Q}, edges, 3), 1);
    EXPECT_EQ(FindEdgeInArray(SPointEdge{P, Q}, edges, 0), -1);
    EXPECT_EQ(FindEdgeInArray(SPointEdge{Q, R}, edges, 3), -1);
    EXPECT_EQ(FindEdgeInList(SPointEdge{R, P}, std::vector<SPointEdge>(edges, edges + 3)), 0);
    EXPECT_EQ(FindEdgeInList(SPointEdge{R, P}, {}), -1);
}

TEST(EdgeList, CompareUnsigned32OrdersAllBitsSetLast)
{
    // Read as signed, all bits set would be -1 and sort first; a plain difference 1 - 0xFFFFFFFF
    // would wrap to 2 and also give the wrong order.
    const uint32_t one = 1, zero = 0, all = 0xFFFFFFFFu;
    EXPECT_EQ(CompareUnsigned32(&one, &all), -1);
    EXPECT_EQ(CompareUnsigned32(&all, &one), 1);
    EXPECT_EQ(CompareUnsigned32(&zero, &zero), 0);
}

// Node trees are built with new; under the sanitizer build a node freed twice or left behind
// is reported, so these tests check "each node released exactly once" by themselves.
SNodeTreeNode* Node(SNodeTreeNode* next = nullptr, SNodeTreeNode* child = nullptr)
{
    auto* n = new SNodeTreeNode;
    n->next = next;
    n->child = child;
    return n;
}

TEST(NodeTree, DeletesEveryNodeOfSiblingChainsWithChildren)
{
    SNodeTreeNode* root = Node(Node(Node(nullptr, Node(Node())), Node()), Node(Node(Node())));
    SNodeTreeNode* keep = root;
    DeleteNodeTree(&root);
    // Only the pointer values are compared; root must not be followed after the call, as its node
    // is gone.
    EXPECT_EQ(root, keep);  // the caller's pointer is not cleared
    SNodeTreeNode* single = Node();
    DeleteNodeTree(&single);
    SNodeTreeNode* none = nullptr;
    DeleteNodeTree(&none);
    DeleteNodeTree(nullptr);
}

TEST(NodeTree, ANodeReachedTwiceOrACycleIsReleasedOnce)
{
    // The shared node has a child of its own, so visiting it twice would release that child twice
    // as well.
    SNodeTreeNode* shared = Node(nullptr, Node());
    SNodeTreeNode* root = Node(shared, shared);  // shared is both sibling and child
    DeleteNodeTree(&root);

    SNodeTreeNode* a = Node();
    SNodeTreeNode* b = Node(a);
    a->child = b;  // a cycle through a child link
    DeleteNodeTree(&a);
}

TEST(NodeTree, NodeMembers)
{
    SNodeTreeNode n;
    // The node lives on the stack and links to itself, so clearing must only reset the fields and
    // neither follow nor delete the links.
    n.next = &n;
    n.child = &n;
    n.words[0] = 7;
    EXPECT_FALSE(NodeTree::IsFirstWordZero(&n));
    NodeTree::ClearNode(&n);
    EXPECT_EQ(n.next, nullptr);
    EXPECT_EQ(n.child, nullptr);
    EXPECT_TRUE(NodeTree::IsFirstWordZero(&n));
}

}  // namespace
