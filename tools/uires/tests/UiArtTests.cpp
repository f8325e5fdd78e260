// Drawn art: each shape covers what it should, antialiased at its edges, and PNG pictures come
// back as written.

#include "tools/uires/UiArt.h"
#include "tools/uires/tests/UiCompileFixture.h"

namespace {

// Parses the text as YAML and draws it under the file name art.yaml, so a failure names that file
// and a line counted from 1 within the string.
uires::SPixels Draw(const std::string& yaml)
{
    return uires::DrawArt(uires::SParseContext{"art.yaml", {}}, YAML::Load(yaml));
}

// Pixels lie row by row: (7, 7) in a picture 10 wide is index 77. Nothing is checked here, so x
// must be below the width, or the index falls in a later row.
uint32_t At(const uires::SPixels& p, uint32_t x, uint32_t y)
{
    return p.argb[size_t(y) * p.width + x];
}

struct SArtCase {
    const char* what;
    const char* art;
    uint32_t x, y;
    // Laid out as 0xAARRGGBB; 0 is a fully transparent pixel.
    uint32_t want;
};

// Gradients are sampled at pixel centres. Row 99 of 100 lies at 99.5 / 100, and 0xC8 is 200, so
// each channel is 199, or 0xC7. Column 0 of 10 lies at 0.05, which leaves 0.95 of 255, or 242
// (0xF2).
const SArtCase kArtCases[] = {
    {"rect centre takes the fill", "{shape: rect, size: [20, 10], radius: 4, fill: 0xFF102030, border: 0xFFFFFFFF}", 10,
     5, 0xFF102030},
    {"rect edge takes the border", "{shape: rect, size: [20, 10], radius: 4, fill: 0xFF102030, border: 0xFFFFFFFF}", 10,
     0, 0xFFFFFFFF},
    {"rounded corner stays clear", "{shape: rect, size: [20, 10], radius: 4, fill: 0xFF102030}", 0, 0, 0},
    {"vertical gradient from fill to fill2", "{shape: rect, size: [4, 100], fill: 0xFF000000, fill2: 0xFFC8C8C8}", 2,
     99, 0xFFC7C7C7},
    {"ellipse centre", "{shape: ellipse, size: [12, 12], fill: 0xFF4C8DF6}", 6, 6, 0xFF4C8DF6},
    {"ellipse leaves the corner", "{shape: ellipse, size: [12, 12], fill: 0xFF4C8DF6}", 0, 0, 0},
    {"up arrow's tip is on top", "{shape: arrow, dir: up, size: [9, 9], fill: 0xFFFFFFFF}", 4, 1, 0xFFFFFFFF},
    {"up arrow leaves the top corners", "{shape: arrow, dir: up, size: [9, 9], fill: 0xFFFFFFFF}", 0, 0, 0},
    {"down arrow is wide on top", "{shape: arrow, dir: down, size: [9, 9], fill: 0xFFFFFFFF}", 1, 0, 0xFFFFFFFF},
    {"cross arm", "{shape: cross, size: [9, 9], width: 3, fill: 0xFF00FF00}", 4, 0, 0xFF00FF00},
    {"cross leaves the corner", "{shape: cross, size: [9, 9], width: 3, fill: 0xFF00FF00}", 0, 0, 0},
    {"gradient from left to right", "{shape: gradient, size: [10, 1], dir: right, from: 0xFFFFFFFF, to: 0xFF000000}", 0,
     0, 0xFFF2F2F2},
    {"layers paint in order inside their boxes",
     "{size: [10, 10], layers: [{shape: bar, fill: 0xFF0000FF}, {shape: bar, box: [5, 5, 5, 5], fill: 0xFFFF0000}]}",
     7, 7, 0xFFFF0000},
    {"a layer's box clips it", "{size: [10, 10], layers: [{shape: bar, fill: 0xFF0000FF}, {shape: bar, box: [5, 5, 50, 50], "
                               "fill: 0xFFFF0000}]}",
     2, 2, 0xFF0000FF},
};

class UiArtTest : public ::testing::TestWithParam<SArtCase> {};

} // namespace

TEST_P(UiArtTest, ShapeCoversItsPixel)
{
    const SArtCase& c = GetParam();
    const uires::SPixels p = Draw(c.art);
    // Has to be an ASSERT: it ends the test before At() can read past the end of a picture smaller
    // than expected.
    ASSERT_GT(p.argb.size(), size_t(c.y) * p.width + c.x);
    EXPECT_EQ(At(p, c.x, c.y), c.want) << std::hex << At(p, c.x, c.y);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UiArtTest, ::testing::ValuesIn(kArtCases),
                         [](const ::testing::TestParamInfo<SArtCase>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in a name, so
                             // "cross arm" becomes cross_arm. Descriptions must still differ after
                             // that replacement.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(UiArt, EdgesAreAntialiasedAndBadArtNamesItsLine)
{
    // An ellipse's rim pixel is partly covered: its alpha lies strictly between 0 and 255.
    const uires::SPixels dot = Draw("{shape: ellipse, size: [12, 12], fill: 0xFF4C8DF6}");
    // The circle has its centre at (6, 6) and radius 6. Across row 4 its left edge runs from x =
    // 0.34 to x = 0.08, so it cuts through pixel (0, 4).
    const uint32_t rim = At(dot, 0, 4) >> 24;
    EXPECT_GT(rim, 0u);
    EXPECT_LT(rim, 255u);
    const std::pair<const char*, const char*> bad[] = {
        {"{size: [4, 4],\n shape: star}", "art.yaml:2: unknown art shape"},
        {"{shape: rect}", "art.yaml:1: art needs a size"},
        {"{size: [0, 4], shape: rect}", "between 1 and 4096"},
        {"{size: [4, 4], shape: arrow, dir: sideways}", "points up, down, left or right"},
        {"{size: [4, 4], shape: bar, box: [0, 0, 99999, 4]}", "within 4096 pixels"},
    };
    for (const auto& [art, message] : bad) {
        try {
            (void)Draw(art);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << art << " was drawn";
        } catch (const uires::CUiError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST_F(UiCompileTest, PngPicturesRoundTripAndUnreadableOnesFailAtTheirLine)
{
    // Opaque, half-transparent and clear pixels are mixed, and 0xFF112233 has three different
    // channels, so swapped red and blue would show.
    const uires::SPixels written{3, 2, {0xFF000000u, 0x80FFFFFFu, 0x00000000u, 0xFF112233u, 0xFF445566u, 0x7F102030u}};
    ASSERT_TRUE(uires::WritePng(Path("p.png"), written));
    EXPECT_EQ(uires::ReadPng(Path("p.png"), uires::SSrcLoc{}).argb, written.argb);
    // The file begins with a genuine PNG signature, so recognising the signature is not enough to
    // accept it; the failure has to come from reading what follows.
    WriteFile("broken.png", "\x89PNG\r\n\x1a\nnot really");
    const std::string message =
        CompileText("pics.dat", "file: pics.dat\nimages:\n  - {name: ok, png: p.png}\n  - {name: bad, png: broken.png}\n");
    EXPECT_NE(message.find("pics.yaml:4: cannot read the PNG file"), std::string::npos) << message;
}
