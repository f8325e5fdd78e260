#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportTerrainFormat, ATypeNameSplitsIntoItsLabelAndExtension)
{
    struct Case {
        const char* name;
        const char* label;
        const char* extension;
        bool small;
    } cases[] = {
        {"Windows Bitmap (*.bmp)", "Windows Bitmap", "*.bmp", true},  // 14 characters: the small font
        {"JPEG  (*.jpg)", "JPEG", "*.jpg", false},
        {"TIFF (*.tif", "TIFF", "*.tif", false},                      // no closing parenthesis
        {"(*.png)", "(*.png)", " ", false},                           // nothing before the extension
        {"Default", "Default", " ", false},
        {"A long name without extension", "A long name without extension", " ", false},
    };
    for (const Case& c : cases) {
        const SImageFormatName split = SplitImageFormatName(c.name);
        EXPECT_EQ(split.label, c.label) << c.name;
        EXPECT_EQ(split.extension, c.extension) << c.name;
        EXPECT_EQ(split.small, c.small) << c.name;
    }
}

} // namespace
