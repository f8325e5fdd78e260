#include "imagegate/api/FileDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/BitmapFile.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// What the scripted window does with one showing: the name typed (joined to the folder shown),
// the filter chosen (by extension; null keeps it) and the compression row (0 keeps it).
struct SFileDialogTestAnswer {
    platform::FileDialogAnswer answer;
    const char* name;
    const char* filterExtension;
    int32_t option;
};

struct SFileDialogTestSeen {
    std::string folder;
    std::string name;
    int32_t filterIndex;
    std::string defaultExtension;
    std::vector<std::string> options;
    int32_t option;
};

std::vector<SFileDialogTestAnswer> gFileDialogTestScript;
std::vector<SFileDialogTestSeen> gFileDialogTestSeen;

platform::FileDialogAnswer FileDialogTestWindow(SImageDialogPage& page)
{
    SFileDialogTestSeen seen{page.initialFolder, page.path, page.filterIndex, page.defaultExtension, {}, page.option};
    for (int32_t i = 0; i < page.optionCount; ++i)
        seen.options.emplace_back(page.options[i]);
    gFileDialogTestSeen.push_back(seen);
    if (gFileDialogTestScript.empty())
        return platform::FileDialogAnswer::Cancelled;
    const SFileDialogTestAnswer a = gFileDialogTestScript.front();
    gFileDialogTestScript.erase(gFileDialogTestScript.begin());
    if (a.answer != platform::FileDialogAnswer::Chosen)
        return a.answer;
    std::snprintf(page.path, page.pathSize, "%s/%s", page.initialFolder, a.name);
    if (a.filterExtension)
        page.filterIndex = TypeListFindExtension(a.filterExtension, page.filter, 1024) + 1;
    if (a.option)
        page.option = a.option;
    return platform::FileDialogAnswer::Chosen;
}

uint8_t FileDialogTestOptions(int32_t option, char* name)
{
    if (option < 1 || option > 4)
        return 0;
    std::snprintf(name, 256, "Quality %d", option);
    return 1;
}

class FileDialogTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        InitializeFormatRegistry();
        ASSERT_EQ(CImageGate_InternalRW::InitializeWriter_Custom(FourCharCode('J', 'P', 'E', 'G'), ".jpg", "JPEG Test",
                                                                &CExBitmapFile::New, &FileDialogTestOptions),
                  0);
        ResetFileDialogMemory_();
        gFileDialogTestScript.clear();
        gFileDialogTestSeen.clear();
        SetImageDialogProvider(&FileDialogTestWindow);
        (void)CImageGate_SaveImage::Construct_SaveImageParams(request_, 1);
        destination_ = CFileSp(Path("render.jpg").c_str());
        request_.destination = &destination_;
    }
    void TearDown() override
    {
        SetImageDialogProvider(nullptr);
        InitializeFormatRegistry();
        ApplSpoolTest::TearDown();
    }
    sSaveImageParams request_;
    CFileSp destination_;
};

} // namespace

TEST_F(FileDialogTest, TheSaveDialogKeepsTheNameInStepWithTheFormat)
{
    gFileDialogTestScript = {{platform::FileDialogAnswer::Cancelled, nullptr, nullptr, 0}};
    request_.compression = 5;
    ASSERT_EQ(CImageGate_SaveImage::SaveImageDialog(&request_, nullptr), 24);
    EXPECT_STREQ(destination_.Path(), Path("render.jpg").c_str()) << "a cancel changes nothing";
    EXPECT_EQ(request_.compression, 5);
    ASSERT_EQ(gFileDialogTestSeen.size(), 1u);
    const SFileDialogTestSeen& first = gFileDialogTestSeen[0];
    EXPECT_EQ(first.name, "render") << "the extension the filter adds is cut";
    EXPECT_EQ(first.defaultExtension, ".jpg");
    EXPECT_EQ(first.options, (std::vector<std::string>{"Quality 1", "Quality 2", "Quality 3", "Quality 4"}));
    EXPECT_EQ(first.option, 1) << "subtype 5 of 4 options opens on option 1";
    EXPECT_EQ(first.folder + "/", Path(""));

    gFileDialogTestSeen.clear();
    gFileDialogTestScript = {{platform::FileDialogAnswer::Chosen, "photo.JPG", nullptr, 3},
                             {platform::FileDialogAnswer::Chosen, "photo", nullptr, 3}};
    ASSERT_EQ(CImageGate_SaveImage::SaveImageDialog(&request_, nullptr), 0);
    EXPECT_EQ(gFileDialogTestSeen.size(), 2u) << "photo.JPG is refused under the JPEG filter";
    EXPECT_STREQ(destination_.Path(), Path("photo.jpg").c_str());
    EXPECT_EQ(request_.compression, 3);
    EXPECT_EQ(request_.fileType, 0u);
    EXPECT_STREQ(request_.extension, ".jpg");
    EXPECT_EQ(request_.deleteFirst, 0);
}

