// The terrain editor's previews: the 2D preview's size, area and pointer (eyedropper, crop
// handles, the crop drag and the paint drag), and the quick 3D preview (its size, drawing,
// spin and the drag that turns, tilts and zooms it).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/terrain/Erosion.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/BrushPresets.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// Draws the editor's 2D and 3D previews and turns pointer input on them into crop frames, brush
// strokes, brush settings and view changes. The element procedures find the editor through
// Current() and hand over to its drag methods, which loop while TrackPointer returns true.
// RefreshPreview leads from an edit to the 3D picture through DrawPreview, which either picks the
// grid to draw for Redraw3DPreview or prepares the ray-traced preview. AdvanceFullPreview then
// brings that picture in, rows at a time. Hovering has to set cropHandle before a press can start
// a crop drag.
constexpr int32_t kPreviewReducedSide = 128;
constexpr uint32_t kTerrainSpinInterval = 5;

// A fresh picture of the size, or null.
CImage* NewPreviewPicture(int32_t width, int32_t height)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->SpoolEnv() || width <= 0 || height <= 0)
        return nullptr;
    CImParms parms;
    auto* image = new CImage(CImCreation(appl->SpoolEnv(), uint32_t(width), uint32_t(height)), parms);
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}

// Renders the grid into the picture under the view: false when either cannot be had.
bool RenderPreviewPicture(CImage* picture, const CTerrain3dPreview& view, const uint16_t* grid, int32_t n,
                          uint16_t low, uint16_t high)
{
    CImNavigator nav(picture, nullptr, true, true);
    if (!nav.IsValid())
        return false;
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    // The buffer starts at zero, so whatever the drawing leaves untouched comes out black. The
    // copy below runs even if drawing reports false, and it sets the top byte to 0xFF to make each
    // pixel opaque.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0u);
    const bool drawn = DrawTerrainPreview(CiRect(0, 0, h, w), w, view, pixels.data(), grid, n, low, high, true, true,
                                          false);
    for (int32_t y = 0; y < h; ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < w; ++x)
            row[x] = CImVector(pixels[size_t(y) * size_t(w) + size_t(x)] | 0xFF000000u);
    }
    return drawn;
}

// Inverts the colour of the pixels of the element's rectangle that marked(rectangle, x, y)
// picks, on the editor's overlay layer only.
template <class Marked>
int32_t InvertMarkedPixels(CElement* element, uint32_t layer, CImage* image, Marked marked)
{
    if (!element || !image || layer != CTerrainEditor::kCropItemLayer)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    // The element's rectangle may reach beyond the picture being rendered, so only the shared part
    // is visited. The predicate still gets the full box, which keeps the pattern in place when
    // only a piece is drawn.
    const CiRect area = CiRect::Intersection(box, image->LogicalActiveArea());
    if (area.Empty())
        return kNoErr;
    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = image->LogicalOrigin();
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            if (marked(box, x, y)) {
                // The loop runs in logical coordinates and AtAbs counts from the picture's own
                // corner: with the origin at (100, 40), logical (103, 42) is pixel (3, 2).
                CImVector* pixel = nav.AtAbs(x - origin.x, y - origin.y);
                // The mask flips the three colour bytes and leaves the top byte alone, so the mark
                // contrasts with most of what lies under it. A second pass over the same pixel
                // would restore it.
                pixel->Set(pixel->Get() ^ 0x00FFFFFFu);
            }
    return kNoErr;
}

} // namespace

// ---- 2D preview ------------------------------------------------------------------------------

void CTerrainEditor::Update2dArea(bool redraw)
{
    if (!preview2DElement)
        return;
    // Crop and paint drags subtract this cached corner from the pointer's position, so it has to
    // be renewed after the element moves or changes size.
    previewArea = preview2DElement->Translate(preview2DElement->LocalLocation(), nullptr);
    if (redraw)
        preview2DElement->Invalidated(true);
}

// The brush size is a fraction of the preview's side and gives a diameter: 0.25 on a side of 512
// is a radius of 64. Small sizes can round down to 0, which ShowBrushOutline treats as hidden.
int32_t CTerrainEditor::PreviewBrushRadius() const
{
    return int32_t(brush.size * float(previewSide) * 0.5f);
}

// Resamples the cells inside the crop into previewTerrain at whatever side that has, so the caller
// sets the side first, as DrawPreview does.
bool CTerrainEditor::ResampleCropInto_(C3dHeightField* source)
{
    const SGridFrame f = CropRectToGrid();
    SGridRegion region;
    region.top = f.firstRow, region.left = f.firstColumn;
    region.bottom = f.lastRow, region.right = f.lastColumn;
    return ResampleTerrainInto(source, previewTerrain, &region);
}

