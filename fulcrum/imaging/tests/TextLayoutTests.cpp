/*
 * Checks how a shared test font measures and draws text: widths and boxes in font units first,
 * then placement, line breaks and list items in pixels. The fixture takes the font and a holder in
 * SetUp; Box measures through Bounds, while Covered finds the pixels a draw really touched, so
 * measured and drawn results can be compared. Rectangles list top, left, bottom, right. Most
 * expected numbers follow from the advances in the first table, multiplied by the font size of 10
 * in the drawing tests.
 */
#include "fulcrum/imaging/tests/FontFixture.h"

#include "fulcrum/core/ResultCodes.h"

#include <cstring>
#include <string>

namespace {

class TextLayoutTest : public FontFixture {
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        font_ = Shared(1);
        ASSERT_NE(font_, nullptr);
        holder_ = std::make_unique<CFontHolder>(font_);
        ASSERT_TRUE(holder_->IsHeld());
    }
    // Undoes SetUp backwards: the hold ends before the font is given back, and both happen before
    // the base fixture goes. GoogleTest calls TearDown even after a failed ASSERT in SetUp, so
    // font_ may be null here.
    void TearDown() override
    {
        holder_.reset();
        if (font_)
            GiveBack(font_);
        FontFixture::TearDown();
    }
    // Spacing is fixed at 0 and leading at 2. A wrap of 0 picks the overload of Bounds that takes
    // no wrap at all.
    CRect Box(const char* text, float* descent = nullptr, float wrap = 0)
    {
        float d = 0;
        const CRect box = wrap ? font_->Bounds(d, text, 0, 2, wrap, kEnc) : font_->Bounds(d, text, 0, 2, kEnc);
        if (descent)
            *descent = d;
        return box;
    }
    // The columns and rows of the image that have any coverage, as a box.
    static CiRect Covered(CImage& image)
    {
        // Right and bottom are exclusive: covered pixels (5, 3) and (7, 4) give top 3, left 5,
        // bottom 5, right 8. The first covered pixel replaces the starting box, which would
        // otherwise bring the image's origin into the union.
        CiRect box(0, 0, 0, 0);
        bool any = false;
        for (int32_t y = 0; y < int32_t(image.TotalRows()); ++y)
            for (int32_t x = 0; x < int32_t(image.UnitsPerRow()); ++x)
                if (Alpha(image, x, y) != 0) {
                    const CiRect p(y, x, y + 1, x + 1);
                    box = any ? CiRect::Union(box, p) : p;
                    any = true;
                }
        return box;
    }

    static constexpr CIntlSupport::EEncoding kEnc = CIntlSupport::kDefaultEncoding;
    CTestFont* font_ = nullptr;
    std::unique_ptr<CFontHolder> holder_;
};

} // namespace

TEST_F(TextLayoutTest, WidthsAndBoxesInFontUnits)
{
    struct SCase {
        const char* text;
        float word, line;
    };
    // An a counts 1, b and the space 0.5 each, so the line "a ab" is 1 + 0.5 + 1.5 = 3. A leading
    // space ends the first word at once, hence width 0 for " a".
    const SCase cases[] = {
        {"", 0, 0},
        {"ab", 1.5f, 1.5f},
        {"ab\rba", 1.5f, 1.5f},
        {"a ab", 1.0f, 3.0f},   // the word with the space (a point) that ends it
        {" a", 0, 1.5f},
        {"a\na", 2.5f, 2.5f},   // LF measures as glyph 0
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(font_->WordWidth(c.text, 0, 2, kEnc), c.word) << c.text;
        EXPECT_EQ(font_->LineWidth(c.text, 0, 2, kEnc), c.line) << c.text;
    }
    EXPECT_EQ(font_->LineWidth("ab", 0.5f, 2, kEnc), 2.0f) << "spacing follows every glyph";

    float descent = -1;
    // Bottom 2.25 is the second baseline at 2 plus the descent of 0.25.
    EXPECT_EQ(Box("ab\rba", &descent), CRect(-1, 0, 2.25f, 1.75f)) << "the second line a leading lower";
    EXPECT_EQ(descent, 0.25f);
    EXPECT_EQ(Box("b\raa", &descent), CRect(-1, 0, 2, 2));
    EXPECT_EQ(descent, 0.0f) << "the descent is that of the last line";
    EXPECT_EQ(Box(""), CRect(0, 0, 0, 0));

    // A wrap narrower than every word ends each line at its space; a long word stays whole.
    EXPECT_EQ(Box("aa aa", nullptr, 0.5f), CRect(-1, 0, 2, 2));
    EXPECT_EQ(font_->LineWidth("aa aa", 0, 2, 0.5f, kEnc), 2.0f);
    // With room for everything there is one line: its bottom is the baseline at 0 and its right
    // edge 2 + 0.5 + 2 = 4.5.
    EXPECT_EQ(Box("aa aa", nullptr, 100), CRect(-1, 0, 0, 4.5f));
}

