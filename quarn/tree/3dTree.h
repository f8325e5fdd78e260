#pragma once
// C3dTree: the scene object of a tree. Its geometry is a C3dTreeData that it shares with
// duplicates and instances; the scene file stores every tree data of a write once, in the record
// of the first tree written. The wood (metaball elements) is shaded with the tree's own
// material, the leaves with its leaf material, carried by the tree's leaf mesh object (a copy of
// the leaf shape's first mesh) that leaf hits report.
//
// A ray walks the tree data's grid cell by cell, front to back, asking the elements listed in
// each cell; the elements keep per-ray caches, so one listed in several cells is asked once,
// and a hit found beyond the current window is kept for the ray's later query.

#include <cstdint>
#include <atomic>
#include <memory>
#include <vector>

#include "garnet/kernel/GarnetGeometry.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/Ray.h"

class C3dTreeData;
class C3dTreeDataTable;
class C3dTreeParms;
class C3dTriangleMesh;
class C3dTinyObject;

// The deferred hit of a tree or tree instance for one ray: the element and object hit and the
// hit's values in the tree's space.
struct STreeHitCache {
    double distance = 0.0;
    C3dTinyObject* element = nullptr;
    C3dObject* hitObject = nullptr;
    C3dVector point;
    C3dVector normal;
    C3dVector shadingNormal;
    double u = 0.0;
    double v = 0.0;
    C3dVector tangentU;
    C3dVector tangentV;
};

class C3dTree : public C3dObject {
public:
    // Set once a tree record has read the scene's tree data.
    static bool sTreeDataLoaded;
    // Set by every writer of objects before it writes (a scene save among them): the tree data
    // still have to be written, in the first tree record of the write.
    static bool sTreeDataPending;
    // The bytes of the tree's own part after the object record, without tree data.
    static constexpr uint32_t kTreePartSize = 12;

    C3dTree();
    ~C3dTree() override;

    uint32_t TypeCode() const override { return FourCC("tree"); }
    const char* ResourceTypeName() const override { return "C3dTree"; }
    bool IsValid() const override { return C3dObject::IsValid(); }
    C3dObject* CreatorCallback() const override;
    // A new tree instance.
    C3dObject* NewSameClass() const override;
    // The duplicate, sharing the tree data, with its grid built again. The draws that would vary
    // the copy's growth (a new seed, and factors for the distribution and the branch angles) are
    // made, so both random sequences advance, but the shared parameters keep their exact
    // values: the copy shows the same tree.
    C3dObject* DuplicateForward(C3dBaseSys* database, bool withChildren, bool passTrackTarget, bool copyTimelines,
                                bool uniqueName, bool shareMaterial) override;

    // The object record, then the tree's part, in the record's byte order:
    //   [first tree of a write: int32 count, then count tree data records]
    //   int32 leaf material type code, int32 leaf material index, int32 tree data index.
    // A whole document's write stores the document's tree data table; a write of objects on
    // their own (an object file, a preset, a copy) stores the tree data of the written subtree
    // and indexes into that list.
    uint32_t PersistentSize() const override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The tree data go into the current document's table (at the front for a write of objects
    // on their own). 0; the object record's error; 6 without a current document; 8 for a part
    // cut short or a bad count; 9 out of memory; a tree data record's error (the data read so
    // far stay in the table). An index outside the table leaves the tree without tree data.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The object's load, then the leaf material its record names; the wood takes the object
    // material.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The leaf material's entries first (under an id of its own), then the object's.
    int32_t AddResEntries(C3dEntityStore& store) override;
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    // The copy shares the tree data (one more user), takes a copy of the leaf material (or the
    // leaf material link of a tree not loaded yet) and the spread; its internal mesh is its own
    // to generate.
    int32_t CopyValuesTo(C3dBase* other) const override;

    // The preview's skeleton lines, in a wireframe geometry of the tree's own.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The internal triangle mesh of the generated tree (leaves and wood), which a tree instance
    // shows through its own mesh instance; null until the tree is generated. Not owned here.
    C3dObject* InternalMesh() const { return internalMesh_; }
    void SetInternalMesh(C3dObject* mesh) { internalMesh_ = mesh; }
    // Set when the skeleton changed; the preview's skeleton lines are built again and clear it.
    uint8_t skeletonChanged = 1;
    // The spread of the crown, among the generation's values (scene units; 0 before one).
    double spread = 0.0;

    C3dTreeData* TreeData() const { return treeData_; }
    // Takes data (one more user) and lets the old one go.
    void SetTreeData(C3dTreeData* data);
    const C3dObjectLink* LeafMaterialLink() const { return leafMaterialLink_; }
    C3dAnimBase* LeafMaterial() const { return leafMaterial_; }
    // Replaces the leaf material (counted) and gives it to the leaf mesh object, made from the
    // leaf shape's first mesh when missing. 9 when the leaf mesh object cannot be made.
    int32_t SetMeshMaterial(C3dAnimBase* material);
    C3dTriangleMesh* LeafMeshObject() const { return leafMesh_; }
    // The grid of the tree data built again; 9 without tree data or memory.
    int32_t RebuildGrid();

