/*
 * Renumbers a mesh's real faces and vertices so that ids run down to 0 in list order, and moves
 * the per-vertex arrays to match. RenumberVertices first drops the unmarked real vertices, then
 * records the old id behind each new one, and RemapVertexArrays permutes the arrays from that
 * record. Virtual faces and vertices keep their ids and are not counted.
 */
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"

namespace yqk {

namespace {

constexpr uint32_t kMeshRenumberClearedBits = 0x4 | 0x200;

// Three real vertices must read 2, 1, 0 from the head of the list; virtual ones in between are
// passed over.
bool IdsCompact_(const DuTriang& triang)
{
    int32_t realVertices = 0;
    for (const DuVertex* v = triang.Vertices(); v; v = v->next)
        realVertices += (v->flags & kVertexVirtual) ? 0 : 1;
    int32_t realFaces = 0;
    for (const DuFace* f = triang.Faces(); f; f = f->next)
        realFaces += (f->flags & kFaceVirtual) ? 0 : 1;
    int32_t expected = realVertices;
    for (const DuVertex* v = triang.Vertices(); v; v = v->next)
        if (!(v->flags & kVertexVirtual) && v->id != --expected)
            return false;
    expected = realFaces;
    for (const DuFace* f = triang.Faces(); f; f = f->next)
        if (!(f->flags & kFaceVirtual) && f->id != --expected)
            return false;
    return true;
}

// With oldIds {4, 0, 2}, entry 0 takes old entry 4, entry 1 old 0 and entry 2 old 2. An array
// without storage stays absent, and an old id outside the array copies nothing.
template <class T>
void RemapArray_(DynArray<T>& array, const DynArray<int32_t>& oldIds)
{
    if (!array.items)
        return;
    DynArray<T> remapped;
    remapped.Resize(oldIds.count);
    for (int32_t i = 0; i < oldIds.count; ++i)
        if (oldIds[i] >= 0 && oldIds[i] < array.count)
            remapped[i] = array[oldIds[i]];
    array.Release();
    array.items = remapped.items;
    array.count = remapped.count;
    array.capacity = remapped.capacity;
    // The buffer now belongs to array, so the local must let go of it before it is destroyed.
    remapped.items = nullptr;
    remapped.count = remapped.capacity = 0;
}

}  // namespace

void RemapVertexArrays(DuTrans& mesh, const DynArray<int32_t>& oldIds)
{
    RemapArray_(mesh.coords, oldIds);
    RemapArray_(mesh.txtCoords, oldIds);
    RemapArray_(mesh.norms, oldIds);
    RemapArray_(mesh.vertColors, oldIds);
    if (DuTxtCoordSet* set = mesh.TxtCoordSet()) {
        RemapArray_(set->baseCoords, oldIds);
        RemapArray_(set->secondCoords, oldIds);
    }
}

void RenumberVertices(DuTrans& mesh, uint32_t mask)
{
    DuTriang* triang = mesh.Triang();
    if (!triang || (mesh.Flags() & DuTrans::kKeepIds))
        return;
    FinestLevelScope finest(triang->History());
    if (IdsCompact_(*triang))
        return;

    int32_t realFaces = 0;
    for (const DuFace* f = triang->Faces(); f; f = f->next)
        realFaces += (f->flags & kFaceVirtual) ? 0 : 1;
    for (DuFace* f = triang->Faces(); f; f = f->next)
        if (!(f->flags & kFaceVirtual))
            f->id = --realFaces;

    // Take out the vertices that do not keep a place, keeping the list order of the rest.
    int32_t removed = 0;
    int32_t kept = 0;
    int32_t realKept = 0;
    DuVertex* head = nullptr;
    DuVertex** tail = &head;
    for (DuVertex* v = triang->Vertices(); v;) {
        // Read before FreeVertex can take the record away.
        DuVertex* next = v->next;
        const bool real = !(v->flags & kVertexVirtual);
        // Virtual vertices stay whatever their flags, and a mask of 0 removes nothing.
        if (real && mask && !(v->flags & mask)) {
            triang->FreeVertex(v);
            ++removed;
        } else {
            *tail = v;
            tail = &v->next;
            ++kept;
            realKept += real ? 1 : 0;
        }
        v = next;
    }
    *tail = nullptr;
    triang->SetVertexList(head, kept);

    DynArray<int32_t> oldIds;
    oldIds.Resize(realKept);
    int32_t id = realKept;
    for (DuVertex* v = triang->Vertices(); v; v = v->next) {
        if (v->flags & kVertexVirtual)
            continue;
        // The old id has to be saved before the next line overwrites it; RemapVertexArrays reads
        // the arrays through it.
        oldIds[--id] = v->id;
        v->id = id;
        v->flags &= ~mask;
    }
    if (removed)
        STR() << "removed " << removed << " unattached verts." << endl;

    mesh.SetFlags(mesh.Flags() & ~kMeshRenumberClearedBits);
    triang->VertexCornerMap().count = 0;
    RemapVertexArrays(mesh, oldIds);
}

}  // namespace yqk
