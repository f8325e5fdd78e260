// The document window's OpenGL preview: the preview window laid over the working view, shown and
// hidden with the display state, its kernel camera kept in step with the view camera, and one
// preview frame drawn through the preview kernel.

#include <algorithm>
#include <cmath>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "garnet/kernel/GarnetCamera.h"
#include "garnet/kernel/GarnetContext.h"
#include "platform/WinShim.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PreviewFrame.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/sky/3dSky.h"
#include "quarn/view/PreviewOverlays.h"

SPreviewCameraSetup PreviewCameraSetup(double fieldOfView, double zoomX, double zoomY, double filmScale,
                                       int32_t width, int32_t height)
{
    SPreviewCameraSetup s;
    s.viewport[2] = width;
    s.viewport[3] = height;
    s.pixelScale[0] = double(width) * filmScale;
    s.pixelScale[1] = double(height) * filmScale;
    const double aspect = height > 0 ? double(width) / double(height) : 1.0;
    s.fovy = 2.0 * std::atan(std::tan(0.8 * fieldOfView / 2.0) / (aspect > 0.0 ? aspect : 1.0));
    s.frustumScale[0] = zoomX != 0.0 ? 1.0 / zoomX : 1.0;
    s.frustumScale[1] = zoomY != 0.0 ? 1.0 / zoomY : 1.0;
    s.frustumScale[2] = 1.0;
    return s;
}

// ---- The preview window ----------------------------------------------------------------------------

bool CDocWindow::IsPreviewScreenVisible() const
{
    return CPreviewScreen::sScreen && CPreviewScreen::sScreen->Visible();
}

int32_t CDocWindow::ShowPreviewScreen()
{
    CPreviewScreen* screen = CPreviewScreen::sScreen;
    if (!screen)
        return kErrNotFound;
    redrawFlags_ |= kRedrawScene;
    // The kernel context is made on the window the first time it shows.
    if (!screen->MakeKernelContext())
        return kErrFailedCreation;
    // Owned by the document window, it stays in front of it whenever that window comes
    // forward (as the active window does after every message), and follows it when the window
    // is replaced.
    platform::SetOwner(screen->DestWindow(), DestWindow());
    screen->Show(true);
    screen->ShowNative();
    screen->ToFront();
    screen->SetShownByte(true);
    return kNoErr;
}

void CDocWindow::HidePreviewScreen()
{
    if (CPreviewScreen* screen = CPreviewScreen::sScreen) {
        screen->Hide();
        screen->SetShownByte(false);
    }
}

void CDocWindow::SetPreviewScreenSuspended(bool on)
{
    if (CPreviewScreen* screen = CPreviewScreen::sScreen)
        screen->SetSuspended(on);
}

void CDocWindow::SetPreviewScreenRestore(bool on)
{
    if (CPreviewScreen* screen = CPreviewScreen::sScreen)
        screen->SetRestoreMark(on && screen->ContextCreated());
}

bool CDocWindow::PreviewScreenRestore() const
{
    return CPreviewScreen::sScreen && CPreviewScreen::sScreen->RestoreMark();
}

void CDocWindow::ShowTimePalette()
{
    if (timePalette_) {
        timePalette_->Show(true, false);
        timePalette_->ForceUpdate();
    }
}

void CDocWindow::ShowDisplayPalette()
{
    if (displayPalette_) {
        displayPalette_->Show(true, false);
        displayPalette_->ForceUpdate();
    }
}

int32_t CDocWindow::PlacePreviewScreen()
{
    CPreviewScreen* screen = CPreviewScreen::sScreen;
    if (!screen || !viewElement_)
        return kErrNotFound;
    const CiRect local = viewElement_->Translate(viewElement_->LocalLocation(), nullptr);
    const CiRect desktop = LocalToFulcrumDesktop(local);
    if (desktop != screen->PlacedRect()) {
        screen->MoveTo(desktop.TopLeft());
        screen->Resize(C2iVector(desktop.Width(), desktop.Height()), false);
        screen->viewRect = CiRect(0, 0, desktop.Height(), desktop.Width());
        screen->SetPlacedRect(desktop);
        UpdatePreviewCamera();
        redrawFlags_ |= kRedrawScene;
    }
    return kNoErr;
}