// Scales a rectangle from a width by height picture to a grid of the given side, with rows counted
// from the other end when flip is set. On a 256 preview and a side of 512, rows 20 to 120 become
// 272 to 472, and columns 10 to 110 become 20 to 220.
void ScaleRectToGrid(int32_t side, CiRect& rect, int32_t width, int32_t height, bool flip)
{
    // The 64-bit side makes the products below 64-bit too, and a width or height of 0 counts as 1
    // to keep the divisions defined.
    const int64_t a = side, b = std::max(1, width), c = std::max(1, height);
    rect.left = int32_t(a * rect.left / b);
    rect.right = int32_t(a * rect.right / b);
    if (flip) {
        // The old top is kept because the new top is written before the bottom is worked out from
        // it.
        const int32_t top = rect.top;
        rect.top = int32_t(a - a * rect.bottom / c);
        rect.bottom = int32_t(a - a * top / c);
    } else {
        rect.top = int32_t(a * rect.top / c);
        rect.bottom = int32_t(a * rect.bottom / c);
    }
    // Rounding can leave a square one cell longer one way. Columns 5 to 105 and rows 10 to 110 of
    // a 256 preview, flipped onto a side of 100, become 1 to 41 and 58 to 97, so the right edge
    // drops to 40 and both spans are 39.
    if (rect.right - rect.left != rect.bottom - rect.top) {
        if (rect.right - rect.left < rect.bottom - rect.top)
            --rect.bottom;
        else
            --rect.right;
    }
}

// The crop is kept in preview pixels with rows from the top, hence the flip on the way to cells.
// Without a working terrain the side is 0 and so is the whole frame.
SGridFrame CTerrainEditor::CropRectToGrid() const
{
    CiRect r = cropRect;
    ScaleRectToGrid(workingTerrain ? workingTerrain->GridSide() : 0, r, previewSide, previewSide, true);
    SGridFrame f;
    f.firstRow = r.top, f.firstColumn = r.left;
    f.lastRow = r.bottom, f.lastColumn = r.right;
    return f;
}

int32_t CTerrainEditor::SetPreviewSize(int32_t mode, bool redraw)
{
    int32_t s = PreviewSideForMode(mode);
    previewMode2D = mode;
    if (CAppl* appl = CAppl::Appl()) {
        const CiRect desktop = appl->FulcrumDesktop();
        const int32_t top = std::max(desktop.top, int32_t(appl->MenuBarHeight()));
        const int32_t a = desktop.bottom - top;
        // A side that does not fit below the menu bar shrinks to the room there is, less 30,
        // rounded down to a multiple of 4: with 700 rows on a wider desktop, 670 becomes 668.
        if (a > 0 && s >= a)
            s = (std::min(desktop.Width(), a) - 30) / 4 * 4;
    }
    const int32_t oldSide = previewSide;
    if (preview2DImage && !preview2DImage->Resize(uint32_t(s), uint32_t(s), uint32_t(s) * 4, false, false))
        return kErrOutOfMemory;
    previewSide = s;
    int32_t result = kNoErr;
    if (preview2DElement) {
        const CiRect old = preview2DElement->Location();
        preview2DElement->SetLocation(CiRect(old.top, old.left, old.top + s, old.left + s), false);
        Update2dArea(false);
    }
    if (redraw && workingTerrain && Rebuild2DPreview(workingTerrain) != kNoErr)
        result = kErrOutOfMemory;
    CiRect frame = cropRect;
    // Snapping works on a copy, so a frame that CropDoSnap refuses by throwing leaves cropRect as
    // it was.
    try {
        CropDoSnap(frame, workingTerrain ? workingTerrain->GridSide() : 512, kCropNone);
        cropRect = frame;
    } catch (const std::invalid_argument&) {
    }
    if (cropItem)
        cropItem->SetLocation(cropRect, redraw);
    // The panel follows the preview's bottom-right corner.
    CElement* panel = nullptr;
    if (HoElement() && HoElement()->FindByPathName("Pnel 2d preview", panel) == kNoErr && panel) {
        CiRect r = panel->Location();
        // The panel grows or shrinks by the change in side, which keeps its margins around the
        // preview; this is why oldSide is saved before previewSide is set.
        r.bottom += s - oldSide;
        r.right += s - oldSide;
        panel->SetLocation(r, redraw);
    }
    return result;
}

// Takes the brush level from the cell under the pointer, or its complement with option held: an
// elevation of 1000 gives 64535.
void CTerrainEditor::PickLevelAt(const C2iVector& local, bool option)
{
    if (!workingTerrain)
        return;
    const int32_t n = workingTerrain->GridSide();
    C2iVector cell = PreviewToGrid(local, previewSide, n, previewSide, true);
    // A point on or past the preview's edge can map outside the grid, so the cell is pulled back
    // to 0 to n - 1 before it is used as an index.
    cell.x = std::clamp(cell.x, 0, n - 1);
    cell.y = std::clamp(cell.y, 0, n - 1);
    C3dHeightField::CMemHolder held(false, workingTerrain);
    if (!held.IsHeld() || !workingTerrain->Grid())
        return;
    const int32_t e = workingTerrain->Grid()[size_t(cell.y) * size_t(n) + size_t(cell.x)];
    brush.level = option ? 65535 - e : e;
    // The fraction runs from the top of the level control downwards, so the highest level, 65535,
    // is 0.0 and level 0 is 1.0.
    brush.levelFraction = 1.0 - double(brush.level) / 65535.0;
}

