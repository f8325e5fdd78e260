#pragma once
// C3dTinyObject: a light-weight element of an object made of many small solids (the metaballs
// of a tree's wood, its leaves). An element has its own placement in the owning object's
// space, bounds and ray caches, but no name, timelines, material, hierarchy or companion. Its
// owner creates it, keeps references on it and asks it for its field, mapping and inside tests.
//
// Ray caches hold two (ray id, ray serial) pairs, as an object's do: words 0-1 the last ray
// that missed the bounds, words 2-3 the last ray tested against the element. Render threads
// use the per-thread entries, one per processor, each thread only its own: the four words of a
// thread on a cache line no other thread's entry shares (every thread writes its entry on the
// rays that pass the element; entries side by side made each such write take the line from
// the other threads).

#include <cstdint>
#include <memory>

#include "fulcrum/core/BaseRecord.h"
#include "garnet/kernel/Referenced.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

class C3dAnimBase;
class C3dObject;
struct SRay;

class C3dTinyObject : public CBaseRecord, public CReferenced {
public:
    static constexpr uint32_t kCacheWords = 4;

    // Count 0, caches and bounds zero; the inverse of the placement is kept beside it. With
    // two or more processors the caches get one entry per processor.
    explicit C3dTinyObject(const C34Matrix& placement);
    // Frees the per-thread entries.
    ~C3dTinyObject() override;
    C3dTinyObject(const C3dTinyObject&) = delete;
    C3dTinyObject& operator=(const C3dTinyObject&) = delete;

    // ---- What every kind of element supplies ----------------------------------------------
    // Texture coordinates and the two surface tangents at a point of the element.
    virtual bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangent, C3dVector& tangent2,
                           int32_t side) = 0;
    virtual bool UVToPoint(double u, double v, C3dVector& point, int32_t side) = 0;
    // The element's field value at a point of the owner's space, and its gradient.
    virtual double Field(const C3dVector& point) = 0;
    virtual C3dVector Gradient(const C3dVector& point) = 0;
    // Where the element keeps the distance of the hit it deferred: the single-thread one, and
    // the one of a render thread (null for a thread without an entry).
    virtual double* DeferredHitDistance() = 0;
    virtual double* DeferredHitDistanceMT(int32_t thread) = 0;
    virtual bool IsInside(const C3dVector& point) = 0;
    virtual bool IsInsideMT(const C3dVector& point, int32_t thread) = 0;
    // The nearest hit of a ray given in the owner's space (single thread, and the ray's render
    // thread): true when the hit was written into the ray. An element that cannot be hit
    // answers false.
    virtual bool IntersectNearest(SRay&) { return false; }
    virtual bool IntersectNearestMT(SRay&) { return false; }

    // The material the owner gives the element (not owned); null for none.
    C3dAnimBase* material = nullptr;
    // The object the element belongs to (not counted); null until the owner names itself.
    C3dObject* owner = nullptr;

    // ---- Ray caches -------------------------------------------------------------------------
    bool IsRayCached(const SRay& ray) const;
    void CacheRay(const SRay& ray);
    bool IsBoundsMissCached(const SRay& ray) const;
    void CacheBoundsMiss(const SRay& ray);
    void ClearRayCache();
    // The per-thread forms use the entry of the ray's thread. Without per-thread entries
    // nothing is cached; a thread index past the arrays is a caller's mistake (a checked
    // build stops on it, a release build answers "not cached" and writes nothing).
    bool IsRayCachedPerThread(const SRay& ray) const;
    void CacheRayPerThread(const SRay& ray);
    bool IsBoundsMissCachedPerThread(const SRay& ray) const;
    void CacheBoundsMissPerThread(const SRay& ray);
    void ClearRayCacheForThread(int32_t thread);

    // Per-thread entries: 0 when there are none.
    uint32_t ThreadEntries() const { return threadEntries_; }
    // Cache word `word` of thread `thread`'s entry; 0 outside the entries.
    uint32_t ThreadCacheWord(uint32_t thread, uint32_t word) const
    {
        return thread < threadEntries_ && word < kCacheWords ? rayCacheMT_[thread].words[word] : 0;
    }
    const uint32_t* RayCache() const { return rayCache_; }

    uint32_t State() const { return state_; }
    void SetState(uint32_t state) { state_ = state; }
    const C34Matrix& Matrix() const { return matrix_; }
    const C34Matrix& InverseMatrix() const { return inverseMatrix_; }
    const SBoundingBox& Bounds() const { return bounds_; }
    // The owner sets the bounds, in its own space.
    void SetBounds(const SBoundingBox& bounds) { bounds_ = bounds; }

protected:
    // The same with the processor count given (tests, and owners that know it already).
    C3dTinyObject(const C34Matrix& placement, uint32_t processors);

private:
    // The entry of the ray's thread, or false when there is none.
    bool ThreadEntry_(const SRay& ray, uint32_t& entry) const;

    // One thread's words, 64 bytes from the next thread's: with the 16-byte alignment the
    // allocator gives, the 16 bytes used lie on one line and no two threads' on the same.
    struct SThreadCacheWords {
        uint32_t words[kCacheWords];
        unsigned char separation[48];
    };
    static_assert(sizeof(SThreadCacheWords) == 64);

    uint32_t rayCache_[kCacheWords] = {};
    std::unique_ptr<SThreadCacheWords[]> rayCacheMT_;
    uint32_t threadEntries_ = 0;
    uint32_t state_ = 0;
    C34Matrix matrix_;
    C34Matrix inverseMatrix_;
    SBoundingBox bounds_{};
};
