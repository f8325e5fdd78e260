#pragma once
// C3dTriangleMesh: the scene object that holds free-form triangle geometry in object space: a
// table of vertex positions, one of vertex normals, one of texture coordinates and one of
// triangular faces that index into the three. Around the tables it keeps the data its ray tests
// and surface queries need: a box tree and a uniform grid of faces (built by RebuildFaceTable),
// and, while a filler adds triangles one at a time, point locators over the three element tables.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "garnet/kernel/GarnetGeometry.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Vector.h"
#include "platform/LargeBlocks.h"
#include "quarn/anim/MeshTimeline.h"
#include "quarn/scene/MeshBuilder.h"
#include "quarn/geometry/PerThreadArray.h"
#include "quarn/scene/PointLocator.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dObject.h"

// The allocator of the mesh's large derived tables. A new element is left as the memory gives
// it: the builders write every element, on several threads, so that each page is first touched
// there and once. Tables of 4 MB and more come from the system's huge pages where it has them.
template <class T>
struct SMeshTableAllocator : std::allocator<T> {
    static constexpr std::size_t kLargeBytes = std::size_t(4) << 20;
    template <class U>
    struct rebind {
        using other = SMeshTableAllocator<U>;
    };
    SMeshTableAllocator() = default;
    template <class U>
    SMeshTableAllocator(const SMeshTableAllocator<U>&) noexcept
    {
    }
    // Whether a fresh table of n elements comes zero-filled (from the system).
    static bool ComesZeroFilled(std::size_t n) { return n >= kLargeBytes / sizeof(T); }
    T* allocate(std::size_t n)
    {
        if (n < kLargeBytes / sizeof(T))
            return std::allocator<T>::allocate(n);
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* block = platform::AllocateLargeBlock(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n < kLargeBytes / sizeof(T))
            std::allocator<T>::deallocate(p, n);
        else
            platform::FreeLargeBlock(p, n * sizeof(T));
    }
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using CMeshTable = std::vector<T, SMeshTableAllocator<T>>;

class CImage;
class CImNavigator;

// One triangle. Index triples name corners a, b, c. A normal index counts only where the face
// uses per-corner normals and the corner's bit 0 is clear; a texture-coordinate index only where
// the face uses texture coordinates and the corner's bit 1 is clear. An in-memory record: never
// written to files as it stands.
struct SMeshFace {
    // Corner flags.
    enum : uint8_t { kCornerNoNormal = 0x1, kCornerNoUV = 0x2 };
    // Face flags.
    enum : uint8_t {
        kSmooth = 0x1,
        kHasUVs = 0x2,
        kHideEdgeAB = 0x4,
        kHideEdgeBC = 0x8,
        kHideEdgeCA = 0x10,
    };

