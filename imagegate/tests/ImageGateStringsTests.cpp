#include "imagegate/api/ImageGateStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/util/TextRoutines.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "imagegate/tests/ApplSpoolTest.h"

TEST(ImageGateStrings, FitSizeKeepsProportionsInsideTheBox)
{
    const struct {
        int32_t w, h, bw, bh, ow, oh;
    } cases[] = {
        {200, 100, 50, 50, 50, 25}, {100, 200, 50, 50, 25, 50}, {10, 10, 0, 0, 10, 10},  {0, 10, 50, 50, 0, 50},
        {50, 50, 50, 50, 50, 50},   {10, 5, 100, 100, 100, 50}, {1000, 1, 10, 10, 10, 1}, {3, 1, 2, 2, 2, 1},
        {100000, 100000, 70000, 30000, 30000, 30000},
    };
    for (const auto& c : cases) {
        int32_t ow = -1, oh = -1;
        FitSize(c.w, c.h, c.bw, c.bh, ow, oh);
        EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
        EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    }
}

namespace {

// The library's strings, read from the compiled data file or from one the test writes;
// restored afterwards.
class ImageGateStringsTest : public ListEnvTest {
protected:
    void SetUp() override
    {
        ListEnvTest::SetUp();
        dataHome_ = std::make_unique<CImageGateDataHome>(Path(""));
        saved_ = LibraryStrings();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
    }
    void TearDown() override
    {
        LibraryStrings() = saved_;
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
        CImageGate_Options::Set_Option_AlwaysSavePSImportedImagesToTempFile(0);
        dataHome_.reset();
        ListEnvTest::TearDown();
    }
    // A data file of its own whose list 152 holds the signature; the library reads it.
    void UseDataFileWithSignature(const char* signature)
    {
        const std::string name = std::string("data-") + signature + ".dat";
        {
            std::unique_ptr<CTestResEnv> env = Open(name);
            ASSERT_TRUE(env->IsValid());
            Store(*env, "ixtx", 152, "152", SListBytes().Entry("Unknown").Entry(signature).bytes);
        }
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(Path(name).c_str());
    }

private:
    std::unique_ptr<CImageGateDataHome> dataHome_;
    SLibraryStrings saved_;
};

} // namespace

TEST_F(ImageGateStringsTest, TextsComeFromTheDataFileWithTheirDefaultsBehind)
{
    char text[64];
    ASSERT_EQ(ReadLibraryText(text, 152, 5, sizeof text, "x"), kNoErr);
    EXPECT_STREQ(text, "Shortcut to");
    ASSERT_EQ(ReadLibraryText(text, 152, 99, sizeof text, "fallback"), kNoErr) << "beyond the list";
    EXPECT_STREQ(text, "fallback");
    ASSERT_EQ(ReadLibraryText(text, 188, 3, 6, nullptr), kNoErr);
    EXPECT_STREQ(text, "Save ");
    EXPECT_NE(ReadLibraryText(text, 999, 0, sizeof text, "kept"), kNoErr) << "a missing list";
    EXPECT_STREQ(text, "kept");

    CImageGate_Strings::Set_ImageGate_dat_Pathname_String("/nowhere/imagegate.dat");
    EXPECT_EQ(ReadLibraryText(text, 152, 5, sizeof text, "kept"), kErrFileNotFound);
    EXPECT_STREQ(text, "kept");

    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
    ReadLibraryStrings();
    EXPECT_STREQ(LibraryStrings().signature, "Zolk");
    EXPECT_STREQ(LibraryStrings().keptSignature[1], "Zolk");
    EXPECT_STREQ(LibraryStrings().readingPrefix, "Reading ");
    EXPECT_STREQ(LibraryStrings().applicationName, "Quarn");
    EXPECT_EQ(CImageGate_Options::Get_Option_EnablePSFilterPlugins(), 1);
}

