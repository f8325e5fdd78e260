// The triangle topology of the mesh library: vertex and face records from record pools, the lists
// of active records (newest at the head), temporary marker bits, record extension areas that
// other components reserve, and an optional attached progressive history.
#pragma once

#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/RecordPool.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace yqk {

// A vertex record; the reserved extension bytes follow it.
struct DuVertex {
    int32_t id;
    uint32_t flags;
    DuVertex* next;
};

// A face reference: a face pointer with the corner index 0..2 in its two low bits. (F, k) names
// corner k (vertex V[k]) and edge k, the edge opposite it, whose neighbour slot is N[k].
using DuRef = uintptr_t;

// A face record; the reserved extension bytes follow it.
struct DuFace {
    int32_t id;
    DuRef n[3];
    DuVertex* v[3];
    uint32_t flags;
    DuFace* next;
};

inline DuRef MakeRef(DuFace* face, int k)
{
    return reinterpret_cast<DuRef>(face) | DuRef(k);
}
inline DuFace* RefFace(DuRef ref)
{
    return reinterpret_cast<DuFace*>(ref & ~DuRef(3));
}
inline int RefIndex(DuRef ref)
{
    return int(ref & 3);
}
inline int NextCorner(int k)
{
    return k == 2 ? 0 : k + 1;
}
inline int PrevCorner(int k)
{
    return k == 0 ? 2 : k - 1;
}

// The slot that holds edge ref's link, and the link it holds.
inline DuRef& RefSlot(DuRef ref)
{
    return RefFace(ref)->n[RefIndex(ref)];
}
inline DuRef RefLink(DuRef ref)
{
    return ref ? RefSlot(ref) : 0;
}
// The vertices edge (F, k) runs from and to.
inline DuVertex* RefStart(DuRef ref)
{
    return RefFace(ref)->v[NextCorner(RefIndex(ref))];
}
inline DuVertex* RefEnd(DuRef ref)
{
    return RefFace(ref)->v[PrevCorner(RefIndex(ref))];
}

// Around the vertex at corner c (edge mode): the next corner, across the edge that ends at the
// vertex, and the previous one, across the edge that starts at it; 0 at an open side.
inline DuRef NextCornerAround(DuRef c)
{
    const DuRef twin = RefFace(c)->n[NextCorner(RefIndex(c))];
    return twin ? MakeRef(RefFace(twin), NextCorner(RefIndex(twin))) : 0;
}
inline DuRef PrevCornerAround(DuRef c)
{
    const DuRef twin = RefFace(c)->n[PrevCorner(RefIndex(c))];
    return twin ? MakeRef(RefFace(twin), PrevCorner(RefIndex(twin))) : 0;
}

// Asks the processor to fetch the neighbours and corners of the `count` faces that follow `skip`
// faces on the list from f; answers the face after them. The faces a history level adds or
// removes lie in memory order on their lists, but their neighbours do not, and a level waits
// on little else.
// A face record spans two cache lines; both are fetched.
inline void PrefetchFace(const DuFace* f)
{
    __builtin_prefetch(f);
    __builtin_prefetch(reinterpret_cast<const char*>(f) + sizeof(DuFace) - 1);
}
inline const DuFace* PrefetchFacesAround(const DuFace* f, int skip, int count)
{
    for (int i = 0; i < skip && f; ++i)
        f = f->next;
    for (int i = 0; i < count && f; ++i, f = f->next) {
        for (const DuRef r : f->n)
            if (r)
                PrefetchFace(RefFace(r));
        for (const DuVertex* x : f->v)
            if (x)
                __builtin_prefetch(x);
    }
    return f;
}

// Face and vertex flags.
constexpr uint32_t kFaceObserverBits = 0xFF;
constexpr uint32_t kFaceVirtual = 0x100;
constexpr uint32_t kFaceMarked = 0x200;
constexpr uint32_t kVertexVirtual = 0x1;
constexpr uint32_t kVertexGrid = 0x4;

