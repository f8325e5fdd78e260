#include "fulcrum/ui/PnElement.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/imaging/OutlineFontData.h"
#include "fulcrum/imaging/tests/FontFixture.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRGB = 0x00FFFFFFu;

// Panels of the tests reach the record applier through this derived class.
class TestPanel : public CPnElement {
public:
    using CPnElement::CPnElement;
    using CPnElement::Apply_;
    using CPnElement::SetupPnFromRes_;
};

class PnElementTest : public ElementDrawTest {
protected:
    // A panel at (10, 10, 50, 50) of the root: local (0, 0, 40, 40).
    CPnElement* Add(const CiRect& location = CiRect(10, 10, 50, 50), const char* name = "pn")
    {
        auto* panel = new TestPanel(CElemCreate(location, true, true, false, name));
        EXPECT_EQ(root_->AddDescendent(panel), 0);
        return panel;
    }
    void AddPnel(int32_t identity, const SPnElementRecord& r)
    {
        uint8_t b[SPnElementRecord::kSize];
        SPnElementRecord::Write(r, b);
        AddRecord("Pnel", identity, nullptr, Bytes(b));
    }
    // A panel of the root set up from the record alone (no 'elem' record: its own defaults).
    CPnElement* FromRecord(const SPnElementRecord& r, const CiRect& location = CiRect(10, 10, 50, 50))
    {
        CPnElement* panel = Add(location);
        [&] { ASSERT_EQ(Apply(panel, r), kNoErr); }();
        return panel;
    }
    static int32_t Apply(CPnElement* panel, const SPnElementRecord& r);
    std::vector<CElement*> Order()
    {
        std::vector<CElement*> out;
        CElSystem* table = root_->Descendency();
        for (uint32_t i = 0; table && i < table->Used(); ++i) {
            CElement* e = nullptr;
            (void)table->Element(i, e);
            out.push_back(e);
        }
        return out;
    }
};

int32_t PnElementTest::Apply(CPnElement* panel, const SPnElementRecord& r)
{
    return static_cast<TestPanel*>(panel)->Apply_(r);
}

SPnElementRecord Opaque(uint32_t body, float radius = 0, uint32_t border = 0)
{
    SPnElementRecord r;
    r.panelLayer = 1;
    r.shadowLayer = 2;
    r.frameColor = 0xFF0000FFu;
    r.bodyColor = body;
    r.radius = radius;
    r.border = border;
    return r;
}

} // namespace

TEST(PnElementRecord, WritesAndReadsEveryFieldAndRefusesAShortRecord)
{
    SPnElementRecord r = Opaque(0x80FF0000u, 6.5f, 2);
    r.shadowOffset[0] = -3;
    r.shadowOffset[1] = 4;
    r.shadowRadius = 5;
    r.shadowOpacity = 0.5f;
    r.titleHeight = 12;
    r.title = "Tools";
    r.styleIdentity = 7;
    r.extendForShadow = 1;
    r.leaveGroup = 1;
    uint8_t b[SPnElementRecord::kSize];
    SPnElementRecord::Write(r, b);
    SPnElementRecord back;
    ASSERT_EQ(SPnElementRecord::Read(b, sizeof b, back), kNoErr);
    EXPECT_EQ(back.bodyColor, 0x80FF0000u);
    EXPECT_EQ(back.radius, 6.5f);
    EXPECT_EQ(back.shadowOffset[0], -3);
    EXPECT_EQ(back.shadowOffset[1], 4);
    EXPECT_EQ(back.shadowOpacity, 0.5f);
    EXPECT_EQ(back.title, "Tools");
    EXPECT_EQ(back.styleIdentity, 7);
    EXPECT_EQ(back.leaveGroup, 1u);

    // A title that fills its field without a terminator keeps 63 characters.
    std::memset(b + 68, 'T', 64);
    ASSERT_EQ(SPnElementRecord::Read(b, sizeof b, back), kNoErr);
    EXPECT_EQ(back.title, std::string(63, 'T'));
    EXPECT_EQ(back.styleIdentity, 7);

    EXPECT_EQ(SPnElementRecord::Read(b, sizeof b - 1, back), kErrInvalidFormat);
    EXPECT_EQ(SPnElementRecord::Read(nullptr, 0, back), kErrInvalidFormat);
}

