// The terrain editor's elevation panel: the operation table, the press / drag / release that
// sets an operation's strength, and the commit of its result.

#include <algorithm>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/Erosion.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrain/GridShaping.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/TerrainGenerators.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// What a row of the elevation table computes at the press.
enum EElevationWork : uint8_t {
    kElevFilter,    // a filter code into the scratch terrain
    kElevShape,     // a shaping code into the scratch terrain
    kElevGenerator, // copy working into scratch, then a generator on the scratch terrain
    // DispatchElevationOp answers this before its switch over the work, because an undo computes
    // nothing into the scratch terrain.
    kElevUndo,
    kElevNew,
    kElevErode,
    kElevFractal,
    kElevPosterize,
    kElevPicture
};

// The generators that run on the scratch terrain.
enum EElevationGenerator : uint8_t {
    kGenNone,
    kGenEroded,
    kGenSlopeNoise,
    kGenHeightNoise,
    kGenSpikes,
    kGenMounds,
    kGenSubplateaus,
    kGenSawtooth,
    kGenSubcontours
};

// How a press drags: blend (optionally clamped), shape, or neither.
enum EElevationDrag : uint8_t { kDragNone, kDragBlend, kDragClamped, kDragShape };

// How a row is read depends on its work and drag: code is numbered separately for filters, shapes
// and generators, and the amount limits are taken up for kDragClamped alone, so the zeros in a
// plain kDragBlend row do not pin its amount to 0.
struct SElevationRow {
    const char* name;
    EElevationWork work;
    int32_t code;      // filter or shaping code, or generator
    int32_t value;     // shaping value
    EElevationDrag drag;
    int32_t amountMin; // clamped blends
    int32_t amountMax;
    // Multiplies the dragged amount. 0 means no scaling, not a zero amount; -1 reverses the drag,
    // so 10 pixels to the right give -10 and push heights away from the filter's result.
    int32_t factor;
    // Previews the scratch terrain right after the press, before any drag, unless space is held.
    bool showScratch;
};

