#pragma once
// STriangleCache: the triangle set of an object that has no analytic ray test of its own (or
// whose material displaces its surface). The object's builder fills four arrays (faces, vertex
// entries, normals and texture coordinates) in object space; everything past the base counts is
// added later by refinement. Faces name their corners by index into the other arrays, so the
// arrays may move when they grow.
//
// The cache refines its triangles on demand: a coarse grid over the base faces says which faces
// a ray may reach; the first ray that reaches a coarse cell subdivides the cell's faces down to
// the tolerance, moves every new vertex along its normal by the material's displacement, and
// enters the refined faces into a fine grid, where the ray tests run. Both grids are walked with
// SGridWalk. All coordinates are in the owner's object space.
//
// On the thread-indexed path the render threads share one cache: the grid build and every
// refinement hold the global triangle-grid build lock exclusively, searches hold it shared, so no
// search ever reads an array or a cell list while it grows. The cache also keeps, per render
// thread, the hit of its last query and a hit held for a later search segment (the single-thread
// path uses the first record of each).

#include <cstdint>

#include <memory>

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/Vector.h"
#include "quarn/scene/PointLocator.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/ThreadSpacing.h"

class C3dAnimBase;
class C3dObject;
struct SRay;

struct SDeferredHit {
    uint32_t word = 0;
    double values[6] = {0, 0, 0, 0, 0, 0};
    uint32_t words[2] = {0, 0};
    double distance = 0.0;  // the hit distance
};

// The nearest triangle a ray test of the cache found: the face, the object-space point and face
// normal (not turned towards the ray), the barycentric weights of the second and third corner,
// and the distance along the ray.
struct STriangleCacheHit {
    int32_t face = -1;
    C3dVector point;
    C3dVector normal;
    float u = 0.0f;
    float v = 0.0f;
    double distance = 0.0;
    // The face's texture coordinates interpolated at the hit (taken while the tables are held).
    double texS = 0.0;
    double texT = 0.0;
};

// One triangle: per corner 0, 1, 2 the index of its vertex entry, of its normal and of its
// texture coordinate, then the face normal.
struct STriangleFace {
    int32_t vertex[3] = {0, 0, 0};
    int32_t normal[3] = {0, 0, 0};
    int32_t texCoord[3] = {0, 0, 0};
    C3dVector faceNormal;
};

// A corner position as built (undisplaced) and as moved along its normal by the material's
// displacement (displaced). A vertex made by refinement starts with displaced (0, 0, 0).
struct STriangleVertex {
    C3dVector position;
    C3dVector displaced;
};

// A vertex as the builders gather it before it enters the cache.
struct STexturedVertex {
    uint32_t word = 0;
    C3dVector position;
    C3dVector normal;
    C2Vector texCoord;
};

struct STriangleCache {
    static constexpr uint32_t kThreadSlots = 8;
    static constexpr uint32_t kFaceGrowth = 200000;
    static constexpr uint32_t kElementGrowth = 100000;

    // An owned array: used entries, allocated entries, and the entries the builder stored.
    template <class T>
    struct SArray {
        T* data = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        uint32_t baseCount = 0;
    };

    STriangleCache() = default;
    ~STriangleCache() { Free(); }
    STriangleCache(const STriangleCache&) = delete;
    STriangleCache& operator=(const STriangleCache&) = delete;

    static constexpr float kMinTolerance = 0.005f;
    static constexpr float kMaxTolerance = 0.1f;

    // The builder's first step: the four arrays for the given counts (base = count = capacity),
    // every element zero, and a point locator over the vertex entries; the cache is then built.
    // false, and an empty cache, when memory runs out.
    bool Allocate(uint32_t faceCount, uint32_t vertexCount, uint32_t normalCount, uint32_t texCoordCount);
    // The subdivision tolerance, clamped to 0.005..0.1; a new value makes the next ray test
    // rebuild the cache.
    void SetTolerance(float t);
    // The displacement scale; a new value makes the cache and its box stale.
    void SetScale(float value);
    // Frees the four arrays, the grids and the material copy, zeroes every count and capacity
    // and clears the built flags.
    void Free();
    // Free, then the record itself; null is accepted.
    static void Delete(STriangleCache* cache);
    bool IsBuilt() const { return built != 0; }

