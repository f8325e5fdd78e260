#include "fulcrum/ui/BuElement.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/imaging/OutlineFontData.h"
#include "fulcrum/imaging/tests/FontFixture.h"
#include "fulcrum/ui/ElKindRecord.h"
#include "fulcrum/ui/tests/DialogFixture.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <algorithm>
#include <clocale>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

class TestButton : public CBuElement {
public:
    using CBuElement::CBuElement;
    using CBuElement::Inside_;
    using CBuElement::SetupBuFromRes_;
};

class BuElementTest : public ElementDrawTest {
protected:
    // A button 60 wide and 40 high at (10, 10) of the root.
    TestButton* Add()
    {
        auto* button = new TestButton(CElemCreate(CiRect(10, 10, 50, 70), true, true, false, "bu"));
        EXPECT_EQ(root_->AddDescendent(button), 0);
        (void)button->SetLastSetupResEnv(env_.get());
        return button;
    }
    void AddColors(int32_t identity, std::initializer_list<uint32_t> colors)
    {
        std::string bytes = std::string("ixco0100") + std::string(16, '\0');
        for (uint32_t c : colors) {
            uint8_t b[4];
            elkind::Put32(b, c);
            bytes.append(reinterpret_cast<char*>(b), 4);
        }
        AddRecord("ixco", identity, nullptr, bytes);
    }
};

int sprocCalls = 0;
int32_t CountingProc(CElement*, CElement*&, const C2iVector&, CPlatformData&)
{
    ++sprocCalls;
    return 42;
}

} // namespace