// With space held the pointer is an eyedropper and crop handles are not looked up. Otherwise the
// handle under the pointer is stored in cropHandle, which the next press reads to choose between
// cropping and painting.
void CTerrainEditor::PreviewHover(const C2iVector& local)
{
    const bool option = KeyHeld(kKeyOption);
    if (KeyHeld(kKeySpace)) {
        CCursor::SetCursor(kCursorEyedropper);
        PickLevelAt(local, option);
        brush.RefreshIndicator(option);
        eyedropperUsed = true;
        lastHover = local;
        return;
    }
    // The first hover after space is released redraws the 2D preview once; the flag keeps later
    // hovers from repeating it.
    if (eyedropperUsed) {
        eyedropperUsed = false;
        if (preview2DElement)
            preview2DElement->Invalidated(true);
    }
    if (option != lastHoverOption) {
        lastHoverOption = option;
        brush.RefreshIndicator(option);
    }
    if (local.x == lastHover.x && local.y == lastHover.y)
        return;
    lastHover = local;
    const int32_t handle = cropShown ? CropHandleAt(cropRect, local) : kCropNone;
    cropHandle = handle;
    CCursor::SetCursor(CropCursorFor(handle));
    // Where a press would paint, the brush's outline follows the pointer.
    ShowBrushOutline(local, handle == kCropNone ? PreviewBrushRadius() : 0);
}

// Returns true when the press was a crop drag that succeeded. False with error at kNoErr means the
// press was not on a handle and may paint, while false with an error set means the drag broke off,
// so callers must look at both.
bool CTerrainEditor::CropDrag(const C2iVector& press, int32_t& error)
{
    error = kNoErr;
    const int32_t handle = cropHandle;
    // The handle serves for one press only; PreviewHover has to find one again before another crop
    // drag can start.
    cropHandle = kCropNone;
    if (handle == kCropNone || !cropShown)
        return false;
    const int32_t n = workingTerrain ? workingTerrain->GridSide() : 512;
    CiRect lastValid = cropRect;
    const C2iVector origin(previewArea.left, previewArea.top);
    // The distance from the frame's corner to the press lets CropDragStep move the frame without a
    // jump: a press at (105, 60) on a frame whose corner is (100, 50) gives (5, 10).
    const C2iVector grab = TerrainPointSub(press, C2iVector(cropRect.left, cropRect.top));
    HidePointer(true);
    C2iVector previous = press;
    C2iVector desktop;
    [[maybe_unused]] bool moved = false;
    while (TrackPointer(desktop)) {
        const C2iVector p = TerrainPointSub(FulcrumDesktopToLocal(desktop), origin);
        const bool stepMoved = p.x != previous.x || p.y != previous.y;
        if (stepMoved) {
            previous = p;
            moved = true;
            CiRect frame = cropRect;
            CropDragStep(frame, handle, p, grab);
            // This range test relies on the four corner handles having consecutive values, from
            // kCropBottomRight to kCropBottomLeft.
            if (handle >= kCropBottomRight && handle <= kCropBottomLeft) {
                const C2iVector corner(handle == kCropBottomRight || handle == kCropTopRight ? frame.right : frame.left,
                                       handle == kCropBottomRight || handle == kCropBottomLeft ? frame.bottom
                                                                                              : frame.top);
                // On a corner drag the pointer is put back on the frame's corner, since the step
                // may have placed that away from the pointer. Storing the corner as previous keeps
                // this jump from counting as a movement of the user's.
                MovePointer(LocalToFulcrumDesktop(TerrainPointAdd(corner, origin)));
                previous = corner;
            }
            try {
                CropDoSnap(frame, n, handle);
                cropRect = frame;
            } catch (const std::invalid_argument&) {
                // A frame that cannot be snapped is dropped for the last one that could, and the
                // drag goes on.
                cropRect = lastValid;
            }
            if (cropItem)
                cropItem->SetLocation(cropRect, false);
            if (preview2DElement)
                preview2DElement->Invalidated(true);
        }
        error = RefreshPreview(autoUpdate || (stepMoved && LiveTracking()), linkViews, false);
        lastValid = cropRect;
        if (error != kNoErr)
            break;
    }
    HidePointer(false);
    if (error != kNoErr)
        return false;
    NoteEdit();
    return true;
}

