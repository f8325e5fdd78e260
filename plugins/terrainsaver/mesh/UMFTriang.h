// Binds a triangulation and its compressed-model history to the compressed writer while a mesh is
// written: vertex and face tables by the writer's own indices, one first reference per vertex
// (the reference of its ring whose face has the largest index, once settled), and the indices the
// records had before, given back when the writer is done.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

class DuTrans;
class UMFHistory;

// Gives a mesh object with a progressive history the compressed model in ring mode, standing at
// its finest level; an object without history is put in ring mode alone. An object already in
// ring mode or with a compressed-model history is left as it is; another kind of history is
// reported and left too.
void ConvertToUMF(DuTrans* object);

class UMFTriang {
public:
    UMFTriang() = default;
    UMFTriang(const UMFTriang&) = delete;
    UMFTriang& operator=(const UMFTriang&) = delete;
    ~UMFTriang();

    // Binds triang and its compressed-model history; a triangulation with another kind of history
    // binds nothing and keeps that history untouched.
    void Attach(DuTriang* triang, bool owned);
    // Gives the triangulation a new attached, owned history.
    void CreateUMFHistory();

    void AssignVertexIndex(DuVertex* v);
    void AssignFaceIndex(DuFace* f);
    void SetFirst(DuVertex* v, DuRef r);
    // Every corner's vertex gets the edge of its face that starts at it.
    void SetFaceFirsts(DuFace* f);
    DuRef GetFirst(DuVertex* v);
    // GetFirst, the size of v's ring and the number of next-around steps from the first
    // reference to `to`, in one walk of the ring; a ring without `to`, or none, raises the
    // reader error.
    DuRef GetFirst(DuVertex* v, DuRef to, int32_t& ring, int32_t& steps);
    // Stores r, a reference of v's ring, to be settled on the canonical one when next asked.
    void SetStaleFirst(DuVertex* v, DuRef r);
    // Asks the processor to fetch v's first reference ahead of its use (v itself is read).
    void PrefetchFirst(const DuVertex* v) const
    {
        if (v->id >= 0 && v->id < firsts_.count)
            __builtin_prefetch(&firsts_[v->id]);
    }
    // And the face of v's first reference, once that has been fetched.
    void PrefetchFirstFace(const DuVertex* v) const
    {
        if (v->id >= 0 && v->id < firsts_.count && firsts_[v->id])
            PrefetchFace(RefFace(firsts_[v->id]));
    }
    // Takes r out of its origin's ring; answers the reference before it.
    DuRef TakeOut(DuRef r);
    // The canonical first reference of every listed vertex, from the listed faces.
    void ResetFirsts();
    void RestoreIndices();
    // Prepares a triangulation of plain faces for the compressed model: drops records of negative
    // id, links every edge to the first one running the other way, joins each vertex's fans into
    // one ring, fills the tables by the records' own indices with a first reference per vertex
    // and removes the vertices no face uses.
    void MakeTriangUMF();

    DuTriang* Triang() const { return triang_; }
    UMFHistory* History() const { return history_; }
    bool HasTriang() const { return hasTriang; }
    const DynArray<DuVertex*>& VertexTable() const { return vertices_; }
    const DynArray<DuFace*>& FaceTable() const { return faces_; }
    // The index a vertex had before the writer numbered it (its own index when it has none).
    int32_t SavedVertexId(const DuVertex* v) const
    {
        return v->id >= 0 && v->id < savedVertexIds_.count && vertices_.count > v->id && vertices_[v->id] == v
                   ? savedVertexIds_[v->id]
                   : v->id;
    }

private:
    bool Stale_(const DuVertex* v) const { return (v->flags & tempFlag) != 0; }
    DuRef& First_(const DuVertex* v);
    void ReleaseStaleBit_();

    DuTriang* triang_ = nullptr;
    bool ownsTriang = false;
    UMFHistory* history_ = nullptr;
    bool hasTriang = false;
    DynArray<DuVertex*> vertices_;
    DynArray<DuFace*> faces_;
    DynArray<DuRef> firsts_;
    uint32_t tempFlag = 0;  // temporary vertex bit allocated at Attach: a stale first reference
    bool restoreIndices_ = false;
    DynArray<int32_t> savedVertexIds_;
    DynArray<int32_t> savedFaceIds_;
    DynArray<DuRef> ringWalk_;  // the references of the ring last walked, in ring order
};

}  // namespace yqk
