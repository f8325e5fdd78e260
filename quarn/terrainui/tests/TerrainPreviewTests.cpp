// The terrain editor's quick 3D preview and colour table: the view's limits, the drawing
// routine, which grid side a drawing uses, the throttled spin, the drag in the 3D preview,
// the eyedropper and the colour table's sources.

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrainui/Terrain3dPreview.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"

namespace {

// Drives the terrain editor's preview code with set-up state and compares exact results. Tests
// built on this fixture load a flat square terrain, set the editor's fields directly (keys, tick,
// crop square, brush), call one editor method and read back what it left behind, such as the sides
// recorded in drawnSides. A drag is queued with Script before the call that tracks it, because
// that call takes its pointer moves from the queue. The remaining tests use no editor and call the
// 3D view, DrawTerrainPreview or ScaleRectToGrid directly.
class TerrainPreviewTest : public ScriptedTerrainEditorTest {
protected:
    // Uses EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // a failed load is therefore reported and the test goes on. The returned terrain is the
    // scene's own, which some tests change or inspect after loading.
    C3dHeightField* Load(int32_t n, uint16_t v)
    {
        C3dHeightField* terrain = SceneTerrain(n, v);
        EXPECT_EQ(editor_->LoadTerrain(terrain), kNoErr);
        return terrain;
    }
};

} // namespace

TEST(Terrain3dViewTest, TiltIsHeldYawIsNotWrappedAndSizesFallBack)
{
    CTerrain3dPreview view;
    EXPECT_EQ(view.colours[0], 0xFFFFFFu);
    EXPECT_EQ(view.colours[255], 0x000000u);
    view.Turn(0, 100000);
    // The upper limit is a float constant widened to double, so the exact comparison needs the
    // same cast; the double literal 1.4746 is a different number. The lower limit below is a plain
    // double.
    EXPECT_EQ(view.pitch, double(1.4746f));
    view.Turn(0, -100000);
    EXPECT_EQ(view.pitch, 0.1);
    view.Turn(1000, 0);
    // Yaw starts at 0.7, so this comes to about 18.2 radians, nearly three turns, and must not be
    // brought back into one turn.
    EXPECT_NEAR(view.yaw, 0.7 + 1000 * 0.0174955558, 1e-9); // far past a whole turn
    view.SetColour(256, 0x123456);
    // The top byte is dropped on storing: 0xFF123456 is kept as 0x123456.
    view.SetColour(3, 0xFF123456);
    EXPECT_EQ(view.colours[3], 0x123456u);

    const struct {
        int32_t choice, width, height, stored;
    } sizes[] = {{0, 256, 192, 0}, {3, 384, 384, 3}, {5, 512, 512, 5}, {7, 256, 192, 0}};
    for (const auto& c : sizes) {
        // SizeOfChoice writes through its argument, so it gets a copy. Choice 7 has no size of its
        // own: it yields the 256 x 192 of choice 0 and is itself rewritten to 0.
        int32_t choice = c.choice;
        const C2iVector size = CTerrain3dPreview::SizeOfChoice(choice);
        EXPECT_EQ(size.x, c.width) << c.choice;
        EXPECT_EQ(size.y, c.height) << c.choice;
        EXPECT_EQ(choice, c.stored) << c.choice;
    }
}