    // Addresses of element i; i must lie below the array's count.
    STriangleFace* Face(uint32_t i) { return &faces.data[i]; }
    C3dVector* Vertex(uint32_t i) { return &vertices.data[i].position; }
    STriangleVertex* VertexEntry(uint32_t i) { return &vertices.data[i]; }
    C3dVector* Normal(uint32_t i) { return &normals.data[i]; }
    C2Vector* TexCoord(uint32_t i) { return &texCoords.data[i]; }

    // Fills corner slot (0-2) of a face; a slot outside 0-2 changes nothing.
    static void SetFaceVertex(STriangleFace& face, uint32_t slot, int32_t vertex, int32_t normal, int32_t texCoord);
    // A texture coordinate pair of doubles as the cache stores it.
    static C2Vector FloatPair(double u, double v) { return C2Vector(float(u), float(v)); }
    // The three corners and the face normal of source.
    static void CopyFace(STriangleFace& face, const STriangleFace& source) { face = source; }

    // Append one element and answer its index; -1 when the array cannot grow (faces grow by
    // 200,000, the other arrays by 100,000 at a time).
    int32_t AddFace(const STriangleFace& face);
    int32_t AddVertex(const STriangleVertex& entry);
    int32_t AddNormal(const C3dVector& normal);
    int32_t AddTextureCoordinate(const C2Vector& uv);

    // The material's displacement value at texture coordinate (u, v) for the owner: false when
    // the material's displacement channel has no texture. Installed by the materials code; while
    // none is installed nothing is displaced.
    using CDisplacementProc = bool (*)(const C3dAnimBase& material, C3dObject& owner, double u, double v,
                                       double& value);
    static CDisplacementProc sDisplacementValue;
    // The displacement value of a material (of its Displace channel), which an object's builder
    // takes as the cache's scale; installed by the materials code (0 while none is).
    using CDisplacementAmountProc = float (*)(const C3dAnimBase& material);
    static CDisplacementAmountProc sDisplacementAmount;

    // The lock that serialises the grid builds and refinements of all caches on the
    // thread-indexed path; searches hold one of its slots.
    static CFcSemaphore& BuildLock();

    // The cache's own copy of the material (made through the object material creator) and the
    // owner whose surface it displaces; 9 when material is null or cannot be copied. A new owner
    // makes the grids and the box stale.
    [[nodiscard]] int32_t SetSource(const C3dAnimBase* material, C3dObject* owner);
    const C3dAnimBase* Material() const { return material_; }
    C3dObject* Owner() const { return owner_; }

    // Cells per axis of the coarse grid (base faces) and of the fine grid (refined faces); at
    // least 1 each. A change makes the grids stale.
    void SetGridCounts(int32_t cx, int32_t cy, int32_t cz, int32_t fx, int32_t fy, int32_t fz);
    const int32_t* CoarseCounts() const { return coarseCounts_; }
    const int32_t* FineCounts() const { return fineCounts_; }

    // The object-space box of the base faces with their displacement along the corner normals
    // by the scale, widened by 1%; computed when not valid.
    const SBoundingBox& GetBounds();
    // Cuts the four arrays back to their base counts and makes a new point locator over the
    // vertex entries holding the base vertices; false when the locator cannot be made.
    bool TruncateToBase();
    // Frees the grids and the refinement, then fills the coarse grid from the base faces. 0, or 9
    // out of memory (the grids then stay unbuilt and queries find nothing).
    [[nodiscard]] int32_t BuildGrids();
    bool GridsBuilt() const { return derivedBuilt != 0; }
    // Frees the face lists of every coarse and fine cell (pointers null, counts zero) and keeps
    // the cell arrays; the grids count as unbuilt, so the next query fills them again.
    void FreeCellLists();
    // The unit normal (c0 - c1) x (c0 - c2) of the face's displaced (or undisplaced) corners.
    void ComputeFaceNormal(STriangleFace& face, bool displaced) const;
    // Displaces the face's three vertices.
    void DisplaceFace(const STriangleFace& face);
    // Subdivides and displaces the faces of coarse cell (i, j, k) and enters the new faces into
    // the fine grid; 0, or 9 when an array or list cannot grow (the grids are then freed, and
    // the next query builds them again).
    [[nodiscard]] int32_t RefineCell(int32_t i, int32_t j, int32_t k);
    bool CellRefined(int32_t i, int32_t j, int32_t k) const;
    // Face indices listed in a coarse or fine cell; 0 before the grids are built.
    uint32_t CoarseCellCount(int32_t i, int32_t j, int32_t k) const;
    uint32_t FineCellCount(int32_t i, int32_t j, int32_t k) const;
    const uint32_t* FineCellFaces(int32_t i, int32_t j, int32_t k) const;

