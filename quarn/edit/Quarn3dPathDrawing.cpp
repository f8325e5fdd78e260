// The application's path in the views: a ribbon of two rails 0.15 either side of the curve
// with rungs between them, turned by the ribbon frame, and a handle per vertex. The 2-D views
// draw it line by line; the OpenGL preview hands its lines and vertex points to the kernel.

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/scene/GrabHandleManager.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/edit/Quarn3dObjectUI.h"

namespace {

constexpr double kPathRibbonHalfWidth = 0.15;

// Places vertex handle i over the world point w; the handle when the view shows it, else null
// (a point behind the camera makes it invisible).
CTrajectoryHandle* PlacePathVertexHandle(C3dDraw& draw, CQuarn3dPathUI* ui, int32_t i, const C3dVector& w)
{
    if (!ui || draw.HandlesSuppressed() || uint32_t(i) >= ui->VertexHandles().Used())
        return nullptr;
    auto* h = static_cast<CTrajectoryHandle*>(ui->VertexHandles().Handle(uint32_t(i)));
    if (!draw.IsInFront(w)) {
        h->visible = 0;
        return nullptr;
    }
    int32_t x, y;
    draw.ProjectPoint(w, x, y);
    h->rect = CiRect(y, x, y + 2, x + 2);  // (x, y) to (x + 2, y + 2)
    h->belowGround = w.y < 0.0;  // below the ground
    h->visible = 1;
    return h;
}

// a normalised to the ribbon's half width.
C3dVector PathRibbonHalf(C3dVector a)
{
    a.Normalize();
    a.ScaleBy(kPathRibbonHalfWidth);
    return a;
}

// Walks the ribbon of every segment of a held path: segment(i, lastSegment) at the start of
// segment i, then sample(p0, p1, side0, side1, n) for the n-th step from p0 to p1 (object
// space; the side axes of the ribbon frame at both ends).
template <class SegmentF, class SampleF>
void WalkPathRibbon(C3dPath& path, SegmentF&& segment, SampleF&& sample)
{
    const int32_t n = int32_t(path.VertexCount());
    const int32_t segments = path.SegmentCount();
    path.ResetRibbonFrame(path.vertices->vertices[0].location.twist);
    for (int32_t i = 0; i < segments; ++i) {
        path.ComputeSegment(i);
        segment(i, n == i + 2);
        C3dLocation side0, side1;
        path.AdvanceRibbonFrame(path.ribbonFrame, 0.0f, side0);
        C3dVector p0 = path.current.points[0];
        int32_t step = 0;
        for (double s = 0.05;; s += 0.05, ++step) {
            const float t = float(s > 1.0 ? 1.0 : s);
            C3dVector p1;
            path.current.PointAt(t, p1);
            path.AdvanceRibbonFrame(path.ribbonFrame, t, side1);
            sample(p0, p1, side0.position, side1.position, step);
            p0 = p1;
            side0 = side1;
            if (t >= 1.0f)
                break;
        }
    }
}

void AddPathOverlayPoint(GarnetVertexArray& list, const C34Matrix& m, const C3dVector& p)
{
    C3dVector w;
    m.TransformPoint(p, w);
    GarnetVertex v;
    v.SetPosition(float(w.x), float(w.y), float(w.z));
    list.push_back(v);
}

} // namespace

void CQuarn3dPath::SetDefaults()
{
    if (auto* ui = dynamic_cast<CQuarn3dPathUI*>(Companion()))
        ui->OriginHandles().notDrawn = true;
    C3dPath::SetDefaults();
}