void CDocWindow::UpdatePreviewCamera()
{
    if (!previewCamera_)
        previewCamera_ = std::make_unique<CGarnetCamera>();
    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    const int32_t width = viewImage_ ? int32_t(viewImage_->UnitsPerRow()) : 0;
    const int32_t height = viewImage_ ? int32_t(viewImage_->TotalRows()) : 0;
    const SPreviewCameraSetup setup =
        camera ? PreviewCameraSetup(camera->viewAngle, camera->zoomX, camera->zoomY, camera->filmScale, width, height)
               : PreviewCameraSetup(C3dCamera::kDefaultViewAngle, 1.0, 1.0, 1.0, width, height);
    previewCamera_->SetFrustumRect(setup.viewport);
    previewCamera_->SetViewAngle(float(setup.fovy));
    CMatrix scale;
    scale.SetScale(float(setup.frustumScale[0]), float(setup.frustumScale[1]), float(setup.frustumScale[2]));
    previewFrustumScale_ = scale;
    lastPreviewSetup_ = setup;
}

// ---- One preview frame -------------------------------------------------------------------------------

namespace {

// The frame's steps on the preview kernel's context and the window's kernel camera.
class CDocPreviewFrameHost : public CPreviewFrameHost, public CPreviewHandlePlacer {
public:
    CDocPreviewFrameHost(CDocWindow& window, CGarnetContext& context, CGarnetCamera& camera, const CMatrix& scale)
        : window_(window), context_(context), camera_(camera), scale_(scale)
    {
    }

