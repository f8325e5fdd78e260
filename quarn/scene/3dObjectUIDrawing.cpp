// The view drawing of the base companion: the trajectory and the origin line.

#include "quarn/anim/LocationEval.h"
#include "quarn/scene/3dObjectUI.h"

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/TrajectoryChords.h"
#include "quarn/scene/3dDraw.h"

namespace {
// The tangent handles' colour in the 2-D views: the context colour 30566.
constexpr uint32_t kTangentHandleColour = 0x7766;
} // namespace

bool C3dObjectUI::DrawTrajectory2D(C3dDraw& view, bool)
{
    w3dLocationTimeline* t = object_ ? DrawnPositionTimeline(*object_) : nullptr;
    if (!t)
        return true;
    // The chords are world points: the matrix the caller pushed does not apply.
    if (view.matrixStack.Count())
        view.matrixStack.Top() = C34Matrix();
    const auto drawLine = [&](const C3dVector& a, const C3dVector& b) { view.DrawLine3D(a, b); };
    ForEachTrajectoryChord(*object_, *t, drawLine);
    // The tangent handles in the context colour 30566 (0x7766), the ribbon in the current one.
    const uint32_t colour = view.currentColour;
    ForEachTrajectoryAid(*object_, *t, drawLine, [&](const C3dVector& a, const C3dVector& b) {
        view.currentColour = kTangentHandleColour;
        view.DrawLine3D(a, b);
        view.currentColour = colour;
    });
    return true;
}

bool C3dObjectUI::DrawTrajectory(C3dDraw&, bool)
{
    w3dLocationTimeline* t = object_ ? DrawnPositionTimeline(*object_) : nullptr;
    if (!t)
        return true;
    GarnetVertexArray ends, tangents;
    const auto into = [](GarnetVertexArray& list) {
        return [&list](const C3dVector& a, const C3dVector& b) {
            for (const C3dVector* p : {&a, &b}) {
                GarnetVertex v;
                v.SetPosition(float(p->x), float(p->y), float(p->z));
                list.push_back(v);
            }
        };
    };
    ForEachTrajectoryChord(*object_, *t, into(ends));
    ForEachTrajectoryAid(*object_, *t, into(ends), into(tangents));
    const uint32_t c = FamilyEntry();
    const CRGBAColor colour(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                            float(c & 0xFF) / 255.0f, 1.0f);
    CGarnetGeometry::DrawTrajectoryLine(ends, colour);
    if (!tangents.empty())
        CGarnetGeometry::DrawTrajectoryLine(tangents, CRGBAColor(0.0f, 0.45f, 0.4f, 1.0f));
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
