// The commands over a plug-in set: the HDR image import through its open dialog, and the list
// of installed plug-ins.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileDialogs.h"
#include "quarn/files/plugins/PlugInCommands.h"
#include "quarn/files/plugins/tests/PlugInHostFixture.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

std::string gCommandsChosen;
std::vector<std::string> gCommandsFilter;

// Answers in place of the user: the path in gCommandsChosen is picked, and an empty one cancels
// the dialog. The filter it was offered is kept for the test to check.
platform::FileDialogAnswer CommandsChoose(platform::FileDialogRequest& request)
{
    gCommandsFilter.clear();
    // The filter is a run of NUL-terminated strings closed by an empty one, so each step skips a
    // string and its terminator.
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
        // Starts from no loaded set, as the tests compare the whole list text and expect a null
        // list after an import.
        UnloadAllPlugIns();
        platform::SetFileDialogProvider(CommandsChoose);
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        PlugInHostTest::TearDown();
    }
};

} // namespace

TEST_F(PlugInCommandsTest, TheHdrImportOffersItsTypeAloneAndFillsTheSkysImage)
{
    auto* sky = dynamic_cast<C3dSky*>(Document().Sky());
    ASSERT_TRUE(sky && sky->HdrImage);
    std::ofstream(Path("studio.hdr")) << "hdri\n";
    gCommandsChosen = Path("studio.hdr");
    ASSERT_EQ(ImportHdrImageThroughPlugIn(*window_, "PlugInFixtures/hdr/"), kNoErr);
    // Only the HDR type: no "All formats" pair in front of it.
    ASSERT_EQ(gCommandsFilter.size(), 2u);
    EXPECT_EQ(gCommandsFilter[1], "*.hdr");
    EXPECT_NE(gCommandsFilter[0], "All formats");
    EXPECT_EQ(sky->HdrImage->width, 2);
    // Neither the width nor this name stands in the five-byte file written above; both come from
    // the fixture plug-in.
    EXPECT_STREQ(sky->HdrImage->Name(), "Fixture sky");
    // The import drops the plug-ins it loaded, both after success and, below, after a cancelled
    // dialog.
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

    // No file matches this extension, yet the failed load leaves an empty list behind, which has
    // its own text. Only after unloading is there no list at all, and building the text then
    // fails.
    EXPECT_EQ(LoadPlugIns("PlugInFixtures/good/", ".vlm"), kErrFileNotFound);
    text.clear();
    ASSERT_EQ(BuildPlugInListText(text), kNoErr);
    EXPECT_EQ(text, "No plug-ins available!\n");
    UnloadAllPlugIns();
    text.clear();
    EXPECT_EQ(BuildPlugInListText(text), kErrUnexpectedStatus);
}
