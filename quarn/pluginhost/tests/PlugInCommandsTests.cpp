// The commands over a plug-in set: the HDR image import through its open dialog, and the list
// of installed plug-ins.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileDialogs.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/light/3dLight.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

// Runs the plug-in commands on folders of fixture plug-ins and checks what they leave behind: the
// sky's image, the list text, exported files and the loaded set itself. No user is needed, as
// CommandsChoose answers the file dialog. A test puts a path in gCommandsChosen before the command
// and afterwards finds the filter the dialog was offered in gCommandsFilter. Both globals outlive
// a test, so one that opens the dialog sets the path first. The loaded set is shared as well,
// which is why tests unload it between loads.
std::string gCommandsChosen;
std::vector<std::string> gCommandsFilter;

platform::FileDialogAnswer CommandsChoose(platform::FileDialogRequest& request)
{
    gCommandsFilter.clear();
    // The filter is a run of NUL-terminated strings closed by an empty one, label and pattern in
    // turn. A single type therefore gives two entries, and a null filter gives none.
    for (const char* p = request.filter; p && *p; p += std::strlen(p) + 1)
        gCommandsFilter.emplace_back(p);
    std::snprintf(request.path, request.pathSize, "%s", gCommandsChosen.c_str());
    return gCommandsChosen.empty() ? platform::FileDialogAnswer::Cancelled : platform::FileDialogAnswer::Chosen;
}

class PlugInCommandsTest : public PlugInHostTest {
protected:
    void SetUp() override
    {
        PlugInHostTest::SetUp();
        UnloadAllPlugIns();
        platform::SetFileDialogProvider(CommandsChoose);
    }
    void TearDown() override
    {
        // The provider is global to the platform layer, so it is taken away here or it would go on
        // answering dialogs after this test.
        platform::SetFileDialogProvider(nullptr);
        PlugInHostTest::TearDown();
    }
};

} // namespace

TEST_F(PlugInCommandsTest, TheHdrImportOffersItsTypeAloneAndFillsTheSkysImage)
{
    auto* sky = dynamic_cast<C3dSky*>(Document().Sky());
    ASSERT_TRUE(sky && sky->HdrImage);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // import opens the file.
    std::ofstream(Path("studio.hdr")) << "hdri\n";
    gCommandsChosen = Path("studio.hdr");
    ASSERT_EQ(ImportHdrImageThroughPlugIn(*window_, "PlugInFixtures/hdr/"), kNoErr);
    // Only the HDR type: no "All formats" pair in front of it.
    ASSERT_EQ(gCommandsFilter.size(), 2u);
    EXPECT_EQ(gCommandsFilter[1], "*.hdr");
    EXPECT_NE(gCommandsFilter[0], "All formats");
    // The file holds one word and no size, so the width and the name show that the plug-in filled
    // the image.
    EXPECT_EQ(sky->HdrImage->width, 2);
    EXPECT_STREQ(sky->HdrImage->Name(), "Fixture sky");
    // The import drops the set it loaded, here after a success and below after a cancel.
    EXPECT_EQ(PlugInList(), nullptr);

    gCommandsChosen.clear();
    EXPECT_EQ(ImportHdrImageThroughPlugIn(*window_, "PlugInFixtures/hdr/"), kStatusCancelled);
    EXPECT_EQ(PlugInList(), nullptr);
}

TEST_F(PlugInCommandsTest, ThePlugInListNamesEachPlugInWithItsVersionOrSaysThereIsNone)
{
    ASSERT_EQ(LoadPlugIns("PlugInFixtures/good/", ".vlo"), kNoErr);
    std::string text;
    ASSERT_EQ(BuildPlugInListText(text), kNoErr);
    EXPECT_EQ(text, "Fixture Importer (1.0.1.0)\nSecond Importer (1.0.1.0)\n");
    UnloadAllPlugIns();

    // The folder is the same but the extension matches nothing. The failed load still leaves an
    // empty set, which the list reports as having no plug-ins.
    EXPECT_EQ(LoadPlugIns("PlugInFixtures/good/", ".vlm"), kErrFileNotFound);
    text.clear();
    ASSERT_EQ(BuildPlugInListText(text), kNoErr);
    EXPECT_EQ(text, "No plug-ins available!\n");
    UnloadAllPlugIns();
    text.clear();
    // With no set at all the list is an error, unlike the empty set above.
    EXPECT_EQ(BuildPlugInListText(text), kErrUnexpectedStatus);
}

