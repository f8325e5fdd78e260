/*
 * Renders the element tree under a host canvas in stages and lays the pointer over the result. An
 * area in canvas coordinates becomes a rendering list of elements, then a blitting list of images
 * and places, in which a null image stands for the canvas's own picture; RenderBlitEntries then
 * sends that list to the window or into a target image. The pointer element works between these
 * stages: it edits the root's blitting list, draws its shape into the listed images and copies the
 * covered pixels back after the blit. Adding an entry's map vector turns canvas coordinates into
 * element coordinates; subtracting it turns them back.
 */
#include "fulcrum/ui/HoElement.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoCanvas.h"

#include <new>

namespace {

CiRect HoElementMinus(const CiRect& r, const C2iVector& v)
{
    return CiRect(r).Offset(-v.x, -v.y);
}

CiRect HoElementPlus(const CiRect& r, const C2iVector& v)
{
    return CiRect(r).Offset(v.x, v.y);
}

// Puts an image's logical origin and active area back when it goes.
class CImageState {
public:
    // The image must not be null, as it is read at once. The active area is kept in the image's
    // own coordinates, not the logical ones, so it stays right whatever origin is set in between.
    explicit CImageState(CImage* image) : image_(image), origin_(image->LogicalOrigin()), active_(image->ActiveArea()) {}
    ~CImageState()
    {
        image_->SetLogicalOrigin(origin_);
        image_->SetActiveArea(active_);
    }
    CImageState(const CImageState&) = delete;
    CImageState& operator=(const CImageState&) = delete;

private:
    CImage* image_;
    C2iVector origin_;
    CiRect active_;
};

// Runs step on each part of area outside rect, up to the first non-zero code.
template <class F>
int32_t ForEachRest(const CiRect& area, const CiRect& rect, F step)
{
    // Four pieces are the most that cutting one rectangle out of another leaves: 20,20 to 60,60
    // out of 0,0 to 100,100 leaves one on each side. When rect covers area nothing is left, step
    // is not called and the result is kNoErr.
    CiRect rest[4];
    const int32_t n = CiRect::Difference(area, rect, rest);
    for (int32_t k = 0; k < n; ++k) {
        if (const int32_t error = step(rest[k]))
            return error;
    }
    return kNoErr;
}

// The image's own code for a failed operation, or 1 when it left none.
int32_t ImageError(CImage* image)
{
    // The generic code keeps a failed operation from being returned as 0.
    return image->SmResult() ? AE_(image->SmResult()) : kErrGeneric;
}

} // namespace

// ---- CBlitEntry ---------------------------------------------------------------------------------

CBlitEntry::CBlitEntry(CImage* image)
    : image_(image), origin_(image ? image->LogicalOrigin() : C2iVector()),
      location_(image ? image->LogicalActiveArea() : CiRect())
{
}

// ---- CHoElement: construction ------------------------------------------------------------------

CHoElement::CHoElement(CHoCanvas* canvas, const CElemCreate& create)
    : CElement(create), canvas_(canvas), renderingList_(CDynParms(256, 64)), blittingList_(CDynParms(128, 64))
{
    // RenderSetup leaves the rendering list empty for an element that does not want drawing, so
    // the root must ask for it before anything under it can show.
    if (CElement::IsValid())
        SetWanted(kWantsKey | kWantsHeartbeat | kWantsCustom | kWantsDrawing, true);
}

CHoElement::~CHoElement() = default;

bool CHoElement::IsValid() const
{
    // The canvas is this element's frame, so an element parent makes it invalid, as does a missing
    // canvas or a list without a valid block.
    return CElement::IsValid() && canvas_ && !Parent() && renderingList_.CMemBlock::IsValid() &&
           blittingList_.CMemBlock::IsValid();
}

// An unchanged count returns before the range check and causes no repaint. A count above
// kMaxLayers is refused and the old one stays in force.
int32_t CHoElement::SetLayers(uint32_t layers, bool invalidate)
{
    if (layers == layers_)
        return kNoErr;
    if (layers > kMaxLayers)
        return kErrInvalidParameter;
    layers_ = layers;
    return invalidate && Visible() ? Invalidated_(true) : kNoErr;
}

