#pragma once
// Drawing one frame of the interactive preview for the document window: the camera's clipping
// range from the scene's bounds, the kernel camera, clear colour and ambient light brought up
// to date, then the light set-up and the opaque and transparent passes over the frame's preview
// objects. What the frame asks of the window, the preview kernel and the preview state goes
// through CPreviewFrameHost, so that the sequence stays the same whichever kernel draws it.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

class C3dDocument;
class C3dObject;

class CPreviewFrameHost {
public:
    virtual ~CPreviewFrameHost() = default;

    // The document window.
    virtual bool PreviewVisible() = 0;
    virtual bool AutomaticClipping() = 0;
    virtual uint32_t BackgroundColor() = 0;  // 0x00RRGGBB
    virtual const C34Matrix& ViewMatrix() = 0;
    virtual bool FollowUpSuppressed() = 0;
    // The camera's viewport and zoom to its kernel camera.
    virtual void UpdatePreviewCamera() = 0;

    // The kernel camera, made on first use (its error when it cannot be).
    virtual int32_t MakeKernelCamera() = 0;
    virtual void SetKernelPlanes(double nearPlane, double farPlane) = 0;
    virtual void SetKernelCameraPlacement(const C3dVector& euler, const C3dVector& position) = 0;
    virtual void BeginCameraRender() = 0;
    virtual void EndCameraRender() = 0;

    // The kernel context.
    virtual void SetClearColor(float r, float g, float b, float a) = 0;
    virtual void SetAmbientLight(float r, float g, float b, float a) = 0;
    virtual void ResetStates() = 0;
    virtual int32_t RenderMode() = 0;
    virtual void RenderLights() = 0;
    virtual void EndRenderLights() = 0;
    virtual void OpaquePass() = 0;
    virtual void TransparentPass() = 0;
    virtual void EndRenderPass() = 0;

    // The preview state and its drawers.
    virtual void ClearFrameObjects() = 0;
    virtual bool FrameObjectsEmpty() = 0;
    virtual void SetUpLights(bool quick) = 0;
    virtual void HandLightsToKernel() = 0;
    virtual void RebuildSkyBackdrop() = 0;
    virtual void DrawBackground(const C3dVector& eye, double farPlane) = 0;
    // Draws the frame's preview objects once; 0 or the failing draw's code.
    virtual int32_t DrawObjects() = 0;
    virtual void DrawOverlays() = 0;
    virtual void AddEditingAids(C3dObject* object) = 0;
    // What goes over everything else, after the editing aids (the selection's chiclets).
    virtual void DrawLastOverlays() {}
    virtual void RunFollowUp() = 0;
};

// What the preview keeps between frames.
struct SPreviewFrameState {
    // The background colour last sent to the kernel; no 0x00RRGGBB colour equals the start value,
    // so the first frame sends it.
    uint32_t clearColor = 0xFFFFFFFFu;
    // Set by the sky editors when the sky's backdrop must be built again.
    uint8_t skyChanged = 0;
};

// Clipping range of a frame: near 0.5 and far 2000; with automatic clipping the smallest and
// largest view depth of the eight corners of the bounds (depth = p.x m02 + p.y m12 + p.z m22 +
// t.z of the view matrix).
struct SPreviewClipping {
    double nearPlane;
    double farPlane;
};
SPreviewClipping PreviewClippingRange(const SBoundingBox* bounds, const C34Matrix& view, bool automatic);
// The kernel camera's planes from a clipping range: near max(near / 2, 0.5); far kept, but +1 or
// -1 (its sign) when |far| < 1.
SPreviewClipping KernelCameraPlanes(const SPreviewClipping& range);

// The sky's ambient light for the kernel: the sky prepares its render values for the
// document's objects and camera; its ambient colour times its intensity (clamped to 0..1)
// becomes the kernel's ambient light; a changed sky has its backdrop rebuilt.
void UpdatePreviewAmbient(C3dDocument& document, CPreviewFrameHost& host, SPreviewFrameState& state);

// Draws one frame: 0, 9 when the document's object table cannot be held, or the failing
// draw's code (the camera's render is then left open). Nothing is drawn into a hidden window.
int32_t RenderPreviewFrame(C3dDocument& document, CPreviewFrameHost& host, SPreviewFrameState& state, bool quick);
