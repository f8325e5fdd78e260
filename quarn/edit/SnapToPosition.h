#pragma once
// CSnapToPosition: puts each object on the program's 2-unit grid by one of its bounds' values
// (modes 0 to 8: minimum, centre or maximum on X, Y or Z), by its centre on every axis (9), on
// the ground plane (10) or with its centre at the world origin (11). The step comes from the
// object's world bounds; the move is the translation's.

#include <cstdint>

#include "quarn/edit/Translation.h"

// The adjustment that snaps the value to the nearest multiple of 2 (an odd value goes away from
// zero); false when the value lies on the grid within 0.0001.
bool SnapToGridAdjustment(double value, double& adjustment);

class CSnapToPosition : public CTranslation {
public:
    enum : int32_t {
        kMinX = 0, kCentreX, kMaxX, kMinY, kCentreY, kMaxY, kMinZ, kCentreZ, kMaxZ,
        kCentre = 9, kOnGround = 10, kAtOrigin = 11,
    };
    static constexpr double kGridStep = 2.0;
    static constexpr double kGridTolerance = 0.0001;

    explicit CSnapToPosition(int32_t snapMode = kCentreX) : mode(snapMode) {}
    ~CSnapToPosition() override = default;

    // Nothing for a value already on the grid (modes 0 to 8); else the step and the move.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    int32_t mode = kCentreX;
};
