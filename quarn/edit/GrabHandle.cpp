#include "quarn/edit/GrabHandle.h"

namespace {
uint32_t gHandleCounter = 0;
}

CGrabHandle::CGrabHandle() : serial(gHandleCounter++) {}

CTrajectoryHandle::CTrajectoryHandle(int32_t kind, int32_t index, C3dObject* object, CGrabHandleTable* owner)
    : owner(owner), kind(kind), index(index)
{
    this->object = object;
    if (kind == kPathVertex)
        pathVertex = 1;
}