TEST_F(PnElementTest, SetUpReadsItsRecordAndRefusesAShortOne)
{
    // No 'elem' record: the panel's own set-up answers the base's error first.
    CPnElement* missing = Add();
    EXPECT_NE(missing->SetupFromRes(*env_, 99, nullptr), kNoErr);

    SPnElementRecord r = Opaque(0xFF00FF00u, 4, 1);
    r.title = "T";
    r.extendForShadow = 1;
    r.shadowRadius = 3;
    r.shadowOffset[0] = 2;
    r.shadowOffset[1] = 1;
    r.shadowOpacity = 0.5f;
    CPnElement* panel = FromRecord(r);
    EXPECT_EQ(panel->PanelLayer(), 1u);
    EXPECT_EQ(panel->ShadowLayer(), 2u);
    EXPECT_STREQ(panel->Title(), "T");
    ExpectRect(panel->LocalPhLocation(), -3, -3, 44, 45);

    // Colours go through the gamma table of 1.4, alpha kept.
    SPnElementRecord grey = Opaque(0x40808080u);
    CPnElement* g = FromRecord(grey);
    EXPECT_EQ(g->Look().body.A_(), 0x40u);
    EXPECT_NE(g->Look().body.Get() & kRGB, 0x808080u);

    // A style the environment does not hold: its error, and the panel is left without one.
    SPnElementRecord styled = Opaque(0xFF000000u);
    styled.styleIdentity = 5;
    CPnElement* s = Add();
    (void)s->SetLastSetupResEnv(env_.get());
    EXPECT_NE(Apply(s, styled), kNoErr);
    EXPECT_EQ(s->Style(), nullptr);
}

TEST_F(PnElementTest, ShortRecordsAreNeverReadAndHostileNumbersAreTamed)
{
    CPnElement* panel = Add();

    SPnElementRecord r = Opaque(0xFFFFFFFFu, std::numeric_limits<float>::quiet_NaN());
    r.shadowRadius = std::numeric_limits<int32_t>::min();
    r.shadowOpacity = std::numeric_limits<float>::infinity();
    ASSERT_EQ(Apply(panel, r), kNoErr);
    EXPECT_EQ(panel->Look().radius, 0.0f);
    EXPECT_EQ(panel->Look().shadowRadius, 0);
    EXPECT_EQ(panel->Look().shadowOpacity, 1.0f);
    auto image = NewImage(200, 300, 0xFF808080u);
    EXPECT_EQ(panel->Render(2, image.get()), kNoErr);
    EXPECT_EQ(panel->Render(1, image.get()), kNoErr);
}

