// DuTriang: ids and marks, removal by mark, local edits and copies.
#include "plugins/terrainsaver/mesh/DuTriang.h"

#include "plugins/terrainsaver/mesh/TriangPrimitives.h"

#include <unordered_map>
#include <vector>

namespace yqk {

namespace {

template <class Record>
void ClearBitsOnList_(Record* head, uint32_t mask)
{
    for (Record* r = head; r; r = r->next)
        r->flags &= ~mask;
}

// Takes every record carrying mask out of the list at head; answers them as a list in reverse
// list order and how many there were.
template <class Record>
Record* UnlinkMarked_(Record*& head, uint32_t mask, int32_t& removed)
{
    Record* taken = nullptr;
    removed = 0;
    // link addresses the pointer that leads to the current record, so the head needs no special
    // case. After a removal it stays put, because it already leads to the next record. With A and
    // C marked in A, B, C, the list keeps B and the answer is C, A.
    for (Record** link = &head; *link;) {
        Record* r = *link;
        if (r->flags & mask) {
            *link = r->next;
            r->next = taken;
            taken = r;
            ++removed;
        } else {
            link = &r->next;
        }
    }
    return taken;
}

}  // namespace

// ===================================================================== ids and marks

void DuTriang::AssignVertexIds(const DynArray<int32_t>& values, bool all)
{
    int32_t i = 0;
    for (DuVertex* v = vertexHead_; v && i < values.count; v = v->next)
        if (all || !(v->flags & kVertexVirtual))
            v->id = values[i++];
}

void DuTriang::AssignFaceIds(const DynArray<int32_t>& values, bool all)
{
    int32_t i = 0;
    for (DuFace* f = faceHead_; f && i < values.count; f = f->next)
        if (all || !(f->flags & kFaceVirtual))
            f->id = values[i++];
}

void DuTriang::ClearFaceBits(uint32_t mask, bool alsoHidden)
{
    ClearBitsOnList_(faceHead_, mask);
    if (!alsoHidden || !history_)
        return;
    // The history's hidden faces come either as a linked list or, when that is null, through a
    // table whose null entries are skipped.
    if (DuFace* hidden = history_->HiddenFaceList()) {
        ClearBitsOnList_(hidden, mask);
    } else {
        DynArray<DuFace*> faces;
        history_->ListSplitFaces(faces);
        for (DuFace* f : faces)
            if (f)
                f->flags &= ~mask;
    }
}

void DuTriang::ClearVertexBits(uint32_t mask, bool alsoHidden)
{
    ClearBitsOnList_(vertexHead_, mask);
    if (!alsoHidden || !history_)
        return;
    if (DuVertex* hidden = history_->HiddenVertexList()) {
        ClearBitsOnList_(hidden, mask);
    } else {
        DynArray<DuVertex*> vertices;
        history_->ListSplitVertices(vertices);
        for (DuVertex* v : vertices)
            if (v)
                v->flags &= ~mask;
    }
}

void DuTriang::FreeFaceBits(uint32_t mask, bool clear, bool alsoHidden)
{
    // Makes the bits available to AllocFlagBits again. Without clear they stay set on the faces,
    // where the next holder of the same bits would find them.
    FreeFlagBits(&faceTempMask_, mask);
    if (clear)
        ClearFaceBits(mask, alsoHidden);
}

void DuTriang::FreeVertexBits(uint32_t mask, bool clear, bool alsoHidden)
{
    FreeFlagBits(&vertexTempMask_, mask);
    if (clear)
        ClearVertexBits(mask, alsoHidden);
}

namespace {

// Cuts off the first n records and hangs them behind the rest: A, B, C, D with n = 2 becomes C, D,
// A, B. The list counts are unaffected.
template <class Record>
void MoveHeadToTail_(Record*& head, int32_t n)
{
    if (n <= 0 || !head)
        return;
    Record* first = head;
    Record* last = head;
    for (int32_t i = 1; i < n && last->next; ++i)
        last = last->next;
    if (!last->next)
        return;  // the whole list
    head = last->next;
    last->next = nullptr;
    Record* tail = head;
    while (tail->next)
        tail = tail->next;
    tail->next = first;
}

}  // namespace

void DuTriang::MoveHeadsToTails(int32_t faces, int32_t vertices)
{
    MoveHeadToTail_(faceHead_, faces);
    MoveHeadToTail_(vertexHead_, vertices);
    cursor_ = faceHead_;
}

// ===================================================================== removal by mark

DuFace* DuTriang::RemoveFaces(uint32_t mask, int options, DynArray<DuFace*>* records, DynArray<int32_t>* ids)
{
    if (!mask)
        return nullptr;
    int32_t removed = 0;
    // The order matters: unlink, then detach, then free. Detaching follows links between removed
    // faces, so all of them must still exist until it is done.
    DuFace* taken = UnlinkMarked_(faceHead_, mask, removed);
    faceCount_ -= removed;
    // A cursor on a removed face moves to the new head, which is null when the list has become
    // empty. Its flags are readable because nothing has been freed yet.
    if (cursor_ && (cursor_->flags & mask))
        cursor_ = faceHead_;
    if (ids)
        for (DuFace* f = taken; f; f = f->next)
            ids->Append(f->id);
    if (options & kRemoveDetach) {
        for (DuFace* f = taken; f; f = f->next) {
            for (int k = 0; k < 3; ++k) {
                const DuRef self = MakeRef(f, k);
                if (!RingMode()) {
                    const DuRef twin = f->n[k];
                    // In edge mode the neighbour's slot is cleared only if it refers back to f, so
                    // a one-sided link leaves the neighbour's link to another face intact.
                    if (twin && RefFace(RefSlot(twin)) == f)
                        RefSlot(twin) = 0;
                    continue;
                }
                // Take corner (F, k) out of its vertex ring: its predecessor takes its successor.
                const DuRef successor = f->n[PrevCorner(k)];
                // Without a successor there is no ring to mend, and a corner that is its own
                // successor is alone in its ring.
                if (!successor || successor == self)
                    continue;
                DuRef walk = successor;
                // Walks on until a slot refers to self. In the ring a, b, c with a removed, the
                // slot of c changes from a to b. faceCount_ is already lowered, so adding removed
                // back bounds the walk by three corners per former face, which ends it on a ring
                // that never returns to self.
                for (int32_t guard = 0; guard <= faceCount_ * 3 + removed * 3; ++guard) {
                    DuRef& step = RefFace(walk)->n[PrevCorner(RefIndex(walk))];
                    if (step == self) {
                        step = successor;
                        break;
                    }
                    if (!step)
                        break;
                    walk = step;
                }
            }
        }
    }
    // Freeing returns early, so kRemoveClearMask has no effect and records receives nothing; ids
    // has been filled by then.
    if (options & kRemoveFree) {
        for (DuFace* f = taken; f;) {
            DuFace* next = f->next;
            FreeFace(f);
            f = next;
        }
        return nullptr;
    }
    if (options & kRemoveClearMask)
        ClearBitsOnList_(taken, mask);
    if (records)
        for (DuFace* f = taken; f; f = f->next)
            records->Append(f);
    return taken;
}

// Follows RemoveFaces, but has no detaching step: kRemoveDetach does nothing here, and faces keep
// their pointers to removed vertices. The caller must deal with those faces, above all when the
// vertices are freed.
DuVertex* DuTriang::RemoveVertices(uint32_t mask, int options, DynArray<DuVertex*>* records,
                                   DynArray<int32_t>* ids)
{
    if (!mask)
        return nullptr;
    int32_t removed = 0;
    DuVertex* taken = UnlinkMarked_(vertexHead_, mask, removed);
    vertexCount_ -= removed;
    if (ids)
        for (DuVertex* v = taken; v; v = v->next)
            ids->Append(v->id);
    if (options & kRemoveFree) {
        for (DuVertex* v = taken; v;) {
            DuVertex* next = v->next;
            FreeVertex(v);
            v = next;
        }
        return nullptr;
    }
    if (options & kRemoveClearMask)
        ClearBitsOnList_(taken, mask);
    if (records)
        for (DuVertex* v = taken; v; v = v->next)
            records->Append(v);
    return taken;
}

// ===================================================================== local edits

void DuTriang::Flip(DuRef a)
{
    FlipEdge(a, nullptr);
}

void DuTriang::Unflip(DuRef a)
{
    FlipEdgeBack(a, nullptr);
}

void DuTriang::FlipKeepMap(DuRef a)
{
    // An empty map counts as no map and is passed as null.
    FlipEdge(a, cornerMap_.count > 0 ? &cornerMap_ : nullptr);
}

void DuTriang::UnflipKeepMap(DuRef a)
{
    FlipEdgeBack(a, cornerMap_.count > 0 ? &cornerMap_ : nullptr);
}

// The insertion's faces named as this class names them: a holds the edge t0-t1, b the edge t2-t0.
void DuTriang::SplitFaceKeepMap(DuFace* t, DuFace* a, DuFace* b, DuVertex* p)
{
    InsertVertex(t, b, a, p, &cornerMap_);
}

bool DuTriang::FlipAllowed(DuRef a) const
{
    DuFace* p = RefFace(a);
    const int b = RefIndex(a);
    const DuRef c = p->n[b];
    if (!c)
        return false;
    DuFace* r = RefFace(c);
    const int d = RefIndex(c);
    // The flipped edge would join the two corners opposite the shared edge, so it would have no
    // length if they were the same vertex.
    if (p->v[b] == r->v[d])
        return false;
    // Refuses two faces that share a second edge. Testing the next edge on both sides covers both
    // remaining edges of the pair, as the faces run along a shared edge in opposite directions. An
    // open side gives a null face, which equals neither. Only links and vertex pointers are
    // compared, never coordinates.
    return RefFace(p->n[NextCorner(b)]) != r && RefFace(r->n[NextCorner(d)]) != p;
}

bool DuTriang::TwinsConsistent(DuRef a) const
{
    // An edge passes only if it has a twin that links back to it, so an open side at either tested
    // edge makes the answer false.
    auto mutual = [](DuRef e) {
        const DuRef t = RefLink(e);
        return t && RefLink(t) == e;
    };
    const DuRef g = RefLink(a);
    if (!g)
        return false;
    return mutual(MakeRef(RefFace(g), NextCorner(RefIndex(g)))) &&
           mutual(MakeRef(RefFace(a), NextCorner(RefIndex(a))));
}

int DuTriang::LinkEdges(DuRef a, DuRef b)
{
    if (!a || !b || RefFace(a) == RefFace(b))
        return 0;
    // Former neighbours of a and b are not told: their slots keep referring here until the caller
    // relinks or clears them.
    RefSlot(a) = b;
    RefSlot(b) = a;
    return 1;
}

DuFace* DuTriang::RotateCorners(DuRef a)
{
    DuFace* f = RefFace(a);
    const int k = RefIndex(a);
    if (k == 0)
        return f;
    DuVertex* v[3];
    DuRef n[3];
    // Corners and links turn together, so each link stays opposite its corner. For k = 1, (v0, v1,
    // v2) becomes (v1, v2, v0).
    for (int i = 0; i < 3; ++i) {
        v[i] = f->v[(i + k) % 3];
        n[i] = f->n[(i + k) % 3];
    }
    for (int i = 0; i < 3; ++i) {
        f->v[i] = v[i];
        f->n[i] = n[i];
    }
    // In edge mode the neighbours still name the old corner numbers, so each one that refers back
    // to f gets the new index.
    if (!RingMode())
        for (int i = 0; i < 3; ++i)
            if (n[i] && RefFace(RefSlot(n[i])) == f)
                RefSlot(n[i]) = MakeRef(f, i);
    return f;
}

// ===================================================================== copies

void CopyTriang(const DuTriang* source, DuTriang& destination, DynArray<DuFace*>* destinationFaces,
                DynArray<DuFace*>* sourceFaces, DynArray<DuVertex*>* destinationVertices,
                DynArray<DuVertex*>* sourceVertices)
{
    for (auto* table : {destinationFaces, sourceFaces})
        if (table)
            table->count = 0;
    for (auto* table : {destinationVertices, sourceVertices})
        if (table)
            table->count = 0;
    if (!source)
        return;
    std::vector<DuVertex*> vertices;
    std::vector<DuFace*> faces;
    for (DuVertex* v = source->Vertices(); v; v = v->next)
        vertices.push_back(v);
    for (DuFace* f = source->Faces(); f; f = f->next)
        faces.push_back(f);
    std::unordered_map<const DuVertex*, DuVertex*> vertexCopies;
    std::unordered_map<const DuFace*, DuFace*> faceCopies;
    std::vector<DuVertex*> newVertices(vertices.size());
    std::vector<DuFace*> newFaces(faces.size());
    // Pushed from the back, so the copies keep the source's list order.
    for (size_t i = vertices.size(); i-- > 0;) {
        // The copies go in front of what the destination already lists. The mask keeps the bits
        // that vertexTempMask_ reserves from the start and drops bits 4 to 27, which AllocFlagBits
        // hands out.
        newVertices[i] = destination.AddVertex(vertices[i]->flags & 0xF000000Fu, vertices[i]->id);
        vertexCopies[vertices[i]] = newVertices[i];
    }
    for (size_t i = faces.size(); i-- > 0;) {
        newFaces[i] = destination.AddFace(0, faces[i]->id);
        // Written after AddFace because that call sets the observer bits, which the copy must take
        // from its source instead. Bits 12 to 27 are the temporary ones dropped here.
        newFaces[i]->flags = faces[i]->flags & 0xF0000FFFu;
        faceCopies[faces[i]] = newFaces[i];
    }
    // Links need a second pass, since a face may refer to one whose copy was made later.
    for (size_t i = 0; i < faces.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const auto v = vertexCopies.find(faces[i]->v[k]);
            newFaces[i]->v[k] = v == vertexCopies.end() ? nullptr : v->second;
            const DuRef link = faces[i]->n[k];
            const auto g = link ? faceCopies.find(RefFace(link)) : faceCopies.end();
            // The corner index is carried over unchanged. A link to a face outside the source's
            // list becomes 0, as a vertex outside it became null above.
            newFaces[i]->n[k] = g == faceCopies.end() ? 0 : MakeRef(g->second, RefIndex(link));
        }
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        if (destinationFaces)
            destinationFaces->Append(newFaces[i]);
        if (sourceFaces)
            sourceFaces->Append(faces[i]);
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (destinationVertices)
            destinationVertices->Append(newVertices[i]);
        if (sourceVertices)
            sourceVertices->Append(vertices[i]);
    }
    // SetMode takes edge mode, hence the negation. The copied links keep their meaning only under
    // the source's mode. It applies to the whole destination, so faces already there must use the
    // same mode.
    destination.SetMode(!source->RingMode());
}

}  // namespace yqk
