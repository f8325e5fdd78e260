#include "fulcrum/ui/CoElement.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/ElKindRecord.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class TestCoElement : public CCoElement {
public:
    using CCoElement::CCoElement;
    using CCoElement::SetupCoFromRes_;
};

// A colour list of the given colours.
std::string ColorList(std::initializer_list<uint32_t> colors)
{
    std::string bytes(24, '\0');
    std::memcpy(bytes.data(), "ixco0100", 8);
    for (uint32_t c : colors) {
        uint8_t b[4];
        elkind::Put32(b, c);
        bytes.append(reinterpret_cast<char*>(b), 4);
    }
    return bytes;
}

SCoElementRecord ShadowedRecord()
{
    SCoElementRecord r;
    r.fillColor = 0xFF102030;
    r.fillLayer = 2;
    r.pieces.shadowOffset[0] = 12;
    r.pieces.shadowOffset[1] = 12;
    r.pieces.shadowBlur = 16;
    r.pieces.shadowOpacity = 0.5f;
    r.pieces.shadowLayer = 0;
    r.pieces.glowOffset[0] = -3;
    r.pieces.glowOffset[1] = 4;
    r.pieces.glowBlur = 2;
    r.pieces.glowOpacity = 1.0f;
    r.pieces.glowColor = 0xFF00FF00;
    r.pieces.glowLayer = 1;
    r.pieces.opacity = 0.75f;
    r.flags = SCoElementRecord::kSolidFill | SCoElementRecord::kHasShadow | SCoElementRecord::kSetupDeltas |
              SCoElementRecord::kHasGlow | SCoElementRecord::kGlowAuto;
    return r;
}

class CoElementTest : public ElementDrawTest {
protected:
    // An element at (10, 10, 50, 50) of the root: local (0, 0, 40, 40).
    TestCoElement* Add(bool visible = true)
    {
        auto* element = new TestCoElement(CElemCreate(CiRect(10, 10, 50, 50), visible, true, false, "co"));
        EXPECT_EQ(root_->AddDescendent(element), 0);
        return element;
    }
    void AddCoel(int32_t identity, const char* name, const SCoElementRecord& r)
    {
        uint8_t b[SCoElementRecord::kSize];
        SCoElementRecord::Write(r, b);
        AddRecord("coel", identity, name, Bytes(b));
    }
};

} // namespace

TEST(CoElementRecord, WritesAndReadsEveryField)
{
    SCoElementRecord r = ShadowedRecord();
    r.ixColorIdentity = -7;
    r.ixColorName = std::string(40, 'n'); // longer than its field
    r.ixColorIndex = 3;
    uint8_t b[SCoElementRecord::kSize];
    SCoElementRecord::Write(r, b);
    SCoElementRecord back;
    ASSERT_EQ(SCoElementRecord::Read(b, sizeof b, back), kNoErr) << back;
    EXPECT_EQ(back.ixColorName, std::string(31, 'n'));
    EXPECT_EQ(back.ixColorIdentity, -7);
    EXPECT_EQ(back.pieces.glowOffset[0], -3);
    EXPECT_EQ(back.pieces.opacity, 0.75f);
    EXPECT_EQ(back.flags, r.flags);
    // A name that fills all 32 bytes without a terminator stays inside its field.
    std::memset(b + 32, 'x', 32);
    ASSERT_EQ(SCoElementRecord::Read(b, sizeof b, back), kNoErr);
    EXPECT_EQ(back.ixColorName, std::string(32, 'x'));
    EXPECT_EQ(SCoElementRecord::Read(b, sizeof b - 1, back), kErrInvalidFormat);
}

TEST_F(CoElementTest, MalformedRecordsFailWithInvalidFormatAndAMissingOneKeepsTheDefaults)
{
    uint8_t b[SCoElementRecord::kSize];
    SCoElementRecord::Write(ShadowedRecord(), b);
    AddRecord("coel", 1, "short", Bytes(b).substr(0, 159));
    AddRecord("coel", 2, "long", Bytes(b) + "x");
    std::string v0101 = Bytes(b);
    v0101.replace(4, 4, "0101");
    AddRecord("coel", 3, "version", v0101);
    std::string imel = Bytes(b);
    imel.replace(0, 4, "imel");
    AddRecord("coel", 4, "type", imel);

    struct Case {
        int32_t identity;
        const char* name;
        int32_t result;
    };
    for (const Case& c : {Case{1, nullptr, kErrInvalidFormat}, Case{0, "long", kErrInvalidFormat},
                          Case{3, nullptr, kErrInvalidFormat}, Case{4, nullptr, kErrInvalidFormat},
                          Case{99, nullptr, kNoErr}}) {
        TestCoElement* e = Add();
        EXPECT_EQ(e->SetupCoFromRes_(*env_, c.identity, c.name), c.result) << c.identity;
        EXPECT_FALSE(e->SolidFill());
        EXPECT_EQ(e->ShadowData().Offset(), C2iVector(12, 12));
        EXPECT_EQ(e->Opacity(), 1.0f);
    }
}

