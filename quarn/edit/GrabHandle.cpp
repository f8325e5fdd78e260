#include "quarn/edit/GrabHandle.h"

#include <new>

#include "quarn/scene/3dObject.h"
#include "quarn/scene/3dDraw.h"

namespace {
uint32_t gHandleCounter = 0;
}

CGrabHandle::CGrabHandle() : serial(gHandleCounter++) {}

bool CGrabHandle::HitTest(const C2iVector& p) const
{
    return p.x >= rect.left - 3 && p.x <= rect.right + 3 && p.y >= rect.top - 3 && p.y <= rect.bottom + 3;
}

CGrabHandle* CGrabHandle::CopyInto(CGrabHandle* target) const
{
    if (!target)
        target = new (std::nothrow) CGrabHandle;
    if (target) {
        target->rect = rect;
        target->notDrawn = notDrawn;
        target->disabled = disabled;
        target->hollow = hollow;
    }
    return target;
}

void CGrabHandle::Draw(SHandleDrawRecord& record)
{
    if (record.view && !notDrawn)
        record.view->FillRect(rect, record.colour);
}

void CVertexHandle::BeginDrag_(C3dDraw& view, const C3dVector& world, const C2iVector& point)
{
    C3dVector normal(0.0, 0.0, 1.0);
    if (view.camera) {
        const C34Matrix& m = view.camera->GetWorldMatrix();
        normal.Set(m.m[2][0], m.m[2][1], m.m[2][2]);
    }
    drag.Begin(&view, world, point, normal);
    dragging = 1;
}

int32_t CVertexHandle::MouseDown(C3dDraw& view, const C2iVector& point)
{
    C3dVertexAccessor access(object, 0, VertexIdentity());
    if (!access.IsValid())
        return 1;
    C3dVector world;
    object->ParentToWorld(world, *access.Value());
    BeginDrag_(view, world, point);
    return access.EndAccess();
}

int32_t CVertexHandle::Drag(const C2iVector& point)
{
    if (!dragging)
        return 1;
    drag.Track(point);
    C3dVertexAccessor access(object, 1, VertexIdentity());
    if (!access.IsValid())
        return 1;
    C3dVector p;
    object->ParentToWorld(p, *access.Value());
    p = p + drag.step;
    object->WorldToParent(*access.Value(), p);
    return access.EndAccess();
}

void CVertexHandleTable::DeleteHandles(bool removeEntries)
{
    for (uint32_t i = 0; i < Used(); ++i) {
        delete Handle(i);
        *(*this)[i] = nullptr;
    }
    if (removeEntries)
        (void)RemoveAll();
}
