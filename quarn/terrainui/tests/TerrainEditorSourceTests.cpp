/*
 * Checks how the editor makes new terrain: feathering a result into a frame, generating by mode,
 * and filling a terrain from a picture source. Tests put a working and a scratch terrain straight
 * into the editor, call one operation and read single cells, with the column given before the row.
 * GenerateTerrain writes to the scratch terrain and takes the working one as its base. Random
 * state and the file dialog provider are global, so the fixture saves or resets them around each
 * test.
 */
#include "quarn/terrainui/TerrainEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "platform/FileDialogs.h"
#include "quarn/terrain/RidgedNoise.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

// An editor that keeps the messages it was asked to show.
class CRecordingEditor : public CTerrainEditor {
public:
    // Returns at once instead of waiting for a user, and leaves the order of messages to be
    // compared.
    int32_t ShowMessage(int32_t entry) override
    {
        messages.push_back(entry);
        return 0;
    }
    std::vector<int32_t> messages;
};

class TerrainEditorTest : public PictureCaseTest {
protected:
    void SetUp() override
    {
        PictureCaseTest::SetUp();
        // Tests seed these global generators themselves; without saving and restoring, their seeds
        // would change what later tests draw.
        savedSeed_ = CRandom::gs;
        savedRidged_ = RidgedState();
        editor_ = std::make_unique<CRecordingEditor>();
    }
    void TearDown() override
    {
        // The provider is set for the whole process, so it is taken away again even though only
        // one test installs it.
        platform::SetFileDialogProvider(nullptr);
        editor_.reset();
        CRandom::gs = savedSeed_;
        RidgedState() = savedRidged_;
        PictureCaseTest::TearDown();
    }
    // Working terrain f, scratch terrain flat 0, both of side n.
    void GiveTerrains(int32_t n, const std::function<uint16_t(int32_t, int32_t)>& f)
    {
        // Calling release ends the ownership of the smart pointer, so the editor now holds the
        // terrains and nothing in this fixture deletes them.
        editor_->workingTerrain = Terrain(n, f).release();
        editor_->scratchTerrain = Terrain(n, [](int32_t, int32_t) { return uint16_t(0); }).release();
    }

    std::unique_ptr<CRecordingEditor> editor_;

private:
    CRndSeed savedSeed_;
    SRidgedState savedRidged_;
};

// Shared with the dialog function below, which has no other access to the test. An empty path
// stands for a user who cancels.
std::string gEditorPicture;

