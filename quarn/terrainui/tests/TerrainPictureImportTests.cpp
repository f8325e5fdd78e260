/*
 * Runs pictures into a terrain from a file dialog, a library window and the clipboard, with hooks
 * standing in for the dialogs. PictureIntoTerrain reads the pressed keys from the editor, picks
 * the hook to ask, and reports through its filled flag. The colour record behind
 * TerrainPictureColours and the clipboard are shared between tests, so the fixture resets the
 * record before each test and both after it. The clipboard tests go out through
 * CopyGridToClipboard or CopyImageToClipboard and come back through PasteSourcePicture or
 * ImageFromClipboard.
 */
#include "quarn/terrainui/TerrainPictureImport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Clipboard.h"
#include "quarn/terrain/TerrainExport.h"
#include "quarn/terrain/tests/TerrainCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// Keeps the entry of each message instead of showing it, and answers kNoErr, so a test can check
// which message was asked for.
class CImportTestEditor : public CScriptedTerrainEditor {
public:
    int32_t ShowMessage(int32_t entry) override
    {
        shownMessages.push_back(entry);
        return kNoErr;
    }
    std::vector<int32_t> shownMessages;
};

class TerrainPictureImportTest : public ScriptedTerrainEditorTest {
protected:
    void SetUp() override
    {
        ScriptedTerrainEditorTest::SetUp();
        // The editor must be of this type, because Editor() casts to it without a check.
        editor_ = std::make_unique<CImportTestEditor>();
        editor_->document = document_.get();
        ASSERT_EQ(editor_->LoadTerrain(SceneTerrain(16, 7)), kNoErr);
        // Dropping the colours raises their changed flag, so the whole record is blanked
        // afterwards. The other order would start each test with the flag set.
        SetPictureColours(0, nullptr);
        TerrainPictureColours() = {};
    }
    void TearDown() override
    {
        // A picture left on the clipboard would reach the next test, and the paste test begins by
        // expecting none.
        platform::SetClipboardText("");
        TerrainPictureColours() = {};
        ScriptedTerrainEditorTest::TearDown();
    }
    CImportTestEditor& Editor() { return static_cast<CImportTestEditor&>(*editor_); }

    // Hooks whose file dialog gives a 32 x 8 picture dark on the left and light on the right
    // (green the same throughout),
    // read from "/pictures/hills.png", or answers err.
    SPictureImportHooks FileHooks(int32_t err = kNoErr, uint32_t bits = 8)
    {
        // Both lambdas hold the fixture's pointer, so the hooks must not be used after the test
        // ends. err and bits are copied, but storeSucceeds is read at the time of the call and can
        // still be changed after the hooks are made.
        SPictureImportHooks hooks;
        hooks.getFile = [this, err, bits](const std::string& folder, CImage*& picture, uint32_t& outBits,
                                          std::string& file) {
            askedFolders.push_back(folder);
            // The depth is set before the error check, so a failing read reports it too, while the
            // picture and the file name stay untouched.
            outBits = bits;
            if (err)
                return err;
            // release() gives the picture away: the fixture no longer frees it, and the caller of
            // the hook takes it over. Left pixels are 0xFF108010 and right ones 0xFFF080F0.
            picture = MakePicture(32, 8, [](int32_t x, int32_t) {
                          const uint32_t v = x < 16 ? 0x10 : 0xF0;
                          return 0xFF008000u | v << 16 | v;
                      }).release();
            file = "/pictures/hills.png";
            return int32_t(kNoErr);
        };
        hooks.storeFolder = [this](const std::string& folder) {
            storedFolders.push_back(folder);
            return storeSucceeds;
        };
        return hooks;
    }

    std::vector<std::string> askedFolders;
    std::vector<std::string> storedFolders;
    bool storeSucceeds = true;
};

} // namespace

