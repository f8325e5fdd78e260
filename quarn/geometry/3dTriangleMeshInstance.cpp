/*
 * Owns the per-processor scratch arrays of a mesh instance and passes mesh operations on to the
 * master mesh. Each forwarding method looks the master up anew through MasterMesh, keeps no copy
 * of the pointer, and returns kErrNotFound when there is none.
 */
#include "quarn/geometry/3dTriangleMeshInstance.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/EntityCreator.h"

C3dTriangleMeshInstance::C3dTriangleMeshInstance(uint32_t processors) : C3dInstance(processors)
{
    // The count is capped at kRenderThreadSlots, so an index into these arrays must stay below the
    // smaller of the two. With one processor n is 1 and the pointers keep their null initialisers.
    const uint32_t n = processors > kRenderThreadSlots ? kRenderThreadSlots : processors;
    if (n < 2)
        return;
    // An array that cannot be allocated stays null.
    for (uint32_t*& a : scratchWords)
        a = new (std::nothrow) uint32_t[n]();
    // Each allocation stands alone, so one array may be null while the others exist.
    scratchVectors = new (std::nothrow) C3dVector[n];
    for (uint64_t*& a : scratchLongs)
        a = new (std::nothrow) uint64_t[n]();
}

C3dTriangleMeshInstance::~C3dTriangleMeshInstance()
{
    // Deleting null does nothing, so arrays that were never allocated need no test.
    for (uint32_t* a : scratchWords)
        delete[] a;
    delete[] scratchVectors;
    for (uint64_t* a : scratchLongs)
        delete[] a;
}

C3dObject* C3dTriangleMeshInstance::CreatorCallback() const { return NewValidEntity<C3dTriangleMeshInstance>(); }

C3dTriangleMesh* C3dTriangleMeshInstance::MasterMesh() const { return dynamic_cast<C3dTriangleMesh*>(master_); }

int32_t C3dTriangleMeshInstance::RecomputeFlatNormals(bool progress)
{
    C3dTriangleMesh* m = MasterMesh();
    return m ? m->RecomputeFlatNormals(progress) : kErrNotFound;
}

int32_t C3dTriangleMeshInstance::SmoothNormals(const std::vector<C3dObject*>* neighbours, bool progress)
{
    C3dTriangleMesh* m = MasterMesh();
    return m ? m->SmoothNormals(neighbours, progress) : kErrNotFound;
}

int32_t C3dTriangleMeshInstance::SetSmoothingAll(bool on)
{
    C3dTriangleMesh* m = MasterMesh();
    return m ? m->SetSmoothingAll(on) : kErrNotFound;
}

int32_t C3dTriangleMeshInstance::ProgressBegin(uint32_t total, int32_t kind)
{
    C3dTriangleMesh* m = MasterMesh();
    return m ? m->ProgressBegin(total, kind) : kErrNotFound;
}

int32_t C3dTriangleMeshInstance::ProgressStep(uint32_t index, uint32_t total)
{
    C3dTriangleMesh* m = MasterMesh();
    return m ? m->ProgressStep(index, total) : kErrNotFound;
}
