/*
 * Works out how far a value of an object's world bounds lies from its target and hands the
 * difference to the base translation as the step.
 */
#include "quarn/edit/SnapToPosition.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dObject.h"

bool SnapToGridAdjustment(double value, double& adjustment)
{
    // The remainder has the sign of the value, hence the two branches. The caller subtracts the
    // adjustment: 3.5 leaves 1.5, gives -0.5 and lands on 4; 3 also goes to 4, and -3 to -4.
    const double r = std::fmod(value, CSnapToPosition::kGridStep);
    adjustment = 0.0;
    if (-CSnapToPosition::kGridTolerance < r && r < CSnapToPosition::kGridTolerance)
        return false;
    if (r > 0.0)
        adjustment = r < 1.0 ? r : r - 2.0;
    else
        adjustment = r > -1.0 ? r : r + 2.0;
    return true;
}

int32_t CSnapToPosition::ApplyToObject(C3dObject* object, SOrigObjInfo* entry)
{
    const SBoundingBox box = object->WorldBounds();
    const C3dVector c = GetBoxCenter(box);
    double p[3] = {c.x, c.y, c.z};
    if (mode >= kMinX && mode <= kMaxZ) {
        // Modes run in threes per axis: mode 5 is axis 1 (Y) with remainder 2, the maximum.
        const int32_t axis = mode / 3;
        const double lo[3] = {box.min.x, box.min.y, box.min.z};
        const double hi[3] = {box.max.x, box.max.y, box.max.z};
        const double value = mode % 3 == 0 ? lo[axis] : mode % 3 == 1 ? p[axis] : hi[axis];
        double a = 0.0;
        if (!SnapToGridAdjustment(value, a))
            return kNoErr;
        p[axis] -= a;
        step = C3dVector(p[0] - c.x, p[1] - c.y, p[2] - c.z);
    } else if (mode == kCentre) {
        for (double& v : p) {
            double a = 0.0;
            if (SnapToGridAdjustment(v, a))
                v -= a;
        }
        step = C3dVector(p[0] - c.x, p[1] - c.y, p[2] - c.z);
    } else if (mode == kOnGround) {
        step = C3dVector(0.0, -box.min.y, 0.0);
    } else if (mode == kAtOrigin) {
        step = C3dVector(-c.x, -c.y, -c.z);
    } else {
        return kErrGeneric;
    }
    // Each object has its own step, so the total is replaced, not added to.
    accumulated = step;
    return CTranslation::ApplyToObject(object, entry);
}
