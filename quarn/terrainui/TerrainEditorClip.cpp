// The terrain editor's clip range and palette, the clip brackets, the crop square's "crop" and
// "fit", and the resolution popup.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <stdexcept>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/TerrainGenerators.h"
#include "quarn/terrainui/TerrainClipRange.h"
#include "quarn/terrainui/TerrainColourMapStrip.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrainui/TerrainElevationKeys.h"
#include "quarn/terrainui/TerrainPictureImport.h"

namespace {

// Turns presses, commands and menu choices into changes of the clip range, the colour map and the
// grid, then brings palette, previews and recorded keys into line. Clip and shift edits go through
// BuildPalette, which recomputes previewPalette and rampColours and passes them to the strip and
// both previews; BracketAreaRender later draws from the same rampColours. CropOrFit reads its
// source from the undo terrain, so the snapshot must come before the change. DispatchEditorCommand
// routes command names here and to the panel handlers, and returns -1 for a name it does not take.
constexpr int32_t kClipResolutionMenu = 400;
constexpr int32_t kClipRampWidth = 13;
constexpr const char* kClipCurveGraph = "Pnel Elevation|elevation container|filtering panel|filter src image";

} // namespace

// Recomputes everything that depends on the colour table, gradient shift and clip range, so
// callers set those members first. Drags pass noteEdit as false for each movement and call
// NoteEdit once when the drag has ended.
bool CTerrainEditor::BuildPalette(bool refresh3D, bool noteEdit)
{
    BuildClipPalette(colourTable, gradientShift, clipLow, clipHigh, previewPalette, rampColours);
    if (colourStrip) {
        CImNavigator ramp(colourStrip, nullptr, true, true);
        // The ramp has 258 entries, rows 0 to 257; a taller strip keeps its lower rows as they are
        // and a shorter one stops early.
        if (ramp.IsValid())
            for (int32_t y = 0; y < std::min(ramp.TotalY(), 258); ++y)
                for (int32_t x = 0; x < ramp.TotalX(); ++x)
                    ramp.AtAbs(x, y)->Set(0xFF000000u | rampColours[y]);
    }
    // The 3D view takes the palette in reverse: entry 0 becomes its colour 255 and entry 255 its
    // colour 0.
    for (uint32_t k = 0; k < 256; ++k)
        view3D.SetColour(255 - k, previewPalette[k]);
    // The 2D preview is kept as palette indices, so new colours need a palette copy and a redraw,
    // not a rebuild from the terrain. The element is told of the change just while it still shows
    // this image.
    if (preview2DIndex && preview2DImage) {
        std::copy(previewPalette, previewPalette + 256, preview2DIndex->palette);
        if (UpdateColorTable(preview2DIndex) && preview2DIndex->Draw(preview2DImage, preview2DImage->TotalArea()) &&
            preview2DElement && preview2DElement->Image() == preview2DImage)
            preview2DElement->ImChanged(false, false, true);
    }
    if (refresh3D)
        RefreshPreview(true, linkViews, false);
    if (noteEdit)
        NoteEdit();
    if (currentTab == 1) {
        UpdateFilterImages(false);
        RedrawCurveGraph();
    }
    return true;
}

// Looks the graph up by path at each call, so it holds no pointer between calls. A canvas without
// the graph, or an element that is not an image element, gives kErrGeneric.
int32_t CTerrainEditor::RedrawCurveGraph()
{
    CElement* found = nullptr;
    auto* graph = HoElement() && HoElement()->FindByPathName(kClipCurveGraph, found) == kNoErr
                      ? dynamic_cast<CImElement*>(found)
                      : nullptr;
    if (!graph || !DrawCurveGraph(graph->Image(), lookUp.points, previewPalette, gradientIndex))
        return kErrGeneric;
    graph->ImChanged(false, false, true);
    return kNoErr;
}

// Copies the range into the working terrain before recording keys 10 and 11, the pair that
// Command+A records for the minimum and the maximum. Without a terrain there is nothing to store,
// and that is not an error.
int32_t CTerrainEditor::StoreClipRange()
{
    if (!workingTerrain)
        return kNoErr;
    workingTerrain->clipMin = clipLow;
    workingTerrain->clipMax = clipHigh;
    if (const int32_t err = RecordKey(10))
        return err;
    return RecordKey(11);
}

