#include "quarn/scene/SurfaceSample.h"

#include "quarn/scene/FloorServices.h"

void SSurfaceSample::InitFromMaterial(const C3dMaterial& material)
{
    if (const auto fill = SceneFloorServices().fillSampleFromMaterial)
        fill(*this, material);
}
