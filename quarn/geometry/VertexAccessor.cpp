/*
 * Takes an object's vertex on construction and gives it back once, through EndAccess or else the
 * destructor. The release names the object, kind and index from the answer, which may differ from
 * those asked for.
 */
#include "quarn/geometry/VertexAccessor.h"

#include "quarn/math/3dLocation.h"
#include "quarn/scene/3dObject.h"

C3dVertexAccessor::C3dVertexAccessor(C3dObject* object, uint8_t mode, const C3dVertexID& id) : mode_(mode), id_(id)
{
    if (!object)
        return;
    C3dObject::SVertexRequest request;
    request.mode = id.kind;
    request.index = id.index;
    C3dObject::SVertexAnswer answer;
    if (object->AcquireVertex(request, answer) != 0 || !answer.valid)
        return;
    object_ = answer.object;
    state_ = 1;
    id_.kind = answer.mode;
    id_.index = answer.index;
    value_ = answer.value ? &answer.value->position : nullptr;
}

C3dVertexAccessor::~C3dVertexAccessor()
{
    EndAccess();
}

int32_t C3dVertexAccessor::EndAccess()
{
    if (state_ != 1 || !object_)
        return 0;
    C3dObject::SVertexRequest request;
    request.mode = id_.kind;
    request.index = id_.index;
    // Cleared before the release, so a second call returns 0 without releasing twice.
    state_ = 0;
    return object_->ReleaseVertex(request, mode_ != 0);
}
