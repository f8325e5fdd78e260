/*
 * Sorts scene objects into a tree of halved boxes and finds a ray's nearest hit by walking it.
 * AddObject fills the bounded and unbounded tables and grows the root box. Build then freezes the
 * tables, and Split_ hands lists of pointers into the bounded table down to the leaves, so those
 * entries must stay in place while the tree exists. The queries rely on the finished tree and
 * share the ray's limits, which decide the branches still worth visiting. Reset starts again with
 * a fresh root and emptied tables.
 */
#include "quarn/render/BspTree.h"

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kBspListGrowth = 5;
constexpr double kBspThinNode = 0.001;      // nodes thinner than this along their axis stay leaves
constexpr double kBspPlaneOverlap = 0.0001;  // each side of a split plane reaches this far past it
constexpr double kBspFlatRoot = 0.01;        // a root flatter than this on an axis is widened
constexpr double kBspFlatRootGrowth = 0.25;

double BspAxisMin(const SBoundingBox& b, uint32_t axis)
{
    return axis == 0 ? b.min.x : (axis == 1 ? b.min.y : b.min.z);
}

double BspAxisMax(const SBoundingBox& b, uint32_t axis)
{
    return axis == 0 ? b.max.x : (axis == 1 ? b.max.y : b.max.z);
}

