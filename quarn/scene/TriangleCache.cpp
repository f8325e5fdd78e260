/*
 * Finds the nearest hit of a ray on a displaced triangle mesh, refining the mesh only where rays
 * go. BuildGrids sorts the base faces into a coarse grid; the first search to enter an occupied
 * coarse cell has RefineCell split its faces, displace their corners and list the resulting leaves
 * in a fine grid, where the ray tests run. Base entries come first in the arrays and refined ones
 * are appended behind baseCount, so TruncateToBase can drop a refinement. While derivedBuilt is
 * clear, the next search rebuilds the grids. Multi-threaded searches share BuildLock and hold it
 * exclusively to build or refine.
 */
#include "quarn/scene/TriangleCache.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "quarn/math/UnitCube.h"
#include "quarn/scene/GridWalk.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kCacheVertexMatch = 1e-10;  // a midpoint is found again within this distance
constexpr double kCacheCellMargin = 0.001;   // grid cell boxes widened by 0.1% of their extent
constexpr double kCacheBoxMargin = 0.01;     // the grids' box widened by 1%
// Owner attribute bit: the displacement value is inverted.
constexpr uint32_t kCacheInvertDisplacement = 0x10;

template <class T>
void ReleaseCacheArray(STriangleCache::SArray<T>& a)
{
    delete[] a.data;
    a = STriangleCache::SArray<T>();
}

// Replaces the array with n value-initialized entries, all counted as base entries. n = 0 succeeds
// and leaves no storage, so data may be null after a successful call.
template <class T>
bool MakeCacheArray(STriangleCache::SArray<T>& a, uint32_t n)
{
    ReleaseCacheArray(a);
    if (n == 0)
        return true;
    a.data = new (std::nothrow) T[n]();
    if (!a.data)
        return false;
    a.count = a.capacity = a.baseCount = n;
    return true;
}