TEST_F(PnElementTest, BodyFramesAndTitleBarsAreDrawnByTheirZones)
{
    struct Case {
        const char* what;
        uint32_t body;
        float radius;
        uint32_t border;
        uint32_t title;
        int32_t x, y;      // local pixel
        uint32_t expect;   // exact pixel after drawing over 0xFF808080
    };
    const Case cases[] = {
        // Radius 0, border 0: the whole rectangle in the body colour; its outer ring blended
        // (alpha byte 0), the middle stored directly.
        {"corner pixel", 0xFF00FF00u, 0, 0, 0, 0, 0, 0x0000FE00u},
        {"last pixel", 0xFF00FF00u, 0, 0, 0, 39, 39, 0x0000FE00u},
        {"middle", 0xFF00FF00u, 0, 0, 0, 20, 20, 0xFF00FF00u},
        // A semi-transparent body is stored without blending in the middle region.
        {"half body middle", 0x80FF0000u, 0, 0, 0, 20, 20, 0x80FF0000u},
        // A transparent body leaves the interior alone.
        {"clear body middle", 0x00FF0000u, 0, 2, 0, 20, 20, 0xFF808080u},
        {"clear body bottom frame", 0x00FF0000u, 0, 2, 0, 20, 38, 0x000000FEu},
        // Title bar rows take the frame colour directly.
        {"title middle", 0xFF00FF00u, 0, 0, 5, 20, 2, 0xFF0000FFu},
        // A border wider than the radius is framed all along its sides, not only at the corners.
        {"border left", 0xFF00FF00u, 0, 3, 0, 1, 20, 0x000000FEu},
        {"border right", 0xFF00FF00u, 0, 3, 0, 37, 20, 0x000000FEu},
        {"inside border", 0xFF00FF00u, 0, 3, 0, 3, 20, 0xFF00FF00u},
        // Outside a rounded corner the picture stays (alpha byte cleared).
        {"round corner", 0xFF00FF00u, 10, 0, 0, 0, 0, 0x00808080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPnElement* panel = FromRecord(Opaque(c.body, c.radius, c.border));
        SPnElementRecord r = Opaque(c.body, c.radius, c.border);
        r.titleHeight = c.title;
        ASSERT_EQ(Apply(panel, r), kNoErr);
        auto image = NewImage(40, 40, 0xFF808080u);
        ASSERT_EQ(panel->Render(1, image.get()), kNoErr);
        EXPECT_EQ(At(image.get(), c.x, c.y), c.expect);
        delete panel;
    }
}

TEST_F(PnElementTest, TransparentReportsTheCoveredInteriorOnlyForAVisibleBody)
{
    CPnElement* panel = FromRecord(Opaque(0xFFFFFFFFu, 10));
    CiRect opaque;
    EXPECT_TRUE(panel->Transparent(opaque));
    // ceil((sqrt 2 - 1) x 10) = 5
    ExpectRect(opaque, 5, 5, 35, 35);
    ASSERT_EQ(Apply(panel, Opaque(0x00FFFFFFu, 10)), kNoErr);
    EXPECT_TRUE(panel->Transparent(opaque));
    EXPECT_TRUE(opaque.Empty());
}

TEST_F(PnElementTest, ShadowsDarkenAroundTheBodyAndNeverDivideByZero)
{
    for (int32_t radius : {0, -4, 3}) {
        SCOPED_TRACE(radius);
        SPnElementRecord r = Opaque(0xFFFFFFFFu);
        r.shadowOffset[0] = 4;
        r.shadowOffset[1] = 4;
        r.shadowRadius = radius;
        r.shadowOpacity = 1;
        r.extendForShadow = 1;
        CPnElement* panel = FromRecord(r);
        auto image = NewImage(60, 60, 0xFFFFFFFFu);
        ASSERT_EQ(panel->Render(2, image.get()), kNoErr);
        // Beyond the body at the bottom right, under the offset shadow: darker.
        EXPECT_LT(At(image.get(), 41, 30) & 0xFF, 0xFFu);
        // Far outside the shadow: untouched.
        EXPECT_EQ(At(image.get(), 55, 2), 0xFFFFFFFFu);
        // Under the opaque core nothing is computed.
        EXPECT_EQ(At(image.get(), 20, 20), 0xFFFFFFFFu);
        delete panel;
    }
    // Opacity 0: no shadow at all.
    SPnElementRecord r = Opaque(0xFFFFFFFFu);
    r.shadowRadius = 3;
    CPnElement* none = FromRecord(r);
    auto image = NewImage(60, 60, 0xFFFFFFFFu);
    ASSERT_EQ(none->Render(2, image.get()), kNoErr);
    EXPECT_EQ(At(image.get(), 41, 41), 0xFFFFFFFFu);
}

TEST_F(PnElementTest, ClicksBringPanelsToTheFrontBelowTheAlwaysFrontOne)
{
    CPnElement* a = Add(CiRect(0, 0, 40, 40), "a");
    CPnElement* b = Add(CiRect(10, 10, 50, 50), "b");
    CPnElement* c = Add(CiRect(20, 20, 60, 60), "c");
    for (CPnElement* p : {a, b, c})
        p->SetButton(nullptr);
    CPlatformData event;
    CElement* hit = nullptr;
    root_->areas.clear();
    EXPECT_EQ(a->Button(hit, C2iVector(5, 5), event), 26);
    EXPECT_EQ(hit, a);
    EXPECT_FALSE(root_->areas.empty());
    EXPECT_EQ(Order(), (std::vector<CElement*>{b, c, a}));
    EXPECT_TRUE(a->IsFront());
    EXPECT_EQ(a->OverlapsSiblings(), 26);

    hit = nullptr;
    EXPECT_EQ(a->Button(hit, C2iVector(5, 5), event), 25);
    EXPECT_EQ(hit, a);

    EXPECT_EQ(c->BringToFront(), 26);
    EXPECT_EQ(Order(), (std::vector<CElement*>{b, a, c}));
    c->MakeAlwaysFront(true);
    EXPECT_EQ(CPnElement::AlwaysFront(), c);
    // Another panel comes just below the always-front one, which keeps the last place.
    EXPECT_EQ(b->BringToFront(), 26);
    EXPECT_EQ(Order(), (std::vector<CElement*>{a, b, c}));
    EXPECT_TRUE(b->IsFront());
    hit = nullptr;
    EXPECT_EQ(c->Button(hit, C2iVector(5, 5), event), 25);
    EXPECT_EQ(Order(), (std::vector<CElement*>{a, b, c}));
    EXPECT_EQ(a->BringToFront(), 26);
    EXPECT_EQ(Order(), (std::vector<CElement*>{b, a, c}));

    // The slot never outlives its panel.
    ASSERT_EQ(root_->DestroyDescendent(c, true, false), kNoErr);
    EXPECT_EQ(CPnElement::AlwaysFront(), nullptr);
    EXPECT_EQ(b->BringToFront(), 26);
    EXPECT_EQ(Order(), (std::vector<CElement*>{a, b}));
}

TEST_F(PnElementTest, TheGroupHoldsThirtyTwoPanelsAndTheNextStillComesToTheFront)
{
    const uint32_t before = CPnElement::GroupCount();
    std::vector<CPnElement*> panels;
    for (uint32_t i = before; i < CPnElement::kGroupSize + 1; ++i)
        panels.push_back(Add(CiRect(0, 0, 10, 10), "p"));
    EXPECT_EQ(CPnElement::GroupCount(), CPnElement::kGroupSize);
    CPnElement* extra = panels.back();
    EXPECT_TRUE(extra->InGroup());
    EXPECT_EQ(panels.front()->BringToFront(), 26);
    EXPECT_EQ(extra->BringToFront(), 26);
    EXPECT_TRUE(extra->IsFront());
    // Leaving a full table after a panel that was never in it is ignored.
    ASSERT_EQ(root_->DestroyDescendent(extra, true, false), kNoErr);
    EXPECT_EQ(CPnElement::GroupCount(), CPnElement::kGroupSize);
    ASSERT_EQ(root_->DestroyDescendent(panels.front(), true, false), kNoErr);
    EXPECT_EQ(CPnElement::GroupCount(), CPnElement::kGroupSize - 1);
}

TEST_F(PnElementTest, DraggingByTheBoundsIgnoresTheInteriorAndPointsOutside)
{
    SPnElementRecord r = Opaque(0xFFFFFFFFu, 0, 3);
    r.titleHeight = 8;
    CPnElement* panel = FromRecord(r);
    panel->UseDragBoundsButton();
    CPlatformData event;
    struct Case {
        C2iVector point;
        bool drags;
    } cases[] = {
        {C2iVector(20, 20), false}, {C2iVector(20, 4), true}, {C2iVector(1, 20), true},
        {C2iVector(20, 39), true},  {C2iVector(41, 20), false}, {C2iVector(20, 37), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        CElement* hit = nullptr;
        EXPECT_EQ(CPnElement::DragBoundsButton(panel, hit, c.point, event), 0);
        EXPECT_EQ(hit, c.drags ? panel : nullptr);
    }
    // Without the button held the panel stays where it is.
    ExpectRect(panel->Location(), 10, 10, 50, 50);
}

TEST_F(PnElementTest, FindingByPathAcceptsPanelsOnly)
{
    auto* other = new CElement(CElemCreate(CiRect(0, 0, 5, 5), true, true, false, "plain"));
    ASSERT_EQ(root_->AddDescendent(other), 0);
    CPnElement* panel = Add(CiRect(0, 0, 5, 5), "panel");
    CPnElement* found = nullptr;
    EXPECT_EQ(panel->FindByPathName("|panel", found), kNoErr);
    EXPECT_EQ(found, panel);
    EXPECT_EQ(panel->FindByPathName("|plain", found), kErrUnexpectedType);
    EXPECT_EQ(found, nullptr);
}

TEST_F(PnElementTest, TheTitleIsDrawnInTheStylesColourInsideTheTitleBar)
{
    ASSERT_EQ(AddOutlineFont(*env_, CResRef(kCOutlineFontResType, int32_t(1)), SquareFont()), kNoErr);
    SFoStyleRecord style;
    style.transform[0] = style.transform[3] = 8;
    style.color = 0xFFFF0000u;
    style.flags = SFoStyleRecord::kHasFont;
    style.fontIdentity = 1;
    uint8_t b[SFoStyleRecord::kSize];
    SFoStyleRecord::Write(style, b);
    AddRecord("fost", 12, nullptr, Bytes(b));

    // Radius 2, no border: the square of 'a' starts at x = 2 and stands at
    // y = (t - (8 - 1)) / 2, covering the 8 x 8 pixels from (3, y + 0.5) on. A bar of 20 holds
    // it whole (rows 7 to 14); a bar of 8 cuts it below its row 7. The glyph's colour is
    // checked, not the alpha byte, which the top edge of the frame clears.
    struct Case {
        uint32_t bar;
        int32_t first, last; // the rows drawn in the style's colour
    };
    for (const Case& c : {Case{20, 7, 14}, Case{8, 1, 7}}) {
        SCOPED_TRACE(c.bar);
        SPnElementRecord r = Opaque(0xFF00FF00u, 2);
        r.titleHeight = c.bar;
        r.title = "a";
        r.styleIdentity = 12;
        CPnElement* panel = Add();
        (void)panel->SetLastSetupResEnv(env_.get());
        ASSERT_EQ(Apply(panel, r), kNoErr);
        auto image = NewImage(40, 40, 0xFF808080u);
        ASSERT_EQ(panel->Render(1, image.get()), kNoErr);
        auto title = [&](int32_t x, int32_t y) {
            const uint32_t p = At(image.get(), x, y);
            return (p & 0x0000FFFFu) == 0 && ((p >> 16) & 0xFF) >= 0xF0;
        };
        for (int32_t y = c.first; y <= c.last; ++y)
            for (int32_t x = 3; x <= 9; ++x)
                EXPECT_TRUE(title(x, y)) << x << "," << y;
        EXPECT_FALSE(title(6, c.last + 1));
        EXPECT_FALSE(title(11, c.first));
        delete panel;
    }
}
