// The view drawing of the base companion: the trajectory and the origin line.

#include "quarn/scene/3dObjectUI.h"

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/TrajectoryChords.h"
#include "quarn/view/3dDraw.h"

bool C3dObjectUI::DrawTrajectory2D(C3dDraw& view, bool)
{
    w3dLocationTimeline* t = object_ ? DrawnPositionTimeline(*object_) : nullptr;
    if (!t)
        return true;
    // The chords are world points: the matrix the caller pushed does not apply.
    if (view.matrixStack.Count())
        view.matrixStack.Top() = C34Matrix();
    ForEachTrajectoryChord(*object_, *t, [&](const C3dVector& a, const C3dVector& b) { view.DrawLine3D(a, b); });
    return true;
}

bool C3dObjectUI::DrawTrajectory(C3dDraw&, bool)
{
    w3dLocationTimeline* t = object_ ? DrawnPositionTimeline(*object_) : nullptr;
    if (!t)
        return true;
    GarnetVertexArray ends;
    ForEachTrajectoryChord(*object_, *t, [&](const C3dVector& a, const C3dVector& b) {
        for (const C3dVector* p : {&a, &b}) {
            GarnetVertex v;
            v.SetPosition(float(p->x), float(p->y), float(p->z));
            ends.push_back(v);
        }
    });
    const uint32_t c = FamilyColor();
    const CRGBAColor colour(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float(c & 0xFF) / 255.0f, 1.0f);
    CGarnetGeometry::DrawTrajectoryLine(ends, colour);
    return true;
}

int32_t C3dObjectUI::DrawOrigin(C3dDraw& view)
{
    if (!object_)
        return kNoErr;
    C3dObjectTransform& transform = object_->GetTransform();
    transform.validBits = 0;
    const C34Matrix& o = transform.originMatrix;
    view.DrawLine3D(C3dVector(o.m[3][0], o.m[3][1], o.m[3][2]), C3dVector());
    return kNoErr;
}
