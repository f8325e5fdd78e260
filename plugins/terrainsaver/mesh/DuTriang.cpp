/*
 * Creates and frees the vertex and face records of a triangulation, keeps the lists of active
 * records with their counts, and holds the attached history. Extension bytes must be reserved
 * first, because making the first record creates the missing pools and so fixes the record sizes.
 * The New methods hand out a zeroed record that is on no list, the Add methods also push it at the
 * head, and the Free methods return it to its pool.
 */
#include "plugins/terrainsaver/mesh/DuTriang.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <climits>
#include <cstring>

namespace yqk {

namespace {

// Record sizes stay multiples of a pointer, so every record of a pool block is pointer-aligned.
int32_t AlignedRecordSize_(int64_t bytes)
{
    const int64_t align = int64_t(alignof(void*));
    // Rounds up: with 8-byte pointers, 77 bytes become (77 + 7) / 8 * 8 = 80. The 64-bit sum
    // cannot overflow before the limit is tested.
    const int64_t size = (bytes + align - 1) / align * align;
    if (size > INT32_MAX / 4)
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    return int32_t(size);
}

}  // namespace

// Slides a run of n ones up from bit 0 until it meets only clear bits. With the mask at 0xF0000FFF
// and n = 4, starts 0 to 11 collide and start 12 fits, so the answer is 0xF000 and the mask
// becomes 0xF000FFFF.
uint32_t AllocFlagBits(uint32_t* mask, int n)
{
    if (n <= 0 || n >= 32)
        return 0;
    const uint32_t run = (uint32_t(1) << n) - 1;
    for (int start = 0; start < 32 - n; ++start) {
        const uint32_t bits = run << start;
        if ((*mask & bits) == 0) {
            *mask |= bits;
            return bits;
        }
    }
    return 0;
}

DuTriang::DuTriang(int32_t vertexExtra, int32_t faceExtra, int32_t blockSize)
    : faceSize_(AlignedRecordSize_(int64_t(sizeof(DuFace)) + (faceExtra > 0 ? faceExtra : 0))),
      vertexSize_(AlignedRecordSize_(int64_t(sizeof(DuVertex)) + (vertexExtra > 0 ? vertexExtra : 0)))
{
    const int32_t block = blockSize < 1 ? 1 : blockSize;
    // With an extra of -1, blockSize is ignored for that pool and its default block count stays in
    // force.
    if (vertexExtra != -1) {
        verticesPerBlock_ = block;
        vertexPool_.Reset(new RecordPool(vertexSize_, verticesPerBlock_), true);
    }
    if (faceExtra != -1) {
        facesPerBlock_ = block > INT32_MAX / 2 ? INT32_MAX : block * 2;
        facePool_.Reset(new RecordPool(faceSize_, facesPerBlock_), true);
    }
}

DuTriang::~DuTriang()
{
    DropHistory();
    // The records live in the pools, which go with the holders.
    faceHead_ = nullptr;
    vertexHead_ = nullptr;
    faceCount_ = vertexCount_ = 0;
    faceSize_ = int32_t(sizeof(DuFace));
    vertexSize_ = int32_t(sizeof(DuVertex));
}

void DuTriang::CreatePools()
{
    if (!vertexPool_.ptr)
        vertexPool_.Reset(new RecordPool(vertexSize_, verticesPerBlock_), true);
    if (!facePool_.ptr)
        facePool_.Reset(new RecordPool(faceSize_, facesPerBlock_), true);
}

int32_t DuTriang::ReserveFaceBytes(int32_t n)
{
    if (facePool_.ptr)
        throw ErrorX("DuTriang", "face pool already created");
    // The old size is the offset of the new area; it is already rounded, so the area starts
    // pointer-aligned.
    const int32_t offset = faceSize_;
    faceSize_ = AlignedRecordSize_(int64_t(faceSize_) + (n > 0 ? n : 0));
    return offset;
}

int32_t DuTriang::ReserveVertexBytes(int32_t n)
{
    if (vertexPool_.ptr)
        throw ErrorX("DuTriang", "vertex pool already created");
    const int32_t offset = vertexSize_;
    vertexSize_ = AlignedRecordSize_(int64_t(vertexSize_) + (n > 0 ? n : 0));
    return offset;
}

DuVertex* DuTriang::NewVertex(uint32_t flags, int32_t id)
{
    CreatePools();
    DuVertex* v = static_cast<DuVertex*>(vertexPool_->PoolAlloc());
    memset(static_cast<void*>(v), 0, size_t(vertexSize_));
    v->id = id;
    v->flags = flags;
    return v;
}

DuFace* DuTriang::NewFace(uint32_t flags, int32_t id)
{
    CreatePools();
    DuFace* f = static_cast<DuFace*>(facePool_->PoolAlloc());
    memset(static_cast<void*>(f), 0, size_t(faceSize_));
    f->id = id;
    // The observer bits are set whatever the caller passes; a caller that wants them clear must
    // write flags afterwards.
    f->flags = flags | kFaceObserverBits;
    return f;
}

void DuTriang::PushVertex_(DuVertex* v)
{
    v->next = vertexHead_;
    vertexHead_ = v;
    ++vertexCount_;
}

void DuTriang::PushFace_(DuFace* f)
{
    f->next = faceHead_;
    faceHead_ = f;
    ++faceCount_;
}

DuVertex* DuTriang::AddVertex(uint32_t flags, int32_t id)
{
    DuVertex* v = NewVertex(flags, id);
    PushVertex_(v);
    return v;
}

DuFace* DuTriang::AddFace(uint32_t flags, int32_t id)
{
    DuFace* f = NewFace(flags, id);
    PushFace_(f);
    return f;
}

// The record must already be off the vertex list: nothing here unlinks it or lowers the count.
void DuTriang::FreeVertex(DuVertex* v)
{
    if (v && vertexPool_.ptr)
        vertexPool_->PoolFree(v);
}

void DuTriang::FreeFace(DuFace* f)
{
    if (f && facePool_.ptr)
        facePool_->PoolFree(f);
}

void DuTriang::CreateSplitRecords(const int32_t*, int32_t vertexId, DuFace*& a, DuFace*& b, DuVertex*& v)
{
    b = AddFace(kFaceObserverBits, -1);
    a = AddFace(kFaceObserverBits, -1);
    v = AddVertex(0, vertexId);
}

void DuTriang::RelinkRecords(const DynArray<DuFace*>& faces, const DynArray<DuVertex*>& vertices)
{
    // The last record of each array ends up at the head. None may still be listed, since the push
    // overwrites next.
    for (DuFace* f : faces)
        PushFace_(f);
    for (DuVertex* v : vertices)
        PushVertex_(v);
    cursor_ = faceHead_;
}

int32_t DuTriang::MaxVertexIdPlusOne() const
{
    // Negative ids never raise the result: ids 4, -1 and 7 give 8, and an empty list gives 0. An
    // id of INT32_MAX answers itself instead of overflowing.
    int32_t top = 0;
    for (const DuVertex* v = vertexHead_; v; v = v->next)
        if (v->id >= top)
            top = v->id == INT32_MAX ? INT32_MAX : v->id + 1;
    return top;
}

int32_t DuTriang::MaxFaceIdPlusOne() const
{
    int32_t top = 0;
    for (const DuFace* f = faceHead_; f; f = f->next)
        if (f->id >= top)
            top = f->id == INT32_MAX ? INT32_MAX : f->id + 1;
    return top;
}

void DuTriang::SetHistory(VirtHistory* history, bool owns)
{
    VirtHistory* previous = history_;
    const bool owned = ownsHistory_;
    history_ = history;
    ownsHistory_ = owns;
    // Passing the attached history again changes only its ownership.
    if (owned && previous != history)
        delete previous;
}

void DuTriang::DropHistory()
{
    VirtHistory* history = history_;
    const bool owned = ownsHistory_;
    // Detached before the delete, so a ForgetHistory call during the destruction finds nothing to
    // match.
    history_ = nullptr;
    ownsHistory_ = false;
    if (owned)
        delete history;
}

VirtHistory* DuTriang::GetDuHistory() const
{
    return history_ && history_->HistoryType() == FourCharCode("hist") ? history_ : nullptr;
}

}  // namespace yqk