TEST_F(FileDialogTest, AFormatWithoutOptionsGivesSubtypeZeroAndAnExistingFileIsReported)
{
    std::ofstream(Path("pic.bmp")) << "x";
    gFileDialogTestScript = {{platform::FileDialogAnswer::Chosen, "pic", ".bmp", 0}};
    ASSERT_EQ(CImageGate_SaveImage::SaveImageDialog(&request_, nullptr), 0);
    EXPECT_STREQ(destination_.Path(), Path("pic.bmp").c_str());
    EXPECT_EQ(request_.compression, 0);
    EXPECT_STREQ(request_.extension, ".bmp");
    EXPECT_EQ(request_.deleteFirst, 1) << "the chosen file existed";

    // The next save starts on the remembered filter and folder.
    gFileDialogTestSeen.clear();
    request_.extension[0] = 0;
    destination_ = CFileSp();
    gFileDialogTestScript = {{platform::FileDialogAnswer::Cancelled, nullptr, nullptr, 0}};
    EXPECT_EQ(CImageGate_SaveImage::SaveImageDialog(&request_, nullptr), 24);
    ASSERT_EQ(gFileDialogTestSeen.size(), 1u);
    EXPECT_EQ(gFileDialogTestSeen[0].defaultExtension, ".bmp");
    EXPECT_EQ(gFileDialogTestSeen[0].folder + "/", Path(""));
    EXPECT_TRUE(gFileDialogTestSeen[0].options.empty());
}

TEST_F(FileDialogTest, TheOpenDialogRemembersOnlyAChosenFile)
{
    PathPreferences().entries[4].spec = CFileSp(Path("old.bmp").c_str());
    CFileSp target;
    gFileDialogTestScript = {{platform::FileDialogAnswer::Cancelled, nullptr, nullptr, 0}};
    EXPECT_EQ(OpenImageFileDialog(nullptr, &target, nullptr, 0), 24);
    EXPECT_STREQ(PathPreferences().entries[4].spec.Path(), Path("old.bmp").c_str());
    ASSERT_EQ(gFileDialogTestSeen.size(), 1u);
    EXPECT_EQ(gFileDialogTestSeen[0].name, "old.bmp") << "opens on the remembered file";

    gFileDialogTestScript = {{platform::FileDialogAnswer::Chosen, "new.bmp", nullptr, 0}};
    imagegate::CFileDialog dialog;
    CFileSp spec(Path("old.bmp").c_str());
    uint32_t type = 0;
    uint8_t cancelled = 1;
    ASSERT_EQ(dialog.GetFile(spec, type, cancelled, nullptr, 0), 0);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(type, kBitmapFileType);
    EXPECT_STREQ(spec.Path(), Path("new.bmp").c_str());

    gFileDialogTestScript = {{platform::FileDialogAnswer::Failed, nullptr, nullptr, 0}};
    EXPECT_NE(OpenImageFileDialog(nullptr, &target, nullptr, 0), 0);
    EXPECT_NE(OpenImageFileDialog(nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(FileDialogTest, AWindowThatKeepsTypingARefusedNameEndsAsCancelled)
{
    for (int i = 0; i < 40; ++i)
        gFileDialogTestScript.push_back({platform::FileDialogAnswer::Chosen, "x.png", nullptr, 0});
    EXPECT_EQ(CImageGate_SaveImage::SaveImageDialog(&request_, nullptr), 24);
    EXPECT_STREQ(destination_.Path(), Path("render.jpg").c_str());
}
