#pragma once
// CSetToUnity: resets each object's rotation, scale and shear so that it stands unscaled and
// axis-aligned in the world, at its position; under a parent the parent's rotation, scale and
// shear are cancelled. Locked objects and cameras are left alone.

#include <cstdint>

#include "quarn/edit/Manipulation.h"

// The reset of one object (nothing for a locked one): its changed-channel mask becomes the
// orientation, scale and shear, and it is told of the change (code 6).
void ResetToUnity(C3dObject* object);

class CSetToUnity : public CManipulation {
public:
    CSetToUnity() = default;
    ~CSetToUnity() override = default;

    // ResetToUnity, then one more notice (code 1); 0.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;
};