// ---- The canvas as parent frame ----------------------------------------------------------------

CiRect CHoElement::EvaluateLocation(const CiRect& proposed)
{
    // With no parent element to ask, the canvas's local rectangle is passed as the frame.
    return canvas_ ? EvaluateLocation(proposed, canvas_->Local()) : CElement::EvaluateLocation(proposed);
}

CiRect CHoElement::FulcrumDesktopToLocal(const CiRect& r) const
{
    // Canvas coordinates are this element's parent coordinates, so the way leads from desktop to
    // canvas to element. LocalToFulcrumDesktop takes the same two steps in reverse order.
    return ParentToLocal(canvas_ ? canvas_->FulcrumDesktopToLocal(r) : r);
}

C2iVector CHoElement::FulcrumDesktopToLocal(const C2iVector& p) const
{
    return ParentToLocal(canvas_ ? canvas_->FulcrumDesktopToLocal(p) : p);
}

CiRect CHoElement::LocalToFulcrumDesktop(const CiRect& r) const
{
    const CiRect q = LocalToParent(r);
    return canvas_ ? canvas_->LocalToFulcrumDesktop(q) : q;
}

C2iVector CHoElement::LocalToFulcrumDesktop(const C2iVector& p) const
{
    const C2iVector q = LocalToParent(p);
    return canvas_ ? canvas_->LocalToFulcrumDesktop(q) : q;
}

// A point must lie inside both the element's location and the canvas, compared in canvas
// coordinates. The second parameter is ignored, since no ancestor element exists at which clipping
// could stop.
bool CHoElement::Clip(const C2iVector& p, const CElement*) const
{
    const C2iVector q = LocalToParent(p);
    return Location().InOpenR(q) && (!canvas_ || canvas_->Local().InOpenR(q));
}

bool CHoElement::ClipPh(const C2iVector& p, const CElement*) const
{
    const C2iVector q = LocalToParent(p);
    return PhLocation().InOpenR(q) && (!canvas_ || canvas_->Local().InOpenR(q));
}

CiRect CHoElement::Clip(const CiRect& r, const CElement*) const
{
    // An empty rectangle goes back unchanged, without being mapped or intersected.
    if (r.Empty())
        return r;
    CiRect q = CiRect::Intersection(LocalToParent(r), Location());
    if (canvas_)
        q = CiRect::Intersection(q, canvas_->Local());
    return ParentToLocal(q);
}

CiRect CHoElement::ClipPh(const CiRect& r, const CElement*) const
{
    if (r.Empty())
        return r;
    CiRect q = CiRect::Intersection(LocalToParent(r), PhLocation());
    if (canvas_)
        q = CiRect::Intersection(q, canvas_->Local());
    return ParentToLocal(q);
}

// ---- Invalidation and notifications ------------------------------------------------------------

int32_t CHoElement::InvalidatedPr(const CiRect& area, bool toDescendants)
{
    if (area.Empty())
        return kNoErr;
    // In container mode the children are told instead, from the last in priority order to the
    // first, and the root's own flag is not raised.
    if (toDescendants && ContainerMode())
        return InvalidatedDePr(area, false);
    // The flag goes up before the repaint because RenderArea lowers it after a successful pass;
    // raised afterwards, it would outlive the pass that dealt with it.
    mustRender_ = true;
    if (canvas_)
        canvas_->Repaint(&area);
    return kNoErr;
}

