/*
 * Turns the camera's parameters into a projection on the shared CGarnetContext and brackets a
 * frame with BeginRender and EndRender. ApplyFrustum builds the projection and keeps the
 * perspective bounds and matrix for later queries; BeginRender clears, pushes the model-view
 * matrix and loads the view, and EndRender pops that matrix and presents, so the two must be
 * called in pairs. Without a context object these methods do nothing. CFrustum merely stores its
 * values.
 */
#include "garnet/kernel/GarnetCamera.h"

#include <algorithm>

#include "garnet/kernel/GarnetColor.h"
#include "garnet/kernel/GarnetContext.h"

void CGarnetCamera::SetFrustumRect(const int32_t rect[4]) { std::copy(rect, rect + 4, frustumRect_); }

void CGarnetCamera::SetOrthoRect(const int32_t rect[4]) { std::copy(rect, rect + 4, orthoRect_); }

void CGarnetCamera::SetViewportOffset(const float offset[2])
{
    viewportOffset_[0] = offset[0];
    viewportOffset_[1] = offset[1];
}

void CGarnetCamera::GetFrustumBounds(float (&bounds)[4]) const { std::copy(bounds_, bounds_ + 4, bounds); }

void CGarnetCamera::ApplyFrustum(const CMatrix& m)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    if (projectionType_ == kGarnetOrthographic) {
        // The orthographic branch leaves bounds_ and projection_ as the last perspective call set
        // them, and the viewport offset has no effect here.
        context->Ortho(orthoRect_, frustumRect_, nearPlane_, farPlane_);
        return;
    }
    if (projectionType_ != kGarnetPerspective)
        return;
    const float width = float(frustumRect_[2]), height = float(frustumRect_[3]);
    computeFrustumExtents(viewAngle_, width / height, nearPlane_, bounds_);
    // A whole-pixel offset moves the image by that many pixels: the frustum spans 2 x right over
    // the width.
    const float dx = -(2.0f * bounds_[1] / width) * viewportOffset_[0];
    // The sign is opposite to dx: a positive y offset raises the frustum and so lowers the image.
    // With a top bound of 0.5, a height of 200 and an offset of 10, dy is 1 / 200 x 10 = 0.05.
    const float dy = (2.0f * bounds_[3] / height) * viewportOffset_[1];
    // Opposite bounds move by the same amount, so the frustum keeps its size and becomes
    // off-centre. computeFrustumExtents refills bounds_ in each call, so shifts do not add up.
    bounds_[0] += dx;
    bounds_[1] += dx;
    bounds_[2] += dy;
    bounds_[3] += dy;
    projection_.SetPerspective(bounds_[0], bounds_[1], bounds_[2], bounds_[3], nearPlane_, farPlane_);
    projection_.PostMult(m);
    context->Perspective(bounds_, frustumRect_, nearPlane_, farPlane_, projection_);
}

void CGarnetCamera::BeginRender()
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    context->Clear();
    CMatrix view;
    LookAt(view);
    context->SelectModelViewMatrix();
    context->PushMatrix();
    context->ResetModelViewMatrix();
    // Factors multiplied in later act on a point earlier: the view is applied first, then the z
    // mirror.
    context->MultModelViewMatrix(context->GetInvertFrameMatrix());
    context->MultModelViewMatrix(view);
    if (context->GetRenderStyle().GetGroundClip()) {
        float p[3];
        GetPosition(p);
        // A plane keeps points with a non-negative plane equation: from above that is y >= -0.1,
        // from below y <= 0.1. OpenGL transforms the plane by the model-view matrix of the moment,
        // so it is set after the view is loaded, in world coordinates.
        const double plane[4] = {0.0, p[1] >= 0.0f ? 1.0 : -1.0, 0.0, 0.1};
        context->SetClipPlane(plane, 0);
        context->EnableClipPlane(1, 0);
    } else {
        // The enable state outlasts a frame, so it has to be switched off explicitly once the
        // style's ground clip is off.
        context->EnableClipPlane(0, 0);
    }
}

void CGarnetCamera::EndRender()
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    // Drawing may have left the projection matrix selected; the pop must hit the stack that
    // BeginRender pushed.
    context->SelectModelViewMatrix();
    context->PopMatrix();
    context->Blit();
}

void CGarnetCamera::GarnetRender(const CPosition points[5], const CPosition& a, const CPosition& b,
                                 const CRGBAColor& colour) const
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context || !points)
        return;
    context->PushAllAttributes();
    context->SelectModelViewMatrix();
    context->PushMatrix();
    context->MultModelViewMatrix(symbolTransform_);
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    context->SetColor(grey);
    context->EnableLighting(0);
    for (int i = 1; i <= 4; ++i)
        context->DrawLine(points[0], points[i]);
    // i % 4 + 1 closes the ring: 1-2, 2-3, 3-4, 4-1.
    for (int i = 1; i <= 4; ++i)
        context->DrawLine(points[i], points[i % 4 + 1]);
    float c[4];
    colour.Get(c);
    context->SetColor(c);
    context->DrawCameraTable(a, b);
    context->PopMatrix();
    context->PopAttributes();
}

CFrustum::CFrustum(CContextBase* context, projectionEnum projection, float nearPlane, float farPlane,
                   const int32_t ortho[4], float viewAngle)
    : viewAngle_(viewAngle), nearPlane_(nearPlane), farPlane_(farPlane), projection_(projection), context_(context)
{
    std::copy(ortho, ortho + 4, ortho_);
    // The matrix starts as zeros, not as the identity, and no setter changes it.
    std::fill(matrix_.Access(), matrix_.Access() + 16, 0.0f);
}

void CFrustum::SetProjection(projectionEnum projection, const int32_t ortho[4])
{
    projection_ = projection;
    SetOrtho(ortho);
}

void CFrustum::GetOrtho(int32_t ortho[4]) const { std::copy(ortho_, ortho_ + 4, ortho); }

void CFrustum::SetOrtho(const int32_t ortho[4]) { std::copy(ortho, ortho + 4, ortho_); }

void CFrustum::SetFrustumRect(const int32_t rect[4]) { std::copy(rect, rect + 4, frustumRect_); }

void CFrustum::GetFrustumRect(int32_t rect[4]) const { std::copy(frustumRect_, frustumRect_ + 4, rect); }