platform::FileDialogAnswer ChooseEditorPicture(platform::FileDialogRequest& request)
{
    if (gEditorPicture.empty())
        return platform::FileDialogAnswer::Cancelled;
    // Cuts a path that is too long at the size of the caller's buffer and still ends it with a
    // zero.
    std::snprintf(request.path, request.pathSize, "%s", gEditorPicture.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// A 24-bit 2 x 2 BMP, every pixel the grey level.
void WriteGreyBmp(const std::string& path, uint8_t grey)
{
    // A file header of 14 bytes, an info header of 40 and 16 bytes of pixels: a row has 2 * 3 = 6
    // bytes, filled up to 8 because BMP rows end on a multiple of four.
    std::vector<uint8_t> b(14 + 40 + 16, 0);
    const auto put = [&](size_t at, uint32_t v) {
        // Writes the low byte first, as the format demands, whatever the byte order of the
        // machine.
        for (int k = 0; k < 4; ++k)
            b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(b.size()));
    // The pixels begin behind both headers, at 14 + 40 = 54.
    put(10, 54);
    put(14, 40);
    put(18, 2);
    put(22, 2);
    b[26] = 1, b[28] = 24;
    // Starts of the four pixels: 54 and 57 in the first row, 62 and 65 in the second, which begins
    // 8 bytes later.
    for (size_t k : {54u, 57u, 62u, 65u})
        b[k] = b[k + 1] = b[k + 2] = grey;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(TerrainEditorModes, ModesMapToEnginePresets)
{
    // The presets do not follow the order of the modes: cm25 gives 23, but cm26 gives 22. The
    // answer is -1 for modes without a preset, such as cm00, for numbers past the last one, for
    // another prefix and for a code with a letter in place of a digit.
    struct SCase {
        uint32_t mode;
        int32_t preset;
    } cases[] = {{FourCC("cm02"), 0},  {FourCC("cm03"), 24}, {FourCC("cm04"), 1},  {FourCC("cm24"), 21},
                 {FourCC("cm25"), 23}, {FourCC("cm26"), 22}, {FourCC("cm00"), -1}, {FourCC("cm01"), -1},
                 {FourCC("cm27"), -1}, {FourCC("cx02"), -1}, {FourCC("cm0a"), -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(NewTerrainPreset(c.mode), c.preset) << std::hex << c.mode;
}

TEST_F(TerrainEditorTest, FeatherFadesFromTheResultToTheBaseAcrossTheBand)
{
    const int32_t n = 64;
    std::vector<uint16_t> result(size_t(n * n), 60000), base(size_t(n * n), 10000);
    const SGridFrame frame{10, 10, 60, 60}; // w = h = 50, bands of 10
    base[size_t(40 * n + 40)] = 65000;
    // The base cell of 65000 is about 0.992 of the full height and so lies above this limit. Such
    // cells keep the base even in the middle of the frame.
    editor_->clipHigh = 0.9;
    ASSERT_EQ(FeatherIntoFrame(result.data(), *editor_, base.data(), n, frame), 0);
    const auto at = [&](int32_t r, int32_t c) { return result[size_t(r * n + c)]; };
    EXPECT_EQ(at(5, 30), 10000);  // outside the frame
    EXPECT_EQ(at(10, 30), 10000); // on its edge
    EXPECT_EQ(at(35, 35), 60000); // inside the bands
    // Five cells into a band of ten, the two grids have equal weight: (60000 + 10000) / 2 = 35000.
    EXPECT_EQ(at(35, 15), 35000); // at fu / 2: the mean
    EXPECT_EQ(at(35, 55), 35000); // the same from the far column
    EXPECT_EQ(at(40, 40), 65000); // base outside the clip range
    // A corner takes the nearer band: column distance 2 against row distance 4.
    EXPECT_EQ(at(14, 12), uint16_t(60000 + (10000 - 60000) * (1.0 - 2.0 / 10)));
}

TEST_F(TerrainEditorTest, GenerateFillsTheScratchTerrainByMode)
{
    // The largest value is 63 * 700 + 63 * 300 = 63000, so the slope does not wrap within 16 bits.
    GiveTerrains(64, [](int32_t c, int32_t r) { return uint16_t(c * 700 + r * 300); });
    // An unknown mode does nothing.
    editor_->newTerrainMode = FourCC("xyzw");
    ASSERT_EQ(editor_->GenerateTerrain(), 0);
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 30, 30), 0);
    // Classic: grown from the working terrain, with a zero border.
    editor_->newTerrainMode = FourCC("cm00");
    // The classic mode is seeded through this generator and the preset below through CRandom::gs;
    // each needs its own seed for a repeatable result.
    CrtSRand(8);
    ASSERT_EQ(editor_->GenerateTerrain(), 0);
    EXPECT_EQ(editor_->scratchTerrain->GridSide(), 64);
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 0, 30), 0);
    EXPECT_NE(Cell(*editor_->scratchTerrain, 30, 30), Cell(*editor_->workingTerrain, 30, 30));
    // A preset mode sets the engine's preset.
    editor_->newTerrainMode = FourCC("cm25");
    CRandom::gs = CRndSeed(3u);
    ASSERT_EQ(editor_->GenerateTerrain(), 0);
    EXPECT_EQ(editor_->fractalEngine.currentPreset, 23);
}

TEST_F(TerrainEditorTest, GenerateKeepsTheWorkingTerrainOutsideTheCropSquare)
{
    GiveTerrains(64, [](int32_t c, int32_t) { return uint16_t(1000 + c); });
    editor_->newTerrainMode = FourCC("cm01");
    editor_->newTerrainFlags[0] = editor_->newTerrainFlags[1] = editor_->newTerrainFlags[2] = 0;
    editor_->previewArea = CiRect(0, 0, 128, 128);
    editor_->cropShown = true;
    // The preview shows 64 cells on 128 pixels, so two pixels make a cell. Pixels count downwards
    // and grid rows upwards: the raised top of 0 becomes row 64 and the bottom of 64 becomes row
    // 32.
    editor_->cropRect = CiRect(-20, 32, 64, 96); // top, left, bottom, right: raised to 0
    ASSERT_EQ(editor_->GenerateTerrain(), 0);
    // Columns 16 .. 48, grid rows (128 - 64) / 128 x 64 = 32 .. 64.
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 5, 40), 1005);
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 30, 20), 1030);
    // Column 16 is the frame's own edge, where the feathering still gives the base its full
    // weight.
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 16, 40), 1016);
    EXPECT_NE(Cell(*editor_->scratchTerrain, 32, 48), 1032);
    // A preset limits itself to the same frame.
    editor_->newTerrainMode = FourCC("cm02");
    CRandom::gs = CRndSeed(5u);
    ASSERT_EQ(editor_->GenerateTerrain(), 0);
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 5, 40), 1005);
    EXPECT_EQ(Cell(*editor_->scratchTerrain, 30, 20), 1030);
    EXPECT_NE(Cell(*editor_->scratchTerrain, 32, 48), 1032);
}