// A press left of column 13 shifts the gradient; further right it moves a bracket. A double click
// resets the shift to 0 or the range to 0..1 instead of starting a drag.
int32_t CTerrainEditor::DragClipBrackets(const C2iVector& press, int32_t height, bool doubleClick)
{
    C2iVector last = press;
    C2iVector at;
    if (press.x < kClipRampWidth) {
        if (doubleClick) {
            SetGradientShift(0, false);
            BuildPalette(false, true);
            return kStatusHandled;
        }
        while (TrackPointer(at)) {
            if (at.y == last.y)
                continue;
            // The shift is given as the step since the last handled position, so last must move
            // along with it or the same distance would be added again.
            SetGradientShift(at.y - last.y, true);
            last = at;
            BuildPalette(LiveTracking(), false);
        }
        RecordKey(7);
        NoteEdit();
        return kStatusHandled;
    }
    if (doubleClick) {
        clipLow = 0.0;
        clipHigh = 1.0;
    } else {
        const double h = double(std::max(1, height));
        // Rows count downwards while the clip range counts upwards, hence the 1.0 minus: in an
        // area 200 high, a press at row 50 stands for 0.75. The bracket is picked once, so the
        // drag stays with it even when the pointer comes nearer to the other.
        const int32_t which = ClipBracketAt(1.0 - double(press.y) / h, clipLow, clipHigh);
        while (TrackPointer(at)) {
            if (at.y == last.y)
                continue;
            MoveClipBracket(which, at.y - last.y, height, clipLow, clipHigh);
            last = at;
            BuildPalette(LiveTracking(), false);
        }
    }
    // The drag may have run without refreshing the 3D view, so the final range is built once more
    // before it is stored in the terrain and recorded.
    BuildPalette(false, false);
    const int32_t err = StoreClipRange();
    if (currentTab == 1)
        RedrawCurveGraph();
    NoteEdit();
    return err != kNoErr ? err : kStatusHandled;
}

// Installed without an object, so it finds the editor through Current. The pointer and the
// element's area are both brought into the canvas's coordinates before subtracting, which gives
// DragClipBrackets a press relative to the bracket area.
int32_t CTerrainEditor::BracketAreaProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    CTerrainEditor* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    const CiRect area = element->Translate(element->LocalLocation(), nullptr);
    const C2iVector at = editor->FulcrumDesktopToLocal(editor->PointerLocation());
    const C2iVector local(at.x - area.left, at.y - area.top);
    return editor->DragClipBrackets(local, area.Height(), event.Message() == WM_LBUTTONDBLCLK);
}

// A press in the icon's centre, columns 15 to 26 and rows 13 to 24, picks map 14 at once and shows
// no strip. Elsewhere the strip opens at the current map and a sideways drag chooses.
int32_t CTerrainEditor::ChooseColourMap(const C2iVector& local)
{
    const bool centre = local.x >= 15 && local.x <= 26 && local.y >= 13 && local.y <= 24;
    const C2iVector start = PointerLocation();
    int32_t choice = centre ? 14 : std::clamp(int32_t(gradientIndex), 0, 14);
    const int32_t first = choice;
    if (!centre)
        ShowColourMapStrip(*this, true, choice);
    C2iVector at;
    // Each choice is worked out from the first map and the whole distance from the start, so small
    // movements do not pile up rounding. For a centre press the loop just waits for the tracking
    // to end.
    while (TrackPointer(at))
        if (!centre && (choice = ColourMapChoiceAfterDrag(first, at.x - start.x)) != ColourMapStripChoice())
            ShowColourMapStrip(*this, true, choice);
    if (!centre) {
        ShowColourMapStrip(*this, false, choice);
        MovePointer(start);
    }
    gradientIndex = choice;
    if (const int32_t err = LoadColourTable())
        return err;
    // The terrain is given the table from its second entry on, and LoadColourTable must have run
    // before, as it loads the table for the new gradientIndex.
    if (workingTerrain)
        if (const int32_t err = workingTerrain->SetColorMap(colourTable + 1))
            return err;
    const int32_t err = RecordKey(9);
    NoteEdit();
    return err != kNoErr ? err : kStatusHandled;
}

