#pragma once
// Outline font tests: a headless application with its scratch environment, a resource
// environment holding fonts made from a few square glyphs, and images to draw into.

#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/imaging/OutlineFontData.h"

#include <memory>
#include <string>
#include <vector>

// Opens the font's protected members to the tests.
class CTestFont : public COutlineFont {
public:
    using COutlineFont::COutlineFont;
    using COutlineFont::Bounds;
    using COutlineFont::CMap;
    using COutlineFont::Flag;
    using COutlineFont::Glyf;
    using COutlineFont::GlyphBounds;
    using COutlineFont::GlyphPointCount;
    using COutlineFont::Hori;
    using COutlineFont::LineWidth;
    using COutlineFont::Loca;
    using COutlineFont::RasterizeGlyph;
    using COutlineFont::WordWidth;
};

// A closed rectangle of on-curve points from (x0, y0) to (x1, y1), font units.
inline SOutlineGlyph Box(float x0, float y0, float x1, float y1, float advance)
{
    return SOutlineGlyph{{1, 1, 1, 1 | 2 | 4}, {x0, y0, x1, y0, x1, y1, x0, y1}, advance};
}

// Glyphs: 0 a small box, 1 a unit square above the baseline ('a'), 2 a space (one point),
// 3 a box reaching 0.25 below the baseline ('b'), 4 a dot ('.').
inline COutlineFontData SquareFont()
{
    COutlineFontData font;
    font.glyphs.push_back(Box(0, -0.5f, 0.5f, 0, 0.5f));
    font.glyphs.push_back(Box(0, -1, 1, 0, 1));
    font.glyphs.push_back(SOutlineGlyph{{1 | 2 | 4}, {0, 0}, 0.5f});
    font.glyphs.push_back(Box(0, -1, 0.5f, 0.25f, 0.75f));
    font.glyphs.push_back(Box(0, -0.1f, 0.1f, 0, 0.2f));
    font.cmap['a'] = 1;
    font.cmap[' '] = 2;
    font.cmap['b'] = 3;
    font.cmap['.'] = 4;
    return font;
}

class FontFixture : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        fonts_ = Open("fonts.res");
        ASSERT_TRUE(fonts_->IsValid());
        ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, int32_t(1)), SquareFont()), kNoErr);
    }
    void TearDown() override
    {
        fonts_.reset();
        ResEnvTest::TearDown();
    }

    // The shared font of that identity in the fonts' environment.
    CTestFont* Shared(int32_t identity, int32_t* result = nullptr)
    {
        CTestFont* font = nullptr;
        const CFoParms parms(true, CFoResRef(identity, false), CSmRef(), &COutlineFont::StorageP,
                             &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
        const int32_t error = SubscribeShared<CTestFont>(font, CSuCreation(fonts_.get(), 0), parms);
        if (result)
            *result = error;
        return font;
    }
    static void GiveBack(CTestFont*& font)
    {
        ASSERT_EQ(UnsubscribeShared(font), kNoErr);
    }

    std::unique_ptr<CImage> MakeImage(uint32_t width, uint32_t height, uint32_t fill)
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), width, height), parms);
        if (!image->DoesSubscribe()) {
            EXPECT_TRUE(image->Subscribe(parms));
        }
        CHolder holder(image.get(), true);
        EXPECT_TRUE(holder.IsHeld());
        for (uint32_t i = 0; i < width * height; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    static uint32_t Pixel(CImage& image, int32_t x, int32_t y)
    {
        CHolder holder(&image);
        return image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)].Get();
    }
    static uint32_t Alpha(CImage& image, int32_t x, int32_t y) { return Pixel(image, x, y) >> 24; }
    static std::vector<uint32_t> Pixels(CImage& image)
    {
        CHolder holder(&image);
        const auto* p = reinterpret_cast<const uint32_t*>(image.Get());
        return std::vector<uint32_t>(p, p + image.TotalUnits());
    }

    std::unique_ptr<CTestResEnv> fonts_;
};