// Snapshots the terrain, readies the brush mask, stamps at the press and then once for each
// pointer movement. The key is recorded once, after the loop, so a stroke is one step however many
// stamps it takes.
int32_t CTerrainEditor::PaintDrag(const C2iVector& press)
{
    if (!workingTerrain)
        return kNoErr;
    int32_t err = SnapshotForUndo();
    if (err != kNoErr)
        return err;
    const int32_t n = workingTerrain->GridSide();
    std::unique_ptr<CImage> pattern;
    bool patternChanged = false;
    if ((err = BrushPatternCopy(brush.RadiusFor(n), pattern, patternChanged)) != kNoErr)
        return err;
    // A mask radius of 0 means there is no usable mask. Otherwise the mask is kept from stroke to
    // stroke and rebuilt only when the pattern has changed.
    if (brush.maskRadius == 0 || patternChanged) {
        if (!brush.BuildMask(n, pattern.get(), FourCC(pattern ? "squa" : "circ")))
            return kErrOutOfMemory;
    }
    pattern.reset();
    const bool erosion = brush.mode == CTerrainBrush::kErode;
    const C2iVector origin(previewArea.left, previewArea.top);
    C2iVector last = PreviewToGrid(press, previewSide, n, previewSide, !erosion);
    // Stamps work on the segment from last, captured by reference, to the new cell, so last may
    // only be advanced after the stamp. For the press both ends are the same cell. Erosion uses
    // the new cell alone.
    auto stamp = [&](const C2iVector& to) {
        C3dHeightField::CMemHolder held(true, workingTerrain);
        if (!held.IsHeld() || !workingTerrain->Grid())
            return false;
        if (erosion) {
            const SErodePoint point{int16_t(to.x), int16_t(to.y)};
            Erode(100, workingTerrain->Grid(), n, &point, 24, BandLow(), BandHigh());
        } else {
            brush.ApplySegment(workingTerrain->Grid(), n, KeyHeld(kKeyOption), brushWraps, to.x, to.y, last.x,
                               last.y);
        }
        return true;
    };
    // Only a failed 2D preview stops the stroke. The filter images and the 3D preview follow along
    // when live tracking is on, the latter also with autoUpdate, and their results are not
    // checked.
    auto afterStamp = [&] {
        if (Rebuild2DPreview(workingTerrain) != kNoErr)
            return false;
        if (LiveTracking())
            UpdateFilterImages(false);
        if (LiveTracking() || autoUpdate)
            DrawPreview(nullptr, false, 0, 0, false);
        return true;
    };
    // The press itself stamps once.
    if (!stamp(last) || !afterStamp())
        return kErrOutOfMemory;
    C2iVector desktop;
    C2iVector previous = press;
    bool first = true;
    while (TrackPointer(desktop)) {
        C2iVector p = TerrainPointSub(FulcrumDesktopToLocal(desktop), origin);
        brush.RefreshIndicator(KeyHeld(kKeyOption));
        // A resting pointer adds no stamp, so holding still does not deepen the stroke; the pass
        // is used to keep the 3D preview going.
        if (p.x == previous.x && p.y == previous.y) {
            if (LiveTracking() || autoUpdate || KeyHeld(kKeySpace))
                RefreshPreview(true, false, false);
            continue;
        }
        // The raw position is stored before shift constrains p. Storing the constrained one would
        // make a resting pointer look as if it had moved.
        previous = p;
        if (KeyHeld(kKeyShift)) {
            ConstrainStroke(press, p, first);
            first = false;
        }
        const C2iVector cell = PreviewToGrid(p, previewSide, n, previewSide, !erosion);
        if (!stamp(cell))
            return kErrOutOfMemory;
        last = cell;
        if (!afterStamp())
            return kErrOutOfMemory;
    }
    UpdateFilterImages(false);
    brush.RefreshIndicator(KeyHeld(kKeyOption));
    undoAvailable = true;
    RecordKey(8);
    DrawPreview(nullptr, false, 0, 0, false);
    NoteEdit();
    return kNoErr;
}

// ---- Brush controls --------------------------------------------------------------------------

int32_t CTerrainEditor::BrushControlFrame(EBrushControl control, int32_t frames) const
{
    // Maps a brush value to the frame of its control's strip. Size and flow are taken in tenths,
    // less one: a size of 0.35 gives 3 and then frame 2. Hardness runs backwards, with 10 at frame
    // 0 and 1 at frame 9. The final clamp covers short strips and gives 0 when there are no
    // frames.
    const int32_t last = std::max(0, frames - 1);
    int32_t f = 0;
    switch (control) {
    case kBrushSizeControl:
        f = std::min(int32_t(brush.size * 10.0f), frames);
        if (f > 0)
            --f;
        break;
    case kBrushHardControl:
        f = int32_t(10.0 - brush.hardness);
        break;
    case kBrushFlowControl:
        f = int32_t(brush.flow * 10.0);
        if (f > 0)
            --f;
        break;
    }
    return std::clamp(f, 0, last);
}

// Size follows the distance, 30 pixels for the full range: 0.5 moved by 3 becomes 0.6, and it
// stops at 0.01 and 1.0. Hardness and flow go one frame per step in the direction of dx, however
// large it is.
void CTerrainEditor::StepBrushControl(EBrushControl control, int32_t dx, int32_t frames)
{
    const int32_t last = std::max(0, frames - 1);
    if (control == kBrushSizeControl) {
        brush.size = std::clamp(brush.size + float(dx) / 30.0f, 0.01f, 1.0f);
        return;
    }
    int32_t frame = BrushControlFrame(control, frames);
    if (dx < 0)
        frame = std::max(0, frame - 1);
    else if (dx > 0)
        frame = std::min(last, frame + 1);
    // These undo the mapping in BrushControlFrame: frame 2 gives a hardness of 8 or a flow of 0.3,
    // and each leads back to frame 2.
    if (control == kBrushHardControl)
        brush.hardness = 10.0 - frame;
    else
        brush.flow = (frame + 1) * 0.1;
}

// Turns a distance from the top into a fraction: 50 of 200 gives 0.25. Only the fraction and the
// marker's position change here; DragBrushControl works out brush.level when the drag ends.
void CTerrainEditor::SetLevelFromControl(int32_t y, int32_t height)
{
    y = std::clamp(y, 0, std::max(0, height));
    brush.levelFraction = height > 0 ? double(y) / height : 0.0;
    brush.shownLevel = brush.levelFraction;
}

