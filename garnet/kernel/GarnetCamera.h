#pragma once
// CGarnetCamera: the preview's viewpoint. Its transform places and turns it; the camera adds the
// projection (perspective or orthographic), the viewport and a sub-pixel viewport offset, and it
// opens a frame (BeginRender: clear, load the view, set the ground clip) and closes it (EndRender:
// pop the view, present). Per frame: set parameters, ApplyFrustum, BeginRender, draw, EndRender.
//
// CFrustum: a record of projection parameters the kernel hands out but does not draw with.

#include <cstdint>

#include "garnet/kernel/GarnetTransform.h"
#include "garnet/kernel/KernelTypes.h"

class CContextBase;

enum eProjectionType : int32_t {
    kGarnetOrthographic = 0,
    kGarnetPerspective = 1,
};

enum projectionEnum : int32_t {
    kGarnetFrustumOrthographic = 0,
    kGarnetFrustumPerspective = 1,
};

class CGarnetCamera : public CTransform {
public:
    CGarnetCamera() = default;
    virtual ~CGarnetCamera() = default;

    void SetProjectionType(eProjectionType type) { projectionType_ = type; }
    eProjectionType GetProjectionType() const { return projectionType_; }
    // Full vertical field of view, radians.
    void SetViewAngle(float radians) { viewAngle_ = radians; }
    float GetViewAngle() const { return viewAngle_; }
    void SetNearPlane(float d) { nearPlane_ = d; }
    void SetFarPlane(float d) { farPlane_ = d; }
    float GetNearPlane() const { return nearPlane_; }
    float GetFarPlane() const { return farPlane_; }
    // The viewport: x, y, width, height in pixels.
    void SetFrustumRect(const int32_t rect[4]);
    // Left, right, bottom, top of the orthographic volume.
    void SetOrthoRect(const int32_t rect[4]);
    // Shift of the image in pixels, x and y.
    void SetViewportOffset(const float offset[2]);
    // Places the camera symbol drawn by GarnetRender.
    CMatrix& GetTransform() { return symbolTransform_; }
    const CMatrix& GetTransform() const { return symbolTransform_; }
    // The last perspective projection built and its bounds (left, right, bottom, top at the near
    // plane).
    const CMatrix& GetProjectionMatrix() const { return projection_; }
    void GetFrustumBounds(float (&bounds)[4]) const;

    // Loads the projection and the viewport on the context. Perspective: the frustum of the view
    // angle, shifted by the viewport offset, with m (the program's zoom) acting before it.
    // Orthographic: the ortho rectangle; m is not used.
    void ApplyFrustum(const CMatrix& m);
    // Clears the frame, pushes the model-view matrix and loads the view; with the render style's
    // ground clip on, clips away what lies more than 0.1 beyond the ground plane y = 0 from the
    // camera's side.
    void BeginRender();
    // Pops BeginRender's model-view matrix and presents the frame.
    void EndRender();
    // The camera symbol under the symbol transform: grey lines from points[0] to points[1..4] and
    // round points[1..4], then the view pyramid of a and b in the colour.
    void GarnetRender(const CPosition points[5], const CPosition& a, const CPosition& b,
                      const CRGBAColor& colour) const;

private:
    int32_t orthoRect_[4] = {-1, 1, -1, 1};
    float viewAngle_ = 0.785398163f;
    float nearPlane_ = 1.0f;
    float farPlane_ = 1000.0f;
    eProjectionType projectionType_ = kGarnetPerspective;
    float viewportOffset_[2] = {0.0f, 0.0f};
    CMatrix projection_;
    int32_t frustumRect_[4] = {0, 0, 1, 1};
    CMatrix symbolTransform_;
    float bounds_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class CFrustum {
public:
    CFrustum(CContextBase* context, projectionEnum projection, float nearPlane, float farPlane, const int32_t ortho[4],
             float viewAngle);
    ~CFrustum() = default;
    CFrustum(const CFrustum&) = default;
    CFrustum& operator=(const CFrustum&) = default;

    projectionEnum GetProjection() const { return projection_; }
    void SetProjection(projectionEnum projection, const int32_t ortho[4]);
    void GetOrtho(int32_t ortho[4]) const;
    // Keeps the projection.
    void SetOrtho(const int32_t ortho[4]);
    void SetPlanes(float nearPlane, float farPlane)
    {
        nearPlane_ = nearPlane;
        farPlane_ = farPlane;
    }
    void SetNearPlane(float d) { nearPlane_ = d; }
    void SetFarPlane(float d) { farPlane_ = d; }
    float GetNearPlane() const { return nearPlane_; }
    float GetFarPlane() const { return farPlane_; }
    void SetViewAngle(float radians) { viewAngle_ = radians; }
    float GetViewAngle() const { return viewAngle_; }
    void SetFrustumRect(const int32_t rect[4]);
    void GetFrustumRect(int32_t rect[4]) const;
    void SetContext(CContextBase* context) { context_ = context; }
    CContextBase* GetContext() const { return context_; }
    const CMatrix& GetMatrix() const { return matrix_; }
    // The record is not drawn with: nothing happens.
    void ApplyFrustum() {}

private:
    int32_t ortho_[4];
    float viewAngle_;
    float nearPlane_;
    float farPlane_;
    projectionEnum projection_;
    CContextBase* context_;
    CMatrix matrix_;
    int32_t frustumRect_[4] = {0, 0, 0, 0};
};