    bool PreviewVisible() override { return window_.IsPreviewScreenVisible(); }
    bool AutomaticClipping() override { return true; }
    uint32_t BackgroundColor() override { return window_.Draw().backgroundColour & 0xFFFFFFu; }
    const C34Matrix& ViewMatrix() override
    {
        C3dObject* camera = window_.Document().CurrentCamera();
        return camera ? camera->GetInverseWorldMatrix() : identity_;
    }
    bool FollowUpSuppressed() override { return true; }
    void UpdatePreviewCamera() override
    {
        window_.UpdatePreviewCamera();
        camera_.ApplyFrustum(scale_);
    }
    int32_t MakeKernelCamera() override { return kNoErr; }
    void SetKernelPlanes(double nearPlane, double farPlane) override
    {
        camera_.SetNearPlane(float(nearPlane));
        camera_.SetFarPlane(float(farPlane));
    }
    void SetKernelCameraPlacement(const C3dVector& euler, const C3dVector& position) override
    {
        const float e[3] = {float(euler.x), float(euler.y), float(euler.z)};
        camera_.SetEuler(e);
        camera_.SetPosition(float(position.x), float(position.y), float(position.z));
    }
    void BeginCameraRender() override { camera_.BeginRender(); }
    void EndCameraRender() override { camera_.EndRender(); }
    void SetClearColor(float r, float g, float b, float a) override
    {
        const float rgba[4] = {r, g, b, a};
        context_.SetClearColor(rgba);
    }
    void SetAmbientLight(float r, float g, float b, float a) override
    {
        const float rgba[4] = {r, g, b, a};
        context_.SetAmbientLight(rgba);
    }
    void ResetStates() override { context_.ResetStates(); }
    int32_t RenderMode() override { return context_.GetRenderStyle().GetPolyMode(); }
    void RenderLights() override { context_.GarnetRenderLights(); }
    void EndRenderLights() override { context_.EndRenderLights(); }
    void OpaquePass() override { context_.OpaqueRenderPass(); }
    void TransparentPass() override { context_.TransparentRenderPass(); }
    void EndRenderPass() override { context_.EndRenderPass(); }
    void ClearFrameObjects() override { context_.ClearOverlays(); }
    bool FrameObjectsEmpty() override { return context_.GeometryDraws().empty(); }
    void SetUpLights(bool) override { SetupPreviewLights(&window_.Document()); }
    void HandLightsToKernel() override {}
    void RebuildSkyBackdrop() override
    {
        if (auto* sky = dynamic_cast<C3dSky*>(window_.Document().Sky()))
            window_.SkyChangeHost().RenderPreviewSky(*sky);
    }
    // The sky dome about the camera (never below the ground plane), out to the far plane, once
    // the sky was rendered for it; until then the background colour shows.
    void DrawBackground(const C3dVector& eye, double farPlane) override
    {
        if (CGarnetTexture* sky = window_.PreviewSkyTexture())
            DrawPreviewSkyDome(float(eye.x), float(std::max(eye.y, 0.0)), float(eye.z), float(farPlane), sky);
    }
    // The opaque and the transparent pass walk the same objects: the frame counts the selected
    // ones of one pass, so that a lone selected object counts once.
    int32_t DrawObjects() override
    {
        if (CPreviewScreenFrame* screen = CPreviewScreenFrame::sCurrent) {
            screen->selectedCount = 0;
            screen->lastSelected = nullptr;
        }
        return RenderPreviewObjects(pass_++);
    }
    // The selection's box over the objects the frame drew, in the window's axis space, with the
    // window's bounds handles placed on it outside a handle drag.
    void DrawOverlays() override
    {
        SPreviewSelection selection;
        // The counts of the frame that the object pass drew into.
        if (CPreviewScreenFrame* screen = CPreviewScreenFrame::sCurrent) {
            selection.drawnSelected = uint32_t(screen->selectedCount);
            selection.lastSelected = screen->lastSelected;
        }
        selection.coordinateMode = CVertexHandle::sAxisSpace;
        selection.handleDragging = window_.ManipulationDragging();
        if (window_.Document().SelectionTable().Used() > 0 &&
            (window_.BoundsManipulation() || window_.BuildManipulators() == kNoErr)) {
            selection.handleBounds = &window_.BoundsManipulation()->selectionBounds;
            selection.handles = this;
        }
        drawnSelected_ = selection.drawnSelected;
        DrawPreviewSelection(window_.Draw(), window_.Document(), selection);
    }
    void PlacePreviewHandles(const SBoundingBox& box, const C34Matrix& matrix, bool) override
    {
        CBoundsManipObj* bounds = window_.BoundsManipulation();
        if (!bounds)
            return;
        bounds->handleTable.disabled = false;
        bounds->PlaceHandles(window_.Draw(), box, matrix, column_, count_, mask_);
        placed_ = true;
    }
    // The chiclets last, when a selected object was drawn and no handle is dragged.
    void DrawLastOverlays() override
    {
        if (!placed_ || drawnSelected_ == 0 || window_.ManipulationDragging())
            return;
        CElement* chiclets[kPreviewChicletCount];
        for (int32_t i = 0; i < kPreviewChicletCount; ++i)
            chiclets[i] = window_.Chiclet(i);
        DrawPreviewChiclets(chiclets, mask_, count_, column_, window_.Draw().width, window_.Draw().height,
                            window_.Document());
    }
    void AddEditingAids(C3dObject*) override {}
    void RunFollowUp() override {}

private:
    CDocWindow& window_;
    CGarnetContext& context_;
    CGarnetCamera& camera_;
    const CMatrix& scale_;
    C34Matrix identity_;
    int32_t pass_ = 0;
    uint32_t drawnSelected_ = 0;
    // The chiclet column of the handles placed in this frame.
    bool placed_ = false;
    C2iVector column_;
    int32_t count_ = 0;
    uint32_t mask_ = 0;
};

} // namespace

CGarnetTexture* CDocWindow::PreviewSkyTexture()
{
    return previewSkyDome_ && previewSkyView == previewSkyDome_.get() ? previewSkyDome_->Texture() : nullptr;
}

int32_t CDocWindow::RenderPreviewFrame(bool interactive)
{
    CGarnetContext* context = CGarnetContext::m_pGarnetContext;
    if (!context || !context->Created())
        return kErrNotFound;
    if (!previewCamera_)
        UpdatePreviewCamera();
    // The dome's sky is rendered for the first frame that can show it, not only at a sky change
    // while the preview is up.
    if (!PreviewSkyTexture())
        previewFrame_.skyChanged = 1;
    // The frame's selected objects and its light set-up start afresh.
    if (CPreviewScreenFrame* screen = CPreviewScreenFrame::sCurrent) {
        screen->selectedCount = 0;
        screen->lastSelected = nullptr;
    }
    CDocPreviewFrameHost host(*this, *context, *previewCamera_, previewFrustumScale_);
    return ::RenderPreviewFrame(document_, host, previewFrame_, interactive);
}
