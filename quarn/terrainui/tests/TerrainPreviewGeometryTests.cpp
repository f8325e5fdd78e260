// The terrain editor's preview geometry and panel records: the crop square's validation,
// snapping, handles and corner drag, preview pixels to cells, the Shift stroke, the layout
// record and its byte order, the window sizes and the new-terrain options.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Subscriber.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/tests/PictureCases.h"
#include "quarn/terrain/tests/TerrainEditorScript.h"

namespace {

// previewSide is in pixels, so previewSide / cells is the size of a cell on screen: 512 / 128
// gives 4 pixels, 384 / 1024 less than one.
struct SCropCase {
    const char* what;
    int32_t previewSide;
    int32_t cells;
    int32_t handle;
    CiRect frame; // top, left, bottom, right
    CiRect expected;
};

void ExpectFrame(const CiRect& got, const CiRect& want, const char* what)
{
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
    EXPECT_EQ(got.right, want.right) << what;
}

// Gives the text of the invalid_argument that f throws, or an empty string if it throws nothing.
// Other exceptions pass through and fail the test.
std::string ThrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(TerrainCropTest, SnapsToCellsAndStaysInsideThePreview)
{
    // With 4 pixels to a cell, a move rounds the top-left down and keeps the size: 10 to 50
    // becomes 8 to 48. The bottom-right handle rounds its corner up, 49 to 52. Without a handle
    // both happen: 10 to 51 moves to 8 to 49, then grows to 52. With cells smaller than a pixel
    // nothing snaps. A moved square is pushed back inside at full size, but a dragged corner is
    // cut off and the other side shortened to match: losing 20 at the left takes 20 off the
    // bottom.
    const SCropCase cases[] = {
        {"moved on a 512 preview of 128 cells", 512, 128, CTerrainEditor::kCropMove, CiRect(10, 10, 50, 50),
         CiRect(8, 8, 48, 48)},
        {"bottom-right corner to 49 grows to 52", 512, 128, CTerrainEditor::kCropBottomRight, CiRect(8, 8, 49, 49),
         CiRect(8, 8, 52, 52)},
        {"bottom-right corner already on a cell", 512, 128, CTerrainEditor::kCropBottomRight, CiRect(8, 8, 48, 48),
         CiRect(8, 8, 48, 48)},
        {"top-left corner keeps its square", 512, 128, CTerrainEditor::kCropTopLeft, CiRect(10, 10, 50, 50),
         CiRect(8, 8, 50, 50)},
        {"no handle: moved, then the bottom-right rule", 512, 128, CTerrainEditor::kCropNone,
         CiRect(10, 10, 51, 51), CiRect(8, 8, 52, 52)},
        {"384 preview of 1024 cells: only kept inside", 384, 1024, CTerrainEditor::kCropMove,
         CiRect(10, -10, 110, 90), CiRect(10, 0, 110, 100)},
        {"bottom-left corner past the left edge loses height", 384, 1024, CTerrainEditor::kCropBottomLeft,
         CiRect(100, -20, 200, 80), CiRect(100, 0, 180, 80)},
        {"bottom-right corner past the right edge", 384, 1024, CTerrainEditor::kCropBottomRight,
         CiRect(300, 300, 400, 400), CiRect(300, 300, 384, 384)},
        {"moved past the bottom stops there", 384, 1024, CTerrainEditor::kCropMove, CiRect(350, 10, 450, 110),
         CiRect(284, 10, 384, 110)},
    };
    CScriptedTerrainEditor editor;
    for (const SCropCase& c : cases) {
        editor.previewSide = c.previewSide;
        // CropDoSnap changes the frame in place, so each case works on a copy.
        CiRect frame = c.frame;
        editor.CropDoSnap(frame, c.cells, c.handle);
        ExpectFrame(frame, c.expected, c.what);
        EXPECT_EQ(frame.Width(), frame.Height()) << c.what;
    }
}

TEST(TerrainCropTest, BadFramesThrowTheirTexts)
{
    CScriptedTerrainEditor editor;
    editor.previewSide = 512;
    // flat has no area and oblong is 60 wide by 40 high. The snap accepts neither, since a frame
    // must be a square with some size.
    CiRect flat(10, 10, 10, 10), oblong(0, 0, 40, 60);
    const CiRect kept = oblong;
    EXPECT_EQ(ThrownText([&] { editor.CropDoSnap(flat, 128, 1); }), "CTerrainEditor::CropDoSnap : erraneous parameter");
    EXPECT_EQ(ThrownText([&] { editor.CropDoSnap(oblong, 128, 1); }),
              "CTerrainEditor::CropDoSnap : erraneous parameter");
    CiRect square(0, 0, 40, 40);
    // Here the frame is good and the cell count of 0 is what is refused.
    EXPECT_EQ(ThrownText([&] { editor.CropDoSnap(square, 0, 1); }),
              "CTerrainEditor::CropDoSnap : erraneous parameter");
    EXPECT_EQ(ThrownText([&] { editor.CropMakeValidBorder(oblong, 1); }),
              "CTerrainEditor::CropMakeValidBorder : erraneous parameter");
    // The divisor comes first: 4.0 goes into 48.0 twelve times and leaves 1 with 49.0. A first
    // argument of 0 throws.
    EXPECT_EQ(ThrownText([] { (void)CTerrainEditor::IsMultiple(0.0, 8.0); }), "CTerrainEditor::IsMultiple : y == 0");
    ExpectFrame(oblong, kept, "a refused frame is left as it was");
    EXPECT_TRUE(CTerrainEditor::IsMultiple(4.0, 48.0));
    EXPECT_FALSE(CTerrainEditor::IsMultiple(4.0, 49.0));
}

TEST(TerrainCropTest, HandlesUnderThePointerAndTheirCursors)
{
    // Points are given as x, y but frames as top, left, bottom, right. Each near point lies 3
    // pixels from an edge. A corner wins over the two sides that meet there, a side alone moves
    // the square, and the middle grabs nothing. All four corners share one cursor.
    const CiRect frame(100, 100, 200, 200);
    const struct {
        C2iVector at;
        int32_t handle;
        int32_t cursor;
    } cases[] = {
        {{103, 103}, CTerrainEditor::kCropTopLeft, 124},  {{197, 103}, CTerrainEditor::kCropTopRight, 124},
        {{103, 197}, CTerrainEditor::kCropBottomLeft, 124}, {{197, 197}, CTerrainEditor::kCropBottomRight, 124},
        {{150, 103}, CTerrainEditor::kCropMove, 108},     {{103, 150}, CTerrainEditor::kCropMove, 108},
        {{150, 150}, CTerrainEditor::kCropNone, 118},     {{50, 50}, CTerrainEditor::kCropNone, 118},
    };
    for (const auto& c : cases) {
        const int32_t handle = CTerrainEditor::CropHandleAt(frame, c.at);
        EXPECT_EQ(handle, c.handle) << c.at.x << "," << c.at.y;
        EXPECT_EQ(CTerrainEditor::CropCursorFor(handle), c.cursor) << c.at.x << "," << c.at.y;
    }
    // A square so flat that the pointer is near its top and bottom but no side grabs nothing.
    EXPECT_EQ(CTerrainEditor::CropHandleAt(CiRect(100, 100, 108, 200), C2iVector(150, 104)),
              CTerrainEditor::kCropNone);
}

TEST(TerrainCropTest, CornerDragsKeepASquareOfAtLeastTwentyPixels)
{
    // The corner opposite the handle stays fixed, and the shorter distance sets the side.
    // Bottom-right dragged to x 300, y 250 offers 200 by 150, so the side is 150. A pointer that
    // crosses the fixed corner doesn't turn the square over but leaves it 20 pixels wide. A move
    // takes the grab offset off the pointer: x 60, y 70 less 10 each puts left at 50 and top at
    // 60.
    const struct {
        const char* what;
        int32_t handle;
        C2iVector to;
        CiRect expected;
    } cases[] = {
        {"bottom-right past the opposite corner", CTerrainEditor::kCropBottomRight, {90, 90}, CiRect(100, 100, 120, 120)},
        {"top-left past the opposite corner", CTerrainEditor::kCropTopLeft, {250, 250}, CiRect(180, 180, 200, 200)},
        {"top-right past the opposite corner", CTerrainEditor::kCropTopRight, {90, 250}, CiRect(180, 100, 200, 120)},
        {"bottom-left past the opposite corner", CTerrainEditor::kCropBottomLeft, {250, 90}, CiRect(100, 180, 120, 200)},
        {"bottom-right wider than high", CTerrainEditor::kCropBottomRight, {300, 250}, CiRect(100, 100, 250, 250)},
        {"top-left higher than wide", CTerrainEditor::kCropTopLeft, {150, 20}, CiRect(150, 150, 200, 200)},
        {"moved by the grab offset", CTerrainEditor::kCropMove, {60, 70}, CiRect(60, 50, 160, 150)},
    };
    for (const auto& c : cases) {
        // The step edits the frame it is given, so each case begins again from the same square.
        CiRect frame(100, 100, 200, 200);
        CTerrainEditor::CropDragStep(frame, c.handle, c.to, C2iVector(10, 10));
        ExpectFrame(frame, c.expected, c.what);
    }
}

TEST(TerrainPreviewPointerTest, PreviewPixelsToGridCells)
{
    // Pixels scale by 128 / 512 and round down, so 100 gives cell 25. The flip is applied to the
    // pixel before scaling: 512 - 511 is 1 and gives row 0, where flipping the cell would give 1.
    // The topmost pixel flips to 512 and so to row 128, which equals the cell count, and a caller
    // has to allow for that.
    const struct {
        C2iVector p;
        bool flip;
        C2iVector cell;
    } cases[] = {
        {{100, 100}, false, {25, 25}}, {{100, 100}, true, {25, 103}}, {{511, 511}, true, {127, 0}},
        {{0, 0}, false, {0, 0}},       {{0, 0}, true, {0, 128}},
    };
    for (const auto& c : cases) {
        const C2iVector cell = PreviewToGrid(c.p, 512, 128, 512, c.flip);
        EXPECT_EQ(cell.x, c.cell.x) << c.p.x << "," << c.p.y << " flip " << c.flip;
        EXPECT_EQ(cell.y, c.cell.y) << c.p.x << "," << c.p.y << " flip " << c.flip;
    }
}

TEST(TerrainPreviewPointerTest, ShiftStrokesKeepTheirFirstDirection)
{
    // The first point fixes the direction and later points are forced onto it. On a diagonal x is
    // kept and y follows it by the same distance: from 100, 100 a later point 120, 70 has moved 20
    // across, so y becomes 80 and not 70.
    const struct {
        const char* what;
        C2iVector first;
        C2iVector later;
        C2iVector constrained;
    } cases[] = {
        {"45 degrees: diagonal", {110, 110}, {130, 125}, {130, 130}},
        {"10 degrees: horizontal", {110, 102}, {140, 120}, {140, 100}},
        {"80 degrees: vertical", {102, 110}, {130, 140}, {100, 140}},
        {"against the diagonal", {110, 90}, {120, 70}, {120, 80}},
        {"against the diagonal, leftward", {90, 110}, {80, 130}, {80, 120}},
    };
    CScriptedTerrainEditor editor;
    const C2iVector start(100, 100);
    for (const auto& c : cases) {
        C2iVector p = c.first;
        // Passing true chooses the direction and stores it in the editor for the calls with false
        // that follow. That is why one editor serves all cases: each first point replaces the
        // direction of the stroke before.
        editor.ConstrainStroke(start, p, true);
        p = c.later;
        editor.ConstrainStroke(start, p, false);
        EXPECT_EQ(p.x, c.constrained.x) << c.what;
        EXPECT_EQ(p.y, c.constrained.y) << c.what;
    }
}

TEST(TerrainPreviewPointerTest, PreviewSidesOfTheModes)
{
    const struct {
        int32_t mode, side, stored;
    } cases[] = {{0, 384, 0}, {2, 512, 2}, {5, 960, 5}, {7, 384, 0}, {-1, 384, 0}};
    // The mode is passed by reference and corrected: 7 and -1 are not known, so they get the side
    // of mode 0 and are set to 0.
    for (const auto& c : cases) {
        int32_t mode = c.mode;
        EXPECT_EQ(CTerrainEditor::PreviewSideForMode(mode), c.side) << c.mode;
        EXPECT_EQ(mode, c.stored) << c.mode;
    }
}

class TerrainLayoutStorageTest : public PictureCaseTest {};

TEST_F(TerrainLayoutStorageTest, RecordWordsFlipAndOnlySeventyTwoBytesPass)
{
    // The record is 18 words of 4 bytes, 72 in all. Panel n takes words 8 + 2n and 9 + 2n for x
    // and y, so panel 4 fills the last two.
    STerrainLayoutRecord record;
    record.SetPanel(0, C2iVector(70, 5));
    record.SetPanel(4, C2iVector(0x01020304, -2));
    FlipLongs18(&record);
    EXPECT_EQ(uint32_t(record.words[8]), 0x46000000u);
    EXPECT_EQ(uint32_t(record.words[16]), 0x04030201u);
    EXPECT_EQ(uint32_t(record.words[17]), 0xFEFFFFFFu);
    // Flipping is its own inverse, so the same call serves reading and writing, and a second one
    // restores the values.
    FlipLongs18(&record);
    EXPECT_EQ(record.Panel(4).x, 0x01020304);

    // 68 and 76 are one word short and one word over, and 71 is not a whole number of words.
    for (uint32_t size : {72u, 68u, 71u, 76u}) {
        CSubscriber block(CSuCreation(Spool(), size));
        CHolder holder(&block, true);
        ASSERT_TRUE(holder.IsHeld());
        std::memset(block.Get(), 0, size);
        // The 1 in byte 0 moves to byte 3 when its word is flipped. In a block of the wrong size
        // it must stay in byte 0, which shows that the size is checked before anything is changed.
        block.Get()[0] = 1;
        // Through the placement record's own procedure, which passes the byte-order messages on.
        const bool taken = TerrainEditorPlacementStorage(&block, CSpoolMem::kSmReadEpilogue, nullptr);
        EXPECT_EQ(taken, size == 72) << size;
        EXPECT_EQ(block.SmResult(), size == 72 ? kNoErr : kErrInvalidFormat) << size;
        EXPECT_EQ(uint8_t(block.Get()[size == 72 ? 3 : 0]), 1) << size;
    }
    // A block that already failed is flipped but still answers false.
    CSubscriber failed(CSuCreation(Spool(), 72));
    CHolder holder(&failed, true);
    ASSERT_TRUE(holder.IsHeld());
    std::memset(failed.Get(), 0, 72);
    failed.Get()[0] = 1;
    // The earlier error has to survive the call, so that the first cause is what gets reported.
    failed.SetSmResult(kErrOutOfMemory);
    EXPECT_FALSE(FlipLongs18Storage(&failed, CSpoolMem::kSmWritePrologue, nullptr));
    EXPECT_EQ(uint8_t(failed.Get()[3]), 1);
    EXPECT_EQ(failed.SmResult(), kErrOutOfMemory);
}

TEST(TerrainLayoutTest, DefaultLayoutSizesAndWindowKeys)
{
    const struct {
        // A window of 900 x 768 is used whole, but with one row less it falls back to 800 x 600. A
        // layout must fit both ways, so 800 x 500 is too low for that and gets 640 x 480. At 800 x
        // 20 no layout fits and the window's own size is used.
        C2iVector window, used;
    } sizes[] = {{{1024, 700}, {800, 600}}, {{1280, 1024}, {1280, 1024}}, {{900, 767}, {800, 600}},
                 {{900, 768}, {900, 768}},  {{800, 500}, {640, 480}},     {{800, 20}, {800, 20}}};
    for (const auto& c : sizes) {
        const C2iVector used = DefaultLayoutSize(c.window);
        EXPECT_EQ(used.x, c.used.x) << c.window.x << "x" << c.window.y;
        EXPECT_EQ(used.y, c.used.y) << c.window.x << "x" << c.window.y;
    }
    // In top, left, bottom, right order this is a monitor 1280 wide and 1024 high, and key 1 gives
    // 640 x 480 written the same way.
    const CiRect monitor(0, 0, 1024, 1280);
    const struct {
        char key;
        bool taken;
        // '/' and '8' are the characters just before '0' and just after '7', so they test both
        // ends of the accepted range. Their targets are not compared, since a refused key promises
        // nothing about the rectangle.
        CiRect target;
    } keys[] = {{'7', true, CiRect(0, 0, 1024, 1280)}, {'1', true, CiRect(0, 0, 480, 640)},
                {'6', true, CiRect(0, 0, 1024, 1280)}, {'0', true, monitor},
                {'8', false, CiRect()},                {'/', false, CiRect()}};
    for (const auto& k : keys) {
        CiRect target;
        EXPECT_EQ(WindowSizeTarget(k.key, monitor, target), k.taken) << k.key;
        if (k.taken)
            ExpectFrame(target, k.target, "window size");
    }
    CiRect none;
    EXPECT_FALSE(WindowSizeTarget('3', CiRect(800, 1100, 900, 1200), none)); // the monitor lies beyond it
}

TEST(TerrainLayoutTest, NewTerrainOptionChoices)
{
    CScriptedTerrainEditor editor;
    editor.ApplyNewOptionsChoice(FourCC("tnth"), false);
    EXPECT_EQ(editor.newTerrainTest, FourCC("tnth"));
    EXPECT_EQ(editor.newTerrainFlags[0] + editor.newTerrainFlags[1] + editor.newTerrainFlags[2], 0);
    // Choosing the test that is already set takes it away again and leaves 0.
    editor.ApplyNewOptionsChoice(FourCC("tnth"), false);
    EXPECT_EQ(editor.newTerrainTest, 0u);

    editor.ApplyNewOptionsChoice(FourCC("twst"), false);
    editor.ApplyNewOptionsChoice(FourCC("rpos"), true);
    // The choice made with true leaves no test set and all three flags at 1.
    EXPECT_EQ(editor.newTerrainTest, 0u);
    for (uint8_t flag : editor.newTerrainFlags)
        EXPECT_EQ(flag, 1);
    // With false the choice turns over a single flag: flag 0 was 1 and becomes 0, while flag 1
    // keeps its value.
    editor.ApplyNewOptionsChoice(FourCC("rext"), false);
    EXPECT_EQ(editor.newTerrainFlags[0], 0);
    EXPECT_EQ(editor.newTerrainFlags[1], 1);

    editor.ApplyNewOptionsChoice(FourCC("cm05"), false);
    EXPECT_EQ(editor.newTerrainMode, FourCC("cm05"));
    // A choice of 0 must change nothing, so the mode set just before is still there.
    editor.ApplyNewOptionsChoice(0, false); // nothing chosen
    EXPECT_EQ(editor.newTerrainMode, FourCC("cm05"));
}
