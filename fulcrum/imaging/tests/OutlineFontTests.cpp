#include "fulcrum/imaging/tests/FontFixture.h"

#include "fulcrum/core/ResultCodes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

class OutlineFontTest : public FontFixture {};

// Puts a big-endian word into stored bytes.
void Poke32(std::string& bytes, size_t at, uint32_t v)
{
    bytes[at] = char(v >> 24), bytes[at + 1] = char(v >> 16), bytes[at + 2] = char(v >> 8), bytes[at + 3] = char(v);
}

} // namespace

TEST_F(OutlineFontTest, AFontReadsItsTablesFromTheResourceInHostOrder)
{
    CTestFont* font = Shared(1);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->ValidFont());
    EXPECT_FALSE(font->TwoByte());
    EXPECT_EQ(font->FontBounds(), CRect(-1, 0, 0.25f, 1));
    auto holder = std::make_unique<CFontHolder>(font);
    ASSERT_TRUE(holder->IsHeld());
    EXPECT_EQ(font->CMap('a'), 1u);
    EXPECT_EQ(font->Hori(1), 1.0f);
    EXPECT_EQ(font->Hori(3), 0.75f);
    EXPECT_EQ(font->Loca(3), 9u);
    EXPECT_EQ(font->Hori(700), 0.5f) << "a glyph past the end reads as glyph 0";
    // Five glyphs (SquareFont): index 5 is the first past the end.
    EXPECT_EQ(font->Hori(5), 0.5f);
    EXPECT_EQ(font->Loca(5), font->Loca(0));
    EXPECT_EQ(font->GlyphPointCount(5), font->GlyphPointCount(0));
    EXPECT_EQ(font->GlyphBounds(5, C2Vector(10, 20), C22Matrix(4, 0, 0, 4)),
              font->GlyphBounds(0, C2Vector(10, 20), C22Matrix(4, 0, 0, 4)));
    EXPECT_EQ(font->GlyphPointCount(2), 1u);
    EXPECT_EQ(font->GlyphBounds(3, C2Vector(10, 20), C22Matrix(4, 0, 0, 4)), CRect(16, 10, 21, 12));
    EXPECT_EQ(font->GlyphBounds(1, C2Vector(0, 0), C22Matrix(0, 1, 1, 0)), CRect(0, -1, 1, 0)) << "a swap of axes";

    // A second subscription shares the object; the rasteriser's blocks live as long as fonts do.
    CTestFont* again = Shared(1);
    EXPECT_EQ(again, font);
    GiveBack(again);
    EXPECT_TRUE(COutlineFont::HasScratchBlocks());
    holder.reset();
    GiveBack(font);
}

TEST_F(OutlineFontTest, TheLastFontTakesTheScratchBlocksWithIt)
{
    CTestFont* font = Shared(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(COutlineFont::FontCount(), 1u);
    GiveBack(font);
    EXPECT_EQ(COutlineFont::FontCount(), 0u);
    EXPECT_FALSE(COutlineFont::HasScratchBlocks());
    font = Shared(1);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(COutlineFont::HasScratchBlocks());
    GiveBack(font);
}

TEST_F(OutlineFontTest, DamagedDescriptionsAreRefused)
{
    const COutlineFontData good = SquareFont();
    struct SCase {
        const char* what;
        size_t at;
        uint32_t value;
        std::string data;
        int32_t result;
    };
    const std::string data = good.DataBytes();
    const uint32_t flatTop = 0;   // bounds top 0.0 = bottom once bottom is 0 too
    const SCase cases[] = {
        {"tag", 0, 0x6F757467, data, kErrInvalidFormat},
        {"version", 4, 0x30313031, data, kErrInvalidFormat},
        {"no height", 24, flatTop, data, kErrInvalidParameter},
        {"32769 glyphs", 12, 32769, data, kErrInvalidParameter},
        {"no glyphs", 12, 0, data, kErrInvalidParameter},
        {"points past the data", 8, 1000, data, kErrInvalidFormat},
        {"short data slot", 0, 0x6F757466, data.substr(0, data.size() - 1), kErrInvalidFormat},
    };
    int32_t identity = 10;
    for (const SCase& c : cases) {
        std::string persistent = good.PersistentBytes();
        if (c.at == 24)
            Poke32(persistent, 16, 0);
        Poke32(persistent, c.at, c.value);
        ASSERT_EQ(AddOutlineFontBytes(*fonts_, CResRef(kCOutlineFontResType, identity), persistent, c.data), kNoErr);
        int32_t result = kNoErr;
        CTestFont* font = Shared(identity++, &result);
        EXPECT_EQ(font, nullptr) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }

    // Exactly 32768 glyphs are accepted.
    COutlineFontData many;
    many.glyphs.assign(32768, SOutlineGlyph{{1 | 2 | 4}, {0, 0}, 1});
    many.glyphs[0] = Box(0, -1, 1, 0, 1);
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(40)), many), kNoErr);
    CTestFont* font = Shared(40);
    ASSERT_NE(font, nullptr);
    GiveBack(font);
}