TEST_F(CoElementTest, TheRecordSetsFillShadowGlowOpacityAndTheMargin)
{
    AddCoel(5, "panel", ShadowedRecord());
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetupCoFromRes_(*env_, 0, "panel"), kNoErr);
    EXPECT_TRUE(e->SolidFill());
    EXPECT_EQ(e->FillColor().Get(), 0xFF102030u);
    EXPECT_EQ(e->FillLayer(), 2u);
    EXPECT_TRUE(e->HasShadow());
    EXPECT_EQ(e->ShadowData().BlurRadius(), 16u);
    EXPECT_EQ(e->ShadowData().Opacity(), 0.5f);
    EXPECT_EQ(e->ShadowLayer(), 0u);
    EXPECT_TRUE(e->HasGlow());
    EXPECT_TRUE(e->GlowAuto());
    EXPECT_FALSE(e->GlowUseFillColor());
    EXPECT_EQ(e->GlowData().Offset(), C2iVector(-3, 4));
    EXPECT_EQ(e->GlowColor().Get(), 0xFF00FF00u);
    EXPECT_EQ(e->Opacity(), 0.75f);
    // Shadow (12, 12) r16 gives (-20, -20)/(44, 44); glow (-3, 4) r2 gives (-7, 0)/(1, 8).
    EXPECT_EQ(e->PhDeltaUpper(), C2iVector(-20, -20));
    EXPECT_EQ(e->PhDeltaLower(), C2iVector(44, 44));
}

TEST_F(CoElementTest, AnUnboundedBlurRadiusOrNaNOpacityFromARecordIsClamped)
{
    SCoElementRecord r = ShadowedRecord();
    r.pieces.shadowBlur = 0xFFFFFFFFu;
    r.pieces.shadowOffset[0] = std::numeric_limits<int32_t>::max();
    r.pieces.opacity = std::numeric_limits<float>::quiet_NaN();
    AddCoel(6, nullptr, r);
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetupCoFromRes_(*env_, 6, nullptr), kNoErr);
    EXPECT_EQ(e->ShadowData().BlurRadius(), CCoElement::kMaxBlurRadius);
    EXPECT_EQ(e->Opacity(), 0.0f);
    // The margin saturates instead of wrapping.
    EXPECT_EQ(e->PhDeltaLower().x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(e->PhDeltaUpper().y, 12 - 2 * int32_t(CCoElement::kMaxBlurRadius));
}

TEST_F(CoElementTest, TheFillColourComesFromTheColourListNamedByTheRecordOrByTheRecordItself)
{
    AddRecord("ixco", 40, "colours", ColorList({0xFF000001, 0xFF000002, 0xFF000003}));
    AddRecord("ixco", 41, "mine", ColorList({0xFFAA0000, 0xFFBB0000}));
    SCoElementRecord r = ShadowedRecord();
    r.flags = SCoElementRecord::kHasIxColor | SCoElementRecord::kFillFromIxColor;
    r.ixColorIdentity = 40;
    r.ixColorIndex = 2;
    AddCoel(10, "byid", r);
    r.flags |= SCoElementRecord::kIxColorByName;
    r.ixColorName = "colours";
    r.ixColorIndex = 0;
    AddCoel(11, "byname", r);
    // The list shares the identity 41 and name "mine" of the record itself.
    r.flags |= SCoElementRecord::kIxColorSelf;
    r.ixColorIndex = 1;
    AddCoel(41, "mine", r);

    struct Case {
        int32_t identity;
        const char* name;
        uint32_t fill;
    };
    for (const Case& c : {Case{10, nullptr, 0xFF000003}, Case{0, "byname", 0xFF000001}, Case{41, nullptr, 0xFFBB0000},
                          Case{0, "mine", 0xFFBB0000}}) {
        TestCoElement* e = Add();
        ASSERT_EQ(e->SetupCoFromRes_(*env_, c.identity, c.name), kNoErr);
        ASSERT_NE(e->IxColor(), nullptr) << c.identity;
        EXPECT_EQ(e->FillColor().Get(), c.fill) << c.identity;
    }

    // An index past the end of the list gives the colour 0; no list gives 15.
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetupCoFromRes_(*env_, 10, nullptr), kNoErr);
    EXPECT_EQ(e->SetFillColor(uint32_t(3), false), kNoErr);
    EXPECT_EQ(e->FillColor().Get(), 0u);
    EXPECT_EQ(e->SetFillColor(uint32_t(1), false), kNoErr);
    EXPECT_EQ(e->FillColor().Get(), 0xFF000002u);
    ASSERT_EQ(e->ResetIxColor(true), kNoErr);
    EXPECT_EQ(e->SetFillColor(uint32_t(0), false), kErrUnexpectedStatus);
    EXPECT_EQ(e->SetFillColor(false), kErrUnexpectedStatus);
}

