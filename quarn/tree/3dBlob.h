#pragma once
// C3dBlob: a metaball. Its transform maps the unit sphere of its local space onto its region of
// influence, inside which it adds the field 1 - 22/9 d + 17/9 d^2 - 4/9 d^3 (d the squared local
// distance; negated for a negative blob). The visible surface is where the summed field of the
// blobs that merge along a ray reaches 0.5: a lone blob shows as the sphere of local radius 0.5.
// Blobs merge with blobs that share their parent (two blobs of one group, or two blobs outside
// any group) and whose boxes overlap: each keeps a touching list of them, which the
// acceleration structures fill before a render (itself included).
//
// Every metaball hit reports a shared scratch blob whose material is the blend of the merged
// blobs' materials (one scratch pair for the single-thread path and one per render thread); the
// scratch objects live while any blob or tree wood element does.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ThreadSpacing.h"

struct SObjectPtrList;
struct SBlobPath;
struct SBlobGroupIndex;

class C3dBlob : public C3dObject {
public:
    static constexpr uint32_t kBlobPartSize = 5;
    // Attribute flags of the sign, kept in step with it by the attribute editor.
    static constexpr uint32_t kPositiveFlag = 0x8;
    static constexpr uint32_t kNegativeFlag = 0x10;

    C3dBlob();
    ~C3dBlob() override;

    uint32_t TypeCode() const override { return FourCC("blob"); }
    const char* ResourceTypeName() const override { return "C3dBlob"; }
    // Also false when the shared scratch objects could not be made.
    bool IsValid() const override;
    C3dObject* CreatorCallback() const override;
    // The preview's blob sphere, shared by every blob.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;

    uint32_t PersistentSize() const override { return C3dObject::PersistentSize() + kBlobPartSize; }
    // The object record, then the record word (int32) and the negative byte.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    int32_t CopyValuesTo(C3dBase* other) const override;

    void SetNegative(bool negative) { sign_ = negative ? -1.0 : 1.0; }
    bool IsNegative() const { return sign_ < 0.0; }
    double Sign() const { return sign_; }
    void SetRecordWord(int32_t word) { recordWord_ = word; }
    int32_t GetRecordWord() const { return recordWord_; }

    // The blob's signed field at a world point.
    double Field(const C3dVector& point);

    // ---- Touching lists -----------------------------------------------------------------------
    // Adds other when it is a valid blob not yet listed whose world box overlaps this one's.
    bool AddTouchingBlob(C3dBlob* other);
    bool AddNeighbourIfTouching(C3dBlob* other) { return AddTouchingBlob(other); }
    uint32_t TouchingCount() const { return touching_.Used(); }
    C3dBlob* TouchingBlob(uint32_t i) const { return touching_[i]->blob; }
    // The acceleration structures rebuild the lists when they are filled: emptied on admission,
    // then appended to without checks.
    void ClearTouchingBlobs() { touching_.RemoveAll(); }
    bool AppendTouchingBlob(C3dBlob* blob);
    // The connected group: this blob and, depth first, every blob reachable through the
    // touching lists, each once. False when the list cannot grow.
    bool GatherGroup(CDynTable<C3dBlob*>& list);
    // The blob's number (TakeBlobNumber's), by which the gatherings mark the blobs they meet.
    uint32_t Number() const { return number_; }
    // The order in which a merged set sums its blobs, whichever blob a ray meets first: by the
    // blob's id in its scene (the same in every process that reads the scene), then by its
    // number.
    uint64_t SumOrder() const { return uint64_t(uint32_t(ResourceId())) << 32 | number_; }
    // The nearest hit of a connected group of blobs that a grid holds as one entry (its index,
    // 3dBlobGroup.h), answered by this blob (the group's first in sum order) as IntersectNearest
    // and IntersectNearestMT answer for one blob, the deferred hit kept in this blob. Not for
    // pick rays.
    bool IntersectGroupNearest(SRay& ray, const SBlobGroupIndex& group, bool perThread);

    // Collects, front first, this blob and the blobs it touches whose world boxes the ray
    // meets, each once. A group given as parentGroup walks only its own blobs; otherwise only
    // blobs outside groups are walked. A blob that is not walked answers whether its parent
    // is a group; a walk answers true. The per-thread form keeps its misses in the ray
    // thread's cache entry.
    bool CollectRayCandidates(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t word);
    bool CollectRayCandidatesMT(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t word);