TEST(Terrain3dViewTest, DrawingColoursByElevationAndRefusesWhatItCannotDraw)
{
    CTerrain3dPreview view;
    view.SetColour(55, 0xFF0000);  // the level of elevation byte 200
    view.SetColour(255, 0x0000FF); // the bottom level
    const int32_t w = 128, h = 96, n = 16;
    // Draws a flat grid, every cell at one level, into a zeroed buffer and counts the clearly red
    // and clearly blue pixels. CiRect takes top, left, bottom, right, hence h before w.
    auto drawn = [&](uint16_t level, uint16_t low, uint16_t high) {
        const std::vector<uint16_t> grid(size_t(n) * n, level);
        std::vector<uint32_t> pixels(size_t(w) * h, 0u);
        EXPECT_TRUE(DrawTerrainPreview(CiRect(0, 0, h, w), w, view, pixels.data(), grid.data(), n, low, high, false,
                                       false, false));
        uint32_t red = 0, blue = 0;
        for (uint32_t p : pixels) {
            // Thresholds rather than equality let a pixel count even when its drawn shade is not
            // exactly the table's colour.
            red += ((p >> 16) & 0xFF) > 100 && (p & 0xFF) < 50;
            blue += (p & 0xFF) > 100 && ((p >> 16) & 0xFF) < 50;
        }
        return std::pair{red, blue};
    };
    // 65535 - 55 * 256 = 51455, whose high byte is 200; the colour index runs downwards from the
    // top, so 255 - 200 = 55, the red entry.
    const auto [topRed, topBlue] = drawn(0xFFFF - 55 * 256, 0, 65535);
    EXPECT_GT(topRed, 500u);
    EXPECT_EQ(topBlue, 0u);
    // Elevation 0 has high byte 0 and so index 255, the blue entry.
    const auto [lowRed, lowBlue] = drawn(0, 0, 65535);
    EXPECT_GT(lowBlue, 500u);
    EXPECT_EQ(lowRed, 0u);
    // Elevations above the band are drawn at its top: under a band that ends low, blue.
    const auto [clipRed, clipBlue] = drawn(0xFFFF - 55 * 256, 0, 200);
    // 51455 is held to the band's top, 200, whose high byte is 0; that gives index 255 instead of
    // 55.
    EXPECT_EQ(clipRed, 0u);
    EXPECT_GT(clipBlue, 500u);

    std::vector<uint16_t> grid(size_t(n) * n, 0);
    std::vector<uint32_t> pixels(size_t(w) * h, 0u);
    // Four refusals, each changing one argument of a call that would otherwise draw: no pixel
    // buffer, a grid side of 1, a row length shorter than the rectangle is wide, and a rectangle
    // of zero height.
    EXPECT_FALSE(DrawTerrainPreview(CiRect(0, 0, h, w), w, view, nullptr, grid.data(), n, 0, 65535, 0, 0, 0));
    EXPECT_FALSE(DrawTerrainPreview(CiRect(0, 0, h, w), w, view, pixels.data(), grid.data(), 1, 0, 65535, 0, 0, 0));
    EXPECT_FALSE(DrawTerrainPreview(CiRect(0, 0, h, w), w - 1, view, pixels.data(), grid.data(), n, 0, 65535, 0, 0, 0));
    EXPECT_FALSE(DrawTerrainPreview(CiRect(0, 0, 0, w), w, view, pixels.data(), grid.data(), n, 0, 65535, 0, 0, 0));
}

TEST_F(TerrainPreviewTest, QuickPreviewDrawsReducedCopiesOnlyOfLargeGrids)
{
    const struct {
        int32_t side;
        bool keepFull, control, full;
        // Side of the grid handed to the drawing. A 64 grid stays whole in any case; a 256 grid is
        // halved to 128 unless a full drawing is asked for. Control wins over that request, and
        // keepFullSide wins over Control.
        int32_t drawn;
    } cases[] = {
        {64, false, true, false, 64},    {256, false, false, false, 128}, {256, false, false, true, 256},
        {256, false, true, true, 128},   {256, true, true, false, 256},
    };
    for (const auto& c : cases) {
        Load(c.side, 1000);
        editor_->keepFullSide = c.keepFull;
        // The editor is shared by all the cases, so a key held in one would carry into the next.
        editor_->keys.clear();
        if (c.control)
            editor_->keys.insert(CTerrainEditor::kKeyControl);
        // Cleared after Load so that only the DrawPreview below is recorded; comparing with a
        // one-element list also proves that it draws exactly once.
        editor_->drawnSides.clear();
        EXPECT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, c.full), kNoErr);
        EXPECT_EQ(editor_->drawnSides, std::vector<int32_t>{c.drawn})
            << c.side << " keep " << c.keepFull << " control " << c.control << " full " << c.full;
    }
    // With the crop square shown, its region is drawn: a quarter of the preview is 64 cells.
    Load(256, 1000);
    editor_->previewSide = 384;
    editor_->cropShown = true;
    editor_->cropRect = CiRect(0, 0, 96, 96);
    editor_->drawnSides.clear();
    EXPECT_EQ(editor_->DrawPreview(nullptr, false, 0, 0, true), kNoErr);
    // Even with a full drawing asked for, the grid drawn is the preview's own copy, since only the
    // crop's region is wanted.
    EXPECT_EQ(editor_->previewDrawn, editor_->previewTerrain);
    // 96 of 384 preview pixels over 256 cells gives 256 * 96 / 384 = 64 columns. The last values
    // are one past the end, so lastRow can equal the side.
    const SGridFrame cells = editor_->CropRectToGrid();
    EXPECT_EQ(cells.lastColumn - cells.firstColumn, 64);
    EXPECT_EQ(cells.lastRow, 256); // the frame's top row is the grid's last
}