TEST_F(CoElementTest, TheMarginCoversShadowAndGlowByOffsetAndTwiceTheRadius)
{
    struct Case {
        bool shadow, glow;
        C2iVector upper, lower;
    };
    // Shadow (12, 12) r16; glow (-30, 5) r4.
    for (const Case& c : {Case{true, false, {-20, -20}, {44, 44}}, Case{false, true, {-38, -3}, {0, 13}},
                          Case{true, true, {-38, -20}, {44, 44}}, Case{false, false, {0, 0}, {0, 0}}}) {
        TestCoElement* e = Add();
        ASSERT_EQ(e->SetGlowData(CShadowData(C2iVector(-30, 5), 4, 1, CiRect(), false,
                                             CShadowData::kShadowComposited, false), false), kNoErr);
        ASSERT_EQ(e->SetHasShadow(c.shadow, false), kNoErr);
        ASSERT_EQ(e->SetHasGlow(c.glow, false), kNoErr);
        ASSERT_EQ(e->SetupDeltasForShadowAndGlow(false), kNoErr);
        EXPECT_EQ(e->PhDeltaUpper(), c.upper) << c.shadow << c.glow;
        EXPECT_EQ(e->PhDeltaLower(), c.lower) << c.shadow << c.glow;
        if (c.shadow && !c.glow) {
            ASSERT_EQ(e->SetupDeltasForGlow(false), kNoErr);
            EXPECT_EQ(e->PhDeltaUpper(), C2iVector(0, 0));
        }
    }
}

TEST(CoElementOpacity, IsClampedAndWeighedAsTruncatedTimes256PlusAHalf)
{
    struct Case {
        float in, stored;
        uint32_t weight;
    };
    for (const Case& c : {Case{0.001f, 0.001f, 0}, Case{0.999f, 0.999f, 256}, Case{0.5f, 0.5f, 128},
                          Case{1.5f, 1.0f, 256}, Case{-2.0f, 0.0f, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0}}) {
        CCoElement e(CElemCreate(CiRect(0, 0, 4, 4)));
        (void)e.SetOpacity(c.in, false);
        EXPECT_EQ(e.Opacity(), c.stored) << c.in;
        EXPECT_EQ(CCoElement::Weight(e.Opacity()), c.weight) << c.in;
    }
}