bool CQuarn3dPath::DrawWireframe(C3dDraw& draw, int32_t, bool, bool selected)
{
    if ((Flags() & kShownAsBox) || !vertices || HoldVertexTable())
        return false;
    auto* ui = dynamic_cast<CQuarn3dPathUI*>(Companion());
    const bool handles = selected && !draw.HandlesSuppressed();
    const C34Matrix& top = draw.TopMatrix();
    bool lastSegment = false;
    WalkPathRibbon(
        *this,
        [&](int32_t i, bool last) {
            lastSegment = last;
            if (!handles)
                return;
            C3dVector w;
            if (CTrajectoryHandle* h = PlacePathVertexHandle(draw, ui, i, top.TransformPoint(current.points[0], w)))
                h->Draw(draw);
            if (last)
                if (CTrajectoryHandle* h =
                        PlacePathVertexHandle(draw, ui, i + 1, top.TransformPoint(current.points[3], w)))
                    h->Draw(draw);
        },
        [&](const C3dVector& p0, const C3dVector& p1, const C3dVector& side0, const C3dVector& side1, int32_t n) {
            C3dVector w0, w1, e0, e1;
            top.TransformPoint(p0, w0);
            top.TransformPoint(p1, w1);
            top.TransformPoint(p0 + side0, e0);
            top.TransformPoint(p1 + side1, e1);
            const C3dVector a = PathRibbonHalf(e0 - w0);
            const C3dVector b = PathRibbonHalf(e1 - w1);
            draw.DrawLine3D(w0 + a, w1 + b, true);
            draw.DrawLine3D(w0 - a, w1 - b, true);
            if (n % 2 == 0)
                draw.DrawLine3D(w0 - a, w0 + a, true);
            if (lastSegment)
                draw.DrawLine3D(w1 - b, w1 + b, true);
        });
    ReleaseVertexTable();
    return true;
}

void CQuarn3dPath::DrawPreviewPath(C3dDraw* view)
{
    auto* ui = dynamic_cast<CQuarn3dPathUI*>(Companion());
    if (!ui || (Flags() & kShownAsBox) || !vertices || HoldVertexTable())
        return;
    const C34Matrix& m = GetWorldMatrix();
    const bool handles = view && (Flags() & kSelected) && !view->HandlesSuppressed();
    GarnetVertexArray points, ends;
    const auto placeVertex = [&](int32_t i, const C3dVector& p) {
        C3dVector w;
        m.TransformPoint(p, w);
        if (PlacePathVertexHandle(*view, ui, i, w))
            AddPathOverlayPoint(points, m, p);
    };
    WalkPathRibbon(
        *this,
        [&](int32_t i, bool last) {
            if (!handles)
                return;
            placeVertex(i, vertices->vertices[size_t(i)].location.position);
            // A closed path reaches its last vertex with a segment of its own.
            if (last && !(pathFlags & kClosed))
                placeVertex(i + 1, vertices->vertices[size_t(i) + 1].location.position);
        },
        [&](const C3dVector& p0, const C3dVector& p1, const C3dVector& side0, const C3dVector& side1, int32_t n) {
            const C3dVector a = PathRibbonHalf(side0);
            const C3dVector b = PathRibbonHalf(side1);
            const C3dVector segmentEnds[] = {p0 + a, p1 + b, p0 - a, p1 - b, p0 - a, p0 + a};
            for (int k = 0; k < (n % 2 == 0 ? 6 : 4); ++k)
                AddPathOverlayPoint(ends, m, segmentEnds[k]);
        });
    ReleaseVertexTable();

    CRGBAColor colour(1.0f, 0.0f, 0.0f, 1.0f);
    if (!(Flags() & kSelected)) {
        const uint32_t family = FamilyEntry();
        colour = CRGBAColor(float((family >> 16) & 0xFF) / 255.0f, float((family >> 8) & 0xFF) / 255.0f,
                            float(family & 0xFF) / 255.0f, 1.0f);
    }
    if (!points.empty())
        CGarnetGeometry::DrawTrajectoryHandles(points, CRGBAColor(0.0f, 0.0f, 1.0f, 1.0f));
    if (!ends.empty())
        CGarnetGeometry::DrawTrajectoryLine(ends, colour);
}

void CQuarn3dPath::DrawOverlay(const CGarnetRenderStyle&, int32_t)
{
    DrawPreviewPath(nullptr);
}
