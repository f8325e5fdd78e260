#include "quarn/images/ImageServices.h"
#include "quarn/images/ImageTransition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"

namespace {

class ImageTransitionTest : public ResEnvTest {
protected:
    std::unique_ptr<CImage> Picture(uint32_t width, uint32_t height, uint32_t fill)
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), width, height), parms);
        if (!image->DoesSubscribe())
            EXPECT_TRUE(image->Subscribe(parms));
        CHolder holder(image.get(), true);
        for (uint32_t i = 0; i < width * height; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    static uint32_t At(CImage& image, int32_t x, int32_t y)
    {
        CHolder holder(&image, true);
        return image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)];
    }
    static void Set(CImage& image, int32_t x, int32_t y, uint32_t value)
    {
        CHolder holder(&image, true);
        image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)] = CImVector(value);
    }
};

struct SImageTransitionBlits {
    std::vector<uint32_t> firstRow0, firstRow1; // the working picture's (0,0) and (0,1) at each blit
    std::vector<CiRect> at;
};

void ImageTransitionRecord(void* data, CImage* picture, const CiRect&, const CiRect& at)
{
    auto& blits = *static_cast<SImageTransitionBlits*>(data);
    CHolder holder(picture, true);
    blits.firstRow0.push_back(picture->Get()[0]);
    blits.firstRow1.push_back(picture->Get()[picture->UnitsPerRow()]);
    blits.at.push_back(at);
}

uint32_t gImageTransitionClock = 0;
uint32_t ImageTransitionClock()
{
    gImageTransitionClock += 250;
    return gImageTransitionClock;
}

} // namespace

TEST(ImageServices, ColoursKeepTheLowByteOfEachChannel)
{
    const struct {
        float colour[3];
        uint32_t packed;
    } rows[] = {
        {{1.0f, 0.5f, 0.0f}, 0x00FF7F00u},
        {{1.01f, 0.0f, 0.0f}, 0x00010000u},
        {{0.0f, 0.0f, 1.0f}, 0x000000FFu},
        {{-0.004f, 0.2f, 0.999f}, 0x00FF33FEu},  // trunc(-1.02) = -1: low byte 0xFF
    };
    for (const auto& row : rows) {
        CImVector out(0xFFFFFFFFu);
        EXPECT_EQ(ColorToRGB24(row.colour, &out), &out);
        EXPECT_EQ(uint32_t(out), row.packed) << row.colour[0] << " " << row.colour[1] << " " << row.colour[2];
    }
}

// Only an untouched image (all 0x00FFFFFF) has no content; one other pixel, black, or white
// with alpha all make it worth keeping.
TEST_F(ImageTransitionTest, OnlyAnAllWhiteImageWithAlphaZeroIsEmpty)
{
    const struct {
        uint32_t fill, odd;
        bool content;
    } rows[] = {
        {0x00FFFFFFu, 0x00FFFFFFu, false},
        {0x00FFFFFFu, 0x00FFFFFEu, true},
        {0x00000000u, 0x00000000u, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true},
    };
    for (const auto& row : rows) {
        auto image = Picture(5, 4, row.fill);
        Set(*image, 4, 3, row.odd);
        bool content = !row.content;
        ASSERT_EQ(ImageHasContent(image.get(), &content), kNoErr);
        EXPECT_EQ(content, row.content) << std::hex << row.fill << " " << row.odd;
    }
    bool content = false;
    EXPECT_EQ(ImageHasContent(nullptr, &content), kErrOutOfMemory);
}

// Step(0) leaves the updated rows on the source, Step(1) puts them on the destination with
// alpha 0; the rows alternate, odd first; the differences carry 9-bit fields.
TEST_F(ImageTransitionTest, FadeStepsBlendAlternateRowsTowardsTheDestination)
{
    auto source = Picture(3, 4, 0xFF102030u);
    auto destination = Picture(3, 4, 0x80F01008u);
    auto working = Picture(3, 4, 0);
    ResetFadeRowToggle();
    CFastFadeTransition fade(source.get(), working.get(), destination.get());
    ASSERT_TRUE(fade.Ready());
    // red +0xE0, green -0x10, blue -0x28, each + 256
    EXPECT_EQ(fade.Differences()[0], uint32_t(0x1E0) << 18 | uint32_t(0xF0) << 9 | 0xD8u);
    EXPECT_EQ(At(*working, 0, 0), 0xFF102030u) << "the working picture starts as the source";

    ASSERT_EQ(fade.Step(0.0f), kNoErr);  // odd rows
    EXPECT_EQ(At(*working, 1, 1), 0x00102030u);
    EXPECT_EQ(At(*working, 1, 0), 0xFF102030u) << "even rows wait for the next step";
    ASSERT_EQ(fade.Step(1.0f), kNoErr);  // even rows
    EXPECT_EQ(At(*working, 2, 0), 0x00F01008u);
    EXPECT_EQ(At(*working, 2, 2), 0x00F01008u);
    EXPECT_EQ(At(*working, 2, 1), 0x00102030u);
    ASSERT_EQ(fade.Step(0.5f), kNoErr);  // odd rows: halfway, truncated toward the source
    EXPECT_EQ(At(*working, 0, 3), 0x0080181Cu);
    ASSERT_EQ(fade.Step(1.5f), kNoErr);
    EXPECT_EQ(At(*working, 0, 0), 0x00F01008u) << "outside 0..1 nothing changes";
}

