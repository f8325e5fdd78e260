// The document window's working view: the pending drawing work in the redraw flags and the
// drawing of the scene into the view image, which the element "doc image" shows.

#include <algorithm>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PreviewScreen.h"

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
        viewElement_->SetWanted(CElement::kWantsHeartbeat, true);
        // The view shows its images at their own size, not tiled as the layout's blank picture.
        viewElement_->SetImAutoTile(false, false);
        // The window places the view itself (LayoutView), not the layout's sizing rule.
        viewElement_->ResetPositioner(true);
        // The chiclets and the patch marquee lie inside the view; a layout without one leaves
        // its command unbound.
        if (CElSystem* children = viewElement_->Descendency()) {
            for (int32_t i = 0; i < kChicletCount; ++i)
                if (children->FindByName(kChicletNames[i], chiclets_[i]) != kNoErr)
                    chiclets_[i] = nullptr;
            if (children->FindByName("patch render", patchMarquee_) != kNoErr)
                patchMarquee_ = nullptr;
        }
        // The marquee only outlines the patch: its badge, frame and shadow are drawn around it
        // with the render (DrawPatchMarquee). Its user word points at the badge images.
        if (auto* marquee = dynamic_cast<CImElement*>(patchMarquee_)) {
            marquee->SetImOpacity(0.0f, false);
            marquee->SetUserData0(reinterpret_cast<intptr_t>(patchImages_.get()));
        }
        // The border around the view and its frame are drawn over the window's background.
        if (HoElement())
            HoElement()->SetAfterRender(&RootAfterRender_);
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
        LayoutView(false);
    return kNoErr;
}

void CDocWindow::SetViewImage(CImage* image)
{
    if (image == viewImage_)
        return;
    // The element shows the window's image without holding it: it lets go before the image goes.
    if (viewElement_ && viewImage_ && viewElement_->Image() == viewImage_)
        viewElement_->SetImage(nullptr, false, false, false, false, false);
    delete viewImage_;
    viewImage_ = image;
    // The handles' highlight puts its pixels back from the image the view shows.
    if (CFramedHandle::sSurface.window == this)
        CFramedHandle::sSurface.image = image;
    // A new image is drawn afresh, for a view of its size.
    redrawFlags_ |= kRedrawSetupView | kRedrawScene | kRedrawBlit;
}

void CDocWindow::InvalidateViews(bool setupView, bool redrawScene)
{
    // Any change but an addition asks for the full drawing (InvalidateViewsForAddedObjects sets
    // the mark again after this).
    addedObjectsOnly_ = false;
    if (displayFlags_ & kDocStateImage) {
        displayFlags_ = (displayFlags_ & ~(kDocStateRenderInView | kDocStateImage)) | kDocStateWorking;
        if (workingRect_.NotEmpty())
            LayoutView(false);
        if (PreviewScreenRestore()) {
            ShowPreviewScreen();
            SetPreviewScreenRestore(false);
            ShowTimePalette();
            ShowDisplayPalette();
        }
        Invalidate(nullptr);
        ForceUpdate();
        UpdateImageModeIndicator();
    }
    if (setupView)
        redrawFlags_ |= kRedrawSetupView;
    redrawFlags_ |= redrawScene ? kRedrawScene | kRedrawBlit : kRedrawBlit;
}

void CDocWindow::BeginAddingObjects()
{
    addingSince_.reset();
    if (!(redrawFlags_ & (kRedrawSetupView | kRedrawTables | kRedrawScene)))
        addingSince_ = sceneDrawings_;
}

void CDocWindow::InvalidateViewsForAddedObjects()
{
    const bool undrawn = addingSince_ && *addingSince_ == sceneDrawings_;
    addingSince_.reset();
    InvalidateViews(true, true);
    addedObjectsOnly_ = undrawn;
}

