#pragma once
// CRotation: turns each object about its own position by a quaternion, given directly (axis
// selector 0) or built from an angle about one of the object's own axes as they were when the
// gesture began (selectors -1, -2, -3: X, Y, Z; 1, 2, 3: the same axes reversed). Every
// application starts again from the object's starting transform, so a drag adds no rounding.
// Cameras are left alone.

#include <cstdint>

#include "quarn/edit/Manipulation.h"
#include "quarn/math/Quaternion.h"

class CRotation : public CManipulation {
public:
    CRotation() = default;
    ~CRotation() override = default;

    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    w3dCQuatL rotation;      // the turn to apply (built from the angle unless the selector is 0)
    float turns = 0.0f;      // whole turns copied into a turn built from the angle
    int32_t axisSelector = -1;
    double angle = 0.0;      // radians about the selected axis
};

class C34Matrix;
class C3dObject;

// Turns every key of the object's rotation channel by the rotation of the matrix (each key
// value times that rotation, in place; times and flags kept). True when the rotation is keyed,
// also when there are fewer than two keys (then nothing changes); false when the object has no
// rotation timeline, so that the caller turns the object itself.
bool RotateRotationKeys(C3dObject* object, const C34Matrix& matrix);