TEST_F(TerrainPreviewTest, SpinTurnsAtMostEveryFiveTicks)
{
    Load(32, 1000);
    editor_->autoUpdate = true;
    const double yaw = editor_->view3D.yaw;
    const struct {
        // The first pass turns at once. Ticks 1003 and 1004 are only 3 and 4 after it, 1005 is 5
        // after and turns. 1011 is 6 after that and still gives a single step, so late passes are
        // not made up for.
        uint32_t tick;
        int32_t turns; // spin steps so far
    } passes[] = {{1000, 1}, {1003, 1}, {1004, 1}, {1005, 2}, {1011, 3}};
    // Cleared once, before the loop: the drawings are compared with a running total, which shows
    // that a pass without a turn draws nothing either.
    editor_->drawnSides.clear();
    for (const auto& p : passes) {
        editor_->tick = p.tick;
        EXPECT_EQ(editor_->RefreshPreview(true, false, false), kNoErr);
        EXPECT_NEAR(editor_->view3D.yaw, yaw + p.turns * CTerrain3dPreview::kSpinStep, 1e-12) << p.tick;
        EXPECT_EQ(int32_t(editor_->drawnSides.size()), p.turns) << p.tick;
    }
}

TEST_F(TerrainPreviewTest, DraggingTiltsWithinLimitsZoomsAndResets)
{
    Load(32, 1000);
    // A value of its own, so that the reset at the end can be told from the zoom the drag leaves.
    editor_->resetZoom = 1.5;
    // Queues a press at (200, 200) and one move 30000 pixels down, far more than the pitch limits
    // allow.
    editor_->Script(C2iVector(200, 200), {C2iVector(200, 200 + 30000)});
    EXPECT_EQ(editor_->TrackPreview(), kStatusHandled);
    EXPECT_EQ(editor_->view3D.pitch, double(1.4746f));
    EXPECT_TRUE(editor_->editPending);
    EXPECT_FALSE(editor_->hidden);
    EXPECT_EQ(editor_->pointer.y, 200); // put back after every move

    editor_->keys = {CTerrainEditor::kKeyControl, CTerrainEditor::kKeyOption};
    editor_->Script(C2iVector(200, 200), {C2iVector(200, 150)});
    (void)editor_->TrackPreview();
    // With Control and Option together, 50 pixels upwards bring the zoom to 2.0.
    EXPECT_NEAR(editor_->view3D.zoom, 2.0, 1e-12);
    EXPECT_EQ(editor_->view3D.pitch, double(1.4746f)); // dy went to the zoom

    editor_->keys = {CTerrainEditor::kKeyControl};
    editor_->Script(C2iVector(200, 200), {C2iVector(200, 100000)});
    (void)editor_->TrackPreview();
    // Control alone sends the vertical movement to the scale, and a huge drag stops at its
    // minimum.
    EXPECT_EQ(editor_->view3D.scale, CTerrain3dPreview::kScaleMin);

    // Option alone resets both zoom and scale; the queued move goes nowhere, so the change does
    // not come from dragging.
    editor_->keys = {CTerrainEditor::kKeyOption};
    editor_->Script(C2iVector(200, 200), {C2iVector(200, 200)});
    (void)editor_->TrackPreview();
    EXPECT_EQ(editor_->view3D.zoom, 1.5);
    EXPECT_EQ(editor_->view3D.scale, editor_->resetScale);
}