// The area is in canvas coordinates. The children are held during the walk, and the first child
// that returns an error ends it, so later ones are not told.
int32_t CHoElement::InvalidatedDePr(const CiRect& area, bool forward)
{
    CElSystem* children = Descendency();
    if (!children)
        return kNoErr;
    if (const int32_t error = children->SortByPriority())
        return error;
    CHolder holder(children);
    if (!holder.IsHeld())
        return children->SmResult() ? AE_(children->SmResult()) : kErrGeneric;
    const uint32_t count = children->Used();
    // The table's size is read again on each turn, as a child's reaction may shorten it.
    for (uint32_t k = 0; k < count && k < children->Used(); ++k) {
        CElement* child = children->ElementAt(forward ? k : count - 1 - k);
        if (!child || !child->Visible() || !child->Wanted(kWantsDrawing))
            continue;
        // The child's place is taken to canvas coordinates for the intersection, and the result
        // back to the root's. With the root's local origin at canvas 10,10, a child at 0,0 to
        // 50,50 covers 10,10 to 60,60; an area of 40,40 to 100,100 leaves 40,40 to 60,60, and the
        // child is passed 30,30 to 50,50.
        const CiRect shown = CiRect::Intersection(LocalToParent(child->PhLocation()), area);
        if (shown.Empty())
            continue;
        if (const int32_t error = child->InvalidatedPr(ParentToLocal(shown), true))
            return error;
    }
    return kNoErr;
}

int32_t CHoElement::Notification(const CCFEntryParms& message, CElement* source)
{
    return canvas_ ? canvas_->Notification(message, source) : kNoErr;
}

int32_t CHoElement::Render(uint32_t layer, CImage* image)
{
    // Only the lowest layer carries the canvas's own picture; on a higher layer it would cover
    // what the layers below have drawn.
    if (layer == 0 && canvas_ && image) {
        int32_t error;
        {
            CImageState saved(image);
            // The area is read before the origin changes, because the logical active area depends
            // on the origin. Both are restated in canvas coordinates, in which the canvas draws.
            const CiRect area = LocalToParent(image->LogicalActiveArea());
            image->SetLogicalOrigin(LocalToParent(image->LogicalOrigin()));
            image->SetLogicalActiveArea(area);
            // The qualified call draws just the canvas's own picture. The override in CHoCanvas
            // draws the element tree and would lead back here.
            error = canvas_->CImCanvas::RasterizeOnto(image);
        }
        if (error)
            return error;
    }
    return Render_(layer, image);
}

// ---- Rendering --------------------------------------------------------------------------------

int32_t CHoElement::AppendBlit_(CDynTable<CBlitEntry>& list, const CBlitEntry& entry)
{
    return list.Grow(&entry, 1) ? kNoErr : kErrOutOfMemory;
}

// Builds both lists for the area. With processRendering_ set, the search for direct blitters is
// skipped. New entries go behind those the blitting list already holds, as only the rendering list
// is emptied on this path.
int32_t CHoElement::RenderArea(const CiRect& area, bool mustRender)
{
    int32_t error = RenderSetup(area);
    if (error == kNoErr)
        error = processRendering_ ? RenderProcess(area, 0, mustRender)
                                  : RenderDirect(area, renderingList_.Used(), mustRender);
    // After an error the flag stays up, so the need to rasterize is not forgotten.
    if (error == kNoErr)
        mustRender_ = false;
    return error;
}

// A hidden root or an area outside it gives an empty list and no error. RenderArea then still
// appends a null-image entry, so the canvas's own picture fills the area.
int32_t CHoElement::RenderSetup(const CiRect& area)
{
    renderingList_.RemoveAll();
    if (!Visible() || !Wanted(kWantsDrawing))
        return kNoErr;
    const CiRect shown = CiRect::Intersection(area, PhLocation());
    if (shown.Empty())
        return kNoErr;
    // The second argument is the root's map vector: the canvas's 0,0 expressed in the root's
    // coordinates.
    return RenderAnalysis(renderingList_, ParentToLocal(shown), ParentToLocal(C2iVector(0, 0)));
}

