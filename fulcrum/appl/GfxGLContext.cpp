/*
 * Draws lines, frames and fills in immediate mode, one unit to the pixel, with coordinates counted
 * from the top left corner of the clipping rectangle. Create and SetClippingRect both store that
 * rectangle and derive viewport and projection from it, so the three have to change together. The
 * drawing methods refuse to work while the context is not valid, and take their colour from the
 * selected pen or brush.
 */
#include "fulcrum/appl/GfxGLContext.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

void Color(const CGfxColor& c)
{
    glColor4f(c.Red(), c.Green(), c.Blue(), c.Alpha());
}

} // namespace

int32_t CGfxGLContext::Create(CCanvas* canvas)
{
    if (!canvas)
        return kErrInvalidParameter;
    // The base goes first because SetupViewport reads the local rectangle back through Canvas().
    if (const int32_t result = CGfxContext::Create(canvas); result != kNoErr)
        return result;
    const CiRect& local = canvas->Local();
    clip_ = CRect(float(local.top), float(local.left), float(local.bottom), float(local.right));
    SetupViewport(clip_);
    Setup2DProjection(clip_);
    SetValid(1);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return kNoErr;
}

int32_t CGfxGLContext::Destroy()
{
    return CGfxContext::Destroy();
}

// The viewport starts one pixel left of the rectangle and is one pixel larger each way, to
// match the projection, which runs from -1.
void CGfxGLContext::SetupViewport(const CRect& r)
{
    // OpenGL counts rows from the bottom, hence the flip. On a canvas 100 high, a clip of left 20,
    // top 10, right 120, bottom 60 gives x 19, y 40, width 101, height 51.
    const CiRect& local = Canvas()->Local();
    glViewport(CMath::trunc32_(r.left - 1), CMath::trunc32_(float(local.bottom) - r.bottom),
               CMath::trunc32_((r.right - r.left) + 1), CMath::trunc32_((r.bottom - r.top) + 1));
}

void CGfxGLContext::Setup2DProjection(const CRect& r)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the larger y as the bottom turns the axis over. A clip 100 wide and 50 high runs
    // from -1 to 100 across, 101 units over 101 pixels.
    gluOrtho2D(-1, r.right - r.left, r.bottom - r.top, -1);
    glMatrixMode(GL_MODELVIEW);
}

int32_t CGfxGLContext::Line(const C2Vector& from, const C2Vector& to)
{
    if (!IsValid())
        return kErrGeneric;
    glBegin(GL_LINES);
    Color(PenColor());
    glVertex2d(from.x, from.y);
    glVertex2d(to.x, to.y);
    glEnd();
    return kNoErr;
}

int32_t CGfxGLContext::FrameRect(const CRect& r)
{
    if (!IsValid())
        return kErrGeneric;
    glBegin(GL_LINE_LOOP);
    Color(PenColor());
    glVertex2d(r.left, r.top);
    glVertex2d(r.right, r.top);
    glVertex2d(r.right, r.bottom);
    glVertex2d(r.left, r.bottom);
    glVertex2d(r.left, r.top);
    glEnd();
    return kNoErr;
}

int32_t CGfxGLContext::FillRect(const CRect& r)
{
    if (!IsValid() || !Brush())
        return kErrGeneric;
    glBegin(GL_QUADS);
    // The type test guards the cast: a plain CGfxBrush has no Color().
    if (Brush()->IsOfType(CGfxObject::kSolidBrushType))
        Color(static_cast<CGfxSolidBrush*>(Brush())->Color());
    else
        Color(CGfxColor(0, 0, 0, 1));
    glVertex2d(r.left, r.top);
    glVertex2d(r.right, r.top);
    glVertex2d(r.right, r.bottom);
    glVertex2d(r.left, r.bottom);
    glEnd();
    return kNoErr;
}

int32_t CGfxGLContext::GetClippingRect(CRect& rect)
{
    if (!IsValid())
        return kErrGeneric;
    rect = clip_;
    return kNoErr;
}

int32_t CGfxGLContext::SetClippingRect(const CRect& rect)
{
    // Asks for a canvas rather than validity, since SetupViewport dereferences it.
    if (!Canvas())
        return kErrGeneric;
    clip_ = rect;
    SetupViewport(rect);
    Setup2DProjection(rect);
    return kNoErr;
}

int32_t CGfxGLContext::GetOrigin(C2Vector& origin)
{
    origin = origin_;
    return kNoErr;
}

int32_t CGfxGLContext::SetOrigin(const C2Vector& origin)
{
    origin_ = origin;
    return kNoErr;
}