TEST_F(OutlineFontTest, MalformedGlyphRunsDrawWithinTheirPoints)
{
    // Glyph 1 starts past the points, glyph 2 has no last point, glyph 3 has points that are
    // not numbers: drawing reads only the points that are there and never fails on them.
    COutlineFontData bad = SquareFont();
    bad.glyphs.resize(4);
    bad.glyphs[2] = SOutlineGlyph{{0, 0, 0}, {1, 1, 2, 2, 3, 3}, 1};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bad.glyphs[3] = SOutlineGlyph{{1, 0, 1 | 2 | 4}, {nan, 0, 1e30f, -1e30f, 0, nan}, 1};
    std::string data = bad.DataBytes();
    Poke32(data, 256 + 4, 0x7FFFFFFF);
    ASSERT_EQ(AddOutlineFontBytes(*fonts_, CResRef(kCOutlineFontResType, int32_t(5)), bad.PersistentBytes(), data),
              kNoErr);
    CTestFont* font = Shared(5);
    ASSERT_NE(font, nullptr);
    auto image = MakeImage(16, 16, 0);
    {
        CFontHolder holder(font);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(font->GlyphPointCount(1), 0u);
        EXPECT_EQ(font->GlyphPointCount(2), 3u + 3u) << "the run goes on to the end of the points";
        for (uint16_t glyph : {0, 1, 2, 3})
            (void)font->RasterizeGlyph(glyph, C2Vector(4, 12), C22Matrix(8, 0, 0, 8), image.get(), nullptr, 0);
    }
    GiveBack(font);
}

TEST_F(OutlineFontTest, TwoByteFontsReadOneGlyphAtATimeThroughTheCache)
{
    COutlineFontData wide = SquareFont();
    wide.twoByte = true;
    wide.twoByteMap.assign(0x8000, 0);
    wide.twoByteMap[0x8140 - 0x8000] = 3;
    wide.unicode = true;
    wide.unicodeMap.assign(0x10000, 0);
    wide.unicodeMap[0x3042] = 1;
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(2)), wide), kNoErr);
    CTestFont* font = Shared(2);
    ASSERT_NE(font, nullptr);
    CTestFont* plain = Shared(1);
    {
        CFontHolder holder(font);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_TRUE(font->TwoByte());
        EXPECT_EQ(font->CMap(0x8140), 3u);
        EXPECT_EQ(font->CMap('a'), 1u);
        EXPECT_EQ(font->Hori(3), 0.75f);
        EXPECT_EQ(font->GlyphBounds(3, C2Vector(0, 0), C22Matrix()), CRect(-1, 0, 0.25f, 0.5f));
        EXPECT_EQ(COutlineFont::CachedGlyph(), 3);
        EXPECT_EQ(font->GlyphBounds(1, C2Vector(0, 0), C22Matrix()), CRect(-1, 0, 0, 1));
        EXPECT_EQ(COutlineFont::CachedGlyph(), 1);

        // "a", the two-byte code 0x8140, then a lead byte cut off by the end.
        float descent = 0;
        const CRect box = font->Bounds(descent, "a\x81\x40\x81", 0, 1, CIntlSupport::kDefaultEncoding);
        EXPECT_EQ(box, CRect(-1, 0, 0.25f, 1.5f));
        const char16_t unicodeText[] = u"\x3042\x3042";
        EXPECT_EQ(font->LineWidth(reinterpret_cast<const char*>(unicodeText), 0, 1, CIntlSupport::kUTF16), 2.0f);
    }
    GiveBack(font);
    GiveBack(plain);
}