// On return, origin and area are in canvas coordinates, and area is cut down to what the image can
// supply. A null image with kNoErr means that the element contributes nothing here and the search
// goes on.
int32_t CHoElement::RenderSetupBlitIm(CImage*& image, CElement* element, C2iVector& origin, CiRect& area,
                                      const C2iVector& map)
{
    image = nullptr;
    if (const int32_t error = element->BlitImage(image))
        return error;
    if (!image)
        return kNoErr;
    origin = image->LogicalOrigin();
    origin -= map;
    area = CiRect::Intersection(area, HoElementPlus(image->ActiveArea(), origin));
    if (area.Empty())
        image = nullptr;
    return kNoErr;
}

// Differs from RenderSetupBlitIm in that the element names the origin and area itself, both in its
// own coordinates, so the area only needs the map vector taken off.
int32_t CHoElement::RenderSetupDirectBlitIm(CImage*& image, CElement* element, C2iVector& origin, CiRect& area,
                                            const C2iVector& map)
{
    image = nullptr;
    C2iVector own;
    CiRect ownArea;
    if (const int32_t error = element->DirectBlitImage(image, own, ownArea))
        return error;
    if (!image)
        return kNoErr;
    origin = own;
    origin -= map;
    area = CiRect::Intersection(area, HoElementMinus(ownArea, map));
    if (area.Empty())
        image = nullptr;
    return kNoErr;
}

// Searches from the top of the list down for an element that supplies a finished image. What that
// image does not cover is searched again among lower entries only, and an area without a direct
// blitter goes to RenderProcess.
int32_t CHoElement::RenderDirect(const CiRect& area, uint32_t count, bool mustRender)
{
    for (uint32_t i = count; i-- > 0;) {
        const CRendEntry entry = *renderingList_[i];
        CElement* element = entry.Element();
        if (!element || !element->BlitterDirect())
            continue;
        CiRect rect = CiRect::Intersection(HoElementMinus(entry.Area(), entry.MapVector()), area);
        if (rect.Empty())
            continue;
        CImage* image = nullptr;
        C2iVector origin;
        if (const int32_t error = RenderSetupDirectBlitIm(image, element, origin, rect, entry.MapVector()))
            return error;
        if (!image)
            continue;
        if (const int32_t error = AppendBlit_(blittingList_, CBlitEntry(image, origin, rect)))
            return error;
        // Passing i as the new count guarantees an end: after a hit at entry 5, the remaining
        // pieces look at entries 4 to 0.
        return ForEachRest(area, rect, [&](const CiRect& rest) { return RenderDirect(rest, i, mustRender); });
    }
    return RenderProcess(area, 0, mustRender);
}

// Searches upward from first for an element that owns an image to draw into. Each piece the image
// leaves over continues with the next entry, so the pieces listed for one area do not overlap.
int32_t CHoElement::RenderProcess(const CiRect& area, uint32_t first, bool mustRender)
{
    for (uint32_t i = first; i < renderingList_.Used(); ++i) {
        const CRendEntry entry = *renderingList_[i];
        CElement* element = entry.Element();
        if (!element || !element->Blitter())
            continue;
        CiRect rect = CiRect::Intersection(HoElementMinus(entry.Area(), entry.MapVector()), area);
        if (rect.Empty())
            continue;
        CImage* image = nullptr;
        C2iVector origin;
        if (const int32_t error = RenderSetupBlitIm(image, element, origin, rect, entry.MapVector()))
            return error;
        if (!image)
            continue;
        // Without mustRender the image's present content is reused and only listed for blitting.
        if (mustRender) {
            int32_t error;
            {
                CImageState saved(image);
                image->SetLogicalOrigin(origin);
                image->SetLogicalActiveArea(rect);
                error = RenderRasterize(image);
            }
            if (error)
                return error;
        }
        // With blitting disabled the image is still rasterized, but gets no entry.
        if (!blitDisable_) {
            if (const int32_t error = AppendBlit_(blittingList_, CBlitEntry(image, origin, rect)))
                return error;
        }
        return ForEachRest(area, rect, [&](const CiRect& rest) { return RenderProcess(rest, i + 1, mustRender); });
    }
    // No element has an image for this piece, so the null entry leaves it to the canvas to paint.
    return AppendBlit_(blittingList_, CBlitEntry(nullptr, C2iVector(0, 0), area));
}