int32_t CDocWindow::UpdateViews()
{
    if (const int32_t code = FitViewImage_())
        return code;
    // The nano editor takes the drawing while nano edit mode sends it there.
    const bool toNano = (documentFlags_ & (kNanoEditMode | kDrawToNanoEditor)) ==
                            (kNanoEditMode | kDrawToNanoEditor) &&
                        nanoEditorImage_ && nanoEditorImage_->Image();
    CImElement* element = toNano ? nanoEditorImage_ : viewElement_;
    CImage* image = toNano ? nanoEditorImage_->Image() : viewImage_;
    if (!image || image->UnitsPerRow() == 0)
        return kNoErr;
    const CiRect all = image->TotalArea();
    // The drawing stays in memory, marked changed: it goes to the spool file only if the image
    // is purged (a write of the whole image at every drawing would cost more than the drawing).
    CImNavigator navigator(image, &all, true, false);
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
        // The objects' wire frames may have changed.
        sceneLayer_.Forget();
    }
    if (draw_.width <= kDocViewMinSide && draw_.height <= kDocViewMinSide)
        return kNoErr;

    CAppl* appl = CAppl::Appl();
    // The mark holds for the next scene drawing only, whichever form it takes.
    const bool addedOnly = (redrawFlags_ & kRedrawScene) && addedObjectsOnly_;
    if (redrawFlags_ & kRedrawScene)
        addedObjectsOnly_ = false;
    if ((redrawFlags_ & kRedrawScene) && !toNano && StoryboardInView()) {
        // The shown storyboard stands in the view instead of the scene.
        if (!image->CopyIVs(NanoMovie()->Storyboard()))
            return kErrOutOfMemory;
        redrawFlags_ &= ~kRedrawScene;
    }
    if (redrawFlags_ & kRedrawScene) {
        if (!toNano && IsPreviewScreenVisible()) {
            // The preview window shows the frame: nothing is blitted.
            if (appl && !interactive_)
                appl->SetPointerBusy();
            const bool fast = CPreviewScreen::sScreen && CPreviewScreen::sScreen->FastPreview();
            const int32_t code = RenderPreviewFrame(interactive_ != 0 || fast);
            if (appl && !interactive_)
                appl->SetPointerReady();
            if (code != kNoErr)
                return code;
            redrawFlags_ &= ~(kRedrawScene | kRedrawBlit);
            return kNoErr;
        }
        C3dObjectSpoolTable& table = document_.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        const bool plain = !toNano && !(displayFlags_ & kDocStateRenderInView) && !interactive_;
        if (appl && !interactive_)
            appl->SetPointerBusy();
        ++sceneDrawings_;
        C3dObjectSpoolTable* drawnList = draw_.DrawnList();
        if (plain && drawnList) {
            DrawPlainScene_(navigator, *drawnList, addedOnly);
        } else {
            if (!toNano && (displayFlags_ & kDocStateRenderInView) && document_.RenderImage()) {
                CImage* render = document_.RenderImage();
                render->ResetActiveArea();
                image->ResetActiveArea();
                if (!image->Resample(render, CImage::kFilterBilinear))
                    draw_.FillBackground();
            } else {
                draw_.FillBackground();
            }
            draw_.DrawScene(interactive_ != 0);
            sceneLayer_.Forget();
        }
        if (appl && !interactive_)
            appl->SetPointerReady();
        redrawFlags_ &= ~kRedrawScene;
        // The selection's box, handles and chiclets, except while a gesture drags.
        if (!toNano && !manipulationDragging_) {
            if (document_.SelectionTable().Used() == 0) {
                PlaceChiclets(C2iVector(), 0, 0);
            } else if (currentManipulator_ || BuildManipulators() == kNoErr) {
                currentManipulator_->selectionBounds = draw_.selectionBox;
                if (const int32_t code = currentManipulator_->Draw(draw_))
                    return code;
            }
        }
    }
    if ((redrawFlags_ & kRedrawBlit) && !toNano && (displayFlags_ & kDocStateImage)) {
        // The image view shows the render image, not the view image.
        if (const int32_t code = ShowImageView_(true))
            return code;
        redrawFlags_ &= ~kRedrawBlit;
    }
    if ((redrawFlags_ & kRedrawBlit) && element) {
        // The element shows the image; a changed image is shown again where it lies.
        const int32_t code = ShowInElement_(element, image, true);
        if (code != kNoErr)
            return code;
        redrawFlags_ &= ~kRedrawBlit;
    }
    return kNoErr;
}