TEST_F(OutlineFontTest, SpansGiveEdgePixelsTheirCoveredPart)
{
    CTestFont* font = Shared(1);
    ASSERT_NE(font, nullptr);
    auto holder = std::make_unique<CFontHolder>(font);
    struct SCase {
        float left;
        uint32_t edge3, edge4, edge13, edge14;
    };
    // The unit square 10 pixels wide from x = left; row 10 lies well inside it.
    const SCase cases[] = {
        {3.3f, 51, 255, 204, 0},
        {3.7f, 0, 204, 255, 51},
    };
    for (const SCase& c : cases) {
        auto image = MakeImage(20, 20, 0);
        ASSERT_TRUE(font->RasterizeGlyph(1, C2Vector(c.left, 15), C22Matrix(10, 0, 0, 10), image.get(), nullptr, 0));
        EXPECT_EQ(Alpha(*image, 3, 10), c.edge3) << c.left;
        EXPECT_EQ(Alpha(*image, 4, 10), c.edge4) << c.left;
        EXPECT_EQ(Alpha(*image, 8, 10), 255u) << c.left;
        EXPECT_EQ(Alpha(*image, 13, 10), c.edge13) << c.left;
        EXPECT_EQ(Alpha(*image, 14, 10), c.edge14) << c.left;
        EXPECT_EQ(Alpha(*image, 8, 3), 0u) << "above the square";
    }

    // Corners on pixel centres: the interior is whole and the edges take half a pixel.
    auto image = MakeImage(20, 20, 0);
    ASSERT_TRUE(font->RasterizeGlyph(1, C2Vector(5, 15), C22Matrix(5, 0, 0, 5), image.get(), nullptr, 0));
    for (int32_t y = 11; y <= 14; ++y)
        for (int32_t x = 6; x <= 9; ++x)
            EXPECT_EQ(Alpha(*image, x, y), 255u) << x << "," << y;
    EXPECT_NEAR(double(Alpha(*image, 5, 12)), 128.0, 5.0);
    EXPECT_NEAR(double(Alpha(*image, 10, 12)), 128.0, 5.0);
    EXPECT_EQ(Alpha(*image, 4, 12), 0u);
    holder.reset();
    GiveBack(font);
}

TEST_F(OutlineFontTest, ColourBlendsLeaveAlphaAndOutlinesShareCrossings)
{
    CTestFont* font = Shared(1);
    ASSERT_NE(font, nullptr);
    auto holder = std::make_unique<CFontHolder>(font);
    const CImVector red(0xFFFF0000u);
    for (uint32_t ground : {0x80000000u, 0x40FFFFFFu}) {
        auto image = MakeImage(20, 20, ground);
        ASSERT_TRUE(font->RasterizeGlyph(1, C2Vector(2, 18), C22Matrix(16, 0, 0, 16), image.get(), &red, 0));
        const uint32_t inside = Pixel(*image, 10, 10);
        EXPECT_EQ(inside >> 24, ground >> 24) << "alpha is kept";
        EXPECT_EQ(inside >> 16 & 0xFF, ground == 0x80000000u ? 254u : 255u);
        EXPECT_EQ(inside & 0xFFFF, 0u);
        EXPECT_EQ(Pixel(*image, 19, 0), ground);
    }

    // Outline mode: the top edge at y = 10.25 gives row 10 three quarters and row 11 a quarter.
    auto image = MakeImage(20, 20, 0);
    ASSERT_TRUE(font->RasterizeGlyph(1, C2Vector(2.5f, 15.25f), C22Matrix(5, 0, 0, 5), image.get(), nullptr, 1));
    EXPECT_EQ(Alpha(*image, 5, 10), 191u);
    EXPECT_EQ(Alpha(*image, 5, 11), 64u);
    EXPECT_EQ(Alpha(*image, 5, 13), 0u) << "inside is not filled";

    // A glyph wholly outside the image fails and changes nothing.
    const std::vector<uint32_t> before = Pixels(*image);
    EXPECT_FALSE(font->RasterizeGlyph(1, C2Vector(100, 100), C22Matrix(5, 0, 0, 5), image.get(), nullptr, 0));
    EXPECT_EQ(Pixels(*image), before);
    EXPECT_EQ(image->ActiveArea(), image->TotalArea());
    holder.reset();
    GiveBack(font);
}

