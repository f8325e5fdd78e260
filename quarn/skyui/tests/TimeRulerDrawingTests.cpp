#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fulcrum/imaging/tests/FontFixture.h"
#include "fulcrum/ui/Element.h"
#include "quarn/skyui/SkyLabHelpers.h"
#include "tools/uires/UiArt.h"

namespace {

constexpr uint32_t kRulerWhite = 0xFFFFFFFFu;
constexpr uint32_t kRulerBlack = 0xFF000000u;

class CRulerTestSource : public CTimeRulerSource {
public:
    const CFoStyle* style = nullptr;
    bool graph = false;
    double start = 0.0, span = 0.0;
    const CFoStyle* LabelStyle() const override { return style; }
    bool CurrentGraphScale(double& s, double& n) const override
    {
        s = start;
        n = span;
        return graph;
    }
};

class TimeRulerDrawing : public FontFixture {
protected:
    void TearDown() override
    {
        SetTimeRulerSource(nullptr);
        FontFixture::TearDown();
    }
    // The label style with the system's font; false when the machine has none.
    bool SystemStyle(CFoStyle& style)
    {
        COutlineFontData system;
        std::string error;
        if (SystemOutlineFont(system, error) != kNoErr)
            return false;
        EXPECT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, "Sans"), system), kNoErr);
        style = CFoStyle(C22Matrix(11, 0, 0, 11), CImVector(0xFF203060u), false, false);
        return style.SetFont(*fonts_, "Sans", true) == kNoErr;
    }
    // Draws an element as the element tree does: the image's logical origin puts the element's
    // local (0, 0) at its place.
    static int32_t DrawRuler(int32_t (*proc)(CElement*, uint32_t, CImage*), CElement& element, CImage& image,
                             uint32_t layer = 0)
    {
        const CiRect at = element.Location();
        image.SetLogicalOrigin(C2iVector(-at.left, -at.top));
        const int32_t result = proc(&element, layer, &image);
        image.ResetLogicalOrigin();
        return result;
    }
    // Pixels of colour in the column range [x0, x1) and row range [y0, y1).
    static uint32_t Count(CImage& image, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t colour)
    {
        uint32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += Pixel(image, x, y) == colour;
        return n;
    }
};

TEST_F(TimeRulerDrawing, TicksStayInTheElementAndRunFiveTwoFourTwo)
{
    auto image = MakeImage(300, 200, kRulerWhite);
    // A strip 200 pixels wide and 30 high at (20, 10): its ticks would reach x = 255.
    CElement strip(CElemCreate(CiRect(10, 20, 40, 220)));
    ASSERT_EQ(DrawRuler(&TimeRoomHorizontalRuler, strip, *image), 0);
    const int32_t bottom = 39;
    const struct {
        int32_t x;
        int32_t length;
    } ticks[] = {{27, 5}, {37, 2}, {48, 4}, {58, 2}, {68, 5}};
    for (const auto& t : ticks) {
        for (int32_t i = 0; i < t.length; ++i)
            EXPECT_EQ(Pixel(*image, t.x, bottom - i), kRulerBlack) << t.x << " " << i;
        EXPECT_EQ(Pixel(*image, t.x, bottom - t.length), kRulerWhite) << t.x;
    }
    // Every tick whose column lies in the strip (x < 200), and nothing else: no labels without
    // a label style.
    const int32_t lengths[4] = {5, 2, 4, 2};
    uint32_t inside = 0;
    for (int32_t k = 0; int32_t(7.0 + k * 10.333333 + 0.5) < 200; ++k)
        inside += uint32_t(lengths[k % 4]);
    EXPECT_EQ(Count(*image, 0, 300, 0, 200, kRulerBlack), inside);
    EXPECT_EQ(DrawRuler(&TimeRoomHorizontalRuler, strip, *image, 1), 0) << "other layers draw nothing";

    // The vertical strip: ticks from the left column, the first at y = 143.
    auto tall = MakeImage(100, 200, kRulerWhite);
    CElement side(CElemCreate(CiRect(5, 10, 165, 40)));
    ASSERT_EQ(DrawRuler(&TimeRoomVerticalRuler, side, *tall), 0);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Pixel(*tall, 10 + i, 5 + 143), kRulerBlack);
    EXPECT_EQ(Pixel(*tall, 15, 5 + 143), kRulerWhite);
    EXPECT_EQ(Pixel(*tall, 11, 5 + 134), kRulerBlack) << "143 - 8.6875 rounds to 134, length 2";
    EXPECT_EQ(Pixel(*tall, 12, 5 + 134), kRulerWhite);
    EXPECT_EQ(Count(*tall, 0, 100, 0, 5, kRulerBlack), 0u);
}

TEST_F(TimeRulerDrawing, LabelsSitBelowTheirPositionsInTheStyleColour)
{
    CFoStyle style;
    if (!SystemStyle(style))
        GTEST_SKIP() << "no system font";
    CRulerTestSource source;
    source.style = &style;
    SetTimeRulerSource(&source);
    auto image = MakeImage(240, 40, kRulerWhite);
    CElement strip(CElemCreate(CiRect(5, 20, 35, 220)));
    ASSERT_EQ(DrawRuler(&TimeRoomHorizontalRuler, strip, *image), 0);
    // Ticks in the style's colour; each label's text starts at its position, below the strip's top.
    EXPECT_EQ(Pixel(*image, 27, 34), 0xFF203060u);
    EXPECT_EQ(Count(*image, 0, 240, 0, 5, kRulerWhite), 240u * 5) << "no text above the strip";
    for (int32_t x : {1, 42, 83, 125, 166}) {
        EXPECT_EQ(Count(*image, 20 + x - 1, 20 + x, 5, 25, kRulerWhite), 20u) << "nothing left of label " << x;
        EXPECT_LT(Count(*image, 20 + x, 20 + x + 20, 5, 25, kRulerWhite), 400u) << "label at " << x;
    }

    // Without a current graph every label reads 0.0, as with no room: the same pixels.
    source.graph = false;
    source.start = 5.0;
    source.span = 100.0;
    auto again = MakeImage(240, 40, kRulerWhite);
    ASSERT_EQ(DrawRuler(&TimeRoomHorizontalRuler, strip, *again), 0);
    EXPECT_EQ(Pixels(*again), Pixels(*image));
    source.graph = true;
    auto scaled = MakeImage(240, 40, kRulerWhite);
    ASSERT_EQ(DrawRuler(&TimeRoomHorizontalRuler, strip, *scaled), 0);
    EXPECT_NE(Pixels(*scaled), Pixels(*image));

    // A picture of both strips for a person to look at.
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    if (!dir)
        return;
    source.start = 0.0;
    source.span = 10.0;
    auto shot = MakeImage(260, 200, 0xFFE8E8E8u);
    CElement top(CElemCreate(CiRect(0, 50, 30, 250)));
    CElement left(CElemCreate(CiRect(30, 0, 182, 45)));
    ASSERT_EQ(DrawRuler(&TimeRoomHorizontalRuler, top, *shot), 0);
    ASSERT_EQ(DrawRuler(&TimeRoomVerticalRuler, left, *shot), 0);
    uires::SPixels pixels;
    pixels.width = 260;
    pixels.height = 200;
    pixels.argb = Pixels(*shot);
    EXPECT_TRUE(uires::WritePng(std::string(dir) + "/timerulers.png", pixels));
}

} // namespace
