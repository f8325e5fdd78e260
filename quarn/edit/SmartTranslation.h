#pragma once
// CSmartTranslation: moves by a signed amount along one axis of an axis set: the world axes,
// each object's own axes or the axes of the view's camera (the bounds manipulation object's
// reposition button). With half-size steps the move is in whole multiples of half the object's
// size along the axis. In object space every object keeps its own total, indexed by its entry
// in the table, which therefore must not hold more entries than the selection it was made for.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/edit/Translation.h"

class C3dDraw;
class C3dObjectTable;

class CSmartTranslation : public CTranslation {
public:
    enum : int32_t { kWorldSpace = 0, kObjectSpace = 1, kCameraSpace = 2 };

    // The total and the path step start at the amount; in object space one zero total per object
    // of the selection.
    CSmartTranslation(const C3dObjectTable* selection, C3dDraw* view, int32_t space, int32_t axis, float amount);
    ~CSmartTranslation() override = default;

    // Clears the step-computed flag, then the base pass.
    int32_t ApplyToAll(bool skipCameras) override;
    // 1 for a space outside 0 to 2, 6 when an object's entry has no total of its own; else the
    // step along the axis and the translation.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    C3dDraw* view = nullptr;
    float totalAmount = 0.0f;
    int32_t axis = 0;   // 0 X, 1 Y, 2 Z of the set
    int32_t space = kWorldSpace;
    bool halfSizeSteps = false;
    CDynTable<C3dVector> objectTotals{CDynParms(0, 32)};
    bool stepComputed = false;
};