TEST_F(TerrainPictureImportTest, AFilePictureBecomesTheTerrainAndItsFolderIsKept)
{
    SPictureImportHooks hooks = FileHooks();
    bool filled = false;
    ASSERT_EQ(PictureIntoTerrain(editor_->workingTerrain, *editor_, hooks, filled), kNoErr);
    EXPECT_TRUE(filled);
    EXPECT_EQ(editor_->workingTerrain->GridSide(), 16);
    // The 32 x 8 picture is fitted to the 16 x 16 grid, so columns 0 to 7 come from the dark half
    // and 8 to 15 from the light half. Columns 1 and 14 lie well away from the edge between them.
    EXPECT_LT(Cell(*editor_->workingTerrain, 1, 5), Cell(*editor_->workingTerrain, 14, 5));
    EXPECT_GT(Cell(*editor_->workingTerrain, 14, 5), 0x8000);
    EXPECT_EQ(editor_->pictureDepthCode, FourCC("8bit"));
    // What is stored is "/pictures/hills.png" without its last part and without a closing slash.
    EXPECT_EQ(storedFolders, std::vector<std::string>{"/pictures"});
    EXPECT_EQ(TerrainPictureColours().side, 0) << "colours are kept only with Option";

    // The next dialog starts where the last picture came from; with Option the colours stay.
    editor_->keys = {CTerrainEditor::kKeyOption};
    ASSERT_EQ(PictureIntoTerrain(editor_->workingTerrain, *editor_, hooks, filled), kNoErr);
    EXPECT_EQ(askedFolders.back(), "/pictures");
    const STerrainPictureColours& colours = TerrainPictureColours();
    ASSERT_EQ(colours.side, 16);
    // One colour for each cell: 16 x 16 makes 256, so the colours are kept at the grid's size and
    // not the picture's.
    ASSERT_EQ(colours.pixels.size(), 256u);
    EXPECT_EQ(colours.pixels[0] & 0xFFFFFF, 0x108010u) << "the colour copy is not made grey";
    EXPECT_TRUE(colours.changed);
    EXPECT_TRUE(colours.inUse);
}

TEST_F(TerrainPictureImportTest, CancelsAndFailuresLeaveTheTerrain)
{
    FillTerrain(*editor_->workingTerrain, [](int32_t, int32_t) { return uint16_t(7); });
    // The cells are compared as a whole, so even a partly written terrain would be noticed.
    const auto unchanged = TerrainCells(*editor_->workingTerrain);
    struct Case {
        const char* what;
        int32_t readErr;
        bool storeSucceeds;
        int32_t err;
        bool filled;
    };
    // A cancelled dialog is no error but leaves filled false, while a read error is passed on.
    // When the folder can't be stored, the call still answers kNoErr with filled true, yet the
    // picture is not put into the terrain.
    for (const Case c : {Case{"cancelled dialog", kStatusCancelled, true, kNoErr, false},
                         Case{"unreadable file", kErrInvalidFormat, true, kErrInvalidFormat, false},
                         Case{"folder not saved", kNoErr, false, kNoErr, true}}) {
        storeSucceeds = c.storeSucceeds;
        SPictureImportHooks hooks = FileHooks(c.readErr);
        // Starts as the opposite of the expected answer, so the call has to set the flag itself in
        // each case.
        bool filled = !c.filled;
        EXPECT_EQ(PictureIntoTerrain(editor_->workingTerrain, *editor_, hooks, filled), c.err) << c.what;
        EXPECT_EQ(filled, c.filled) << c.what;
        EXPECT_EQ(TerrainCells(*editor_->workingTerrain), unchanged) << c.what;
    }

    // Command: the library window decides; cancelled, it has had the last word.
    editor_->keys = {CTerrainEditor::kKeyCommand};
    // Only the library hook is set, since with Command held the file dialog is not asked.
    SPictureImportHooks hooks;
    hooks.chooseLibraryPicture = [](CImage*&) { return false; };
    bool filled = false;
    EXPECT_EQ(PictureIntoTerrain(editor_->workingTerrain, *editor_, hooks, filled), kNoErr);
    EXPECT_TRUE(filled);
    EXPECT_EQ(TerrainCells(*editor_->workingTerrain), unchanged);

    // Command and Option: a new picture of the grid's side goes to the texture editor.
    editor_->keys = {CTerrainEditor::kKeyCommand, CTerrainEditor::kKeyOption};
    CImage* edited = nullptr;
    hooks.editNewPicture = [&edited](CImage* picture) { edited = picture; };
    EXPECT_EQ(PictureIntoTerrain(editor_->workingTerrain, *editor_, hooks, filled), kNoErr);
    ASSERT_NE(edited, nullptr);
    // The editor keeps hold of this picture through dtePicture, so the test must not delete it.
    EXPECT_EQ(edited, editor_->dtePicture) << "the picture the editor takes back";
    EXPECT_EQ(edited->UnitsPerRow(), 16u);
    EXPECT_EQ(TerrainCells(*editor_->workingTerrain), unchanged);
}

