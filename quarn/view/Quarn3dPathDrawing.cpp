// The application's path in the 2-D views: a ribbon of two rails 0.15 either side of the
// curve with rungs between them, turned by the ribbon frame, and a handle per vertex.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/GrabHandleManager.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/view/3dDraw.h"
#include "quarn/view/Quarn3dObjectUI.h"

namespace {

constexpr double kPathRibbonHalfWidth = 0.15;

// Places vertex handle i over the object-space point p, when the view shows it.
void PlacePathVertexHandle(C3dDraw& draw, CQuarn3dPathUI* ui, int32_t i, const C3dVector& p)
{
    if (!ui || draw.HandlesSuppressed() || uint32_t(i) >= ui->VertexHandles().Used())
        return;
    C3dVector w;
    draw.TopMatrix().TransformPoint(p, w);
    if (!draw.IsInFront(w))
        return;
    auto* h = static_cast<CTrajectoryHandle*>(ui->VertexHandles().Handle(uint32_t(i)));
    int32_t x, y;
    draw.ProjectPoint(w, x, y);
    h->rect = CiRect(y, x, y + 2, x + 2);  // (x, y) to (x + 2, y + 2)
    h->behindCamera = w.y < 0.0;  // below the ground
    h->visible = 1;
}

// (e - w) normalised to the ribbon's half width.
C3dVector PathRibbonOffset(const C3dVector& w, const C3dVector& e)
{
    C3dVector a = e - w;
    a.Normalize();
    a.ScaleBy(kPathRibbonHalfWidth);
    return a;
}

} // namespace

bool CQuarn3dPath::DrawWireframe(C3dDraw& draw, int32_t, bool, bool selected)
{
    if ((Flags() & 0x8) || !vertices || HoldVertexTable())
        return false;
    auto* ui = dynamic_cast<CQuarn3dPathUI*>(Companion());
    const bool handles = selected && !draw.HandlesSuppressed();
    const int32_t n = int32_t(VertexCount());
    const int32_t segments = SegmentCount();
    ResetRibbonFrame(vertices->vertices[0].location.twist);
    const C34Matrix& top = draw.TopMatrix();
    for (int32_t i = 0; i < segments; ++i) {
        ComputeSegment(i);
        const bool lastSegment = n == i + 2;
        if (handles) {
            PlacePathVertexHandle(draw, ui, i, current.points[0]);
            if (lastSegment)
                PlacePathVertexHandle(draw, ui, i + 1, current.points[3]);
        }
        C3dLocation side0, side1;
        AdvanceRibbonFrame(ribbonFrame, 0.0f, side0);
        C3dVector p0 = current.points[0];
        int32_t sample = 0;
        for (double s = 0.05;; s += 0.05, ++sample) {
            const float t = float(s > 1.0 ? 1.0 : s);
            C3dVector p1;
            current.PointAt(t, p1);
            AdvanceRibbonFrame(ribbonFrame, t, side1);
            C3dVector w0, w1, e0, e1;
            top.TransformPoint(p0, w0);
            top.TransformPoint(p1, w1);
            top.TransformPoint(p0 + side0.position, e0);
            top.TransformPoint(p1 + side1.position, e1);
            const C3dVector a = PathRibbonOffset(w0, e0);
            const C3dVector b = PathRibbonOffset(w1, e1);
            draw.DrawLine3D(w0 + a, w1 + b, true);
            draw.DrawLine3D(w0 - a, w1 - b, true);
            if (sample % 2 == 0)
                draw.DrawLine3D(w0 - a, w0 + a, true);
            if (lastSegment)
                draw.DrawLine3D(w1 - b, w1 + b, true);
            p0 = p1;
            side0 = side1;
            if (t >= 1.0f)
                break;
        }
    }
    (void)ReleaseVertexTable();
    return true;
}
