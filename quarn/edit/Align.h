#pragma once
// CAlign: lines the objects of its table up against a reference box: the union of the locked
// objects' bounds when there are any (locked objects never move but say where the others go),
// else the first object's bounds (mode 11, or with align-to-first), else the union of all.
// Modes 1 to 9 align the minimum, centre or maximum on X, Y or Z; 10 and 11 the centres on
// every axis. The pass is its own: no serial and no change notice (the caller redraws).

#include <cstdint>

#include "quarn/edit/Translation.h"

class CAlign : public CTranslation {
public:
    enum : int32_t {
        kNone = 0, kLeft, kCentreX, kRight, kBottom, kCentreY, kTop, kFront, kCentreZ, kBack,
        kAll = 10, kAllToFirst = 11,
    };

    CAlign() = default;
    ~CAlign() override = default;

    // 6 without a table; 0 at once for mode 0 or fewer than two entries; else every unlocked
    // object (and camera unless skipped) moves, and the first failing move ends the pass.
    int32_t ApplyToAll(bool skipCameras) override;

    int32_t mode = kNone;
    bool alignToFirst = false;
};