// Rewrites the working grid from the undo terrain: source and target are separate grids, so no
// sample is overwritten before it is read. Both must have the same side.
int32_t CTerrainEditor::CropOrFit(bool fit)
{
    if (!workingTerrain || !undoTerrain)
        return kErrOutOfMemory;
    if (const int32_t err = SnapshotForUndo())
        return err;
    {
        // The inner block ends both holds before the previews are rebuilt from the working
        // terrain.
        C3dHeightField::CMemHolder from(false, undoTerrain);
        C3dHeightField::CMemHolder into(true, workingTerrain);
        const int32_t n = workingTerrain->GridSide();
        if (!from.IsHeld() || !into.IsHeld() || undoTerrain->GridSide() != n || n <= 0)
            return kErrOutOfMemory;
        // The square as far as the preview shows it.
        const CiRect kept = cropRect;
        // CropRectToGrid works from the member, so cropRect is cut to the preview for that one
        // call and then put back; the user's square stays where it was even if it reaches outside.
        cropRect = CiRect::Intersection(cropRect, CiRect(0, 0, previewSide, previewSide));
        const SGridFrame frame = CropRectToGrid();
        cropRect = kept;
        if (fit) {
            // A crop whose frame spans n columns or more is skipped and leaves the grid alone;
            // with n = 256, columns 64 to 191 span 127 and are cropped. A crop is then smoothed
            // twice over the full height range 0..65535, a fit is not.
            FitGridInto(undoTerrain->Grid(), workingTerrain->Grid(), n, frame);
        } else if (frame.lastColumn - frame.firstColumn < n) {
            CropGridInto(undoTerrain->Grid(), workingTerrain->Grid(), n, frame);
            for (int32_t pass = 0; pass < 2; ++pass)
                if (!SmoothBand(workingTerrain->Grid(), n, 0, 65535))
                    return kErrOutOfMemory;
        }
    }
    if (Rebuild2DPreview(workingTerrain) != kNoErr)
        return kErrOutOfMemory;
    RefreshPreview(true, linkViews, false);
    if (currentTab == 1)
        UpdateFilterImages(false);
    const int32_t err = RecordKey(8);
    NoteEdit();
    return err;
}

int32_t CTerrainEditor::ResolutionMenu()
{
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kClipResolutionMenu, menu, HWND(0)))
        return err;
    // The menu is owned from here on, so each return below frees it.
    std::unique_ptr<CMenu> owned(menu);
    const int32_t n = workingTerrain ? workingTerrain->GridSide() : 0;
    // Without a terrain n is 0; an item number of 0 means that no entry is ticked.
    if (const int32_t item = ResolutionItemForSide(n))
        menu->CheckItem(uint32_t(item), true, nullptr, true);
    const int32_t code = TrackEditorMenu(*menu);
    if (code == 0 || !workingTerrain)
        return kStatusHandled;
    const int32_t side = ResolutionSideForItem(int32_t(menu->Index(code)));
    if (side == n)
        return kStatusHandled;
    CPointerBusy busy;
    if (const int32_t err = workingTerrain->ResampleToSide(side))
        return err;
    brush.MarkMaskStale();
    if (Rebuild2DPreview(workingTerrain) != kNoErr)
        return kErrOutOfMemory;
    SetPictureColours(0, nullptr);
    // The snap works on a copy that is stored after it succeeds, so an exception cannot leave
    // cropRect half changed.
    CiRect frame = cropRect;
    try {
        CropDoSnap(frame, side, kCropNone);
        cropRect = frame;
    } catch (const std::invalid_argument&) {
        // The square keeps its place.
    }
    RefreshPreview(true, linkViews, false);
    if (currentTab == 1)
        UpdateFilterImages(false);
    NoteEdit();
    // The keys are resampled last, when the working terrain already has its new side; a failure
    // here is returned although terrain and previews have changed.
    if (const int32_t err = ResampleElevationKeys(*this, side))
        return err;
    return kStatusHandled;
}

