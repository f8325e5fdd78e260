// The picture elements' procedures: the bracket's and an element's hover cursor, the level
// marker, the crop frame and an 8-bit image drawn through its palette.

#include "quarn/terrainui/PictureElementProcs.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/imaging/Image8.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

class PictureElementProcsTest : public PictureCaseTest {
protected:
    static std::unique_ptr<CElement> MakeElement(const CiRect& where)
    {
        return std::unique_ptr<CElement>(new CElement(CElemCreate(where, true, true, false, "picture")));
    }
};

TEST_F(PictureElementProcsTest, HoverCursorsFollowThePointer)
{
    auto bracket = MakeElement(CiRect(0, 0, 258, 12));
    struct SCase {
        C2iVector at;
        int32_t cursor;
        bool hover;
    };
    const SCase cases[] = {
        {C2iVector(11, 257), 110, true},
        {C2iVector(0, 0), 110, true},
        {C2iVector(12, 0), CCursor::kArrow, false},
        {C2iVector(5, 258), CCursor::kArrow, false},
    };
    for (const SCase& c : cases) {
        // Entering sets the cursor; leaving gives the default back: start from the other side.
        (void)BracketCursor(bracket.get(), c.hover ? C2iVector(40, 3) : C2iVector(3, 3));
        (void)CCursor::SetCursor(5);
        (void)BracketCursor(bracket.get(), c.at);
        EXPECT_EQ(CCursor::LastCursorId(), c.cursor) << c.at.x << "," << c.at.y;
        EXPECT_EQ(PictureHoverElement() == bracket.get(), c.hover) << c.at.x << "," << c.at.y;
    }

    auto image = MakeElement(CiRect(10, 10, 20, 30));
    (void)image->SetUserData(CExObject::kUserData2, 124);
    CElement* hit = nullptr;
    CPlatformData event;
    EXPECT_EQ(SetElementCursor(image.get(), hit, C2iVector(19, 9), event), 26);
    EXPECT_EQ(CCursor::LastCursorId(), 124);
    EXPECT_EQ(PictureHoverElement(), image.get());
    EXPECT_EQ(SetElementCursor(image.get(), hit, C2iVector(20, 9), event), 0) << "the far edge is outside";
    EXPECT_EQ(CCursor::LastCursorId(), CCursor::kArrow);
    EXPECT_EQ(PictureHoverElement(), nullptr);
}

TEST_F(PictureElementProcsTest, TheLevelMarkerAndTheCropFrameDrawWhereTheySay)
{
    auto control = MakeElement(CiRect(0, 0, 20, 7));
    struct SCase {
        double level;
        int32_t top;
    };
    for (const SCase& c : {SCase{0.0, 1}, SCase{1.0, 17}, SCase{0.5, 9}}) {
        auto image = MakePicture(7, 20, [](int32_t, int32_t) { return 0xFF000000u; });
        ASSERT_EQ(RenderLevelMarkerAt(control.get(), image.get(), c.level), 0);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                const bool marked = y >= c.top && y < c.top + 3 && x >= 2 && x <= 4;
                EXPECT_EQ(PixelAt(image.get(), x, y), marked ? 0x00FF0000u : 0xFF000000u) << c.level << " " << x << "," << y;
            }
        EXPECT_EQ(image->ActiveArea(), image->TotalArea()) << "the active area comes back";
    }

    // A 2-row frame inverts both rows at even columns, and no column pixel besides.
    auto two = MakePicture(5, 2, [](int32_t, int32_t) { return 0x80102030u; });
    ASSERT_EQ(RenderCropFrame(nullptr, 0, two.get()), 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(two.get(), x, y), x % 2 ? 0x80102030u : 0x80EFDFCFu) << x << "," << y;
    auto tall = MakePicture(3, 5, [](int32_t, int32_t) { return 0u; });
    ASSERT_EQ(RenderCropFrame(nullptr, 0, tall.get()), 0);
    EXPECT_EQ(PixelAt(tall.get(), 0, 1), 0x00FFFFFFu);
    EXPECT_EQ(PixelAt(tall.get(), 2, 1), 0x00FFFFFFu);
    EXPECT_EQ(PixelAt(tall.get(), 0, 2), 0u);
    EXPECT_EQ(PixelAt(tall.get(), 1, 1), 0u);
    EXPECT_NE(RenderCropFrame(nullptr, 0, nullptr), 0);
}

TEST_F(PictureElementProcsTest, AnEightBitElementDrawsThroughItsPalette)
{
    CIm8Creation creation(Spool(), 2, 1);
    CImage8 picture(creation);
    {
        CIm8Navigator nav(&picture, nullptr, true, true);
        ASSERT_TRUE(nav.IsValid());
        nav.AtAbs(0, 0)->Set(7);
        nav.AtAbs(1, 0)->Set(200);
    }
    picture.palette[200] = 0x00123456u;
    auto element = MakeElement(CiRect(0, 0, 1, 2));
    (void)element->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(&picture));
    auto image = MakePicture(2, 1, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
    ASSERT_EQ(RenderImage8Element(element.get(), 0, image.get()), 0);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x00070707u);
    EXPECT_EQ(PixelAt(image.get(), 1, 0), 0x00123456u);
}