// Returns the index of the new entry, or -1 when the array is full or memory runs out, in which
// case the old entries stay as they were. baseCount is not touched, which is what marks appended
// entries as refinement. The value must not refer to an element of the same array, because the old
// storage is freed before the value is stored.
template <class T>
int32_t AppendToCacheArray(STriangleCache::SArray<T>& a, const T& value, uint32_t growth)
{
    if (a.count >= uint32_t(INT32_MAX))
        return -1;
    if (a.count == a.capacity) {
        // The sum is taken in 64 bits and capped so that an index always fits an int32_t: capacity
        // 2147483000 with a growth of 1024 gives 2147483647, not 2147484024.
        const uint64_t wanted = uint64_t(a.capacity) + growth;
        const uint32_t capacity = wanted > uint64_t(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(wanted);
        T* grown = new (std::nothrow) T[capacity]();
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

// Because Free runs first, a material set earlier is released as well, so SetSource has to come
// after this call. On failure the cache is left empty.
bool STriangleCache::Allocate(uint32_t faceCount, uint32_t vertexCount, uint32_t normalCount, uint32_t texCoordCount)
{
    Free();
    if (MakeCacheArray(faces, faceCount) && MakeCacheArray(vertices, vertexCount) &&
        MakeCacheArray(normals, normalCount) && MakeCacheArray(texCoords, texCoordCount)) {
        static_assert(sizeof(STriangleVertex) == 6 * sizeof(double), "the locator reads entries as two vectors");
        try {
            // The locator reads the vertex array in place, two vectors per entry, so it sees the
            // undisplaced position of each. It gets no entries here; TruncateToBase adds the base
            // vertices when the grids are built, after the caller has filled in their positions.
            locator.reset(new C3dPointLocator(vertices.data ? &vertices.data[0].position.x : nullptr, 2));
        } catch (const std::bad_alloc&) {
        }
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
    FreeGrids_();
    ReleaseCacheArray(faces);
    ReleaseCacheArray(vertices);
    ReleaseCacheArray(normals);
    ReleaseCacheArray(texCoords);
    locator.reset();
    // Unreference returning true means this was the last holder, and only then is the material
    // disposed of.
    if (material_ && material_->Unreference())
        DisposeObject(material_);
    material_ = nullptr;
    built = 0;
    derivedBuilt = 0;
    boxValid = 0;
}

void STriangleCache::Delete(STriangleCache* cache)
{
    if (!cache)
        return;
    cache->Free();
    delete cache;
}

// The stored value is clamped before the comparison, so a request that clamps to the current
// tolerance keeps the grids. A real change clears derivedBuilt, and the next search then refines
// again with the new edge length.
void STriangleCache::SetTolerance(float t)
{
    const float clamped = t < kMinTolerance ? kMinTolerance : (t > kMaxTolerance ? kMaxTolerance : t);
    if (clamped == tolerance)
        return;
    tolerance = clamped;
    built = 0;
    derivedBuilt = 0;
    boxValid = 0;
}

// Both the bounds and the displaced corners depend on the scale, so the box and the grids are
// invalidated together.
void STriangleCache::SetScale(float value)
{
    if (value == scale)
        return;
    scale = value;
    built = 0;
    derivedBuilt = 0;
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

int32_t STriangleCache::AddFace(const STriangleFace& face)
{
    return AppendToCacheArray(faces, face, kFaceGrowth);
}

int32_t STriangleCache::AddVertex(const STriangleVertex& entry)
{
    return AppendToCacheArray(vertices, entry, kElementGrowth);
}

int32_t STriangleCache::AddNormal(const C3dVector& normal)
{
    return AppendToCacheArray(normals, normal, kElementGrowth);
}

int32_t STriangleCache::AddTextureCoordinate(const C2Vector& uv)
{
    return AppendToCacheArray(texCoords, uv, kElementGrowth);
}

// ---- Source, grids and refinement ----

STriangleCache::CDisplacementProc STriangleCache::sDisplacementValue = nullptr;
STriangleCache::CDisplacementAmountProc STriangleCache::sDisplacementAmount = nullptr;

// One lock serves all caches: building or refining in one of them holds up multi-threaded searches
// in the others.
CFcSemaphore& STriangleCache::BuildLock()
{
    static CFcSemaphore lock(kThreadSlots);
    return lock;
}

// Keeps a private copy of the material's values; returns 0 on success and 9 on failure. The old
// material is released only after the copy has succeeded, so a failure leaves the cache with its
// previous source. A null owner keeps the current owner and leaves the grids as they are.
int32_t STriangleCache::SetSource(const C3dAnimBase* material, C3dObject* owner)
{
    if (!material)
        return 9;
    C3dAnimBase* copy = C3dObject::sMaterialCreator ? C3dObject::sMaterialCreator() : nullptr;
    if (!copy)
        return 9;
    copy->Reference();
    if (material->CopyValuesTo(copy) != 0) {
        if (copy->Unreference())
            DisposeObject(copy);
        return 9;
    }
    if (material_ && material_->Unreference())
        DisposeObject(material_);
    material_ = copy;
    if (owner) {
        owner_ = owner;
        derivedBuilt = 0;
        boxValid = 0;
    }
    return 0;
}

// Counts below 1 are raised to 1 both in the comparison and in the store, so no cell count can
// become zero and the cell size divisions in BuildGrids stay defined.
void STriangleCache::SetGridCounts(int32_t cx, int32_t cy, int32_t cz, int32_t fx, int32_t fy, int32_t fz)
{
    const int32_t wanted[6] = {cx, cy, cz, fx, fy, fz};
    bool same = true;
    for (int32_t q = 0; q < 6; ++q)
        same = same && (q < 3 ? coarseCounts_[q] : fineCounts_[q - 3]) == (wanted[q] < 1 ? 1 : wanted[q]);
    if (same)
        return;
    FreeGrids_();  // the cell arrays are sized by the old counts
    int32_t* slots[6] = {&coarseCounts_[0], &coarseCounts_[1], &coarseCounts_[2],
                         &fineCounts_[0],   &fineCounts_[1],   &fineCounts_[2]};
    for (int32_t q = 0; q < 6; ++q)
        *slots[q] = wanted[q] < 1 ? 1 : wanted[q];
}

// True when all nine indices of the face lie inside their arrays. BuildGrids enters only such
// faces in the coarse grid, which is why RefineCell can follow the indices without checking them
// again.
bool STriangleCache::FaceIsWhole_(const STriangleFace& face) const
{
    for (int32_t k = 0; k < 3; ++k)
        if (face.vertex[k] < 0 || uint32_t(face.vertex[k]) >= vertices.count || face.normal[k] < 0 ||
            uint32_t(face.normal[k]) >= normals.count || face.texCoord[k] < 0 ||
            uint32_t(face.texCoord[k]) >= texCoords.count)
            return false;
    return true;
}

// The box covers the base faces both undisplaced and pushed out by the full scale along their
// corner normals, so base corners displaced by values from 0 to 1 stay inside. It is cached until
// boxValid is cleared.
const SBoundingBox& STriangleCache::GetBounds()
{
    if (boxValid)
        return box_;
    SBoundingBox box;
    box.min = C3dVector(1e37, 1e37, 1e37);
    box.max = C3dVector(-1e37, -1e37, -1e37);
    bool any = false;
    for (uint32_t f = 0; f < faces.baseCount && f < faces.count; ++f) {
        const STriangleFace& face = faces.data[f];
        if (!FaceIsWhole_(face))
            continue;
        for (int32_t k = 0; k < 3; ++k) {
            const C3dVector& p = vertices.data[face.vertex[k]].position;
            const C3dVector& n = normals.data[face.normal[k]];
            ExtendBoundsByPoint(p, box);
            ExtendBoundsByPoint(C3dVector(p.x + n.x * scale, p.y + n.y * scale, p.z + n.z * scale), box);
        }
        any = true;
    }
    // Without a whole base face the box keeps its inverted start values, min 1e37 above max -1e37,
    // and is not widened.
    if (any)
        InflateBox(box, kCacheBoxMargin);
    box_ = box;
    boxValid = 1;
    return box_;
}

// n has to be the cell count the array was allocated with. The index lists come from realloc and
// go to free, while the cells themselves come from new[].
void STriangleCache::FreeCells_(SCacheCell* cells, size_t n)
{
    if (!cells)
        return;
    for (size_t i = 0; i < n; ++i)
        std::free(cells[i].indices);
    delete[] cells;
}

void STriangleCache::FreeGrids_()
{
    const size_t coarseN = size_t(coarseCounts_[0]) * size_t(coarseCounts_[1]) * size_t(coarseCounts_[2]);
    const size_t fineN = size_t(fineCounts_[0]) * size_t(fineCounts_[1]) * size_t(fineCounts_[2]);
    FreeCells_(coarse_, coarseN);
    FreeCells_(fine_, fineN);
    coarse_ = fine_ = nullptr;
    delete[] faceDone_;
    faceDone_ = nullptr;
    derivedBuilt = 0;
}

// Empties the cells but keeps the two cell arrays. Clearing derivedBuilt makes the next search go
// through BuildGrids, which allocates them anew.
void STriangleCache::FreeCellLists()
{
    const size_t counts[2] = {size_t(coarseCounts_[0]) * size_t(coarseCounts_[1]) * size_t(coarseCounts_[2]),
                              size_t(fineCounts_[0]) * size_t(fineCounts_[1]) * size_t(fineCounts_[2])};
    SCacheCell* grids[2] = {coarse_, fine_};
    for (int g = 0; g < 2; ++g) {
        if (!grids[g])
            continue;
        for (size_t i = 0; i < counts[g]; ++i) {
            std::free(grids[g][i].indices);
            grids[g][i].indices = nullptr;
            grids[g][i].count = 0;
            grids[g][i].capacity = 0;
            grids[g][i].refined = 0;
        }
    }
    derivedBuilt = 0;
}

bool STriangleCache::AppendToCell_(SCacheCell& cell, uint32_t face)
{
    if (cell.count == cell.capacity) {
        // The capacity runs 4, 8, 16 and so on. Above 0x3FFFFFFF entries the growth is reported as
        // a failure, before the doubling could come near the 32-bit limit.
        const uint32_t grown = cell.capacity < 4 ? 4 : (cell.capacity > 0x3FFFFFFFu ? 0 : cell.capacity * 2);
        if (grown == 0)
            return false;
        // The result goes to a separate pointer because a failed realloc leaves the old list
        // allocated; the cell still owns it and FreeCells_ will free it.
        void* more = std::realloc(cell.indices, size_t(grown) * sizeof(uint32_t));
        if (!more)
            return false;
        cell.indices = static_cast<uint32_t*>(more);
        cell.capacity = grown;
    }
    cell.indices[cell.count++] = face;
    return true;
}

// Cells run along x first, then y, then z. With counts 4, 3, 2 the cell (1, 2, 1) is (1 * 3 + 2) *
// 4 + 1 = 21 of 0 to 23. The coordinates are not range-checked.
size_t STriangleCache::CellIndex_(const int32_t counts[3], int32_t i, int32_t j, int32_t k) const
{
    return (size_t(k) * size_t(counts[1]) + size_t(j)) * size_t(counts[0]) + size_t(i);
}

// Drops the refined entries and makes a new locator holding just the base vertices; the old one
// still lists midpoints that no longer exist. On failure the locator is null and BuildGrids stops.
bool STriangleCache::TruncateToBase()
{
    faces.count = faces.baseCount;
    vertices.count = vertices.baseCount;
    normals.count = normals.baseCount;
    texCoords.count = texCoords.baseCount;
    // Capacity follows the count: the next growth reallocates from the base.
    faces.capacity = faces.count;
    vertices.capacity = vertices.count;
    normals.capacity = normals.count;
    texCoords.capacity = texCoords.count;
    locator.reset();
    try {
        locator.reset(new C3dPointLocator(vertices.data ? &vertices.data[0].position.x : nullptr, 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!locator->valid) {
        locator.reset();
        return false;
    }
    for (uint32_t v = 0; v < vertices.count; ++v)
        if (locator->Add(int32_t(v)) < 0) {
            locator.reset();
            return false;
        }
    return true;
}

// Starts over from the base mesh: the coarse grid is filled, the fine grid is left empty for
// RefineCell. Returns 0, or 9 with derivedBuilt still clear, so that a later search tries again.
int32_t STriangleCache::BuildGrids()
{
    FreeGrids_();
    if (!TruncateToBase())
        return 9;
    // A displaced point equal to the position is how DisplaceOnce_ recognises a vertex not
    // displaced yet, so values left from an earlier refinement have to be reset here.
    for (uint32_t v = 0; v < vertices.count; ++v)
        vertices.data[v].displaced = vertices.data[v].position;
    const SBoundingBox& box = GetBounds();

    const uint64_t coarseN = uint64_t(coarseCounts_[0]) * uint64_t(coarseCounts_[1]) * uint64_t(coarseCounts_[2]);
    const uint64_t fineN = uint64_t(fineCounts_[0]) * uint64_t(fineCounts_[1]) * uint64_t(fineCounts_[2]);
    // Keeps the byte size of the cell arrays within what size_t can express.
    const uint64_t limit = uint64_t(SIZE_MAX / sizeof(SCacheCell));
    if (coarseN > limit || fineN > limit)
        return 9;
    coarse_ = new (std::nothrow) SCacheCell[size_t(coarseN)]();
    fine_ = new (std::nothrow) SCacheCell[size_t(fineN)]();
    faceDone_ = new (std::nothrow) uint8_t[faces.baseCount + 1]();
    if (!coarse_ || !fine_ || !faceDone_) {
        FreeGrids_();
        return 9;
    }
    coarseCellSize_ = C3dVector((box.max.x - box.min.x) / coarseCounts_[0], (box.max.y - box.min.y) / coarseCounts_[1],
                                (box.max.z - box.min.z) / coarseCounts_[2]);
    fineCellSize_ = C3dVector((box.max.x - box.min.x) / fineCounts_[0], (box.max.y - box.min.y) / fineCounts_[1],
                              (box.max.z - box.min.z) / fineCounts_[2]);

    for (uint32_t f = 0; f < faces.baseCount; ++f) {
        const STriangleFace& face = faces.data[f];
        if (!FaceIsWhole_(face))
            continue;
        // The face is filed by a box spanning its corners and the same corners moved by the full
        // scale along their normals. It is therefore found in the cells its displaced surface may
        // reach, not just where the flat face lies.
        SBoundingBox fb;
        fb.min = C3dVector(1e37, 1e37, 1e37);
        fb.max = C3dVector(-1e37, -1e37, -1e37);
        for (int32_t k = 0; k < 3; ++k) {
            const C3dVector& p = vertices.data[face.vertex[k]].position;
            const C3dVector& n = normals.data[face.normal[k]];
            ExtendBoundsByPoint(p, fb);
            ExtendBoundsByPoint(C3dVector(p.x + n.x * scale, p.y + n.y * scale, p.z + n.z * scale), fb);
        }
        // The face goes into every cell between the cells of its box corners, so one face can be
        // listed many times; faceDone_ later keeps it from being refined more than once.
        int32_t lo[3], hi[3];
        PointToGridCell(coarseCounts_, box, fb.min, lo);
        PointToGridCell(coarseCounts_, box, fb.max, hi);
        for (int32_t i = lo[0]; i <= hi[0]; ++i)
            for (int32_t j = lo[1]; j <= hi[1]; ++j)
                for (int32_t k = lo[2]; k <= hi[2]; ++k)
                    if (!AppendToCell_(coarse_[CellIndex_(coarseCounts_, i, j, k)], f)) {
                        FreeGrids_();
                        return 9;
                    }
    }
    derivedBuilt = 1;
    return 0;
}

// The normal is the cross product of (v0 - v1) and (v0 - v2). Corners (0,0,0), (1,0,0), (0,1,0)
// give (0,0,1), so it points to the side from which the corners run counter-clockwise. A face
// without area keeps a zero normal, since normalizing would divide by zero.
void STriangleCache::ComputeFaceNormal(STriangleFace& face, bool displaced) const
{
    const auto at = [&](int32_t k) -> const C3dVector& {
        const STriangleVertex& e = vertices.data[face.vertex[k]];
        return displaced ? e.displaced : e.position;
    };
    const C3dVector a = at(0) - at(1), b = at(0) - at(2);
    C3dVector n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    if (n.SquaredMag() > 0.0)
        n.Normalize();
    face.faceNormal = n;
}

// Moves the vertex along the given normal by value * scale. The start is always the undisplaced
// position, so repeated calls do not add up. Without an owner, a material or the callback, or when
// the callback fails, the value is 0 and the vertex stays put.
void STriangleCache::DisplaceVertex_(int32_t vertex, int32_t normal, int32_t texCoord)
{
    double value = 0.0;
    if (owner_ && material_ && sDisplacementValue) {
        const C2Vector uv = texCoords.data[texCoord];
        if (sDisplacementValue(*material_, *owner_, uv.x, uv.y, value)) {
            // Only a value the callback delivered is inverted, 0.2 becoming 0.8; the 0 of a failed
            // lookup is not turned into a full displacement.
            if (owner_->AttributeFlags() & kCacheInvertDisplacement)
                value = 1.0 - value;
        } else {
            value = 0.0;
        }
    }
    const C3dVector n = normals.data[normal];
    STriangleVertex& e = vertices.data[vertex];
    const double s = value * double(scale);
    e.displaced = C3dVector(e.position.x + n.x * s, e.position.y + n.y * s, e.position.z + n.z * s);
}

// Neighbouring faces share vertices but may bring different normals and texture coordinates. The
// first leaf to move a vertex decides its place and later ones keep it, so shared corners stay
// together. A zero displaced vector marks a new midpoint, a displaced point equal to the position
// an untouched base vertex; one whose displacement came out as 0 looks the same and is evaluated
// again.
bool STriangleCache::DisplaceOnce_(int32_t vertex, int32_t normal, int32_t texCoord)
{
    const STriangleVertex& e = vertices.data[vertex];
    if (e.displaced.IsNearZero(kCacheVertexMatch) || e.displaced.IsNearlyEqual(e.position, kCacheVertexMatch)) {
        DisplaceVertex_(vertex, normal, texCoord);
        return true;
    }
    return false;
}

// Unlike DisplaceOnce_, this recomputes all three corners even when they have been displaced
// already.
void STriangleCache::DisplaceFace(const STriangleFace& face)
{
    if (!FaceIsWhole_(face))
        return;
    for (int32_t k = 0; k < 3; ++k)
        DisplaceVertex_(face.vertex[k], face.normal[k], face.texCoord[k]);
}

// Returns the vertex halfway between a and b, or -1 on failure. The search uses undisplaced
// positions, so two faces that split a common edge get the same vertex whichever comes first, and
// the refined surface does not open along that edge.
int32_t STriangleCache::Midpoint_(int32_t a, int32_t b, bool& created)
{
    created = false;
    // The positions are copied because AddVertex may move the array.
    const C3dVector pa = vertices.data[a].position, pb = vertices.data[b].position;
    const C3dVector m((pa.x + pb.x) * 0.5, (pa.y + pb.y) * 0.5, (pa.z + pb.z) * 0.5);
    const int32_t found = locator->Find(m.x, m.y, m.z, kCacheVertexMatch);
    if (found >= 0)
        return found;
    STriangleVertex entry;
    entry.position = m;
    entry.displaced = C3dVector(0, 0, 0);  // not displaced yet
    const int32_t index = AddVertex(entry);
    if (index < 0)
        return -1;
    // The entries may have moved.
    locator->data = &vertices.data[0].position.x;
    if (locator->Add(index) < 0)
        return -1;
    created = true;
    return index;
}

// The corners are displaced before the face normal is taken, because the normal is that of the
// displaced triangle the ray tests meet.
bool STriangleCache::AddLeaf_(const int32_t v[3], const int32_t n[3], const int32_t t[3])
{
    STriangleFace face;
    for (int32_t k = 0; k < 3; ++k) {
        SetFaceVertex(face, uint32_t(k), v[k], n[k], t[k]);
        DisplaceOnce_(v[k], n[k], t[k]);
    }
    ComputeFaceNormal(face, true);
    if (AddFace(face) < 0) {
        refineFailed_ = true;
        return false;
    }
    return true;
}

// Splits the triangle into four until all its edges are shorter than the tolerance. Returns false
// when the triangle is itself a leaf, which the caller must then add, and true when it was split
// or the refinement has failed. With a tolerance of 0.3 and edges of 1, the edges go to 0.5 and
// then 0.25, which gives 16 leaves.
bool STriangleCache::Subdivide_(const int32_t v[3], const int32_t n[3], const int32_t t[3])
{
    // This exit has to come before the depth is raised, as it does not pass through leave.
    if (refineFailed_)
        return true;
    ++depth_;
    const C3dVector p0 = vertices.data[v[0]].position, p1 = vertices.data[v[1]].position,
                    p2 = vertices.data[v[2]].position;
    const double a01 = (p0 - p1).Length(), a12 = (p1 - p2).Length(), a02 = (p0 - p2).Length();
    if (depth_ == 1) {
        // The tolerance may be lowered for the duration of one base face. With a tolerance of 1
        // and a longest edge of 0.5 it becomes 0.25, so the face no longer counts as small enough.
        refineTolerance = tolerance;
        const float longest = float(std::fmax(a01, std::fmax(a12, a02)));
        if (longest < tolerance)
            tolerance = longest * 0.5f;  // a base face is always split at least once
    }
    // Exits after the depth count go through here: the outermost call restores the tolerance, and
    // skipping it would leave the lowered value in force for the following faces.
    const auto leave = [&](bool result) {
        if (--depth_ == 0)
            tolerance = refineTolerance;
        return result;
    };
    // A face without extent (or with a non-finite corner) is a leaf at once: splitting it could
    // never bring its edges below the tolerance.
    if (!(tolerance > 0.0f) || (tolerance > a01 && tolerance > a12 && tolerance > a02) ||
        !(std::isfinite(a01) && std::isfinite(a12) && std::isfinite(a02)))
        return leave(false);

    bool created[3];
    // A failed midpoint passes its -1 down the chain, so the last index alone tells whether all
    // three exist.
    const int32_t m01 = Midpoint_(v[0], v[1], created[0]);
    const int32_t m12 = m01 < 0 ? -1 : Midpoint_(v[1], v[2], created[1]);
    const int32_t m20 = m12 < 0 ? -1 : Midpoint_(v[2], v[0], created[2]);
    if (m20 < 0) {
        refineFailed_ = true;
        return leave(true);
    }
    const auto meanNormal = [&](int32_t a, int32_t b) {
        // Copies again, since AddNormal can reallocate the array the two normals live in. Opposite
        // normals average to zero and are stored that way, not normalized.
        const C3dVector na = normals.data[a], nb = normals.data[b];
        C3dVector m((na.x + nb.x) * 0.5, (na.y + nb.y) * 0.5, (na.z + nb.z) * 0.5);
        if (m.SquaredMag() > 0.0)
            m.Normalize();
        return AddNormal(m);
    };
    const auto meanTexCoord = [&](int32_t a, int32_t b) {
        const C2Vector ta = texCoords.data[a], tb = texCoords.data[b];
        return AddTextureCoordinate(C2Vector((ta.x + tb.x) * 0.5f, (ta.y + tb.y) * 0.5f));
    };
    const int32_t n01 = meanNormal(n[0], n[1]), n12 = meanNormal(n[1], n[2]), n20 = meanNormal(n[2], n[0]);
    const int32_t t01 = meanTexCoord(t[0], t[1]), t12 = meanTexCoord(t[1], t[2]), t20 = meanTexCoord(t[2], t[0]);
    if (n01 < 0 || n12 < 0 || n20 < 0 || t01 < 0 || t12 < 0 || t20 < 0) {
        refineFailed_ = true;
        return leave(true);
    }
    // Centre, then the corners at c0, c2 and c1.
    const int32_t sub[4][3][3] = {
        {{m01, m12, m20}, {n01, n12, n20}, {t01, t12, t20}},
        {{v[0], m01, m20}, {n[0], n01, n20}, {t[0], t01, t20}},
        {{m20, m12, v[2]}, {n20, n12, n[2]}, {t20, t12, t[2]}},
        {{m01, v[1], m12}, {n01, n[1], n12}, {t01, t[1], t12}},
    };
    // All four parts keep the winding of the parent, so leaf normals stay on the parent's side
    // before displacement. A part that reports false is small enough and becomes a leaf here.
    for (int32_t s = 0; s < 4 && !refineFailed_; ++s)
        if (!Subdivide_(sub[s][0], sub[s][1], sub[s][2]))
            AddLeaf_(sub[s][0], sub[s][1], sub[s][2]);
    return leave(true);
}

// Lists the leaves from index first onward in the fine cells they touch. Returns 0, or 9 when a
// list cannot grow; the lists are then only partly filled and RefineCell discards the grids.
int32_t STriangleCache::EnterFineFaces_(uint32_t first)
{
    for (uint32_t f = first; f < faces.count; ++f) {
        const STriangleFace& face = faces.data[f];
        const C3dVector& a = vertices.data[face.vertex[0]].displaced;
        const C3dVector& b = vertices.data[face.vertex[1]].displaced;
        const C3dVector& c = vertices.data[face.vertex[2]].displaced;
        SBoundingBox fb;
        // The displaced corners are used here, in contrast to the coarse grid, because the leaves
        // have reached their final place.
        fb.min = fb.max = a;
        ExtendBoundsByPoint(b, fb);
        ExtendBoundsByPoint(c, fb);
        int32_t lo[3], hi[3];
        PointToGridCell(fineCounts_, box_, fb.min, lo);
        PointToGridCell(fineCounts_, box_, fb.max, hi);
        for (int32_t i = lo[0]; i <= hi[0]; ++i)
            for (int32_t j = lo[1]; j <= hi[1]; ++j)
                for (int32_t k = lo[2]; k <= hi[2]; ++k) {
                    // The range of cells comes from the leaf's box, and a slanted leaf misses many
                    // of them. The overlap test keeps those lists short; the widened cell keeps a
                    // leaf lying on a cell border from being lost to rounding.
                    SBoundingBox cell;
                    cell.min = C3dVector(box_.min.x + i * fineCellSize_.x, box_.min.y + j * fineCellSize_.y,
                                         box_.min.z + k * fineCellSize_.z);
                    cell.max = C3dVector(cell.min.x + fineCellSize_.x, cell.min.y + fineCellSize_.y,
                                         cell.min.z + fineCellSize_.z);
                    InflateBox(cell, kCacheCellMargin);
                    if (TriangleOverlapsBox(cell, a, b, c) &&
                        !AppendToCell_(fine_[CellIndex_(fineCounts_, i, j, k)], f))
                        return 9;
                }
    }
    return 0;
}

// Refines the base faces listed in one coarse cell, once; an already refined cell returns 0 at
// once. With several threads the caller must hold the build lock exclusively, because the arrays
// may be reallocated. After a 9 from a failed refinement the grids are gone and derivedBuilt is
// clear.
int32_t STriangleCache::RefineCell(int32_t i, int32_t j, int32_t k)
{
    if (!derivedBuilt || !coarse_)
        return 9;
    SCacheCell& cell = coarse_[CellIndex_(coarseCounts_, i, j, k)];
    if (cell.refined)
        return 0;
    // Leaves are appended from this index on, so it separates this cell's new leaves from those of
    // cells refined earlier.
    const uint32_t first = faces.count;
    refineFailed_ = false;
    for (uint32_t e = 0; e < cell.count && !refineFailed_; ++e) {
        const uint32_t f = cell.indices[e];
        // A face that also lies in a cell refined earlier already has its leaves in the fine grid,
        // in all the fine cells they touch, so adding them again would only duplicate them.
        if (faceDone_[f])
            continue;
        const STriangleFace base = faces.data[f];  // the table may move while it grows
        depth_ = 0;
        if (!Subdivide_(base.vertex, base.normal, base.texCoord))
            AddLeaf_(base.vertex, base.normal, base.texCoord);
        faceDone_[f] = 1;
    }
    if (refineFailed_ || EnterFineFaces_(first) != 0) {
        // Everything refined so far is thrown away; the next query builds the grids again.
        FreeGrids_();
        refineFailed_ = false;
        return 9;
    }
    // Set only after the leaves are listed, since Search_ takes the flag to mean that the fine
    // cells are complete for this coarse cell.
    cell.refined = 1;
    return 0;
}

bool STriangleCache::CellRefined(int32_t i, int32_t j, int32_t k) const
{
    return coarse_ && coarse_[CellIndex_(coarseCounts_, i, j, k)].refined != 0;
}

uint32_t STriangleCache::CoarseCellCount(int32_t i, int32_t j, int32_t k) const
{
    return coarse_ ? coarse_[CellIndex_(coarseCounts_, i, j, k)].count : 0;
}

uint32_t STriangleCache::FineCellCount(int32_t i, int32_t j, int32_t k) const
{
    return fine_ ? fine_[CellIndex_(fineCounts_, i, j, k)].count : 0;
}

const uint32_t* STriangleCache::FineCellFaces(int32_t i, int32_t j, int32_t k) const
{
    return fine_ ? fine_[CellIndex_(fineCounts_, i, j, k)].indices : nullptr;
}

// ---- Ray tests ----

bool STriangleCache::TestFace(uint32_t f, const C3dVector& o, const C3dVector& d, STriangleCacheHit& hit) const
{
    // Solves for the barycentric weights u and v and the distance t from cross products, against
    // the displaced corners. For corners (0,0,0), (1,0,0), (0,1,0), origin (0.25, 0.5, 1) and
    // direction (0,0,-1) it gives det 1, u 0.25, v 0.5 and t 1. The hit is written only on
    // success.
    const STriangleFace& face = faces.data[f];
    const C3dVector& p0 = vertices.data[face.vertex[0]].displaced;
    const C3dVector e1 = vertices.data[face.vertex[1]].displaced - p0;
    const C3dVector e2 = vertices.data[face.vertex[2]].displaced - p0;
    const C3dVector P(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
    const double det = C3dVector::Dot(e1, P);
    // A determinant near zero means the ray runs along the plane or the triangle has almost no
    // area. Both signs pass, so faces are hit from either side.
    if (det > -1e-10 && det < 1e-10)
        return false;
    const double inv = 1.0 / det;
    const C3dVector T = o - p0;
    const double u = C3dVector::Dot(T, P) * inv;
    if (u < 0.0 || u > 1.0)
        return false;
    const C3dVector Q(T.y * e1.z - T.z * e1.y, T.z * e1.x - T.x * e1.z, T.x * e1.y - T.y * e1.x);
    const double v = C3dVector::Dot(d, Q) * inv;
    if (v < 0.0 || u + v > 1.0)
        return false;
    // The distance is not limited here and may be negative for a face behind the origin; Search_
    // compares it with the ray's limits.
    const double t = C3dVector::Dot(e2, Q) * inv;
    hit.face = int32_t(f);
    hit.point = C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    hit.normal = face.faceNormal;
    hit.u = float(u);
    hit.v = float(v);
    hit.distance = t;
    return true;
}

namespace {

// The distances at which the object-space ray enters and leaves a grid cell widened by 0.1%.
bool CacheCellSpan(const SBoundingBox& grid, const C3dVector& cellSize, const int32_t c[3], const SRay& ray,
                   double& entry, double& exit)
{
    SBoundingBox cell;
    cell.min = C3dVector(grid.min.x + c[0] * cellSize.x, grid.min.y + c[1] * cellSize.y, grid.min.z + c[2] * cellSize.z);
    cell.max = C3dVector(cell.min.x + cellSize.x, cell.min.y + cellSize.y, cell.min.z + cellSize.z);
    InflateBox(cell, kCacheCellMargin);
    const double lo[3] = {cell.min.x, cell.min.y, cell.min.z};
    const double hi[3] = {cell.max.x, cell.max.y, cell.max.z};
    const double o[3] = {ray.objectOrigin.x, ray.objectOrigin.y, ray.objectOrigin.z};
    const double d[3] = {ray.objectDirection.x, ray.objectDirection.y, ray.objectDirection.z};
    // The span starts unbounded and each axis narrows it. If a cell reaches from 1 to 2 on x, an
    // origin at 0 with a direction of 0.5 gives 2 to 4, before widening. The entry is negative
    // when the origin lies inside the cell.
    entry = -1e300;
    exit = 1e300;
    for (int32_t q = 0; q < 3; ++q) {
        // A ray parallel to this pair of planes never crosses them, so it either lies between them
        // throughout or misses the cell. Dividing by the zero would yield infinities or NaN.
        if (d[q] == 0.0) {
            if (o[q] < lo[q] || o[q] > hi[q])
                return false;
            continue;
        }
        const double inv = 1.0 / d[q];
        double t0 = (lo[q] - o[q]) * inv, t1 = (hi[q] - o[q]) * inv;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > entry)
            entry = t0;
        if (t1 < exit)
            exit = t1;
    }
    return entry <= exit;
}

// Holds one slot of the build lock for a search and trades it for the exclusive hold while the
// grids are built or a cell refined. Does nothing on the single-thread path.
class CCacheSearchHold {
public:
    explicit CCacheSearchHold(bool shared) : lock_(shared ? &STriangleCache::BuildLock() : nullptr)
    {
        if (lock_)
            lock_->SoftHoldMe();
    }
    ~CCacheSearchHold()
    {
        if (lock_)
            lock_->SoftReleaseMe();
    }
    // A copy would give back the same slot a second time in its destructor.
    CCacheSearchHold(const CCacheSearchHold&) = delete;
    CCacheSearchHold& operator=(const CCacheSearchHold&) = delete;

    template <class Work>
    void Exclusive(Work&& work)
    {
        if (!lock_) {
            work();
            return;
        }
        // The own slot is given up before the exclusive hold is requested. In that gap, and again
        // between the release and the new soft hold, another thread can build, refine or drop the
        // grids, so the work has to check the state again under the exclusive hold, and the caller
        // again afterwards.
        lock_->SoftReleaseMe();
        lock_->HoldMe();
        work();
        lock_->ReleaseMe();
        lock_->SoftHoldMe();
    }

private:
    CFcSemaphore* lock_;
};

} // namespace

// Walks the coarse cells along the ray, refining them on demand, and inside each the fine cells.
// Returns false when nothing is hit, but also when the grids cannot be built or a cell cannot be
// refined. The hit is meaningful only after true.
bool STriangleCache::Search_(SRay& ray, STriangleCacheHit& hit, bool shared)
{
    CCacheSearchHold hold(shared);
    if (!derivedBuilt)
        hold.Exclusive([this] {
            // Another thread may have built the grids while this one waited for the exclusive
            // hold.
            if (!derivedBuilt)
                (void)BuildGrids();
        });
    if (!derivedBuilt)
        return false;
    double nearT, farT;
    if (!RayBoxEntryExit(box_, ray, nearT, farT, true))
        return false;
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const auto pointAt = [&](double t) { return ClampToBox(box_, C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z)); };

    SGridWalk coarseWalk;
    coarseWalk.Init(box_, coarseCounts_[0], coarseCounts_[1], coarseCounts_[2]);
    // An origin inside the box has a negative entry distance, so the walk starts at the origin
    // itself in that case. The start is clamped to the box, because rounding could put the entry
    // point just outside.
    coarseWalk.Start(pointAt(nearT > 0 ? nearT : 0.0), d);
    bool found = false;
    double best = ray.nearestLimit;  // the look-ahead: a hit held for a later segment still counts
    STriangleCacheHit candidate;
    int32_t c[3];
    while (coarseWalk.Next(c)) {
        double coarseIn, coarseOut;
        if (!CacheCellSpan(box_, coarseCellSize_, c, ray, coarseIn, coarseOut))
            continue;
        // Cells come in the order the ray meets them, so once one begins beyond the best distance
        // the later ones cannot hold a nearer hit.
        if (coarseIn > best)
            break;
        if (CoarseCellCount(c[0], c[1], c[2]) == 0)
            continue;
        if (!CellRefined(c[0], c[1], c[2])) {
            hold.Exclusive([&] {
                if (derivedBuilt && !CellRefined(c[0], c[1], c[2]))
                    (void)RefineCell(c[0], c[1], c[2]);
            });
            // The state is read once more after the lock was traded: a failed refinement, here or
            // in another thread, has freed the grids, and going on would read cells that no longer
            // exist.
            if (!derivedBuilt || !CellRefined(c[0], c[1], c[2]))
                return false;
        }
        // The refined faces are searched from where the ray enters this coarse cell to where it
        // leaves it; every face of the cell that the ray can meet is listed in those fine cells.
        SGridWalk fineWalk;
        fineWalk.Init(box_, fineCounts_[0], fineCounts_[1], fineCounts_[2]);
        const double from = coarseIn > nearT ? coarseIn : nearT;
        fineWalk.Start(pointAt(from > 0 ? from : 0.0), d);
        int32_t fc[3];
        while (fineWalk.Next(fc)) {
            double fineIn, fineOut;
            if (!CacheCellSpan(box_, fineCellSize_, fc, ray, fineIn, fineOut))
                continue;
            if (fineIn > coarseOut || fineIn > best)
                break;
            const SCacheCell& cell = fine_[CellIndex_(fineCounts_, fc[0], fc[1], fc[2])];
            for (uint32_t e = 0; e < cell.count; ++e)
                if (TestFace(cell.indices[e], o, d, candidate) && candidate.distance >= ray.nearLimit &&
                    candidate.distance <= best) {
                    best = candidate.distance;
                    hit = candidate;
                    found = true;
                }
            // A leaf is listed in several cells, so its hit may lie beyond the current one. With a
            // hit at 3.1 and this cell ending at 2.0, a leaf in the next cell could still be hit
            // at 2.5; the search ends only when the best hit is no farther than the cell's exit.
            if (found && best <= fineOut)
                return FinishHit_(hit);
        }
        // The same rule applied to the coarse cell: a hit beyond its exit is kept as the best so
        // far while the following coarse cells, perhaps not refined yet, are searched.
        if (found && best <= coarseOut)
            return FinishHit_(hit);
    }
    return found && FinishHit_(hit);
}

// Interpolates the texture coordinates for the final hit only, not for each candidate. With u =
// 0.25 and v = 0.5 the first corner weighs 0.25, so corner values 0, 1, 0 give 0.25. The result is
// always true, so that callers can return it directly.
bool STriangleCache::FinishHit_(STriangleCacheHit& hit) const
{
    const STriangleFace& face = faces.data[hit.face];
    const double w = 1.0 - double(hit.u) - double(hit.v);
    const C2Vector& a = texCoords.data[face.texCoord[0]];
    const C2Vector& b = texCoords.data[face.texCoord[1]];
    const C2Vector& c = texCoords.data[face.texCoord[2]];
    hit.texS = w * a.x + hit.u * b.x + hit.v * c.x;
    hit.texT = w * a.y + hit.u * b.y + hit.v * c.y;
    return true;
}

// Takes no lock and writes hits[0], so it must not run while another search uses this cache.
bool STriangleCache::NearestHitST(SRay& ray)
{
    return Search_(ray, hits[0], false);
}

bool STriangleCache::NearestHitMT(SRay& ray)
{
    // The thread index selects this thread's own hit record, so results of parallel searches do
    // not overwrite each other; a ray without a slot has no valid index and is refused.
    if (!ray.HasThreadSlot())
        return false;
    return Search_(ray, hits[ray.threadIndex], true);
}