// Success is reported as kStatusHandled, so the caller can tell a finished command from -1, which
// means that the name belongs to someone else.
int32_t CTerrainEditor::DispatchEditorCommand(const char* name)
{
    auto ended = [](int32_t err) { return err != kNoErr ? err : kStatusHandled; };
    if (std::strcmp(name, "crop") == 0 || std::strcmp(name, "fit") == 0)
        return ended(CropOrFit(name[0] == 'f'));
    if (std::strcmp(name, "resolution popup") == 0)
        return ended(ResolutionMenu());
    if (std::strcmp(name, "color map icon") == 0) {
        CElement* icon = nullptr;
        if (!HoElement() || HoElement()->FindByPathName("Pnel 2d preview|Pnel 2d back panel|color map icon", icon) != kNoErr)
            return kErrGeneric;
        const CiRect area = icon->Translate(icon->LocalLocation(), nullptr);
        const C2iVector at = FulcrumDesktopToLocal(PointerLocation());
        return ended(ChooseColourMap(C2iVector(at.x - area.left, at.y - area.top)));
    }
    // Tab names are left out, and so is "filter plugins", which DispatchEditorMessage answers with
    // RunFilterPlugIns. The test for "pictures" below leaves out tabs and names starting with
    // "pictures load" in the same way.
    if (std::strncmp(name, "filter ", 7) == 0 && std::strcmp(name, "filter plugins") != 0 &&
        std::strstr(name, " tab") == nullptr)
        return ended(HandleFilteringPanel(name));
    if ((std::strncmp(name, "pictures ", 9) == 0 && std::strstr(name, " tab") == nullptr &&
         std::strncmp(name, "pictures load", 13) != 0) ||
        std::strncmp(name, "image ", 6) == 0)
        return ended(HandlePicturesPanel(name));
    return -1;
}

// Draws the ramp in the left 13 columns and the brackets to their right, limited to what the image
// shows. It uses the same direction as DragClipBrackets, high values at the top; changing one
// without the other would part the brackets from the places where they are grabbed.
int32_t CTerrainEditor::BracketAreaRender(CElement* element, uint32_t layer, CImage* image)
{
    CTerrainEditor* editor = Current();
    if (!editor || !element || !image || layer != kCropItemLayer)
        return kNoErr;
    const CiRect box = element->LocalLocation();
    const CiRect shown = CiRect::Intersection(box, image->LogicalActiveArea());
    if (shown.Empty() || box.Height() <= 0)
        return kNoErr;
    CiRect whole = image->TotalArea();
    CImNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const C2iVector origin = image->LogicalOrigin();
    const int32_t h = box.Height();
    // With a box 201 high and clipHigh = 0.75 the bracket's middle lies 50 rows below the top; a
    // value of 1.0 gives the first row and 0.0 the last.
    const int32_t highRow = box.top + int32_t((1.0 - editor->clipHigh) * (h - 1));
    const int32_t lowRow = box.top + int32_t((1.0 - editor->clipLow) * (h - 1));
    for (int32_t y = shown.top; y < shown.bottom; ++y) {
        // Stretches the 258 ramp entries over the box: at height 129, row 64 takes entry 128.
        const uint32_t ramp = 0xFF000000u | editor->rampColours[std::clamp((y - box.top) * 258 / h, 0, 257)];
        const bool bracketRow = std::abs(y - highRow) <= 1 || std::abs(y - lowRow) <= 1;
        const bool inside = y >= highRow && y <= lowRow;
        for (int32_t x = shown.left; x < shown.right; ++x) {
            uint32_t colour = ramp;
            // Each bracket is three rows thick, its middle row and one on either side. Between the
            // two a thin line runs down the fourth column after the ramp, and the rest is dark.
            if (x - box.left >= kClipRampWidth)
                colour = bracketRow ? 0xFFFFFFFFu : inside && x - box.left == kClipRampWidth + 3 ? 0xFFC0C0C0u
                                                                                                 : 0xFF202226u;
            nav.AtAbs(x - origin.x, y - origin.y)->Set(colour);
        }
    }
    return kNoErr;
}
