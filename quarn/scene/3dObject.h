#pragma once
// C3dObject: the base of everything that stands in a scene and can be placed (primitives,
// meshes, terrains, trees, paths, groups, instances, lights, cameras). It adds to the animated
// entity its transform block, its place in the hierarchy (parent, children) and the tracking
// graph (track target, trackers), a material, three flag words, the serial number of its last
// change, cached bounds and a view companion. Parent, children, target and trackers are plain
// pointers that the object's operations and its destructor keep consistent on both sides.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/FcTypes.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/scene/MeshBuilder.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/3dObjectUI.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/ThreadSpacing.h"

class C3dDraw;
class C3dEntityStore;
class C3dBaseSys;
struct SMapEntry;
struct SMapList;
class CPixelCanvas;
class CGarnetLight;
class CGarnetRenderStyle;
struct STriangleCache;
struct SRayPacket;

class C3dObject : public C3dAnimBase {
public:
    // Main flag word.
    enum : uint32_t {
        kSelected = 0x1,
        kLockBit = 0x2,
        kSetAside = 0x4,  // not drawn, picked or edited on its own: a box group's members, the sun, hidden cameras
        kShownAsBox = 0x8,
        kNotPickable = 0x10,  // not picked itself (nor listed by the time room); a group's members then are
        kWorldBoundsStale = 0x20,
        kShowTrajectorySelected = 0x40,
        kShowTrajectory = 0x80,
        kOrientAlongPath = 0x400,
        kFollowPath = 0x800,
        kShowOrigin = 0x1000,  // the origin point is shown
        kLinkOffsetOnly = 0x80000,
        kLinkNoScale = 0x100000,
        kLinkNoRotation = 0x200000,
        kLinkNoPosition = 0x400000,
        kLinkNoShear = 0x800000,
        kLinkLimits = 0xF80000,
        kAimX = 0x2000000,
        kAimY = 0x4000000,
        kAimZ = 0x8000000,
        kAimNegative = 0x10000000,
        kFrameBoundsStale = 0x80000000,
        kInitialFlags = 0x88000060,
    };
    // Preview-update word: what the preview must take again from the object.
    enum : uint32_t {
        kUpdateMoved = 0x4,
        kUpdateReplaced = 0x8,
        kUpdateResized = 0x10,
        kUpdateOriginMoved = 0x40,
    };
    // Attribute flag word.
    enum : uint32_t {
        kUserHidden = 0x1,  // the attributes dialog's hidden (cameras and the sun carry it)
        kHidden = 0x4,
        kPositiveRole = 0x8,
        kNegativeRole = 0x10,
        kIntersectingRole = 0x20,
        kBooleanRoles = 0x38,
        kBooleanGroupMember = 0x40,
        kLightOn = 0x100,  // a light shines (read by the scene's previews, below the lights)
        kStone = 0x40000,
        kSavedView = 0x80000,  // a dot camera holds a view the user saved
        kOptimizerPending = 0x100000,
        kCannotHide = 0x400000,  // the attributes dialog cannot hide it
        kSolid = 0x2000000,  // a mesh is a closed solid
    };
    // State flag word.
    enum : uint32_t {
        kCollected = 0x2,  // listed by the top-level selection
        kCopiedStateBit = 0x4000,
        kSkipInCollections = 0x40000,
        kClosedGroup = 0x80000,
        kFlaggedLight = 0x800000,
        // An object that renders through its triangle cache also stores its tolerance.
        kStoresTolerance = 0x4000000,
        kRendersThroughCache = 0x4000000,
        kIsInstance = 0x1000000,
        kHasInstances = 0x2000000,
    };
    static constexpr uint32_t kChannelCount = 7;
    static constexpr uint32_t kTextSize = 256;
    // The object's part of its record: version 2, and the older version 1.
    static constexpr uint32_t kRecordSize = 1024;
    static constexpr uint32_t kRecordSizeV1 = 376;

    // Makes a new default material (for an object loading its record, or a copy that does not
    // share its original's); installed by the materials code.
    using CMaterialCreator = C3dAnimBase* (*)();
    static CMaterialCreator sMaterialCreator;

    // The program-wide serial counter of changes; user-interface thread only.
    static uint32_t NextSerial() { return sSerialCounter++; }
    // The companion creator used when an object is given none.
    static C3dObjectUICreator sDefaultCompanionCreator;