// The lowest run of n clear bits in *mask, scanning at most 32 - n starting positions from bit 0;
// sets and answers them, or 0 when n is 32 or more or no run is free.
uint32_t AllocFlagBits(uint32_t* mask, int n);
inline void FreeFlagBits(uint32_t* mask, uint32_t bits)
{
    *mask &= ~bits;
}

class DuTriang {
public:
    static constexpr int32_t kDefaultFacesPerBlock = 128;
    static constexpr int32_t kDefaultVerticesPerBlock = 64;

    // An extra of -1 leaves that pool for CreatePools; otherwise the pool is made now with
    // blockSize vertices or twice that many faces per block.
    DuTriang(int32_t vertexExtra, int32_t faceExtra, int32_t blockSize);
    DuTriang(const DuTriang&) = delete;
    DuTriang& operator=(const DuTriang&) = delete;
    virtual ~DuTriang();

    // Two faces (flags 0xFF, id -1) and a vertex (flags 0, the given id); B then A go on the face
    // list (A at the head), the vertex on the vertex list.
    virtual void CreateSplitRecords(const int32_t point[2], int32_t vertexId, DuFace*& a, DuFace*& b, DuVertex*& v);
    // Pushes every given record on its list; the cursor becomes the face list head.
    virtual void RelinkRecords(const DynArray<DuFace*>& faces, const DynArray<DuVertex*>& vertices);
    virtual void CreatePools();
    virtual int Hook(void*, void*) { return 0; }

    // ---- extension areas: only before the pools exist; answer the offset inside the record.
    int32_t ReserveFaceBytes(int32_t n);
    int32_t ReserveVertexBytes(int32_t n);
    bool PoolsExist() const { return facePool_.ptr && vertexPool_.ptr; }
    int32_t FaceRecordSize() const { return faceSize_; }
    int32_t VertexRecordSize() const { return vertexSize_; }

    // ---- records
    DuVertex* NewVertex(uint32_t flags, int32_t id);
    DuFace* NewFace(uint32_t flags, int32_t id);
    DuVertex* AddVertex(uint32_t flags, int32_t id);
    DuFace* AddFace(uint32_t flags, int32_t id);
    void FreeVertex(DuVertex* v);
    void FreeFace(DuFace* f);

    int32_t VertexCount() const { return vertexCount_; }
    int32_t FaceCount() const { return faceCount_; }
    DuVertex* Vertices() const { return vertexHead_; }
    DuFace* Faces() const { return faceHead_; }
    DuFace* Cursor() const { return cursor_; }
    int32_t MaxVertexIdPlusOne() const;
    // Pushes a record on the head of its list; pops the head (the caller checks which it is).
    void PushFace(DuFace* f) { PushFace_(f); }
    void PushVertex(DuVertex* v) { PushVertex_(v); }
    void PopFace()
    {
        faceHead_ = faceHead_->next;
        --faceCount_;
    }
    void PopVertex()
    {
        vertexHead_ = vertexHead_->next;
        --vertexCount_;
    }
    // Moves the first faces and vertices of the lists to their tails, keeping their order.
    void MoveHeadsToTails(int32_t faces, int32_t vertices);
    // Replaces the vertex list (for operations that take records out of it).
    void SetVertexList(DuVertex* head, int32_t count)
    {
        vertexHead_ = head;
        vertexCount_ = count;
    }
    int32_t MaxFaceIdPlusOne() const;

    // ---- history
    void SetHistory(VirtHistory* history, bool owns);
    void DropHistory();
    // Forgets the history when it is the attached one (a history going away on its own).
    void ForgetHistory(const VirtHistory* history)
    {
        if (history_ == history) {
            history_ = nullptr;
            ownsHistory_ = false;
        }
    }
    VirtHistory* History() const { return history_; }
    bool OwnsHistory() const { return ownsHistory_; }
    // The attached history when its type is 'hist'.
    VirtHistory* GetDuHistory() const;
    // Replaces any history by a new owned progressive history of this triangulation.
    void CreateHistory();

