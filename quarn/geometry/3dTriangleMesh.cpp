#include "quarn/geometry/3dTriangleMesh.h"

#include "garnet/kernel/GarnetGeometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/geometry/MeshBuildParts.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/TriangleCache.h"

static_assert(sizeof(C3dVector) == 3 * sizeof(double), "locators read vectors as three doubles");
static_assert(sizeof(C2Vector) == 2 * sizeof(float), "locators read texture coordinates as two floats");

namespace {

// A table filled one element at a time grows to four times its size from this size on.
constexpr size_t kMeshTableQuadrupleBytes = size_t(8) << 20;

// Makes room for extra more elements: a single addition to a full table grows it by step or by
// its size, whichever is more (so that a mesh filled one element at a time is copied a
// logarithmic number of times, not once every step, and every element about once: each copy
// writes fresh pages, which cost more than the copy), a larger one to exactly what it needs.
// A single addition to a table of kMeshTableQuadrupleBytes and more makes room for three times
// its size (the pages of the room are made only when written, so the copies of a large table
// write a third of its final size, not all of it), or by its size where that cannot be had.
// false when memory cannot be reserved.
template <class T>
bool ReserveMeshTable(platform::CHugePageVector<T>& table, size_t extra, uint32_t step)
{
    const size_t needed = table.size() + extra;
    if (needed <= table.capacity())
        return true;
    if (extra != 1)
        return TryAllocatingChange([&] { table.reserve(needed); });
    if (table.size() >= kMeshTableQuadrupleBytes / sizeof(T) &&
        TryAllocatingChange([&] { table.reserve(4 * table.size()); }))
        return true;
    const size_t grown = table.size() + std::max<size_t>(step, table.size());
    return TryAllocatingChange([&] { table.reserve(grown); });
}

// A table filled one element at a time has the pages of its spare room made resident on another
// thread, a stretch of kMeshTableWarmElements ahead of the elements written (at most two such
// stretches past the last element, so the memory taken stays what the writes would take).
template <class T>
constexpr size_t kMeshTableWarmElements = std::bit_floor((size_t(2) << 20) / sizeof(T));

template <class T>
void WarmMeshTableRoom(platform::CHugePageVector<T>& table, size_t from, size_t to)
{
    // Only blocks that forget their warming when freed are warmed (the allocator's own bound).
    if (table.capacity() * sizeof(T) < platform::kHugePageAdviceBytes)
        return;
    to = std::min(to, table.capacity());
    if (to > from)
        platform::WarmPagesAhead(table.data() + from, (to - from) * sizeof(T));
}

// Gives back the pages of a table's spare room past the one of its last element: those warmed
// ahead and never written.
template <class T>
void ReleaseMeshTableRoom(platform::CHugePageVector<T>& table)
{
    if (table.capacity() == table.size())
        return;
    T* room = table.data() + table.size();
    const size_t bytes = (table.capacity() - table.size()) * sizeof(T);
    platform::ForgetWarmPages(room, bytes);
    platform::ReleaseLargeBlockPages(room, bytes);
}

template <class T>
bool AddToMeshTable(platform::CHugePageVector<T>& table, const T* element, uint32_t step)
{
    constexpr size_t kWarm = kMeshTableWarmElements<T>;
    const size_t capacity = table.capacity();
    if (!ReserveMeshTable(table, 1, step))
        return false;
    const size_t n = table.size();
    if (table.capacity() != capacity && table.capacity() - n >= kWarm)
        WarmMeshTableRoom(table, n, n + 2 * kWarm);
    if (element) {
        table.push_back(*element);
        if ((n + 1) % kWarm == 0 && table.capacity() - n >= kWarm)
            WarmMeshTableRoom(table, n + 1 + kWarm, n + 1 + 2 * kWarm);
    }
    return true;
}

// Room for room more elements, made in the steps that additions one at a time would take (the
// same capacities), with the room's first stretches warmed; false when memory cannot be reserved.
template <class T>
bool ReserveMeshTableAhead(platform::CHugePageVector<T>& table, size_t room, uint32_t step)
{
    constexpr size_t kWarm = kMeshTableWarmElements<T>;
    const size_t n = table.size();
    if (table.capacity() - n >= room)
        return true;
    while (table.capacity() - n < room) {
        const size_t full = std::max<size_t>(table.capacity(), 1);
        const bool quadrupled =
            full >= kMeshTableQuadrupleBytes / sizeof(T) && TryAllocatingChange([&] { table.reserve(4 * full); });
        if (!quadrupled && !TryAllocatingChange([&] { table.reserve(full + std::max<size_t>(step, full)); }))
            return false;
    }
    if (table.capacity() - n >= kWarm)
        WarmMeshTableRoom(table, n, n + 2 * kWarm);
    return true;
}

// The most room a loan of a mesh's normals reserves ahead.
constexpr size_t kMeshLookUpsMostRoom = size_t(1) << 20;

template <class T>
bool InsertIntoMeshTable(platform::CHugePageVector<T>& table, uint32_t index, const T& element, uint32_t step)
{
    if (!ReserveMeshTable(table, 1, step))
        return false;
    table.insert(table.begin() + index, element);
    return true;
}

template <class T>
bool AppendToMeshTable(platform::CHugePageVector<T>& table, const T* elements, uint32_t n)
{
    if (!ReserveMeshTable(table, n, 0))
        return false;
    if (elements)
        table.insert(table.end(), elements, elements + n);
    return true;
}

template <class T>
bool ResizeMeshTable(platform::CHugePageVector<T>& table, uint32_t n)
{
    return TryAllocatingChange([&] { table.resize(n); });
}

template <class T>
bool CompactMeshTable(platform::CHugePageVector<T>& table)
{
    return TryAllocatingChange([&] { platform::CHugePageVector<T>(table).swap(table); });
}

bool SameMeshVector(const C3dVector& a, const C3dVector& b)
{
    const double tol = C3dTriangleMesh::kMatchTolerance;
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol && std::fabs(a.z - b.z) < tol;
}

int32_t ScanMeshVectors(const platform::CHugePageVector<C3dVector>& table, const C3dVector& p)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (SameMeshVector(table[i], p))
            return int32_t(i);
    return -1;
}