// A font in scratch memory holds its tables in host order; written to a resource file it is
// big-endian there, and read back it is the same font as the one in scratch memory.
TEST_F(OutlineFontTest, AFontWrittenFromScratchMemoryIsBigEndianInTheFileAndReadsBackIdentical)
{
    auto load = [&](CResourceEnv& env, int32_t identity, std::unique_ptr<CTestFont>& font) {
        font = std::make_unique<CTestFont>(CSuCreation(Scratch(), 0));
        CFoParms parms(true, CFoResRef(identity, false), CSmRef(), &COutlineFont::StorageP, &CSpoolSys::SSCFProc,
                       CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::LoadResource(&env, *font, parms, true), kNoErr);
        ASSERT_TRUE(font->ValidFont());
    };
    auto bytes = [](CTestFont& font) {
        CHolder holder(&font);
        return holder.IsHeld() ? std::string(font.CMemBlock::Get(), font.Size()) : std::string("<not held>");
    };
    std::unique_ptr<CTestFont> scratch;
    load(*fonts_, 1, scratch);
    const std::string host = bytes(*scratch);
    ASSERT_EQ(host.size(), SquareFont().DataBytes().size());
    {
        CHolder holder(scratch.get());
        EXPECT_EQ(scratch->Hori(3), 0.75f) << "host order in scratch memory";
        EXPECT_EQ(scratch->Loca(3), 9u);
    }

    CResRef copy(kCOutlineFontResType, int32_t(2));
    CResEntry entry;
    {
        auto env = Open("copy.res");
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), scratch.get(),
                                            CFoParms(false, CFoResRef(2, false), CSmRef(), &COutlineFont::StorageP,
                                                     &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority),
                                            false),
                  kNoErr);
        ASSERT_TRUE(env->GetResEntry(copy, entry));
    }
    EXPECT_EQ(bytes(*scratch), host) << "writing leaves the scratch font as it was";
    {
        Composite file(Path("copy.res"), CFile::kPermRead);
        const std::vector<uint8_t> stored = file.Read(entry.Reference().DataR());
        const std::string expected = SquareFont().DataBytes();
        EXPECT_TRUE(std::string(stored.begin(), stored.end()) == expected) << "big-endian in the file";
    }
    auto env = Open("copy.res", CFile::kPermRead);
    std::unique_ptr<CTestFont> back;
    load(*env, 2, back);
    EXPECT_TRUE(bytes(*back) == host);
    EXPECT_EQ(back->FontBounds(), scratch->FontBounds());
}

namespace {

// count boxes of one unit, two units apart, one contour each, as one glyph.
SOutlineGlyph Bars(uint32_t count)
{
    SOutlineGlyph glyph;
    for (uint32_t i = 0; i < count; ++i) {
        const float x0 = 2.0f * float(i), x1 = x0 + 1;
        glyph.flags.insert(glyph.flags.end(), {1, 1, 1, uint8_t(1 | 2 | (i + 1 == count ? 4 : 0))});
        glyph.xy.insert(glyph.xy.end(), {x0, -1, x1, -1, x1, 0, x0, 0});
    }
    glyph.advance = 2.0f * float(count);
    return glyph;
}

} // namespace

