#pragma once
// CDisplacement: the jitter of the edit palette's randomize control. Prepare draws, for every
// object of the table, a random scale factor, a random offset and a random rotation; each step
// of the drag then moves each object by its offset times the step's amount, multiplies (or, for
// a step to the left, divides) its scale by its factor, and turns it from its starting rotation
// towards its random rotation by the gesture's total motion. Locked objects are left alone.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/math/TransformComponents.h"

class CDisplacement : public CManipulation {
public:
    // Change channels of the objects' keys.
    static constexpr uint32_t kPositionChannel = 1u << 2;
    static constexpr uint32_t kOrientChannel = 1u << 3;
    static constexpr uint32_t kScaleChannel = 1u << 4;

    // One object's starting transform parts (they change from step to step: position and scale
    // add up) and its random parts.
    struct SRandomRecord {
        STransformComponents start;
        STransformComponents random;
    };

    CDisplacement() = default;

    // Resets the amounts and draws the records anew for the table's entries: 0, or 9 when a
    // record cannot be kept.
    int32_t Prepare();
    // One step: 6 without a table or without the records Prepare made; else 0.
    int32_t ApplyToAll(bool skipCameras) override;
    // Not used: 1.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    // A uniform number 0 .. 1 in steps of 1/32767, from the framework's global generator.
    static double RandomUnit();

    bool rotationOff = false;
    bool scaleOff = false;
    bool keepHeight = false;
    // The step's horizontal motion in pixels.
    double amount = 1.0;
    // Random y offsets are made positive and doubled.
    bool upwardOnly = false;
    CDynTable<SRandomRecord> records{CDynParms(0, 32)};
    // The gesture's total horizontal motion.
    float rotationAmount = 0.0f;
};