// The box of the points [begin, end) grown into box. A coordinate that is not a number leaves
// the box as it was (as fmin and fmax do); written as comparisons so that it compiles to inline
// minimum and maximum instructions instead of calls. Which zero a side keeps can differ from
// fmin's, which the widening of the box makes no matter.
void ExtendMeshBox(SBoundingBox& box, const C3dVector* begin, const C3dVector* end)
{
    double lx = box.min.x, ly = box.min.y, lz = box.min.z, hx = box.max.x, hy = box.max.y, hz = box.max.z;
    for (const C3dVector* p = begin; p != end; ++p) {
        lx = p->x < lx ? p->x : lx;
        ly = p->y < ly ? p->y : ly;
        lz = p->z < lz ? p->z : lz;
        hx = p->x > hx ? p->x : hx;
        hy = p->y > hy ? p->y : hy;
        hz = p->z > hz ? p->z : hz;
    }
    box.min = C3dVector(lx, ly, lz);
    box.max = C3dVector(hx, hy, hz);
}

} // namespace

C3dTriangleMesh::C3dTriangleMesh()
{
    bounds.min = C3dVector(0, 0, 0);
    bounds.max = C3dVector(0, 0, 0);
}

C3dTriangleMesh::~C3dTriangleMesh()
{
    delete meshLink_;
    DropLocators();
}

// ---- Table editing -------------------------------------------------------------------------

template <class T>
bool C3dTriangleMesh::AddLocated_(platform::CHugePageVector<T>& table, const T* element, ELocatedTable kind)
{
    if (kind != kLocatedVertices)
        EndLoanOf_(LentBitOf_(kind));
    const bool wasEmpty = table.empty();
    if (!AddToMeshTable(table, element, kElementGrowth))
        return false;
    if (element)
        RegisterAdded_(kind, uint32_t(table.size() - 1), wasEmpty);
    return true;
}

