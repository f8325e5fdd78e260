// The document window's working view: the pending drawing work in the redraw flags and the
// drawing of the scene into the view image, which the element "doc image" shows.

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/DocWindow.h"

namespace {

// The working view's element in the window's layout.
constexpr const char* kDocViewElementName = "doc image";
// A view image this small (in both directions) is not drawn into.
constexpr int32_t kDocViewMinSide = 8;

// Forgets the drawing context's target when the navigator it walks goes.
struct SDocViewTargetGuard {
    C3dDraw& draw;
    ~SDocViewTargetGuard() { draw.DetachTarget(); }
};

} // namespace

int32_t CDocWindow::InitViews()
{
    if (!viewElement_) {
        CElement* found = nullptr;
        if (!HoElement() || HoElement()->FindByPathName(kDocViewElementName, found) != kNoErr)
            return kErrNotFound;
        viewElement_ = dynamic_cast<CImElement*>(found);
        if (!viewElement_)
            return kErrNotFound;
        // Pending drawing work is done on the view's heartbeat.
        viewElement_->SetHeartbeat(&ViewHeartbeat_);
        (void)viewElement_->SetWanted(CElement::kWantsHeartbeat, true);
        // The window places the view itself (LayoutView), not the layout's sizing rule.
        (void)viewElement_->ResetPositioner(true);
        // The chiclets and the patch marquee lie inside the view; a layout without one leaves
        // its command unbound.
        if (CElSystem* children = viewElement_->Descendency()) {
            for (int32_t i = 0; i < kChicletCount; ++i)
                if (children->FindByName(kChicletNames[i], chiclets_[i]) != kNoErr)
                    chiclets_[i] = nullptr;
            if (children->FindByName("patch render", patchMarquee_) != kNoErr)
                patchMarquee_ = nullptr;
        }
    }
    if (workingRect_.Empty() && HoElement())
        workingRect_ = ClientArea_();
    if (const int32_t code = FitViewImage_())
        return code;
    draw_.camera = document_.CurrentCamera();
    displayFlags_ = (displayFlags_ & ~0xFu) | kDocStateWorking;
    redrawFlags_ |= kRedrawAll;
    return kNoErr;
}

int32_t CDocWindow::FitViewImage_()
{
    if (!viewElement_)
        return kNoErr;
    // The view image takes the working rectangle; the element is then laid out around it.
    const CiRect place = workingRect_.NotEmpty() ? workingRect_ : viewElement_->Location();
    const int32_t width = std::max(place.Width(), 1), height = std::max(place.Height(), 1);
    if (viewImage_ && int32_t(viewImage_->UnitsPerRow()) == width && int32_t(viewImage_->TotalRows()) == height)
        return kNoErr;
    CImage* image = NewWhiteRenderImage(width, height);
    if (!image)
        return kErrOutOfMemory;
    SetViewImage(image);
    if (workingRect_.NotEmpty() && !(displayFlags_ & kDocStateImage))
        (void)LayoutView(false);
    return kNoErr;
}

void CDocWindow::SetViewImage(CImage* image)
{
    if (image == viewImage_)
        return;
    // The element shows the window's image without holding it: it lets go before the image goes.
    if (viewElement_ && viewImage_ && viewElement_->Image() == viewImage_)
        (void)viewElement_->SetImage(nullptr, false, false, false, false, false);
    delete viewImage_;
    viewImage_ = image;
    // A new image is drawn afresh, for a view of its size.
    redrawFlags_ |= kRedrawSetupView | kRedrawScene | kRedrawBlit;
}

void CDocWindow::InvalidateViews(bool setupView, bool redrawScene)
{
    if (displayFlags_ & kDocStateImage) {
        displayFlags_ = (displayFlags_ & ~(kDocStateRenderInView | kDocStateImage)) | kDocStateWorking;
        if (workingRect_.NotEmpty())
            (void)LayoutView(false);
        ForceUpdate();
    }
    if (setupView)
        redrawFlags_ |= kRedrawSetupView;
    redrawFlags_ |= redrawScene ? kRedrawScene | kRedrawBlit : kRedrawBlit;
}