// A row crossing more outlines than its table holds keeps the first ones and draws them as a
// glyph of just those would; the rest is dropped, never written past the table.
TEST_F(OutlineFontTest, ARowWithMoreCrossingsThanItsTableHoldsIsClamped)
{
    static_assert(COutlineFont::kMaxCrossings == 32, "16 bars fill a row");
    COutlineFontData data = SquareFont();
    data.glyphs.push_back(Bars(20));   // 5: 40 crossings on every row through it
    data.glyphs.push_back(Bars(16));   // 6: 32
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(5)), data), kNoErr);
    CTestFont* font = Shared(5);
    ASSERT_NE(font, nullptr);
    auto holder = std::make_unique<CFontHolder>(font);
    auto draw = [&](uint32_t glyph) {
        auto image = MakeImage(130, 12, 0);
        EXPECT_TRUE(font->RasterizeGlyph(glyph, C2Vector(2, 10), C22Matrix(3, 0, 0, 3), image.get(), nullptr, 0));
        return image;
    };
    auto twenty = draw(5);
    auto sixteen = draw(6);
    // Bar 15 ends at x = 2 + 3 x 31 = 95; bar 16 begins at 98.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 97; ++x)
            ASSERT_EQ(Alpha(*twenty, x, y), Alpha(*sixteen, x, y)) << x << "," << y;
    EXPECT_EQ(Alpha(*twenty, 3, 8), 255u) << "inside the first bar";
    EXPECT_EQ(Alpha(*twenty, 93, 8), 255u) << "inside bar 15";
    holder.reset();
    GiveBack(font);
}

// A quadratic segment whose control point lies on its chord draws as that chord.
TEST_F(OutlineFontTest, ACurveWithoutBulgeDrawsAsItsChord)
{
    COutlineFontData data = SquareFont();
    // 5: a triangle; 6: the same with an off-curve point halfway along its slanted side.
    data.glyphs.push_back(SOutlineGlyph{{1, 1, 1 | 2 | 4}, {0, 0, 1, -1, 1, 0}, 1});
    data.glyphs.push_back(SOutlineGlyph{{1, 0, 1, 1 | 2 | 4}, {0, 0, 0.5f, -0.5f, 1, -1, 1, 0}, 1});
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(6)), data), kNoErr);
    CTestFont* font = Shared(6);
    ASSERT_NE(font, nullptr);
    auto holder = std::make_unique<CFontHolder>(font);
    auto draw = [&](uint32_t glyph) {
        auto image = MakeImage(24, 24, 0);
        EXPECT_TRUE(font->RasterizeGlyph(glyph, C2Vector(2.3f, 21.6f), C22Matrix(19, 0, 0, 19), image.get(), nullptr, 0));
        return Pixels(*image);
    };
    const std::vector<uint32_t> chord = draw(5);
    EXPECT_EQ(draw(6), chord);
    uint32_t covered = 0;
    for (uint32_t p : chord)
        covered += p >> 24 == 255;
    EXPECT_GT(covered, 100u) << "the triangle is drawn";
    holder.reset();
    GiveBack(font);
}

// A two-byte text wraps at its spaces like a byte text, its codes read two bytes at a time.
TEST_F(OutlineFontTest, ATwoByteTextWrapsAtItsSpaces)
{
    COutlineFontData wide = SquareFont();
    wide.twoByte = true;
    wide.twoByteMap.assign(0x8000, 0);
    wide.twoByteMap[0x8140 - 0x8000] = 3;   // the box 0.5 wide, advance 0.75
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(7)), wide), kNoErr);
    CTestFont* font = Shared(7);
    ASSERT_NE(font, nullptr);
    {
        CFontHolder holder(font);
        ASSERT_TRUE(holder.IsHeld());
        const char* text = "\x81\x40\x81\x40 \x81\x40\x81\x40";
        EXPECT_EQ(font->LineWidth(text, 0, 1, CIntlSupport::kDefaultEncoding), 3.25f);
        // At the space: 1.5 of advances and a next word 1.25 wide.
        EXPECT_EQ(font->LineWidth(text, 0, 1, 2.5f, CIntlSupport::kDefaultEncoding), 1.25f);
        EXPECT_EQ(font->LineWidth(text, 0, 1, 3.0f, CIntlSupport::kDefaultEncoding), 3.25f);
        float descent = 0;
        EXPECT_EQ(font->Bounds(descent, text, 0, 1, 2.5f, CIntlSupport::kDefaultEncoding), CRect(-1, 0, 1.25f, 1.25f));
    }
    GiveBack(font);
}