// Amounts are in 256ths of the way from the old height to the result. Limits of 0 to 256 therefore
// stay between the two, while a negative minimum lets a leftward drag go past the old height, away
// from the result. Names are matched exactly, so changing one here breaks callers that pass the
// old string.
constexpr SElevationRow kElevationRows[] = {
    {"elev undo", kElevUndo, 0, 0, kDragNone, 0, 0, 0, false},
    {"elev new", kElevNew, kFilterNew, 0, kDragClamped, 0, 256, 0, false},
    {"elev invert", kElevFilter, kFilterInvert, 0, kDragClamped, 0, 256, 0, false},
    {"elev erode", kElevErode, 0, 0, kDragNone, 0, 0, 0, false},
    {"elev fractal", kElevFractal, 0, 0, kDragClamped, -256, 256, 0, false},
    {"elev eroded", kElevGenerator, kGenEroded, 0, kDragClamped, -256, 256, 0, false},
    {"elev raise lower", kElevFilter, kFilterRaiseLower, 0, kDragBlend, 0, 0, 0, false},
    {"elev sharpening", kElevFilter, kFilterSharpen, 0, kDragBlend, 0, 0, -1, false},
    {"elev smoothing", kElevFilter, kFilterSmooth, 0, kDragClamped, 0, 256, 0, false},
    {"elev gaussian edges", kElevFilter, kFilterGaussianEdges, 0, kDragBlend, 0, 0, 0, false},
    {"elev square edges", kElevShape, 2, 1, kDragShape, 0, 0, 0, true},
    {"elev round edges", kElevShape, 0, 1, kDragShape, 0, 0, 0, true},
    {"elev basic noise", kElevShape, 6, 1, kDragShape, 0, 0, 0, false},
    {"elev slope noise", kElevGenerator, kGenSlopeNoise, 0, kDragBlend, 0, 0, 0, false},
    {"elev height noise", kElevGenerator, kGenHeightNoise, 0, kDragBlend, 0, 0, 0, false},
    {"elev 2 spikes", kElevGenerator, kGenSpikes, 0, kDragClamped, -512, 512, 0, false},
    {"elev 2 blob maker", kElevShape, 3, 1, kDragShape, 0, 0, 0, true},
    {"elev 2 mounds", kElevGenerator, kGenMounds, 0, kDragClamped, -256, 256, 0, false},
    {"elev 2 relief noise", kElevFilter, kFilterReliefNoise, 0, kDragBlend, 0, 0, 0, false},
    {"elev 2 dampen", kElevFilter, kFilterDampen, 0, kDragBlend, 0, 0, -1, false},
    {"elev 2 raise edges", kElevShape, 1, 1, kDragShape, 0, 0, 0, false},
    {"elev 2 equalize", kElevFilter, kFilterEqualize, 0, kDragBlend, 0, 0, 0, false},
    {"elev 2 subplateaus", kElevGenerator, kGenSubplateaus, 0, kDragBlend, 0, 0, 0, false},
    {"elev 2 posterize", kElevPosterize, 7, 1100, kDragShape, 0, 0, 0, false},
    {"elev 2 cross ridge", kElevShape, 8, 1, kDragShape, 0, 0, 0, true},
    {"elev 2 cross ridge2", kElevShape, 9, 1, kDragShape, 0, 0, 0, true},
    {"elev 2 sawtooth", kElevGenerator, kGenSawtooth, 0, kDragClamped, -256, 256, 0, false},
    {"elev 2 subcontours", kElevGenerator, kGenSubcontours, 0, kDragClamped, -64, 256, 0, false},
    {"elev 2 bubble ridge", kElevShape, 4, 1, kDragShape, 0, 0, 0, true},
    {"elev picture", kElevPicture, 0, 0, kDragBlend, 0, 0, 0, false},
};