    // ---- ids and marks
    // Gives every listed record (with all) or every real one the next value of values.
    void AssignVertexIds(const DynArray<int32_t>& values, bool all);
    void AssignFaceIds(const DynArray<int32_t>& values, bool all);
    // Clears the bits on every listed record; with alsoHidden, also on those the history holds
    // beyond its current level.
    void ClearFaceBits(uint32_t mask, bool alsoHidden);
    void ClearVertexBits(uint32_t mask, bool alsoHidden);
    void FreeFaceBits(uint32_t mask, bool clear, bool alsoHidden);
    void FreeVertexBits(uint32_t mask, bool clear, bool alsoHidden);

    // ---- removal by mark (options: kRemoveFree, kRemoveDetach, kRemoveClearMask)
    static constexpr int kRemoveFree = 1;
    static constexpr int kRemoveDetach = 2;
    static constexpr int kRemoveClearMask = 4;
    // Takes every listed record carrying a bit of mask out of its list; answers the removed records
    // as a list of their own (null when they were freed).
    DuFace* RemoveFaces(uint32_t mask, int options, DynArray<DuFace*>* records, DynArray<int32_t>* ids);
    DuVertex* RemoveVertices(uint32_t mask, int options, DynArray<DuVertex*>* records, DynArray<int32_t>* ids);

    // ---- local edits on references
    void Flip(DuRef a);
    void Unflip(DuRef a);
    // Flip and Unflip that keep a non-empty vertex-to-corner map: the two vertices at the faces'
    // corners next(b) and next(d) (prev(b) and prev(d) for the unflip) get their references.
    void FlipKeepMap(DuRef a);
    void UnflipKeepMap(DuRef a);
    bool FlipAllowed(DuRef a) const;
    bool TwinsConsistent(DuRef a) const;
    // Turns T = (t0, t1, t2) into T = (p, t1, t2), A = (p, t0, t1), B = (p, t2, t0) with all links;
    // with a vertex-to-corner map, t0 gets (A, 1) and p gets (A, 0).
    void SplitFaceKeepMap(DuFace* t, DuFace* a, DuFace* b, DuVertex* p);
    // Makes a and b twins when they lie on different faces; answers 1 then, else 0.
    int LinkEdges(DuRef a, DuRef b);
    // Renumbers a's face so that a's corner becomes corner 0; answers the face.
    DuFace* RotateCorners(DuRef a);

    // Builds the neighbour links of the listed faces (options: kConnectDirected,
    // kConnectRemoveDegenerate) and turns them into vertex rings; answers the number of fans joined
    // into another fan's ring.
    static constexpr int kConnectDirected = 1;
    static constexpr int kConnectRemoveDegenerate = 2;
    int32_t ConnectFaces(int options);

    // ---- modes and masks
    bool RingMode() const { return (mode_ & 1) != 0; }
    void SetMode(bool edgeMode) { mode_ = edgeMode ? mode_ & ~1u : mode_ | 1u; }
    // Whether the triangulation is known to hold no deleted records (copies then need not test
    // each one).
    bool HoldsNoDeleted() const { return (mode_ & 2) != 0; }
    void SetHoldsNoDeleted(bool on) { mode_ = on ? mode_ | 2u : mode_ & ~2u; }
    uint32_t* FaceTempMask() { return &faceTempMask_; }
    uint32_t* VertexTempMask() { return &vertexTempMask_; }
    uint32_t* ObserverMask() { return &observerMask_; }
    DynArray<DuRef>& VertexCornerMap() { return cornerMap_; }

protected:
    void PushFace_(DuFace* f);
    void PushVertex_(DuVertex* v);

    uint32_t faceTempMask_ = 0xF0000FFFu;
    uint32_t vertexTempMask_ = 0xF000000Fu;
    uint32_t observerMask_ = 0xFFFFFF00u;
    uint32_t mode_ = 0;
    Holder<RecordPool> facePool_;
    Holder<RecordPool> vertexPool_;
    int32_t faceSize_;
    int32_t vertexSize_;
    int32_t facesPerBlock_ = kDefaultFacesPerBlock;
    int32_t verticesPerBlock_ = kDefaultVerticesPerBlock;
    VirtHistory* history_ = nullptr;
    bool ownsHistory_ = false;
    DynArray<DuRef> cornerMap_;
    DuFace* cursor_ = nullptr;
    int32_t vertexCount_ = 0;
    DuVertex* vertexHead_ = nullptr;
    int32_t faceCount_ = 0;
    DuFace* faceHead_ = nullptr;
    int (*flipPredicate_)(DuRef, void*) = nullptr;
    void* flipPredicateData_ = nullptr;
};