int32_t CDocWindow::UpdateViews()
{
    if (const int32_t code = FitViewImage_())
        return code;
    CImage* image = viewImage_;
    if (!image || image->UnitsPerRow() == 0)
        return kNoErr;
    const CiRect all = image->TotalArea();
    CImNavigator navigator(image, &all, true, true);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    draw_.SetTargetImage(&navigator);
    const SDocViewTargetGuard guard{draw_};

    if (redrawFlags_ & kRedrawSetupView) {
        // The view looks through the document's current camera.
        if (C3dObject* camera = document_.CurrentCamera())
            draw_.camera = camera;
        if (const int32_t code = draw_.SetupView())
            return code;
        redrawFlags_ &= ~kRedrawSetupView;
        currentCameraChanged_ = 0;
    }
    if (redrawFlags_ & kRedrawTables) {
        if (const int32_t code = BuildClassWireframes(draw_.interactiveDetail, draw_.normalDetail, draw_.selectedDetail))
            return code;
        redrawFlags_ &= ~kRedrawTables;
    }
    if (draw_.width <= kDocViewMinSide && draw_.height <= kDocViewMinSide)
        return kNoErr;

    if (redrawFlags_ & kRedrawScene) {
        C3dObjectSpoolTable& table = document_.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        draw_.FillRect(CiRect(0, 0, draw_.height - 1, draw_.width - 1), draw_.backgroundColour);
        draw_.DrawScene(false);
        redrawFlags_ &= ~kRedrawScene;
    }
    if ((redrawFlags_ & kRedrawBlit) && viewElement_) {
        // The element shows the view image; a changed image is shown again where it lies.
        // The render image the image view showed is the document's: the element lets it go
        // without deleting it.
        const bool releaseShown = viewElement_->Image() != document_.RenderImage();
        const int32_t code = viewElement_->Image() == image
                                 ? viewElement_->ImChanged(false, false, true)
                                 : viewElement_->SetImage(image, false, releaseShown, false, false, true);
        if (code != kNoErr)
            return code;
        redrawFlags_ &= ~kRedrawBlit;
    }
    return kNoErr;
}

int32_t CDocWindow::ViewHeartbeat_(CElement*, const C2iVector&)
{
    CDocWindow* window = sDocWindow;
    if (!window || !window->viewElement_)
        return kNoErr;
    if (const int32_t code = window->FitViewImage_())
        return code;
    return window->redrawFlags_ & kRedrawAll ? window->UpdateViews() : kNoErr;
}

bool CDocWindow::Resize(const C2iVector& size, bool repaint)
{
    const bool resized = CUIHostCanvas::Resize(size, repaint);
    // The working view follows the window: the whole client area is its working rectangle, and
    // a view image of that size is drawn at once.
    if (viewElement_) {
        workingRect_ = ClientArea_();
        if (FitViewImage_() == kNoErr && LayoutView(false) == kNoErr)
            (void)UpdateViews();
    }
    return resized;
}

int32_t CDocWindow::LayoutView(bool fitImage)
{
    if (!viewElement_)
        return kErrNotFound;
    int32_t width = viewImage_ ? int32_t(viewImage_->UnitsPerRow()) : 0;
    int32_t height = viewImage_ ? int32_t(viewImage_->TotalRows()) : 0;
    const int32_t workingWidth = workingRect_.Width(), workingHeight = workingRect_.Height();
    if (displayFlags_ & kDocStateImage) {
        CImage* render = document_.RenderImage();
        const int32_t imageWidth = render ? int32_t(render->UnitsPerRow()) : 0;
        const int32_t imageHeight = render ? int32_t(render->TotalRows()) : 0;
        if (fitImage && (documentFlags_ & kWholeClientArea)) {
            if (imageWidth < workingWidth) {
                imagePlacement_.left = 0;
                imagePlacement_.right = imageWidth;
            }
            if (imageHeight < workingHeight) {
                imagePlacement_.top = 0;
                imagePlacement_.bottom = imageHeight;
            }
        }
        width = std::min(workingWidth, imageWidth);
        height = std::min(workingHeight, imageHeight);
    }
    // Smaller than the rectangle: centred; as large or larger (or cut to it): its top-left corner.
    const int32_t left = width >= workingWidth ? workingRect_.left : workingRect_.left + (workingWidth - width) / 2;
    const int32_t top = height >= workingHeight ? workingRect_.top : workingRect_.top + (workingHeight - height) / 2;
    return viewElement_->SetLocation(CiRect(top, left, top + height, left + width), true);
}

CiRect CDocWindow::ClientArea_() const
{
    const CiRect root = HoElement() ? HoElement()->Location() : CiRect();
    return CiRect(0, 0, root.Height(), root.Width());
}
