/*
 * Owns the storage of the triangle set and decides when it counts as stale. Allocate sizes the
 * four arrays exactly and sets the point locator over the vertex entries; the Add methods then
 * append past the base counts and hand back indices, which stay valid when an array moves, unlike
 * addresses into it. The two setters move no data: they clear flags, which mark the cache as due
 * for a rebuild.
 */
#include "quarn/render/TriangleCache.h"

#include <new>

namespace {

template <class T>
void Release(STriangleCache::SArray<T>& a)
{
    delete[] a.data;
    a = STriangleCache::SArray<T>();
}

template <class T>
bool Make(STriangleCache::SArray<T>& a, uint32_t n)
{
    Release(a);
    if (n == 0)
        return true;
    a.data = new (std::nothrow) T[n]();
    if (!a.data)
        return false;
    a.count = a.capacity = a.baseCount = n;
    return true;
}

template <class T>
int32_t Append(STriangleCache::SArray<T>& a, const T& value, uint32_t growth)
{
    if (a.count >= uint32_t(INT32_MAX))
        return -1;
    if (a.count == a.capacity) {
        // Capacity grows by a fixed amount, cut at INT32_MAX: 100 full vertex entries grow to a
        // capacity of 100100, the new entry gets index 100 and baseCount stays 100.
        const uint64_t wanted = uint64_t(a.capacity) + growth;
        const uint32_t capacity = wanted > uint64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(wanted);
        T* grown = new (std::nothrow) T[capacity]();
        // The old block is still in place here, so a failed growth loses nothing.
        if (!grown)
            return -1;
        for (uint32_t i = 0; i < a.count; ++i)
            grown[i] = a.data[i];
        delete[] a.data;
        a.data = grown;
        a.capacity = capacity;
    }
    a.data[a.count] = value;
    return int32_t(a.count++);
}

} // namespace

bool STriangleCache::Allocate(uint32_t faceCount, uint32_t vertexCount, uint32_t normalCount, uint32_t texCoordCount)
{
    Free();
    if (Make(faces, faceCount) && Make(vertices, vertexCount) && Make(normals, normalCount) &&
        Make(texCoords, texCoordCount)) {
        static_assert(sizeof(STriangleVertex) == 6 * sizeof(double), "the locator reads entries as two vectors");
        try {
            locator.reset(new C3dPointLocator(vertices.data ? &vertices.data[0].position.x : nullptr, 2));
        } catch (const std::bad_alloc&) {
        }
        // A throwing allocation, a locator that is not valid and a failed Make share one way out
        // through Free, so no partly filled cache remains.
        if (locator && locator->valid) {
            built = 1;
            return true;
        }
    }
    Free();
    return false;
}

void STriangleCache::Free()
{
    Release(faces);
    Release(vertices);
    Release(normals);
    Release(texCoords);
    locator.reset();
    built = 0;
}

void STriangleCache::SetTolerance(float t)
{
    // Compared after clamping: with 0.1 stored, 0.5 also clamps to 0.1 and causes no rebuild.
    const float clamped = t < kMinTolerance ? kMinTolerance : (t > kMaxTolerance ? kMaxTolerance : t);
    if (clamped == tolerance)
        return;
    tolerance = clamped;
    built = 0;
    derivedBuilt = 0;
}

void STriangleCache::SetScale(float value)
{
    if (value == scale)
        return;
    scale = value;
    built = 0;
    boxValid = 0;
}

void STriangleCache::SetFaceVertex(STriangleFace& face, uint32_t slot, int32_t vertex, int32_t normal, int32_t texCoord)
{
    if (slot > 2)
        return;
    face.vertex[slot] = vertex;
    face.normal[slot] = normal;
    face.texCoord[slot] = texCoord;
}

int32_t STriangleCache::AddFace(const STriangleFace& face) { return Append(faces, face, kFaceGrowth); }
int32_t STriangleCache::AddVertex(const STriangleVertex& entry) { return Append(vertices, entry, kElementGrowth); }
int32_t STriangleCache::AddNormal(const C3dVector& normal) { return Append(normals, normal, kElementGrowth); }
int32_t STriangleCache::AddTextureCoordinate(const C2Vector& uv) { return Append(texCoords, uv, kElementGrowth); }
