/*
 * Sends editor keys with their Command and Shift states to HandleEditorKey and checks the working
 * grid, the undo grid, the clipboard and the raw export. The return value matters as much as the
 * grid: kStatusHandled means the key was used up, while kNoErr lets it be offered further, even
 * after some keys that had an effect. SetUp loads a 16 x 16 terrain of 40000, and tests refill the
 * working terrain when they need other cells.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/Clipboard.h"
#include "quarn/terrainui/TerrainEditor.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// The raw export's dialog answers a scripted file or result.
class CRawExportEditor : public CScriptedTerrainEditor {
public:
    // The path is handed out even when the scripted result is a cancel, so a caller that ignored
    // the result would write the file and be caught.
    int32_t ChooseRawExportFile(CFileSp& out) override
    {
        ++dialogs;
        out = CFileSp(chosenPath.c_str());
        return dialogResult;
    }
    std::string chosenPath;
    int32_t dialogResult = kNoErr;
    int dialogs = 0;
};

class TerrainEditorKeysTest : public ScriptedTerrainEditorTest {
protected:
    void SetUp() override
    {
        ScriptedTerrainEditorTest::SetUp();
        // Replaces the editor made by the base set-up, so the document has to be attached again
        // before a terrain can be loaded.
        editor_ = std::make_unique<CRawExportEditor>();
        editor_->document = document_.get();
        scene_ = SceneTerrain(16, 40000);
        ASSERT_EQ(editor_->LoadTerrain(scene_), kNoErr);
    }
    void TearDown() override
    {
        // The clipboard outlives a test, so what a test copied is replaced here; the copy test
        // begins by expecting no bitmap.
        platform::SetClipboardText("");
        ScriptedTerrainEditorTest::TearDown();
    }
    // The cast holds because SetUp puts a CRawExportEditor into editor_.
    CRawExportEditor& Editor() { return static_cast<CRawExportEditor&>(*editor_); }
    Grid16 Working() { return TerrainCells(*editor_->workingTerrain); }

    C3dHeightField* scene_ = nullptr;
};

TEST_F(TerrainEditorKeysTest, CommandXLowersOrRaisesByTheBrushLevel)
{
    // The step is 256 at fraction 0.0 and 256 + 32767 = 33023 at fraction 1.0. Raising 40000 by
    // 33023 would give 73023, so those samples stop at 65535 instead of wrapping round.
    struct Case {
        double levelFraction;
        bool shift;
        uint16_t result;
    } cases[] = {{0.0, false, 40000 - 256}, {1.0, false, 40000 - 33023}, {0.0, true, 40000 + 256}, {1.0, true, 65535}};
    for (const Case& c : cases) {
        FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(40000); });
        editor_->brush.levelFraction = c.levelFraction;
        EXPECT_EQ(editor_->HandleEditorKey('x', true, c.shift), kStatusHandled);
        EXPECT_EQ(Working(), FlatGrid(16, c.result)) << c.levelFraction << c.shift;
        EXPECT_EQ(TerrainCells(*editor_->undoTerrain), FlatGrid(16, 40000));
    }
    // Below 0 the samples stop at 0; without Command the key is offered further.
    FillTerrain(*editor_->workingTerrain, [](int32_t c, int32_t) { return uint16_t(c * 20); });
    editor_->brush.levelFraction = 0.0;
    EXPECT_EQ(editor_->HandleEditorKey('X', true, false), kStatusHandled);
    // Column c holds c * 20, so columns 0 to 12 are below 256 and would wrap to high values
    // without the stop at 0; column 15 goes from 300 to 44.
    EXPECT_EQ(Working()[0], 0);
    EXPECT_EQ(Working()[15], 300 - 256);
    EXPECT_EQ(editor_->HandleEditorKey('x', false, false), kNoErr);
}

TEST_F(TerrainEditorKeysTest, NewKeysClearResetOrOnlySnapshot)
{
    FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(123); });
    // The plain key leaves the cells alone, Command clears them to 0, and Shift with it brings
    // back the 40000 of the loaded terrain. In each case the undo grid receives the 123 from
    // before the key.
    struct Case {
        bool command, shift;
        uint16_t working;
    } cases[] = {{false, false, 123}, {true, false, 0}, {true, true, 40000}};
    for (const Case& c : cases) {
        FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(123); });
        EXPECT_EQ(editor_->HandleEditorKey('n', c.command, c.shift), kStatusHandled);
        EXPECT_EQ(Working(), FlatGrid(16, c.working)) << c.command << c.shift;
        EXPECT_EQ(TerrainCells(*editor_->undoTerrain), FlatGrid(16, 123));
    }
}

TEST_F(TerrainEditorKeysTest, TabLevelAndClipKeys)
{
    editor_->currentTab = 0;
    for (uint8_t expected : {1, 2, 0}) {
        EXPECT_EQ(editor_->HandleEditorKey(9, false, false), kStatusHandled);
        EXPECT_EQ(editor_->currentTab, expected);
    }
    // With Shift the key is still used up, but the tab does not move.
    EXPECT_EQ(editor_->HandleEditorKey(9, false, true), kStatusHandled);
    EXPECT_EQ(editor_->currentTab, 0);

    EXPECT_EQ(editor_->HandleEditorKey('l', true, true), kNoErr);
    // After this key a fraction of 1.0 stands beside level 0, so the fraction must not be read as
    // level divided by 65535.
    EXPECT_EQ(editor_->brush.levelFraction, 1.0);
    EXPECT_EQ(editor_->brush.level, 0);
    EXPECT_EQ(editor_->HandleEditorKey('L', true, false), kNoErr);
    EXPECT_EQ(editor_->brush.level, 65535);

    editor_->clipLow = 0.25;
    editor_->clipHigh = 0.5;
    // Set in both places that hold the clip range, since the key has to reset the editor's and the
    // terrain's copy together.
    editor_->workingTerrain->clipMin = 0.25;
    editor_->workingTerrain->clipMax = 0.5;
    EXPECT_EQ(editor_->HandleEditorKey('a', true, false), kStatusHandled);
    EXPECT_EQ(editor_->clipLow, 0.0);
    EXPECT_EQ(editor_->clipHigh, 1.0);
    EXPECT_EQ(editor_->workingTerrain->clipMin, 0.0);
    EXPECT_EQ(editor_->workingTerrain->clipMax, 1.0);
    EXPECT_EQ(editor_->HandleEditorKey('d', false, false), kStatusHandled);
}

TEST_F(TerrainEditorKeysTest, RawExportWritesOnlyAChosenFile)
{
    Editor().chosenPath = Path("export.raw");
    Editor().dialogResult = kStatusCancelled;
    EXPECT_EQ(editor_->ExportRaw(), kStatusCancelled);
    EXPECT_FALSE(std::filesystem::exists(Editor().chosenPath));

    Editor().dialogResult = kNoErr;
    EXPECT_EQ(editor_->HandleEditorKey('d', true, true), kStatusHandled);
    // The cancelled export counts as well, so the key has opened one dialog.
    EXPECT_EQ(Editor().dialogs, 2);
    std::ifstream in(Editor().chosenPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two 16-bit side values come first, then two bytes for each of the 256 cells: 4 + 512 = 516
    // bytes.
    ASSERT_EQ(bytes.size(), 4u + 2u * 16 * 16);
    // Low byte first: 16 is written as 10 00, and 40000 = 0x9C40 as 40 9C. The length is given
    // because the text contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x10\0\x10\0\x40\x9c", 6));
}

TEST_F(TerrainEditorKeysTest, CopyAndPasteBringTheGridBack)
{
    // Nothing on the clipboard: the paste key is offered further.
    EXPECT_EQ(editor_->HandleEditorKey('v', true, false), kNoErr);
    // Gives every cell its own value, at most 15 * 4099 + 15 * 7 = 61590, so flipped rows, swapped
    // columns or a loss of the low bits would show in the comparison.
    FillTerrain(*editor_->workingTerrain, [](int32_t c, int32_t r) { return uint16_t(r * 4099 + c * 7); });
    const Grid16 copied = Working();
    EXPECT_EQ(editor_->HandleEditorKey('c', true, false), kNoErr);
    ASSERT_TRUE(platform::ClipboardHasDib());
    FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(9); });
    EXPECT_EQ(editor_->HandleEditorKey('v', true, false), kStatusHandled);
    EXPECT_EQ(Working(), copied);
    EXPECT_EQ(TerrainCells(*editor_->undoTerrain), FlatGrid(16, 9));

    // A damaged bitmap changes nothing.
    std::vector<uint8_t> damaged = platform::GetClipboardDib();
    // Fifty bytes cannot hold 256 cells. The paste has to notice this before it touches the
    // working grid.
    damaged.resize(50);
    platform::SetClipboardDib(damaged);
    EXPECT_EQ(editor_->HandleEditorKey('v', true, false), kErrFailedCreation);
    EXPECT_EQ(Working(), copied);
}

} // namespace