// An insertion before the end moves the indices after it, so the locators are rebuilt whole.
template <class T>
bool C3dTriangleMesh::InsertLocated_(platform::CHugePageVector<T>& table, uint32_t index, const T& element, ELocatedTable kind)
{
    if (kind != kLocatedVertices)
        EndLoanOf_(LentBitOf_(kind));
    if (index >= table.size())
        return AddLocated_(table, &element, kind);
    if (!InsertIntoMeshTable(table, index, element, kElementGrowth))
        return false;
    RegisterAdded_(kind, 0, true);
    return true;
}

template <class T>
bool C3dTriangleMesh::AppendLocated_(platform::CHugePageVector<T>& table, const T* elements, uint32_t n, ELocatedTable kind)
{
    if (kind != kLocatedVertices)
        EndLoanOf_(LentBitOf_(kind));
    const uint32_t first = uint32_t(table.size());
    if (!AppendToMeshTable(table, elements, n))
        return false;
    if (elements && n)
        RegisterAdded_(kind, first, first == 0);
    return true;
}

bool C3dTriangleMesh::AddVertex(const C3dVector* v) { return AddLocated_(vertices, v, kLocatedVertices); }
bool C3dTriangleMesh::AddNormal(const C3dVector* n) { return AddLocated_(normals, n, kLocatedNormals); }
bool C3dTriangleMesh::AddUV(const C2Vector* uv) { return AddLocated_(uvs, uv, kLocatedUVs); }
bool C3dTriangleMesh::AddFace(const SMeshFace* f) { return AddToMeshTable(faces, f, kFaceGrowth); }

bool C3dTriangleMesh::InsertVertex(uint32_t index, const C3dVector& v)
{
    return InsertLocated_(vertices, index, v, kLocatedVertices);
}

bool C3dTriangleMesh::InsertNormal(uint32_t index, const C3dVector& n)
{
    return InsertLocated_(normals, index, n, kLocatedNormals);
}

bool C3dTriangleMesh::InsertUV(uint32_t index, const C2Vector& uv) { return InsertLocated_(uvs, index, uv, kLocatedUVs); }

bool C3dTriangleMesh::InsertFace(uint32_t index, const SMeshFace& f)
{
    if (index >= FaceCount())
        return AddFace(&f);
    return InsertIntoMeshTable(faces, index, f, kFaceGrowth);
}

bool C3dTriangleMesh::AppendVertices(const C3dVector* v, uint32_t n)
{
    return AppendLocated_(vertices, v, n, kLocatedVertices);
}

bool C3dTriangleMesh::AppendNormals(const C3dVector* added, uint32_t n)
{
    return AppendLocated_(normals, added, n, kLocatedNormals);
}

bool C3dTriangleMesh::AppendUVs(const C2Vector* added, uint32_t n) { return AppendLocated_(uvs, added, n, kLocatedUVs); }
bool C3dTriangleMesh::AppendFaces(const SMeshFace* f, uint32_t n) { return AppendToMeshTable(faces, f, n); }

int32_t C3dTriangleMesh::AddFaceByIndices(int32_t a, int32_t b, int32_t c)
{
    SMeshFace face;
    face.vertex[0] = a;
    face.vertex[1] = b;
    face.vertex[2] = c;
    const int32_t n = int32_t(VertexCount());
    if (a >= 0 && b >= 0 && c >= 0 && a < n && b < n && c < n)
        face.faceNormal = FaceNormalOf(vertices[a], vertices[b], vertices[c]);
    for (uint8_t& corner : face.cornerFlags)
        corner = SMeshFace::kCornerNoNormal | SMeshFace::kCornerNoUV;
    return AddFace(&face) ? 0 : kErrOutOfMemory;
}

int32_t C3dTriangleMesh::AddTriangle(const C3dVector& a, const C3dVector& b, const C3dVector& c)
{
    const C3dVector* corners[3] = {&a, &b, &c};
    int32_t index[3];
    SLocatorQuery queries[3];
    for (int k = 0; k < 3; ++k)
        PrefetchVertex(*corners[k], queries[k]);
    for (int k = 0; k < 3; ++k)
        if (!FindOrAddVertex(*corners[k], index[k], &queries[k]))
            return kErrOutOfMemory;
    return AddFaceByIndices(index[0], index[1], index[2]);
}

