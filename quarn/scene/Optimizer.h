#pragma once
// CAbstractOptimizer: an acceleration structure over a render's objects. It answers which object
// a ray hits first. It is emptied, given room, given the objects one by one and built, every
// step answering whether it succeeded; then the single-thread path queries it from one thread
// and the thread-indexed path from all render threads at once. Queries only read the structure;
// they write into the ray and into the objects' mailboxes and deferred hits (on the
// thread-indexed path only the entries of the ray's thread).
//
// This header also holds what the kinds share: the entry of an object table, the admission of
// an object to a grid or tree, the candidate test of the objects of a grid cell or tree leaf,
// the ray/box test with entry and exit distances and the blob neighbour lists.

#include <cstdint>
#include <ostream>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RayPacket.h"

class C3dLeaf;
class C3dObject;
class C3dTree;

class CAbstractOptimizer : public CBaseObject {
public:
    ~CAbstractOptimizer() override = default;
    bool IsValid() const { return valid_ != 0; }
    // False when a table cannot grow (after Build, until the next Reset).
    virtual bool AddObject(C3dObject* object) = 0;
    // Empties the structure for a new fill.
    virtual bool Reset() = 0;
    // Builds the search structure from the objects added.
    virtual bool Build() = 0;
    // Makes room for count objects.
    virtual bool Reserve(uint32_t count) = 0;
    // Nearest-hit queries: every accepted hit lowers the ray's far limit and nearest-hit limit to
    // its distance; true when at least one hit was recorded. The hit is read from the ray.
    virtual bool NearestHitST(SRay& ray) = 0;
    virtual bool NearestHitMT(SRay& ray) = 0;
    // The same, with the hint object (may be null) tested first: a hit on it lowers the ray's
    // limits before the structure is searched, so that only nearer hits are looked for. A hint
    // the structure would not test (kept out, hidden, in a hidden group, or a bounded solid
    // around the ray's origin) is passed over. True when either recorded a hit.
    bool NearestHitWithHintST(SRay& ray, C3dObject* hint);
    bool NearestHitWithHintMT(SRay& ray, C3dObject* hint);
    // NearestHitMT of every used lane of a packet (rays of one render thread): the bits of the
    // lanes that recorded a hit, each lane left exactly as NearestHitMT leaves it. The base
    // queries lane after lane; a structure that can hand the lanes to an object's batched test
    // together overrides it.
    virtual uint32_t NearestHitPacketMT(SRayPacket& packet);
    // Whether NearestHitPacketMT hands a packet's lanes to an object's batched test together;
    // false where it only queries lane after lane, and a packet would cost more than its rays.
    virtual bool TracesPacketsTogether() const { return false; }

    // Candidate boxes are tested against the ray before their objects.
    bool BoundsTest() const { return boundsTest_ != 0; }

protected:
    uint8_t valid_ = 0;       // set once the kind's tables exist
    uint8_t boundsTest_ = 1;
};

// One entry of an object table: the object (not owned) and its box.
struct SOptimizerObject {
    C3dObject* object = nullptr;
    SBoundingBox box;
};

std::ostream& operator<<(std::ostream& os, const SOptimizerObject& entry);

// Object tables grow by 8 entries while they are filled; Build freezes them until Reset.
class COptimizerTable : public CDynTable<SOptimizerObject> {
public:
    static constexpr uint32_t kFillGrowth = 8;
    COptimizerTable() : CDynTable<SOptimizerObject>(CDynParms(0, kFillGrowth)) {}
};

// Table steps shared by the kinds: Reset empties a table for a new fill (growth 8, storage
// shrunk; the result is that of the removal); Reserve leaves room for count entries in an empty
// table; Freeze stops growth until the next Reset.
bool ResetOptimizerTable(COptimizerTable& table);
bool ReserveOptimizerTable(COptimizerTable& table, uint32_t count);
void FreezeOptimizerTable(COptimizerTable& table);

// The first step of a grid's or tree's query: every unbounded object not marked done for the
// ray is tested, without a box test; each hit lowers the ray's limits. True when any was hit.
bool TestUnboundedST(const COptimizerTable& unbounded, SRay& ray);
bool TestUnboundedMT(const COptimizerTable& unbounded, SRay& ray);

// The new structure of a parameter set's four-character code: 'bspT' a tree with depth 5 and
// object limit 5, 'grid' a grid, any other code a flat list. Null when out of memory, or when
// the tracer has not installed the kinds (render/Optimizers.h).
CAbstractOptimizer* CreateOptimizer(uint32_t code);

// Kept out of grids and trees: marked so (attribute bit 0x10000000), hidden, or in a hidden
// group chain whose group is not shown anyway through main bit 0x10 (unless the object's own
// attribute bit 0x4 lets it in).
bool KeptOutOfStructures(const C3dObject* object);

// Admission of an object to a grid or tree: false for an object that stays out (attribute bit
// 0x10000000 or a hidden bit, or the member of a hidden group chain whose group is not shown
// through main bit 0x10, unless the object's attribute bit 0x4 is set). Otherwise the entry is
// the object with its world box widened by 1%, and a blob's neighbour list is emptied.
bool AdmitObject(C3dObject* object, SOptimizerObject& entry);

// The leaf entry of a tree: {leaf, the leaf's box widened by 1% of its extent}; the tree's leaf
// box grows by it (the first leaf sets it), its leaf count by one, and the entry is appended to
// its leaf table. False when the table cannot grow. Defined with the trees.
bool AddLeaf(C3dTree& tree, C3dLeaf* leaf);

// The last step of a grid's or tree's Build: every blob of the bounded table lists itself and
// every blob whose world box overlaps its own (boxes that only touch do not). False when a list
// cannot grow.
bool BuildBlobNeighbourLists(const COptimizerTable& bounded);

// True when the ray meets the box between its near limit and its nearest hit so far, with the
// entry and exit distances (the entry is negative when the origin lies inside). The object-space
// ray is used instead of the world ray when asked. The single-precision packed path runs when
// gRayBoxVectorPath is set.
bool RayBoxEntryExit(const SBoundingBox& box, const SRay& ray, double& nearT, double& farT, bool useObjectSpaceRay);

// The candidate test of the objects of one grid cell or tree leaf, whose entry and exit
// distances along the ray are given. Open narrows the ray's window to the cell; each object then
// goes through TestCandidate; Close restores the window (the far limit stays lowered when the
// cell had a hit).
struct SCellWindow {
    double farLimit = 0.0;
    double nearLimit = 0.0;
    bool hit = false;

    void Open(SRay& ray, double entry, double exit)
    {
        farLimit = ray.farLimit;
        nearLimit = ray.nearLimit;
        hit = false;
        // Written as selections (minimum and maximum instructions, no branch): whether a ray
        // starts inside the cell changes from ray to ray.
        ray.farLimit = exit < ray.farLimit ? exit : ray.farLimit;
        ray.nearLimit = entry > ray.nearLimit ? entry : ray.nearLimit;
    }
    void Close(SRay& ray) const
    {
        if (!hit)
            ray.farLimit = farLimit;
        ray.nearLimit = nearLimit;
    }
};
// Skips an object whose mailbox holds the ray, whose deferred hit for the ray lies outside the
// window or whose entry box the ray misses (setting its mailbox), and runs the object test on
// the rest; on a hit the ray's far limit and nearest-hit limit become the hit distance.
bool TestCandidateST(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window);
bool TestCandidateMT(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window);