TEST_F(TerrainEditorTest, FillFromEachKindOfSource)
{
    auto target = Terrain(32, [](int32_t, int32_t) { return uint16_t(5); });
    // Kinds up to 192 act as a share of 256 of the full height, cut down: 64 / 256 * 65535 =
    // 16383.75 gives 0x3FFF. Kind 255 is the exception and gives the full 0xFFFF.
    struct SCase {
        uint32_t kind;
        uint16_t level;
    } levels[] = {{0, 0}, {64, 0x3FFF}, {128, 0x7FFF}, {192, 0xBFFF}, {255, 0xFFFF}};
    for (const SCase& c : levels) {
        editor_->pictureSources[1].kind = c.kind;
        ASSERT_EQ(editor_->FillFromPictureSource(1, target.get()), 0);
        EXPECT_EQ(Cell(*target, 31, 31), c.level) << c.kind;
    }
    // The scene terrain: copied at the same side, resampled at another.
    auto scene = Terrain(64, [](int32_t c, int32_t) { return uint16_t(c * 1000); });
    editor_->sceneTerrain = scene.get();
    editor_->pictureSources[0].kind = CTerrainEditor::kSourceSceneTerrain;
    ASSERT_EQ(editor_->FillFromPictureSource(0, target.get()), 0);
    EXPECT_EQ(target->GridSide(), 32);
    // The target keeps its side of 32, and the outer columns meet: its column 31 takes the value
    // of the source's column 63.
    EXPECT_EQ(Cell(*target, 31, 3), 63000);
    EXPECT_EQ(Cell(*target, 0, 3), 0);
    auto same = Terrain(64, [](int32_t, int32_t) { return uint16_t(1); });
    ASSERT_EQ(editor_->FillFromPictureSource(0, same.get()), 0);
    EXPECT_EQ(Cell(*same, 17, 2), 17000);
    // Missing sources, other kinds and numbers.
    editor_->sceneTerrain = nullptr;
    EXPECT_EQ(editor_->FillFromPictureSource(0, target.get()), kErrOutOfMemory);
    editor_->pictureSources[0].kind = CTerrainEditor::kSourcePictureFile;
    EXPECT_EQ(editor_->FillFromPictureSource(0, target.get()), kErrOutOfMemory);
    // An unknown kind counts as nothing to do and returns 0, whereas a source number past the two
    // that exist is an error.
    editor_->pictureSources[0].kind = 77;
    EXPECT_EQ(editor_->FillFromPictureSource(0, target.get()), 0);
    EXPECT_EQ(editor_->FillFromPictureSource(2, target.get()), kErrInvalidParameter);
}

TEST_F(TerrainEditorTest, PictureSourcesFromFilesAndTheCurrentTerrain)
{
    GiveTerrains(32, [](int32_t c, int32_t) { return uint16_t(c * 100); });
    platform::SetFileDialogProvider(ChooseEditorPicture);
    // Cancelled: the source stays as it was.
    gEditorPicture.clear();
    EXPECT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourcePictureFile, 1), kStatusCancelled);
    EXPECT_EQ(editor_->pictureSources[1].kind, uint32_t(CTerrainEditor::kSourceWhite));
    // Not a picture: message 2 and that code.
    const std::string junk = Path("junk.bmp");
    std::ofstream(junk) << "not a picture";
    gEditorPicture = junk;
    EXPECT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourcePictureFile, 1), kErrInvalidFormat);
    EXPECT_EQ(editor_->messages, std::vector<int32_t>{2});
    // A picture file: kind 1, its folder kept, its grey filling a terrain at 8 bits.
    const std::string grey = Path("grey.bmp");
    WriteGreyBmp(grey, 0x40);
    gEditorPicture = grey;
    ASSERT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourcePictureFile, 1), 0);
    EXPECT_EQ(editor_->pictureSources[1].kind, uint32_t(CTerrainEditor::kSourcePictureFile));
    EXPECT_EQ(editor_->pictureDepthCode, FourCC("8bit"));
    EXPECT_EQ(std::string(editor_->pictureSources[1].folder) + "/grey.bmp", grey);
    auto filled = Terrain(16, [](int32_t, int32_t) { return uint16_t(0); });
    ASSERT_EQ(editor_->FillFromPictureSource(1, filled.get()), 0);
    // The 8-bit grey becomes the high byte: 0x40 * 256 = 0x4000. The fixed grey of kind 64 is one
    // lower, 0x3FFF, because it is worked out differently.
    EXPECT_EQ(Cell(*filled, 7, 7), 0x4000);
    // The current terrain: an own copy of the working grid, dropped by a plain choice.
    ASSERT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourceCurrentTerrain, 0), 0);
    // The source holds a terrain of its own, which a later choice of a plain grey removes again,
    // leaving the pointer null.
    ASSERT_NE(editor_->pictureSources[0].terrain, nullptr);
    EXPECT_EQ(editor_->pictureSources[0].terrain->GridSide(), 32);
    EXPECT_EQ(Cell(*editor_->pictureSources[0].terrain, 9, 4), 900);
    ASSERT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourceGrey50, 0), 0);
    EXPECT_EQ(editor_->pictureSources[0].terrain, nullptr);
    EXPECT_EQ(editor_->SetPictureSource(CTerrainEditor::kSourceBlack, 2), kErrInvalidParameter);
    EXPECT_EQ(editor_->FilterWorkingTerrain(), 0);
}

} // namespace
