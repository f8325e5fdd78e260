/*
 * Builds style records byte by byte, stores them in the fixture's resource environment and loads
 * them back through CFoStyle::CreateFromRes. The first test follows one shared font through
 * several styles, from loading to the release of its last share. The second covers a style without
 * a font and records that must be refused. The third adds a real system font to the environment
 * and compares drawing by bytes with drawing by UTF-16, and skips itself where the font file is
 * not found. Results are read from image pixels as well as from getters, so the drawing path is
 * covered too.
 */
#include "fulcrum/imaging/tests/FontFixture.h"

#include "fulcrum/core/ResultCodes.h"
#include "platform/SystemFont.h"

#include <cstring>
#include <string>

namespace {

// Stores v with its high byte first, whatever the host's byte order: 300 becomes 00 00 01 2C. It
// overwrites in place, so r must already reach at + 4.
void FoStylePut32(std::string& r, size_t at, uint32_t v)
{
    r[at] = char(v >> 24), r[at + 1] = char(v >> 16), r[at + 2] = char(v >> 8), r[at + 3] = char(v);
}

// Copies the float's bits with memcpy, since reading them through a cast pointer would break the
// aliasing rules; 0.5f is stored as 3F 00 00 00.
void PutF(std::string& r, size_t at, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    FoStylePut32(r, at, bits);
}

// A 'fost' record naming font resource 1 by identity, or a font by name.
std::string Record(uint32_t flags, const char* fontName = nullptr)
{
    // 8 + 96 = 104 bytes, exactly what the fields below fill: the last one starts at 100. The
    // second test relies on this size when it cuts or adds one byte.
    std::string r = "fost0100" + std::string(96, '\0');
    FoStylePut32(r, 24, 1);
    // The zero fill ends the name, and the matrix starts at 60, so a name must stay under 32
    // characters. The identity at 24 remains 1 in a named record as well.
    if (fontName)
        std::memcpy(&r[28], fontName, std::strlen(fontName));
    const float m[4] = {20, 0, 0, 10};
    for (int i = 0; i < 4; ++i)
        PutF(r, 60 + 4 * i, m[i]);
    FoStylePut32(r, 76, 0x80102030u);
    PutF(r, 80, 0.5f);
    PutF(r, 84, 1);
    PutF(r, 88, 0.25f);
    PutF(r, 92, 1.5f);
    FoStylePut32(r, 96, 300);
    FoStylePut32(r, 100, flags);
    return r;
}

class FoStyleTest : public FontFixture {};

} // namespace