TEST_F(PlugInCommandsTest, LightsAndTerrainsLeaveThroughTheObjectExportPlugIns)
{
    PluginObject light = nullptr;
    ASSERT_EQ(SetupPlugInSystem(), kNoErr);
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("sphl")), &light, "Lamp"), kPlugOk);
    UnloadAllPlugIns();
    static_cast<C3dLight*>(light)->intensity = 1.5;
    // The chosen path has no extension, yet the export is read from lamp.fix. Further down,
    // hills.dat likewise becomes hills.fix.
    gCommandsChosen = Path("lamp");
    ASSERT_EQ(ExportLightThroughPlugIn(static_cast<C3dObject*>(light), "PlugInFixtures/bad/"), kNoErr);
    std::ifstream lamp(Path("lamp.fix"));
    std::string name, number;
    int32_t value = 0;
    ASSERT_TRUE(bool(lamp >> name >> number >> value));
    EXPECT_EQ(name + " " + number, "Lamp 1");
    // The intensity arrives a hundredfold as a whole number: 1.5 is written as 150.
    EXPECT_EQ(value, 150) << "the light record carries the intensity";
    EXPECT_EQ(PlugInList(), nullptr);

    // The terrain editor's object export: the formats that take a height field, the dialog,
    // the object and the end.
    CTerrainExportPlugIns& exports = ProgramTerrainExports();
    ASSERT_EQ(exports.LoadPlugIns(".vlb"), kErrFileNotFound) << "the application names no plug-in folder here";
    exports.UnloadAllPlugIns();
    ASSERT_EQ(LoadPlugIns("PlugInFixtures/bad/", ".vlb"), kNoErr);
    ASSERT_EQ(exports.CollectObjectFormats(), kNoErr);
    auto record = std::make_unique<PluginExportRecord>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(PluginExportRecord));
    std::snprintf(record->name, sizeof record->name, "Hills");
    record->objectType = int32_t(FourCC("hfld"));
    PluginHeightFieldRecord grid = {};
    grid.width = grid.height = 64;
    // The record only points at the grid, so the grid has to live until the export has ended.
    record->data = &grid;
    record->partFlags = 3;
    gCommandsChosen = Path("hills.dat");
    ASSERT_EQ(exports.BeginObjectExport("Exporting object as ", *record), kNoErr);
    ASSERT_EQ(exports.ExportObject(*record), kNoErr);
    ASSERT_EQ(exports.EndExport(*record), kNoErr);
    exports.UnloadAllPlugIns();
    std::ifstream hills(Path("hills.fix"));
    ASSERT_TRUE(bool(hills >> name >> value));
    EXPECT_EQ(name, "Hills");
    // Width and height are both 64, so this value does not tell which of them was written.
    EXPECT_EQ(value, 64);
}

TEST_F(PlugInCommandsTest, TheProgramsMoviePlugInsLoadThroughTheHost)
{
    // The AVI movie plug-ins built beside the program, through the movie code's interface.
    CPlugInMovieSet& movies = ProgramMoviePlugIns();
    ASSERT_EQ(movies.LoadPlugIns("Plugins/", ".vlm"), kNoErr);
    ASSERT_EQ(movies.FormatCount(), 2);
    std::string filter;
    ASSERT_EQ(movies.SortFormatsAndBuildFilter(filter), kNoErr);
    ASSERT_NE(movies.Format(0), nullptr);
    EXPECT_EQ(movies.Format(0)->extension, ".avi");
    // Valid indices run from 0 to FormatCount() - 1; the first one past the end gives null.
    EXPECT_EQ(movies.Format(2), nullptr);
    // The closing pair of NULs is part of the string's length. The expected value is built by
    // count because a literal would stop at its first NUL.
    EXPECT_EQ(filter.substr(filter.size() - 2), std::string(2, '\0'));
    EXPECT_NE(filter.find("*.avi"), std::string::npos);
    ASSERT_NE(PlugInList(), nullptr);
    for (const CVLPlugin* plugin : *PlugInList())
        EXPECT_EQ(plugin->version[0], 1u) << plugin->file.Path();
    EXPECT_EQ(movies.UnloadAllPlugIns(), kNoErr);
    EXPECT_EQ(movies.FormatCount(), 0);
}

// The flag word of an image export: only the type of index 6 takes one, from the dialog's
// panorama choice.
TEST(PlugInImageExportFlags, OnlyTypeSixTakesAFlagFromThePanoramaChoice)
{
    const int32_t one = 1, two = 2, four = 4;
    // A null option means that no choice was made, and for type 6 it gives the same flag as a
    // choice of 1. Other types give 0 even with a choice, as {0, &four} shows.
    const struct {
        int32_t type;
        const int32_t* option;
        uint32_t flags;
    } cases[] = {{6, nullptr, 4}, {6, &one, 4}, {6, &four, 2}, {6, &two, 0}, {5, nullptr, 0}, {0, &four, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageExportFlags(c.type, c.option), c.flags) << c.type;
}
