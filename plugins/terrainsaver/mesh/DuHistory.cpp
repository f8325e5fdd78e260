/*
 * Moves a triangulation between its coarsest and finest levels by replaying or undoing recorded
 * vertex splits. Each record names a face and a corner, and its flips come from one bit stream
 * whose read position moves together with the level, so the two must change as a pair. Going finer
 * puts the record's two faces and its vertex at the list heads and flips edges around the vertex;
 * going coarser runs the same steps backwards, which works only in last-in, first-out order. Faces
 * and vertices of unapplied levels are off the mesh lists and are freed when those levels are
 * discarded.
 */
#include "plugins/terrainsaver/mesh/DuHistory.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <climits>

namespace yqk {

namespace {

void SetLink_(DuRef ref, DuRef value)
{
    // A null reference is an edge without a neighbour, so there is no back link to set.
    if (ref)
        RefSlot(ref) = value;
}

[[noreturn]] void IllegalFlips_()
{
    throw ErrorX("fliploop", "illegal flip sequence");
}

[[noreturn]] void BrokenRecord_()
{
    throw ErrorX("history", "broken split record");
}

}  // namespace

void DuTriang::CreateHistory()
{
    // The constructor gets attach = false because SetHistory does the attaching here, with the
    // triangulation as owner.
    SetHistory(new DuHistory(this, false, false), true);
}

DuHistory::DuHistory(DuTriang* triang, bool attach, bool owns) : triang_(triang)
{
    bits_.InitBits(64);
    // Flip runs start at bit 1; bit 0 stops the backward scan for one bits in Undo_.
    bits_.position = bits_.end = 1;  // the leading 0 bit
    if (attach && triang_)
        triang_->SetHistory(this, owns);
}

DuHistory::~DuHistory()
{
    // Must run while triang_ is still set: the unapplied faces and vertices are freed through it.
    // Those of applied levels are on the mesh's lists and stay with it.
    DiscardFinerLevels();
    if (spotDepth_ != 0)
        STR() << "history: unbalanced calls to LastSpotOn()/LastSpotOff()" << endl;
    delete curve_;
    if (triang_)
        triang_->ForgetHistory(this);
}

// ===================================================================== counts

void DuHistory::GetFaceRange(int& min, int& cur, int& max)
{
    min = GetMinFaces();
    cur = GetFaceCount();
    max = GetMaxFaces();
}

void DuHistory::GetVertexRange(int& min, int& cur, int& max)
{
    min = GetMinVertices();
    cur = GetVertexCount();
    max = GetMaxVertices();
}

void DuHistory::GetLevelRange(int& min, int& cur, int& max)
{
    min = 0;
    cur = level_;
    max = records_.count;
}

int DuHistory::SetFaceCount(int n)
{
    // A level is worth two faces, so the difference is halved and rounded towards no move. From
    // 100 faces, n = 103 applies one record and gives 102, while n = 97 undoes one and gives 98.
    // The subtraction is done in 64 bits because n may be hugely negative.
    const int faces = Faces_();
    if (n > faces)
        Refine_(int((int64_t(n) - faces) / 2));
    else if (n < faces)
        Coarsen_(int((int64_t(faces) - n) / 2));
    return Faces_();
}

int DuHistory::SetVertexCount(int n)
{
    // One vertex per level, so the difference is the number of steps. With 10 vertices and n =
    // INT_MIN it is 2147483658, which does not fit an int and is cut to INT_MAX; Coarsen_ stops at
    // level 0 anyway.
    const int vertices = Vertices_();
    if (n > vertices)
        Refine_(int(int64_t(n) - vertices > INT_MAX ? INT_MAX : int64_t(n) - vertices));
    else if (n < vertices)
        Coarsen_(int(int64_t(vertices) - n > INT_MAX ? INT_MAX : int64_t(vertices) - n));
    return Vertices_();
}

int DuHistory::SetLevel(int n)
{
    // An n outside 0 to the record count ends at the nearer limit, because both loops stop there;
    // the answer is the level reached.
    if (n > level_)
        Refine_(int(int64_t(n) - level_ > INT_MAX ? INT_MAX : int64_t(n) - level_));
    else if (n < level_)
        Coarsen_(int(int64_t(level_) - n > INT_MAX ? INT_MAX : int64_t(level_) - n));
    return level_;
}

void DuHistory::Refine_(int m)
{
    for (int i = 0; i < m && level_ < records_.count; ++i)
        Apply_(false);
}

void DuHistory::Coarsen_(int m)
{
    for (int i = 0; i < m && level_ > 0; ++i)
        Undo_();
}

void DuHistory::RefineVerified(int m)
{
    // When Apply_ throws, the records applied before it stay applied, so level_ tells how far the
    // replay came.
    for (int i = 0; i < m && level_ < records_.count; ++i)
        Apply_(true);
}

// ===================================================================== splits

void DuHistory::ResplitKeepMap(DuFace* f, int k)
{
    // Puts F and G back between Q, the neighbour across F's next corner, and the surroundings. The
    // two faces kept their corners and links while they were off the mesh, so nothing else has to
    // be stored; those links fit only if the mesh is exactly as it was right after the collapse.
    const DuRef fq = f->n[NextCorner(k)];
    const DuRef fg = f->n[PrevCorner(k)];
    if (!fq || !fg)
        BrokenRecord_();
    DuFace* q = RefFace(fq);
    const int qi = RefIndex(fq);
    DuFace* g = RefFace(fg);
    const int gi = RefIndex(fg);
    // Q gives up the vertex at F's next corner for the record's vertex, which now has just F, G
    // and Q around it. The flips that follow bring in further faces.
    q->v[NextCorner(qi)] = f->v[k];
    q->n[qi] = MakeRef(f, NextCorner(k));
    q->n[PrevCorner(qi)] = MakeRef(g, NextCorner(gi));
    SetLink_(f->n[k], MakeRef(f, k));
    SetLink_(g->n[PrevCorner(gi)], MakeRef(g, PrevCorner(gi)));
    f->flags |= kFaceObserverBits;
    // The record's vertex and the vertex at its next corner take their corners of f in a
    // non-empty vertex-to-corner map.
    DynArray<DuRef>& map = triang_->VertexCornerMap();
    for (const int c : {k, NextCorner(k)})
        if (const DuVertex* v = f->v[c]; v && v->id >= 0 && v->id < map.count)
            map[v->id] = MakeRef(f, c);
}

void DuHistory::CollapseKeepMap(DuFace* f, int k)
{
    // The reverse of ResplitKeepMap. It expects the flips to be undone already, so that Q is the
    // one remaining face besides F and G that uses the record's vertex and the one whose corner
    // needs rewriting.
    const DuRef fq = f->n[NextCorner(k)];
    const DuRef fg = f->n[PrevCorner(k)];
    if (!fq || !fg)
        BrokenRecord_();
    DuFace* q = RefFace(fq);
    const int qi = RefIndex(fq);
    DuFace* g = RefFace(fg);
    const int gi = RefIndex(fg);
    const DuRef far = f->n[k];
    const DuRef farOfG = g->n[PrevCorner(gi)];
    q->v[NextCorner(qi)] = f->v[NextCorner(k)];
    // Q takes over the outer neighbours of F and G, so both faces drop out of the adjacency while
    // still holding their own links for the next split.
    q->n[qi] = far;
    SetLink_(far, MakeRef(q, qi));
    q->n[PrevCorner(qi)] = farOfG;
    SetLink_(farOfG, MakeRef(q, PrevCorner(qi)));
    q->flags |= kFaceObserverBits;
    // The surviving face's three vertices take its corners in a non-empty vertex-to-corner map.
    DynArray<DuRef>& map = triang_->VertexCornerMap();
    for (int c = 0; c < 3; ++c)
        if (const DuVertex* v = q->v[c]; v && v->id >= 0 && v->id < map.count)
            map[v->id] = MakeRef(q, c);
    Spot_(MakeRef(q, qi));
}

void DuHistory::PrefetchRecord_(int32_t at) const
{
    // Callers pass an index two records beyond the one they work on without checking it, so near
    // either end of the list it falls outside and is ignored.
    if (at < 0 || at >= records_.count)
        return;
    PrefetchFacesAround(RefFace(records_[at]), 0, 2);
}

void DuHistory::Apply_(bool verified)
{
    PrefetchRecord_(level_ + 2);
    const DuRef r = records_[level_];
    DuFace* f = RefFace(r);
    const int k = RefIndex(r);
    current_ = r;
    if (spotDepth_ > 0)
        lastSpots_.count = 0;
    // G follows F on the face list for as long as the record exists.
    DuFace* g = f->next;
    if (!g || RefFace(f->n[PrevCorner(k)]) != g)
        BrokenRecord_();
    const int32_t bitStart = bits_.position;
    // G goes in first so that F becomes the list head with G right behind it. Undo_ checks for
    // this order, and CopyTriangWithHistory derives face positions from it.
    triang_->PushFace(g);
    triang_->PushFace(f);
    triang_->PushVertex(f->v[k]);
    ++level_;
    ResplitKeepMap(f, k);

    std::vector<DuRef> flipped;
    // Restores the state before this record: flips, links, list heads, level and bit position. It
    // then throws, so control does not return to the walk.
    auto giveUp = [&]() {
        // Last flip first, since each one was made on the result of those before it. A flip made
        // at a corner is undone from the next corner of the same face.
        for (size_t i = flipped.size(); i-- > 0;)
            triang_->UnflipKeepMap(MakeRef(RefFace(flipped[i]), NextCorner(RefIndex(flipped[i]))));
        CollapseKeepMap(f, k);
        triang_->PopVertex();
        triang_->PopFace();
        triang_->PopFace();
        --level_;
        bits_.position = bitStart;
        IllegalFlips_();
    };
    // Every corner of the walk costs at least its 0 bit, so the walk ends within the bits.
    const int64_t maxSteps = int64_t(bits_.end) - bitStart + 1;
    DuRef c = r;
    for (int64_t step = 0;; ++step) {
        if (step > maxSteps)
            verified ? giveUp() : BrokenRecord_();
        RefFace(c)->flags |= kFaceObserverBits;
        for (;;) {
            // Running out of bits closes the face's run in a plain replay, while a verified one
            // gives up.
            if (bits_.position >= bits_.end) {
                if (verified)
                    giveUp();
                break;
            }
            if (!ReadBitAt_(bits_.position++))
                break;
            // The neighbour is tested first: an edge without one has no second face to flip with.
            if (verified && (!RefFace(c)->n[RefIndex(c)] || !triang_->FlipAllowed(c)))
                giveUp();
            triang_->FlipKeepMap(c);
            if (verified)
                flipped.push_back(c);
        }
        Spot_(c);
        c = NextCornerAround(c);
        // A null corner means the fan of faces is open. The walk has to come back to its start, so
        // a record's vertex must be an interior one.
        if (!c)
            verified ? giveUp() : BrokenRecord_();
        if (c == r)
            break;
    }
    // A verified replay replaces the corners noted during the walk with one pass around the
    // finished fan, starting at the record's corner.
    if (verified && spotDepth_ > 0) {
        lastSpots_.count = 0;
        DuRef around = r;
        do {
            lastSpots_.Append(around);
            around = NextCornerAround(around);
        } while (around && around != r);
    }
    // Called last, so observers find the mesh, the level and CurrentRecord() already in agreement.
    CallObservers(splitObservers_, this);
}

void DuHistory::Undo_()
{
    PrefetchRecord_(level_ - 3);
    --level_;
    const DuRef r = records_[level_];
    DuFace* f = RefFace(r);
    const int k = RefIndex(r);
    current_ = r;
    if (spotDepth_ > 0)
        lastSpots_.count = 0;
    DuVertex* v = f->v[k];

    // Backwards around the vertex from the last face of the forward walk: each face's 0 bit, then
    // its flips, undone in reverse.
    DuRef c = PrevCornerAround(r);
    // Every face of the walk consumes at least its 0 bit, and the leading 0 bit is never read.
    while (c) {
        if (bits_.position < 2)
            BrokenRecord_();
        // Reads the runs from their ends. For flip counts 2, 0, 1 the bits from 1 on are 1 1 0 0 1
        // 0 and the position is 7: the first pass steps to 6 and finds one flip, the next steps to
        // 4 and finds none, the last steps to 3 and finds two, ending at 1.
        --bits_.position;  // the face's 0 bit
        int flips = 0;
        while (bits_.position > 0 && ReadBitAt_(bits_.position - 1)) {
            --bits_.position;
            ++flips;
        }
        for (int i = 0; i < flips; ++i) {
            triang_->UnflipKeepMap(MakeRef(RefFace(c), NextCorner(RefIndex(c))));
            Spot_(c);
        }
        // The record's own face was first in the forward walk, so it is the last one here and its
        // flips are undone before the loop ends.
        if (c == r)
            break;
        c = PrevCornerAround(c);
    }
    // With its flips undone, the split's two faces meet again; they and the vertex are the heads.
    if (!c || triang_->Faces() != f || !f->next || RefFace(f->n[PrevCorner(k)]) != f->next ||
        triang_->Vertices() != v)
        BrokenRecord_();
    CollapseKeepMap(f, k);
    triang_->PopFace();
    triang_->PopFace();
    triang_->PopVertex();
    CallObservers(collapseObservers_, this);
}

// ===================================================================== recording and trimming

void DuHistory::WriteBitAt_(int32_t& at, bool one)
{
    // Doubles the capacity, for example from 64 to 128 bits, up to kMaxBits; the product is formed
    // in 64 bits so that it cannot overflow. If the limit leaves no room for the bit, it throws.
    if (at >= bits_.capacity) {
        const int64_t doubled = int64_t(bits_.capacity) * 2;
        bits_.ResizeBits(int32_t(doubled > kMaxBits ? kMaxBits : doubled));
        if (at >= bits_.capacity)
            throw MemErrorX("unknown", "realloc failed", INT32_MAX);
    }
    StoreBits(bits_.data, at++, one ? 1u : 0u, 1);
}

void DuHistory::AppendFlipRun(int ones)
{
    // Works on a local position and moves bits_.end only after the closing 0, so a failed growth
    // leaves the held runs as they were. The read position stays put because the split is not
    // applied.
    int32_t at = bits_.end;
    for (int i = 0; i < ones; ++i)
        WriteBitAt_(at, true);
    WriteBitAt_(at, false);
    bits_.end = at;
}

void DuHistory::Record(DuRef record, const std::vector<int>& flipsPerFace)
{
    // The bits are written at the read position, which lies behind the last run only at the finest
    // level. The caller has already made the split in the mesh, so the level is raised without
    // applying anything.
    SetLevel(GetMaxLevel());
    records_.Append(record);
    ++level_;
    // Counts 2, 0, 1 are written as 1 1 0, 0 and 1 0, which moves the position from 1 to 7 in a
    // new history.
    for (int flips : flipsPerFace) {
        for (int i = 0; i < flips; ++i)
            WriteBit_(true);
        WriteBit_(false);
    }
    bits_.end = bits_.position;
}

void DuHistory::DiscardFinerLevels()
{
    while (records_.count > level_) {
        const DuRef r = records_[records_.count - 1];
        DuFace* f = RefFace(r);
        const int k = RefIndex(r);
        if (triang_) {
            // G is reachable only through F, and so is the vertex, so F has to be freed last.
            DuFace* g = f->next;
            triang_->FreeVertex(f->v[k]);
            triang_->FreeFace(g);
            triang_->FreeFace(f);
        }
        --records_.count;
    }
    // The read position is the end of the applied runs, so this cuts off the runs of the dropped
    // records.
    bits_.end = bits_.position;
}

void DuHistory::DiscardCoarserLevels()
{
    if (bits_.position < 2)
        return;
    // Keeps the leading 0 bit and drops the applied runs. Their faces and vertices are not freed:
    // they become part of the mesh that is now level 0.
    bits_.EraseBits(1, bits_.position - 1);
    bits_.position = 1;
    const int32_t dropped = level_;
    memmove(records_.items, records_.items + dropped, size_t(records_.count - dropped) * sizeof(DuRef));
    records_.count -= dropped;
    level_ = 0;
}

void DuHistory::ListSplitFaces(DynArray<DuFace*>& faces)
{
    // Covers applied and unapplied records alike, with F followed by G, and appends without
    // clearing the list.
    for (DuRef r : records_) {
        DuFace* f = RefFace(r);
        faces.Append(f);
        faces.Append(f->next);
    }
}

void DuHistory::ListSplitVertices(DynArray<DuVertex*>& vertices)
{
    for (DuRef r : records_)
        vertices.Append(RefFace(r)->v[RefIndex(r)]);
}

void CallObservers(const DynArray<DuHistory::Observer>& observers, DuHistory* history)
{
    for (const DuHistory::Observer& o : observers)
        o.procedure(history, o.data);
}

QualityCurve* CopyQualityCurve(const QualityCurve& curve)
{
    auto* copy = new QualityCurve;
    copy->errors.Append(curve.errors.items, curve.errors.count);
    copy->levels.Append(curve.levels.items, curve.levels.count);
    copy->params[0] = curve.params[0];
    copy->params[1] = curve.params[1];
    return copy;
}

void StoreQualityCurve(QualityCurve*& slot, QualityCurve* curve, bool copy)
{
    // The copy is made before the old curve is deleted, so copying the curve already in the slot
    // works, and storing the same pointer again deletes nothing. A null curve empties the slot.
    QualityCurve* stored = copy && curve ? CopyQualityCurve(*curve) : curve;
    if (slot != stored)
        delete slot;
    slot = stored;
}

void DuHistory::SetQualityCurve(QualityCurve* curve, bool copy)
{
    StoreQualityCurve(curve_, curve, copy);
}

void DuHistory::AdoptState(const DynArray<DuRef>& records, const BitBuffer& bits, int32_t level)
{
    // Replaces the bookkeeping without touching the mesh, which must already stand at the given
    // level. The level is cut to the range from 0 to the record count.
    records_.count = 0;
    records_.Append(records.items, records.count);
    bits_.CopyBitsFrom(bits);
    level_ = level < 0 ? 0 : level > records_.count ? records_.count : level;
}

// ===================================================================== copies

VirtHistoryCopier* DuHistory::CreateCopier()
{
    return new DuHistoryCopier;
}

void DuHistoryCopier::CopyHistory(ClusterContext& context)
{
    DuTriang* from = context.source ? context.source->Triang() : nullptr;
    DuTriang* to = context.destination ? context.destination->Triang() : nullptr;
    if (!from || !to || !from->GetDuHistory())
        return;
    auto* history = static_cast<DuHistory*>(from->GetDuHistory());
    // Source face ids are their selection positions while the cluster is built.
    DynArray<DuRef> records;
    // All records are translated before the copy is created, so a face outside the selection
    // throws while the destination is still without a new history.
    for (DuRef r : history->Records()) {
        const int32_t position = RefFace(r)->id;
        if (position < 0 || position >= context.newFaces.count)
            BrokenRecord_();
        records.Append(MakeRef(context.newFaces[position], RefIndex(r)));
    }
    // The constructor attaches the copy with the destination as its owner, so nothing here deletes
    // it.
    auto* copy = new DuHistory(to, true, true);
    copy->AdoptState(records, history->FlipBits(), history->GetLevel());
    // The cast is only there for the parameter type: with copy = true the curve is read and
    // duplicated.
    if (const QualityCurve* curve = history->GetQualityCurve())
        copy->SetQualityCurve(const_cast<QualityCurve*>(curve), true);
}

void CopyTriangWithHistory(const DuTriang* source, DuTriang& destination, DynArray<DuFace*>* destinationFaces,
                           DynArray<DuFace*>* sourceFaces, DynArray<DuVertex*>* destinationVertices,
                           DynArray<DuVertex*>* sourceVertices)
{
    DynArray<DuFace*> faces;
    DynArray<DuFace*>* table = destinationFaces ? destinationFaces : &faces;
    CopyTriang(source, destination, table, sourceFaces, destinationVertices, sourceVertices);
    if (!source || !source->GetDuHistory())
        return;
    auto* history = static_cast<DuHistory*>(source->GetDuHistory());
    const int32_t level = history->GetLevel();
    DynArray<DuRef> records;
    for (int32_t j = 0; j < level; ++j) {
        // The i-th applied record from the end lies on the face at list position 2i.
        const int32_t position = 2 * (level - 1 - j);
        // Each split pushes its two faces to the front of the list. At level 3, record 2 lies at
        // position 0, record 1 at 2 and record 0 at 4.
        if (position >= table->count)
            BrokenRecord_();
        records.Append(MakeRef((*table)[position], RefIndex(history->Records()[j])));
    }
    auto* copy = new DuHistory(&destination, true, true);
    copy->AdoptState(records, history->FlipBits(), level);
    // Only applied records were translated, so this frees no faces; it cuts the copied bits back
    // to the runs of those records. The source's current level becomes the copy's finest.
    copy->DiscardFinerLevels();
}

}  // namespace yqk
