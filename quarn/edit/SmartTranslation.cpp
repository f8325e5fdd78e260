/*
 * Turns a running total along one axis into the step that the base translation applies. Each call
 * works out the new total and subtracts the previous one, so the amount is absolute within the
 * gesture and not an increment. In world and camera space one step is computed for the first
 * object reached and shared by the rest of the pass; in object space each entry has its own axis
 * and total.
 */
#include "quarn/edit/SmartTranslation.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTable.h"

namespace {

// Axis 0, 1 or 2 of the set: the world's, or the object's own (normalised frame rows).
C3dVector SmartAxis(C3dObject* owner, int32_t axis)
{
    // Starts as the world axis, which is the result without an owner.
    C3dVector out(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0);
    if (!owner)
        return out;
    if (axis == 0)
        return C3dObject::FrameXAxis(owner, out);
    if (axis == 1)
        return C3dObject::FrameYAxis(owner, out);
    return C3dObject::FrameZAxis(owner, out);
}

double SmartComponent(const C3dVector& v, int32_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

} // namespace

CSmartTranslation::CSmartTranslation(const C3dObjectTable* selection, C3dDraw* smartView, int32_t smartSpace,
                                     int32_t smartAxis, float amount)
    : view(smartView), totalAmount(amount), axis(smartAxis), space(smartSpace)
{
    pathStep = amount;
    if (space == kObjectSpace && selection)
        for (uint32_t i = 0; i < selection->Used(); ++i)
            objectTotals.Grow(C3dVector(), 1);
}

int32_t CSmartTranslation::ApplyToAll(bool skipCameras)
{
    // Without this the next pass would reuse the old step.
    stepComputed = false;
    return CTranslation::ApplyToAll(skipCameras);
}

int32_t CSmartTranslation::ApplyToObject(C3dObject* object, SOrigObjInfo* entry)
{
    if (space < kWorldSpace || space > kCameraSpace || axis < 0 || axis > 2)
        return kErrGeneric;
    if (space == kObjectSpace) {
        // The totals were made for the selection: an entry past them has none to add to.
        if (currentIndex < 0 || uint32_t(currentIndex) >= objectTotals.Used())
            return kErrNotFound;
        // A reference, so the new total is stored in the table. If the amount goes from 2 to 5,
        // the step is 3 along the axis.
        C3dVector& total = *objectTotals[uint32_t(currentIndex)];
        const C3dVector previous = total;
        C3dVector along = SmartAxis(object, axis);
        along.ScaleBy(double(totalAmount));
        accumulated = along;
        total = along;
        step = accumulated - previous;
    } else if (!stepComputed) {
        stepComputed = true;
        const C3dVector previous = accumulated;
        // Camera space without a view or camera falls back to the world axes.
        const C3dVector along = SmartAxis(space == kCameraSpace && view ? view->camera : nullptr, axis);
        if (halfSizeSteps) {
            C3dVector h = object->GetScaledExtent();
            h.ScaleBy(0.5);
            C3dVector moved;
            for (int32_t i = 0; i < 3; ++i) {
                // Truncation goes towards zero: a half size of 2 and an amount of 5 give two whole
                // steps, a move of 4; -5 gives -4.
                const double hi = SmartComponent(h, i);
                // A half size of zero makes that component's move zero.
                const double whole = hi != 0.0 ? std::trunc(double(totalAmount) / hi) : 0.0;
                const double value = hi * whole * SmartComponent(along, i);
                moved = C3dVector(i == 0 ? value : moved.x, i == 1 ? value : moved.y, i == 2 ? value : moved.z);
            }
            accumulated = moved;
        } else {
            accumulated = along;
            accumulated.ScaleBy(double(totalAmount));
        }
        step = accumulated - previous;
    }
    return CTranslation::ApplyToObject(object, entry);
}