TEST_F(ImageGateStringsTest, StatusTextsDropALongNameAndSettersCutToTheirBuffers)
{
    CopyText("Reading ", LibraryStrings().readingPrefix, 64);
    CopyText("Saving ", LibraryStrings().savingPrefix, 64);
    char text[64];
    ReadingStatusText(CFileSp("/pictures/sky.jpg"), text, sizeof text);
    EXPECT_STREQ(text, "Reading sky.jpg");
    ReadingStatusTextFor("a-very-long-picture-name.png", text, sizeof text);
    EXPECT_STREQ(text, "Reading ...");
    SavingStatusText(CFileSp("/p/twenty-one-characters.j"), text, sizeof text);
    EXPECT_STREQ(text, "Saving ...") << "30 characters";
    SavingStatusText(CFileSp("/p/twenty-one-chars.j"), text, sizeof text);
    EXPECT_STREQ(text, "Saving twenty-one-chars.j");

    CImageGate_Strings::Set_Application_Signature("wohSXYZ");
    EXPECT_STREQ(LibraryStrings().signature, "wohS");
    CImageGate_Strings::Set_ApplicationName_String(std::string(100, 'n').c_str());
    EXPECT_EQ(std::strlen(LibraryStrings().applicationName), 63u);

    AppCallbackProc proc = nullptr;
    EXPECT_EQ(CImageGate_AppCallbacks::Set_AppCallback(eAppCallback(1), [] {}), 1);
    EXPECT_EQ(CImageGate_AppCallbacks::Get_AppCallback(eAppCallback(1), &proc), 1);
    ASSERT_EQ(CImageGate_AppCallbacks::Set_AppCallback(eAppCallback_PaintPump, PumpPaintMessages), 0);
    ASSERT_EQ(CImageGate_AppCallbacks::Get_AppCallback(eAppCallback_PaintPump, &proc), 0);
    EXPECT_EQ(proc, &PumpPaintMessages);
    ASSERT_EQ(CImageGate_AppCallbacks::Set_AppCallback(eAppCallback_PaintPump, nullptr), 0);
}

TEST_F(ImageGateStringsTest, ASignatureOfShowTurnsFilterPlugInsOff)
{
    const struct {
        const char* signature;
        uint8_t filters;
    } cases[] = {{"SHOW", 0}, {"WOHS", 0}, {"Show", 0}, {"wohS", 0}, {"sHoW", 1}, {"Zolk", 1}};
    for (const auto& c : cases) {
        CImageGate_Options::Set_Option_EnablePSFilterPlugins(1);
        CImageGate_Options::Set_Option_AlwaysSavePSImportedImagesToTempFile(0);
        UseDataFileWithSignature(c.signature);
        ReadLibraryStrings();
        EXPECT_STREQ(LibraryStrings().keptSignature[0], c.signature);
        EXPECT_EQ(CImageGate_Options::Get_Option_EnablePSFilterPlugins(), c.filters) << c.signature;
        EXPECT_EQ(CImageGate_Options::Get_Option_AlwaysSavePSImportedImagesToTempFile(), 1 - c.filters)
            << c.signature;
        EXPECT_STREQ(LibraryStrings().shortcutPrefix, "Shortcut to") << "a missing list keeps the default";
    }
}

TEST(ImageGateStrings, StampsAndApplicationExtensionRequests)
{
    // 1 January 2000 00:00:00 UTC: 86400 x 1 + 2592000 x 1 + 31104000 x 2000, past 32 bits.
    EXPECT_EQ(SecondsStampOf(946684800), 86400LL + 2592000LL + 31104000LL * 2000);
    char stamp[40];
    FormatTimeStamp(stamp, sizeof stamp);
    EXPECT_EQ(std::count(stamp, stamp + std::strlen(stamp), '_'), 2);

    EXPECT_STREQ(AppExtensionFor("jPeG"), ".jpg");
    EXPECT_STREQ(AppExtensionFor(".png"), ".png");
    EXPECT_STREQ(AppExtensionFor("JPG"), "JPG");

    SAppExtensionRecord record;
    record.code = kAppExtensionCode;
    EXPECT_EQ(HandleAppExtensionRequest(0, &record), 0);
    EXPECT_EQ(HandleAppExtensionRequest(5, &record), 4);
    EXPECT_EQ(record.application, nullptr);
    SAppExtensionRecord other;
    other.code = 0x41424344;
    EXPECT_EQ(HandleAppExtensionRequest(5, &other), 0) << "another code is ignored";
}