void CDocWindow::DrawPlainScene_(CImNavigator& navigator, C3dObjectSpoolTable& list, bool addedOnly)
{
    // The scene's drawing (before the selection's marks) is kept for a drawing that adds to it,
    // and kept where the selected objects begin: an import selects only what it adds, so the
    // next one changes the selection from there on, and that part alone is drawn again.
    const uint32_t used = list.Used();
    std::vector<uint8_t>& marks = sceneLayer_.LinePixels();
    const auto firstSelected = [&list, used](uint32_t from) {
        for (uint32_t i = from; i < used; ++i)
            if (auto* object = dynamic_cast<C3dObject*>(*list[i]))
                if ((object->Flags() & C3dObject::kSelected) || object->IsSelectedInGroup())
                    return i;
        return used;
    };
    const auto keepable = [this] { return !draw_.buttonSeen && !draw_.interactive; };
    // After objects were only added, the kept drawing is put back and the objects from the
    // first that it does not show as they are now are drawn over it, where the earlier
    // objects would be drawn the same.
    if (const uint32_t from = addedOnly ? sceneLayer_.KeptObjects(draw_, list, navigator) : 0) {
        const uint32_t split = firstSelected(from);
        const bool keptEndsThere = sceneLayer_.KeptCount() == from;
        sceneLayer_.Restore(navigator);
        bool drawn = false;
        // Kept again where the selected objects begin only when the kept drawing shows no
        // object past from: one after it may lie past split, and its pixels must not be kept.
        if (split > from && split < used && keptEndsThere) {
            drawn = draw_.DrawAddedObjects(false, from, sceneLayer_.Kept(), marks, split) && keepable() &&
                    sceneLayer_.Keep(draw_, list, navigator, split) &&
                    draw_.DrawAddedObjects(false, split, sceneLayer_.Kept(), marks, used, false);
        } else if ((split == from && keptEndsThere) || split < used) {
            // The kept drawing stays as it is, its line marks only read: either it ends where the
            // selected objects begin, or a selected object is drawn and a kept object follows the
            // added ones (the camera comes last in the list), where a drawing kept with the
            // selection could serve only a later drawing under the same selection, which the next
            // import changes (the kept objects are checked against the list at each use).
            drawn = draw_.DrawAddedObjects(false, from, sceneLayer_.Kept(), marks, used, false);
        } else if (draw_.DrawAddedObjects(false, from, sceneLayer_.Kept(), marks)) {
            drawn = true;
            if (!keepable() || !sceneLayer_.Keep(draw_, list, navigator))
                sceneLayer_.Forget();
        }
        if (drawn) {
            ++addedObjectDrawings_;
            return;
        }
    }
    draw_.FillBackground();
    const uint32_t split = firstSelected(0);
    if (split > 0 && split < used) {
        draw_.DrawScene(false, marks, split);
        if (keepable() && sceneLayer_.Keep(draw_, list, navigator, split) &&
            draw_.DrawAddedObjects(false, split, sceneLayer_.Kept(), marks, used, false))
            return;
        // Not kept: the whole scene is drawn afresh.
        draw_.FillBackground();
    }
    draw_.DrawScene(false, marks);
    if (!keepable() || !sceneLayer_.Keep(draw_, list, navigator))
        sceneLayer_.Forget();
}

int32_t CDocWindow::ShowInElement_(CImElement* element, CImage* image, bool invalidate)
{
    CImage* shown = element->Image();
    if (shown == image)
        return element->ImChanged(false, false, invalidate);
    // The window's own images stay the window's; what the layout gave the element goes.
    const bool release = shown && shown != viewImage_ && shown != imageView_.get();
    return element->SetImage(image, false, release, false, false, invalidate);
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
            UpdateViews();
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
    const int32_t placed = viewElement_->SetLocation(CiRect(top, left, top + height, left + width), true);
    if (IsPreviewScreenVisible())
        PlacePreviewScreen();
    return placed;
}

CiRect CDocWindow::ClientArea_() const
{
    const CiRect root = HoElement() ? HoElement()->Location() : CiRect();
    return CiRect(0, 0, root.Height(), root.Width());
}

// ---- The image view, the border and the patch marquee --------------------------------------------

