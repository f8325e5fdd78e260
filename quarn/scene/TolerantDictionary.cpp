/*
 * Supplies the orderings that steer the dictionary's tree search: 0 stops at the stored node, 1
 * sends the search left and -1 right. Points and edges are tested for tolerant equality before
 * they are ordered, so near-identical keys meet in one node.
 */
#include "quarn/scene/TolerantDictionary.h"

#include <cmath>

#include "quarn/math/VectorOps.h"

namespace {

int32_t DictOrderDoubles_(double a, double b)
{
    // A stored 0.5 against a wanted 0.7 gives d = 0.2 and answers -1.
    const double d = b - a;
    if (d > 1e-9)
        return -1;
    if (d < -1e-9)
        return 1;
    return 0;
}

}  // namespace

int32_t CompareDictionaryPoints(const C3dVector& a, const C3dVector& b)
{
    if (C3dVector::NearlyEquals(a, b))
        return 0;
    // CompareVectors answers 1 when its first argument comes first.
    return CompareVectors(b, a);
}

int32_t CompareDictionaryUVs(const SDictionaryUV& a, const SDictionaryUV& b)
{
    const int32_t byU = DictOrderDoubles_(a.u, b.u);
    return byU != 0 ? byU : DictOrderDoubles_(a.v, b.v);
}

int32_t CompareEdgeKeys(const SPointEdge& a, const SPointEdge& b)
{
    if (SameEdge(a, b))
        return 0;
    return EdgeKeyLess(a, b) ? -1 : 1;
}

void MakeEdgeKey(SEdgeKey& out, const C3dVector& p, const C3dVector& q)
{
    OrderedEdge(p, q, out);
}

bool EdgeKeyLess(const SEdgeKey& a, const SEdgeKey& b)
{
    // CompareEdges answers 1 when its first argument comes first.
    return CompareEdges(a, b) == 1;
}
