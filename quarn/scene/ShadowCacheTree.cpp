/*
 * Builds the tree lazily: a node resets its own slots, and each child is made under a lock when
 * first asked for.
 */
#include "quarn/scene/ShadowCacheTree.h"

#include <new>

CShadowCacheTree::CShadowCacheTree(int32_t level, uint32_t slotCount) : slots_(CDynParms(0, 8))
{
    if (slots_.IsValid())
        valid_ = Reset(level, slotCount) ? 1 : 0;
}

CShadowCacheTree::~CShadowCacheTree() = default;

bool CShadowCacheTree::Reset(int32_t level, uint32_t slotCount)
{
    // The children are freed without taking childLock_, so no other thread may be using the tree
    // during a reset.
    reflection_.reset();
    refraction_.reset();
    level_ = level;
    slots_.SetExpansion(1);
    slots_.RemoveAll();
    const bool grown = slots_.Grow(static_cast<SOptimizerObject*>(nullptr), slotCount);
    slots_.SetExpansion(0);
    valid_ = grown && slots_.IsValid() ? 1 : 0;
    return valid_ != 0;
}

bool CShadowCacheTree::EnsureChild_(std::unique_ptr<CShadowCacheTree>& child)
{
    std::lock_guard<std::mutex> lock(childLock_);
    if (!child) {
        try {
            child.reset(new CShadowCacheTree(level_ + 1, SlotCount()));
        } catch (const std::bad_alloc&) {
            // The child stays null here, so a later call tries again.
            return false;
        }
    }
    return child && child->IsValid();
}

bool CShadowCacheTree::EnsureReflectionCacheNode()
{
    return EnsureChild_(reflection_);
}

bool CShadowCacheTree::EnsureRefractionCacheNode()
{
    return EnsureChild_(refraction_);
}
