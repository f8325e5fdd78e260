#pragma once
// Rays for the primitive shapes' tests: from an origin along a direction, over the whole line
// ahead unless the test narrows the range.

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderStatistics.h"

class ShapeRayTest : public PooledTest {
protected:
    SRay MakeRay(const C3dVector& origin, const C3dVector& direction, uint32_t id = 1)
    {
        SRay ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.nearLimit = 0.0;
        ray.farLimit = 1e9;
        ray.nearestLimit = 1e9;
        ray.id = id;
        ray.serial = 1;
        ray.statistics = &stats_;
        return ray;
    }

    SRayStatistics stats_;
};
