#pragma once
// STriangleCache: the triangle set of an object that has no analytic ray test of its own (or
// whose material displaces its surface). The object's builder fills four arrays (faces, vertex
// entries, normals and texture coordinates) in object space; everything past the base counts is
// added later by refinement. Faces name their corners by index into the other arrays, so the
// arrays may move when they grow.
//
// The cache also keeps, per render thread, the hit its nearest-hit query found beyond the
// current search segment (the single-thread path uses the first record).

#include <cstdint>

#include <memory>

#include "fulcrum/core/Vector.h"
#include "quarn/geometry/PointLocator.h"
#include "quarn/math/3dVector.h"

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
    // Frees the four arrays, zeroes every count and capacity and clears the built flag.
    void Free();
    bool IsBuilt() const { return built != 0; }

    // Addresses of element i; i must lie below the array's count.
    STriangleFace* Face(uint32_t i) { return &faces.data[i]; }
    C3dVector* Vertex(uint32_t i) { return &vertices.data[i].position; }
    STriangleVertex* VertexEntry(uint32_t i) { return &vertices.data[i]; }
    C3dVector* Normal(uint32_t i) { return &normals.data[i]; }
    C2Vector* TexCoord(uint32_t i) { return &texCoords.data[i]; }

    // Fills corner slot (0-2) of a face; a slot outside 0-2 changes nothing.
    static void SetFaceVertex(STriangleFace& face, uint32_t slot, int32_t vertex, int32_t normal, int32_t texCoord);
    // The three corners and the face normal of source.
    static void CopyFace(STriangleFace& face, const STriangleFace& source) { face = source; }

    // Append one element and answer its index; -1 when the array cannot grow (faces grow by
    // 200,000, the other arrays by 100,000 at a time).
    int32_t AddFace(const STriangleFace& face);
    int32_t AddVertex(const STriangleVertex& entry);
    int32_t AddNormal(const C3dVector& normal);
    int32_t AddTextureCoordinate(const C2Vector& uv);

    SArray<STriangleFace> faces;
    SArray<STriangleVertex> vertices;
    SArray<C3dVector> normals;
    SArray<C2Vector> texCoords;
    std::unique_ptr<C3dPointLocator> locator;  // over the vertex entries, two vectors each
    uint8_t built = 0;         // the grids are built since the last invalidation
    uint8_t derivedBuilt = 0;  // the cache's own derived data is up to date
    uint8_t boxValid = 0;
    SDeferredHit deferredHits[kThreadSlots];
    // The nearest hit of each render thread's last test, and the hit each holds for a later
    // segment of its ray (the single-thread path uses entry 0).
    STriangleCacheHit hits[kThreadSlots];
    STriangleCacheHit savedHits[kThreadSlots];
    float scale = 1.0f;
    float tolerance = kMaxTolerance;
    float refineTolerance = kMaxTolerance;
};