int32_t CTerrainEditor::DragBrushControl(CElement* element)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!element)
        return kNoErr;
    const char* name = element->Name();
    const bool level = std::strcmp(name, "level control") == 0;
    EBrushControl control = kBrushSizeControl;
    if (std::strcmp(name, "brush hard") == 0)
        control = kBrushHardControl;
    else if (std::strcmp(name, "brush flow") == 0)
        control = kBrushFlowControl;
    else if (!level && std::strcmp(name, "brush size") != 0)
        return kNoErr;
    // The number of frames comes from the control's own indexed image, with 10 assumed when it has
    // none.
    const int32_t frames = image && image->IxImage() ? int32_t(image->IxImage()->Entries()) : 10;
    const C2iVector press = PointerLocation();
    const CiRect area = element->Translate(element->LocalLocation(), nullptr);
    HidePointer(true);
    C2iVector at;
    while (TrackPointer(at)) {
        if (level) {
            const C2iVector local = FulcrumDesktopToLocal(at);
            // The level drag follows the pointer's absolute height and holds it within the
            // control, moving the real pointer back when it strays over either end.
            const int32_t y = std::clamp(local.y, area.top, area.bottom);
            if (y != local.y)
                MovePointer(LocalToFulcrumDesktop(C2iVector(local.x, y)));
            SetLevelFromControl(y - area.top, area.Height());
            brush.RefreshIndicator(KeyHeld(kKeyOption));
        } else if (at.x != press.x) {
            StepBrushControl(control, at.x - press.x, frames);
            // Returning the pointer to the press makes each dx the movement of one step, and lets
            // the drag go on without reaching the edge of the screen.
            MovePointer(press);
            if (control == kBrushSizeControl)
                ShowBrushOutline(C2iVector(previewSide / 2, previewSide / 2), PreviewBrushRadius());
            if (image)
                SetImage(image, uint32_t(BrushControlFrame(control, frames)), true);
        }
        if (autoUpdate)
            RefreshPreview(true, false, false);
    }
    HidePointer(false);
    if (control == kBrushSizeControl && !level)
        ShowBrushOutline(C2iVector(), 0);
    // The level is read back from the fraction, inverted because the top is highest: 0.25 gives
    // 49151. Changes to size, hardness or flow mark the mask stale instead, so that the next
    // stroke does not paint with the old one.
    if (level)
        brush.level = int32_t((1.0 - brush.levelFraction) * 65535.0);
    else
        brush.MarkMaskStale();
    return kStatusHandled;
}

int32_t CTerrainEditor::BrushControlProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTerrainEditor* editor = Current();
    if (!editor)
        return kNoErr;
    hit = element;
    return editor->DragBrushControl(element);
}

// The crop gets the first try at a press and painting follows only if it declines without an
// error; otherwise dragging a handle would also paint on the terrain.
int32_t CTerrainEditor::Preview2DButtonProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    CTerrainEditor* editor = Current();
    if (!editor)
        return kNoErr;
    hit = element;
    // Element procedures get points in the element's own coordinates.
    const CiRect own = element->LocalLocation();
    const C2iVector local = TerrainPointSub(point, C2iVector(own.left, own.top));
    int32_t error = kNoErr;
    if (editor->CropDrag(local, error))
        return kStatusHandled;
    if (error != kNoErr)
        return error;
    const int32_t err = editor->PaintDrag(local);
    return err != kNoErr ? err : kStatusHandled;
}

int32_t CTerrainEditor::Preview2DHoverProc(CElement* element, const C2iVector& point)
{
    CTerrainEditor* editor = Current();
    const CiRect own = element ? element->LocalLocation() : CiRect();
    if (!editor || !element || !own.InOpenR(point))
        return kNoErr;
    editor->SetHoveredElement(element);
    editor->PreviewHover(TerrainPointSub(point, C2iVector(own.left, own.top)));
    return kNoErr;
}

int32_t CTerrainEditor::CropItemRender(CElement* element, uint32_t layer, CImage* image)
{
    // Every second pixel of the border: the rows from their first pixel, the columns from
    // their second row.
    return InvertMarkedPixels(element, layer, image, [](const CiRect& f, int32_t x, int32_t y) {
        if (f.Width() < 2 || f.Height() < 2)
            return false;
        if (y == f.top || y == f.bottom - 1)
            return ((x - f.left) & 1) == 0;
        return (x == f.left || x == f.right - 1) && ((y - f.top) & 1) == 1;
    });
}

int32_t CTerrainEditor::BrushOutlineRender(CElement* element, uint32_t layer, CImage* image)
{
    // A dotted circle: every second pixel within half a pixel of the radius.
    return InvertMarkedPixels(element, layer, image, [](const CiRect& box, int32_t x, int32_t y) {
        // ShowBrushOutline makes the box 2 * radius + 1 wide, so a radius of 10 gives a width of
        // 21 and r comes back as exactly 10, centred on a pixel.
        const double r = (box.Width() - 1) * 0.5;
        const double d = std::hypot(x - (box.left + r), y - (box.top + r));
        return std::fabs(d - r) <= 0.5 && ((x + y) & 1) == 0;
    });
}

int32_t CTerrainEditor::LevelMarkerRender(CElement* element, uint32_t layer, CImage* image)
{
    CTerrainEditor* editor = Current();
    if (!editor || !element || !image || layer != kCropItemLayer)
        return kNoErr;
    // A red bar three pixels high across the control, at the shown level from the top.
    const CiRect box = element->LocalLocation();
    // Taking 4 off the height leaves room for the three-row bar at the bottom end: in a control
    // 104 high, a level of 1.0 starts at row 100 and ends at row 102.
    const int32_t top = box.top + int32_t(editor->brush.shownLevel * (box.Height() - 4));
    const CiRect bar = CiRect::Intersection(CiRect(top, box.left, top + 3, box.right), image->LogicalActiveArea());
    if (bar.Empty())
        return kNoErr;
    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = image->LogicalOrigin();
    for (int32_t y = bar.top; y < bar.bottom; ++y)
        for (int32_t x = bar.left; x < bar.right; ++x)
            nav.AtAbs(x - origin.x, y - origin.y)->Set(kLevelMarkerColour);
    return kNoErr;
}