    int32_t vertex[3] = {0, 0, 0};
    int32_t normal[3] = {0, 0, 0};
    int32_t uv[3] = {0, 0, 0};
    // The flag bytes before the normal fill the four bytes its alignment leaves after the
    // indices: 64 bytes a face, one cache line of the large face tables (the exporters' edge
    // marks are kept beside the faces, C3dTriangleMesh::EdgeMarks).
    uint8_t cornerFlags[3] = {0, 0, 0};
    uint8_t flags = 0;
    C3dVector faceNormal;
};
static_assert(sizeof(SMeshFace) == 64);

// A node of a mesh's box tree: up to kWidth children (up to three levels of two-way splits), per axis
// the low and high sides of each child's box (which holds the boxes of every face below the
// child). A child with count 0 is a node: first gives its place in the node table in steps of
// kUnitBytes (its index times kUnits), so that a walk reads its sides with the place as a scaled
// index, with no multiplication by the node's size, nor a shift and an addition, on the way to
// the next node (the build links the nodes by index and turns the links into places when done). A leaf lists count faces of the tree's face list from first
// on. An unused child has an empty box (low +infinity, high -infinity), which no ray meets, and
// first 0. Node 0 is the root. Each child's first and count share one word (the count in the
// top kCountBits bits), so that a node takes 224 bytes, not 256.
struct alignas(32) SMeshTreeNode {
    static constexpr uint32_t kLevels = 3;
    static constexpr uint32_t kWidth = 1u << kLevels;
    static constexpr uint32_t kCountBits = 3;
    static constexpr uint32_t kFirstBits = 32 - kCountBits;
    static constexpr uint32_t kCountMost = (1u << kCountBits) - 1;
    static constexpr uint32_t kFirstMost = (1u << kFirstBits) - 1;
    float lo[3][kWidth];
    float hi[3][kWidth];
    uint32_t child[kWidth];
    // A leaf of up to kListedMost faces lists them in the face list; one of up to kNamedMost faces
    // that are first, first + 1, ... themselves has kListedMost added to its count and names them
    // (its walk reads no list on the way to its faces).
    static constexpr uint32_t kListedMost = 4;
    static constexpr uint32_t kNamedMost = 2;
    static_assert(kListedMost + kNamedMost <= kCountMost);
    uint32_t First(uint32_t k) const { return child[k] & kFirstMost; }
    uint32_t Count(uint32_t k) const { return child[k] >> kFirstBits; }
    // A leaf's faces: how many, and the i-th of them (list: the tree's face list).
    uint32_t Faces(uint32_t k) const { return Count(k) > kListedMost ? Count(k) - kListedMost : Count(k); }
    uint32_t LeafFace(uint32_t k, uint32_t i, const uint32_t* list) const
    {
        return Count(k) > kListedMost ? First(k) + i : list[First(k) + i];
    }
    // first at most kFirstMost, count at most kCountMost.
    void SetChild(uint32_t k, uint32_t first, uint32_t count) { child[k] = first | count << kFirstBits; }
    // An inner child's place: a node's index in steps of kUnitBytes, and back.
    static constexpr uint32_t kUnitBytes = 8;
    static constexpr uint32_t kUnits = 224 / kUnitBytes;
    static constexpr uint32_t kIndexMost = kFirstMost / kUnits;  // the highest index a place holds
    static uint32_t PlaceOf(uint32_t index) { return index * kUnits; }
    uint32_t Inner(uint32_t k) const { return First(k) / kUnits; }
    // The node at place of the table nodes.
    static const SMeshTreeNode& At(const SMeshTreeNode* nodes, uint32_t place)
    {
        return *reinterpret_cast<const SMeshTreeNode*>(reinterpret_cast<const char*>(nodes) +
                                                       size_t(place) * kUnitBytes);
    }
};
static_assert(sizeof(SMeshTreeNode) == 224 && sizeof(SMeshTreeNode) == SMeshTreeNode::kUnits * SMeshTreeNode::kUnitBytes);

// One grid cell: its run of the face index list.
struct SMeshGridCell {
    uint32_t start = 0;
    uint32_t count = 0;
};

// One picture of a material's channel that an exporter asks for: the picture made by the
// bake, whether it is wanted, and its size. Terrains also read the orientation: bit 0 mirrors
// left-right, bit 1 puts the first ground row at the top (else at the bottom).
struct SAttributeEntry {
    CImage* picture = nullptr;
    uint8_t wanted = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t orientation = 0;
};
// The length of an attribute list: one entry per material channel.
inline constexpr uint32_t kAttributeListEntries = 22;
// Clears the list's entries and marks channels 0 ... 2 and 5 ... 11 wanted at side x side when
// that channel of the material uses a texture; 16 for a null list.
int32_t FillAttributeList(SAttributeEntry* entries, const C3dAnimBase* material, int32_t side);
// A picture of the size in the application's spool system and a writing navigator over it;
// false when either cannot be made (an image may be left in image for its owner to delete).
bool MakeAttributePicture(int32_t width, int32_t height, std::unique_ptr<CImage>& image,
                          std::unique_ptr<CImNavigator>& nav);

// A hit held for a later segment of a ray, or the nearest candidate of a ray test.
struct SMeshSavedHit {
    int32_t face = -1;
    C3dVector point;
    double distance = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
};

class C3dTriangleMesh;

// The holder of a mesh's normals and texture coordinates while they are looked up on another
// thread (LendLookUps).
class CMeshLookUpsLender {
public:
    // Ends the loan: every look-up handed over is done and its answer written into the faces.
    virtual void ReturnLookUps(C3dTriangleMesh& mesh) = 0;

protected:
    ~CMeshLookUpsLender() = default;
};

class C3dTriangleMesh : public C3dObject {
public:
    bool IsMeshBased() const override { return true; }
    // Attribute bit of meshes that stand for converted objects (the stone bit).
    static constexpr uint32_t kConvertedMesh = 0x40000;
    // Attribute kinds of the pictures an exporter may ask for.
    static constexpr uint32_t kAttributeKinds = kAttributeListEntries;
    // Exporter edge mark.
    enum : uint8_t { kEdgeMarked = 0x2 };
    // The flag bytes the exporters set on edges a-b, b-c, c-a of a face while they walk the
    // mesh; null for a face outside the table or without memory. Kept beside the faces, made at
    // the first call (all 0) and grown with the face count; they follow no edit of the faces.
    uint8_t* EdgeMarks(uint32_t face);
    // Clears the bits of every face's edge marks.
    void ClearEdgeMarks(uint8_t bits);
    // Single additions grow a table by these, or by its count when that is more.
    static constexpr uint32_t kElementGrowth = 300;
    static constexpr uint32_t kFaceGrowth = 1000;
    static constexpr double kMatchTolerance = 0.0000000001;
    // The second per-hit word of a ray whose first holds the face hit ('face'); other objects
    // leave both words 0.
    static constexpr uint32_t kHitFaceMark = 0x66616365u;