    // ---- Generation -----------------------------------------------------------------------
    // A new tree data grown from the parameters (null: the defaults of a new tree with a fresh
    // seed), then its grid. 0; 9 out of memory; 24 cancelled (Escape while cancelling is
    // allowed). The framework's random sequence is the same afterwards.
    int32_t Generate(const C3dTreeParms* parms);
    // The tree data's parameters; null without tree data.
    C3dTreeParms* Parms() const;
    virtual bool EscapePressed() const;
    bool IsCancelled() const { return cancelled_ != 0; }
    // With Escape down and cancelling allowed: cancelled, 1. Otherwise not cancelled, 0.
    int32_t PollCancel();
    void SetCancelEnabled(bool on) { cancelEnabled_ = on ? 1 : 0; }
    // Deletes the preview's wireframe geometry and forgets it.
    void DeletePreviewGeometry();
    // Names tree as the owner of every wood segment of the tree data (the first segment-count
    // elements). The tree data are shared: the last tree to generate or duplicate them names
    // itself, and a tree that lets them go while it is named leaves the segments without one.
    void SetSegmentOwner(C3dTree* tree);
    // The generator's working tables of wood segments and leaves (elements owned until they
    // move into the tree data), the leaves' box and count.
    std::vector<SOptimizerTinyObject> segmentTable;
    std::vector<SOptimizerTinyObject> leafTable;
    SBoundingBox leafBox{};
    int32_t leafTableCount = 0;

    // ---- Ray tests and shape answers ------------------------------------------------------
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    // The ray taken into the tree's space; no crossings (a tree takes part in no boolean).
    bool IntersectAll(SRay& ray) override;
    bool IntersectAllMT(SRay& ray) override;
    // Inside the wood (leaves are not solid).
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    double InsideValue(const C3dVector&) override { return 0.0; }
    double InsideValueMT(const C3dVector&, int32_t) override { return 0.0; }
    bool FlagTest(SRay&) override { return (Flags() & 1u) != 0; }
    bool FlagTestMT(SRay& ray) override;
    const double* DeferredHitDistance() const override { return &hitCache_[0].distance; }
    const double* DeferredHitDistanceMT(int32_t thread) const override;
    double* SavedHitDistance() override { return &hitCache_[0].distance; }
    double* SavedHitDistanceMT(int32_t thread) override;
    bool IsMeshBased() const override { return true; }
    bool PointToUV(const C3dVector&, double& u, double& v, C3dVector&, C3dVector&, int32_t) override
    {
        u = v = 0.0;
        return true;
    }
    bool UVToPoint(double, double, C3dVector&, int32_t) override { return true; }
    void NormalAt(C3dVector& normal, const C3dVector&, int32_t) override { normal = C3dVector(0, 0, 0); }
    uint32_t PrimitiveCount() const override;
    // The tree data's bounds (a unit box without data).
    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool Tessellate(std::vector<C3dVector>&, std::vector<C3dVector>&, std::vector<SMeshBuilder>&, int32_t) override
    {
        return false;
    }
    // The skeleton lines.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The tree's triangle cache: built from the leaf mesh object at the displacement amount and
    // owned by the tree; every mesh of the leaf shape renders through it (each flagged for it).
    // False without tree data, leaf shape or leaf mesh object.
    bool BuildStaticGeometry(float amount) override;
    // A new cache of the tree's own: the leaf shape's meshes let the old one go first.
    void SetTriangleCache(STriangleCache* cache) override;

    // The table of the current document; null without one.
    static C3dTreeDataTable* CurrentTreeDataTable();

private:
    friend class C3dTreeInstance;
    // The walk for the context (the tree, or an instance of it): its placement, mailboxes and
    // hit caches (single thread first, then one per render thread).
    bool Nearest_(C3dObject& context, STreeHitCache* caches, SRay& ray, int32_t thread);
    void Report_(C3dObject& context, SRay& ray, const STreeHitCache& hit, int32_t thread);
    // The first ray's cache of a tree marked for one (under the build lock when locked): built
    // when the tree has none, then given to the leaf shape's meshes.
    void EnsureLeafCache_(bool locked);
    void GiveLeafCache_();
    // Takes the tree's cache back from the leaf shape's meshes (the tree keeps it).
    void DropLeafCache_();
    // The tree data list of the current write, and whether this record carries it.
    bool WritesTreeData_(std::vector<C3dTreeData*>& list) const;
    int32_t ListIndex_(const std::vector<C3dTreeData*>& list) const;

    C3dTreeData* treeData_ = nullptr;
    C3dTriangleMesh* leafMesh_ = nullptr;
    C3dAnimBase* leafMaterial_ = nullptr;
    C3dObject* internalMesh_ = nullptr;
    std::unique_ptr<CGarnetGeometry> previewGeometry_;
    C3dObjectLink* leafMaterialLink_ = nullptr;
    STreeHitCache hitCache_[1 + kRenderThreadSlots];
    uint8_t cancelled_ = 0;
    uint8_t cancelEnabled_ = 0;
    std::atomic<bool> leafCacheGiven_{false};  // the leaf shape's meshes render through the tree's cache
};

// The partial-write mode that steers tree records: 0 a whole document, 1 a write of objects on
// their own starting, 2 in progress (the list written). Follows C3dBaseSys::sStoringSingleTree.
extern int32_t gTreePartialWriteMode;

// The parameters of a tree made without any: a small broad-leaved tree of ten segments.
void SetNewTreeParms(C3dTreeParms& p);

// Appends the object and then, child by child, each child's subtree to table (the subtree in
// pre-order, depth first). An object that cannot be appended is left out; always 0.
int32_t CollectSubtree(CDynTable<C3dObject*>& table, C3dObject* object);

// The trees' own 15-bit sequence (0 .. 32767), in place of the C library's, whose range differs
// between systems.
int32_t TreeRandom15();

// Whether Escape is down; the platform's query, replaceable by tests.
extern bool (*gTreeEscapeDown)();