TEST_F(ImageGateStringsTest, ADamagedDataFileKeepsTheDefaultsAndNeverReadsOutside)
{
    UseDataFileWithSignature("Zolk");
    const std::string whole = ReadFile("data-Zolk.dat");
    ASSERT_GT(whole.size(), 64u);
    // Cut at every length up to the end of the list's header area, then in steps beyond it.
    for (size_t length = 0; length < whole.size(); length += length < 600 ? 1 : 37) {
        WriteFile("cut.dat", whole.substr(0, length));
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(Path("cut.dat").c_str());
        char text[16];
        const int32_t err = ReadLibraryText(text, 152, 1, sizeof text, "dflt");
        if (err != kNoErr) {
            EXPECT_STREQ(text, "dflt") << length;
        } else {
            EXPECT_TRUE(std::strcmp(text, "dflt") == 0 || std::strcmp(text, "Zolk") == 0) << length << ": " << text;
        }
    }
    WriteFile("junk.dat", std::string(300, '\xFF'));
    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(Path("junk.dat").c_str());
    char text[16];
    EXPECT_NE(ReadLibraryText(text, 152, 1, sizeof text, "dflt"), kNoErr);
    EXPECT_STREQ(text, "dflt");
}

TEST_F(ImageGateStringsTest, InitializeStartsTheLibraryOnceWithTheHostsStringsLast)
{
    UseDataFileWithSignature("wohS");
    const std::string dataFile = Path("data-wohS.dat");
    ASSERT_EQ(imGt::Initialize(dataFile.c_str()), kNoErr);
    EXPECT_TRUE(CImLink::IsStarted());
    EXPECT_STREQ(LibraryStrings().dataFilePath, dataFile.c_str());
    EXPECT_STREQ(LibraryStrings().keptSignature[0], "wohS") << "the data file's signature is kept";
    EXPECT_STREQ(LibraryStrings().signature, "Vld6") << "the host's default, cut to 4 characters";
    EXPECT_STREQ(LibraryStrings().applicationName, "Quarn 6.0");
    EXPECT_EQ(CImageGate_Options::Get_Option_EnablePSFilterPlugins(), 1) << "turned on again after the data file";
    EXPECT_EQ(CImageGate_Options::Get_Option_AlwaysSavePSImportedImagesToTempFile(), 1);
    AppCallbackProc pump = nullptr;
    ASSERT_EQ(CImageGate_AppCallbacks::Get_AppCallback(eAppCallback_PaintPump, &pump), 0);
    EXPECT_EQ(pump, &PumpPaintMessages);

    // A second start reads nothing again; a stop lets the next start read anew.
    CopyText("changed", LibraryStrings().readingPrefix, 64);
    ASSERT_EQ(imGt::Initialize(nullptr), kNoErr);
    EXPECT_STREQ(LibraryStrings().readingPrefix, "changed");
    EXPECT_EQ(imGt::Terminate(), kNoErr);
    EXPECT_FALSE(CImLink::IsStarted());
    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
    ASSERT_EQ(imGt::Initialize(nullptr), kNoErr);
    EXPECT_STREQ(LibraryStrings().readingPrefix, "Reading ");
    EXPECT_EQ(imGt::Terminate(), kNoErr);
    ASSERT_EQ(CImageGate_AppCallbacks::Set_AppCallback(eAppCallback_PaintPump, nullptr), 0);
}

TEST(ImageGateHack, TheParkedLinkListIsOnlyAPointer)
{
    CSpoolDynTable<CImLink*>* list = reinterpret_cast<CSpoolDynTable<CImLink*>*>(uintptr_t(1));
    EXPECT_EQ(CImageGate_Hack::Load_CImLinkList_Pointer(list), 0);
    EXPECT_EQ(list, nullptr) << "nothing parked yet";
    int first = 0;
    int second = 0;
    CSpoolDynTable<CImLink*>* a = reinterpret_cast<CSpoolDynTable<CImLink*>*>(&first);
    CSpoolDynTable<CImLink*>* b = reinterpret_cast<CSpoolDynTable<CImLink*>*>(&second);
    EXPECT_EQ(CImageGate_Hack::Save_CImLinkList_Pointer(a), 0);
    EXPECT_EQ(CImageGate_Hack::Save_CImLinkList_Pointer(b), 0);
    EXPECT_EQ(CImageGate_Hack::Load_CImLinkList_Pointer(list), 0);
    EXPECT_EQ(list, b);
    CSpoolDynTable<CImLink*>* none = nullptr;
    EXPECT_EQ(CImageGate_Hack::Save_CImLinkList_Pointer(none), 0);
}