TEST_F(TerrainPreviewTest, EyedropperPicksTheLevelOrItsComplement)
{
    Load(32, 1000);
    editor_->previewSide = 384;
    editor_->keys = {CTerrainEditor::kKeySpace, CTerrainEditor::kKeyOption};
    editor_->PreviewHover(C2iVector(100, 100));
    // With Option held as well as Space, the complement is taken: 65535 - 1000 = 64535.
    EXPECT_EQ(editor_->brush.level, 64535);
    EXPECT_TRUE(editor_->eyedropperUsed);
    editor_->keys = {CTerrainEditor::kKeySpace};
    editor_->PreviewHover(C2iVector(101, 100));
    EXPECT_EQ(editor_->brush.level, 1000);
    // Without Space the hover arms the crop handle under the pointer.
    editor_->keys.clear();
    editor_->cropShown = true;
    editor_->cropRect = CiRect(100, 100, 200, 200);
    // The pointer is 3 pixels from the corner in each direction, near enough to arm it.
    editor_->PreviewHover(C2iVector(103, 103));
    EXPECT_EQ(editor_->cropHandle, CTerrainEditor::kCropTopLeft);
    EXPECT_FALSE(editor_->eyedropperUsed);
}

TEST_F(TerrainPreviewTest, ColourTableSourcesAndFlip)
{
    C3dHeightField* terrain = Load(16, 1000);
    // Without the window's gradients picture: a ramp from black at the bottom to white.
    EXPECT_EQ(editor_->colourTable[1], 0x000000u);
    // The table has 258 entries: levels 1 to 256 run from bottom to top, with a fixed colour at
    // each end, 0 and 257. The 3D preview's own table runs the other way, so its entry 0 matches
    // entry 256 here.
    EXPECT_EQ(editor_->colourTable[256], 0xFFFFFFu);
    EXPECT_EQ(editor_->view3D.colours[0], 0xFFFFFFu); // the top level of the 3D preview

    uint32_t map[256];
    // Each entry gets its own shade of green, so a shifted or reversed copy would show, and none
    // equals the red and blue end colours.
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = i << 8;
    ASSERT_EQ(terrain->SetColorMap(map), kNoErr);
    editor_->gradientIndex = 15;
    // Index 15 takes the terrain's own colour map, here set after the terrain was loaded. Setting
    // the index alone changes nothing until the table is loaded again.
    ASSERT_EQ(editor_->LoadColourTable(), kNoErr);
    EXPECT_EQ(editor_->colourTable[0], 0xFF0000u);
    EXPECT_EQ(editor_->colourTable[1], map[0]);
    EXPECT_EQ(editor_->colourTable[256], map[255]);
    EXPECT_EQ(editor_->colourTable[257], 0x0000FFu);
    // Only levels 1 to 256 are mirrored, entry i taking the colour of 257 - i; the two end colours
    // stay put.
    editor_->FlipColourTable();
    EXPECT_EQ(editor_->colourTable[1], map[255]);
    EXPECT_EQ(editor_->colourTable[2], map[254]);
    EXPECT_EQ(editor_->colourTable[0], 0xFF0000u);
    EXPECT_EQ(editor_->colourTable[257], 0x0000FFu);

    editor_->gradientIndex = 16;
    EXPECT_EQ(editor_->LoadColourTable(), kErrGeneric);
}

TEST_F(TerrainPreviewTest, PaintDragStampsThePressAndFollowsAShiftStroke)
{
    C3dHeightField* scene = Load(32, 0);
    // 384 preview pixels over 32 cells make 12 pixels a cell, so pixel 192 lies at cell 16 both
    // ways.
    editor_->previewSide = 384;
    editor_->previewArea = CiRect(0, 0, 384, 384);
    editor_->brush.size = 0.25f; // radius 4 cells
    editor_->brush.level = 65535;
    editor_->brush.mode = CTerrainBrush::kToLevel;
    // The brush fields were set directly, so the mask must be marked for rebuilding before the
    // stroke uses it.
    editor_->brush.MarkMaskStale();
    // The press alone stamps once around cell (16, 16) (rows counted from the bottom).
    editor_->Script(C2iVector(192, 192), {});
    ASSERT_EQ(editor_->PaintDrag(C2iVector(192, 192)), kNoErr);
    EXPECT_GT(Cell(*editor_->workingTerrain, 16, 16), 0);
    // Row 21 is 5 cells from the centre, outside the radius of 4.
    EXPECT_EQ(Cell(*editor_->workingTerrain, 16, 21), 0);
    EXPECT_EQ(Cell(*scene, 16, 16), 0); // the scene takes it at the next click
    EXPECT_TRUE(editor_->undoAvailable);
    EXPECT_TRUE(editor_->editPending);
    // The undo copy holds the terrain as it was before the press.
    EXPECT_EQ(Cell(*editor_->undoTerrain, 16, 16), 0);

    // With Shift the stroke keeps to the row its first move chose.
    FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(0); });
    editor_->keys = {CTerrainEditor::kKeyShift};
    // The first move goes 48 pixels across and 8 down, so the stroke keeps its row. The second
    // ends at column 300 / 12 = 25 and, without Shift, at row 32 - 240 / 12 = 12; the stamp must
    // land on row 16 instead.
    editor_->Script(C2iVector(192, 192), {C2iVector(240, 200), C2iVector(300, 240)});
    ASSERT_EQ(editor_->PaintDrag(C2iVector(192, 192)), kNoErr);
    EXPECT_GT(Cell(*editor_->workingTerrain, 25, 16), 0);
    EXPECT_EQ(Cell(*editor_->workingTerrain, 25, 12), 0);
}