int32_t C3dTriangleMesh::ResizeArrays(uint32_t vertexCount, uint32_t normalCount, uint32_t uvCount,
                                      uint32_t faceCount)
{
    EndLookUpsLoan();
    if (!ResizeMeshTable(vertices, vertexCount) || !ResizeMeshTable(normals, normalCount) ||
        !ResizeMeshTable(uvs, uvCount) || !ResizeMeshTable(faces, faceCount)) {
        ClearArrays();
        return kErrOutOfMemory;
    }
    if (locatorsActive && BuildLocators() != 0)
        DropLocators();
    return 0;
}

void C3dTriangleMesh::ClearArrays()
{
    EndLookUpsLoan();
    vertices.clear();
    normals.clear();
    uvs.clear();
    faces.clear();
    edgeMarks_.clear();
    RefreshLocators();
}

uint8_t* C3dTriangleMesh::EdgeMarks(uint32_t face)
{
    if (face >= faces.size())
        return nullptr;
    if (edgeMarks_.size() < 3 * faces.size()) {
        try {
            edgeMarks_.resize(3 * faces.size(), 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return edgeMarks_.data() + 3 * size_t(face);
}

void C3dTriangleMesh::ClearEdgeMarks(uint8_t bits)
{
    for (uint8_t& e : edgeMarks_)
        e &= uint8_t(~bits);
}

int32_t C3dTriangleMesh::CompactArrays()
{
    EndLookUpsLoan();
    // A table that cannot be copied keeps its spare room; nothing is lost.
    CompactMeshTable(vertices);
    CompactMeshTable(normals);
    CompactMeshTable(uvs);
    CompactMeshTable(faces);
    RefreshLocators();
    DropLocators();
    return 0;
}

void C3dTriangleMesh::ResetGeometry()
{
    DropLocators();
    ClearArrays();
    FreeGrid();
    FreeBoxTree();
    tableFaces_ = 0;
    faceMailboxes_.clear();
    faceTableBuilt = 0;
}

// ---- Bounds ----------------------------------------------------------------------------------

SBoundingBox C3dTriangleMesh::WidenedVertexBox_() const
{
    const double inf = std::numeric_limits<double>::infinity();
    SBoundingBox box;
    box.min = C3dVector(inf, inf, inf);
    box.max = C3dVector(-inf, -inf, -inf);
    if (vertices.empty())
        return box;
    // Large meshes are read on several threads, each into a box of its own.
    const size_t count = vertices.size();
    const uint32_t parts = MeshBuildParts(count, 100000);
    SBoundingBox partBox[kMeshBuildPartsMost];
    RunMeshBuildParts(count, parts, [&](uint32_t part, size_t begin, size_t end) {
        partBox[part] = box;
        ExtendMeshBox(partBox[part], vertices.data() + begin, vertices.data() + end);
    });
    for (uint32_t part = 0; part < parts; ++part) {
        // Low sides with low sides, high with high: a part whose points are all not numbers
        // leaves the box as it is.
        SBoundingBox low = box, high = box;
        ExtendMeshBox(low, &partBox[part].min, &partBox[part].min + 1);
        ExtendMeshBox(high, &partBox[part].max, &partBox[part].max + 1);
        box = SBoundingBox{low.min, high.max};
    }
    double* lo[3] = {&box.min.x, &box.min.y, &box.min.z};
    double* hi[3] = {&box.max.x, &box.max.y, &box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = *hi[axis] - *lo[axis];
        const double margin = extent < 0.0000000001 ? 0.0000001 : extent * 0.01;
        *lo[axis] -= margin;
        *hi[axis] += margin;
    }
    return box;
}

void C3dTriangleMesh::ComputeBounds()
{
    bounds = WidenedVertexBox_();
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

void C3dTriangleMesh::MarkChanged()
{
    SetObjectFlags(kFrameBoundsStale, this, true);
    reservedBounds[0] = reservedBounds[1] = reservedBounds[2] = 0.0;
}

void C3dTriangleMesh::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    box = ResetBox();
    if (vertices.empty())
        return;
    TransformBounds(WidenedVertexBox_(), box, m);
}

const SBoundingBox& C3dTriangleMesh::WorldBounds()
{
    STriangleCache* cache = TriangleCache();
    if (!cache)
        return C3dObject::WorldBounds();
    return TransformBounds(cache->GetBounds(), cacheWorldBounds_, GetWorldMatrix());
}

C3dObject* C3dTriangleMesh::CreatorCallback() const
{
    return new (std::nothrow) C3dTriangleMesh;
}

C3dObject* C3dTriangleMesh::NewSameClass() const
{
    return NewOrNull_<C3dTriangleMeshInstance>();
}

double* C3dTriangleMesh::SavedHitDistanceMT(int32_t thread)
{
    SMeshThreadState* state = rayState_.At(thread);
    return state ? &state->saved.distance : nullptr;
}

// ---- Copy ------------------------------------------------------------------------------------

int32_t C3dTriangleMesh::CopyValuesTo(C3dBase* other) const
{
    auto* target = dynamic_cast<C3dTriangleMesh*>(other);
    if (target && target != this) {
        const_cast<C3dTriangleMesh*>(this)->EndLookUpsLoan();
        target->DropLocators();
        target->ClearArrays();
        try {
            target->vertices = vertices;
            target->normals = normals;
            target->uvs = uvs;
            target->faces = faces;
            target->edgeMarks_ = edgeMarks_;
        } catch (const std::bad_alloc&) {
            target->ClearArrays();
            return kErrOutOfMemory;
        }
        target->faceTableBuilt = 0;
        target->RefreshLocators();
        target->ComputeBounds();
        target->MarkChanged();
        if (const int32_t code = target->RebuildFaceTable())
            return code;
    }
    return C3dObject::CopyValuesTo(other);
}

// ---- Surface mapping -------------------------------------------------------------------------

bool C3dTriangleMesh::PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangentU,
                                C3dVector& tangentV, int32_t)
{
    u = (point.x - bounds.min.x) / (bounds.max.x - bounds.min.x);
    v = (point.z - bounds.min.z) / (bounds.max.z - bounds.min.z);
    tangentU = C3dVector(1, 0, 0);
    tangentV = C3dVector(0, 0, -1);
    return true;
}

bool C3dTriangleMesh::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    point = C3dVector(bounds.min.x + (bounds.max.x - bounds.min.x) * u, 0.0,
                      bounds.min.z + (bounds.max.z - bounds.min.z) * v);
    return true;
}

// ---- Locators --------------------------------------------------------------------------------

int32_t C3dTriangleMesh::BuildLocators(bool onFirstUse)
{
    DropLocators();
    try {
        vertexLocator.reset(new C3dPointLocator(reinterpret_cast<const double*>(VertexData())));
        normalLocator.reset(new C3dPointLocator(reinterpret_cast<const double*>(NormalData())));
        uvLocator.reset(new C2dPointLocator(reinterpret_cast<const float*>(UVData())));
    } catch (const std::bad_alloc&) {
    }
    bool ok = vertexLocator && vertexLocator->valid && normalLocator && normalLocator->valid && uvLocator &&
              uvLocator->valid;
    for (const ELocatedTable table : {kLocatedVertices, kLocatedNormals, kLocatedUVs})
        ok = ok && (onFirstUse || RegisterFrom_(table, 0));
    if (!ok) {
        vertexLocator.reset();
        normalLocator.reset();
        uvLocator.reset();
        return kErrOutOfMemory;
    }
    locatorsPending_ = onFirstUse ? uint8_t(7) : uint8_t(0);
    locatorsActive = 1;
    return 0;
}

int32_t C3dTriangleMesh::DropLocators()
{
    EndLookUpsLoan();
    if (locatorsActive) {
        // The filling that the locators served is over: the pages warmed past the tables' ends
        // go back (the memory is then what the writes alone would have taken).
        ReleaseMeshTableRoom(vertices);
        ReleaseMeshTableRoom(normals);
        ReleaseMeshTableRoom(uvs);
        ReleaseMeshTableRoom(faces);
        locatorsActive = 0;
        locatorsPending_ = 0;
        vertexLocator.reset();
        normalLocator.reset();
        uvLocator.reset();
    }
    return 0;
}

void C3dTriangleMesh::RefreshLocators()
{
    EndLookUpsLoan();
    RefreshOwnLocators_();
}

void C3dTriangleMesh::RefreshOwnLocators_()
{
    if (!locatorsActive)
        return;
    // Stored only when the tables moved: the ray tests call this on every ray, from every render
    // thread, and a store would take the locators' cache lines from the other threads.
    const auto* vertexData = reinterpret_cast<const double*>(VertexData());
    if (vertexLocator->data != vertexData)
        vertexLocator->data = vertexData;
    // Lent tables are the lender's thread's (they do not move during the loan).
    const uint8_t lent = LentTables();
    if (!(lent & kLentUVs)) {
        const auto* uvData = reinterpret_cast<const float*>(UVData());
        if (uvLocator->data != uvData)
            uvLocator->data = uvData;
    }
    if (!(lent & kLentNormals)) {
        const auto* normalData = reinterpret_cast<const double*>(NormalData());
        if (normalLocator->data != normalData)
            normalLocator->data = normalData;
    }
}

uint8_t C3dTriangleMesh::LendLookUps(CMeshLookUpsLender& lender, size_t room, uint8_t wanted)
{
    if (lookUpsLender_ == &lender)
        return lentTables_;
    EndLookUpsLoan();
    if (!locatorsActive || room > kMeshLookUpsMostRoom)
        return 0;
    const auto lendable = [&](const auto& table, ELocatedTable kind) {
        return !(locatorsPending_ & (1u << kind)) && !table.empty() &&
               table.size() + room <= size_t(std::numeric_limits<int32_t>::max());
    };
    // Each locator then registers without growing, and its table stays where it reads it.
    RefreshOwnLocators_();
    uint8_t lent = 0;
    if ((wanted & kLentNormals) && lendable(normals, kLocatedNormals) && ReserveMeshTableAhead(normals, room, kElementGrowth) &&
        normalLocator->Reserve(normals.size() + room))
        lent |= kLentNormals;
    if ((wanted & kLentUVs) && lendable(uvs, kLocatedUVs) && ReserveMeshTableAhead(uvs, room, kElementGrowth) &&
        uvLocator->Reserve(uvs.size() + room))
        lent |= kLentUVs;
    RefreshOwnLocators_();
    if (lent) {
        lookUpsLender_ = &lender;
        lentTables_ = lent;
    }
    return lent;
}

void C3dTriangleMesh::EndLookUpsLoan()
{
    if (CMeshLookUpsLender* lender = lookUpsLender_) {
        // The lender may change the mesh while it ends the loan (the answers into the faces).
        lookUpsLender_ = nullptr;
        lender->ReturnLookUps(*this);
    }
}

void C3dTriangleMesh::HoldLookUps(CMeshLookUpsLender& lender, uint8_t tables)
{
    if (lookUpsLender_ == &lender)
        return;
    EndLookUpsLoan();
    lookUpsLender_ = &lender;
    lentTables_ = tables;
}

bool C3dTriangleMesh::FindOrAddLentNormal(const C3dVector& n, int32_t& index, SLocatorQuery& query)
{
    C3dPointLocator& locator = *normalLocator;
    index = locator.FindRemembered(n.x, n.y, n.z, kMatchTolerance, normals.size(), query);
    if (index >= 0)
        return true;
    // Within the room reserved: no growth, so the table stays where the locator reads it.
    AddToMeshTable(normals, &n, kElementGrowth);
    index = int32_t(normals.size() - 1);
    return locator.RegisterAdded(index, normals.size(), query);
}

void C3dTriangleMesh::PrefetchLentNormal(const C3dVector& n, SLocatorQuery& query) const
{
    normalLocator->Prefetch(n.x, n.y, n.z, query);
}

bool C3dTriangleMesh::FindOrAddLentUV(const float uv[2], int32_t& index, SLocatorQuery& query)
{
    C2dPointLocator& locator = *uvLocator;
    index = locator.FindRemembered(uv[0], uv[1], kMatchTolerance, uvs.size(), query);
    if (index >= 0)
        return true;
    const C2Vector added(uv[0], uv[1]);
    AddToMeshTable(uvs, &added, kElementGrowth);
    index = int32_t(uvs.size() - 1);
    return locator.RegisterAdded(index, uvs.size(), query);
}

void C3dTriangleMesh::PrefetchLentUV(const float uv[2], SLocatorQuery& query) const
{
    uvLocator->Prefetch(uv[0], uv[1], query);
}

bool C3dTriangleMesh::RegisterFrom_(ELocatedTable table, uint32_t first)
{
    const uint32_t count = table == kLocatedVertices ? VertexCount() : (table == kLocatedNormals ? NormalCount() : UVCount());
    if (first == 0 && !(table == kLocatedUVs ? uvLocator->Reserve(count)
                                             : (table == kLocatedVertices ? vertexLocator : normalLocator)->Reserve(count)))
        return false;
    for (uint32_t i = first; i < count; ++i) {
        const bool registered = table == kLocatedUVs
                                    ? uvLocator->Register(int32_t(i))
                                    : (table == kLocatedVertices ? vertexLocator : normalLocator)->Register(int32_t(i));
        if (!registered)
            return false;
    }
    return true;
}

bool C3dTriangleMesh::RebuildLocator_(ELocatedTable table)
{
    try {
        if (table == kLocatedUVs)
            uvLocator.reset(new C2dPointLocator(reinterpret_cast<const float*>(UVData())));
        else if (table == kLocatedVertices)
            vertexLocator.reset(new C3dPointLocator(reinterpret_cast<const double*>(VertexData())));
        else
            normalLocator.reset(new C3dPointLocator(reinterpret_cast<const double*>(NormalData())));
    } catch (const std::bad_alloc&) {
        return false;
    }
    locatorsPending_ &= uint8_t(~(1u << table));
    return RegisterFrom_(table, 0);
}

bool C3dTriangleMesh::LocatePending_(ELocatedTable table) const
{
    const uint8_t bit = uint8_t(1u << table);
    // The table's locator was left to its first use: its elements are registered now, in index
    // order, as they would have been one by one.
    auto* self = const_cast<C3dTriangleMesh*>(this);
    if (table != kLocatedVertices)
        self->EndLoanOf_(LentBitOf_(table));
    self->locatorsPending_ &= uint8_t(~bit);
    self->RefreshOwnLocators_();
    if (self->RegisterFrom_(table, 0))
        return true;
    self->DropLocators();
    return false;
}

void C3dTriangleMesh::RegisterAdded_(ELocatedTable table, uint32_t first, bool wasEmpty)
{
    // A locator left to its first use registers the whole table then.
    if (!locatorsActive || (locatorsPending_ & (1u << table)))
        return;
    RefreshOwnLocators_();
    if (wasEmpty) {
        // Only this table's indices are new or moved: the other two locators hold what a rebuild
        // of theirs would (their elements in index order), memo included.
        if (!RebuildLocator_(table))
            DropLocators();
        return;
    }
    if (!RegisterFrom_(table, first))
        DropLocators();
}

int32_t C3dTriangleMesh::FindVertex(const C3dVector& p) const
{
    if (Located_(kLocatedVertices))
        return vertexLocator->Find(p.x, p.y, p.z, kMatchTolerance);
    return ScanMeshVectors(vertices, p);
}

int32_t C3dTriangleMesh::FindNormal(const C3dVector& n) const
{
    const_cast<C3dTriangleMesh*>(this)->EndLoanOf_(kLentNormals);
    if (Located_(kLocatedNormals))
        return normalLocator->Find(n.x, n.y, n.z, kMatchTolerance);
    return ScanMeshVectors(normals, n);
}

bool C3dTriangleMesh::FindOrAddVector_(platform::CHugePageVector<C3dVector>& table, ELocatedTable kind,
                                       const C3dVector& p, int32_t& index, SLocatorQuery* query)
{
    if (!Located_(kind)) {
        index = ScanMeshVectors(table, p);
        if (index >= 0)
            return true;
        if (!AddLocated_(table, &p, kind))
            return false;
        index = int32_t(table.size() - 1);
        return true;
    }
    SLocatorQuery own;
    SLocatorQuery& q = query ? *query : own;
    const auto locator = [this, kind] { return kind == kLocatedVertices ? vertexLocator.get() : normalLocator.get(); };
    index = locator()->FindRemembered(p.x, p.y, p.z, kMatchTolerance, table.size(), q);
    if (index >= 0)
        return true;
    const bool wasEmpty = table.empty();
    if (!AddToMeshTable(table, &p, kElementGrowth))
        return false;
    index = int32_t(table.size() - 1);
    if (wasEmpty) {
        // The table's locator is made anew over it.
        RegisterAdded_(kind, uint32_t(index), true);
        if (locatorsActive)
            locator()->RememberAdded(index, table.size(), q);
        return true;
    }
    RefreshOwnLocators_();
    if (!locator()->RegisterAdded(index, table.size(), q))
        DropLocators();
    return true;
}

void C3dTriangleMesh::PrefetchVertex(const C3dVector& p, SLocatorQuery& query) const
{
    if (Located_(kLocatedVertices))
        vertexLocator->Prefetch(p.x, p.y, p.z, query);
}

void C3dTriangleMesh::PrefetchNormal(const C3dVector& n, SLocatorQuery& query) const
{
    const_cast<C3dTriangleMesh*>(this)->EndLoanOf_(kLentNormals);
    if (Located_(kLocatedNormals))
        normalLocator->Prefetch(n.x, n.y, n.z, query);
}

void C3dTriangleMesh::PrefetchUV(const float uv[2], SLocatorQuery& query) const
{
    const_cast<C3dTriangleMesh*>(this)->EndLoanOf_(kLentUVs);
    if (Located_(kLocatedUVs))
        uvLocator->Prefetch(uv[0], uv[1], query);
}

bool C3dTriangleMesh::FindOrAddVertex(const C3dVector& p, int32_t& index, SLocatorQuery* query)
{
    return FindOrAddVector_(vertices, kLocatedVertices, p, index, query);
}

bool C3dTriangleMesh::FindOrAddNormal(const C3dVector& n, int32_t& index, SLocatorQuery* query)
{
    EndLoanOf_(kLentNormals);
    return FindOrAddVector_(normals, kLocatedNormals, n, index, query);
}

bool C3dTriangleMesh::FindOrAddUV(const float uv[2], int32_t& index, SLocatorQuery* query)
{
    EndLoanOf_(kLentUVs);
    if (!Located_(kLocatedUVs)) {
        index = FindUV(uv);
        if (index >= 0)
            return true;
        const C2Vector added(uv[0], uv[1]);
        if (!AddUV(&added))
            return false;
        index = int32_t(uvs.size() - 1);
        return true;
    }
    SLocatorQuery own;
    SLocatorQuery& q = query ? *query : own;
    index = uvLocator->FindRemembered(uv[0], uv[1], kMatchTolerance, uvs.size(), q);
    if (index >= 0)
        return true;
    const bool wasEmpty = uvs.empty();
    const C2Vector added(uv[0], uv[1]);
    if (!AddToMeshTable(uvs, &added, kElementGrowth))
        return false;
    index = int32_t(uvs.size() - 1);
    if (wasEmpty) {
        RegisterAdded_(kLocatedUVs, uint32_t(index), true);
        if (locatorsActive)
            uvLocator->RememberAdded(index, uvs.size(), q);
        return true;
    }
    RefreshOwnLocators_();
    if (!uvLocator->RegisterAdded(index, uvs.size(), q))
        DropLocators();
    return true;
}

int32_t C3dTriangleMesh::FindUV(const float uv[2]) const
{
    const_cast<C3dTriangleMesh*>(this)->EndLoanOf_(kLentUVs);
    if (Located_(kLocatedUVs))
        return uvLocator->Find(uv[0], uv[1], kMatchTolerance);
    for (size_t i = 0; i < uvs.size(); ++i)
        if (std::fabs(double(uvs[i].x) - uv[0]) < kMatchTolerance && std::fabs(double(uvs[i].y) - uv[1]) < kMatchTolerance)
            return int32_t(i);
    return -1;
}

int32_t C3dTriangleMesh::ProgressBegin(uint32_t total, int32_t kind)
{
    if (progressBegin)
        progressBegin(this, total, kind);
    return 0;
}

int32_t C3dTriangleMesh::ProgressStep(uint32_t index, uint32_t total)
{
    if (progressStep)
        progressStep(this, index, total);
    return 0;
}
