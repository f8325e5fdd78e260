/*
 * Numbers the records of a bound triangulation by table position and keeps one first reference per
 * vertex under that number. Attach binds the triangulation and takes a temporary vertex bit from
 * it; the Assign methods then number records in call order, and First_ looks entries up by those
 * ids. A set bit means that the stored reference is empty or may not be the canonical one of its
 * ring; GetFirst settles this only when asked and clears the bit. MakeTriangUMF instead fills the
 * tables by the ids the records already have.
 */
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

namespace yqk {

UMFTriang::~UMFTriang()
{
    // Both the bit and the saved ids are written back into vertex and face records, so this has to
    // happen before an owned triangulation is deleted.
    ReleaseStaleBit_();
    RestoreIndices();
    if (ownsTriang)
        delete triang_;
    firsts_.Release();
}

void UMFTriang::ReleaseStaleBit_()
{
    // A tempFlag of 0 means no bit is held, so a repeated call does nothing.
    if (triang_ && tempFlag) {
        triang_->ClearVertexBits(tempFlag, true);
        FreeFlagBits(triang_->VertexTempMask(), tempFlag);
    }
    tempFlag = 0;
}

void UMFTriang::Attach(DuTriang* triang, bool owned)
{
    restoreIndices_ = true;
    VirtHistory* history = triang ? triang->History() : nullptr;
    // Returning here leaves the earlier triangulation, its history and hasTriang as they were.
    if (history && history->HistoryType() != FourCharCode("umfh"))
        return;
    history_ = static_cast<UMFHistory*>(history);
    if (triang != triang_) {
        // The bit belongs to the old triangulation's mask and must go back before triang_ changes.
        // Attaching the same triangulation again keeps its bit and ignores `owned`.
        ReleaseStaleBit_();
        if (ownsTriang && triang_)
            delete triang_;
        triang_ = triang;
        ownsTriang = owned;
        if (triang_)
            tempFlag = AllocFlagBits(triang_->VertexTempMask(), 1);
    }
    if (history_) {
        const int level = history_->GetLevel();
        history_->SetLevel(history_->GetMaxLevel());
        history_->SetLevel(level);
    }
    hasTriang = triang_ != nullptr;
}

void UMFTriang::CreateUMFHistory()
{
    if (triang_)
        history_ = new UMFHistory(triang_, true, true);
}

void UMFTriang::AssignVertexIndex(DuVertex* v)
{
    // The old id has to be saved before it is overwritten. The new one is the position the vertex
    // is about to take: with three vertices in the table, the next gets id 3.
    savedVertexIds_.Append(v->id);
    v->id = vertices_.count;
    vertices_.Append(v);
    firsts_.Append(0);
    v->flags |= tempFlag;
}

void UMFTriang::AssignFaceIndex(DuFace* f)
{
    savedFaceIds_.Append(f->id);
    f->id = faces_.count;
    faces_.Append(f);
}

DuRef& UMFTriang::First_(const DuVertex* v)
{
    if (v->id < 0 || v->id >= firsts_.count)
        RaiseCorrupt();
    return firsts_[v->id];
}

void UMFTriang::SetFirst(DuVertex* v, DuRef r)
{
    First_(v) = r;
    v->flags &= ~tempFlag;
}

void UMFTriang::SetStaleFirst(DuVertex* v, DuRef r)
{
    First_(v) = r;
    v->flags |= tempFlag;
}

void UMFTriang::SetFaceFirsts(DuFace* f)
{
    // Edge k of a face starts at corner k + 1, so the edge leaving corner 0 is edge 2. SetFirst
    // also clears the stale bit, which fits a face just numbered by AssignFaceIndex: its index is
    // larger than those given before it.
    SetFirst(f->v[0], MakeRef(f, 2));
    SetFirst(f->v[1], MakeRef(f, 0));
    SetFirst(f->v[2], MakeRef(f, 1));
}

DuRef UMFTriang::GetFirst(DuVertex* v)
{
    DuRef& first = First_(v);
    // A vertex without any reference yet has no ring to walk and answers 0.
    if (Stale_(v) && first) {
        DuRef best = first;
        DuRef r = UMFHistory::NextInRing(first);
        for (int32_t steps = 0; r != first; ++steps) {
            // Bounds the walk, since damaged links might never lead back to the start.
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            if (RefFace(r)->id > RefFace(best)->id)
                best = r;
            r = UMFHistory::NextInRing(r);
        }
        first = best;
    }
    v->flags &= ~tempFlag;
    return first;
}

DuRef UMFTriang::GetFirst(DuVertex* v, DuRef to, int32_t& ring, int32_t& steps)
{
    DuRef& first = First_(v);
    if (!first)
        RaiseCorrupt();
    // The ring from the stored reference, its canonical first reference (the one whose face has
    // the largest index, when stale) and where `to` lies.
    const bool stale = Stale_(v);
    ringWalk_.count = 0;
    int32_t best = 0, at = -1;
    int32_t bestId = RefFace(first)->id;
    DuRef r = first;
    do {
        if (ringWalk_.count >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        if (r == to)
            at = ringWalk_.count;
        if (stale && RefFace(r)->id > bestId) {
            best = ringWalk_.count;
            bestId = RefFace(r)->id;
        }
        ringWalk_.Append(r);
        r = UMFHistory::NextInRing(r);
    } while (r != first);
    if (at < 0)
        RaiseCorrupt();
    ring = ringWalk_.count;
    // Counts from the canonical reference, wrapping past the end of the walk: in a ring of 6 with
    // best at 4 and `to` at 1, the steps are 1 - 4 + 6 = 3.
    steps = at >= best ? at - best : at - best + ring;
    first = ringWalk_[best];
    v->flags &= ~tempFlag;
    return first;
}

DuRef UMFTriang::TakeOut(DuRef r)
{
    DuVertex* x = RefStart(r);
    const DuRef next = UMFHistory::NextInRing(r);
    DuRef previous = r;
    for (int32_t steps = 0; UMFHistory::NextInRing(previous) != r; ++steps) {
        if (steps >= UMFHistory::kRingLimit)
            RaiseCorrupt();
        previous = UMFHistory::NextInRing(previous);
    }
    // r was alone in its ring, so the vertex ends up with no first reference and r itself is
    // returned.
    if (next == r) {
        First_(x) = 0;
        x->flags &= ~tempFlag;
        return previous;
    }
    // The link to the next reference sits on the edge of the same face that runs into the vertex,
    // hence PrevCorner. Only the predecessor's link changes; r's own stays as it was.
    RefFace(previous)->n[PrevCorner(RefIndex(previous))] = next;
    First_(x) = previous;
    x->flags |= tempFlag;
    return previous;
}

void UMFTriang::ResetFirsts()
{
    firsts_.Resize(vertices_.count);
    for (DuRef& r : firsts_)
        r = 0;
    for (DuFace* f = triang_ ? triang_->Faces() : nullptr; f; f = f->next)
        for (int k = 0; k < 3; ++k) {
            DuRef& first = First_(f->v[k]);
            // Needs no ring links, only the face list: a vertex used by faces 3, 9 and 5 ends with
            // its edge in face 9, and one without faces keeps 0.
            if (!first || RefFace(first)->id < f->id)
                first = MakeRef(f, PrevCorner(k));
        }
    for (DuVertex* v = triang_ ? triang_->Vertices() : nullptr; v; v = v->next)
        v->flags &= ~tempFlag;
}

void UMFTriang::RestoreIndices()
{
    if (restoreIndices_) {
        // Stopping at the shorter count matters after MakeTriangUMF, which fills the tables
        // without saving ids and can leave null entries.
        for (int32_t i = 0; i < vertices_.count && i < savedVertexIds_.count; ++i)
            vertices_[i]->id = savedVertexIds_[i];
        for (int32_t i = 0; i < faces_.count && i < savedFaceIds_.count; ++i)
            faces_[i]->id = savedFaceIds_[i];
        savedVertexIds_.count = 0;
        savedFaceIds_.count = 0;
    }
    vertices_.count = 0;
    faces_.count = 0;
}

void UMFTriang::MakeTriangUMF()
{
    if (!triang_)
        return;
    DuTriang& t = *triang_;
    t.SetMode(true);
    // Ids index the tables below, so negative ones must be gone first.
    RemoveNegativeIds(t);
    for (DuFace* f = t.Faces(); f; f = f->next)
        f->n[0] = f->n[1] = f->n[2] = 0;
    const int32_t splits = t.ConnectFaces(DuTriang::kConnectDirected);

    vertices_.count = 0;
    vertices_.Resize(t.MaxVertexIdPlusOne());
    faces_.count = 0;
    faces_.Resize(t.MaxFaceIdPlusOne());
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        vertices_[v->id] = v;
    for (DuFace* f = t.Faces(); f; f = f->next)
        faces_[f->id] = f;
    firsts_.count = 0;
    firsts_.Resize(vertices_.count);
    // The first listed face wins here, whatever its index, unlike in ResetFirsts.
    for (DuFace* f = t.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k)
            if (f->v[k] && !firsts_[f->v[k]->id])
                firsts_[f->v[k]->id] = MakeRef(f, PrevCorner(k));

    int32_t bare = 0;
    {
        ClrTempVertFlag mark(t, 1);
        // Falls back on the virtual flag when no temporary bit could be had.
        const uint32_t bit = mark.Mask() ? mark.Mask() : kVertexVirtual;
        for (DuVertex* v = t.Vertices(); v; v = v->next)
            if (!firsts_[v->id]) {
                v->flags |= bit;
                // The record is about to be freed; its id stays behind as a gap, as nothing is
                // renumbered.
                vertices_[v->id] = nullptr;
                ++bare;
            }
        if (bare)
            t.RemoveVertices(bit, DuTriang::kRemoveFree, nullptr, nullptr);
    }
    if (bare)
        STR() << "UMFTriang::MakeTriangUMF: " << bare << " bare vertices removed" << endl;
    if (splits)
        STR() << "MakeTriangUMF: " << splits << " vertex splits" << endl;
    t.SetMode(false);
}

}  // namespace yqk
