#pragma once
// CShadowCacheTree: for every light, a slot for the object that last blocked a shadow ray
// towards it, kept separately for each position in the ray tree: a node for the primary rays
// and, below every node, one child for the reflection rays and one for the refraction rays
// spawned at its hits. A render's parameters and every preview own a root, which each render
// resets for the number of its lights.

#include <cstdint>
#include <memory>
#include <mutex>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"

struct SOptimizerObject;

class CShadowCacheTree : public CBaseObject {
public:
    CShadowCacheTree(int32_t level, uint32_t slotCount);
    ~CShadowCacheTree() override;
    CShadowCacheTree(const CShadowCacheTree&) = delete;
    CShadowCacheTree& operator=(const CShadowCacheTree&) = delete;

    // The slot table exists and the last Reset succeeded.
    bool IsValid() const { return valid_ != 0; }
    // Drops both children with their subtrees and makes slotCount empty slots; the table then
    // keeps its size until the next Reset. False when the slots cannot be allocated.
    bool Reset(int32_t level, uint32_t slotCount);
    // The child made on first need, with this node's slot count and level + 1; true when it
    // exists and is valid. Render threads may ask at once: one of them makes it.
    bool EnsureReflectionCacheNode();
    bool EnsureRefractionCacheNode();

    int32_t Level() const { return level_; }
    uint32_t SlotCount() const { return slots_.Used(); }
    // Slot i (below SlotCount()); null when empty.
    SOptimizerObject* Slot(uint32_t i) const { return *slots_[i]; }
    void ClearSlot(uint32_t i) { *slots_[i] = nullptr; }
    CShadowCacheTree* ReflectionChild() const { return reflection_.get(); }
    CShadowCacheTree* RefractionChild() const { return refraction_.get(); }

private:
    bool EnsureChild_(std::unique_ptr<CShadowCacheTree>& child);

    uint8_t valid_ = 0;
    std::unique_ptr<CShadowCacheTree> reflection_;
    std::unique_ptr<CShadowCacheTree> refraction_;
    int32_t level_ = 0;
    CDynTable<SOptimizerObject*> slots_;
    std::mutex childLock_;
};