// A radius below 1, or showBrush being off, hides the outline, which is how callers remove it.
// Otherwise it is hidden, moved and shown again, in that order.
void CTerrainEditor::ShowBrushOutline(const C2iVector& centre, int32_t radius)
{
    if (!brushOutline)
        return;
    if (!showBrush || radius < 1) {
        if (brushOutline->Visible())
            brushOutline->Hide(true);
        return;
    }
    brushOutline->Hide(true);
    brushOutline->SetLocation(
        CiRect(centre.y - radius, centre.x - radius, centre.y + radius + 1, centre.x + radius + 1), false);
    brushOutline->Show(true);
}

int32_t CTerrainEditor::Preview3DButtonProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CTerrainEditor* editor = Current();
    return editor ? editor->TrackPreview() : kNoErr;
}

// ---- 3D preview ------------------------------------------------------------------------------

int32_t CTerrainEditor::Set3dPreviewSize(int32_t choice, bool render)
{
    const C2iVector size = CTerrain3dPreview::SizeOfChoice(choice);
    previewSizeChoice3D = choice;
    // An existing picture is resized in place, so the element and the time controls that were
    // given it keep a valid pointer. Only the first call makes one.
    if (!preview3DImage) {
        if (!(preview3DImage = NewPreviewPicture(size.x, size.y)))
            return kErrOutOfMemory;
    } else if (!preview3DImage->Resize(uint32_t(size.x), uint32_t(size.y), uint32_t(size.x) * 4, false, false)) {
        return kErrOutOfMemory;
    }
    // This second picture is twice as wide and twice as high, for the smooth drawing in
    // Redraw3DPreview. Its rows take 8 bytes per pixel of the normal width, which is 4 for each of
    // its own.
    if (!preview3DDouble) {
        if (!(preview3DDouble = NewPreviewPicture(2 * size.x, 2 * size.y)))
            return kErrOutOfMemory;
    } else if (!preview3DDouble->Resize(uint32_t(2 * size.x), uint32_t(2 * size.y), uint32_t(8 * size.x), false,
                                        false)) {
        return kErrOutOfMemory;
    }
    if (preview3DElement) {
        const CiRect old = preview3DElement->Location();
        const int32_t dx = size.x - old.Width(), dy = size.y - old.Height();
        preview3DElement->SetLocation(CiRect(old.top, old.left, old.top + size.y, old.left + size.x), false);
        CElement* panel = nullptr;
        if (HoElement() && HoElement()->FindByPathName("Pnel 3d preview", panel) == kNoErr && panel) {
            CiRect r = panel->Location();
            r.bottom += dy;
            r.right += dx;
            panel->SetLocation(r, false);
        }
        if (preview3DElement->Image() != preview3DImage)
            preview3DElement->SetImage(preview3DImage, true, true, false, false, false);
        Update3dArea();
        // The strip's preview movie is recorded from this picture; a new size starts it afresh.
        timeControls.SetActiveArea(true, preview3DElement->Translate(preview3DElement->LocalLocation(), nullptr), 0,
                                   this);
    }
    timeControls.SetNanoPreview(preview3DImage);
    if (render)
        return DrawPreview(nullptr, true, 0, 0, true);
    return kNoErr;
}

void CTerrainEditor::Redraw3DPreview(C3dHeightField* terrain, bool smooth)
{
    previewDrawn = terrain;
    // The tilt stays within its limits in the view too, not only in this drawing.
    view3D.ClampPitch();
    if (!terrain || !preview3DImage)
        return;
    C3dHeightField::CMemHolder held(false, terrain);
    if (!held.IsHeld() || !terrain->Grid())
        return;
    // The scale is doubled on a copy, so the user's own setting in view3D does not grow with each
    // smooth drawing.
    CTerrain3dPreview view = view3D;
    const uint16_t* grid = terrain->Grid();
    const int32_t n = terrain->GridSide();
    if (smooth && preview3DDouble) {
        // Drawn at twice the size: the elevations stand twice as tall there too.
        view.scale *= 2.0;
        // Each pixel shown is averaged down from the double-sized drawing, which softens the edges
        // at the price of four times the pixels.
        RenderPreviewPicture(preview3DDouble, view, grid, n, BandLow(), BandHigh());
        preview3DImage->Resample(preview3DDouble, CImage::kFilterBilinear);
    } else {
        RenderPreviewPicture(preview3DImage, view, grid, n, BandLow(), BandHigh());
    }
    if (preview3DElement) {
        preview3DElement->ImChanged(false, false, false);
        UpdatePreviewRect();
    }
}

