// The program's save dialog through a stand-in dialog: the starting folder, the chosen folder and
// file handed back, the image options' format value and panorama sizes, the type number kept on
// a cancel.

#include "quarn/app/QuarnApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"
#include "platform/FileDialogs.h"
#include "quarn/app/BmpFileDialog.h"

namespace {

// What the stand-in dialog saw and does: the file it answers with, the filter the user picks,
// the lists' choices (made through the request's hook as the dialog would) or a cancel.
struct SSaveDialogScript {
    std::string answer;
    int32_t pickFilter = 1;
    int32_t pickFormat = 0;
    int32_t pickType = 0;
    bool cancel = false;
    std::string seenFolder;
    std::string seenName;
    std::string seenFilter; // its first description
    bool hadHook = false;
    bool typeEnabled = false;
};
SSaveDialogScript gSaveDialogScript;

platform::FileDialogAnswer SaveDialogStandIn(platform::FileDialogRequest& request)
{
    SSaveDialogScript& s = gSaveDialogScript;
    s.seenFolder = request.initialFolder;
    s.seenName = request.path;
    s.seenFilter = request.filter;
    s.hadHook = request.hook != nullptr;
    request.filterIndex = s.pickFilter;
    if (request.hook) {
        platform::FileDialogHookPage page;
        page.filter = request.filter;
        page.filterIndex = request.filterIndex;
        page.name = s.answer;
        (void)request.hook(request.hookData, platform::FileDialogHookEvent::Ready, page);
        s.typeEnabled = page.type.enabled;
        page.format.selection = s.pickFormat;
        page.type.selection = s.pickType;
        (void)request.hook(request.hookData, platform::FileDialogHookEvent::Ok, page);
    }
    if (s.cancel)
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s", s.answer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

class QuarnAppFileDialogTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        gSaveDialogScript = SSaveDialogScript{};
        platform::SetFileDialogProvider(&SaveDialogStandIn);
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        TestFolder::TearDown();
    }
    CQuarnApp app_;
};

constexpr char kSaveDialogFilter[] = "HDR\0*.hdr\0TIFF\0*.tif\0\0";

} // namespace

TEST_F(QuarnAppFileDialogTest, TheChosenFileAndFolderComeBackAndTheFolderStartsInDocumentsWhenEmpty)
{
    std::ofstream(Path("old.hdr")) << "x";
    gSaveDialogScript.answer = Path("old.hdr");
    gSaveDialogScript.pickFilter = 2;
    CFileSp result, folder;
    bool exists = false;
    ASSERT_EQ(app_.PutFileDialog(result, exists, folder, kSaveDialogFilter, "hdr", "scene", 1, false, false, nullptr,
                                 nullptr),
              kNoErr);
    EXPECT_EQ(gSaveDialogScript.seenFolder, CFile::UserDocumentsPath());
    EXPECT_EQ(gSaveDialogScript.seenName, "scene");
    EXPECT_FALSE(gSaveDialogScript.hadHook) << "no options panel";
    EXPECT_STREQ(result.Path(), Path("old.hdr").c_str());
    EXPECT_TRUE(exists);
    EXPECT_EQ(result.TypeNumber(), 1);
    EXPECT_EQ(std::string(folder.Path()), Path(""));

    // The folder handed back starts the next dialog; a new name without an extension takes the
    // default one and does not exist yet.
    gSaveDialogScript.answer = Path("new");
    ASSERT_EQ(app_.PutFileDialog(result, exists, folder, kSaveDialogFilter, "hdr", nullptr, 1, false, false, nullptr,
                                 nullptr),
              kNoErr);
    EXPECT_EQ(gSaveDialogScript.seenFolder, Path(""));
    EXPECT_EQ(gSaveDialogScript.seenName, "");
    EXPECT_STREQ(result.Path(), Path("new.hdr").c_str());
    EXPECT_FALSE(exists);

    // A cancel keeps the caller's folder and still records the type the user picked.
    gSaveDialogScript.cancel = true;
    gSaveDialogScript.pickFilter = 2;
    CFileSp kept(Path("elsewhere/").c_str());
    EXPECT_EQ(app_.PutFileDialog(result, exists, kept, kSaveDialogFilter, "", nullptr, 1, false, false, nullptr,
                                 nullptr),
              kStatusCancelled);
    EXPECT_EQ(result.TypeNumber(), 1);
    EXPECT_STREQ(kept.Path(), Path("elsewhere/").c_str());
}

