#pragma once
// CDragTranslation: turns mouse motion in a view into world steps. The mouse ray through the
// pixel meets a drag plane through the grabbed point, facing the viewer; the step is the move
// of that meeting point since the last one. It computes steps only; its users apply them.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Vector.h"
#include "quarn/math/3dVector.h"

class C3dDraw;

class CDragTranslation : public CBaseObject {
public:
    CDragTranslation() = default;
    ~CDragTranslation() override = default;

    // Starts a drag in the view from the grabbed world point at the mouse pixel, the drag plane
    // facing along the normal (the view camera's Z axis).
    void Begin(C3dDraw* view, const C3dVector& grabbed, const C2iVector& mouse, const C3dVector& normal);
    // Records the mouse pixel and computes the step from the anchor to where the mouse ray
    // meets the drag plane; the anchor moves there. A ray along the plane gives no step.
    void Track(const C2iVector& mouse);

    C3dVector anchor;
    C3dVector planeNormal;
    C3dDraw* view = nullptr;
    int32_t axisMode = 0;  // 0: free
    C2iVector previousMouse;
    C2iVector currentMouse;
    C3dVector step;
    C3dVector accumulated;
};
