#include "quarn/edit/DragTranslation.h"

#include <cmath>

#include "quarn/scene/3dDraw.h"

void CDragTranslation::Begin(C3dDraw* dragView, const C3dVector& grabbed, const C2iVector& mouse,
                             const C3dVector& normal)
{
    view = dragView;
    anchor = grabbed;
    planeNormal = normal;
    previousMouse = currentMouse = mouse;
    axisMode = 0;
    step.Clear();
    accumulated.Clear();
}

void CDragTranslation::Track(const C2iVector& mouse)
{
    previousMouse = currentMouse;
    currentMouse = mouse;
    step.Clear();
    if (!view)
        return;
    C3dVector o, d;
    view->PixelToRay(double(mouse.x), double(mouse.y), o, d);
    const double along = C3dVector::Dot(d, planeNormal);
    if (std::fabs(along) < 1e-12)
        return;
    const double t = C3dVector::Dot(anchor - o, planeNormal) / along;
    C3dVector reach = d;
    reach.ScaleBy(t);
    const C3dVector p = o + reach;
    if (!std::isfinite(p.x + p.y + p.z))
        return;
    step = p - anchor;
    accumulated = accumulated + step;
    anchor = p;
}