    // The references of a stored object record until its Load resolves them.
    class C3dObjectLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dObject"; }
        uint32_t materialCode = 0;
        int32_t materialIndex = 0;
        int32_t channelIds[kChannelCount] = {};
    };

    explicit C3dObject(C3dObjectUICreator companionCreator = nullptr);
    ~C3dObject() override;

    bool IsValid() const override { return companionAttached_ && C3dAnimBase::IsValid(); }
    uint32_t FamilyCode() const override { return FourCC("3dob"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("3dob"); }
    // Name, transform block, flag words, family words, bounds and the material's values.
    int32_t CopyValuesTo(C3dBase* other) const override;
    void SetDefaults() override {}
    uint32_t PersistentSize() const override { return kHeaderSize + kRecordSize; }
    // The header, then the object's record (either version); a stored record of another
    // version answers 2, a block too short for its record 8.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The header, then the version-2 record; 21 when the block is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // Reads the record, then the material and the channel timelines its link names.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The material (when no database holds it), the channels with keys, then the record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The material's entries, the channel entries (1 when one cannot be removed), the record.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    // An empty link record in place of any held; 9 out of memory.
    virtual int32_t CreateLinkRecord();
    // A free entry id for each channel with keys, 0 for the others: the counter's next id, else
    // drawn ids; the store's error when a look-up fails, 7 when no free id turns up in as many
    // tries as the id draws.
    [[nodiscard]] int32_t AssignChannelResourceIds(C3dEntityStore& store, int32_t ids[kChannelCount]);
    // Reads the timelines named by the link record, applies single keys and drops the link.
    int32_t LoadChannelTimelines(C3dEntityStore& store);
    // A channel with a single key takes that key's value.
    virtual void ApplySingleKeyChannels();
    // The resource type of a channel's timeline entry; channel below kChannelCount.
    static const char* ChannelResourceType(uint32_t channel);
    int32_t ChannelResourceId(uint32_t channel) const { return channelResourceIds_[channel]; }

    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kChannelCount; }
    uint32_t SubGroupCount() const override { return 1; }
    uint32_t SubCount(uint32_t group) const override { return group == 0 ? 1 : 0; }
    C3dAnimBase* SubEntity(uint32_t group, uint32_t) const override { return group == 0 ? material_ : nullptr; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    int32_t SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    int32_t SetKeysInRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last) override;
    int32_t RecordKeys(const double* t, uint8_t* changed, bool recurse) override;
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;

    virtual C3dObjectUI* CreateCompanion();
    // The step after an object has read itself from a scene (derived geometry rebuilt).
    virtual int32_t RebuildGeometry() { return 0; }
    // A new object of this class; null for a class that cannot be copied.
    virtual C3dObject* CreatorCallback() const { return nullptr; }
    // A new instance object of this class (meshes and trees make one); null otherwise.
    virtual C3dObject* NewSameClass() const { return nullptr; }
    // Instances answer their master; other objects null.
    virtual C3dObject* InstanceMaster() const { return nullptr; }
    virtual void SetMaster(C3dObject*) {}
    // Whether the surface is closed (a solid for an enclosing boolean group).
    virtual bool IsClosed() const { return false; }
    // A copy made by the class's creator, inserted into the database when one is given,
    // with this object's values; null when any step fails (nothing half-made is left).
    virtual C3dObject* Duplicate(C3dBaseSys* database, bool withChildren, bool passTrackTarget,
                                 bool copyTimelines, bool uniqueName, bool shareMaterial);
    // The duplicate that copying commands make of a new object in the scene (a class may vary
    // it); the base makes the plain duplicate.
    virtual C3dObject* DuplicateForward(C3dBaseSys* database, bool withChildren, bool passTrackTarget,
                                        bool copyTimelines, bool uniqueName, bool shareMaterial)
    {
        return Duplicate(database, withChildren, passTrackTarget, copyTimelines, uniqueName, shareMaterial);
    }
    // A new instance of this object's master at the end of the master's chain; null when the
    // class makes no instances or a step fails.
    virtual C3dObject* CreateInstance(C3dBaseSys* database, bool shareMaterial);
    // The other object tracks this object's target: its SetTrackTarget answer.
    virtual int32_t PassTrackTargetTo(C3dObject* other) const;
    // Copies the children of source (but cameras and copy itself) under copy.
    static int32_t DuplicateChildren(C3dObject* copy, C3dObject* source, bool uniqueName, bool shareMaterial);
    // A visible object with a boolean role that is a solid: a group holding a positive solid,
    // or an object whose class says it is closed.
    static bool IsBooleanSolid(const C3dObject* object);
    static bool HasPositiveSolidMember(const C3dObject* object);
    C3dObject* NextInstance() const { return instanceLink_; }
    void SetNextInstance(C3dObject* next) { instanceLink_ = next; }
    // The instance a master is being traced as, for the duration of one forwarded ray or inside
    // test: one per render thread (a negative thread, the single-thread forms, uses the first);
    // null outside such a test and for a thread outside the tables.
    C3dObject* CurrentInstance(int32_t thread) const
    {
        const uint32_t slot = thread < 0 ? 0u : uint32_t(thread);
        return slot < kRenderThreadSlots ? rayCacheMT_[slot].currentInstance : nullptr;
    }
    void SetCurrentInstance(int32_t thread, C3dObject* instance)
    {
        const uint32_t slot = thread < 0 ? 0u : uint32_t(thread);
        if (slot < kRenderThreadSlots)
            rayCacheMT_[slot].currentInstance = instance;
    }
    // Keeps the world placement and moves the frame's rotation, scale and shear into O.
    virtual void RecomposeTransform(bool recurse);
    C3dObject* AsObject() final { return this; }
    using C3dBase::AsObject;
    virtual bool IsVisible() const { return companion_ ? companion_->IsVisible() : true; }
    virtual bool IsPickable() const { return companion_ ? companion_->IsPickable() : true; }
    // View drawing answered by the companion: the trajectory and the origin line.
    virtual bool DrawTrajectory2D(C3dDraw& view, bool drawHandles);
    virtual int32_t DrawOrigin(C3dDraw& view);
    virtual int32_t ShowHandles();
    virtual int32_t HideHandles();
    virtual int32_t NotifyChanged(uint32_t serial, uint32_t what);
    // Operations answered by the view companion.
    virtual int32_t NotifyParent();
    virtual C3dObject* ReleaseTrackers();
    virtual bool IsSelectedInGroup() const;
    virtual int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force);
    virtual uint32_t FamilyEntry() const;
    virtual bool DrawTrajectoryKeys(CPixelCanvas& canvas);
    // Draws the position trajectory in the preview (the companion's drawing).
    virtual bool DrawTrajectory(C3dDraw& view, bool drawHandles);
    // Builds or brings up to date the object's preview-kernel object for the render style; 0 or
    // the error that stops the preview's object pass. Objects without one build nothing.
    virtual int32_t BuildPreviewObject(const CGarnetRenderStyle&) { return 0; }
    // Draws the object in the current preview pass: its preview-kernel object under its preview
    // matrix, at the motion detail while the camera is dragged, else the selected detail for a
    // selected object and the static one otherwise; red when selected, else the family colour.
    // An object without a preview-kernel object draws nothing; groups draw their box.
    virtual void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass);
    // The preview kernel's display mode of the object from its attributes (wireframe roles for
    // attribute bits 0x10 and 0x20, hidden-line for 0x8), applied to its geometries.
    virtual void UpdatePreviewAttributes();
    // Lights set up the preview's kernel light from themselves; other objects set nothing.
    virtual void SetupPreviewLight(CGarnetLight& light);
    // Cameras answer their pick byte (0: the camera cannot be picked in the views).
    virtual uint8_t PickByte() const { return 1; }
    // A group with its lock bit, or with inGroup false any object with it, is locked; the
    // question goes up the groups otherwise.
    virtual bool IsLocked(bool inGroup) const;
    // Aims the object at it; a null target releases it. Both sides are kept consistent; two
    // objects never track each other, and a target whose trackers table lacks this object is
    // kept. The companion's answer to the new target.
    virtual int32_t SetTrackTarget(C3dObject* target);
    virtual int32_t AimAtTarget();
    // Appends the child: 23 when it is this object or one of its ancestors, 9 out of memory.
    virtual int32_t AddChild(C3dObject* child);
    // Removes the child when it is here (0 also when it is not); 6 when there are no children.
    virtual int32_t RemoveChild(C3dObject* child, bool dropEmptyTable);
    virtual void UnlinkChildren(bool dropTable);
    // Whether the object is unbounded (an infinite plane, a group holding one).
    virtual bool IsUnbounded() const { return false; }
    // False when candidate is the object's parent or an ancestor above it.
    static bool IsNotAncestor(const C3dObject* object, const C3dObject* candidate);
    // 9 when the target's trackers table cannot be made or grow.
    static int32_t AddTracker(C3dObject* target, C3dObject* tracker);
    static bool HasTrackers(const C3dObject* object);
    // 1 when the target has no trackers table; the table is dropped once empty.
    static int32_t RemoveTracker(C3dObject* tracker, C3dObject* target);
    // Appends the descendants of the family and type (0: any) to table, not descending into
    // those it takes; hidden ones and those with state bit 0x40000 are skipped. 9 out of memory.
    static int32_t CollectSubObjects(const C3dObject* object, uint32_t family, uint32_t type,
                                     CDynTable<C3dObject*>& table, bool allowDuplicates);
    // A triangle mesh below the object, or only blobs as its visible members; false when the
    // search runs out of memory.
    static bool ContainsMeshOrBlob(const C3dObject* object);
    // Whether a visible member (through sub-groups) is unbounded.
    static bool AnyMemberUnbounded(const C3dObject* group);
    static bool HasStateFlagInHierarchy(const C3dObject* object, uint32_t bits, bool downward);
    static void SetStateFlagsInHierarchy(C3dObject* object, uint32_t bits, bool on, bool downward);
    // Unlinks every child, keeping its world placement.
    virtual int32_t ReleaseChildList(bool dropTable);
    virtual int32_t GetFamily() const { return family_; }
    virtual void SetFamily(int32_t i) { family_ = i; }
    virtual void ClearFamily() { family_ = 0; }
    virtual void ClearFamilyAux() { familyAux_ = 0; }
    // Frame and world bounds stale, for the object and its descendants.
    virtual void MarkDirty();

    // Bounds in the object's own frame (under its origin matrix) and in the world, computed
    // when their stale bit is set and served from the object until it is set again. A class
    // whose ExtendBounds adds nothing keeps the reset box (min above max: empty).
    const SBoundingBox& FrameBounds();
    virtual const SBoundingBox& WorldBounds();
    // Extends the box by the object's geometry taken through the matrix.
    virtual void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const;
    // The bounds of the object's geometry in its own space.
    virtual const SBoundingBox& LocalBounds();
    // The box that extending by any point turns into that point.
    static SBoundingBox ResetBox();
    // Tests a picking ray against the drawn trajectory of the position keys.
    virtual bool HitTestTrajectory(SRay& ray);
    // The trajectory is drawn: a position timeline of two keys or more, a parent that is not
    // a path, and main flag 0x80, or 0x40 with the object selected.
    bool IsTrajectoryShown() const;
    // Map lists of the exporters; 16 for a null list.
    virtual int32_t ClearMapList(SMapList* list);
    virtual int32_t FillMapImages(SMapList* list, int32_t a, int32_t b);
    virtual int32_t NameMaps(SMapList* list, int32_t word, const char* base, SMapEntry* heightEntry);

    // Ray caches: the last ray found to miss the object's bounds and the last ray tested
    // against the object, once for the single-thread path and once per render thread.
    // They run several times for every ray an object is tested with, so they are inline.
    bool IsRayCached(const SRay& ray) const { return rayCacheST_[2] == ray.id && rayCacheST_[3] == ray.serial; }
    bool IsRayCachedPerThread(const SRay& ray) const
    {
        assert(ray.HasThreadSlot() && "a ray's thread index lies outside the per-thread tables");
        if (!ray.HasThreadSlot())
            return false;
        const uint32_t* words = rayCacheMT_[ray.threadIndex].words;
        return words[2] == ray.id && words[3] == ray.serial;
    }
    void CacheObjectRay(const SRay& ray)
    {
        rayCacheST_[2] = ray.id;
        rayCacheST_[3] = ray.serial;
    }
    void CacheObjectRayPerThread(const SRay& ray) { SetThreadRayMemo_(ray, 2); }
    void CacheBoundsMiss(const SRay& ray)
    {
        rayCacheST_[0] = ray.id;
        rayCacheST_[1] = ray.serial;
    }
    void CacheBoundsMissPerThread(const SRay& ray) { SetThreadRayMemo_(ray, 0); }
    bool IsBoundsMissCached(const SRay& ray) const { return rayCacheST_[0] == ray.id && rayCacheST_[1] == ray.serial; }
    bool IsBoundsMissCachedPerThread(const SRay& ray) const
    {
        if (!ray.HasThreadSlot())
            return false;
        const uint32_t* words = rayCacheMT_[ray.threadIndex].words;
        return words[0] == ray.id && words[1] == ray.serial;
    }
    void ClearRayCacheForThread(uint32_t thread);
    void ClearRayCache();
    // The distance of the hit the object keeps for the ray of its deferred-hit identity (single
    // thread, or a render thread's entry; null outside the tables): by default where its own
    // test keeps it (SavedHitDistance), so that the structures' candidate test reads the value
    // the object's test will take.
    virtual const double* DeferredHitDistance() const;
    virtual const double* DeferredHitDistanceMT(int32_t thread) const;
    // 1 when the last pick ray that hit the object hit its trajectory, 0 when it hit the object.
    uint8_t PickResult() const { return pickResult_; }
    void SetPickResult(uint8_t result) { pickResult_ = result; }
    // Ray tests of the tracer: the nearest hit, and all crossings into the object's crossing
    // list of the ray's path (single thread) or thread. The plain object is hit by nothing.
    virtual bool IntersectNearest(SRay& ray);
    virtual bool IntersectNearestMT(SRay& ray);
    // The nearest-hit test of the lanes of the mask, all rays of one render thread: the bits of
    // the lanes hit. Each lane ends exactly as IntersectNearestMT would leave it, lane by lane in
    // order; the base runs that test on each lane, a shape with a batched walk overrides it.
    virtual uint32_t IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes);
    // The nearest hit (into the ray) or the crossing of the ray with the object's triangle cache,
    // for an object that renders through it; the cache is built on first use. The ray is taken
    // as the caller holds it (world origin and direction). With acceptAnyDistance the hit is not
    // checked against the ray's limits. True only when a hit was written.
    virtual bool IntersectTriangleCache(SRay& ray, bool acceptAnyDistance);
    virtual bool CrossingFromTriangleCache(SRay& ray, SCrossing& crossing);
    virtual bool IntersectTriangleCacheMT(SRay& ray, bool acceptAnyDistance);
    virtual bool CrossingFromTriangleCacheMT(SRay& ray, SCrossing& crossing);
    virtual bool IntersectAll(SRay& ray);
    virtual bool IntersectAllMT(SRay& ray);
    // Completes a crossing's hit data from the object's triangles; the ray's object-space
    // origin and direction are set.
    virtual void CompleteCrossing(SRay& ray, SCrossing& crossing);
    virtual void CompleteCrossingMT(SRay& ray, SCrossing& crossing);
    virtual bool IsInside(const C3dVector& p);
    virtual bool IsInsideMT(const C3dVector& p, int32_t thread);

    // ---- Geometric object contract -------------------------------------------------------
    // What a shape answers the tracer, boolean groups, volume materials, the exporters and the
    // views; the base answers for an object without a surface of its own. Per-ray operations
    // come in pairs: the single-thread form, then the thread-indexed form (suffix MT) that uses
    // only the entries of the ray's thread.
    //
    // World-space surface at a resolution, appended to the lists (texture coordinates as
    // (u, v, 0)); false and nothing added when the shape has none.
    virtual bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                            std::vector<SMeshBuilder>& polygons, int32_t resolution);
    // Builds the triangle cache of a shape that can be displaced; false when it has none.
    virtual bool BuildStaticGeometry(float tolerance);
    // Whether the object's surface is (or converts to) a triangle mesh.
    virtual bool IsMeshBased() const { return false; }
    // Texture coordinates and the two surface tangents (dP/du, dP/dv) at an object-space point
    // of the surface, on one UV patch.
    virtual bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                           int32_t patch);
    virtual bool UVToPoint(double u, double v, C3dVector& point, int32_t patch);
    // The unit world-space normal at an object-space point of a patch.
    virtual void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch);
    virtual uint32_t UVPatchCount() const { return 1; }
    // Depth of a world point inside the solid: 1 at the core, 0 at the surface.
    virtual double InsideValue(const C3dVector& p);
    virtual double InsideValueMT(const C3dVector& p, int32_t thread);
    // The density a visible light volume sees along the ray; every plain shape answers 1.
    virtual double LightVolumeValue(SRay& ray);
    // The ray travels inside the object now: bit 0 of the single-thread or the thread's
    // inside counter.
    virtual bool IsRayInside(SRay& ray);
    virtual bool IsRayInsideMT(SRay& ray);
    // Hit shading's tests at a hit: true when the ray is inside the object as it meets the
    // surface (it leaves through it). The base reads bit 0 of the inside counter, so raising or
    // lowering the counter flips the answer.
    virtual bool FlagTest(SRay& ray) { return IsRayInside(ray); }
    virtual bool FlagTestMT(SRay& ray) { return IsRayInsideMT(ray); }
    // The medium beyond a crossing comes from the object's own crossing bookkeeping (groups).
    virtual bool IsCompound() const { return false; }
    // Density of the solid at the ray's hit, in [0, 1]; plain shapes are solid.
    virtual double HitDensity(SRay&) { return 1.0; }
    virtual bool CanTakePartInBoolean() const { return false; }
    // A ray transmitted through the surface enters a medium.
    virtual bool HasVolume() const { return false; }
    // Draws the class's wireframe; false lets the view draw the local box instead.
    virtual bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected);
    // Where the distance of a hit held for a later segment of the ray is kept (single thread,
    // or the thread's); the base answers one shared value for each.
    virtual double* SavedHitDistance();
    virtual double* SavedHitDistanceMT(int32_t thread);
    virtual uint32_t PrimitiveCount() const { return 1; }
    // Whether the object is a triangle mesh without vertices (a broken mesh of an old scene).
    virtual bool IsMeshWithoutVertices() const { return false; }
    CCrossingList& Crossings() { return crossings_[0]; }
    // The crossing list of a render thread; null for an index outside the tables.
    CCrossingList* CrossingsForThread(int32_t thread);
    // Counters of the surfaces the tracer found a ray starting inside: single thread, then per
    // render thread (null outside the tables).
    uint32_t& InsideCounter() { return insideCounters_[0]; }
    uint32_t* InsideCounterForThread(int32_t thread);

    // Key i of the position timeline, or null.
    C3dLocation* PositionKeyValue(uint32_t i);
    // Points of the drawn trajectory: 0 without two position keys, the key count less one for
    // a loop.
    uint32_t TrajectoryPointCount();
    // Clears the copied-mesh state bits of groups and meshes.
    void ResetMeshStateBits();
    // Evaluates channels through the animated entity (the transform channels through slot
    // EvaluateTransformAtTime).
    virtual int32_t EvaluateChannels(const double* t, uint8_t* changed, int32_t channel);
    // Evaluates the transform channels (-1 all, 0x7FFFFFFF channels 0-6, else one), places a
    // path follower on its path and rebuilds M.
    virtual int32_t EvaluateTransformAtTime(const double* t, uint8_t* changed, int32_t channel);
    // Asks every channel timeline for its key count; 0.
    virtual int32_t QueryChannelKeyCounts();
    // Channels with fewer than two keys take the members' current values as their key value.
    virtual int32_t StoreSingleKeyChannels();
    // Vertex editing: mode 0 the object, 1 key i of the position trajectory; 1 otherwise.
    struct SVertexRequest {
        int32_t mode = 0;
        int32_t index = 0;
    };
    struct SVertexAnswer {
        uint8_t valid = 0;
        C3dObject* object = nullptr;
        int32_t mode = 0;
        int32_t index = 0;
        C3dLocation* value = nullptr;
    };
    virtual int32_t AcquireVertex(const SVertexRequest& request, SVertexAnswer& out);
    virtual int32_t ReleaseVertex(const SVertexRequest& request, bool flag);
    virtual int32_t UpdateTrajectoryHandles();
    // Adds offset to every position key when the position channel has two keys or more.
    static void OffsetPositionKeys(C3dObject* object, const C3dVector& offset);
    // Copies a channel's display name (list, entry) into text; installed by the application
    // from its channel-name lists. 9 when the text does not fit.
    using CParameterNameProc = int32_t (*)(uint32_t list, uint32_t entry, char* text, uint32_t size);
    static CParameterNameProc sCopyParameterName;
    // A channel's display name from entry of the application's list, or, without the lists,
    // the channel's stored name; 9 when the text does not fit.
    static int32_t CopyChannelDisplayName(uint32_t list, uint32_t entry, const char* storedName, char* text,
                                          uint32_t size);

    // Flag words.
    uint32_t Flags() const { return flags_; }
    uint32_t AttributeFlags() const { return attributeFlags_; }
    uint32_t StateFlags() const { return stateFlags_; }
    static void SetObjectFlags(uint32_t bits, C3dObject* o, bool on);
    // Sets or clears bits of the animation flag word; closing channels or children (0x2, 0x8)
    // deselects every key of the object.
    static void SetAnimationFlags(C3dObject* o, bool on, uint32_t bits);
    static void SetAttributeFlag(uint32_t bits, C3dObject* o, bool on);
    static void SetStateFlags(uint32_t bits, C3dObject* o, bool on);
    static bool TestAttributeFlag(const C3dObject* o, uint32_t bits) { return (o->attributeFlags_ & bits) != 0; }
    // The solid mark (a mesh that is a closed solid) and a dot camera's saved view.
    static bool IsSolid(const C3dObject& o) { return (o.attributeFlags_ & kSolid) != 0; }
    static bool HasSavedView(const C3dObject& o) { return (o.attributeFlags_ & kSavedView) != 0; }
    // Walks of the hierarchy (children from the last to the first): downwards the object and
    // every descendant, otherwise the object and its ancestors up to the root.
    static void SetObjectFlagsInTree(C3dObject* o, uint32_t bits, bool on, bool downwards);
    static bool TestFlagsInTree(const C3dObject* o, uint32_t bits, bool downwards);
    // Bit 0x1 of the main flag word.
    static bool IsSelected(const C3dObject* o) { return o && (o->Flags() & kSelected) != 0; }
    static bool TestAttributeFlagsInTree(const C3dObject* o, uint32_t bits, bool downwards);
    // Every object of the subtree that has a companion is told that it changed (flags 7).
    static void NotifyTreeChanged(C3dObject* o);
    // Deletes the timelines of the subtree's objects and their sub-entities; the first error.
    static int32_t DeleteTimelinesInTree(C3dObject* o);
    // Bit 0x800000 of the attribute word as 0 or 1; its meaning belongs to the light loop.
    uint32_t ShadowFlag() const { return (attributeFlags_ >> 23) & 1u; }

    // One reference on the new material; the old one is released (deleted after its last).
    void SetMaterial(C3dAnimBase* material);
    C3dAnimBase* Material() const { return material_; }
    // For scratch objects whose material changes with every hit on one render thread: the
    // pointer alone, no reference taken or dropped (clear it before the object goes).
    void SetMaterialUncounted(C3dAnimBase* material) { material_ = material; }
    // The light material of a light (what its visible volume and its own hits are shaded with);
    // other objects have none and keep nothing.
    virtual C3dAnimBase* LightMaterial() const { return nullptr; }
    virtual void SetLightMaterial(C3dAnimBase*) {}

    C3dObjectTransform& GetTransform() { return transform_; }
    const C34Matrix& FrameMatrix();
    const C34Matrix& InverseFrameMatrix();
    const C34Matrix& GetWorldMatrix() { return transform_.GetWorldMatrix(); }
    const C34Matrix& GetInverseWorldMatrix() { return transform_.GetInverseWorldMatrix(); }
    C3dVector& WorldOrigin(C3dVector& out);
    C3dVector& GetWorldPosition(C3dVector& out);
    // The size of the frame bounds per axis, times the frame matrix's scale on that axis.
    C3dVector GetScaledExtent();
    C3dVector& ParentToWorld(C3dVector& out, const C3dVector& p);
    // The reverse: a world point in the parent's space.
    C3dVector& WorldToParent(C3dVector& out, const C3dVector& p);
    // W as a float 4x4, row by row: (m00, m01, m02, 0) ... (tx, ty, tz, 1).
    void GetPreviewMatrix(float out[16]);
    // Sets M so that the frame becomes g; angles (when given) are remembered, whole turns off.
    void SetFrameMatrix(const C34Matrix& g, const double* angles = nullptr);
    // The frame the object would have with M replaced (null: the current frame).
    void FrameMatrixFor(const C34Matrix* main, C34Matrix& out);
    C34Matrix& RebuildTransformMatrix();
    // Re-parents the object keeping its world placement; 9, 6 or 23 from the steps.
    int32_t LinkToParent(C3dObject* newParent, bool fullRelink, bool followPathIfPath);
    // Turns the aim axis towards the point (from the world origin of the object, or from its
    // frame origin).
    void AimAxisAt(const C3dVector& target, bool fromWorldOrigin);
    // Puts the frame's origin at the world point p. keepOrigin leaves the pivot, and a group's
    // members, where they are in the world; shiftKeys moves the position keys by the same
    // move. 0.
    int32_t PlaceAtWorldPosition(const C3dVector& p, bool keepOrigin, bool shiftKeys);
    // The object's origin to the world point: PlaceAtWorldPosition with option 0 and the flag.
    int32_t MoveTo(const C3dVector& p, bool shiftKeys = false) { return PlaceAtWorldPosition(p, false, shiftKeys); }
    // PlaceAtWorldPosition at the world origin plus the offset.
    int32_t OffsetPosition(const C3dVector& offset, bool keepOrigin, bool shiftKeys);
    // Puts the object's world position (its world matrix's translation) at p. In origin mode
    // the origin location moves there, the frame stays (pending key bit 0x40, change notified);
    // otherwise the frame moves by the difference (main flag 0x80000000, pending bit 4).
    int32_t SetPosition(const C3dVector& p, bool originMode);
    // The object's world position moved by the offset through SetPosition: direct writes it
    // into the origin location, otherwise the whole frame moves.
    static int32_t MoveBy(const C3dVector& offset, C3dObject* object, bool direct);
    // Gives the frame the world position, the Euler rotation (X, then Y, then Z), the shears
    // (yx, zx, zy) and a box of the world size per axis; a flat axis keeps scale 1. With
    // newOrigin the pivot moves there. angles are handed to SetFrameMatrix.
    void SetPlacement(const C3dVector& shear, const C3dVector& position, const C3dVector& rotation,
                      const C3dVector& size, const C3dVector* newOrigin, const double* angles);
    // SetPlacement with the object's own world size, position and shear and a new rotation.
    void ReapplyPlacement(const C3dVector& rotation);
    // SetPlacement with the object's own rotation, position and shear and a new world size.
    void FitObjectToBox(const C3dVector& size);
    // The extent of the frame bounds times the frame's scale, the frame's position and shears.
    void GetWorldBoxSize(C3dVector& size, C3dVector& position, C3dVector* shear = nullptr);
    // The Euler angles (X, Y, Z) of the frame's rotation: the ones last given to SetFrameMatrix
    // while they still give that rotation.
    C3dVector& CurrentRotationAngles(C3dVector& out);
    // True when main flag 0x800 is set and the parent is a path.
    bool FollowsPath() const;
    // Whether the parent or any object further up has its selected bit (the object itself is
    // not asked).
    static bool HasSelectedAncestor(const C3dObject* object);
    // Rows 0, 1 and 2 of the world matrix, not normalised (for a camera: right, up and the
    // viewing direction).
    static C3dVector WorldXAxis(C3dObject* object);
    static C3dVector WorldYAxis(C3dObject* object);
    static C3dVector WorldZAxis(C3dObject* object);
    // Rows 0, 1 and 2 of the frame matrix, normalised: the object's own axes.
    static C3dVector& FrameXAxis(C3dObject* object, C3dVector& out);
    static C3dVector& FrameYAxis(C3dObject* object, C3dVector& out);
    static C3dVector& FrameZAxis(C3dObject* object, C3dVector& out);

    // Texts of at most 255 characters; longer texts are cut. Answers the length stored + 1.
    uint32_t SetLinkText(const char* text);
    uint32_t SetExtraText(const char* text);
    const char* LinkText() const { return linkText_; }
    const char* ExtraText() const { return extraText_; }

    void Deselect();
    C3dObject* Parent() const { return parent_; }
    C3dObject* TrackTarget() const { return trackTarget_; }
    uint32_t TrackerCount() const { return trackers_ ? trackers_->Used() : 0; }
    // Index i of the trackers table; i must lie below TrackerCount().
    C3dObject* GetTracker(uint32_t i) const { return *(*trackers_)[i]; }
    // Index i of the child table; i must lie below CountChildren(false).
    C3dObject* GetChild(uint32_t i) const { return children_ ? *(*children_)[i] : nullptr; }
    uint32_t CountChildren(bool all) const;

    uint32_t Serial() const { return serial_; }
    void SetSerial(uint32_t serial) { serial_ = serial; }
    float PathParameter() const { return pathParameter_; }
    void SetPathParameter(float t) { pathParameter_ = t; }
    // Set while the user moves the object by a point of its trajectory: the edit moves all its
    // position keys, and a matrix action that records the object keeps them too.
    uint8_t MovedWithTrajectory() const { return movedWithTrajectory_; }
    void SetMovedWithTrajectory(bool on) { movedWithTrajectory_ = on ? 1 : 0; }
    const double* RotationAngles() const { return rotationAngles_; }
    float TriangleTolerance() const { return triangleTolerance_; }
    // The triangle cache the object renders through (owned; a displaced shape while state flag
    // kRendersThroughCache is set); null until it is first built.
    STriangleCache* TriangleCache() const { return triangleCache_.load(std::memory_order_acquire); }
    // Takes ownership of the cache, deleting the one held before (null frees it).
    virtual void SetTriangleCache(STriangleCache* cache);
    // Hands the owned cache to the caller and holds none; null when it holds none or only
    // shares one.
    STriangleCache* ReleaseTriangleCache();
    // Renders through a cache another object owns (the leaf meshes of a tree share the tree's);
    // the owner takes it back with ShareTriangleCache(nullptr) before it frees the cache.
    void ShareTriangleCache(STriangleCache* cache);
    int32_t StoredInt1() const { return storedInt1_; }
    void SetStoredInt1(int32_t index) { storedInt1_ = index; }
    // Set when the preview must take the object's placement again.
    uint8_t PreviewStale() const { return previewStale_; }
    uint32_t PreviewUpdateFlags() const { return previewUpdate_; }
    void SetPreviewUpdateFlags(uint32_t bits) { previewUpdate_ = bits; }
    void SetPreviewStale(uint8_t stale) { previewStale_ = stale; }
    // The counted preview-kernel object, null until the object builds one.
    CGarnetObject* PreviewObject() const { return previewObject_.Get(); }
    void SetPreviewObject(CGarnetObject* object) { previewObject_ = CRef<CGarnetObject>(object); }
    // Refreshes the preview attributes and gives the preview object the material's kernel
    // material.
    void UpdatePreviewMaterial();
    int32_t StoredInt2() const { return storedInt2_; }
    uint32_t PendingKeyFlags() const { return pendingKeyFlags_; }
    void SetPendingKeyFlags(uint32_t bits) { pendingKeyFlags_ = bits; }
    // Deletes a link record that is still there.
    void DropLoadLink() override;
    C3dObjectLink* LoadLink() const { return loadLink_; }
    // Takes ownership, replacing a link record still held.
    void SetLoadLink(C3dObjectLink* link);
    C3dObjectUI* Companion() const { return companion_; }

