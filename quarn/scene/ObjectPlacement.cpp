// Placement queries of a scene object that the lighting and sky code use.

#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dObject.h"

C3dVector C3dObject::GetScaledExtent()
{
    const SBoundingBox box = FrameBounds();
    STransformComponents parts;
    FrameMatrix().Decompose(parts);
    return C3dVector((box.max.x - box.min.x) * parts.Scale.x, (box.max.y - box.min.y) * parts.Scale.y,
                     (box.max.z - box.min.z) * parts.Scale.z);
}
