/*
 * Runs the terrain's object and image exports against a fake plug-in system that logs the calls in
 * order and gives back preset answers. Both exports load the plug-ins, begin, send their data and
 * unload, and the tests compare the log, the result and what reached the plug-in. The fixture
 * supplies a 4 x 4 terrain of samples 0x1234 and a temporary folder for the files that an image
 * export may leave or remove.
 */
#include "quarn/terrainui/TerrainPlugInExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/tests/TerrainCases.h"
#include "quarn/terrain/tests/TerrainEditorFixture.h"

namespace {

// A plug-in system that notes every call and answers as told.
class CFakeTerrainPlugIns : public CTerrainExportPlugIns {
public:
    int32_t LoadPlugIns(const char* extension) override { return Note(std::string("load ") + extension, loadAnswer); }
    void UnloadAllPlugIns() override { calls.push_back("unload"); }
    int32_t CollectObjectFormats() override { return Note("formats", kNoErr); }
    int32_t TextureMapSizes(PluginExportRecord&) override { return Note("maps", mapsAnswer); }
    // Copies what the tests need out of the record during the call, so nothing depends on the
    // record or its samples living on after the export.
    int32_t BeginObjectExport(const char* title, PluginExportRecord& record) override
    {
        objectName = record.name;
        objectType = uint32_t(record.objectType);
        const auto* grid = static_cast<const PluginHeightFieldRecord*>(record.data);
        // A missing grid gives -1, which differs from the 0 that remains when this method was not
        // called at all.
        gridWidth = grid ? grid->width : -1;
        firstSample = grid && grid->samples ? grid->samples[0] : 0;
        partFlags = record.partFlags;
        return Note(std::string("begin ") + title, kNoErr);
    }
    int32_t ExportObject(PluginExportRecord&) override
    {
        // The bar's state can only be seen from inside the export, because it is put back before
        // ExportTerrainObject returns.
        barHiddenWhileExporting = CAppl::Appl() && CAppl::Appl()->MenuBarHidden();
        return Note("object", exportAnswer);
    }
    int32_t EndExport(PluginExportRecord&) override { return Note("end", kNoErr); }
    int32_t BeginImageExport(const char*, PluginImageExportRecord& record, std::string& path) override
    {
        // Creates the chosen file at once, as an export that has begun would, so that a failing
        // one has something to remove. The path is handed out whatever beginAnswer says.
        path = chosenPath;
        if (!chosenPath.empty())
            std::ofstream(chosenPath) << "started";
        bits = record.bitsPerPixel;
        return Note("begin image", beginAnswer);
    }
    int32_t ExportImageRow(PluginImageExportRecord& record) override
    {
        // Copies the pixels, since the record only points at them and the exporter may use the
        // same buffer for the next row.
        rows.push_back(std::vector<uint32_t>(record.rowPixels, record.rowPixels + record.width));
        // A plug-in may point the record's name anywhere.
        std::snprintf(record.fileType.path, sizeof record.fileType.path, "%s", otherPath.c_str());
        // The row is stored before it is counted, so failAtRow counts from 1: with 2 the first row
        // succeeds and the second fails. The default of -1 is never reached.
        return Note("row", int32_t(rows.size()) == failAtRow ? kErrDiskFull : kNoErr);
    }
    int32_t EndImageExport(PluginImageExportRecord&) override { return Note("end image", kNoErr); }
    // The clock stands still and its reading is not logged, so the call lists can be compared
    // exactly.
    uint32_t Ticks() const override { return 0; }

    // Logs the call before giving the answer, so a call that fails appears in the list too.
    int32_t Note(const std::string& call, int32_t answer)
    {
        calls.push_back(call);
        return answer;
    }

    std::vector<std::string> calls;
    int32_t loadAnswer = kNoErr, mapsAnswer = kNoErr, exportAnswer = kNoErr, beginAnswer = kNoErr;
    int32_t failAtRow = -1;
    std::string objectName;
    uint32_t objectType = 0;
    int32_t gridWidth = 0;
    uint16_t firstSample = 0;
    int32_t partFlags = 0;
    bool barHiddenWhileExporting = false;
    int32_t bits = 0;
    std::vector<std::vector<uint32_t>> rows;
    std::string chosenPath, otherPath;
};

class TerrainPlugInExportTest : public ScriptedTerrainEditorTest {
protected:
    void SetUp() override
    {
        ScriptedTerrainEditorTest::SetUp();
        scene_ = SceneTerrain(4, 0x1234);
        ASSERT_EQ(editor_->LoadTerrain(scene_), kNoErr);
        // The process number in the name keeps test programs that run at the same time out of each
        // other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("terrainexport" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        ScriptedTerrainEditorTest::TearDown();
    }
    C3dHeightField* scene_ = nullptr;
    std::filesystem::path folder_;
};

} // namespace