    // ---- Ray tests ----------------------------------------------------------------------------
    // The 0.5 level of the summed field of the blobs that merge with this one along the ray.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    // A blob lists no crossings.
    bool IntersectAll(SRay&) override { return true; }
    bool IntersectAllMT(SRay&) override { return true; }
    // Closer than 0.5 to the local origin: the blob alone.
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    // The summed field over the blobs of the path's last merged hit.
    double InsideValue(const C3dVector& p) override;
    double InsideValueMT(const C3dVector& p, int32_t thread) override;
    bool FlagTest(SRay& ray) override;
    bool FlagTestMT(SRay& ray) override;
    const double* DeferredHitDistance() const override;
    const double* DeferredHitDistanceMT(int32_t thread) const override;
    double* SavedHitDistance() override;
    double* SavedHitDistanceMT(int32_t thread) override;
    uint32_t PrimitiveCount() const override { return 0; }

    // The spherical mapping of the local unit sphere (side 0, 1 or -1: by the sign of z).
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    const SBoundingBox& LocalBounds() override;
    // The outline model of its detail level (a sphere of radius 0.5); nothing while the object
    // is shown as a box (main flag 0x8).
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The box of 600 points of the unit sphere through the matrix.
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool Tessellate(std::vector<C3dVector>&, std::vector<C3dVector>&, std::vector<SMeshBuilder>&, int32_t) override
    {
        return false;
    }

    // The ray identity of the last merged hit this blob took part in (single thread, or the
    // thread's entry).
    bool UsedForRay(const SRay& ray, int32_t thread) const
    {
        const uint32_t* pair = State_(thread).groupRay;
        return pair[0] == ray.id && pair[1] == ray.serial;
    }
    void StampRay(const SRay& ray, int32_t thread)
    {
        uint32_t* pair = State_(thread).groupRay;
        pair[0] = ray.id;
        pair[1] = ray.serial;
    }

private:
    friend struct SBlobPath;
    bool Collect_(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, bool perThread);
    void Walk_(SRay& ray, SObjectPtrList& candidates, bool perThread);
    bool Nearest_(SRay& ray, int32_t thread);
    bool Pick_(SRay& ray, int32_t thread);
    // Gathers into the path's collection the blobs the ray merges: depth first from this one
    // through the touching lists, each blob of the parent whose box the ray meets once.
    void CollectGroup(SRay& ray, SBlobPath& path, C3dObject* parent, int32_t thread);
    struct SGathering;
    void CollectFrom_(SGathering& gathering);

    // The deferred hit of the single-thread path (entry 0) and of each render thread.
    struct SCachedHit {
        double distance = 0.0;
        C3dVector point;
        C3dVector normal;
        bool selected = false;  // a blob of the hit's merged set was selected
    };
    // What a ray thread writes into a blob: its deferred hit and the ray of its last merged hit.
    struct SRayState {
        SCachedHit hit;
        uint32_t groupRay[2] = {0, 0};
    };
    SRayState& State_(int32_t thread) { return thread < 0 ? single_ : threads_[uint32_t(thread)]; }
    const SRayState& State_(int32_t thread) const { return thread < 0 ? single_ : threads_[uint32_t(thread)]; }
    SCachedHit* Cache_(int32_t thread) { return &State_(thread).hit; }
    const SCachedHit* Cache_(int32_t thread) const { return &State_(thread).hit; }

    // The single-thread path's state, and each render thread's apart from the others', so that
    // threads tracing the same blobs share no cache line.
    SRayState single_;
    CSpacedThreadArray<SRayState, kRenderThreadSlots> threads_;
    int32_t recordWord_ = 0;
    double sign_ = 1.0;
    // A touching blob and its number (TakeBlobNumber), by which the gathering marks it met
    // without reaching into it.
    struct STouchingBlob {
        C3dBlob* blob = nullptr;
        uint32_t number = 0;
    };
    CDynTable<STouchingBlob> touching_{CDynParms(0, 8)};
    bool scratchHeld_ = false;
    uint32_t number_ = 0xFFFFFFFFu;  // TakeBlobNumber's, while the scratch state is held
};

// The signed field sum of the blobs at a world point, in order; 0 for none.
double BlobGroupField(C3dBlob* const* blobs, uint32_t count, const C3dVector& point);
inline bool BlobGroupIsInside(C3dBlob* const* blobs, uint32_t count, const C3dVector& point)
{
    return BlobGroupField(blobs, count, point) > 0.5;
}

// A new blob as the create palette makes it: positive (attribute flag 0x8), or negative (flag
// 0x10) while Shift is held; null when it cannot be made. The Shift query (the application's,
// false without one) may be replaced; the mesh conversions ask it too.
C3dObject* NewBlobFromPalette();
extern bool (*gBlobShiftDown)();
