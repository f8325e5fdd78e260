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

TEST(ExportTerrainFormat, OnlyAFormatForOneLongIsTakenFromTheResourceFile)
{
    struct Case {
        const char* format;
        bool accepted;
    } cases[] = {
        {"%ld Polygons", true}, {"%d", true},       {"Faces: %-8ld (100%%)", true}, {"%s%n", false},
        {"%ld of %ld", false},  {"no count", false}, {"%", false},                  {"%lx", false},
        {"%ls", false},         {"%%d", false},     {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPolygonCountFormat(c.format), c.accepted) << (c.format ? c.format : "null");
}

TEST(ExportTerrainFormat, HueSectorsGiveTheirColours)
{
    struct Case {
        float h, s, v;
        float r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},     {360, 1, 1, 1, 0, 0},  {60, 1, 1, 1, 1, 0},     {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},   {240, 1, 1, 0, 0, 1},  {300, 1, 1, 1, 0, 1},    {30, 1, 1, 1, 0.5f, 0},
        {90, 0.5f, 1, 0.75f, 1, 0.5f}, {45, 0, 0.25f, 0.25f, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        const SRgb rgb = HsvToRgb(c.h, c.s, c.v);
        EXPECT_FLOAT_EQ(rgb.r, c.r) << c.h;
        EXPECT_FLOAT_EQ(rgb.g, c.g) << c.h;
        EXPECT_FLOAT_EQ(rgb.b, c.b) << c.h;
    }
}

} // namespace

namespace {

TEST(ExportTerrainFormat, TheSizeMenuChecksTheItemOfTheMapSize)
{
    const struct {
        int32_t width, item;
    } cases[] = {{16, 1}, {64, 1}, {65, 2}, {128, 2}, {256, 3}, {512, 4}, {1000, 5}, {1024, 5}, {2048, 6}, {4096, 7}, {8192, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeMenuPosition(c.width), c.item) << c.width;
}

} // namespace