int32_t CTerrainEditor::DrawPreview(C3dHeightField* terrain, bool smooth, int32_t yawStep, int32_t pitchStep,
                                    bool fullQuality)
{
    // A null terrain stands for the working terrain, which is what most callers here pass.
    C3dHeightField* shown = terrain ? terrain : workingTerrain;
    if (!shown)
        return kNoErr;
    if (fullPreviewActive) {
        {
            // This hold only tests that the elevations can be had. It ends with the block, before
            // PrepareFullPreview takes its own on the working terrain.
            C3dHeightField::CMemHolder held(false, shown);
            if (!held.IsHeld())
                return kErrFullPreview;
        }
        if (!PrepareFullPreview())
            return kErrFullPreview;
        if (linkViews)
            DrawPreviewScene();
        return kNoErr;
    }
    C3dHeightField* drawn = shown;
    if (previewTerrain) {
        const int32_t n = shown->GridSide();
        // Drafts are drawn from at most 128 cells a side: a side of 512 is reduced unless full
        // quality is asked for without control held, while a side of 128 or less stays as it is.
        // keepFullSide switches the reduction off.
        const bool reduce = (!fullQuality || KeyHeld(kKeyControl)) && n > kPreviewReducedSide && !keepFullSide;
        const int32_t side = reduce ? kPreviewReducedSide : n;
        if (previewTerrain->GridSide() != side && previewTerrain->SetGridSide(side) != kNoErr)
            return kNoErr;
        // A crop is resampled even at full quality, because the drawing takes a whole grid: the
        // cropped cells are spread over previewTerrain's side. Without a crop or a reduction the
        // terrain itself is drawn.
        if (cropShown) {
            if (!ResampleCropInto_(shown))
                return kErrOutOfMemory;
            drawn = previewTerrain;
        } else if (reduce) {
            if (!ResampleTerrainInto(shown, previewTerrain, nullptr))
                return kNoErr;
            drawn = previewTerrain;
        }
    }
    view3D.Turn(yawStep, pitchStep);
    Redraw3DPreview(drawn, smooth);
    return kNoErr;
}

void CTerrainEditor::Update3dArea()
{
    if (preview3DElement)
        previewArea3D = LocalToFulcrumDesktop(preview3DElement->Translate(preview3DElement->LocalLocation(), nullptr));
}

void CTerrainEditor::UpdatePreviewRect()
{
    Update3dArea();
    if (preview3DElement && Visible())
        preview3DElement->Invalidated(true);
}

void CTerrainEditor::ShowInPreviewScene(C3dHeightField* terrain)
{
    // The scene (hidden ground, cameras, its picture at the 3D preview's size) is made the
    // first time a terrain is shown; the view camera then stands before the terrain.
    if (terrain && !previewObject.ViewCamera()) {
        const C2iVector size = CTerrain3dPreview::SizeOfChoice(previewSizeChoice3D);
        if (previewObject.SetupScene(size.x, size.y, false) != kNoErr)
            return;
    }
    previewObject.SetPreviewedObject(terrain, false);
    if (terrain) {
        previewObject.ResetViewCamera(0);
        previewObject.SetupKeyLight(false);
    }
}

// Starts the ray-traced preview again from row 0. Cached shadows and ray accelerators depend on
// the elevations, so both are renewed before rendering, and the image is then sized and framed for
// the current 3D preview choice.
bool CTerrainEditor::PrepareFullPreview()
{
    if (!fullPreviewActive)
        return true;
    C3dRaytracePreview& render = previewObject.RaytracePreview();
    if (!render.ResetShadowCache())
        return false;
    render.Restart(1);
    fullPreviewRow = 0;
    Update3dArea();
    if (workingTerrain) {
        C3dHeightField::CMemHolder held(true, workingTerrain);
        if (!held.IsHeld() ||
            workingTerrain->BuildRayAccelerators(1, workingTerrain->clipMin, workingTerrain->clipMax) != kNoErr)
            return false;
    }
    const C2iVector size = CTerrain3dPreview::SizeOfChoice(previewSizeChoice3D);
    return PrepareRaytracePreview(size);
}

void CTerrainEditor::AdvanceFullPreview()
{
    const int32_t row = StepRaytracePreview(5, previewArea3D);
    // An unchanged row means that no new rows came in, or that the step could not run, so there is
    // nothing to redraw.
    if (row == fullPreviewRow)
        return;
    fullPreviewRow = row;
    if (!preview3DElement)
        return;
    const CiRect own = preview3DElement->LocalLocation();
    // Only the band from the top down to the last finished row is invalidated, with the row held
    // within the element's height.
    const int32_t bottom = std::clamp(row, 0, own.Height());
    preview3DElement->ImChanged(false, false, false);
    if (Visible())
        preview3DElement->Invalidated(CiRect(own.top, own.left, own.top + bottom, own.right), true);
}

bool CTerrainEditor::PrepareRaytracePreview(const C2iVector& size)
{
    return previewObject.ResizeImage(size.x, size.y) == kNoErr && previewObject.FrameObject(size.x, size.y) == kNoErr;
}

namespace {

// Rows [0, rows) of the rendered picture into the element's picture, opaque as the quick
// preview draws it: the render's marks in the top byte of its pixels are not shown.
void CopyRenderedPreviewRows(CImage& from, CImage& to, int32_t rows)
{
    CHolder source(&from);
    CHolder target(&to, true, true);
    if (!source.IsHeld() || !target.IsHeld())
        return;
    const uint32_t width = std::min(from.UnitsPerRow(), to.UnitsPerRow());
    // A negative row count is raised to 0 before the cast, as it would otherwise become a huge
    // unsigned number. The smaller of the two pictures then limits the copy.
    const uint32_t count = std::min({uint32_t(std::max(rows, 0)), from.TotalRows(), to.TotalRows()});
    for (uint32_t y = 0; y < count; ++y) {
        const CImVector* in = from.Get() + size_t(y) * from.UnitsPerRow();
        CImVector* out = to.Get() + size_t(y) * to.UnitsPerRow();
        for (uint32_t x = 0; x < width; ++x)
            out[x] = CImVector((uint32_t(in[x]) & 0x00FFFFFFu) | 0xFF000000u);
    }
}

} // namespace

