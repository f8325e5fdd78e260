/*
 * Captures a mesh's smoothing and solid mark as a plain record, puts such a record back on a mesh,
 * and keeps pairs of records so that one edit can be undone and redone. Record fills three
 * parallel lists in which one index stands for one mesh. Undo and Redo both run through ApplyAll,
 * and a flag tells which side is applied now.
 */
#include "quarn/edit/MeshAction.h"

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"

namespace {

C3dTriangleMesh* AsTriangleMesh_(C3dObject* object)
{
    return object && object->TypeCode() == FourCC("tmsh") ? static_cast<C3dTriangleMesh*>(object) : nullptr;
}

} // namespace

MeshData CurrentMeshState(C3dObject& object)
{
    MeshData state;
    state.solid = C3dObject::IsSolid(object) ? 1 : 0;
    state.valid = 1;
    // For anything but a triangle mesh the angle and smoothed fields keep their zero defaults; the
    // solid mark is still read.
    if (C3dTriangleMesh* mesh = AsTriangleMesh_(&object)) {
        state.angle = int32_t(mesh->SmoothingAngle());
        state.smoothed = mesh->IsSmoothed() ? 1 : 0;
    }
    return state;
}

int32_t ApplyMeshState(C3dObject& object, const MeshData& state)
{
    C3dTriangleMesh* mesh = AsTriangleMesh_(&object);
    if (!mesh)
        return kNoErr;
    if (state.smoothed && state.angle != 0) {
        std::vector<C3dObject*> neighbours;
        if (C3dObject* group = mesh->Parent())
            for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
                C3dObject* other = group->GetChild(i);
                if (other != mesh && AsTriangleMesh_(other) && other->IsVisible())
                    neighbours.push_back(other);
            }
        mesh->SetSmoothingAngle(state.angle);
        mesh->RecomputeFlatNormals(false);
        mesh->SmoothNormals(neighbours.empty() ? nullptr : &neighbours, false);
        mesh->SetSmoothingAll(true);
    } else {
        mesh->RecomputeFlatNormals(false);
        mesh->SetSmoothingAll(false);
    }
    // The solid mark is part of the recorded state: a change of it alone is undoable too.
    C3dObject::SetAttributeFlag(C3dObject::kSolid, mesh, state.solid != 0);
    return kNoErr;
}

bool CMeshAction::Record(C3dObject* mesh, const MeshData& newState, const MeshData& oldState)
{
    try {
        // All three lists get room before one is extended, so the push_backs below cannot run out
        // of memory and leave lists of different lengths.
        objects_.reserve(objects_.size() + 1);
        newStates_.reserve(objects_.size() + 1);
        oldStates_.reserve(objects_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    objects_.push_back(mesh);
    newStates_.push_back(newState);
    oldStates_.push_back(oldState);
    return true;
}

int32_t CMeshAction::ApplyAll(bool newStates)
{
    for (size_t i = 0; i < objects_.size(); ++i) {
        // An entry with an unusable state or an object that is no longer valid is skipped, not
        // treated as a failure.
        if (!newStates_[i].valid || !oldStates_[i].valid || !objects_[i]->IsValid())
            continue;
        if (int32_t err = ApplyMeshState(*objects_[i], newStates ? newStates_[i] : oldStates_[i]))
            return err;
    }
    return kNoErr;
}

int32_t CMeshAction::Undo()
{
    if (undone_)
        return kNoErr;
    if (int32_t err = ApplyAll(false))
        return err;
    // The flag flips after full success only, so a failed undo can be tried again from the first
    // mesh.
    undone_ = true;
    return kNoErr;
}

int32_t CMeshAction::Redo()
{
    if (!undone_)
        return kNoErr;
    if (int32_t err = ApplyAll(true))
        return err;
    undone_ = false;
    return kNoErr;
}