namespace {

constexpr uint32_t kDocViewFrameColour = 0x808080;

// Fills the part of r (logical coordinates of the image) that lies in the image's active area.
void DocViewFillLogical(CImage* image, const CiRect& r, uint32_t colour)
{
    if (!image || !image->Get())
        return;
    const CiRect area = CiRect::Intersection(r, image->LogicalActiveArea());
    if (area.Empty())
        return;
    const C2iVector origin = image->LogicalOrigin();
    auto* bytes = reinterpret_cast<uint8_t*>(image->Get());
    const CImVector c(colour | 0xFF000000u);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<CImVector*>(bytes + size_t(y - origin.y) * image->BytesPerRow());
        for (int32_t x = area.left; x < area.right; ++x)
            row[x - origin.x] = c;
    }
}

// The one-pixel frame just outside r.
void DocViewFrameLogical(CImage* image, const CiRect& r, uint32_t colour)
{
    DocViewFillLogical(image, CiRect(r.top - 1, r.left - 1, r.top, r.right + 1), colour);
    DocViewFillLogical(image, CiRect(r.bottom, r.left - 1, r.bottom + 1, r.right + 1), colour);
    DocViewFillLogical(image, CiRect(r.top, r.left - 1, r.bottom, r.left), colour);
    DocViewFillLogical(image, CiRect(r.top, r.right, r.bottom, r.right + 1), colour);
}

// Blends src over dst at (x, y) of dst by src's alpha (both held by the caller).
void DocViewBlendOver(CImage* dst, CImage* src, int32_t x0, int32_t y0, bool maskOnly)
{
    if (!dst || !src || !dst->Get() || !src->Get())
        return;
    auto* d = reinterpret_cast<uint8_t*>(dst->Get());
    const auto* s = reinterpret_cast<const uint8_t*>(src->Get());
    for (int32_t y = 0; y < int32_t(src->TotalRows()); ++y) {
        const int32_t ty = y0 + y;
        if (ty < 0 || ty >= int32_t(dst->TotalRows()))
            continue;
        auto* out = reinterpret_cast<CImVector*>(d + size_t(ty) * dst->BytesPerRow());
        const auto* in = reinterpret_cast<const CImVector*>(s + size_t(y) * src->BytesPerRow());
        for (int32_t x = 0; x < int32_t(src->UnitsPerRow()); ++x) {
            const int32_t tx = x0 + x;
            if (tx < 0 || tx >= int32_t(dst->UnitsPerRow()))
                continue;
            const uint32_t p = in[x].Get(), q = out[tx].Get();
            const uint32_t a = p >> 24;
            uint32_t mixed = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t top = maskOnly ? 0 : (p >> shift) & 0xFF, under = (q >> shift) & 0xFF;
                mixed |= ((top * a + under * (255 - a)) / 255) << shift;
            }
            out[tx] = CImVector(mixed);
        }
    }
}

} // namespace

CiRect PatchBadgePlace(const CiRect& m, int32_t imageWidth, int32_t imageHeight, int32_t badgeWidth,
                       int32_t badgeHeight)
{
    CiRect b;
    bool beside = true;
    if (m.left - badgeWidth >= 0) {
        b.right = m.left;
        b.left = m.left - badgeWidth;
    } else if (m.right + badgeWidth <= imageWidth) {
        b.left = m.right;
        b.right = m.right + badgeWidth;
    } else {
        beside = false;
        b.left = m.left + 2;
        b.right = b.left + badgeWidth;
    }
    if (beside) {
        b.top = m.top;
        if (b.top + badgeHeight > imageHeight)
            b.top = imageHeight - badgeHeight;
    } else if (badgeHeight < m.top) {
        b.top = m.top - badgeHeight;
    } else if (m.bottom + badgeHeight < imageHeight) {
        b.top = m.bottom;
    } else if (m.top + 2 <= imageHeight) {
        b.top = m.top + 2;
    } else {
        b.top = 0;
    }
    b.bottom = b.top + badgeHeight;
    return b;
}

