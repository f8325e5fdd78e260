#pragma once
// C3dInstance: a scene object that shows its master's geometry under its own transform, name,
// material, animation and flags, without copying the geometry. It refers to its master and
// never owns it. What needs the geometry (ray and inside tests, bounds, tessellation, texture
// coordinates, normals, preview geometry) goes to the master; the ray and inside tests mark the
// master's current instance for the calling thread meanwhile, so that the master traces itself
// under the instance's transform. An instance whose master is gone or was never found answers
// as an object without geometry.
//
// Its record is the object's followed by 8 bytes, in the writer's byte order:
//   0  int32  1
//   4  int32  the master's identity (its resource id in the document)

#include <cstdint>

#include "quarn/scene/3dObject.h"
#include "quarn/scene/RaytraceParm.h"

struct STriangleCacheHit;

class C3dInstance : public C3dObject {
public:
    static constexpr uint32_t kInstancePartSize = 8;

    // One last-hit distance per render thread when there are two or more.
    explicit C3dInstance(uint32_t renderThreads = GetProcessorCount());
    ~C3dInstance() override;

    // The master's codes (an instance without a master answers as a plain object).
    uint32_t FamilyCode() const override { return master_ ? master_->FamilyCode() : C3dObject::FamilyCode(); }
    uint32_t TypeCode() const override { return master_ ? master_->TypeCode() : FourCC("inst"); }
    const char* ResourceTypeName() const override { return "C3dInstance"; }
    // The destination shows the same master, then the object's values.
    int32_t CopyValuesTo(C3dBase* other) const override;
    void SetDefaults() override {}
    uint32_t PersistentSize() const override { return C3dObject::PersistentSize() + kInstancePartSize; }
    // The object's record, then the instance part; 8 when it is cut short. The master is linked
    // when the instance is attached to a database.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // Attaches as any entity; an instance read from a record then looks for its master among the
    // database's entities by identity and, when found, joins the end of its instance chain. One
    // that is not found stays unlinked, waiting (the attaching still succeeds).
    int32_t AttachToSpool(C3dBaseSys* database) override;

    C3dObject* InstanceMaster() const override { return master_; }
    void SetMaster(C3dObject* master) override { master_ = master; }
    // The master's identity as a stored instance names it, until the master is found (0: none).
    int32_t StoredMasterId() const { return storedMasterId_; }
    void SetStoredMasterId(int32_t id) { storedMasterId_ = id; }
    bool PendingLink() const { return pendingLink_ != 0; }

    // ---- Forwarded to the master ----
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    uint32_t UVPatchCount() const override { return master_ ? master_->UVPatchCount() : 1; }
    double InsideValue(const C3dVector& p) override;
    double InsideValueMT(const C3dVector& p, int32_t thread) override;
    uint32_t PrimitiveCount() const override { return master_ ? master_->PrimitiveCount() : 0; }
    bool IsClosed() const override { return master_ ? master_->IsClosed() : false; }
    bool HasVolume() const override { return master_ ? master_->HasVolume() : false; }
    bool CanTakePartInBoolean() const override { return master_ ? master_->CanTakePartInBoolean() : false; }
    bool IsMeshBased() const override { return master_ ? master_->IsMeshBased() : false; }
    // With the master marked as tracing this instance on the ray's thread (the first slot for
    // the single-thread forms); the master's answer.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    bool IntersectAll(SRay& ray) override;
    bool IntersectAllMT(SRay& ray) override;
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    // Bit 0 of the instance's own inside counters, as meshes answer.
    bool FlagTest(SRay& ray) override { return C3dObject::IsRayInside(ray); }
    bool FlagTestMT(SRay& ray) override { return C3dObject::IsRayInsideMT(ray); }
    // The master's triangle-cache box through the instance's world matrix when the master has a
    // cache; else the object's bounds (the master's outline under the instance's world matrix).
    const SBoundingBox& WorldBounds() override;
    // Nothing (false) while shown as a box; else the master's wire frame through the view's
    // matrix, which is the instance's.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The instance's own last-hit distances, and the deferred hits of its master's triangle
    // cache while the master is traced as it (the single-thread one, then one per render thread
    // with two or more; null outside them).
    double* SavedHitDistance() override { return &lastHitDistance_; }
    double* SavedHitDistanceMT(int32_t thread) override;
    STriangleCacheHit* CacheSavedHit(int32_t thread);
    // The master builds its preview object; the instance draws it under its own placement and in
    // its own colours.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass) override;

protected:
    C3dObject* master_ = nullptr;
    int32_t storedMasterId_ = 0;
    uint8_t pendingLink_ = 0;
    SBoundingBox worldBox_{};
    double lastHitDistance_ = 0.0;
    // The single-thread path's entry, then one per render thread with two or more, the threads'
    // entries apart (ThreadSpacing.h); null when it could not be made.
    struct SThreadEntry;
    SThreadEntry* threadEntries_ = nullptr;
    uint32_t renderThreads_ = 0;

private:
    // Runs the master's test with the master marked as tracing this instance on the thread.
    template <class Test>
    bool ForwardMarked_(int32_t thread, Test&& test);
};