// A fade of no time draws the end step and then the destination; a timed one steps until its
// time is up, and every blit lands at the host's rectangle.
TEST_F(ImageTransitionTest, AFadeEndsOnTheDestinationWhateverItsTime)
{
    auto source = Picture(2, 2, 0x00000000u);
    auto destination = Picture(2, 2, 0x00FFFFFFu);
    auto working = Picture(2, 2, 0x00123456u);
    SImageTransitionBlits blits;
    SFadeHost host;
    host.valid = true;
    host.window = CiRect(20, 10, 22, 12);
    host.source = source.get();
    host.destination = destination.get();
    host.working = working.get();
    host.blit = &ImageTransitionRecord;
    host.data = &blits;

    ResetFadeRowToggle();
    RunImageFade(host, 0.0f);
    ASSERT_EQ(blits.firstRow0.size(), 2u);
    EXPECT_EQ(blits.firstRow1[0], 0x00FFFFFFu) << "Step(1) on the odd row";
    EXPECT_EQ(blits.firstRow0[0], 0x00000000u);
    EXPECT_EQ(blits.firstRow0[1], 0x00FFFFFFu) << "then the destination";
    EXPECT_EQ(blits.at[0], CiRect(20, 10, 22, 12));

    blits = SImageTransitionBlits();
    gImageTransitionClock = 0;
    host.milliseconds = &ImageTransitionClock;  // 250 ms a reading
    RunImageFade(host, 1.0f);
    // t = 0, 0.25, 0.5 stepped (the clock read once more each time), then Step(1), then the end.
    ASSERT_EQ(blits.firstRow0.size(), 5u);
    EXPECT_EQ(blits.firstRow0.back(), 0x00FFFFFFu);
    EXPECT_EQ(At(*working, 1, 1), 0x00FFFFFFu);

    host.valid = false;
    blits = SImageTransitionBlits();
    RunImageFade(host, 1.0f);
    EXPECT_TRUE(blits.firstRow0.empty()) << "an invalid host runs no fade";
}

// Softening along the rows and then the columns: each pixel adds 3 percent of a channel
// (truncated) to each neighbour; alpha stays; pixels outside the area stay; a neighbour at 255
// saturates.
TEST_F(ImageTransitionTest, SpreadChannelsGivesThreePercentToEachNeighbourRowsThenColumns)
{
    auto image = Picture(4, 3, 0xFF000000u);
    Set(*image, 1, 1, 0xFFC80000u);  // red 200 in the middle of the 3x3 area
    Set(*image, 3, 1, 0xFF640000u);  // outside the area
    ASSERT_EQ(SpreadChannels(image.get(), CiRect(0, 0, 3, 3)), kNoErr);
    // Rows: the middle row becomes 6, 200, 6; columns: 200 gives 6 up and down, 6 gives none.
    const struct {
        int32_t x, y;
        uint32_t pixel;
    } expected[] = {{1, 1, 0xFFC80000u}, {0, 1, 0xFF060000u}, {2, 1, 0xFF060000u}, {1, 0, 0xFF060000u},
                    {1, 2, 0xFF060000u}, {0, 0, 0xFF000000u}, {3, 1, 0xFF640000u}};
    for (const auto& e : expected)
        EXPECT_EQ(At(*image, e.x, e.y), e.pixel) << e.x << "," << e.y;

    auto bright = Picture(2, 1, 0x00FAFAFAu);
    Set(*bright, 1, 0, 0x00FF0000u);
    ASSERT_EQ(SpreadChannels(bright.get(), CiRect(0, 0, 1, 2)), kNoErr);
    EXPECT_EQ(At(*bright, 0, 0), 0x00FFFAFAu) << "red 250 + 7 saturates";
    EXPECT_EQ(At(*bright, 1, 0), 0x00FF0707u);
    EXPECT_EQ(SpreadChannels(nullptr, CiRect(0, 0, 1, 1)), kErrOutOfMemory);
}
