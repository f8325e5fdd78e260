#include "quarn/scene/3dInstance.h"

const SBoundingBox& C3dInstance::LocalBounds()
{
    return master_ ? master_->LocalBounds() : C3dObject::LocalBounds();
}

void C3dInstance::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    if (master_)
        master_->ExtendBounds(box, m);
    else
        C3dObject::ExtendBounds(box, m);
}

bool C3dInstance::DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected)
{
    return master_ ? master_->DrawWireframe(draw, mode, fast, selected) : false;
}