TEST_F(BuElementTest, ParameterTextsSetTheirFieldsLineByLine)
{
    struct Case {
        const char* what;
        const char* text;
        int32_t result;
        uint32_t layer, border;
        float bevel;
    };
    const Case cases[] = {
        {"empty text", "", kErrInvalidParameter, 0, 0, 0},
        {"one line", "layer=3", kNoErr, 3, 0, 0},
        {"trailing return", "layer=3\rborderwidth=2\r", kNoErr, 3, 2, 0},
        // The line feed of CR LF belongs to the next name, which matches nothing.
        {"CR LF", "layer=3\r\nborderwidth=2", kNoErr, 3, 0, 0},
        {"line without =", "layer=3\rjunk\rborderwidth=2", kErrInvalidParameter, 3, 0, 0},
        {"unknown names", "Layer=5\rcolour=1\rbevelwidth=2.5", kNoErr, 0, 0, 2.5f},
        {"integers as the C library reads them", "layer=  12abc\rborderwidth=x", kNoErr, 12, 0, 0},
        {"value holding =", "bevelwidth=1.5=2", kNoErr, 0, 0, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestButton* b = Add();
        EXPECT_EQ(b->LoadParms(c.text), c.result);
        EXPECT_EQ(b->PanelLayer(), c.layer);
        EXPECT_EQ(b->BorderWidth(), c.border);
        EXPECT_EQ(b->BevelWidth(), c.bevel);
        delete b;
    }

    TestButton* b = Add();
    const std::string text = "shadowlayer=7\rshadowoffsetX=-2\rshadowoffsetY=99999999999\rshadowradius=3\r"
                             "shadowopacity=0.25\rfontsize=20\rbuttontitle=" +
                             std::string(100, 'x');
    ASSERT_EQ(b->LoadParms(text.c_str()), kNoErr);
    EXPECT_EQ(b->ShadowLayer(), 7u);
    EXPECT_EQ(b->Look().shadowOffset.x, -2);
    EXPECT_EQ(b->Look().shadowOffset.y, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(b->Look().shadowRadius, 3);
    EXPECT_EQ(b->Look().shadowOpacity, 0.25f);
    EXPECT_EQ(b->Style().Trans().m00, 20.0f);
    EXPECT_EQ(b->Style().Trans().m11, 20.0f);
    EXPECT_EQ(std::string(b->Title()), std::string(63, 'x'));
    // A font that no resource environment holds is the font's error.
    EXPECT_EQ(b->LoadParms("fontname=Sans"), kErrNotFound);
}

TEST_F(BuElementTest, RealsReadAPointWhateverTheLocale)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    TestButton* b = Add();
    EXPECT_EQ(b->LoadParms("bevelwidth=2.5\rshadowopacity=0.5"), kNoErr);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(b->BevelWidth(), 2.5f) << (comma ? "with a comma locale" : "no comma locale here");
    EXPECT_EQ(b->Look().shadowOpacity, 0.5f);
}

TEST_F(BuElementTest, ColourListsReplaceTheSixColours)
{
    AddColors(40, {0xFF000001u, 0xFF000002u, 0x00000003u});
    TestButton* b = Add();
    EXPECT_EQ(b->LoadParms("coloresid=0"), kNoErr);
    EXPECT_EQ(b->Color(CBuElement::kBody).Get(), 0xFF141414u);
    EXPECT_NE(b->LoadParms("coloresid=41"), kNoErr);
    EXPECT_EQ(b->Color(CBuElement::kBody).Get(), 0xFF141414u);
    ASSERT_EQ(b->LoadParms("coloresid=40"), kNoErr);
    EXPECT_EQ(b->Color(CBuElement::kFrame).Get(), 0xFF000001u);
    EXPECT_EQ(b->Color(CBuElement::kBody).Get(), 0x00000003u);
    // A short list leaves the missing entries transparent black.
    EXPECT_EQ(b->Color(CBuElement::kBodyPressed).Get(), 0u);
    EXPECT_EQ(b->Color(CBuElement::kTitlePressed).Get(), 0u);

    // A transparent body covers nothing.
    CiRect opaque;
    ASSERT_EQ(b->LoadParms("bevelwidth=10"), kNoErr);
    EXPECT_TRUE(b->Transparent(opaque));
    EXPECT_TRUE(opaque.Empty());
}

TEST_F(BuElementTest, TextsFromResourcesEndAtTheirZeroOrTheirEnd)
{
    AddRecord("Bnel", 5, nullptr, std::string("layer=5\rborderwidth=4"));
    AddRecord("Bnel", 6, nullptr, std::string("layer=6\0borderwidth=9", 21));
    AddRecord("Bnel", 7, nullptr, std::string());
    struct Case {
        int32_t identity, result;
        uint32_t layer, border;
    } cases[] = {{5, kNoErr, 5, 4}, {6, kNoErr, 6, 0}, {7, kErrInvalidParameter, 0, 0}, {8, kNoErr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        TestButton* b = Add();
        EXPECT_EQ(b->SetupBuFromRes_(*env_, c.identity, nullptr), c.result);
        EXPECT_EQ(b->PanelLayer(), c.layer);
        EXPECT_EQ(b->BorderWidth(), c.border);
        delete b;
    }
}

TEST_F(BuElementTest, TheNormalLookIsDrawnAndTheInsetReported)
{
    TestButton* b = Add();
    ASSERT_EQ(b->LoadParms("layer=1\rbevelwidth=10\rborderwidth=2"), kNoErr);
    auto image = NewImage(60, 40, 0xFF000000u);
    ASSERT_EQ(b->Render(1, image.get()), kNoErr);
    EXPECT_EQ(At(image.get(), 30, 20), 0xFF141414u);
    EXPECT_EQ(At(image.get(), 0, 0), 0u);
    CiRect opaque;
    EXPECT_TRUE(b->Transparent(opaque));
    ExpectRect(opaque, 5, 5, 35, 55);
}

TEST_F(BuElementTest, TheTitleIsCentredInTheTitleColourOfTheNamedFont)
{
    ASSERT_EQ(AddOutlineFont(*env_, CResRef(kCOutlineFontResType, "Square"), SquareFont()), kNoErr);
    AddColors(40, {0xFF808080u, 0xFF808080u, 0xFF141414u, 0xFFC8C8C8u, 0xFF00FF00u, 0xFFFF0000u});
    TestButton* b = Add();
    ASSERT_EQ(b->LoadParms("layer=1\rcoloresid=40\rfontname=Square\rfontsize=8\rbuttontitle=a"), kNoErr);
    auto image = NewImage(60, 40, 0xFF000000u);
    ASSERT_EQ(b->Render(1, image.get()), kNoErr);
    // The title starts at x = 30 - (bounds width >> 1) and y = 20 - (8 - 1) / 2 = 16.5; the
    // glyph's square covers the 8 x 8 pixels from one past that, in the title colour.
    const CiRect bounds = b->Style().Bounds("a", C2Vector(0, 0), CIntlSupport::kDefaultEncoding);
    const int32_t left = 30 - ((bounds.right - bounds.left) >> 1) + 1;
    auto title = [&](int32_t x, int32_t y) {
        const uint32_t p = At(image.get(), x, y);
        return (p & 0xFFFF00FFu) == 0xFF000000u && ((p >> 8) & 0xFF) >= 0xF0;
    };
    for (int32_t y = 17; y <= 23; ++y)
        for (int32_t x = left; x < left + 7; ++x)
            EXPECT_TRUE(title(x, y)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{left - 2, 20}, std::pair{left + 8, 20}, std::pair{left + 3, 16},
                               std::pair{left + 3, 25}})
        EXPECT_EQ(At(image.get(), x, y), 0xFF141414u) << x << "," << y;

    // Sizes a damaged text may give still draw, whatever they cover.
    for (const char* size : {"fontsize=nan", "fontsize=inf", "fontsize=-8", "fontsize=0", "fontsize=1e30"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(b->LoadParms(size), kNoErr);
        EXPECT_EQ(b->Render(1, NewImage(60, 40, 0xFF000000u).get()), kNoErr);
    }
}

TEST_F(BuElementTest, ReleasingInsideCallsTheProcedureOnceOrRestoresTheLook)
{
    TestButton* b = Add();
    CPlatformData event;
    CElement* hit = nullptr;
    root_->areas.clear();
    // Headless, the button is already up: the click counts as released inside.
    EXPECT_EQ(b->Button(hit, C2iVector(5, 5), event), 0);
    EXPECT_EQ(hit, b);
    EXPECT_EQ(b->State(), 0);
    EXPECT_GE(root_->areas.size(), 2u);

    b->SetButton(&CountingProc);
    sprocCalls = 0;
    hit = nullptr;
    EXPECT_EQ(b->Button(hit, C2iVector(5, 5), event), 42);
    EXPECT_EQ(sprocCalls, 1);
    EXPECT_EQ(b->State(), 1);
}

TEST(BuElementInside, EdgesCountAsOutside)
{
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {{0, 5, false}, {40, 5, false}, {1, 1, true}, {39, 59, true}, {5, 0, false}, {5, 60, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TestButton::Inside_(C2iVector(c.x, c.y), 40, 60), c.inside) << c.x << "," << c.y;
}

namespace {

class BuTrackTest : public dialogtest::DialogTest {};

} // namespace

TEST_F(BuTrackTest, OnlyAReleaseInsideCallsTheProcedureAndLeavingShowsTheNormalLook)
{
    using dialogtest::gPolls;
    using dialogtest::gScript;
    struct Case {
        const char* what;
        bool backInside;
        int32_t result;
        int calls;
        int32_t state;
    } cases[] = {
        {"out and back in", true, 42, 1, 1},
        {"released outside", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* b = Child<CBuElement>("bu", CiRect(10, 10, 30, 50));
        b->SetButton(&CountingProc);
        sprocCalls = 0;
        std::vector<int32_t> states;
        CPlatformData event = Press(b, 5, 5);
        gPolls = 0;
        gScript = [&](int poll) {
            states.push_back(b->State());
            if (poll == 2)
                MoveTo(b, 60, 5);
            else if (poll == 6 && c.backInside)
                MoveTo(b, 8, 8);
            else if (poll == 10)
                Release();
        };
        CElement* hit = nullptr;
        EXPECT_EQ(b->Button(hit, C2iVector(5, 5), event), c.result);
        gScript = nullptr;
        EXPECT_EQ(hit, b);
        EXPECT_EQ(sprocCalls, c.calls);
        EXPECT_EQ(b->State(), c.state);
        // The look went back to normal while the pointer was outside.
        EXPECT_NE(std::find(states.begin(), states.end(), 0), states.end());
    }
}
