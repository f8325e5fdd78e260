#pragma once
// CBSPTreeOptimizer: a binary space partition of the box of all bounded objects, split at the
// middle along x, y and z in turn while a node holds more objects than the limit and lies above
// the depth limit. Leaves list the objects whose boxes overlap them; unbounded objects sit in a
// table of their own and are tried first. A query descends the tree front to back along the
// ray, iteratively where only one child matters and recursively where both do.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/Optimizer.h"

class CBSPTreeOptimizer;

class CBSPTreeNode : public CBaseObject {
public:
    CBSPTreeNode(CBSPTreeOptimizer* owner, uint32_t depth, uint32_t axis);
    ~CBSPTreeNode() override;  // deletes the subtree
    CBSPTreeNode(const CBSPTreeNode&) = delete;
    CBSPTreeNode& operator=(const CBSPTreeNode&) = delete;

    bool IsValid() const { return valid_ != 0; }
    bool IsLeaf() const { return left == nullptr; }

    uint8_t valid_ = 0;
    SBoundingBox box{};
    uint32_t axis = 0;
    uint32_t depth = 0;
    CBSPTreeNode* left = nullptr;
    CBSPTreeNode* right = nullptr;
    CBSPTreeOptimizer* owner = nullptr;
    CDynTable<const SOptimizerObject*> objects;  // leaves only, after Build
};

class CBSPTreeOptimizer : public CAbstractOptimizer {
public:
    // A node is split while it holds more than minObjects objects and its depth is below
    // maxDepth.
    CBSPTreeOptimizer(uint32_t maxDepth, uint32_t minObjects);
    ~CBSPTreeOptimizer() override;
    CBSPTreeOptimizer(const CBSPTreeOptimizer&) = delete;
    CBSPTreeOptimizer& operator=(const CBSPTreeOptimizer&) = delete;

    bool AddObject(C3dObject* object) override;
    bool Reset() override;
    bool Build() override;
    bool Reserve(uint32_t count) override;
    bool NearestHitST(SRay& ray) override;
    bool NearestHitMT(SRay& ray) override;

    void SetLimits(uint32_t maxDepth, uint32_t minObjects)
    {
        maxDepth_ = maxDepth;
        minObjects_ = minObjects;
    }
    uint32_t MaxDepth() const { return maxDepth_; }
    uint32_t MinObjects() const { return minObjects_; }
    // Null after a Reset that could not create a new root.
    const CBSPTreeNode* Root() const { return root_; }
    int32_t NodeCount() const { return nodeCount_; }
    const COptimizerTable& Bounded() const { return bounded_; }
    const COptimizerTable& Unbounded() const { return unbounded_; }

private:
    friend class CBSPTreeNode;
    bool Split_(CBSPTreeNode* node);
    template <bool PerThread>
    bool NearestHit_(SRay& ray);
    template <bool PerThread>
    bool Traverse_(const CBSPTreeNode* node, SRay& ray, double nearT, double farT);

    CBSPTreeNode* root_ = nullptr;
    int32_t nodeCount_ = 0;
    uint32_t minObjects_;
    uint32_t maxDepth_;
    COptimizerTable unbounded_;
    COptimizerTable bounded_;
};