// Null and unknown names both give nullptr, which the caller turns into an error.
const SElevationRow* FindElevationRow(const char* name)
{
    for (const SElevationRow& row : kElevationRows)
        if (name && std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

// Erosion drops in the band on a terrain's grid: 9 when it cannot be held.
int32_t ErodeTerrainGrid(C3dHeightField* terrain, int32_t drops, uint16_t low, uint16_t high)
{
    // The holder has to outlive the Erode call, since the grid pointer is used under it. The grid
    // is eroded in place, so repeated calls add up.
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    Erode(drops, terrain->Grid(), terrain->GridSide(), nullptr, 24, low, high);
    return kNoErr;
}

// A generator of the table on the terrain.
int32_t RunElevationGenerator(int32_t generator, C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    // kGenNone and unknown values leave the terrain as it was and count as success.
    switch (generator) {
    case kGenEroded: return ErodedTerrain(terrain, low, high);
    case kGenSlopeNoise: return SlopeNoise(terrain, low, high);
    case kGenHeightNoise: return HeightNoise(terrain);
    case kGenSpikes: return Spikes(terrain);
    case kGenMounds: return Mounds(terrain, low, high);
    case kGenSubplateaus: return Subplateaus(terrain, low, high);
    case kGenSawtooth: return Sawtooth(terrain);
    case kGenSubcontours: return Subcontours(terrain, low, high);
    default: return kNoErr;
    }
}

} // namespace

// Moves each base height toward the result by amount/256 of the difference. With base 1000 and
// result 3000, 128 gives 2000, 256 gives 3000 and -64 gives 500. A cell's inputs are read before
// its output is written, and no other cell is touched, so output may be the same grid as result or
// base.
void BlendGrids(const uint16_t* result, uint16_t* output, const uint16_t* base, int32_t n, int32_t amount,
                uint16_t low, uint16_t high)
{
    const size_t count = size_t(n) * size_t(n);
    for (size_t i = 0; i < count; ++i) {
        const int32_t b = base[i];
        // The band is tested against the old height, not the result. Cells outside it are still
        // written, which clears whatever an earlier drag step or the filter left in output.
        if (b < low || b > high) {
            output[i] = uint16_t(b);
            continue;
        }
        // The product needs amount within about 32768 either way: 65535 * 32768 is just below the
        // int32 limit. The shift rounds down, so at amount 128 a difference of 1 gives 0 but -1
        // gives -1.
        const int32_t step = ((int32_t(result[i]) - b) * amount) >> 8;
        output[i] = uint16_t(std::clamp(b + step, 0, 65535));
    }
}

// Negative settings count as 0 and the fraction is cut off, so 0.5 gives 32767.
uint16_t CTerrainEditor::BandLow() const
{
    return uint16_t(std::max(0.0, clipLow) * 65535.0);
}

// Clamped at both ends; 1.0 gives 65535, which together with a low of 0 lets every height through
// BlendGrids.
uint16_t CTerrainEditor::BandHigh() const
{
    return uint16_t(std::max(0.0, std::min(1.0, clipHigh)) * 65535.0);
}

// A null target means the scratch terrain. The filter reads the undo terrain, so SnapshotForUndo
// must have run first for it to see the current heights. The band is not applied here but later,
// in BlendGrids.
int32_t CTerrainEditor::ApplyFilterOp(int32_t code, C3dHeightField* target)
{
    C3dHeightField* into = target ? target : scratchTerrain;
    int32_t err = CopyTerrain(into, undoTerrain, 0);
    if (err != kNoErr)
        return err;
    C3dHeightField::CMemHolder source(false, undoTerrain);
    C3dHeightField::CMemHolder destination(true, into);
    if (!source.IsHeld() || !destination.IsHeld())
        return kErrOutOfMemory;
    return FilterGrid(code, undoTerrain->Grid(), into->Grid(), into->GridSide());
}

int32_t CTerrainEditor::ApplyShapeOp(int32_t code, int32_t value)
{
    int32_t err = CopyTerrain(scratchTerrain, undoTerrain, 0);
    if (err != kNoErr)
        return err;
    C3dHeightField::CMemHolder source(false, undoTerrain);
    C3dHeightField::CMemHolder destination(true, scratchTerrain);
    if (!source.IsHeld() || !destination.IsHeld())
        return kErrOutOfMemory;
    // A space press ends without a drag, so the row's value stands in for the drag distance:
    // posterize uses (1100, 0). Without space the point is zero, and ApplyDragAmount_ supplies the
    // real one.
    const SShapePoint current{press.spaceHeld ? value : 0, 0};
    ShapeGrid(code, SShapePoint{}, current, undoTerrain->Grid(), scratchTerrain->Grid(), scratchTerrain->GridSide());
    return kNoErr;
}

int32_t CTerrainEditor::DispatchElevationOp(const char* name)
{
    const bool spaceHeld = press.spaceHeld;
    // Clears the flags of the previous operation, which would otherwise leak into this one.
    // spaceHeld is carried across because HandleElevationPress sets it beforehand and ApplyShapeOp
    // reads it.
    press = SPressState{};
    press.spaceHeld = spaceHeld;
    const SElevationRow* row = FindElevationRow(name);
    // Undo comes before SnapshotForUndo so that no new snapshot replaces the state it returns to.
    // The cleared flags send it straight to ShowOperationResult, keep the stale scratch terrain
    // from being copied over the working one, and leave the brush alone.
    if (row && row->work == kElevUndo) {
        press.draggable = false;
        press.loadBrush = false;
        press.commitCopies = false;
        if (undoAvailable)
            return UndoLastEdit();
        return kNoErr;
    }
    int32_t err = SnapshotForUndo();
    if (err != kNoErr)
        return err;
    if (!row)
        return kErrGeneric;

    // A clamped drag is a blend with limits, hence the fall through.
    switch (row->drag) {
    case kDragClamped:
        press.clampAmount = true;
        press.amountMin = row->amountMin;
        press.amountMax = row->amountMax;
        [[fallthrough]];
    case kDragBlend: press.blendOnDrag = true; break;
    case kDragShape:
        press.shapeOp = true;
        press.shapeOpCode = row->code;
        break;
    case kDragNone: break;
    }
    press.amountFactor = row->factor;
    press.showScratch = row->showScratch;
    // The work is checked as well because a shaping code or generator may have the same number as
    // the dampen filter.
    press.dampenCommit = row->code == kFilterDampen && row->work == kElevFilter;

    const uint16_t low = BandLow(), high = BandHigh();
    switch (row->work) {
    case kElevFilter: return ApplyFilterOp(row->code);
    case kElevShape: return ApplyShapeOp(row->code, row->value);
    case kElevPosterize:
        if (KeyHeld(kKeyOption)) {
            // The drag shapes with press.shapeOpCode, so it must change along with the code used
            // here, or the drag would switch to a different shape from the one at the press.
            press.shapeOpCode = 5;
            return ApplyShapeOp(5, 10);
        }
        return ApplyShapeOp(row->code, row->value);
    case kElevNew:
        if (KeyHeld(kKeyOption)) {
            brushWraps = !brushWraps;
            // Toggling the wrap is not an edit: HandleElevationPress turns this status into kNoErr
            // and returns before anything is committed.
            return kStatusCancelled;
        }
        // Must be tested before Control alone, which would otherwise catch this combination too.
        if (KeyHeld(kKeyControl) && KeyHeld(kKeyShift))
            return OpenNewTerrainOptions();
        if (KeyHeld(kKeyControl))
            return CopyTerrain(scratchTerrain, sceneTerrain, 0);
        return ApplyFilterOp(kFilterNew);
    case kElevFractal: return GenerateTerrain();
    case kElevErode:
        // Skips the wait for a move, so HandleElevationPress starts eroding the working terrain at
        // once. The scratch terrain eroded here is what a space press hands to the brush.
        press.continuous = true;
        err = CopyTerrain(scratchTerrain, workingTerrain, 0);
        return err != kNoErr ? err : ErodeTerrainGrid(scratchTerrain, 1500, low, high);
    case kElevGenerator:
        err = CopyTerrain(scratchTerrain, workingTerrain, 0);
        return err != kNoErr ? err : RunElevationGenerator(row->code, scratchTerrain, low, high);
    case kElevPicture:
        press.continuous = true;
        // Together with continuous this commits the picture immediately, with neither a wait nor a
        // drag, whatever drag the row names.
        press.draggable = false;
        err = CopyTerrain(scratchTerrain, workingTerrain, 1);
        if (err != kNoErr)
            return err;
        return ReadPictureInto(scratchTerrain) != kNoErr ? kErrGeneric : kNoErr;
    case kElevUndo: break;
    }
    return kNoErr;
}

// Recomputes the working terrain from the undo terrain at every step, so amount and v are totals
// since the press, and dragging back lowers the effect again. Shapes use the two points and ignore
// amount; an operation that neither shapes nor blends writes nothing.
int32_t CTerrainEditor::ApplyDragAmount_(int32_t amount, const C2iVector& p0, const C2iVector& v)
{
    if (press.clampAmount)
        amount = std::clamp(amount, press.amountMin, press.amountMax);
    if (press.amountFactor != 0)
        amount *= press.amountFactor;
    if (press.shapeOp) {
        C3dHeightField::CMemHolder source(false, undoTerrain);
        C3dHeightField::CMemHolder destination(true, workingTerrain);
        if (!source.IsHeld() || !destination.IsHeld())
            return kErrOutOfMemory;
        ShapeGrid(press.shapeOpCode, SShapePoint{p0.x, p0.y}, SShapePoint{v.x, v.y}, undoTerrain->Grid(),
                  workingTerrain->Grid(), workingTerrain->GridSide());
    } else if (press.blendOnDrag) {
        C3dHeightField::CMemHolder result(false, scratchTerrain);
        C3dHeightField::CMemHolder base(false, undoTerrain);
        C3dHeightField::CMemHolder output(true, workingTerrain);
        if (!result.IsHeld() || !base.IsHeld() || !output.IsHeld())
            return kErrOutOfMemory;
        BlendGrids(scratchTerrain->Grid(), workingTerrain->Grid(), undoTerrain->Grid(), workingTerrain->GridSide(),
                   amount, BandLow(), BandHigh());
    }
    return kNoErr;
}

// Runs one operation from press to release. A space press only loads the brush; a click commits
// the full result; a drag writes the working terrain step by step and then commits that.
int32_t CTerrainEditor::HandleElevationPress(const char* name)
{
    if (!workingTerrain || !undoTerrain || !scratchTerrain)
        return kErrOutOfMemory;
    const C2iVector p0 = PointerLocation();
    press.spaceHeld = KeyHeld(kKeySpace);
    if (press.spaceHeld) {
        brush.mode = CTerrainBrush::kToResult;
        brush.RefreshIndicator(KeyHeld(kKeyOption));
    }
    int32_t err = DispatchElevationOp(name);
    if (err != kNoErr) {
        press.spaceHeld = false;
        return err == kStatusCancelled ? kNoErr : err;
    }
    if (press.showScratch && !press.spaceHeld) {
        if (Rebuild2DPreview(scratchTerrain) != kNoErr)
            return kErrOutOfMemory;
        Redraw3DPreview(scratchTerrain, autoUpdate || linkViews);
    }
    // Space hands the brush the old and new heights without touching the working terrain.
    if (press.loadBrush && press.spaceHeld) {
        C3dHeightField::CMemHolder base(false, undoTerrain);
        C3dHeightField::CMemHolder scratch(true, scratchTerrain);
        if (!base.IsHeld() || !scratch.IsHeld())
            return kErrOutOfMemory;
        const int32_t n = scratchTerrain->GridSide();
        err = brush.TakeBaseSnapshot(undoTerrain->Grid(), undoTerrain->GridSide());
        if (err != kNoErr)
            return err;
        // Matches the strength a click gives dampen in ShowOperationResult. The blend runs in
        // place on the scratch grid: base 1000 and filtered 1400 become 900.
        if (press.dampenCommit)
            BlendGrids(scratchTerrain->Grid(), scratchTerrain->Grid(), undoTerrain->Grid(), n, -64, BandLow(),
                       BandHigh());
        err = brush.TakeResultSnapshot(scratchTerrain->Grid(), n);
        if (err != kNoErr)
            return err;
    }

    // Wait for the release or a horizontal move of more than 2 pixels.
    bool down = true, moved = false;
    C2iVector at = p0;
    // With a press at x 100, 102 is still a click and 103 starts a drag; vertical movement does
    // not count. Continuous operations skip this, leaving down true so that the loop below runs at
    // least once if they can be dragged.
    if (!press.continuous) {
        while ((down = TrackPointer(at))) {
            if (at.x - p0.x > 2 || p0.x - at.x > 2) {
                moved = true;
                break;
            }
            if (autoUpdate)
                Redraw3DPreview(workingTerrain, false);
        }
    }
    if (press.spaceHeld) {
        press.spaceHeld = false;
        return kNoErr;
    }
    if (!press.draggable || (!moved && !press.continuous))
        return ShowOperationResult(true);

    // The pointer is hidden because each pass puts it back at p0, so the screen edge cannot limit
    // the drag. Every exit from here on must show it again.
    HidePointer(true);
    const C2iVector p1 = PointerLocation();
    int32_t sum = 0;
    C2iVector v = p1, c = p1;
    bool applied = false;
    while (down) {
        const bool full = autoUpdate || linkViews || KeyHeld(kKeyControl);
        if (press.continuous) {
            // Erosion builds on the working terrain pass after pass, so holding longer erodes
            // more, unlike the blends, which restart from the undo terrain.
            err = ErodeTerrainGrid(workingTerrain, 500, BandLow(), BandHigh());
            if (err != kNoErr || Rebuild2DPreview(workingTerrain) != kNoErr) {
                HidePointer(false);
                return kErrOutOfMemory;
            }
            Redraw3DPreview(workingTerrain, full);
            applied = true;
        } else {
            // Since the pointer returns to p0, each reading is that pass's movement alone. From
            // p0.x 100, readings of 103 and then 110 bring sum to 3 and then 13.
            sum += c.x - p0.x;
            v.x += c.x - p0.x;
            v.y += c.y - p0.y;
            if (c.x != p0.x || c.y != p0.y) {
                err = ApplyDragAmount_(sum, p0, v);
                if (err != kNoErr || Rebuild2DPreview(workingTerrain) != kNoErr) {
                    HidePointer(false);
                    return kErrOutOfMemory;
                }
                Redraw3DPreview(workingTerrain, full);
                applied = true;
            }
        }
        MovePointer(p0);
        down = TrackPointer(c);
    }
    MovePointer(p0);
    HidePointer(false);
    // If no pass changed the terrain, the press is treated as a click and the scratch result is
    // committed.
    return ShowOperationResult(!applied);
}

// Recompute means no drag has written the working terrain, so it is filled from the scratch
// terrain first. After an undo neither branch applies and the restored terrain is shown as it
// stands. An error returns before NoteEdit, though the working terrain may already have changed.
int32_t CTerrainEditor::ShowOperationResult(bool recompute)
{
    if (recompute) {
        if (press.dampenCommit) {
            C3dHeightField::CMemHolder result(false, scratchTerrain);
            C3dHeightField::CMemHolder base(false, undoTerrain);
            C3dHeightField::CMemHolder output(true, workingTerrain);
            if (!result.IsHeld() || !base.IsHeld() || !output.IsHeld())
                return kErrOutOfMemory;
            // The negative amount moves heights a quarter of the difference away from the filter's
            // result, so a plain copy would have the opposite effect.
            BlendGrids(scratchTerrain->Grid(), workingTerrain->Grid(), undoTerrain->Grid(),
                       workingTerrain->GridSide(), -64, BandLow(), BandHigh());
        } else if (press.commitCopies) {
            const int32_t err = CopyTerrain(workingTerrain, scratchTerrain, 0);
            if (err != kNoErr)
                return err;
        }
        if (Rebuild2DPreview(workingTerrain) != kNoErr)
            return kErrOutOfMemory;
    }
    Redraw3DPreview(workingTerrain, !autoUpdate);
    if (press.loadBrush) {
        C3dHeightField::CMemHolder base(false, undoTerrain);
        C3dHeightField::CMemHolder working(false, workingTerrain);
        if (!base.IsHeld() || !working.IsHeld())
            return kErrOutOfMemory;
        // Lets the brush paint this operation afterwards. The result comes from the working
        // terrain here, so it includes the strength set by the drag.
        int32_t err = brush.TakeBaseSnapshot(undoTerrain->Grid(), undoTerrain->GridSide());
        if (err == kNoErr)
            err = brush.TakeResultSnapshot(workingTerrain->Grid(), workingTerrain->GridSide());
        if (err != kNoErr)
            return err;
    }
    if (colourMapOn) {
        const int32_t err = workingTerrain->SetColorMap(colourTable + 1);
        if (err != kNoErr)
            return err;
    }
    const int32_t err = RecordKey(8);
    if (err != kNoErr)
        return err;
    NoteEdit();
    return kNoErr;
}
