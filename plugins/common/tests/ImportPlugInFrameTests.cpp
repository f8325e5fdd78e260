#include "plugins/common/ImportPlugInFrame.h"

#include <gtest/gtest.h>

#include <clocale>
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

    // Under a decimal-comma locale, formatted input of "1.5" reads 1.5 while initialised.
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (comma) {
        ImportPlugInInit(nullptr);
        float value = 0;
        EXPECT_EQ(std::sscanf("1.5", "%f", &value), 1);
        EXPECT_FLOAT_EQ(value, 1.5f);
        ImportPlugInTerminate();
        EXPECT_EQ(ImportFrameNumericLocale(), comma);
    }
    std::setlocale(LC_NUMERIC, before.c_str());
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