TEST_F(CoElementTest, SettersAnswerZeroForTheSameValueAndRedrawOnlyWhenAsked)
{
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetSolidFill(true, false), kNoErr);
    EXPECT_TRUE(root_->areas.empty());
    ASSERT_EQ(e->SetFillColor(CImVector(0xFF0000FFu), true), kNoErr);
    ASSERT_EQ(root_->areas.size(), 1u);
    ExpectRect(root_->areas[0], 10, 10, 50, 50);
    ASSERT_EQ(e->SetFillColor(CImVector(0xFF0000FFu), true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 1u);
    // Shadow data: a changed radius drops the mask; a shadow that is off is not redrawn.
    ASSERT_EQ(e->SetShadowData(CShadowData(C2iVector(12, 12), 3, 1, CiRect(), false,
                                           CShadowData::kShadowComposited, false), true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 1u);
    // The glow colour does not redraw while the glow uses the fill colour.
    ASSERT_EQ(e->SetHasGlow(true, false), kNoErr);
    ASSERT_EQ(e->SetGlowUseFillColor(true, false), kNoErr);
    ASSERT_EQ(e->SetGlowColor(CImVector(0xFF123456u), true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 1u);
    // An invisible element is not redrawn.
    TestCoElement* hidden = Add(false);
    ASSERT_EQ(hidden->SetSolidFill(true, true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 1u);
}

TEST_F(CoElementTest, GlowAutoShowsTheGlowInStatesOneToThreeAndHalvesItInStateOne)
{
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetHasGlow(true, false), kNoErr);
    ASSERT_EQ(e->SetGlowColor(CImVector(0xFFC08040u), false), kNoErr);
    EXPECT_TRUE(e->Glowing());
    ASSERT_EQ(e->SetGlowAuto(true, false), kNoErr);
    struct Case {
        char state;
        bool glowing;
        uint32_t color;
    };
    for (const Case& c : {Case{0, false, 0xFFC08040}, Case{1, true, 0x00604020}, Case{2, true, 0xFFC08040},
                          Case{3, true, 0xFFC08040}, Case{4, false, 0xFFC08040}}) {
        ASSERT_EQ(e->SetState0(c.state, false), kNoErr);
        EXPECT_EQ(e->Glowing(), c.glowing) << int(c.state);
        EXPECT_EQ(e->GlowingColor().Get(), c.color) << int(c.state);
    }
    ASSERT_EQ(e->SetGlowUseFillColor(true, false), kNoErr);
    ASSERT_EQ(e->SetFillColor(CImVector(0x80FFFFFFu), false), kNoErr);
    ASSERT_EQ(e->SetState0(1, false), kNoErr);
    EXPECT_EQ(e->GlowingColor().Get(), 0x007F7F7Fu);
}

TEST_F(CoElementTest, TransparencyReportsTheLocationOfAnOpaqueFillAndTrueWithAMargin)
{
    struct Case {
        bool solid;
        float opacity;
        bool margin, visible, disabled;
        bool transparent, opaqueIsLocation;
    };
    for (const Case& c : {Case{true, 1, false, true, false, false, true}, Case{true, 1, true, true, false, true, true},
                          Case{false, 1, false, true, false, true, false},
                          Case{true, 0.99f, false, true, false, true, false},
                          Case{true, 1, false, false, false, true, false},
                          Case{true, 1, false, true, true, true, false}}) {
        TestCoElement* e = Add(c.visible);
        ASSERT_EQ(e->SetSolidFill(c.solid, false), kNoErr);
        (void)e->SetOpacity(c.opacity, false);
        if (c.margin) {
            ASSERT_EQ(e->SetPhDelta(C2iVector(0, 0), C2iVector(1, 0), false), kNoErr);
        }
        e->SetImTranspDisable(c.disabled);
        CiRect opaque(1, 2, 3, 4);
        EXPECT_EQ(e->Transparent(opaque), c.transparent);
        if (c.opaqueIsLocation)
            ExpectRect(opaque, 0, 0, 40, 40);
        else
            EXPECT_TRUE(opaque.Empty());
    }
}

TEST_F(CoElementTest, TheShadowIsAMaskOfTheLocationCastIntoTheMarginAndKeptUntilItsShapeChanges)
{
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetShadowData(CShadowData(C2iVector(4, 4), 1, 1, CiRect(), false,
                                           CShadowData::kShadowComposited, false), false), kNoErr);
    // Without a margin there is nothing to cast the shadow into.
    ASSERT_EQ(e->ComputeShadow(), kNoErr);
    EXPECT_EQ(e->ShadowImage(), nullptr);

    ASSERT_EQ(e->SetupDeltasForShadow(false), kNoErr);
    auto target = NewImage(60, 60, 0xFFFFFFFFu, C2iVector(-10, -10));
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    ASSERT_NE(e->ShadowImage(), nullptr);
    EXPECT_EQ(e->ShadowData().Style(), CShadowData::kShadowCompressed);
    EXPECT_TRUE(e->ShadowData().NoAlphaOpt()); // the fill is not solid
    // Darkened beside the location at the offset, untouched far away and above-left.
    EXPECT_NE(At(target.get(), 42, 20), 0xFFFFFFFFu);
    EXPECT_EQ(At(target.get(), 48, 48) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(target.get(), -5, -5), 0xFFFFFFFFu);

    // Moving keeps the mask; resizing or a new margin drops it.
    CImage* mask = e->ShadowImage();
    ASSERT_EQ(e->OffsetLocation(C2iVector(3, 0), false), kNoErr);
    EXPECT_EQ(e->ShadowImage(), mask);
    ASSERT_EQ(e->SetLocation(CiRect(10, 10, 50, 60), false), kNoErr);
    EXPECT_EQ(e->ShadowImage(), nullptr);
    ASSERT_EQ(e->ValidateShadow(), kNoErr);
    ASSERT_NE(e->ShadowImage(), nullptr);
    ASSERT_EQ(e->SetPhDelta(C2iVector(-1, -1), C2iVector(9, 9), false), kNoErr);
    EXPECT_EQ(e->ShadowImage(), nullptr);
    // A solid fill changes the mask's kind: validation computes it again.
    ASSERT_EQ(e->ValidateShadow(), kNoErr);
    ASSERT_EQ(e->SetSolidFill(true, false), kNoErr);
    ASSERT_EQ(e->ValidateShadow(), kNoErr);
    EXPECT_FALSE(e->ShadowData().NoAlphaOpt());
}

TEST_F(CoElementTest, DrawingBlendsTheFillByTheOpacityWeightAndSkipsShadowsUnderAnOpaqueFill)
{
    TestCoElement* e = Add();
    ASSERT_EQ(e->SetSolidFill(true, false), kNoErr);
    ASSERT_EQ(e->SetFillColor(CImVector(0xFFFF0000u), false), kNoErr);

    // Opacity 0.5: the fill is half blended, only over the location.
    (void)e->SetOpacity(0.5f, false);
    auto target = NewImage(60, 60, 0xFF0000FFu, C2iVector(-10, -10));
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    const uint32_t half = At(target.get(), 5, 5);
    EXPECT_EQ(half & 0x00FFFFFF, 0x7F007Fu);
    EXPECT_EQ(At(target.get(), 39, 39), half);
    EXPECT_EQ(At(target.get(), 40, 5), 0xFF0000FFu);
    EXPECT_EQ(At(target.get(), 5, -1), 0xFF0000FFu);
    // Another layer draws nothing.
    ASSERT_EQ(e->Render(7, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 5, 5), half);

    // Opacity 0.001: weight 0, nothing drawn, no mask made.
    ASSERT_EQ(e->SetHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetupDeltasForShadow(false), kNoErr);
    (void)e->SetOpacity(0.001f, false);
    auto clean = NewImage(60, 60, 0xFF0000FFu, C2iVector(-10, -10));
    ASSERT_EQ(e->Render(1, clean.get()), kNoErr);
    EXPECT_EQ(At(clean.get(), 5, 5), 0xFF0000FFu);
    EXPECT_EQ(At(clean.get(), 45, 45), 0xFF0000FFu);
    EXPECT_EQ(e->ShadowImage(), nullptr);

    // Opaque: a target area wholly inside the fill gets no shadow, and no mask is made for it;
    // one reaching into the margin does.
    (void)e->SetOpacity(1.0f, false);
    auto inside = NewImage(10, 10, 0xFF00FF00u, C2iVector(5, 5));
    ASSERT_EQ(e->Render(1, inside.get()), kNoErr);
    EXPECT_EQ(At(inside.get(), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(e->ShadowImage(), nullptr);
    auto across = NewImage(10, 10, 0xFF00FF00u, C2iVector(35, 35));
    ASSERT_EQ(e->Render(1, across.get()), kNoErr);
    EXPECT_NE(e->ShadowImage(), nullptr);
    EXPECT_EQ(At(across.get(), 36, 36), 0xFFFF0000u);
    EXPECT_NE(At(across.get(), 42, 42), 0xFF00FF00u);

    // The render procedure draws instead when it answers non-zero.
    e->SetRender([](CElement*, uint32_t, CImage*) -> int32_t { return 26; });
    auto untouched = NewImage(4, 4, 0xFF00FF00u);
    EXPECT_EQ(e->Render(1, untouched.get()), 26);
    EXPECT_EQ(At(untouched.get(), 0, 0), 0xFF00FF00u);
}

TEST_F(CoElementTest, FindingByPathAnswers14ForNothingOrAnotherKind)
{
    TestCoElement* e = Add();
    auto* plain = new CElement(CElemCreate(CiRect(0, 0, 5, 5), true, true, false, "plain"));
    ASSERT_EQ(root_->AddDescendent(plain), 0);
    CCoElement* found = nullptr;
    EXPECT_EQ(e->FindByPathName("|co", found), kNoErr);
    EXPECT_EQ(found, e);
    EXPECT_EQ(e->FindByPathName("|plain", found), kErrUnexpectedType);
    EXPECT_EQ(found, nullptr);
    EXPECT_NE(e->FindByPathName("|nothing", found), kNoErr);
    EXPECT_EQ(found, nullptr);
}