private:
    void SyncShearToChannel_();
    void SyncShearFromChannel_();
    // M's components re-derived and the origin position taken from O, before keys are set.
    void RefreshKeyComponents_();

    static uint32_t sSerialCounter;

    C3dObjectUI* companion_ = nullptr;
    C3dObjectTransform transform_;
    float pathParameter_ = 0.0f;
    uint8_t movedWithTrajectory_ = 0;
    C3dObject* trackTarget_ = nullptr;
    CDynTable<C3dObject*>* trackers_ = nullptr;
    C3dObject* parent_ = nullptr;
    CDynTable<C3dObject*>* children_ = nullptr;
    C3dObject* instanceLink_ = nullptr;
    float triangleTolerance_ = 0.01f;
    std::atomic<STriangleCache*> triangleCache_{nullptr};
    bool triangleCacheShared_ = false;  // the cache above belongs to another object
    uint32_t flags_ = 0;
    uint32_t attributeFlags_ = 0;
    uint32_t stateFlags_ = 0;
    uint32_t serial_ = 0;
    int32_t family_ = 0;
    uint32_t familyAux_ = 0;
    C3dAnimBase* material_ = nullptr;
    double rotationAngles_[3] = {0, 0, 0};
    SBoundingBox worldBounds_{};
    SBoundingBox localBounds_{};
    SBoundingBox frameBounds_{};
    // {bounds ray id, bounds ray serial, object ray id, object ray serial}.
    uint32_t rayCacheST_[4] = {0, 0, 0, 0};
    // One render thread's memo words in the same order and the instance it traces this object as,
    // each thread's entry apart from the others' (ThreadSpacing.h): threads testing the same
    // object write only their own lines.
    struct SThreadRayMemo {
        uint32_t words[4];
        C3dObject* currentInstance;
    };
    CSpacedThreadArray<SThreadRayMemo, kRenderThreadSlots> rayCacheMT_;
    // The ray's identity into the words at first (0: bounds miss, 2: object ray) of its thread.
    void SetThreadRayMemo_(const SRay& ray, uint32_t first)
    {
        assert(ray.HasThreadSlot() && "a ray's thread index lies outside the per-thread tables");
        if (!ray.HasThreadSlot())
            return;
        rayCacheMT_[ray.threadIndex].words[first] = ray.id;
        rayCacheMT_[ray.threadIndex].words[first + 1] = ray.serial;
    }
    CCrossingList crossings_[1 + kRenderThreadSlots];
    uint32_t insideCounters_[1 + kRenderThreadSlots] = {};
    int32_t storedInt1_ = 0;
    int32_t storedInt2_ = -1;
    uint32_t pendingKeyFlags_ = 0;
    uint32_t previewUpdate_ = 0;
    // A stored text may fill its whole field; one byte more keeps it terminated.
    char linkText_[kTextSize + 1] = {};
    char extraText_[kTextSize + 1] = {};
    C3dObjectUICreator companionCreator_ = nullptr;
    int32_t channelResourceIds_[kChannelCount] = {};
    uint8_t previewStale_ = 1;
    uint8_t pickResult_ = 0;
    CRef<CGarnetObject> previewObject_;
    // Channel 5 drives the three shears of the main components through this vector.
    C3dVector shearChannel_;
    bool companionAttached_ = false;
    C3dObjectLink* loadLink_ = nullptr;
};

class C3dBaseSpoolTable;

// Fills W and W^-1 of every object of the table before render threads read them; the table is
// held for reading (9 when it cannot be).
int32_t RefreshObjectMatrices(C3dBaseSpoolTable& table);
// Whether the two objects have the same family and type codes.
bool ObjectsHaveSameKind(const C3dObject* a, const C3dObject* b);
// Sets or clears attribute flags of the object and, with down, of all its descendants (children
// last to first, at every depth); without down, of the object and every ancestor up to the root.
void SetAttributeFlagTree(C3dObject* object, uint32_t flag, bool on, bool down);
// Rebuilds tracking from the stored track list of the document's file: 2 for a damaged list,
// 6 when it names a missing object, else the first refusal.
int32_t ReadTrackList(C3dEntityStore& store, C3dBaseSys& database);