TEST_F(QuarnAppFileDialogTest, TheImageOptionsGiveTheFormatValueAndThePanoramaSize)
{
    struct SCase {
        int32_t type;
        int32_t width, height;
        int32_t fittedWidth, fittedHeight;
    };
    const SCase cases[] = {{0, 1000, 500, 500, 500},   {1, 1000, 500, 1240, 620}, {2, 100, 1000, 1440, 1080},
                           {3, 100, 1000, 1080, 1440}, {4, 100, 1000, 1440, 1080}, {5, 7, 9, 7, 9}};
    for (const SCase& c : cases) {
        CQuarnApp::SImageSizeRecord size{0, c.width, c.height};
        CQuarnApp::FitPanoramaSize(c.type, size);
        EXPECT_EQ(size.width, c.fittedWidth) << c.type;
        EXPECT_EQ(size.height, c.fittedHeight) << c.type;
    }

    // Through the dialog: the second format of the TIFF type, the vertical cross.
    gSaveDialogScript.answer = Path("probe.tif");
    gSaveDialogScript.pickFilter = 2;
    gSaveDialogScript.pickFormat = 1;
    gSaveDialogScript.pickType = 3;
    CFileSp result, folder(Path("").c_str());
    bool exists = true;
    CQuarnApp::SImageSizeRecord size{0, 100, 1000};
    int32_t type = -1;
    ASSERT_EQ(app_.PutFileDialog(result, exists, folder, "HDR\0*.hdr\0TIFF\0*.tif\0\0", "tif", nullptr, 2, true,
                                 true, &size, &type),
              kNoErr);
    EXPECT_TRUE(gSaveDialogScript.hadHook);
    EXPECT_TRUE(gSaveDialogScript.typeEnabled);
    EXPECT_FALSE(exists);
    EXPECT_EQ(size.format, 64);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(size.width, 1080);
    EXPECT_EQ(size.height, 1440);

    // Without the option flag the type list is off.
    ASSERT_EQ(app_.PutFileDialog(result, exists, folder, "HDR\0*.hdr\0TIFF\0*.tif\0\0", "tif", nullptr, 2, true,
                                 false, &size, nullptr),
              kNoErr);
    EXPECT_FALSE(gSaveDialogScript.typeEnabled);
}

TEST_F(QuarnAppFileDialogTest, AnImageSavedAsBmpGoesWhereTheUserSaysAndTheNextDialogStartsThere)
{
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    struct SConfigBack {
        ~SConfigBack() { unsetenv("XDG_CONFIG_HOME"); }
    } configBack;
    std::filesystem::create_directories(Path("pictures"));
    CImParms parms;
    CImage image(CImCreation(nullptr, 3, 2), parms);
    ASSERT_TRUE(image.IsValid());

    gSaveDialogScript.answer = Path("pictures/shot");
    EXPECT_EQ(SaveImageAsBmpWithDialog(&image), kNoErr);
    EXPECT_EQ(gSaveDialogScript.seenFilter, "BMP(*.bmp;)");
    EXPECT_EQ(gSaveDialogScript.seenFolder, CFile::UserDocumentsPath()) << "nothing remembered yet";
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(Path("pictures/shot.bmp"), error), 78u) << "3 x 2 pixels, 24 bits";

    // The chosen folder is remembered; a cancel writes nothing.
    gSaveDialogScript.cancel = true;
    gSaveDialogScript.answer = Path("pictures/other");
    EXPECT_EQ(SaveImageAsBmpWithDialog(&image), kStatusCancelled);
    EXPECT_EQ(gSaveDialogScript.seenFolder, Path("pictures/"));
    EXPECT_FALSE(std::filesystem::exists(Path("pictures/other.bmp")));
}
