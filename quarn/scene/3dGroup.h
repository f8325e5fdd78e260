#pragma once
// C3dGroup: a scene object whose children are its members. An ordinary group moves and
// selects its members as one and takes no part in rendering. A boolean group combines its
// members as solids, each positive (adds volume), negative (cuts it away) or intersecting
// (keeps only what lies inside it), and answers the ray tests itself from the members'
// crossings. The render preparation sets the derived attribute bits before a render.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/BooleanKernel.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/MeshPieces.h"

class C3dBaseSpoolTable;
struct SBooleanWorkspace;

class C3dGroup : public C3dObject {
public:
    // Attribute bits of members and of the group (the roles are C3dObject's).
    enum : uint32_t {
        kBooleanMember = 0x40,
        kTakeMaterial = 0x80,
        kLightVolumeInside = 0x200,
        kNoCrossingTest = 0x400001,
        kBooleanGroup = 0x20000,
        kAnswersRayTests = 0x4000000,
        kUnbounded = 0x40000000,
    };
    // State flag of a member whose crossings take their hit data from its triangles.
    static constexpr uint32_t kCompletesCrossings = 0x4000000;
    static constexpr uint32_t kMaxThreads = 8;
    // State bits of the conversion to meshes: a member hidden by it, an object it made (left out
    // of later conversions), a group of meshes it made, and a group shown as converted.
    static constexpr uint32_t kHiddenByConversion = 0x20000;
    static constexpr uint32_t kMadeByConversion = kSkipInCollections;
    static constexpr uint32_t kMadeMeshGroup = kClosedGroup;
    static constexpr uint32_t kShownConverted = 0x100000;
    // Attribute bit of an object made by the conversion.
    static constexpr uint32_t kConversionResult = 0x400000;

    C3dGroup();
    ~C3dGroup() override;

    uint32_t TypeCode() const override { return FourCC("grou"); }
    const char* ResourceTypeName() const override { return "C3dGroupType"; }
    bool IsCompound() const override { return true; }
    void SetDefaults() override {}
    // The object's record and one 32-bit word.
    uint32_t PersistentSize() const override { return C3dObject::PersistentSize() + 4; }
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;

    int32_t NotifyChanged(uint32_t serial, uint32_t what) override;
    int32_t NotifyParent() override;
    void MarkDirty() override;

    // Only a boolean group counts as a solid for an enclosing boolean group.
    bool IsClosed() const override { return (AttributeFlags() & kBooleanGroup) != 0; }
    bool IsUnbounded() const override { return (AttributeFlags() & kUnbounded) != 0; }
    uint32_t PrimitiveCount() const override;
    // Every visible member (through sub-groups) is a triangle mesh.
    bool IsMeshBased() const override;
    // The group exports through a flagged member of its own (attribute bit 0x20000).
    bool HasOwnExport() const { return (AttributeFlags() & 0x20000u) != 0; }
    // Every visible member (through sub-groups) has the family and type (0: any).
    static bool AllMembersAre(const C3dObject* group, uint32_t family, uint32_t type);
    // A group whose members make a boolean: more than one positive member, or one positive and
    // at least one negative (or intersecting); members that are not solid, of the open kinds,
    // hidden or unselectable do not count, a member group only when it is one in turn.
    static bool IsBooleanGroup(const C3dObject* group);