TEST_F(TextLayoutTest, DrawingPlacesTheBoxThatBoundsReports)
{
    CFoStyle style(C22Matrix(10, 0, 0, 10), CImVector(0xFF000000u), true, false);
    ASSERT_EQ(style.SetFont(font_, false), kNoErr);
    struct SCase {
        const char* text;
        C2Vector just;
    };
    const SCase cases[] = {
        {"ab", C2Vector(0, 0)},
        {"ab\ra", C2Vector(0.5f, 0.5f)},
        {"ba", C2Vector(1, 1)},
    };
    for (const SCase& c : cases) {
        style.SetJust(c.just);
        auto image = MakeImage(60, 60, 0);
        // Bounds gets the same position and style as Draw, so both boxes are in image pixels and
        // can be compared directly.
        const CiRect bounds = font_->Bounds(c.text, C2Vector(30, 30), style, kEnc);
        ASSERT_TRUE(font_->Draw(c.text, C2Vector(30, 30), image.get(), style, kEnc)) << c.text;
        const CiRect covered = Covered(*image);
        EXPECT_TRUE(covered.NotEmpty()) << c.text;
        EXPECT_LE(bounds.left, covered.left) << c.text;
        EXPECT_LE(bounds.top, covered.top) << c.text;
        EXPECT_GE(bounds.right, covered.right) << c.text;
        EXPECT_GE(bounds.bottom, covered.bottom) << c.text;
        // The reported box may exceed the ink by up to 3 pixels at the left and right; above and
        // below only containment is checked.
        EXPECT_LE(covered.left - bounds.left, 3) << c.text;
        EXPECT_LE(bounds.right - covered.right, 3) << c.text;
    }
    (void)style.SetFont(nullptr, false);

    // Centred lines: the short second line sits in the middle of the first.
    CFoStyle centred(C22Matrix(10, 0, 0, 10), CImVector(0xFF000000u), C2Vector(0.5f, 0), 0, 2, true, false, false);
    (void)centred.SetFont(font_, false);
    auto image = MakeImage(60, 60, 0);
    // The box's top centre lies at the position: the first line from 20 to 40 across.
    ASSERT_TRUE(font_->Draw("aa\ra", C2Vector(30, 20), image.get(), centred, kEnc));
    EXPECT_EQ(Alpha(*image, 22, 25), 255u);
    EXPECT_EQ(Alpha(*image, 30, 45), 255u) << "second line from 25 to 35, two leadings lower";
    // Columns 22 and 38 lie under the first line but outside 25 to 35. A second line aligned left
    // would cover the one, aligned right the other.
    EXPECT_EQ(Alpha(*image, 22, 45), 0u);
    EXPECT_EQ(Alpha(*image, 38, 45), 0u);
    (void)centred.SetFont(nullptr, false);

    // An LF is measured but not drawn; an empty text draws nothing and succeeds.
    auto lf = MakeImage(60, 60, 0);
    CFoStyle plain(C22Matrix(10, 0, 0, 10), CImVector(0xFF000000u), true, false);
    ASSERT_TRUE(font_->Draw("\na", C2Vector(5, 30), lf.get(), plain, kEnc));
    // Had the LF moved the pen by its 0.5, which is 5 pixels, the square would start at 10 and
    // column 8 would be empty.
    EXPECT_EQ(Alpha(*lf, 8, 35), 255u) << "a starts where the box does";
    EXPECT_EQ(Covered(*lf).left, 5);
    EXPECT_TRUE(font_->Draw("", C2Vector(5, 30), lf.get(), plain, kEnc));
    EXPECT_TRUE(font_->Draw(nullptr, C2Vector(5, 30), lf.get(), plain, kEnc));
    EXPECT_EQ(font_->Bounds("", C2Vector(5, 30), plain, kEnc), CiRect(0, 0, 0, 0));

    // Wrapping in pixels: each word on its own line.
    CFoStyle wrapped(C22Matrix(10, 0, 0, 10), CImVector(0xFF000000u), true, false);
    // "a a" needs 10 + 5 + 10 = 25 pixels, more than the 15 allowed. Unwrapped, the second square
    // would start at column 20, which is probed below.
    wrapped.SetWrapWidth(15);
    auto lines = MakeImage(60, 60, 0);
    ASSERT_TRUE(font_->Draw("a a", C2Vector(5, 15), lines.get(), wrapped, kEnc));
    EXPECT_EQ(Alpha(*lines, 10, 20), 255u);
    EXPECT_EQ(Alpha(*lines, 10, 30), 255u) << "the second word a leading lower";
    EXPECT_EQ(Alpha(*lines, 20, 20), 0u);
}

TEST_F(TextLayoutTest, ListItemsThatDoNotFitEndInAnEllipsis)
{
    const CImVector black(0xFF000000u);
    // "aaaa" at size 10 is 40 pixels wide; the font is 12.5 pixels high.
    auto fits = MakeImage(60, 20, 0x00FFFFFFu);
    const CiRect wide(0, 0, 20, 50);
    ASSERT_TRUE(font_->DrawListItem("aaaa", fits.get(), 10, 0, nullptr, &wide, kEnc));
    EXPECT_EQ(Covered(*fits).right, 41) << "the last edge half covers pixel 40";

    auto cut = MakeImage(60, 20, 0x00FFFFFFu);
    const CiRect narrow(0, 0, 20, 25);
    // The 16.5 pixels of room hold one square of 10 but not two. The baseline comes from (20 -
    // 12.5) / 2 = 3.75 above the text plus an ascent of 10.
    ASSERT_TRUE(font_->DrawListItem("aaaa", cut.get(), 10, 0, nullptr, &narrow, kEnc));
    // Room 25 - 2.5 - 6 (the ellipsis): one square, then the three dots.
    const CiRect covered = Covered(*cut);
    // The font's height is centred: the baseline at 13.75.
    EXPECT_EQ(covered.right, 16);
    EXPECT_EQ(Alpha(*cut, 5, 8), 255u);
    EXPECT_EQ(Alpha(*cut, 13, 8), 0u) << "no second square";
    EXPECT_NE(Alpha(*cut, 12, 13), 0u) << "the second dot on the baseline";

    // The background is opaque here because the colour is checked, not the coverage.
    auto coloured = MakeImage(60, 20, 0xFFFFFFFFu);
    ASSERT_TRUE(font_->DrawListItem("a", coloured.get(), 10, 0, &black, &wide, kEnc));
    EXPECT_EQ(Pixel(*coloured, 5, 10), 0xFF000000u);
}