void TileBorderPicture(CImage* target, const CiRect& border, CImage* picture, const CiRect& view)
{
    if (!target || !picture || !target->Get() || !picture->Get() || picture->UnitsPerRow() == 0 ||
        picture->TotalRows() == 0)
        return;
    const int32_t pw = int32_t(picture->UnitsPerRow()), ph = int32_t(picture->TotalRows());
    auto* out = reinterpret_cast<uint8_t*>(target->Get());
    const auto* in = reinterpret_cast<const uint8_t*>(picture->Get());
    // The rectangles are in the target's logical coordinates.
    const C2iVector origin = target->LogicalOrigin();
    // The clip is the border less the view; the copies start at the border's top-left corner.
    for (const CiRect& band : CDocWindow::BorderBands(border, view)) {
        const CiRect r = CiRect::Intersection(band, target->LogicalActiveArea());
        for (int32_t y = r.top; y < r.bottom; ++y) {
            auto* row = reinterpret_cast<CImVector*>(out + size_t(y - origin.y) * target->BytesPerRow());
            const auto* src = reinterpret_cast<const CImVector*>(in + size_t((y - border.top) % ph) * picture->BytesPerRow());
            for (int32_t x = r.left; x < r.right; ++x)
                row[x - origin.x] = src[(x - border.left) % pw];
        }
    }
}

CiRect CDocWindow::BorderRect_() const
{
    if ((documentFlags_ & kWholeClientArea) && !(documentFlags_ & kPalettesHidden))
        return ClientArea_();
    return workingRect_.NotEmpty() ? workingRect_ : ClientArea_();
}

int32_t CDocWindow::RootAfterRender_(CElement*, uint32_t, CImage* image)
{
    CDocWindow* window = sDocWindow;
    if (!window || !window->viewElement_ || !image)
        return kNoErr;
    const CiRect border = window->BorderRect_();
    const CiRect view = window->viewElement_->Location();
    // A view inside the border with a margin: the bands around it and its frame.
    if (view.left > border.left || view.top > border.top) {
        CImage* picture = window->draw_.noBackgroundPicture ? nullptr : window->draw_.backgroundPicture;
        CHolder hold(picture, true);
        if (picture && hold.IsHeld())
            TileBorderPicture(image, border, picture, view);
        else
            for (const CiRect& band : BorderBands(border, view))
                DocViewFillLogical(image, band, window->draw_.backgroundColour);
        DocViewFrameLogical(image, view, kDocViewFrameColour);
    }
    return kNoErr;
}

int32_t CDocWindow::ShowImageView_(bool invalidate)
{
    CImage* render = document_.RenderImage();
    if (!render || !viewElement_)
        return kNoErr;
    const CiRect place = viewElement_->Location();
    const int32_t w = std::max(place.Width(), 1), h = std::max(place.Height(), 1);
    if (!imageView_ || int32_t(imageView_->UnitsPerRow()) != w || int32_t(imageView_->TotalRows()) != h) {
        if (viewElement_->Image() == imageView_.get())
            viewElement_->SetImage(nullptr, false, false, false, false, false);
        imageView_.reset(NewWhiteRenderImage(w, h));
        if (!imageView_)
            return kErrOutOfMemory;
    }
    CiRect source = CiRect::Intersection(imagePlacement_, render->TotalArea());
    if (source.Empty())
        source = render->TotalArea();
    {
        CHolder from(render, true), to(imageView_.get(), true);
        if (!from.IsHeld() || !to.IsHeld())
            return kErrOutOfMemory;
        if (source.Width() == w && source.Height() == h) {
            const auto* in = reinterpret_cast<const uint8_t*>(render->Get());
            auto* out = reinterpret_cast<uint8_t*>(imageView_->Get());
            for (int32_t y = 0; y < h; ++y)
                std::copy_n(reinterpret_cast<const CImVector*>(in + size_t(source.top + y) * render->BytesPerRow()) +
                                source.left,
                            w, reinterpret_cast<CImVector*>(out + size_t(y) * imageView_->BytesPerRow()));
        } else {
            // A render shown at another size is resampled into the view's size.
            render->SetActiveArea(source);
            imageView_->ResetActiveArea();
            const bool resampled = imageView_->Resample(render, CImage::kFilterBilinear);
            render->ResetActiveArea();
            if (!resampled)
                return kErrOutOfMemory;
        }
    }
    if (patchMarquee_ && patchMarquee_->Visible())
        DrawPatchMarquee();
    return ShowInElement_(viewElement_, imageView_.get(), invalidate);
}