    // Attribute bit: the mesh carries vertex animation on channel 7.
    static constexpr uint32_t kAnimatedMesh = 0x10000;
    static constexpr uint32_t kMeshChannel = 7;
    // Resource type of the vertex animation stored beside the record.
    static constexpr const char* kMeshAnimationResType = "Tri_eVertMesh";
    // Pending-key bit of the mesh channel: the geometry changed since the last key.
    static constexpr uint32_t kMeshEditedBit = 0x80;
    // The mesh part of the record: its header, and a face of versions 2 and 3 and of version 1.
    static constexpr uint32_t kMeshHeaderSize = 220;
    static constexpr uint32_t kMeshFaceSize = 76;
    static constexpr uint32_t kMeshFaceSizeV1 = 64;

    // What a read record leaves for the load: the animation key format and resource identity.
    class C3dTriangleMeshLink : public CLink {
    public:
        const char* LinkTypeName() const override { return "C3dObject"; }
        int32_t animKeyFormat = 0;
        int32_t animResourceId = 0;
    };

    using ProgressBeginProc = void (*)(C3dTriangleMesh* mesh, uint32_t total, int32_t kind);
    using ProgressStepProc = void (*)(C3dTriangleMesh* mesh, uint32_t index, uint32_t total);

    C3dTriangleMesh();
    ~C3dTriangleMesh() override;

    uint32_t TypeCode() const override { return FourCC("tmsh"); }
    uint32_t SubTypeCode() const override { return (AttributeFlags() & kStone) ? FourCC("stne") : 0; }
    const char* ResourceTypeName() const override { return "C3dTriMeshType2"; }
    bool IsValid() const override { return C3dObject::IsValid() && rayState_.IsValid(); }
    // Empties the target's tables, copies this mesh's into them and rebuilds the target's bounds
    // and face table, then the object values; 9 when memory runs out.
    int32_t CopyValuesTo(C3dBase* other) const override;

    // ---- Record ------------------------------------------------------------------------------
    // The object record, then the mesh part: the header and the four tables.
    uint32_t PersistentSize() const override;
    // 8 when the part is cut short, a count does not fit the bytes that remain or a face names
    // an element the tables do not have; 2 for an unknown version; 9 out of memory.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    int32_t AddResEntries(C3dEntityStore& store) override;
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    void DropLoadLink() override;
    C3dTriangleMeshLink* MeshLink() const { return meshLink_; }

