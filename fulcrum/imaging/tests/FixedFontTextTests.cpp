/*
 * Tests the fixed-size text functions at two levels: the boxes they report for several encodings
 * and justifications, and the pixels they leave in a small image. The drawing test works on one
 * image throughout, so each step builds on the pixels of the steps before it.
 */
#include "fulcrum/imaging/FixedFontText.h"

#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

#include <string>

namespace {

class FixedFontTextTest : public ImageFixture {
protected:
    // Reads through the total area, so pixels outside the active area can be checked as well.
    uint32_t At(CImage& image, int32_t x, int32_t y)
    {
        const CiRect whole = image.TotalArea();
        CImNavigator nav(&image, &whole);
        return nav.AtAbs(x, y)->Get();
    }
};

} // namespace

TEST(FixedFontText, BoxesAreSixPixelsACharacterPlacedByTheJustification)
{
    // Three 16-bit units for three characters, which must come out as wide as "abc".
    const std::u16string wide = u"a\u00E9\u4E00";
    struct Case {
        const char* text;
        CIntlSupport::EEncoding encoding;
        C2Vector just;
        CiRect box;
    };
    // Boxes are top, left, bottom, right. At x 20, y 10, three characters reach 3 * 6 = 18 to the
    // right and 13 down: {10, 20, 23, 38}. Justified by (0.5, 1), the box moves 9 left and 13 up.
    // The two UTF-8 bytes of the accented letter count as one character, hence a right edge of 32.
    for (const Case& c :
         {Case{"abc", CIntlSupport::kDefaultEncoding, {0, 0}, {10, 20, 23, 38}},
          Case{"abc", CIntlSupport::kUTF8, {0.5f, 1}, {-3, 11, 10, 29}},
          Case{"a\xC3\xA9", CIntlSupport::kUTF8, {0, 0}, {10, 20, 23, 32}},
          Case{reinterpret_cast<const char*>(wide.c_str()), CIntlSupport::kUTF16, {0, 0}, {10, 20, 23, 38}},
          Case{"", CIntlSupport::kDefaultEncoding, {0, 0}, {0, 0, 0, 0}},
          Case{nullptr, CIntlSupport::kDefaultEncoding, {0, 0}, {0, 0, 0, 0}}}) {
        CFoStyle style;
        style.SetJust(c.just);
        EXPECT_EQ(fixedtext::Bounds(c.text, C2Vector(20, 10), style, c.encoding), c.box) << (c.text ? c.text : "null");
    }
}

TEST_F(FixedFontTextTest, GlyphsBlendTheColourOrWriteCoverageIntoAlphaWithinTheActiveArea)
{
    CImParms parms;
    // 12 by 13 pixels hold exactly two character cells.
    CImage image(CImCreation(appl_->SpoolEnv(), 12, 13), parms);
    ASSERT_TRUE(image.SetIVs(0x80FFFFFFu));
    CFoStyle style;
    style.SetColor(CImVector(0xFF0000FFu));
    // "|" is column 2 of its cell, rows 3 to 9; the second bar falls outside the active area.
    ASSERT_TRUE(image.SetActiveArea(CiRect(0, 0, 13, 6)));
    ASSERT_EQ(fixedtext::Draw("||", C2Vector(0, 0), &image, style, CIntlSupport::kDefaultEncoding), 0);
    image.ResetActiveArea();
    EXPECT_EQ(At(image, 2, 3), 0xFF0000FFu);
    EXPECT_EQ(At(image, 2, 9), 0xFF0000FFu);
    EXPECT_EQ(At(image, 2, 10), 0x80FFFFFFu);
    EXPECT_EQ(At(image, 1, 3), 0x80FFFFFFu);
    // Column 8 is column 2 of the second cell, beyond the active area's right edge at 6.
    EXPECT_EQ(At(image, 8, 3), 0x80FFFFFFu);
    // Alpha only: the colour stays.
    style.SetAlpha(true);
    ASSERT_EQ(fixedtext::Draw("|", C2Vector(6, 0), &image, style, CIntlSupport::kDefaultEncoding), 0);
    EXPECT_EQ(At(image, 8, 3), 0xFFFFFFFFu);
    EXPECT_EQ(At(image, 7, 3), 0x80FFFFFFu);
    // Half-transparent colour over half-transparent white.
    style.SetAlpha(false);
    style.SetColor(CImVector(0x80000000u));
    // This bar would lie at column -4, wholly outside the image; drawing it must still succeed.
    ASSERT_EQ(fixedtext::Draw("|", C2Vector(-6, 0), &image, style, CIntlSupport::kDefaultEncoding), 0);
    // One row lower, the bar covers rows 4 to 10, and row 10 is still the untouched white.
    ASSERT_EQ(fixedtext::Draw("|", C2Vector(0, 1), &image, style, CIntlSupport::kDefaultEncoding), 0);
    // The colour is mixed by the source alpha alone: 255 * 127 / 255 = 127, or 0x7F. The alphas
    // combine to 128 + 128 * 127 / 255, about 191.7, which is cut to 0xBF.
    EXPECT_EQ(At(image, 2, 10), 0xBF7F7F7Fu);
}