TEST_F(TerrainPreviewTest, BrushControlsStepTheirValues)
{
    CTerrainBrush& brush = editor_->brush;
    const struct {
        CTerrainEditor::EBrushControl control;
        int32_t dx;
        double before, after;
    } steps[] = {
        {CTerrainEditor::kBrushSizeControl, 15, 0.5, 1.0},    {CTerrainEditor::kBrushSizeControl, -60, 0.5, 0.01},
        {CTerrainEditor::kBrushSizeControl, 3, 0.5, 0.6},     {CTerrainEditor::kBrushHardControl, -1, 0.5, 2.0},
        {CTerrainEditor::kBrushHardControl, 4, 0.5, 1.0},     {CTerrainEditor::kBrushFlowControl, 2, 0.5, 0.6},
        {CTerrainEditor::kBrushFlowControl, -2, 0.5, 0.4},
    };
    for (const auto& s : steps) {
        // All three values start again at 0.5 in every case, or the steps would add up from one
        // case to the next.
        brush.size = 0.5f;
        brush.hardness = 0.5;
        brush.flow = 0.5;
        editor_->StepBrushControl(s.control, s.dx, 10);
        const double value = s.control == CTerrainEditor::kBrushSizeControl   ? double(brush.size)
                             : s.control == CTerrainEditor::kBrushHardControl ? brush.hardness
                                                                              : brush.flow;
        // The size is a float and the other two are doubles; the tolerance covers 0.6f not being
        // 0.6 exactly.
        EXPECT_NEAR(value, s.after, 1e-6) << int(s.control) << " " << s.dx;
    }
    brush.size = 0.5f;
    brush.flow = 1.0;
    brush.hardness = 10.0;
    EXPECT_EQ(editor_->BrushControlFrame(CTerrainEditor::kBrushSizeControl, 10), 4);
    EXPECT_EQ(editor_->BrushControlFrame(CTerrainEditor::kBrushSizeControl, 3), 2);
    // Frames count from 0, so full flow shows frame 9, the last of ten, while the hardness of 10.0
    // below shows frame 0.
    EXPECT_EQ(editor_->BrushControlFrame(CTerrainEditor::kBrushFlowControl, 10), 9);
    EXPECT_EQ(editor_->BrushControlFrame(CTerrainEditor::kBrushHardControl, 10), 0);

    // The fraction is y over the control's height, 30 / 120 = 0.25, and positions beyond either
    // end are held to 0 and 1.
    for (auto [y, fraction] : {std::pair{30, 0.25}, {-5, 0.0}, {500, 1.0}}) {
        editor_->SetLevelFromControl(y, 120);
        EXPECT_DOUBLE_EQ(brush.levelFraction, fraction) << y;
    }
}