    // ---- Vertex animation ----------------------------------------------------------------------
    uint32_t ChannelCount() const override { return kMeshChannel + 1; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // With the animation bit, channel 7 gets a mesh timeline driving the current state; 9 when
    // it cannot be made.
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    // Recording at the time of an existing key of channel 7 keys that key's own state.
    int32_t SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Evaluates into the mesh's own animated state, then shows it in the tables.
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;
    // The animated vertices and normals become the tables (when both are non-empty), and the
    // bounds, face normals and face table follow them.
    void ApplyAnimatedState();
    // Chooses the identity of the animation resource and writes it (only with keys on channel 7
    // and the animation bit); animResourceId is 0 otherwise. 9 out of memory, or the store's error.
    int32_t WriteMeshAnimation(C3dEntityStore& store);
    // Reads the keys of the resource animResourceId into the channel-7 timeline: 2 for another
    // format, 8 for a resource cut short or with counts that do not fit, 9 out of memory.
    int32_t ReadMeshAnimation(C3dEntityStore& store);
    // The same layout for a resource stored without its key format word: the interpolation
    // kind of the keys is not read.
    int32_t ReadMeshAnimationByField(C3dEntityStore& store);
    w3dMeshTimeline* MeshTimeline() const;

    // An animation frame: the vertex positions and normals of one key of channel 7.
    using SAnimeFrame = w3dMeshState;
    // The mesh's live frame (what it shows between keys) and the frame the channel-7 timeline
    // reads and writes through (the live frame but while a key is recorded).
    w3dMeshState animatedState;
    w3dMeshState* currentState = &animatedState;
    // The frames the keys of channel 7 point at, owned by the mesh, with the key time each was
    // made at; kept until the mesh goes.
    std::vector<std::unique_ptr<w3dMeshState>> frames;
    std::vector<double> frameTimes;
    // A new frame of the list, a copy of source; null when memory runs out.
    w3dMeshState* AddFrame(const w3dMeshState& source, double time);

    // Brings the tables the exporters read beside the four tables up to date.
    virtual void UpdateDerivedTables() {}

    // ---- Tables -------------------------------------------------------------------------------
    uint32_t VertexCount() const { return uint32_t(vertices.size()); }
    bool IsMeshWithoutVertices() const override { return VertexCount() == 0; }
    uint32_t NormalCount() const { return uint32_t(normals.size()); }
    uint32_t UVCount() const { return uint32_t(uvs.size()); }
    uint32_t FaceCount() const { return uint32_t(faces.size()); }
    C3dVector* GetVertex(uint32_t i) { return &vertices[i]; }
    C3dVector* GetNormal(uint32_t i) { return &normals[i]; }
    C2Vector* GetUV(uint32_t i) { return &uvs[i]; }
    SMeshFace* GetFace(uint32_t i) { return &faces[i]; }
    // First elements, or null for an empty table.
    C3dVector* VertexData() { return vertices.empty() ? nullptr : vertices.data(); }
    C3dVector* NormalData() { return normals.empty() ? nullptr : normals.data(); }
    C2Vector* UVData() { return uvs.empty() ? nullptr : uvs.data(); }
    double SmoothingAngle() const { return smoothingAngle; }
    void SetSmoothingAngle(double degrees) { smoothingAngle = degrees; }
    bool IsSmoothed() const { return smoothed != 0; }

    // Append one element (null: reserve room only); false when memory cannot be reserved, the
    // table unchanged.
    bool AddVertex(const C3dVector* v);
    bool AddNormal(const C3dVector* n);
    bool AddUV(const C2Vector* uv);
    bool AddFace(const SMeshFace* f);
    // Insert before index; an index at or past the end appends.
    bool InsertVertex(uint32_t index, const C3dVector& v);
    bool InsertNormal(uint32_t index, const C3dVector& n);
    bool InsertUV(uint32_t index, const C2Vector& uv);
    bool InsertFace(uint32_t index, const SMeshFace& f);
    // Append n elements (null: reserve room for them only).
    bool AppendVertices(const C3dVector* v, uint32_t n);
    bool AppendNormals(const C3dVector* normals, uint32_t n);
    bool AppendUVs(const C2Vector* uvs, uint32_t n);
    bool AppendFaces(const SMeshFace* f, uint32_t n);

    // A face over three vertex indices with its face normal, corner flags 3; 0 or 9.
    int32_t AddFaceByIndices(int32_t a, int32_t b, int32_t c);
    // A face over three positions, reusing vertices found within the match tolerance; 0 or 9.
    int32_t AddTriangle(const C3dVector& a, const C3dVector& b, const C3dVector& c);
    // Sets the four table sizes (new elements zero); when one fails all four are emptied and 9
    // is answered.
    int32_t ResizeArrays(uint32_t vertexCount, uint32_t normalCount, uint32_t uvCount, uint32_t faceCount);
    void ClearArrays();
    // Gives back the spare capacity of the tables and drops the locators; 0.
    int32_t CompactArrays();
    // Drops the locators, empties the tables and frees the grid and the box tree.
    void ResetGeometry();

    // Box of the vertices, widened on each axis by 1% of its extent (a flat axis by 1e-7);
    // stored in bounds and the world box, and the frame bounds marked stale.
    void ComputeBounds();
    // Marks the bounds stale and clears the reserved values.
    void MarkChanged();

    // ---- Locators -----------------------------------------------------------------------------
    // Makes the three locators over the tables; onFirstUse leaves registering each table's
    // elements to the first look-up in it (a filler that looks up in one table only). 0 or 9.
    int32_t BuildLocators(bool onFirstUse = false);
    int32_t DropLocators();
    void RefreshLocators();
    bool LocatorsActive() const { return locatorsActive != 0; }
    // The index of an element equal within 1e-10 in each coordinate, or -1.
    int32_t FindVertex(const C3dVector& p) const;
    int32_t FindNormal(const C3dVector& n) const;
    int32_t FindUV(const float uv[2]) const;
    // The index FindVertex (FindNormal, FindUV) gives, or of the element added at the end when
    // it gives none; false when the table cannot grow. With the locators active, the answers
    // for a point asked again come from the locators' memo.
    // query: what the element's prefetch worked out (null for none).
    bool FindOrAddVertex(const C3dVector& p, int32_t& index, SLocatorQuery* query = nullptr);
    bool FindOrAddNormal(const C3dVector& n, int32_t& index, SLocatorQuery* query = nullptr);
    bool FindOrAddUV(const float uv[2], int32_t& index, SLocatorQuery* query = nullptr);
    // Starts loading what FindOrAddVertex (FindOrAddNormal, FindOrAddUV) of the element will
    // read, and keeps in query what that look-up would work out again: a caller with several
    // to find asks for all of them first, then finds each with its query.
    void PrefetchVertex(const C3dVector& p, SLocatorQuery& query) const;
    void PrefetchNormal(const C3dVector& n, SLocatorQuery& query) const;
    void PrefetchUV(const float uv[2], SLocatorQuery& query) const;

    // ---- Normals and texture coordinates looked up on another thread -------------------------
    // While a lender holds the loan, only the lender's thread works in the lent tables (the
    // normals, the texture coordinates or both) and their locators (FindOrAddLentNormal,
    // FindOrAddLentUV); this thread works on in the others. A table is lent when the locators
    // are active and its locator holds a table that is not empty; the loan reserves room for
    // room more elements in each table lent and its locator. The tables lent (kLentNormals,
    // kLentUVs), 0 when none is (nothing then fits, or the memory cannot be had). Every change of
    // the locators or of a lent table first ends the loan (EndLookUpsLoan), which has the lender
    // finish its look-ups. wanted: the tables the lender asks for.
    static constexpr uint8_t kLentNormals = 1, kLentUVs = 2;
    uint8_t LendLookUps(CMeshLookUpsLender& lender, size_t room, uint8_t wanted = kLentNormals | kLentUVs);
    void EndLookUpsLoan();
    // A loan to a lender that works in the tables on this thread, when the loan ends (without
    // room reserved or locators).
    void HoldLookUps(CMeshLookUpsLender& lender, uint8_t tables);
    bool LookUpsLent() const { return lookUpsLender_ != nullptr; }
    uint8_t LentTables() const { return lookUpsLender_ ? lentTables_ : uint8_t(0); }
    // FindOrAddNormal (FindOrAddUV) on the lender's thread, of at most the room reserved; false
    // when the locator could not register the element added (it is in the table, and index
    // names it).
    bool FindOrAddLentNormal(const C3dVector& n, int32_t& index, SLocatorQuery& query);
    void PrefetchLentNormal(const C3dVector& n, SLocatorQuery& query) const;
    bool FindOrAddLentUV(const float uv[2], int32_t& index, SLocatorQuery& query);
    void PrefetchLentUV(const float uv[2], SLocatorQuery& query) const;

    // ---- Normals, face table and grid ---------------------------------------------------------
    virtual int32_t RecomputeFlatNormals(bool progress);
    // Per-corner normals: the sum of the normals of the faces sharing the corner's vertex within
    // the smoothing angle (and, given neighbours, of the other meshes' faces at that place).
    virtual int32_t SmoothNormals(const std::vector<C3dObject*>* neighbours, bool progress);
    virtual int32_t RebuildFaceTable();
    virtual int32_t SetSmoothingAll(bool on);
    virtual int32_t ClearNormals();
    virtual int32_t ClearUVs();
    virtual int32_t ProgressBegin(uint32_t total, int32_t kind);
    virtual int32_t ProgressStep(uint32_t index, uint32_t total);
    // Builds the grid with the given cells per axis (all 0: by the face count); 0 or 9. The face
    // table's build leaves the grid to its first reader (the crossings, the surface queries and
    // the grid's accessors below), which builds it by the face count.
    int32_t BuildGrid(int32_t nx, int32_t ny, int32_t nz);
    void FreeGrid();
    // Builds the box tree the nearest-hit test walks over every face that can be hit; 0 or 9
    // (no tree: rays miss the mesh). facesGathered, where given, is set (and its waiters woken)
    // once the build has read the faces and moves on to splitting them, or has stopped.
    int32_t BuildBoxTree(std::atomic<bool>* facesGathered = nullptr);
    void FreeBoxTree();
    // The faces changed: the grid and the box tree go, and the next RebuildFaceTable builds the
    // table, the tree and the grid again (it does nothing while the table counts as built).
    void InvalidateFaceTable()
    {
        FreeGrid();
        FreeBoxTree();
        faceTableBuilt = 0;
    }
    // The tree's nodes (the root's first) and its face list, empty without a tree.
    const SMeshTreeNode* BoxTreeNodes() const { return treeNodeCount_ ? treeNodes_.data() : nullptr; }
    uint32_t BoxTreeNodeCount() const { return treeNodeCount_; }
    const CMeshTable<uint32_t>& BoxTreeFaces() const { return treeFaces_; }
    // The automatic cells per axis for a face count.
    static int32_t GridResolutionFor(uint32_t faceCount);
    // The face normal convention: (c - a) x (b - a), normalised; zero when the product is zero.
    static C3dVector FaceNormalOf(const C3dVector& a, const C3dVector& b, const C3dVector& c);
    // The two axes a face of this normal is projected on for its barycentric test (and its
    // texture projection): those other than the normal's largest part, the lower first.
    static void ProjectionAxes(const C3dVector& normal, int32_t& uAxis, int32_t& vAxis)
    {
        const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
        if (ax >= ay && ax >= az)
            uAxis = 1, vAxis = 2;
        else if (ay >= ax && ay >= az)
            uAxis = 0, vAxis = 2;
        else
            uAxis = 0, vAxis = 1;
    }
    bool FaceTableBuilt() const { return faceTableBuilt != 0; }
    const int32_t* GridDimensions() const
    {
        EnsureGrid_();
        return gridDims;
    }
    // The cell of (x, y, z) and its faces; null outside the grid.
    const SMeshGridCell* GridCell(int32_t x, int32_t y, int32_t z) const;
    const uint32_t* GridFaceIndices() const
    {
        EnsureGrid_();
        return gridFaceIndices.data();
    }

    // ---- Tessellation, wireframe and attribute maps -------------------------------------------
    // World-space vertices, the texture coordinates as (u, v, 0) and one triangle per face (with
    // texture-coordinate indexes when the mesh has texture coordinates, generated first when it
    // has none); no normals. False.
    bool Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                    std::vector<SMeshBuilder>& polygons, int32_t resolution) override;
    // Fills the triangle cache from the tables (each face as a, c, b); true.
    bool BuildStaticGeometry(float scale) override;
    // The edges of every step-th face that are not hidden; false (the view draws the box) when
    // the object is shown as a box.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The preview's triangles in a geometry of the mesh's own, rebuilt when the mesh changed and
    // the camera is not being dragged.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The detail level of the wireframe: for a converted mesh twice the context's detail below
    // 64, else 64; for other meshes the draw mode.
    uint32_t WireframeDetail(uint32_t contextDetail, int32_t mode) const;
    // The face step of a detail level: level 128 (and 0) every face, level 1 one in a hundred.
    static uint32_t WireframeFaceStep(uint32_t level, uint32_t faceCount);
    // Calls edge(a, b) with the object-space ends of every edge the wireframe draws at a level.
    template <class Edge>
    void ForEachWireframeEdge(uint32_t level, Edge&& edge) const;
    // Whether the wireframe draws edge k (0: AB, 1: BC, 2: CA) of face f, whose ends are then a
    // and b: not a hidden edge, nor an edge of a face naming a point at or beyond vertexCount.
    static bool WireframeEdge(const SMeshFace& f, uint32_t k, uint32_t vertexCount, uint32_t& a, uint32_t& b)
    {
        static constexpr uint8_t kHidden[3] = {SMeshFace::kHideEdgeAB, SMeshFace::kHideEdgeBC, SMeshFace::kHideEdgeCA};
        if (uint32_t(f.vertex[0]) >= vertexCount || uint32_t(f.vertex[1]) >= vertexCount ||
            uint32_t(f.vertex[2]) >= vertexCount || (f.flags & kHidden[k]))
            return false;
        a = uint32_t(f.vertex[k]);
        b = uint32_t(f.vertex[(k + 1) % 3]);
        return true;
    }
    // Marks the wanted pictures among the kAttributeKinds entries; 16 for a null list.
    int32_t GetAttributeList(SAttributeEntry* entries) const;
    // Bakes the wanted pictures (and the wanted extra one); 0, or 9 with no picture left behind.
    int32_t BakeAttributeMaps(SAttributeEntry* entries, int32_t unused, SAttributeEntry* extra);
    // Texture coordinates from the mapping of the material's textures, three per face.
    void GenerateUVs();
    // The mapping kind of the material's textures; -1 without a textured channel.
    static int32_t MaterialMappingKind(const C3dAnimBase* material);

