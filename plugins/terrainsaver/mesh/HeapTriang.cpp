/*
 * Refines a triangulation over a grid of integer coordinates by repeatedly splitting the face with
 * the greatest cost. The lower class builds the starting grid, splits a face at a point and flips
 * edges around the new vertex while a predicate asks for it. The upper class keeps costed faces in
 * a binary heap, with an index from face id to heap position. An insertion marks the faces around
 * the new vertex and costing clears the mark, so CostAll fills the heap first and RefineStep then
 * runs until it returns null.
 */
#include "plugins/terrainsaver/mesh/HeapTriang.h"

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace yqk {

namespace {

constexpr int32_t kInitialHeapIds = 1000;

// The default callback, so that CreateSplitRecords can call it without a null test.
void NoVertexCreated_(DuVertex*, void*) {}

}  // namespace

// ===================================================================== DynamicTriang

DynamicTriang::DynamicTriang()
    : DuTriang(-1, -1, 1), coordinateOffset_(ReserveVertexBytes(8)), vertexCreated_(NoVertexCreated_)
{
    flipPredicate_ = CircumcircleFlip;
    flipPredicateData_ = reinterpret_cast<void*>(intptr_t(coordinateOffset_));
    removal_.faceBit = AllocFlagBits(FaceTempMask(), 1);
    removal_.vertexBit = AllocFlagBits(VertexTempMask(), 1);
}

DynamicTriang::~DynamicTriang()
{
    // Pending removals go first, because they are found by the two bits freed below.
    if (removal_.pending) {
        RemoveFaces(removal_.faceBit, kRemoveFree | kRemoveDetach, nullptr, nullptr);
        RemoveVertices(removal_.vertexBit, kRemoveFree, nullptr, nullptr);
    }
    FreeFlagBits(FaceTempMask(), removal_.faceBit);
    FreeFlagBits(VertexTempMask(), removal_.vertexBit);
    for (DuVertex* v = spareVertices_; v;) {
        DuVertex* next = v->next;
        FreeVertex(v);
        v = next;
    }
    for (DuFace* f = spareFaces_; f;) {
        DuFace* next = f->next;
        FreeFace(f);
        f = next;
    }
}

// Tests whether the corner's vertex p lies inside the circle through the three corners of the face
// across the opposite edge, with coordinates taken relative to p. For the face (0,0), (2,0), (2,2)
// and p = (1,2) the determinant is 4, so the edge flips; for p = (0,2), on the circle, it is 0 and
// the existing diagonal stays.
int DynamicTriang::CircumcircleFlip(DuRef ref, void* coordinateOffset)
{
    const int32_t offset = int32_t(reinterpret_cast<intptr_t>(coordinateOffset));
    DuFace* f = RefFace(ref);
    const DuRef twin = f->n[RefIndex(ref)];
    if (!twin || (RefFace(twin)->flags & kFaceVirtual))
        return 0;
    const int32_t* p = RecordArea<const int32_t>(f->v[RefIndex(ref)], offset);
    int64_t d[3][2];
    for (int i = 0; i < 3; ++i) {
        const int32_t* q = RecordArea<const int32_t>(RefFace(twin)->v[i], offset);
        d[i][0] = int64_t(q[0]) - p[0];
        d[i][1] = int64_t(q[1]) - p[1];
    }
    // Exact: the squared lengths and cross products of grid offsets fit 64 bits, their products
    // 128 (the same value as 32-bit factors give wherever those do not overflow).
    auto len2 = [&](int i) { return d[i][0] * d[i][0] + d[i][1] * d[i][1]; };
    auto cross = [&](int i, int j) { return d[i][0] * d[j][1] - d[j][0] * d[i][1]; };
    const __int128 det = __int128(len2(0)) * cross(1, 2) + __int128(len2(1)) * cross(2, 0) +
                         __int128(len2(2)) * cross(0, 1);
    return det > 0 ? 1 : 0;
}

void DynamicTriang::InitGrid(int32_t width, int32_t height, int32_t nx, int32_t ny)
{
    if (width > kMaxGridSize || height > kMaxGridSize)
        throw ErrorX("DynamicTriang", "grid too large");
    nx = nx < 2 ? 2 : nx;
    ny = ny < 2 ? 2 : ny;
    if (int64_t(nx) * ny > INT32_MAX / 2)
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    CreatePools();
    const int32_t w = width > 1 ? width - 1 : 0;
    const int32_t h = height > 1 ? height - 1 : 0;
    gridVertices_.count = 0;
    for (int32_t row = 0; row < ny; ++row) {
        for (int32_t column = 0; column < nx; ++column) {
            DuVertex* v = AddVertex(kVertexGrid, row * nx + column);
            int32_t* xy = RecordArea<int32_t>(v, coordinateOffset_);
            // The last column lands exactly on w: for width 5 and nx 4 the columns are at 0, 1, 2
            // and 4. The product is taken in 64 bits so that it cannot overflow.
            xy[0] = int32_t(int64_t(w) * column / (nx - 1));
            xy[1] = int32_t(int64_t(h) * row / (ny - 1));
            gridVertices_.Append(v);
        }
    }
    const int32_t cells = (nx - 1) * (ny - 1);
    std::vector<DuFace*> faces(size_t(cells) * 2);
    auto corner = [&](int32_t c, int32_t r) { return gridVertices_[r * nx + c]; };
    // Ids of the first halves run from 0 to cells - 1, those of the second from cells on. Both
    // halves turn the same way, which the sign of the circle test depends on.
    for (int32_t half = 0; half < 2; ++half) {
        for (int32_t row = 0; row + 1 < ny; ++row) {
            for (int32_t column = 0; column + 1 < nx; ++column) {
                const int32_t cell = row * (nx - 1) + column;
                DuFace* f = AddFace(0, half * cells + cell);
                DuVertex* c00 = corner(column, row);
                DuVertex* c10 = corner(column + 1, row);
                DuVertex* c01 = corner(column, row + 1);
                DuVertex* c11 = corner(column + 1, row + 1);
                if (half == 0)
                    f->v[0] = c00, f->v[1] = c10, f->v[2] = c11;
                else
                    f->v[0] = c01, f->v[1] = c00, f->v[2] = c11;
                faces[size_t(half * cells + cell)] = f;
            }
        }
    }
    // Neighbouring faces run along their shared edge in opposite directions, so each edge looks
    // for its reverse among those still waiting for a partner. What is left at the end is the
    // border, which stays unlinked.
    std::unordered_map<uint64_t, DuRef> open;
    auto key = [](const DuVertex* a, const DuVertex* b) { return uint64_t(uint32_t(a->id)) << 32 | uint32_t(b->id); };
    for (DuFace* f : faces) {
        for (int k = 0; k < 3; ++k) {
            const DuVertex* start = f->v[NextCorner(k)];
            const DuVertex* end = f->v[PrevCorner(k)];
            const auto reverse = open.find(key(end, start));
            if (reverse != open.end()) {
                LinkEdges(reverse->second, MakeRef(f, k));
                open.erase(reverse);
            } else {
                open[key(start, end)] = MakeRef(f, k);
            }
        }
    }
    // Resize zeroes new elements only, so the count goes to 0 first to clear the entries of an
    // earlier grid.
    cornerMap_.count = 0;
    cornerMap_.Resize(nx * ny);
    vertexIds_ = nx * ny;
    cursor_ = faceHead_;
}

void DynamicTriang::CreateSplitRecords(const int32_t point[2], int32_t, DuFace*& a, DuFace*& b, DuVertex*& v)
{
    // Spares are used only when a vertex and two faces are all at hand; they keep their ids.
    if (spareVertices_ && spareFaces_ && spareFaces_->next) {
        v = spareVertices_;
        spareVertices_ = v->next;
        v->flags = 0;
        a = spareFaces_;
        b = a->next;
        spareFaces_ = b->next;
        a->flags = b->flags = kFaceObserverBits;
    } else {
        // Ids continue from the largest on the lists; while the lists are as the last split left
        // them, that is the id after the last one handed out, without a walk over the lists.
        if (nextIds_.vertexHead != vertexHead_ || nextIds_.vertexCount != vertexCount_ ||
            nextIds_.faceHead != faceHead_ || nextIds_.faceCount != faceCount_) {
            nextIds_.vertexId = MaxVertexIdPlusOne();
            nextIds_.faceId = MaxFaceIdPlusOne();
        }
        v = NewVertex(0, nextIds_.vertexId);
        a = NewFace(0, nextIds_.faceId);
        b = NewFace(0, nextIds_.faceId + 1);
        if (cornerMap_.count > 0)
            cornerMap_.Append(0);
    }
    int32_t* xy = RecordArea<int32_t>(v, coordinateOffset_);
    xy[0] = point[0];
    xy[1] = point[1];
    vertexCreated_(v, vertexCreatedData_);
    // Face a goes in last so that it heads the list, where RefineStep starts its walk around the
    // new vertex.
    PushFace_(b);
    PushFace_(a);
    PushVertex_(v);
    ++vertexIds_;
    nextIds_.vertexHead = vertexHead_;
    nextIds_.faceHead = faceHead_;
    nextIds_.vertexCount = vertexCount_;
    nextIds_.faceCount = faceCount_;
    // A next id of 42 follows vertex 41, but a reused lower id never moves it back; INT32_MAX is
    // kept as it is to avoid overflow.
    nextIds_.vertexId = v->id == INT32_MAX ? INT32_MAX : (v->id + 1 > nextIds_.vertexId ? v->id + 1 : nextIds_.vertexId);
    const int32_t faceTop = a->id > b->id ? a->id : b->id;
    nextIds_.faceId = faceTop >= INT32_MAX - 1 ? INT32_MAX : (faceTop + 1 > nextIds_.faceId ? faceTop + 1 : nextIds_.faceId);
}

// Visits before stepping on, so flips made by the visitor are already in the links it follows. A
// border ends the walk, and the guard stops one that never returns to its start.
template <class Visit>
void DynamicTriang::ForEachCornerAround_(DuRef start, Visit&& visit)
{
    DuRef c = start;
    for (int32_t guard = 0; c && guard <= faceCount_; ++guard) {
        visit(c);
        c = NextCornerAround(c);
        if (c == start)
            return;
    }
}

DuVertex* DynamicTriang::InsertPoint(DuFace* face, const int32_t point[2])
{
    DuFace *a, *b;
    DuVertex* p;
    CreateSplitRecords(point, -1, a, b, p);
    SplitFaceKeepMap(face, a, b, p);
    std::vector<int> flips;
    const DuRef start = MakeRef(a, 0);
    ForEachCornerAround_(start, [&](DuRef r) {
        RefFace(r)->flags |= kFaceObserverBits;
        int count = 0;
        // The same corner is tested again after a flip, since it then faces a new opposite edge; a
        // null predicate means no flips.
        while (flipPredicate_ && flipPredicate_(r, flipPredicateData_)) {
            FlipKeepMap(r);
            ++count;
        }
        flips.push_back(count);
    });
    if (DuHistory* history = static_cast<DuHistory*>(GetDuHistory()))
        history->Record(start, flips);
    return p;
}

// ===================================================================== HeapTriang

HeapTriang::HeapTriang() : candidateOffset_(ReserveFaceBytes(8)), observerBit_(AllocFlagBits(ObserverMask(), 1))
{
    GrowIndex_(kInitialHeapIds - 1);
}

HeapTriang::~HeapTriang()
{
    FreeFlagBits(ObserverMask(), observerBit_);
}

void HeapTriang::GrowIndex_(int32_t id)
{
    if (id < index_.count)
        return;
    const int32_t doubled = index_.count > INT32_MAX / 2 ? INT32_MAX : index_.count * 2;
    const int32_t wanted = doubled > id + 1 ? doubled : id + 1;
    const int32_t old = index_.count;
    index_.Resize(wanted);
    // Zero is a valid heap position, so new entries need -1 for absent.
    for (int32_t i = old; i < wanted; ++i)
        index_[i] = -1;
}

// Moves an entry up past parents with a larger key, so the smallest key stays on top; position 5
// has parent 2. The entry is held aside and written once, where it ends.
void HeapTriang::SiftUp_(int32_t position)
{
    const HeapEntry moving = heap_[position];
    while (position > 0) {
        const int32_t parent = (position - 1) / 2;
        if (!(moving.key < heap_[parent].key))
            break;
        Place_(position, heap_[parent]);
        position = parent;
    }
    Place_(position, moving);
}

void HeapTriang::SiftDown_(int32_t position)
{
    const HeapEntry moving = heap_[position];
    for (;;) {
        const int32_t left = 2 * position + 1;
        if (left >= heap_.count)
            break;
        const int32_t right = left + 1;
        const int32_t child = right < heap_.count && heap_[right].key < heap_[left].key ? right : left;
        if (!(moving.key > heap_[child].key))
            break;
        Place_(position, heap_[child]);
        position = child;
    }
    Place_(position, moving);
}

void HeapTriang::HeapInsert(float key, int32_t id, DuFace* face)
{
    if (id < 0)
        return;
    GrowIndex_(id);
    const int32_t at = index_[id];
    if (at < 0) {
        heap_.Append({key, face, id});
        index_[id] = heap_.count - 1;
        SiftUp_(heap_.count - 1);
        return;
    }
    const float old = heap_[at].key;
    heap_[at].face = face;
    heap_[at].key = key;
    if (key < old)
        SiftUp_(at);
    else
        SiftDown_(at);
}

DuFace* HeapTriang::HeapRemove(int32_t id)
{
    if (!InHeap(id))
        return nullptr;
    const int32_t at = index_[id];
    DuFace* face = heap_[at].face;
    index_[id] = -1;
    const HeapEntry last = heap_[heap_.count - 1];
    --heap_.count;
    // The last entry fills the gap and may come from another branch, so it can be smaller than its
    // new parent: with keys -9, -3, -8, -2, -1, -7, removing -2 puts -7 under -3 and it has to
    // rise.
    if (at < heap_.count) {
        Place_(at, last);
        if (at > 0 && last.key < heap_[(at - 1) / 2].key)
            SiftUp_(at);
        else
            SiftDown_(at);
    }
    return face;
}

DuFace* HeapTriang::HeapPop()
{
    if (heap_.count == 0)
        return nullptr;
    return HeapRemove(heap_[0].id);
}

void HeapTriang::ClearHeap()
{
    // Takes whichever is less work: with 1000 index entries, 600 in the heap reset the whole
    // index, 400 only their own.
    if (heap_.count > index_.count / 2) {
        for (int32_t& i : index_)
            i = -1;
    } else {
        for (const HeapEntry& e : heap_)
            index_[e.id] = -1;
    }
    heap_.count = 0;
}

void HeapTriang::CostFace(DuFace* f)
{
    // Costs are stored negated, so 5 becomes -5 and leaves the heap before -2. A zero, negative or
    // NaN cost, or no cost function, takes the face out.
    const float cost = cost_ ? cost_(f, costData_) : 0.0f;
    if (cost > 0.0f)
        HeapInsert(-cost, f->id, f);
    else
        HeapRemove(f->id);
    f->flags &= ~observerBit_;
}

void HeapTriang::CostAll()
{
    for (DuFace* f = Faces(); f; f = f->next)
        if ((f->flags & observerBit_) && !(f->flags & RemovalFaceBit()))
            CostFace(f);
}

DuVertex* HeapTriang::RefineStep(bool reCost)
{
    DuFace* top = HeapPop();
    if (!top)
        return nullptr;
    const int32_t* candidate = Candidate(top);
    const int32_t point[2] = {candidate[0], candidate[1]};
    DuVertex* p = InsertPoint(top, point);
    // Without reCost the faces around the new vertex stay marked for CostAll.
    if (reCost)
        ForEachCornerAround_(MakeRef(Faces(), 0), [&](DuRef c) { CostFace(RefFace(c)); });
    return p;
}

}  // namespace yqk