// Expects the image's logical origin and area in canvas coordinates. Both are read first and put
// back on success and failure alike, because each element drawn moves them into its own
// coordinates.
int32_t CHoElement::RenderRasterize(CImage* image)
{
    const C2iVector origin = image->LogicalOrigin();
    const CiRect area = image->LogicalActiveArea();
    const int32_t error = RenderRasterizeAnalysis(image, origin, area, renderingList_.Used());
    image->SetLogicalOrigin(origin);
    image->SetActiveArea(HoElementMinus(area, origin));
    return error;
}

// Avoids drawing what an opaque element hides. The topmost entry with an opaque part in the area
// is found, and inside that part drawing starts at this entry. With three entries and entry 2
// opaque over the left half, the left half is drawn from entry 2, while the right half is analysed
// again with count 2.
int32_t CHoElement::RenderRasterizeAnalysis(CImage* image, const C2iVector& origin, const CiRect& area, uint32_t count)
{
    if (!disabledOpaqOpt_) {
        for (uint32_t i = count; i-- > 0;) {
            const CRendEntry entry = *renderingList_[i];
            CElement* element = entry.Element();
            if (!element)
                continue;
            CiRect opaque;
            element->Transparent(opaque);
            const CiRect rect = CiRect::Intersection(HoElementMinus(opaque, entry.MapVector()), area);
            if (rect.Empty())
                continue;
            if (const int32_t error = RenderRasterizeRange(image, i, origin, rect))
                return error;
            // The count limits only the search for opaque parts. RenderRasterizeRange still draws
            // up to the end of the list, so entry i also appears in these pieces wherever it has
            // something to show.
            return ForEachRest(area, rect,
                               [&](const CiRect& rest) { return RenderRasterizeAnalysis(image, origin, rest, i); });
        }
    }
    return RenderRasterizeRange(image, 0, origin, area);
}

// Layers form the outer loop, so every element's layer 0 lies beneath any element's layer 1. With
// layers_ at 0 nothing is drawn.
int32_t CHoElement::RenderRasterizeRange(CImage* image, uint32_t first, const C2iVector& origin, const CiRect& area)
{
    for (uint32_t layer = 0; layer < layers_; ++layer) {
        for (uint32_t i = first; i < renderingList_.Used(); ++i) {
            const CRendEntry entry = *renderingList_[i];
            const C2iVector& map = entry.MapVector();
            const CiRect shown = CiRect::Intersection(entry.Area(), HoElementPlus(area, map));
            if (shown.Empty() || !entry.Element())
                continue;
            // Restates the image's origin in the element's coordinates. For an image at canvas
            // 10,10 and a map vector of -30,-20 it becomes -20,-10, so the element's 0,0 falls on
            // the image's pixel 20,10.
            C2iVector local = origin;
            local += map;
            image->SetLogicalOrigin(local);
            image->SetActiveArea(HoElementMinus(shown, local));
            if (const int32_t error = entry.Element()->Render(layer, image))
                return error;
            // Follows the element's last layer directly, before the elements above it draw theirs.
            if (layer + 1 == layers_)
                if (const int32_t error = entry.Element()->AfterRender_(layer, image))
                    return error;
        }
    }
    return kNoErr;
}

