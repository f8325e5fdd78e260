#include "plugins/common/ImportPlugInFrame.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string ImportFrameNumericLocale()
{
    const char* name = std::setlocale(LC_NUMERIC, nullptr);
    return name ? name : "";
}

TEST(ImportPlugInFrame, InitAnswersTheVersionWordsAndTakesTheLanguage)
{
    PluginVersionRecord record{};
    record.language = 2;
    EXPECT_EQ(ImportPlugInInit(&record), 0);
    const uint32_t expected[8] = {1, 0, 1, 0, 4, 0, 0, 21};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record.interfaceVersion[i], expected[i]);
        EXPECT_EQ(record.oldestHost[i], expected[4 + i]);
    }
    EXPECT_EQ(gPlugInLanguage, 2);
    EXPECT_EQ(ImportPlugInTerminate(), 0);
}

// Init puts the numeric category to "C" even without a record; terminate gives back the one the
// host had (a host that keeps "C" must not find the user's locale afterwards).
TEST(ImportPlugInFrame, TheNumericLocaleIsCWhileInitialisedAndRestoredAfter)
{
    const std::string before = ImportFrameNumericLocale();
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.utf8"), nullptr);
    EXPECT_EQ(ImportPlugInInit(nullptr), 0);
    EXPECT_EQ(ImportFrameNumericLocale(), "C");
    EXPECT_EQ(ImportPlugInTerminate(), 0);
    EXPECT_EQ(ImportFrameNumericLocale(), "C.utf8");
    std::setlocale(LC_NUMERIC, before.c_str());
}

float ImportFrameScan(const char* text)
{
    float value = 0;
    return std::sscanf(text, "%f", &value) == 1 ? value : -1.0f;
}

// Under a user's locale with a decimal comma (compiled for the test from the system's locale
// sources, which build.sh installs), formatted input of "1.5" reads 1.5 while the plug-in is
// initialised, and the user's reading comes back after terminate.
TEST(ImportPlugInFrame, ADecimalCommaLocaleReadsPointsWhileInitialised)
{
    char folder[] = "/tmp/importframeXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string compile = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    (void)std::system(compile.c_str());
    const char* oldPath = std::getenv("LOCPATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("LOCPATH", folder, 1);
    const std::string before = ImportFrameNumericLocale();
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no decimal-comma locale could be compiled";
    EXPECT_EQ(ImportFrameScan("1.5"), 1.0f); // the comma locale stops at the point
    ImportPlugInInit(nullptr);
    EXPECT_EQ(ImportFrameScan("1.5"), 1.5f);
    ImportPlugInTerminate();
    EXPECT_EQ(ImportFrameNumericLocale(), "de_DE.UTF-8");
    EXPECT_EQ(ImportFrameScan("1.5"), 1.0f);
    std::setlocale(LC_NUMERIC, before.c_str());
    if (oldPath)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

TEST(ImportPlugInFrame, StringsComeFromTheTableByNumberAndFitTheirField)
{
    const SPlugInString table[] = {{1, "first"}, {7, "a longer text"}};
    char field[5];
    EXPECT_TRUE(LoadPlugInString(table, 2, 7, field, sizeof(field)));
    EXPECT_STREQ(field, "a lo");
    EXPECT_FALSE(LoadPlugInString(table, 2, 3, field, sizeof(field)));
    EXPECT_STREQ(field, "");
}

} // namespace