    // The members' bounds in the group's space, with its origin when that is shown, widened by
    // 0.00001; cached until a change reaches the group.
    const SBoundingBox& LocalBounds() override;
    // World bounds of the boolean members that add volume, widened by 0.1 percent.
    const SBoundingBox& WorldBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // The members' box (LocalBounds) under the group's placement: red while the group is
    // selected, else in its family colour.
    void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass) override;

    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    bool IntersectAll(SRay& ray) override;
    bool IntersectAllMT(SRay& ray) override;
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    // A point inside a group weighs fully: 1.
    double InsideValue(const C3dVector&) override { return 1.0; }
    double InsideValueMT(const C3dVector&, int32_t) override { return 1.0; }

    // The distance of the crossing kept for a later segment of the last ray (single thread,
    // or the thread's); null for a thread without a slot.
    const double* DeferredHitDistance() const override { return &cachedCrossing_.distance; }
    const double* DeferredHitDistanceMT(int32_t thread) const override;

    // Set while members are linked in: read from a scene's object lists, or grouped.
    bool IsLoading() const { return loading_ != 0; }
    void SetLoading(bool on) { loading_ = on ? 1 : 0; }
    // Clear while the group is being assembled, set once it holds its members.
    bool MembersComplete() const { return membersComplete_ != 0; }
    void SetMembersComplete(bool on) { membersComplete_ = on ? 1 : 0; }

    // Copies as the generic duplicate, except that a camera member is never copied with the
    // group: with one other member only that member is copied (linked under the group's parent),
    // and a group without members gives null.
    C3dObject* Duplicate(C3dBaseSys* database, bool withChildren, bool passTrackTarget, bool copyTimelines,
                         bool uniqueName, bool shareMaterial) override;
    // The group's local y axis in the world, for every point.
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    // The box of the members, with corner marks when a boolean member shows as a box.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    C3dObject* CreatorCallback() const override;

    // ---- Conversion to meshes --------------------------------------------------------------
    // Builds the boolean result from the members' tessellations (member groups first, each at
    // the tessellation resolution), hides the members that took part and sets the has-result
    // byte. False.
    bool ComputeBooleanResult(int32_t tessellation);
    SBooleanPiece& BooleanResult() { return booleanResult_; }
    // The members that took part in the last conversion.
    const std::vector<C3dObject*>& ConvertedMembers() const { return convertedMembers_; }
    // The mesh or group of meshes made from the result (not owned).
    C3dObject* ConvertedObject() const { return convertedObject_; }
    void SetConvertedObject(C3dObject* object) { convertedObject_ = object; }
    bool IsConverted() const { return converted_ != 0; }
    void SetConverted(bool on) { converted_ = on ? 1 : 0; }
    bool HasResult() const { return hasResult_ != 0; }
    void SetHasResult(bool on) { hasResult_ = on ? 1 : 0; }
    // Sets or clears the hidden-by-conversion state bit on the converted members, and on the
    // converted members of member groups not shown as converted, depth first.
    void HideConvertedMembers(bool hide);

    int32_t GroupNumber() const { return groupNumber_; }
    void SetGroupNumber(int32_t n) { groupNumber_ = n; }
    bool LocalBoundsValid() const { return groupBoundsValid_ != 0; }
    bool WorldBoundsValid() const { return booleanBoundsValid_ != 0; }
    // Force WorldBounds and LocalBounds to be computed afresh (before a render: the members may
    // have changed, and render threads only read the boxes).
    void InvalidateWorldBounds() { booleanBoundsValid_ = 0; }
    void InvalidateLocalBounds() { groupBoundsValid_ = 0; }
    SMeshPieceArray& MeshPieces() { return meshPieces_; }
    // Render threads with their own slots in this group (0 below two processors).
    uint32_t ThreadSlots() const { return threadSlots_; }

    // Groups alive, and whether the shared workspaces exist (for the tests of their lifetime).
    static uint32_t LiveGroups();
    static bool WorkspacesExist();
    // The shared workspace of the path (-1) or a thread, or null.
    static SBooleanWorkspace* SharedWorkspace(int32_t thread);

private:
    bool IntersectAll_(SRay& ray, int32_t thread);
    bool IntersectNearest_(SRay& ray, int32_t thread);
    bool BoxTest_(SRay& ray);
    void ReportHit_(SRay& ray, const SCrossing& crossing);
    // The crossing list and workspace of the path (thread -1) or thread; null when the thread
    // has no slot.
    CCrossingList* ListFor_(C3dObject* o, int32_t thread);
    SBooleanWorkspace* WorkspaceFor_(int32_t thread) const;

    SBoundingBox groupBounds_{};
    uint8_t groupBoundsValid_ = 0;
    uint8_t loading_ = 0;
    SBoundingBox booleanBounds_{};
    uint8_t booleanBoundsValid_ = 0;
    int32_t groupNumber_ = 0;
    uint8_t membersComplete_ = 0;
    uint8_t converted_ = 0;
    uint8_t hasResult_ = 0;
    std::vector<C3dObject*> convertedMembers_;
    SBooleanPiece booleanResult_;
    C3dObject* convertedObject_ = nullptr;
    SCrossing cachedCrossing_;
    std::unique_ptr<SCrossing[]> cachedCrossingMT_;
    uint32_t threadSlots_ = 0;
    SMeshPieceArray meshPieces_;
};

// One more than the largest group number among the groups of the table (1 when there are
// none); 0 when the table cannot be held.
int32_t NextGroupNumber(C3dBaseSpoolTable& table);