// Temporary bits reserved for the time of one operation; the Clr forms clear them from every
// listed record before they return them.
class TempFaceFlag {
public:
    TempFaceFlag(DuTriang& triang, int n) : triang_(triang), mask_(AllocFlagBits(triang.FaceTempMask(), n)) {}
    TempFaceFlag(const TempFaceFlag&) = delete;
    TempFaceFlag& operator=(const TempFaceFlag&) = delete;
    virtual ~TempFaceFlag() { FreeFlagBits(triang_.FaceTempMask(), mask_); }
    uint32_t Mask() const { return mask_; }

protected:
    DuTriang& triang_;
    uint32_t mask_;
};

// A group of four adjacent face-flag bits and one further face-flag mask, held together and given
// back together.
class FaceFlagGroups {
public:
    FaceFlagGroups(DuTriang& triang, int furtherBits)
        : triang_(&triang), group_(AllocFlagBits(triang.FaceTempMask(), 4)),
          further_(AllocFlagBits(triang.FaceTempMask(), furtherBits))
    {
        while (group_ && !((group_ >> shift_) & 1u))
            ++shift_;
    }
    FaceFlagGroups(const FaceFlagGroups&) = delete;
    FaceFlagGroups& operator=(const FaceFlagGroups&) = delete;
    ~FaceFlagGroups() { ReleaseFaceFlagGroups(); }

    // Gives both back to the triangulation, clearing them on every face, the history's too.
    void ReleaseFaceFlagGroups()
    {
        if (!triang_)
            return;
        triang_->FreeFaceBits(group_ | further_, true, true);
        triang_ = nullptr;
        group_ = further_ = 0;
    }
    // The group's value of a face's flags (0..15) and the mask of the group at its shift.
    uint32_t Group(uint32_t flags) const { return (flags & group_) >> shift_; }
    int Shift() const { return shift_; }
    uint32_t GroupMask() const { return group_; }
    uint32_t FurtherMask() const { return further_; }

private:
    DuTriang* triang_;
    uint32_t group_;
    uint32_t further_;
    int shift_ = 0;
};

class ClrTempFaceFlag : public TempFaceFlag {
public:
    using TempFaceFlag::TempFaceFlag;
    ~ClrTempFaceFlag() override { triang_.ClearFaceBits(mask_, false); }
};

class TempVertFlag {
public:
    TempVertFlag(DuTriang& triang, int n) : triang_(triang), mask_(AllocFlagBits(triang.VertexTempMask(), n)) {}
    TempVertFlag(const TempVertFlag&) = delete;
    TempVertFlag& operator=(const TempVertFlag&) = delete;
    virtual ~TempVertFlag() { FreeFlagBits(triang_.VertexTempMask(), mask_); }
    uint32_t Mask() const { return mask_; }

protected:
    DuTriang& triang_;
    uint32_t mask_;
};

class ClrTempVertFlag : public TempVertFlag {
public:
    using TempVertFlag::TempVertFlag;
    ~ClrTempVertFlag() override { triang_.ClearVertexBits(mask_, false); }
};

// Appends to destination a copy of every listed vertex and face of source, with the same ids and
// list order, temporary bits dropped and links translated; extensions are not copied. The tables
// receive, by list position, the destination faces, the source faces, the destination vertices
// and the source vertices. A null source empties them.
void CopyTriang(const DuTriang* source, DuTriang& destination, DynArray<DuFace*>* destinationFaces,
                DynArray<DuFace*>* sourceFaces, DynArray<DuVertex*>* destinationVertices,
                DynArray<DuVertex*>* sourceVertices);

// The extension area at offset inside a record.
template <class T, class Record>
T* RecordArea(Record* record, int32_t offset)
{
    using Byte = std::conditional_t<std::is_const_v<Record>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(record) + offset);
}

}  // namespace yqk