TEST_F(FoStyleTest, RecordsSetEveryFieldAndShareTheirFont)
{
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(7)), Record(1 | 2 | 4 | 32));
    AddBytes(*fonts_, CResRef(kCFoStyleResType, "titles"), Record(4 | 8, "serif"));

    CFoStyle* style = nullptr;
    ASSERT_EQ(CFoStyle::CreateFromRes(style, *fonts_, 7), kNoErr);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Trans(), C22Matrix(20, 0, 0, 10));
    EXPECT_EQ(style->Color().Get(), 0x80102030u);
    EXPECT_EQ(style->Just(), C2Vector(0.5f, 1));
    EXPECT_EQ(style->Spacing(), 0.25f);
    EXPECT_EQ(style->Leading(), 1.5f);
    EXPECT_EQ(style->WrapWidth(), 300u);
    EXPECT_TRUE(style->Outline());
    EXPECT_TRUE(style->Alpha());
    EXPECT_TRUE(style->IgDesc());
    ASSERT_NE(style->Font(), nullptr);
    EXPECT_TRUE(style->IsValid());

    // This style starts from the defaults and takes only its font from resource 1, so its matrix
    // is not the record's 20 by 10.
    auto second = std::make_unique<CFoStyle>();
    ASSERT_EQ(second->SetFont(*fonts_, 1, true), kNoErr);
    EXPECT_EQ(second->Font(), style->Font()) << "one font object per resource";
    EXPECT_EQ(second->SetFont(second->Font(), true), kNoErr);
    EXPECT_EQ(second->SetFont(*fonts_, 1, true), kNoErr) << "already current";

    // A copy owns a share of its own: the font outlives the styles it was copied from.
    auto copy = std::make_unique<CFoStyle>(*second);
    delete style;
    second.reset();
    // The count is class-wide and only the copy is left to hold the font here, so it drops to 0
    // once the copy goes.
    EXPECT_EQ(COutlineFont::FontCount(), 1u);
    auto image = MakeImage(40, 40, 0);
    copy->SetAlpha(true);
    EXPECT_EQ(copy->Draw("a", C2Vector(5, 20), image.get(), CIntlSupport::kDefaultEncoding), kNoErr);
    // The box spans x 5 to 17, so column 10 is inside. The image started as zeros, so an alpha of
    // 255 can only come from the glyph.
    EXPECT_EQ(Alpha(*image, 10, 25), 255u) << "the square 12 pixels wide from (5, 20)";
    copy.reset();
    EXPECT_EQ(COutlineFont::FontCount(), 0u);

    // A font name that the environment lacks.
    CFoStyle* missing = nullptr;
    EXPECT_EQ(CFoStyle::CreateFromRes(missing, *fonts_, "titles"), kErrNotFound);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(FoStyleTest, RecordsWithoutAFontOrOfTheWrongShape)
{
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(8)), Record(0));
    // 103 and 105 bytes stand on either side of the valid 104: the size must match exactly.
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(9)), Record(0).substr(0, 103));
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(10)), Record(0) + "x");
    std::string wrongTag = Record(0);
    wrongTag[0] = 'F';
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(11)), wrongTag);
    AddBytes(*fonts_, CResRef(kCFoStyleResType, int32_t(12)), std::string()); // an empty data slot

    CFoStyle* style = nullptr;
    // The record still carries identity 1, and font 1 exists, but with flags 0 the style gets no
    // font.
    ASSERT_EQ(CFoStyle::CreateFromRes(style, *fonts_, 8), kNoErr);
    EXPECT_EQ(style->Font(), nullptr);
    auto image = MakeImage(8, 8, 0x12345678u);
    // Drawing without a font counts as success and must leave the image's fill as it was.
    EXPECT_EQ(style->Draw("a", C2Vector(1, 7), image.get(), CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_EQ(Pixel(*image, 2, 5), 0x12345678u);
    EXPECT_EQ(style->Bounds("a", C2Vector(1, 7), CIntlSupport::kDefaultEncoding), CiRect(0, 0, 0, 0));
    delete style;

    for (int32_t identity : {9, 10, 11, 12}) {
        EXPECT_EQ(CFoStyle::CreateFromRes(style, *fonts_, identity), kErrInvalidFormat) << identity;
        // The pointer still held the deleted style's address before the first call, so null here
        // shows that a failing call stores it itself.
        EXPECT_EQ(style, nullptr);
    }
    EXPECT_EQ(CFoStyle::CreateFromRes(style, *fonts_, 99), kErrNotFound);
}

TEST_F(FoStyleTest, TheSystemFontDrawsReadableText)
{
    COutlineFontData system;
    std::string error;
    const int32_t found = SystemOutlineFont(system, error);
    // Only a missing file skips the test; other errors fail it at the next check.
    if (found == kErrFileNotFound)
        GTEST_SKIP() << error;
    ASSERT_EQ(found, kNoErr) << error;
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, "Sans"), system), kNoErr);
    CFoStyle style(C22Matrix(24, 0, 0, 24), CImVector(0xFF000000u), true, false);
    ASSERT_EQ(style.SetFont(*fonts_, "Sans", true), kNoErr);
    ASSERT_TRUE(style.Font()->IsUnicode());
    auto image = MakeImage(120, 40, 0);
    const CiRect bounds = style.Bounds("Hi!", C2Vector(10, 30), CIntlSupport::kDefaultEncoding);
    // The limits are wide because glyph widths depend on the font that was found.
    EXPECT_GT(bounds.Width(), 20);
    EXPECT_LT(bounds.Width(), 60);
    ASSERT_EQ(style.Draw("Hi!", C2Vector(10, 30), image.get(), CIntlSupport::kDefaultEncoding), kNoErr);
    uint32_t covered = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (Alpha(*image, x, y)) {
                ++covered;
                EXPECT_TRUE(bounds.InOpenR(C2iVector(x, y))) << x << "," << y;
            }
    // Without a minimum, a draw that touched nothing would pass the loop above.
    EXPECT_GT(covered, 40u);

    // The same text through the Unicode map.
    const char16_t text[] = u"Hi!";
    auto wide = MakeImage(120, 40, 0);
    ASSERT_EQ(style.Draw(reinterpret_cast<const char*>(text), C2Vector(10, 30), wide.get(), CIntlSupport::kUTF16),
              kNoErr);
    EXPECT_EQ(Pixels(*wide), Pixels(*image));

    // Byte texts are Mac Roman: 0x8E is e acute, 0xA5 a bullet, 0xAA the trade mark sign, each
    // drawn with the glyph of its Unicode character.
    const struct {
        uint8_t code;
        uint16_t unicode;
    } macRoman[] = {{0x41, 0x41}, {0x8E, 0xE9}, {0xA5, 0x2022}, {0xAA, 0x2122}, {0xD0, 0x2013}};
    for (const auto& c : macRoman) {
        // Checked first because two characters without a glyph would both map to 0 and compare
        // equal.
        EXPECT_NE(system.cmap[c.code], 0) << int(c.code);
        EXPECT_EQ(system.cmap[c.code], system.unicodeMap[c.unicode]) << int(c.code);
    }
    const char bytes[] = "\x8E\xA5\xAA";
    const char16_t units[] = u"\u00E9\u2022\u2122";
    auto fromBytes = MakeImage(120, 40, 0), fromUnits = MakeImage(120, 40, 0);
    ASSERT_EQ(style.Draw(bytes, C2Vector(10, 30), fromBytes.get(), CIntlSupport::kDefaultEncoding), kNoErr);
    ASSERT_EQ(style.Draw(reinterpret_cast<const char*>(units), C2Vector(10, 30), fromUnits.get(),
                         CIntlSupport::kUTF16),
              kNoErr);
    EXPECT_EQ(Pixels(*fromBytes), Pixels(*fromUnits));
}

// Needs no environment, hence no fixture. The error text is searched for a part only, so its other
// wording may change.
TEST(SystemFontFile, AMissingFontFileIsReportedPlainly)
{
    platform::SSystemFont font;
    std::string error;
    EXPECT_FALSE(platform::ReadSystemFont("/nonexistent/font.ttf", 100, font, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_FALSE(platform::ReadSystemFont("", 100, font, error));
    EXPECT_NE(error.find("QUARN_FONT"), std::string::npos);
}