void CDocWindow::DrawPatchMarquee()
{
    CImage* render = document_.RenderImage();
    CImage* view = imageView_.get();
    if (!render || !view || !patchMarquee_ || !viewElement_)
        return;
    CHolder hold(view, true);
    if (!hold.IsHeld())
        return;
    // The marquee in render-image pixels, and the view's offset into the render.
    const C2iVector offset = imagePlacement_.TopLeft();
    const CiRect local = patchMarquee_->Location();
    const CiRect m = CiRect(local).Offset(offset.x, offset.y);
    CImage* badge = patchImages_ ? patchImages_->Image(0) : nullptr;
    if (badge) {
        CHolder badgeHold(badge, true);
        if (badgeHold.IsHeld()) {
            patchBadge_ = PatchBadgePlace(m, int32_t(render->UnitsPerRow()), int32_t(render->TotalRows()),
                                          int32_t(badge->UnitsPerRow()), int32_t(badge->TotalRows()));
            DocViewBlendOver(view, badge, patchBadge_.left - offset.x, patchBadge_.top - offset.y, false);
        }
    }
    view->ResetLogicalOrigin();
    view->ResetActiveArea();
    // The frame is the outline of the marquee grown by one pixel.
    DocViewFrameLogical(view, local, kDocViewFrameColour);
    // A drop shadow along the right and bottom edges, when the marquee is large enough for it.
    CImage* right = CUIHostCanvas::Shadow(3);
    CImage* bottom = CUIHostCanvas::Shadow(4);
    CImage* corner = CUIHostCanvas::Shadow(2);
    if (!right || !bottom || local.Height() + 4 < int32_t(right->TotalRows()) ||
        local.Width() + 4 < int32_t(bottom->UnitsPerRow()))
        return;
    CHolder r(right, true), b(bottom, true);
    if (!r.IsHeld() || !b.IsHeld())
        return;
    for (int32_t y = local.top; y + int32_t(right->TotalRows()) <= local.bottom + 2; y += int32_t(right->TotalRows()))
        DocViewBlendOver(view, right, local.right + 2, y, true);
    for (int32_t x = local.left; x + int32_t(bottom->UnitsPerRow()) <= local.right + 2;
         x += int32_t(bottom->UnitsPerRow()))
        DocViewBlendOver(view, bottom, x, local.bottom + 2, true);
    if (corner) {
        CHolder c(corner, true);
        if (c.IsHeld())
            DocViewBlendOver(view, corner, local.right + 2, local.bottom + 2, true);
    }
}

bool CDocWindow::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    // The image view, the border and the marquee are drawn with the window's elements: the view
    // element shows the composed image view (ShowImageView_), the root draws the border.
    return CUIHostCanvas::Repaint(rect);
}

int32_t CDocWindow::ImageModeIndex(uint32_t displayFlags)
{
    const uint32_t style = displayFlags >> 16;
    if (displayFlags & kDocStateWorking)
        return style == 1 || style == 6 ? 0 : 2;
    if (displayFlags & kDocStateRenderInView)
        return 1;
    if (displayFlags & kDocStateImage)
        return 0;
    return -1;
}

void CDocWindow::UpdateImageModeIndicator()
{
    CImElement* indicator = imageModeIndicator_;
    if (!indicator)
        return;
    const int32_t index = ImageModeIndex(displayFlags_);
    const int32_t fade = imageModeFade_ ? *imageModeFade_ : 256;
    if (fade < 256) {
        indicator->Show(false);
        indicator->SetImOpacity(1.0f - float(fade) / 180.0f, false);
    }
    if (index >= 0)
        indicator->SetImage(uint32_t(index), false, false, false, fade < 256);
}

void CDocWindow::SetDisplayState(uint32_t state)
{
    const bool wasImage = (displayFlags_ & kDocStateImage) != 0;
    displayFlags_ = (displayFlags_ & ~(kDocStateWorking | kDocStateImage)) | state;
    if ((state & kDocStateImage) && !wasImage) {
        // The preview window makes way for the image and comes back with the working view.
        if (IsPreviewScreenVisible()) {
            HidePreviewScreen();
            SetPreviewScreenRestore(true);
        }
    } else if ((state & kDocStateWorking) && PreviewScreenRestore()) {
        ShowPreviewScreen();
        SetPreviewScreenRestore(false);
        ShowTimePalette();
        ShowDisplayPalette();
    }
    if (viewElement_ && workingRect_.NotEmpty())
        LayoutView(false);
    redrawFlags_ |= kRedrawBlit;
}