TEST_F(TerrainPreviewTest, CropDragFromTheArmedCornerKeepsASnappedSquare)
{
    Load(64, 1000); // 384 preview pixels over 64 cells: steps of 6
    editor_->previewSide = 384;
    editor_->previewArea = CiRect(0, 0, 384, 384);
    editor_->cropShown = true;
    editor_->cropRect = CiRect(96, 96, 192, 192);
    // Starts at a value that is not kNoErr, so the check below proves that CropDrag writes it even
    // when it declines the press.
    int32_t error = -1;
    editor_->Script(C2iVector(150, 150), {C2iVector(250, 250)});
    EXPECT_FALSE(editor_->CropDrag(C2iVector(150, 150), error)); // nothing armed: a paint press
    EXPECT_EQ(error, kNoErr);

    // Only a hover arms a handle, so it must come before the drag. (99, 99) is 3 pixels from the
    // corner at (96, 96).
    editor_->PreviewHover(C2iVector(99, 99));
    ASSERT_EQ(editor_->cropHandle, CTerrainEditor::kCropTopLeft);
    // Cleared so that the check at the end shows the drag itself setting it.
    editor_->editPending = false;
    editor_->Script(C2iVector(99, 99), {C2iVector(250, 250)});
    EXPECT_TRUE(editor_->CropDrag(C2iVector(99, 99), error));
    EXPECT_EQ(error, kNoErr);
    // Past the opposite corner: a 20-pixel square at the bottom-right, its top-left then
    // snapped down to a cell edge.
    EXPECT_EQ(editor_->cropRect.top, 168);
    EXPECT_EQ(editor_->cropRect.left, 168);
    EXPECT_EQ(editor_->cropRect.bottom, 192);
    EXPECT_EQ(editor_->cropRect.right, 192);
    // The handle is let go after the drag, so another crop drag needs another hover.
    EXPECT_EQ(editor_->cropHandle, CTerrainEditor::kCropNone);
    EXPECT_FALSE(editor_->hidden);
    EXPECT_TRUE(editor_->editPending);
}

TEST(TerrainPreviewRect, ScaleRectToGridTruncatesFlipsAndKeepsTheCellsSquare)
{
    struct Case {
        int32_t side;
        CiRect rect;
        int32_t width, height;
        bool flip;
        // In the order top, left, bottom, right. A flip counts rows from the other end: rows 0 to
        // 64 of 256 become 192 to 256. In the last case 60 * 100 / 300 = 20 columns stand against
        // 10 rows, so right drops to 19.
        CiRect expected;
    } cases[] = {
        {256, CiRect(0, 0, 300, 400), 400, 300, true, CiRect(0, 0, 256, 256)},  // {0, 0, c, b}: the whole grid
        {256, CiRect(0, 0, 96, 96), 384, 384, false, CiRect(0, 0, 64, 64)},
        {256, CiRect(0, 0, 96, 96), 384, 384, true, CiRect(192, 0, 256, 64)},
        // 100 x 10 / 300 = 3 (truncated) columns against 100 x 20 / 300 = 6 rows: bottom loses one.
        {100, CiRect(10, 0, 30, 10), 300, 300, false, CiRect(3, 0, 9, 3)},
        // Columns the longer side: right loses one.
        {100, CiRect(0, 0, 30, 60), 300, 300, false, CiRect(0, 0, 10, 19)},
    };
    for (const Case& c : cases) {
        // ScaleRectToGrid rewrites the rectangle in place, so each case works on a copy.
        CiRect r = c.rect;
        ScaleRectToGrid(c.side, r, c.width, c.height, c.flip);
        EXPECT_EQ(r, c.expected) << c.side << " flip " << c.flip;
    }
}

TEST_F(TerrainPreviewTest, HeartbeatReducesOnlyGridsOverTheReducedSideAndStoresTheTiltBack)
{
    struct Case {
        int32_t side;
        double pitch;
        bool reduced;
        double storedPitch;
    } cases[] = {{128, 0.0, false, 0.1}, {129, 2.0, true, double(1.4746f)}};
    for (const Case& c : cases) {
        Load(c.side, 1000);
        editor_->linkViews = true;
        // Set directly and not through Turn, so a pitch outside the limits reaches the heartbeat,
        // which must store the limited value back.
        editor_->view3D.pitch = c.pitch;
        editor_->NoteEdit();
        // Moves the clock on from the edit just noted, so that the heartbeat finds a redraw due.
        editor_->tick += 11;
        ASSERT_EQ(editor_->Heartbeat(), kNoErr);
        // Compares which grid was drawn, not its size: both cases draw a side of 128, but only 129
        // goes through the reduced copy.
        EXPECT_EQ(editor_->previewDrawn == editor_->previewTerrain, c.reduced) << c.side;
        EXPECT_EQ(editor_->previewDrawn->GridSide(), 128) << c.side;
        EXPECT_EQ(editor_->view3D.pitch, c.storedPitch) << c.side;
    }
}