TEST_F(TerrainPictureImportTest, PictureColoursAreCopiedAndDropped)
{
    const std::vector<uint32_t> pixels = {1, 2, 3, 4};
    SetPictureColours(2, pixels.data());
    EXPECT_EQ(TerrainPictureColours().pixels, pixels);
    // Lowered by hand so that the check below proves that dropping the colours raises it again.
    TerrainPictureColours().changed = false;
    // Without pixels the side is ignored: 2 is passed, but the record ends with side 0.
    SetPictureColours(2, nullptr);
    EXPECT_TRUE(TerrainPictureColours().pixels.empty());
    EXPECT_EQ(TerrainPictureColours().side, 0);
    EXPECT_TRUE(TerrainPictureColours().changed);
}

TEST_F(TerrainPictureImportTest, PastingTakesTheClipboardPictureIntoASource)
{
    // An empty clipboard is not an error to the caller: the answer is kNoErr, message entry 0 is
    // shown, and the source keeps its kind.
    EXPECT_EQ(PasteSourcePicture(*editor_, 1), kNoErr);
    EXPECT_EQ(Editor().shownMessages, std::vector<int32_t>{0}) << "an empty clipboard is reported";
    EXPECT_NE(editor_->pictureSources[1].kind, uint32_t(CTerrainEditor::kSourcePictureFile));

    // The first 8 of 16 samples fill grid rows 0 and 1 with 0x2000, and the others fill rows 2 and
    // 3 with 0xE000.
    std::vector<uint16_t> samples(4 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i < 8 ? 0x2000 : 0xE000);
    ASSERT_TRUE(CopyGridToClipboard(samples.data(), 4, 4));
    EXPECT_EQ(PasteSourcePicture(*editor_, 1), kNoErr);
    const CTerrainEditor::SPictureSource& source = editor_->pictureSources[1];
    EXPECT_EQ(source.kind, uint32_t(CTerrainEditor::kSourcePictureFile));
    ASSERT_NE(source.picture, nullptr);
    EXPECT_EQ(source.picture->UnitsPerRow(), 4u);
    // Grey, from the high bytes; the bitmap's first row is the grid's row 0.
    const uint32_t low = PixelAt(source.picture, 0, 3) & 0xFFFFFF;
    // The high byte of a sample is repeated in red, green and blue, so 0x2000 reads 0x202020. Read
    // through PixelAt, the rows are turned over: row 3 holds grid row 0, and row 0 holds grid row
    // 3.
    const uint32_t high = PixelAt(source.picture, 0, 0) & 0xFFFFFF;
    EXPECT_EQ(low, 0x202020u);
    EXPECT_EQ(high, 0xE0E0E0u);
    // The sources are numbered 0 and 1, so 2 is refused with an error and not with a message.
    EXPECT_EQ(PasteSourcePicture(*editor_, 2), kErrInvalidParameter);
}

TEST_F(TerrainPictureImportTest, APanelPictureCopiedIsPastedBackAsItWas)
{
    // Each pixel has its own value, from 0x80000000 up to 0x80050A0F, so swapped rows or columns
    // would be seen. The top byte of 0x80 shows that it survives the clipboard as well.
    auto picture = MakePicture(3, 2, [](int32_t x, int32_t y) { return 0x80000000u | uint32_t(y * 3 + x) * 0x10203u; });
    ASSERT_TRUE(CopyImageToClipboard(picture.get()));
    CImage* back = ImageFromClipboard(0);
    ASSERT_NE(back, nullptr);
    // The caller owns what ImageFromClipboard returns, and this frees it even if a later ASSERT
    // leaves the test.
    std::unique_ptr<CImage> owned(back);
    ASSERT_EQ(back->UnitsPerRow(), 3u);
    ASSERT_EQ(back->TotalRows(), 2u);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(back, x, y), PixelAt(picture.get(), x, y)) << x << "," << y;
    EXPECT_FALSE(CopyImageToClipboard(nullptr));

    // The panel's paste buttons reach their sources.
    EXPECT_EQ(editor_->HandlePicturesPanel("pictures paste src0"), kNoErr);
    EXPECT_EQ(editor_->pictureSources[0].kind, uint32_t(CTerrainEditor::kSourcePictureFile));
    EXPECT_NE(editor_->pictureSources[1].kind, uint32_t(CTerrainEditor::kSourcePictureFile));
}