// The bracket: the top bracket's first pixel behind everything, the ramp's columns 1 to 14 cleared
// and the colour strip at (2, 1); the bar from row 256 - high x 256 to 256 - low x 256, the
// brackets at its ends and the grip centred, all right-aligned one column in; rows 0 to 255 left
// active. Equal ends leave no bar; without the top bracket nothing is drawn.
TEST_F(PictureElementProcsTest, TheBracketIsComposedFromItsPicturesAndTheClipRange)
{
    auto top = MakePicture(6, 1, [](int32_t x, int32_t) { return x == 0 ? 0xFF000011u : 0xFF0000AAu; });
    auto bottom = MakePicture(6, 1, [](int32_t, int32_t) { return 0xFF0000BBu; });
    auto grip = MakePicture(4, 4, [](int32_t, int32_t) { return 0xFF0000CCu; });
    auto bar = MakePicture(3, 1, [](int32_t, int32_t) { return 0xFF0000DDu; });
    auto strip = MakePicture(12, 258, [](int32_t, int32_t) { return 0xFF0000EEu; });
    CImage* const pictures[4] = {grip.get(), top.get(), bottom.get(), bar.get()};
    struct SCase {
        double high, low;
        C2iVector at;
        uint32_t pixel;
    };
    const SCase cases[] = {
        {1.0, 0.0, {0, 100}, 0xFF000011u},  // background
        {1.0, 0.0, {1, 50}, 0u},            // the cleared ramp column
        {1.0, 0.0, {5, 50}, 0xFF0000EEu},   // the strip
        {1.0, 0.0, {22, 200}, 0xFF0000DDu}, // the bar
        {1.0, 0.0, {22, 127}, 0xFF0000CCu}, // the grip, rows 126 to 129
        {1.0, 0.0, {20, 0}, 0xFF0000AAu},   // the top bracket at row 0
        {1.0, 0.0, {19, 0}, 0xFF000011u},
        {1.0, 0.0, {18, 0}, 0xFF000011u},
        {1.0, 0.0, {22, 255}, 0xFF0000BBu}, // the bottom bracket ends at row 256
        {0.5, 0.5, {22, 200}, 0xFF000011u}, // no bar
        {0.5, 0.5, {22, 126}, 0xFF0000CCu}, // the grip about row 128
        {0.5, 0.5, {22, 129}, 0xFF0000CCu},
        {0.5, 0.5, {22, 128}, 0xFF0000AAu}, // the top bracket at row 128
        {0.5, 0.5, {22, 127}, 0xFF0000BBu}, // the bottom one ending there
    };
    for (const SCase& c : cases) {
        auto image = MakePicture(24, 258, [](int32_t, int32_t) { return 0x12345678u; });
        ASSERT_EQ(RenderBracketAt(image.get(), pictures, c.high, c.low, strip.get()), 0);
        EXPECT_EQ(PixelAt(image.get(), c.at.x, c.at.y), c.pixel) << c.high << " " << c.at.x << "," << c.at.y;
        EXPECT_EQ(image->ActiveArea(), CiRect(0, 0, 256, 24));
        EXPECT_EQ(image->LogicalOrigin(), C2iVector(0, 0));
    }
    CImage* const noTop[4] = {grip.get(), nullptr, bottom.get(), bar.get()};
    auto image = MakePicture(24, 258, [](int32_t, int32_t) { return 0x12345678u; });
    EXPECT_EQ(RenderBracketAt(image.get(), noTop, 1.0, 0.0, strip.get()), 9);
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x12345678u);
}

// A chiclet is framed along its location (in its own coordinates); the 3D preview is copied over
// the element's part of the image only, the active area coming back.
TEST_F(PictureElementProcsTest, TheChicletFrameAndThePreviewCopyKeepToTheElement)
{
    auto chiclet = MakeElement(CiRect(2, 3, 8, 10));
    auto image = MakePicture(12, 10, [](int32_t, int32_t) { return 0xFF000000u; });
    ASSERT_EQ(RenderChiclet(chiclet.get(), 0, image.get()), 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool inside = x < 7 && y < 6;
            const bool edge = inside && (x == 0 || x == 6 || y == 0 || y == 5);
            EXPECT_EQ(PixelAt(image.get(), x, y), edge ? 0x00787878u : 0xFF000000u) << x << "," << y;
        }

    auto area = MakeElement(CiRect(1, 1, 3, 4));
    auto target = MakePicture(5, 5, [](int32_t, int32_t) { return 0u; });
    auto preview = MakePicture(5, 5, [](int32_t, int32_t) { return 0xFF000123u; });
    ASSERT_EQ(RenderPreview3dFrom(area.get(), target.get(), preview.get()), 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(PixelAt(target.get(), x, y), x < 3 && y < 2 ? 0xFF000123u : 0u)
                << x << "," << y;
    EXPECT_EQ(target->ActiveArea(), target->TotalArea());
}

// The dialog buttons' hover: an image element lights under the pointer and goes dark outside;
// an inactive one stays dark; any other element answers 14.
TEST_F(PictureElementProcsTest, DialogButtonsLightOnlyAsActiveImageElements)
{
    auto plain = MakeElement(CiRect(0, 0, 10, 10));
    EXPECT_EQ(DialogButtonHover(plain.get(), C2iVector(2, 2)), 14);
    CImElement button(CElemCreate(CiRect(0, 0, 10, 10), true, true, false, "button"));
    EXPECT_EQ(DialogButtonHover(&button, C2iVector(2, 2)), 26);
    EXPECT_EQ(DialogButtonHover(&button, C2iVector(20, 2)), 0);
    (void)button.Deactivate(false);
    EXPECT_EQ(DialogButtonHover(&button, C2iVector(2, 2)), 0);
}

} // namespace