    // ---- Contract ----------------------------------------------------------------------------
    int32_t RebuildGeometry() override { return RebuildFaceTable(); }
    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                   int32_t patch) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t patch) override;
    void NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch) override;
    // The face under point: its normal and point.y moved onto it; (0, 1, 0) and point unchanged
    // when no face lies under it or the face table is not built.
    void NormalAtPoint(C3dVector& normal, C3dVector& point);
    double InsideValue(const C3dVector&) override { return 1.0; }
    double InsideValueMT(const C3dVector&, int32_t) override { return 1.0; }
    bool IsInside(const C3dVector&) override { return false; }
    bool IsInsideMT(const C3dVector&, int32_t) override { return false; }
    bool IsClosed() const override { return IsSolid(*this); }
    bool CanTakePartInBoolean() const override { return true; }
    bool HasVolume() const override { return true; }
    bool IsPickable() const override { return C3dObject::IsPickable() && pickable != 0; }
    uint32_t PrimitiveCount() const override { return FaceCount(); }
    const SBoundingBox& LocalBounds() override { return bounds; }
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    // With a triangle cache: the cache's box (displacement included) through the world matrix;
    // otherwise the object's world box.
    const SBoundingBox& WorldBounds() override;
    // A new empty mesh, as the object database's creator makes one.
    C3dObject* CreatorCallback() const override;
    // A new instance of a mesh (the caller binds the master); null when it cannot be made.
    C3dObject* NewSameClass() const override;
    // Nearest hit (through the box tree) and all crossings (through the grid). solid: an open mesh
    // adds a closing crossing just behind each crossing, so that boolean groups see a thin solid
    // (the forms without it pass false).
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    // The lanes walk the box tree together (where the wide walk runs), each lane with its own
    // window, box tests, nearest hit and the same face tests; a ray the plain wide walk would
    // not take through the tree goes alone. Every lane gets the hit IntersectNearestMT gives it.
    uint32_t IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes) override;
    // No leaf of the box tree lies below more than kTreeDepth two-way splits. A node's children
    // lie one or more splits below it (its range split up to three times, and the children of
    // inner children pulled up where it had room), so no path passes more than kTreeDepth nodes,
    // each leaving at most kWidth - 1 children waiting: the nearest-hit walk's stack of children
    // waiting never holds more than kTreeWalkStack.
    static constexpr uint32_t kTreeDepth = 80;
    static constexpr uint32_t kTreeWalkStack = (SMeshTreeNode::kWidth - 1) * kTreeDepth + SMeshTreeNode::kWidth;
    // The face of a mesh's nearest hit, which the mesh keeps in the ray's per-hit words; -1 when
    // the ray's hit is not a mesh face (another object's, or a mesh's triangle cache's).
    static int32_t HitFace(const SRay& ray)
    {
        return ray.subObject[1] == kHitFaceMark ? int32_t(ray.subObject[0]) : -1;
    }
    bool IntersectAll(SRay& ray) override;
    bool IntersectAllMT(SRay& ray) override;
    bool IntersectAll(SRay& ray, bool solid);
    bool IntersectAllMT(SRay& ray, bool solid);
    double* SavedHitDistance() override { return &savedHit_.distance; }
    double* SavedHitDistanceMT(int32_t thread) override;

    // Tables (public: the fillers, the record and the exporters work on them directly and then
    // call ComputeBounds, RecomputeFlatNormals and RebuildFaceTable). Large ones in huge pages:
    // the ray tests read them.
    platform::CHugePageVector<C3dVector> vertices;
    platform::CHugePageVector<C3dVector> normals;
    platform::CHugePageVector<C2Vector> uvs;
    platform::CHugePageVector<SMeshFace> faces;

    SBoundingBox bounds{};
    double reservedBounds[3] = {0, 0, 0};
    uint8_t pickable = 1;
    uint8_t smoothed = 0;
    double smoothingAngle = 85.0;
    int32_t uvMappingMode = -1;
    int32_t animResourceId = 0;
    C3dObject* sourceObject = nullptr;
    uint32_t sourceObjectId = 0;
    ProgressBeginProc progressBegin = nullptr;
    ProgressStepProc progressStep = nullptr;
    // The preview's triangles must be made again (set whenever the face table is rebuilt).
    uint8_t previewDirty = 1;