double& BspAxisRef(C3dVector& v, uint32_t axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

bool IsGroupEntry(const SOptimizerObject* entry)
{
    return entry->object->TypeCode() == FourCC("grou");
}

// Fills a child's list with the given entries: every entry that is not a group in front, in
// reverse order, then the groups in order (groups are tested last).
template <class Pred>
bool FillBspChild(CBSPTreeNode* child, const CDynTable<const SOptimizerObject*>& source, uint32_t count, Pred goes)
{
    const SOptimizerObject* const* blank = nullptr;
    // count must equal the number of entries that goes accepts, because the slots below are
    // written by index without a further check.
    if (count && !child->objects.Grow(blank, count))
        return false;
    uint32_t at = 0;
    // Accepted entries A, G, B with G a group are stored as B, A, G. Each further split reverses
    // the non-groups again.
    for (uint32_t i = source.Used(); i-- > 0;) {
        const SOptimizerObject* e = *source[i];
        if (goes(e) && !IsGroupEntry(e))
            *child->objects[at++] = e;
    }
    for (uint32_t i = 0; i < source.Used(); ++i) {
        const SOptimizerObject* e = *source[i];
        if (goes(e) && IsGroupEntry(e))
            *child->objects[at++] = e;
    }
    return true;
}

// A new node; null when memory runs out.
CBSPTreeNode* NewBspNode(CBSPTreeOptimizer* owner, uint32_t depth, uint32_t axis)
{
    // Running out of memory becomes a null result here, so Build can report failure by its return
    // value.
    try {
        return new CBSPTreeNode(owner, depth, axis);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

CBSPTreeNode::CBSPTreeNode(CBSPTreeOptimizer* own, uint32_t d, uint32_t a)
    : axis(a), depth(d), owner(own), objects(CDynParms(0, kBspListGrowth))
{
    valid_ = objects.IsValid() ? 1 : 0;
    if (owner)
        ++owner->nodeCount_;
}

CBSPTreeNode::~CBSPTreeNode()
{
    // Deleting the children recurses through the subtree, and each node takes itself off the
    // owner's count, so the owner must still exist here.
    delete left;
    delete right;
    if (owner)
        --owner->nodeCount_;
}

CBSPTreeOptimizer::CBSPTreeOptimizer(uint32_t maxDepth, uint32_t minObjects) : minObjects_(minObjects), maxDepth_(maxDepth)
{
    // The node constructor increments nodeCount_, which its member initializer has already set to
    // zero by the time this body runs.
    root_ = NewBspNode(this, 0, 0);
    valid_ = root_ && root_->IsValid() && unbounded_.IsValid() && bounded_.IsValid() ? 1 : 0;
}

CBSPTreeOptimizer::~CBSPTreeOptimizer()
{
    delete root_;
}

bool CBSPTreeOptimizer::AddObject(C3dObject* object)
{
    SOptimizerObject entry;
    // An object that AdmitObject turns down is left out and still counts as success; false means a
    // table could not grow or there is no root.
    if (!AdmitObject(object, entry))
        return true;
    if (object->IsUnbounded())
        return unbounded_.Grow(entry, 1);
    if (!root_)
        return false;
    // The first entry replaces the box, since extending the node's initial box would keep that
    // box's own corners inside the root.
    if (bounded_.Used() == 0)
        root_->box = entry.box;
    else
        ExtendBoundsByBox(entry.box, root_->box);
    // The root's list is made from the whole bounded table when the tree is built.
    return bounded_.Grow(entry, 1);
}

bool CBSPTreeOptimizer::Reset()
{
    // The nodes go before the tables, as their lists point into bounded_. If no new root can be
    // made, root_ stays null and the tables keep their entries; Build then fails.
    delete root_;
    root_ = nullptr;
    CBSPTreeNode* root = NewBspNode(this, 0, 0);
    if (!root || !root->IsValid()) {
        delete root;
        return false;
    }
    root_ = root;
    // The result is stored first so that both tables are reset even when one of them fails.
    const bool removedUnbounded = ResetOptimizerTable(unbounded_);
    return ResetOptimizerTable(bounded_) && removedUnbounded;
}

bool CBSPTreeOptimizer::Reserve(uint32_t count)
{
    return ReserveOptimizerTable(bounded_, count);
}

bool CBSPTreeOptimizer::Build()
{
    if (!IsValid() || !root_)
        return false;
    // Freezing comes before any entry address is taken, because the node lists hold pointers to
    // the entries and not copies.
    FreezeOptimizerTable(unbounded_);
    FreezeOptimizerTable(bounded_);

    // The root lists every bounded entry, in table order.
    root_->objects.RemoveAll();
    const uint32_t n = bounded_.Used();
    const SOptimizerObject* const* blank = nullptr;
    if (n && !root_->objects.Grow(blank, n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        *root_->objects[i] = bounded_[i];

    // A root flat at z = 2 becomes 1.75 to 2.25. Without this, a root flat along x would fail the
    // thinness test in Split_ and stay one leaf, however far it reaches along y and z.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const double ext = BspAxisMax(root_->box, axis) - BspAxisMin(root_->box, axis);
        if (-kBspFlatRoot < ext && ext < kBspFlatRoot) {
            BspAxisRef(root_->box.min, axis) -= kBspFlatRootGrowth;
            BspAxisRef(root_->box.max, axis) += kBspFlatRootGrowth;
        }
    }
    const bool split = Split_(root_);
    // The neighbour lists are built even when the split failed; the result is true only if both
    // succeeded.
    return BuildBlobNeighbourLists(bounded_) && split;
}

bool CBSPTreeOptimizer::Split_(CBSPTreeNode* node)
{
    const uint32_t axis = node->axis;
    const double lo = BspAxisMin(node->box, axis);
    const double ext = BspAxisMax(node->box, axis) - lo;
    // The negated form also makes a leaf of a node whose extent is not a number.
    if (!(ext > kBspThinNode && node->objects.Used() > minObjects_ && node->depth < maxDepth_)) {
        node->objects.Optimize();
        return true;
    }
    const uint32_t nextAxis = axis == 2 ? 0 : axis + 1;
    CBSPTreeNode* left = NewBspNode(this, node->depth + 1, nextAxis);
    CBSPTreeNode* right = NewBspNode(this, node->depth + 1, nextAxis);
    // Gives up on this node: both children go, whether or not they were created, and the node
    // becomes an empty leaf.
    const auto fail = [&]() {
        delete left;
        delete right;
        node->left = node->right = nullptr;
        node->objects.RemoveAll();
        node->objects.Optimize();
        return false;
    };
    if (!left || !right || !left->IsValid() || !right->IsValid())
        return fail();
    const double mid = lo + ext * 0.5;
    left->box = right->box = node->box;
    BspAxisRef(left->box.max, axis) = mid;
    BspAxisRef(right->box.min, axis) = mid;

    // An entry wholly below the middle goes left, wholly above right, otherwise to both.
    uint32_t toLeft = 0, toRight = 0;
    // With the middle at 4, a box from 1 to 3 goes left only, 5 to 7 right only, and 4 to 6 to
    // both, since touching the plane counts as overlap.
    const auto goesLeft = [axis, mid](const SOptimizerObject* e) { return !(BspAxisMin(e->box, axis) > mid); };
    const auto goesRight = [axis, mid](const SOptimizerObject* e) { return !(BspAxisMax(e->box, axis) < mid); };
    for (uint32_t i = 0; i < node->objects.Used(); ++i) {
        toLeft += goesLeft(*node->objects[i]) ? 1 : 0;
        toRight += goesRight(*node->objects[i]) ? 1 : 0;
    }
    if (!FillBspChild(left, node->objects, toLeft, goesLeft) || !FillBspChild(right, node->objects, toRight, goesRight))
        return fail();
    // The list can go only now, after both children have been filled from it. The entries
    // themselves remain in bounded_.
    node->objects.RemoveAll();
    node->objects.Optimize();
    node->left = left;
    node->right = right;
    // This node's list is already empty, so after a failure below it becomes an empty leaf. The
    // failure passes up to the root, which also ends as an empty leaf.
    if (!Split_(left) || !Split_(right)) {
        node->left = node->right = nullptr;
        delete left;
        delete right;
        return false;
    }
    return true;
}

// Searches the part of the ray between nearT and farT, both distances along it, and returns
// whether a leaf reported a hit.
template <bool PerThread>
bool CBSPTreeOptimizer::Traverse_(const CBSPTreeNode* node, SRay& ray, double nearT, double farT)
{
    while (!node->IsLeaf()) {
        const uint32_t axis = node->axis;
        // The left box ends at the split plane, so the plane needs no field of its own.
        const double split = BspAxisMax(node->left->box, axis);
        const double o = axis == 0 ? ray.origin.x : (axis == 1 ? ray.origin.y : ray.origin.z);
        const double d = axis == 0 ? ray.direction.x : (axis == 1 ? ray.direction.y : ray.direction.z);
        const CBSPTreeNode* nearChild = split >= o ? node->left : node->right;
        const CBSPTreeNode* farChild = split >= o ? node->right : node->left;
        if (d == 0.0) {
            // Parallel to the plane: the ray stays on its side (on the plane: the left side).
            if (ray.farLimit < nearT || ray.nearLimit > farT)
                return false;
            node = nearChild;
            continue;
        }
        const double t = (split - o) / d;
        // The origin lies on the plane, so only the side the ray heads into matters.
        if (t == 0.0) {
            node = d > 0 ? node->right : node->left;
            continue;
        }
        // Only one child matters here. From origin 0 with direction 1 and the interval 5 to 9, a
        // plane at 12 is met too late, leaving the near child; a plane at 3 is already passed,
        // leaving the far child.
        if (t > farT || t < 0.0 || t < nearT) {
            if (ray.farLimit < nearT || ray.nearLimit > farT)
                return false;
            node = (t > farT || t < 0.0) ? nearChild : farChild;
            continue;
        }
        bool r = false;
        if (ray.farLimit >= nearT && t >= ray.nearLimit)
            r = Traverse_<PerThread>(nearChild, ray, nearT, t + kBspPlaneOverlap);
        // A far limit at or before the plane rules out the far child: with t = 5, a limit of 4.2
        // ends the search here.
        if (t >= ray.farLimit)
            return r;
        // The far side is searched even after a hit that lies within the overlap past the plane.
        const bool f = Traverse_<PerThread>(farChild, ray, t - kBspPlaneOverlap, farT);
        return r || f;
    }
    SCellWindow window;
    window.Open(ray, nearT, farT);
    // The list is not sorted by distance, so the loop runs to its end even after a hit.
    for (uint32_t i = 0; i < node->objects.Used(); ++i) {
        const SOptimizerObject& candidate = **node->objects[i];
        if (PerThread)
            TestCandidateMT(candidate, ray, boundsTest_ != 0, window);
        else
            TestCandidateST(candidate, ray, boundsTest_ != 0, window);
    }
    window.Close(ray);
    return window.hit;
}

template <bool PerThread>
bool CBSPTreeOptimizer::NearestHit_(SRay& ray)
{
    bool found = PerThread ? TestUnboundedMT(unbounded_, ray) : TestUnboundedST(unbounded_, ray);
    double nearT, farT;
    if (!root_ || !RayBoxEntryExit(root_->box, ray, nearT, farT, false))
        return found;
    // The interval is widened a little at both ends so that surfaces lying on the faces of the
    // root box are not lost to rounding. The call stands apart from the return so that an
    // unbounded hit cannot skip the tree.
    const bool inTree = Traverse_<PerThread>(root_, ray, nearT - kBspPlaneOverlap, farT + kBspPlaneOverlap);
    return found || inTree;
}

bool CBSPTreeOptimizer::NearestHitST(SRay& ray)
{
    return NearestHit_<false>(ray);
}

bool CBSPTreeOptimizer::NearestHitMT(SRay& ray)
{
    return NearestHit_<true>(ray);
}