// Renders a further slice and returns how many rows are finished. With no image, no hold on the
// terrain or another status from the renderer, it returns the old count, which AdvanceFullPreview
// reads as no progress.
int32_t CTerrainEditor::StepRaytracePreview(int32_t step, const CiRect& area)
{
    CImage* image = previewObject.Image();
    if (!image)
        return fullPreviewRow;
    int32_t row = fullPreviewRow;
    {
        // The ray tests read the working terrain's elevations: they stay in place meanwhile.
        std::optional<C3dHeightField::CMemHolder> held;
        if (workingTerrain) {
            held.emplace(false, workingTerrain);
            if (!held->IsHeld())
                return fullPreviewRow;
        }
        switch (previewObject.RenderPreview(nullptr, area, uint32_t(step))) {
        case kNoErr: // complete, or nothing left to render
            row = int32_t(image->TotalRows());
            break;
        case kStatusCancelled: // the rows above the cursor are done
            row = int32_t(previewObject.RaytracePreview().rowCursor);
            break;
        default:
            break;
        }
    }
    // Rows are copied from the top each time the count changes, so the element's picture shows the
    // wire frame only below the finished part.
    if (row != fullPreviewRow && preview3DImage)
        CopyRenderedPreviewRows(*image, *preview3DImage, row);
    return row;
}

void CTerrainEditor::DrawPreviewScene()
{
    // The scene's wire frame at once; the ray-traced rows replace it as they come in.
    CImage* image = previewObject.Image();
    if (!image || previewObject.DrawScene(nullptr, previewArea3D) != kNoErr || !preview3DImage)
        return;
    CopyRenderedPreviewRows(*image, *preview3DImage, int32_t(image->TotalRows()));
    if (preview3DElement) {
        preview3DElement->ImChanged(false, false, false);
        if (Visible())
            preview3DElement->Invalidated(true);
    }
}

// The 2D preview is rebuilt before the pacing check, so that check holds back only the 3D drawing.
int32_t CTerrainEditor::RefreshPreview(bool draw3D, bool fullQuality, bool draw2D, C3dHeightField* terrain)
{
    if (draw2D && workingTerrain)
        Rebuild2DPreview(workingTerrain);
    if (!draw3D)
        return kNoErr;
    if (autoUpdate) {
        const uint32_t now = CurrentTick();
        // While autoUpdate is on, calls that come less than 5 ticks after the last spin draw
        // nothing and still return kNoErr. Drag loops can therefore call this on each pass, and
        // the spin keeps an even pace.
        if (now - lastSpinTick < kTerrainSpinInterval)
            return kNoErr;
        lastSpinTick = now;
        view3D.yaw += spinDirection * CTerrain3dPreview::kSpinStep;
    }
    return DrawPreview(terrain, false, 0, 0, fullQuality);
}

// A plain drag turns and tilts the view. Control changes the scale, control with option the zoom,
// option alone restores both, and shift spins the terrain for as long as the button is held.
int32_t CTerrainEditor::TrackPreview()
{
    const C2iVector start = PointerLocation();
    HidePointer(true);
    bool movedAtAll = false;
    C2iVector at;
    while (TrackPointer(at)) {
        const bool option = KeyHeld(kKeyOption), control = KeyHeld(kKeyControl), shift = KeyHeld(kKeyShift);
        if (option && !control) {
            view3D.zoom = resetZoom;
            view3D.scale = resetScale;
            DrawPreview(nullptr, false, 0, 0, linkViews);
            continue;
        }
        int32_t dx = at.x - start.x, dy = at.y - start.y;
        const bool moved = dx != 0 || dy != 0;
        if (moved) {
            movedAtAll = true;
            // The pointer goes back to where it started, so dx and dy hold one step's movement and
            // the drag has no screen edge to run into.
            MovePointer(start);
            if (shift && dx != 0)
                spinDirection = dx > 0 ? 1 : -1;
            if (control && option) {
                // Moving down lowers the zoom: a dy of 10 takes off 0.1, within the limits.
                // Clearing dy afterwards keeps the same movement from tilting the view as well,
                // while dx still turns it.
                view3D.zoom = std::clamp(view3D.zoom - dy * 0.01, CTerrain3dPreview::kZoomMin,
                                         CTerrain3dPreview::kZoomMax);
                dy = 0;
            } else if (control) {
                view3D.scale = std::clamp(view3D.scale - dy * 0.001, CTerrain3dPreview::kScaleMin,
                                          CTerrain3dPreview::kScaleMax);
                dy = 0;
            }
        }
        // With shift held the spin runs on the clock, not on movement, so it continues under a
        // resting pointer; moving sideways only sets its direction.
        if (shift) {
            const uint32_t now = CurrentTick();
            if (now - lastSpinTick > kTerrainSpinInterval) {
                lastSpinTick = now;
                view3D.yaw += spinDirection * CTerrain3dPreview::kSpinStep;
                DrawPreview(nullptr, false, 0, 0, linkViews);
            }
        } else if (moved) {
            view3D.yaw += dx * 0.001;
            DrawPreview(nullptr, false, dx, dy, linkViews);
        }
    }
    HidePointer(false);
    if (movedAtAll)
        NoteEdit();
    return kStatusHandled;
}