TEST_F(TerrainPlugInExportTest, TheObjectExportHandsTheGridOverAndUnloadsOnEveryWayOut)
{
    CFakeTerrainPlugIns plugIns;
    ASSERT_EQ(ExportTerrainObject(*editor_, plugIns), kNoErr);
    EXPECT_EQ(plugIns.calls, (std::vector<std::string>{"load .vlb", "formats", "maps", "begin Exporting object as ",
                                                       "object", "end", "unload"}));
    EXPECT_EQ(plugIns.objectName, "Exported Object");
    EXPECT_EQ(plugIns.objectType, FourCC("hfld"));
    EXPECT_EQ(plugIns.gridWidth, 4);
    EXPECT_EQ(plugIns.firstSample, 0x1234);
    EXPECT_EQ(plugIns.partFlags, 3);
    EXPECT_EQ(editor_->workingTerrain->Material(), nullptr) << "the lent material goes back";
    // The menu bar is hidden while the plug-in writes and comes back as it was: shown, or kept
    // hidden by the user.
    ASSERT_NE(CAppl::Appl(), nullptr);
    // Both starting states are needed: code that always showed the bar afterwards would pass the
    // first round and fail the second.
    for (const bool hiddenBefore : {false, true}) {
        (void)(hiddenBefore ? CAppl::Appl()->HideMenuBar(false) : CAppl::Appl()->ShowMenuBar());
        CFakeTerrainPlugIns bar;
        ASSERT_EQ(ExportTerrainObject(*editor_, bar), kNoErr);
        EXPECT_TRUE(bar.barHiddenWhileExporting) << hiddenBefore;
        EXPECT_EQ(CAppl::Appl()->MenuBarHidden(), hiddenBefore);
    }
    (void)CAppl::Appl()->ShowMenuBar();

    struct Case {
        const char* what;
        int32_t load, maps, exported, result;
        std::vector<std::string> calls;
    };
    // Unloading follows only a successful load, so the first case ends after one call. A failure
    // of the maps step is reported as kErrNotFound whatever its number, here 5, and nothing is
    // begun. The plug-in's own -34 is passed on unchanged, after the end and unload calls have
    // still been made.
    for (const Case& c : {Case{"no plug-ins", kErrNotFound, 0, 0, kErrNotFound, {"load .vlb"}},
                          Case{"maps", 0, 5, 0, kErrNotFound, {"load .vlb", "formats", "maps", "unload"}},
                          Case{"plug-in", 0, 0, -34, -34,
                               {"load .vlb", "formats", "maps", "begin Exporting object as ", "object", "end",
                                "unload"}}}) {
        CFakeTerrainPlugIns failing;
        failing.loadAnswer = c.load;
        failing.mapsAnswer = c.maps;
        failing.exportAnswer = c.exported;
        EXPECT_EQ(ExportTerrainObject(*editor_, failing), c.result) << c.what;
        EXPECT_EQ(failing.calls, c.calls) << c.what;
    }
}

TEST_F(TerrainPlugInExportTest, TheImageExportSendsRowsAndRemovesOnlyItsOwnFileOnFailure)
{
    // Precision 16 reads samples as 5-6-5 colour.
    FillTerrain(*editor_->workingTerrain, [](int32_t c, int32_t) { return uint16_t(c == 0 ? 0xF800 : 0xFFFF); });
    editor_->precisionBits = 16;
    CFakeTerrainPlugIns plugIns;
    ASSERT_EQ(ExportTerrainImage(*editor_, plugIns), kNoErr);
    ASSERT_EQ(plugIns.rows.size(), 4u);
    EXPECT_EQ(plugIns.bits, 16);
    EXPECT_EQ(plugIns.rows[0][0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(plugIns.rows[0][1] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(plugIns.calls.back(), "unload");

    // Cancelled: 0, nothing sent.
    CFakeTerrainPlugIns cancelled;
    // Cancelling is turned into kNoErr, so a caller can't tell it from a finished export by the
    // result.
    cancelled.beginAnswer = kStatusCancelled;
    EXPECT_EQ(ExportTerrainImage(*editor_, cancelled), kNoErr);
    EXPECT_TRUE(cancelled.rows.empty());

    // A failing row: the file the dialog chose goes, the file the plug-in named stays.
    CFakeTerrainPlugIns failing;
    // After the first row the record names precious.txt instead of the chosen file. Cleaning up
    // must therefore use the path that BeginImageExport gave, or it would delete the wrong file.
    failing.chosenPath = (folder_ / "terrain.png").string();
    failing.otherPath = (folder_ / "precious.txt").string();
    std::ofstream(failing.otherPath) << "keep me";
    failing.failAtRow = 2;
    EXPECT_EQ(ExportTerrainImage(*editor_, failing), kErrDiskFull);
    EXPECT_FALSE(std::filesystem::exists(failing.chosenPath));
    EXPECT_TRUE(std::filesystem::exists(failing.otherPath));
    EXPECT_EQ(failing.calls.back(), "unload");
}