    // The nearest refined face the ray's object-space origin and direction meet at a distance
    // from the near limit up to the nearest-hit limit (which serves as look-ahead); its record is
    // left in hits[0] (single thread) or in the record of the ray's thread. The grids are built
    // and cells refined as the ray reaches them.
    bool NearestHitST(SRay& ray);
    bool NearestHitMT(SRay& ray);
    // The triangle test of refined face f against origin o and direction d: false when the
    // direction is parallel to the face (|det| < 1e-10) or the point lies outside it; else the
    // record of the crossing at any distance.
    bool TestFace(uint32_t f, const C3dVector& o, const C3dVector& d, STriangleCacheHit& hit) const;

    SArray<STriangleFace> faces;
    SArray<STriangleVertex> vertices;
    SArray<C3dVector> normals;
    SArray<C2Vector> texCoords;
    std::unique_ptr<C3dPointLocator> locator;  // over the vertex entries, two vectors each
    uint8_t built = 0;         // filled by its builder; clear: the builder makes it again
    uint8_t derivedBuilt = 0;  // the coarse grid is built since the last invalidation
    uint8_t boxValid = 0;      // the grids' box is computed
    // Each render thread's deferred hit, the nearest hit of its last test and the hit it holds
    // for a later segment of its ray (the single-thread path uses entry 0), the threads' entries
    // apart (ThreadSpacing.h).
    CSpacedThreadArray<SDeferredHit, kThreadSlots> deferredHits;
    CSpacedThreadArray<STriangleCacheHit, kThreadSlots> hits;
    CSpacedThreadArray<STriangleCacheHit, kThreadSlots> savedHits;
    float scale = 1.0f;
    int32_t mode = 1;  // 1..5, chosen in the material composer; a new mode rebuilds the cache
    float tolerance = kMaxTolerance;
    float refineTolerance = kMaxTolerance;  // the tolerance kept during one top-level subdivision

private:
    // One cell of a grid: its face indices and their count; coarse cells also carry the
    // refined flag.
    struct SCacheCell {
        uint32_t* indices = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
        uint8_t refined = 0;
    };

    void FreeGrids_();
    static void FreeCells_(SCacheCell* cells, size_t n);
    static bool AppendToCell_(SCacheCell& cell, uint32_t face);
    size_t CellIndex_(const int32_t counts[3], int32_t i, int32_t j, int32_t k) const;
    bool FaceIsWhole_(const STriangleFace& face) const;
    bool Subdivide_(const int32_t v[3], const int32_t n[3], const int32_t t[3]);
    int32_t Midpoint_(int32_t a, int32_t b, bool& created);
    bool AddLeaf_(const int32_t v[3], const int32_t n[3], const int32_t t[3]);
    void DisplaceVertex_(int32_t vertex, int32_t normal, int32_t texCoord);
    bool DisplaceOnce_(int32_t vertex, int32_t normal, int32_t texCoord);
    int32_t EnterFineFaces_(uint32_t first);
    bool Search_(SRay& ray, STriangleCacheHit& hit, bool shared);
    bool FinishHit_(STriangleCacheHit& hit) const;

    C3dAnimBase* material_ = nullptr;
    C3dObject* owner_ = nullptr;
    int32_t coarseCounts_[3] = {30, 30, 30};
    int32_t fineCounts_[3] = {80, 80, 80};
    SBoundingBox box_{};
    C3dVector coarseCellSize_;
    C3dVector fineCellSize_;
    SCacheCell* coarse_ = nullptr;
    SCacheCell* fine_ = nullptr;
    uint8_t* faceDone_ = nullptr;
    int32_t depth_ = 0;
    bool refineFailed_ = false;
};