// A null target means the window. One entry's failure does not stop the others: all are tried and
// the first code is returned.
int32_t CHoElement::RenderBlitEntries(CImage* target)
{
    if (blitDisable_)
        return kNoErr;
    CHolder holder(target, true, true, nullptr, target != nullptr);
    if (target && !holder.IsHeld())
        return ImageError(target);
    int32_t first = kNoErr;
    auto note = [&first](int32_t error) {
        if (first == kNoErr)
            first = error;
    };
    for (uint32_t i = 0; i < blittingList_.Used(); ++i) {
        const CBlitEntry entry = *blittingList_[i];
        CImage* image = entry.BlitIm();
        if (image) {
            CImageState saved(image);
            // The entry's own place is applied, since the image was given back its earlier origin
            // and area after rasterizing.
            image->SetLogicalOrigin(entry.BlitOrg());
            image->SetLogicalActiveArea(entry.BlitLoc());
            bool done;
            if (target) {
                done = target->CopyIVs(image);
            } else {
                HDC dc = canvas_ ? canvas_->DrawingDest() : nullptr;
                // Failing to get a device context counts as a failed blit of this entry.
                done = dc && image->Blit(dc, image->ActiveArea(), image->LogicalActiveArea());
                if (dc)
                    canvas_->ReleaseDrawingDest(dc);
            }
            if (!done)
                note(ImageError(image));
        } else if (entry.BlitLoc().Empty() || !canvas_) {
            // Entries emptied by PointerComposite end here, their area having been taken over by
            // other entries.
            continue;
        } else if (target) {
            CImageState saved(target);
            target->SetLogicalActiveArea(entry.BlitLoc());
            // This call and the repaint below name CImCanvas to reach the canvas's own painting;
            // the overrides in CHoCanvas would start another pass through the element tree.
            note(canvas_->CImCanvas::RasterizeOnto(target));
        } else if (!canvas_->CImCanvas::Repaint(&entry.BlitLoc())) {
            note(kErrCanvasUpdate);
        }
    }
    return first;
}

// ---- CPoElement --------------------------------------------------------------------------------

CPoElement::CPoElement(CHoCanvas* canvas, const CElemCreate& create) : CHoElement(canvas, create) {}

CPoElement::~CPoElement()
{
    ResetPCache();
}

void CPoElement::ResetPCache()
{
    delete cache_;
    cache_ = nullptr;
}

// Leaves out the canvas's picture that CHoElement::Render draws on layer 0, which would wipe out
// the pixels the pointer is laid over.
int32_t CPoElement::Render(uint32_t layer, CImage* image)
{
    return Render_(layer, image);
}

// Keeps an image of exactly the size of the current shape's physical location. A cache of equal
// size is reused even when the shape has moved or is another one.
int32_t CPoElement::PoValidateCache()
{
    CElement* shape = Canvas() ? Canvas()->FulcrumPointer() : nullptr;
    if (!shape)
        return kErrInvalidParameter;
    const CiRect ph = shape->PhLocation();
    // The subtraction is done in 64 bits because the difference can exceed an int32: from
    // -2000000000 to 2000000000 gives 4000000000, which still fits a uint32.
    const uint32_t width = ph.Empty() ? 0 : uint32_t(int64_t(ph.right) - ph.left);
    const uint32_t height = ph.Empty() ? 0 : uint32_t(int64_t(ph.bottom) - ph.top);
    if (cache_ && cache_->UnitsPerRow() == width && cache_->TotalRows() == height)
        return kNoErr;
    ResetPCache();
    SetMustRender(true);
    CSpoolSys* env = HostScratchSpool();
    if (!env)
        return kErrOutOfMemory;
    CImParms parms;
    cache_ = new CImage(CImCreation(env, width, height), parms);
    if (!cache_)
        return kErrOutOfMemory;
    if (!cache_->IsValid()) {
        // Dropping the unusable image makes the next call try again, where the size test might
        // otherwise accept it.
        ResetPCache();
        return kErrFailedCreation;
    }
    return kNoErr;
}

// The order matters: the root's blitting list must already be filled, the cache must exist before
// anything is saved in it, and the images get their pixels back only after the blit has shown them
// with the pointer.
int32_t CPoElement::RenderPointer(const CiRect& area, const C2iVector& topLeft)
{
    CHoElement* root = Canvas() ? Canvas()->HoElement() : nullptr;
    if (!root)
        return kErrInvalidParameter;
    if (const int32_t error = PoValidateCache())
        return error;
    if (const int32_t error = RenderSetup(area))
        return error;
    cache_->SetLogicalOrigin(topLeft);
    CDynTable<CBlitEntry>& rootList = root->BlittingList();
    if (const int32_t error = PointerComposite(rootList, area, 0, rootList.Used()))
        return error;
    if (const int32_t error = root->RenderBlitEntries(nullptr))
        return error;
    // PointerRestore matches cache and images by logical coordinates, so the cache has to stand at
    // the pointer's place again.
    cache_->SetLogicalOrigin(topLeft);
    return PointerRestore();
}