protected:
    std::unique_ptr<CGarnetGeometry> previewGeometry_;
    // Per-thread ray-test state: the ray counter and the hit held for a later segment.
    struct SMeshThreadState {
        uint32_t rayCounter = 0;
        SMeshSavedHit saved;
    };

    // Registers the elements from first on in the active locators; builds the table's locator
    // anew when the table had been empty (or its indices moved) and drops all three when a
    // registration fails.
    enum ELocatedTable { kLocatedVertices, kLocatedNormals, kLocatedUVs };
    void RegisterAdded_(ELocatedTable table, uint32_t first, bool wasEmpty);
    // A new locator over the whole table; false when memory runs out.
    bool RebuildLocator_(ELocatedTable table);
    // Registers the table's elements from first on in its locator; false when memory runs out.
    bool RegisterFrom_(ELocatedTable table, uint32_t first);
    // Whether look-ups in the table go through its locator: the locators are active, and a
    // locator left to its first use has its elements now (the locators are dropped when that
    // fails).
    bool Located_(ELocatedTable table) const
    {
        return locatorsActive && (!(locatorsPending_ & (1u << table)) || LocatePending_(table));
    }
    bool LocatePending_(ELocatedTable table) const;
    // RefreshLocators without ending a loan (the lent tables' locators are then left as they are).
    void RefreshOwnLocators_();
    // Ends the loan when it holds one of the tables (kLentNormals, kLentUVs).
    void EndLoanOf_(uint8_t tables)
    {
        if (LentTables() & tables)
            EndLookUpsLoan();
    }
    static uint8_t LentBitOf_(ELocatedTable table)
    {
        return table == kLocatedNormals ? kLentNormals : table == kLocatedUVs ? kLentUVs : uint8_t(0);
    }
    bool FindOrAddVector_(platform::CHugePageVector<C3dVector>& table, ELocatedTable kind, const C3dVector& p,
                          int32_t& index, SLocatorQuery* query);
    // Table edits of the located tables, keeping the locators complete.
    template <class T>
    bool AddLocated_(platform::CHugePageVector<T>& table, const T* element, ELocatedTable kind);
    template <class T>
    bool InsertLocated_(platform::CHugePageVector<T>& table, uint32_t index, const T& element, ELocatedTable kind);
    template <class T>
    bool AppendLocated_(platform::CHugePageVector<T>& table, const T* elements, uint32_t n, ELocatedTable kind);
    // After a table was emptied: every corner marked without it and the faces' use of it cleared.
    void ClearCornerData_(uint8_t cornerBit, uint8_t faceBit);
    // The box of the vertices, widened as ComputeBounds widens it.
    SBoundingBox WidenedVertexBox_() const;
    // The cell of a coordinate along one axis, clamped into the grid.
    int32_t CellOf_(double p, int32_t axis) const;
    // Builds the grid the face table's build left to its first reader; safe to call from every
    // render thread at once (the others wait for the one that builds it).
    void EnsureGrid_() const;
    int32_t BuildGrid_(int32_t nx, int32_t ny, int32_t nz);
    void ClearGrid_();

    // Ray tests.
    bool Nearest_(SRay& ray, int32_t thread);
    // The end of a nearest-hit test: the walk's nearest hit (null for none) kept and chosen,
    // written into the ray when it counts.
    bool FinishNearest_(C3dObject& placed, SRay& ray, int32_t thread, SMeshSavedHit& saved,
                        const SMeshSavedHit* nearest);
    bool WriteNearest_(C3dObject& placed, SRay& ray, const SMeshSavedHit& h);
    bool All_(SRay& ray, int32_t thread, bool solid);
    uint32_t* RayCounter_(int32_t thread);
    SMeshSavedHit* SavedHit_(int32_t thread);
    // The run of face mailboxes of the single-thread path (thread -1) or of a render thread.
    uint32_t* FaceMailboxes_(int32_t thread);
    // The plane and barycentric test of one face within [low, high]; the hit in out.
    bool TestFace_(uint32_t face, const C3dVector& o, const C3dVector& d, double low, double high,
                   SMeshSavedHit& out) const;
    // Visits the grid cells along the ray from start until visit answers true or the grid ends.
    template <class Visit>
    void WalkGrid_(const C3dVector& start, const C3dVector& d, Visit&& visit) const;
    C3dVector StartPoint_(const C3dVector& o, const C3dVector& d, double entry) const;
    // The hit block of a face hit: normals, points and, when the ray asks, texture values.
    // The hit's data through the placed object's matrices (the mesh, or the instance traced).
    void FillMeshHit_(C3dObject& placed, const SRay& ray, const SMeshSavedHit& hit, bool crossing, SHitData& out);
    // The object a ray of the thread is traced as: the current instance, else the mesh.
    C3dObject& Placed_(int32_t thread)
    {
        C3dObject* instance = CurrentInstance(thread);
        return instance ? *instance : *this;
    }
    // The deferred hit of the thread for the placed object: an instance keeps its own.
    SMeshSavedHit* PlacedSavedHit_(C3dObject& placed, int32_t thread);

    C3dTriangleMeshLink* meshLink_ = nullptr;
    int32_t ReadMeshAnimation_(C3dEntityStore& store, bool withKind);

    // The key format word of the record last read, kept for the load after the link is gone.
    int32_t animKeyFormat_ = 0;
    SBoundingBox cacheWorldBounds_{};  // the world box through the triangle cache
    // Three edge-mark bytes a face, empty until the first EdgeMarks.
    std::vector<uint8_t> edgeMarks_;
    // Triangle grid.
    int32_t gridDims[3] = {0, 0, 0};
    std::vector<SMeshGridCell> gridCells;
    double cellSize[3] = {0, 0, 0};
    uint8_t faceTableBuilt = 0;
    CMeshTable<uint32_t> gridFaceIndices;
    // Set by the face table's build, cleared once the grid is built (or freed): the nearest-hit
    // test reads only the box tree, so a mesh that is only rendered never holds the grid.
    mutable std::atomic<bool> gridPending_{false};
    mutable std::mutex gridMutex_;
    // Box tree of the faces for the nearest-hit test (see BuildBoxTree). The node table is sized
    // for the largest tree; the nodes in use lie below treeNodeCount_, and no leaf lies below
    // more than kTreeDepth two-way splits.
    CMeshTable<SMeshTreeNode> treeNodes_;
    CMeshTable<uint32_t> treeFaces_;
    uint32_t treeNodeCount_ = 0;
    double treeReach_ = 0.0;  // the largest magnitude of a side of the root's boxes
    // The face count the table was built for: the ray tests read the faces and vertices
    // themselves, and refuse a table that faces were added to since.
    size_t tableFaces_ = 0;
    // Face mailboxes of the crossings' grid walk: the ray counter of the last ray that tested each face, for the single-thread
    // path (the first run of FaceCount() entries) and then one run per render thread, so that no
    // two threads write into one cache line of another's faces.
    CMeshTable<uint32_t> faceMailboxes_;

    // Locators.
    uint8_t locatorsActive = 0;
    // The locators (bit 1 << ELocatedTable) whose elements wait for their first look-up.
    uint8_t locatorsPending_ = 0;
    std::unique_ptr<C3dPointLocator> vertexLocator;
    std::unique_ptr<C3dPointLocator> normalLocator;
    std::unique_ptr<C2dPointLocator> uvLocator;
    // The holder of the normals' loan, or null.
    CMeshLookUpsLender* lookUpsLender_ = nullptr;
    uint8_t lentTables_ = 0;

    // Ray-test state: single thread, then one per render thread.
    uint32_t rayCounter_ = 0;
    SMeshSavedHit savedHit_;
    CPerThreadArray<SMeshThreadState> rayState_;
};

template <class Edge>
void C3dTriangleMesh::ForEachWireframeEdge(uint32_t level, Edge&& edge) const
{
    const uint32_t n = FaceCount();
    const uint32_t step = WireframeFaceStep(level, n);
    const uint32_t vertexCount = VertexCount();
    for (uint32_t i = 0; i < n; i += step)
        for (uint32_t k = 0; k < 3; ++k)
            if (uint32_t a, b; WireframeEdge(faces[i], k, vertexCount, a, b))
                edge(vertices[a], vertices[b]);
}