// Handles the first root entry that meets the area, then continues with the pieces left over from
// index + 1, as earlier entries missed the whole area. The count is the list's length before
// compositing, so entries appended here are not visited in their turn.
int32_t CPoElement::PointerComposite(CDynTable<CBlitEntry>& rootList, const CiRect& area, uint32_t first,
                                     uint32_t count)
{
    uint32_t index = first;
    CiRect R;
    for (; index < count && index < rootList.Used(); ++index) {
        R = CiRect::Intersection(rootList[index]->BlitLoc(), area);
        if (!R.Empty())
            break;
    }
    if (index >= count || index >= rootList.Used())
        return kNoErr;
    // A copy is needed, as the appends below may move the table's storage.
    const CBlitEntry entry = *rootList[index];
    cache_->SetLogicalActiveArea(R);
    int32_t error = kNoErr;
    if (CImage* image = entry.BlitIm()) {
        {
            CImageState saved(image);
            image->SetLogicalOrigin(entry.BlitOrg());
            image->SetLogicalActiveArea(R);
            // Saves the pixels under the pointer before the shape is drawn into the element's own
            // image.
            if (!cache_->CopyIVs(image))
                return kErrVirtualMemory;
            // The entry takes the origin and area just set on the image, so it must be made before
            // the saved state returns. It tells PointerRestore which part to put back, and comes
            // before the drawing so that a failed append leaves the image untouched.
            if (const int32_t grown = AppendBlit_(BlittingList(), CBlitEntry(image)))
                return grown;
            error = RenderRasterize(image);
        }
        if (error)
            return error;
    } else {
        // No element image lies here, so the cache itself becomes the picture: background first,
        // then the shape on top, listed for blitting like any other image.
        if ((error = Canvas()->CImCanvas::RasterizeOnto(cache_)) != kNoErr)
            return error;
        if ((error = AppendBlit_(rootList, CBlitEntry(cache_))) != kNoErr)
            return error;
        // The rest of the old entry remains background. If it spans 0 to 200 across and the
        // pointer 50 to 66, the sides 0 to 50 and 66 to 200 get null entries of their own.
        error = ForEachRest(entry.BlitLoc(), R, [&](const CiRect& rest) {
            return AppendBlit_(rootList, CBlitEntry(nullptr, C2iVector(0, 0), rest));
        });
        if (error)
            return error;
        // Emptied so that RenderBlitEntries skips it; otherwise the background would be painted
        // over the pointer's place as well.
        rootList[index]->SetBlitLoc(CiRect(0, 0, 0, 0));
        if ((error = RenderRasterize(cache_)) != kNoErr)
            return error;
    }
    return ForEachRest(area, R, [&](const CiRect& rest) { return PointerComposite(rootList, rest, index + 1, count); });
}

int32_t CPoElement::PointerRestore()
{
    // This list names only element images that were drawn over. Parts where the cache served as
    // the picture are not in it and need no restoring.
    CDynTable<CBlitEntry>& own = BlittingList();
    for (uint32_t i = 0; i < own.Used(); ++i) {
        const CBlitEntry entry = *own[i];
        CImage* image = entry.BlitIm();
        if (!image)
            continue;
        bool done;
        {
            CImageState saved(image);
            image->SetLogicalOrigin(entry.BlitOrg());
            image->SetLogicalActiveArea(entry.BlitLoc());
            // Cache and image get the same logical area, so each pixel returns to the place it was
            // saved from.
            cache_->SetLogicalActiveArea(entry.BlitLoc());
            done = image->CopyIVs(cache_);
        }
        if (!done)
            return kErrVirtualMemory;
    }
    return kNoErr;
}
