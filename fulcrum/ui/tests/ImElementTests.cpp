#include "fulcrum/ui/ImElement.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <functional>
#include <limits>

namespace {

class TestImElement : public CImElement {
public:
    using CImElement::CImElement;
    using CImElement::SetupImFromRes_;
};

constexpr uint32_t kBlue = 0xFF0000FFu;

class ImElementTest : public ElementDrawTest {
protected:
    // An element at (10, 10, 50, 50) of the root: local (0, 0, 40, 40).
    TestImElement* Add(const CiRect& location = CiRect(10, 10, 50, 50))
    {
        auto* element = new TestImElement(CElemCreate(location, true, true, false, "im"));
        EXPECT_EQ(root_->AddDescendent(element), 0);
        return element;
    }
    // A new image of the spool environment, handed to an element.
    CImage* Image(uint32_t width, uint32_t height, uint32_t value)
    {
        return NewImage(width, height, value).release();
    }
    void AddImel(int32_t identity, const char* name, const SImElementRecord& r)
    {
        uint8_t b[SImElementRecord::kSize];
        SImElementRecord::Write(r, b);
        AddRecord("imel", identity, name, Bytes(b));
    }
};

CShadowData Data(const C2iVector& offset, uint32_t radius)
{
    return CShadowData(offset, radius, 1, CiRect(), false, CShadowData::kShadowComposited, false);
}

} // namespace

TEST(ImElementRecord, WritesAndReadsEveryFieldAndRefusesAnyOtherLength)
{
    SImElementRecord r;
    r.imageIdentity = -2;
    r.imageName = "picture";
    r.ixImageName = "icons";
    r.lorg[0] = 100;
    r.lorg[1] = -50;
    r.lorgMap[0] = 0.5f;
    r.pieces.glowColor = 0x80FFEEDD;
    r.opacityTest = 0x7F;
    r.flags = SImElementRecord::kGlowAuto | SImElementRecord::kBlankImage;
    uint8_t b[SImElementRecord::kSize];
    SImElementRecord::Write(r, b);
    SImElementRecord back;
    ASSERT_EQ(SImElementRecord::Read(b, sizeof b, back), kNoErr) << back;
    EXPECT_EQ(back.imageIdentity, -2);
    EXPECT_EQ(back.imageName, "picture");
    EXPECT_EQ(back.ixImageName, "icons");
    EXPECT_EQ(back.lorg[1], -50);
    EXPECT_EQ(back.lorgMap[0], 0.5f);
    EXPECT_EQ(back.pieces.glowColor, 0x80FFEEDDu);
    EXPECT_EQ(back.opacityTest, 0x7F);
    EXPECT_EQ(back.flags, r.flags);
    EXPECT_EQ(SImElementRecord::Read(b, sizeof b - 1, back), kErrInvalidFormat);
    b[7] = '1';
    EXPECT_EQ(SImElementRecord::Read(b, sizeof b, back), kErrInvalidFormat);
}

TEST_F(ImElementTest, RecordsShowResourceImagesListEntriesOrABlankImage)
{
    StoreImage(70, "photo", 3, 2, 0xFF112233);
    StoreImage(71, nullptr, 1, 1, 0xFF445566);
    StoreImageList(80, "frames", {{71, 0}, {70, SIxImRecord::kShared}});
    using F = SImElementRecord;
    SImElementRecord r;
    r.pieces.opacity = 1;
    r.flags = F::kAutoDestroy | F::kHasImage | F::kImageByName | F::kImageShared;
    r.imageName = "photo";
    AddImel(1, "byname", r);
    r.flags = F::kAutoDestroy | F::kHasIxImage | F::kImageFromIxImage;
    r.ixImageIdentity = 80;
    r.ixImageIndex = 1;
    AddImel(2, "fromlist", r);
    r.flags = F::kAutoDestroy | F::kBlankImage;
    AddImel(3, "blank", r);
    r.flags = F::kAutoDestroy | F::kBlankImage | F::kUseAlpha;
    AddImel(4, "clear", r);
    r.flags = F::kHasImage;
    r.imageIdentity = 99;
    AddImel(5, "missing", r);
    std::string shortRecord(SImElementRecord::kSize - 1, '\0');
    shortRecord.replace(0, 8, "imel0100");
    AddRecord("imel", 6, "short", shortRecord);

    struct Case {
        int32_t identity;
        int32_t result;
        uint32_t width, height, pixel;
        bool shared;
    };
    for (const Case& c : {Case{1, kNoErr, 3, 2, 0xFF112233, true}, Case{2, kNoErr, 3, 2, 0xFF112233, true},
                          Case{3, kNoErr, 40, 40, 0xFF000000, false}, Case{4, kNoErr, 40, 40, 0x00000000, false},
                          Case{5, kErrNotFound, 0, 0, 0, false}, Case{6, kErrInvalidFormat, 0, 0, 0, false},
                          Case{77, kNoErr, 0, 0, 0, false}}) {
        TestImElement* e = Add();
        EXPECT_EQ(e->SetupImFromRes_(*env_, c.identity, nullptr), c.result) << c.identity;
        if (!c.width) {
            EXPECT_EQ(e->Image(), nullptr) << c.identity;
            continue;
        }
        ASSERT_NE(e->Image(), nullptr) << c.identity;
        EXPECT_EQ(e->Image()->UnitsPerRow(), c.width);
        EXPECT_EQ(e->Image()->TotalRows(), c.height);
        EXPECT_EQ(At(e->Image(), 0, 0), c.pixel) << c.identity;
        EXPECT_EQ(e->ImIsSharedRes(), c.shared) << c.identity;
    }
}

TEST_F(ImElementTest, ABlankImageWithoutAutoDestroyIsReleasedByTheElementThatMadeIt)
{
    using F = SImElementRecord;
    SImElementRecord r;
    r.pieces.opacity = 1;
    r.flags = F::kBlankImage;
    AddImel(3, "blank", r);
    StoreImage(70, "photo", 3, 2, 0xFF112233);

    // Both the element's end and a replacing image give the blank back (the
    // sanitizer build sees a leak otherwise).
    TestImElement* e = Add();
    ASSERT_EQ(e->SetupImFromRes_(*env_, 3, nullptr), kNoErr);
    EXPECT_FALSE(e->ImAutoDestroy());
    EXPECT_TRUE(e->ImOwnsBlank());
    TestImElement* replaced = Add();
    ASSERT_EQ(replaced->SetupImFromRes_(*env_, 3, nullptr), kNoErr);
    ASSERT_EQ(replaced->SetImage(*env_, 70, true, false, false, true, true, false), kNoErr);
    EXPECT_FALSE(replaced->ImOwnsBlank()) << "a resource image is released as auto-destroy says";
    EXPECT_EQ(replaced->Image()->UnitsPerRow(), 3u);
    replaced->SetImAutoDestroy(true); // the shared image goes back with the element
}

TEST_F(ImElementTest, ImagesOfTheListAreNeverReleasedByTheElement)
{
    StoreImage(71, nullptr, 1, 1, 0xFF445566);
    StoreImage(72, nullptr, 2, 2, 0xFF778899);
    StoreImageList(80, nullptr, {{71, 0}, {72, SIxImRecord::kShared}});
    TestImElement* e = Add();
    EXPECT_EQ(e->SetImage(uint32_t(0), true, true, true, false), kErrUnexpectedStatus);
    ASSERT_EQ(e->SetIxImage(*env_, 80, 0, true), kNoErr);
    ASSERT_EQ(e->SetImage(uint32_t(0), true, true, true, false), kNoErr);
    CImage* first = e->Image();
    ASSERT_EQ(first, e->IxImage()->Image(uint32_t(0)));
    // Releasing the list's image would leave the list with a freed image (seen by ASan).
    ASSERT_EQ(e->SetImage(uint32_t(1), true, true, true, false), kNoErr);
    EXPECT_TRUE(e->ImIsSharedRes());
    EXPECT_EQ(At(e->IxImage()->Image(uint32_t(0)), 0, 0), 0xFF445566u);
    // An index the list cannot map clears the image.
    ASSERT_EQ(e->SetImage(uint32_t(9), true, true, true, false), kNoErr);
    EXPECT_EQ(e->Image(), nullptr);
    // Replacing the list drops the image it lent; the element then goes with auto destroy on.
    ASSERT_EQ(e->SetImage(uint32_t(0), true, true, true, false), kNoErr);
    e->ImResetIxImage(true);
    EXPECT_EQ(e->Image(), nullptr);
    ASSERT_EQ(e->SetIxImage(*env_, 80, 1, true), kNoErr);
    ASSERT_EQ(e->SetImage(true, true, true, false), kNoErr);
    EXPECT_NE(e->Image(), nullptr);
    EXPECT_TRUE(e->ImAutoDestroy());
}

TEST_F(ImElementTest, TheSameSharedImageAgainKeepsOneUse)
{
    StoreImage(70, "photo", 3, 2, 0xFF112233);
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(*env_, "photo", true, false, true, true, true, false), kNoErr);
    CImage* shown = e->Image();
    ASSERT_EQ(e->SetImage(*env_, 70, true, false, true, true, true, false), kNoErr);
    EXPECT_EQ(e->Image(), shown);
    // Same pointer: nothing changes, whatever the other arguments say.
    EXPECT_EQ(e->SetImage(shown, false, true, true, true, true), kNoErr);
    EXPECT_TRUE(e->ImIsSharedRes());
    // One use left: giving it back ends the shared image, a second one would be a fault.
    e->ImResetImage(true, true, true);
    CImage* again = nullptr;
    ASSERT_EQ(SubscribeShared<CImage>(again, CImCreation(env_.get(), 0, 0),
                                      CImParms(true, CImResRef(70, true), CSmRef(), &CImage::StorageP,
                                               &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority)),
              kNoErr);
    EXPECT_EQ(Users(again), 1u);
    ASSERT_EQ(UnsubscribeShared<CImage>(again), kNoErr);
}

TEST_F(ImElementTest, TheAbsoluteLogicalOriginTakesTheMapsShareOfTheRenderedImage)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(100, 50), true), kNoErr);
    ASSERT_EQ(e->SetImLogicalOriginMap(C2Vector(0.5f, 1.0f), true), kNoErr);
    C2iVector origin;
    ASSERT_EQ(e->ImAbsoluteLorg(origin), kNoErr);
    EXPECT_EQ(origin, C2iVector(100, 50));
    ASSERT_EQ(e->SetImage(Image(31, 20, kBlue), false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->ImAbsoluteLorg(origin), kNoErr);
    EXPECT_EQ(origin, C2iVector(85, 30));
    CiRect area;
    ASSERT_EQ(e->ImCoverage(area, false, false, CImElement::kClipNone), kNoErr);
    ExpectRect(area, 30, 85, 50, 116);
}

TEST_F(ImElementTest, CoverageWidensMasksFourfoldToTheRightAndClipsByItsType)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(Image(2, 2, kBlue), false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(3, 1), false), kNoErr);
    ASSERT_EQ(e->SetImHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetImShadowData(Data(C2iVector(9, 0), 2), false), kNoErr);
    CiRect area;
    ASSERT_EQ(e->ImCoverage(area, true, false, CImElement::kClipNone), kNoErr);
    ASSERT_NE(e->Shadow(), nullptr);
    // A packed mask holds four pixels a unit: its extent, placed at the image, reaches four
    // times its width to the right (10 units at left 5 reach 45).
    const CiRect m = e->Shadow()->LogicalTotalArea().Offset(3, 1);
    const CiRect widened(m.top, m.left, m.bottom, 4 * m.right - 3 * m.left);
    const CiRect full = CiRect::Union(CiRect(1, 3, 3, 5), widened);
    ExpectRect(area, full.top, full.left, full.bottom, full.right);
    ASSERT_EQ(e->ImCoverage(area, false, false, CImElement::kClipNone), kNoErr);
    ExpectRect(area, 1, 3, 3, 5);

    ASSERT_EQ(e->SetPhDelta(C2iVector(-2, -2), C2iVector(3, 3), false), kNoErr);
    const CiRect location = CiRect::Intersection(full, CiRect(0, 0, 40, 40));
    const CiRect physical = CiRect::Intersection(full, CiRect(-2, -2, 43, 43));
    struct Case {
        int32_t clip;
        bool onPhysical;
        CiRect expected;
    };
    for (const Case& c : {Case{0, false, full}, Case{5, false, full}, Case{2, true, location},
                          Case{3, false, physical}, Case{1, false, location}, Case{1, true, physical}}) {
        ASSERT_EQ(e->SetImShadowOnPhysical(c.onPhysical, false), kNoErr);
        ASSERT_EQ(e->ImCoverage(area, true, false, CImElement::EClipType(c.clip)), kNoErr);
        EXPECT_EQ(area, c.expected) << c.clip << c.onPhysical;
    }

    // Auto tile covers the location and neither shadow nor glow.
    ASSERT_EQ(e->SetImAutoTile(true, false), kNoErr);
    EXPECT_EQ(e->Shadow(), nullptr);
    ASSERT_EQ(e->ImCoverage(area, true, true, CImElement::kClipNone), kNoErr);
    ExpectRect(area, 0, 0, 40, 40);
    EXPECT_EQ(e->Shadow(), nullptr);
}

TEST_F(ImElementTest, FittingResamplesACopyOnlyWhenItsSizeChangesOrWhenForced)
{
    TestImElement* e = Add();
    CImage* image = Image(10, 10, kBlue);
    ASSERT_EQ(e->SetImage(image, false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImFitH(true, false), kNoErr);
    ASSERT_EQ(e->ImValidateRendering(false), kNoErr);
    CImage* copy = e->ImRender();
    ASSERT_NE(copy, image);
    EXPECT_EQ(copy->UnitsPerRow(), 40u);
    EXPECT_EQ(copy->TotalRows(), 10u);
    EXPECT_EQ(At(copy, 20, 5), kBlue);

    ASSERT_TRUE(image->SetIVs(0xFFFF0000u));
    ASSERT_EQ(e->ImValidateRendering(false), kNoErr);
    EXPECT_EQ(e->ImRender(), copy);
    EXPECT_EQ(At(copy, 20, 5), kBlue);
    ASSERT_EQ(e->ImChanged(true, true, false), kNoErr);
    EXPECT_EQ(e->ImRender(), copy);
    EXPECT_EQ(At(copy, 20, 5), 0xFFFF0000u);

    // A wider location makes a new copy; fitting off renders the image itself.
    ASSERT_EQ(e->SetLocation(CiRect(10, 10, 50, 70), false), kNoErr);
    ASSERT_EQ(e->ImValidateRendering(false), kNoErr);
    EXPECT_EQ(e->ImRender()->UnitsPerRow(), 60u);
    ASSERT_EQ(e->SetImFitH(false, false), kNoErr);
    ASSERT_EQ(e->ImValidateRendering(false), kNoErr);
    EXPECT_EQ(e->ImRender(), image);
}

TEST_F(ImElementTest, EachDrawingModeUsesItsOwnBlend)
{
    struct Case {
        bool gray, alpha, reverse, tile, tint;
        std::function<bool(CImage* target, CImage* image, const CImVector& tint)> op;
    };
    const uint32_t w = 128;
    const Case cases[] = {
        {true, true, true, true, true, [&](CImage* t, CImage* i, auto&) { return t->BlendScaledAlphaIVsGray(w, i); }},
        {true, false, true, false, false, [&](CImage* t, CImage* i, auto&) { return t->BlendIVsGray(w, i); }},
        {false, false, false, true, true,
         [&](CImage* t, CImage* i, const CImVector& c) { return t->BlendTiledIVs(w, i, &c, false); }},
        {false, true, false, true, false,
         [&](CImage* t, CImage* i, auto&) { return t->BlendTiledIVs(w, i, nullptr, true); }},
        {false, true, false, false, true,
         [&](CImage* t, CImage* i, const CImVector& c) { return t->BlendTintedScaledAlphaIVs(w, i, c); }},
        {false, true, false, false, false, [&](CImage* t, CImage* i, auto&) { return t->BlendScaledAlphaIVs(w, i); }},
        {false, false, false, false, true,
         [&](CImage* t, CImage* i, const CImVector& c) { return t->BlendTintedIVs(w, i, c); }},
        {false, false, false, false, false, [&](CImage* t, CImage* i, auto&) { return t->BlendIVs(w, i); }},
    };
    const CImVector tint(0xFF00FF00u);
    int n = 0;
    for (const Case& c : cases) {
        TestImElement* e = Add();
        ASSERT_EQ(e->SetFillColor(tint, false), kNoErr);
        ASSERT_EQ(e->SetImage(Image(8, 8, 0x80FF8000u), false, true, true, true, false), kNoErr);
        ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(4, 4), false), kNoErr);
        (void)e->SetImOpacity(0.5f, false);
        ASSERT_EQ(e->SetImGray(c.gray, false), kNoErr);
        ASSERT_EQ(e->SetImUseAlpha(c.alpha, false), kNoErr);
        ASSERT_EQ(e->SetImRendReverse(c.reverse, false), kNoErr);
        ASSERT_EQ(e->SetImAutoTile(c.tile, false), kNoErr);
        ASSERT_EQ(e->SetImAutoTint(c.tint, false), kNoErr);
        auto drawn = NewImage(48, 48, 0xFF2040C0u, C2iVector(-4, -4));
        ASSERT_EQ(e->Render(1, drawn.get()), kNoErr) << n;

        auto expected = NewImage(48, 48, 0xFF2040C0u, C2iVector(-4, -4));
        auto image = NewImage(8, 8, 0x80FF8000u, C2iVector(4, 4));
        {
            CImAcSaver narrowed(expected.get(), CiRect(0, 0, 40, 40));
            ASSERT_TRUE(c.op(expected.get(), image.get(), tint));
        }
        for (int32_t y : {-1, 0, 5, 13, 39, 40})
            EXPECT_EQ(Row(drawn.get(), y, -4, 44), Row(expected.get(), y, -4, 44)) << "case " << n << " row " << y;
        ++n;
    }
}

TEST_F(ImElementTest, ReverseRenderingCopiesTheCanvasIntoTheImage)
{
    TestImElement* e = Add();
    CImage* image = Image(8, 8, 0x80FF8000u);
    ASSERT_EQ(e->SetImage(image, false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImRendReverse(true, false), kNoErr);
    auto canvas = NewImage(40, 40, 0xFF2040C0u);
    ASSERT_TRUE(canvas->SetLogicalActiveArea(CiRect(2, 2, 4, 4)));
    ASSERT_TRUE(canvas->SetIVs(0xFF010203u));
    canvas->ResetActiveArea();
    ASSERT_EQ(e->Render(1, canvas.get()), kNoErr);
    EXPECT_EQ(At(canvas.get(), 0, 0), 0xFF2040C0u);
    EXPECT_EQ(At(image, 0, 0), 0xFF2040C0u);
    EXPECT_EQ(At(image, 3, 3), 0xFF010203u);
}

TEST_F(ImElementTest, OpacityZeroDrawsNothingAndNearlyOneCopiesTheImage)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(Image(8, 8, 0x80FF8000u), false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImHasShadow(true, false), kNoErr);
    (void)e->SetImOpacity(0.001f, false);
    auto target = NewImage(40, 40, kBlue);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 2, 2), kBlue);
    EXPECT_EQ(At(target.get(), 12, 12), kBlue);
    EXPECT_EQ(e->Shadow(), nullptr);
    (void)e->SetImOpacity(0.999f, false);
    ASSERT_EQ(e->SetImHasShadow(false, false), kNoErr);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 2, 2), 0x80FF8000u);
}

TEST_F(ImElementTest, TheShadowFollowsTheImageAndIsSkippedUnderItsOwnOpaqueImage)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(Image(10, 10, 0xFFFFFFFFu), false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(5, 5), false), kNoErr);
    ASSERT_EQ(e->SetImHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetImShadowData(Data(C2iVector(6, 6), 1), false), kNoErr);
    auto target = NewImage(40, 40, 0xFFFFFFFFu);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    ASSERT_NE(e->Shadow(), nullptr);
    EXPECT_NE(At(target.get(), 18, 18), 0xFFFFFFFFu);
    EXPECT_EQ(At(target.get(), 3, 3), 0xFFFFFFFFu);
    // Moving the image moves its shadow without a new mask.
    CImage* mask = e->Shadow();
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(20, 5), true), kNoErr);
    auto moved = NewImage(40, 40, 0xFFFFFFFFu);
    ASSERT_EQ(e->Render(1, moved.get()), kNoErr);
    EXPECT_EQ(e->Shadow(), mask);
    EXPECT_EQ(At(moved.get(), 18, 18), 0xFFFFFFFFu);
    EXPECT_NE(At(moved.get(), 33, 18), 0xFFFFFFFFu);

    // A target area inside the opaque image gets no shadow, and asks for no mask.
    ASSERT_EQ(e->ResetImShadow(), kNoErr);
    auto inside = NewImage(4, 4, 0xFF000000u, C2iVector(22, 6));
    ASSERT_EQ(e->Render(1, inside.get()), kNoErr);
    EXPECT_EQ(e->Shadow(), nullptr);
    EXPECT_EQ(At(inside.get(), 22, 6), 0xFFFFFFFFu);
}

TEST_F(ImElementTest, TransparencyDirectBlitAndHitsFollowTheImage)
{
    TestImElement* e = Add();
    CImage* image = Image(10, 10, 0xFF00FF00u);
    ASSERT_EQ(e->SetImage(image, false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(-2, 3), false), kNoErr);
    CiRect opaque;
    EXPECT_TRUE(e->Transparent(opaque));
    ExpectRect(opaque, 3, 0, 13, 8);
    ASSERT_EQ(e->SetImUseAlpha(true, false), kNoErr);
    EXPECT_TRUE(e->Transparent(opaque));
    EXPECT_TRUE(opaque.Empty());
    ASSERT_EQ(e->SetImUseAlpha(false, false), kNoErr);

    CImage* blit = nullptr;
    C2iVector origin;
    CiRect area;
    ASSERT_EQ(e->DirectBlitImage(blit, origin, area), kNoErr);
    EXPECT_EQ(blit, image);
    EXPECT_EQ(origin, C2iVector(-2, 3));
    ExpectRect(area, 3, 0, 13, 8);
    ASSERT_EQ(e->SetImAutoTint(true, false), kNoErr);
    EXPECT_EQ(e->DirectBlitImage(blit, origin, area), kErrUnexpectedStatus);
    EXPECT_EQ(blit, nullptr);
    ASSERT_EQ(e->SetImAutoTint(false, false), kNoErr);

    // Alpha 0x7F at (1, 1) of the image, local (-1, 4): outside the location; (5, 5) inside.
    ASSERT_TRUE(image->SetIVs(0x7F00FF00u));
    struct Case {
        C2iVector point;
        bool useAlpha;
        uint8_t threshold;
        bool hit;
    };
    for (const Case& c : {Case{{5, 5}, true, 0x80, false}, Case{{5, 5}, true, 0x7F, true},
                          Case{{5, 5}, false, 0xFF, true}, Case{{-1, 4}, false, 0x01, false},
                          Case{{20, 20}, false, 0x01, false}}) {
        ASSERT_EQ(e->SetImUseAlpha(c.useAlpha, false), kNoErr);
        EXPECT_EQ(e->TestOpacity(c.point, c.threshold), c.hit) << c.point.x << "," << c.point.y;
    }

    // The button test asks the opacity threshold, points in the parent's coordinates.
    CPlatformData event;
    bool hit = false;
    ASSERT_EQ(e->SetImUseAlpha(true, false), kNoErr);
    ASSERT_EQ(e->ProButton(hit, C2iVector(15, 15), event), kNoErr);
    EXPECT_TRUE(hit);
    e->SetImOpacityTest(0x80);
    ASSERT_EQ(e->ProButton(hit, C2iVector(15, 15), event), kNoErr);
    EXPECT_FALSE(hit);
}

TEST_F(ImElementTest, AutoTileTestsAPointInsideOneTile)
{
    TestImElement* e = Add(CiRect(0, 0, 40, 40));
    CImage* image = Image(4, 4, 0x00000000u);
    {
        CImNavigator nav(image, nullptr, true, true);
        *nav.AtAbs(3, 3) = CImVector(0xFF000000u);
    }
    ASSERT_EQ(e->SetImage(image, false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImUseAlpha(true, false), kNoErr);
    ASSERT_EQ(e->SetImAutoTile(true, false), kNoErr);
    // (-1, -1) wraps to the tile's bottom-right pixel, (7, 7) too; (6, 7) does not.
    EXPECT_TRUE(e->TestOpacity(C2iVector(-1, -1), 0x80));
    EXPECT_TRUE(e->TestOpacity(C2iVector(7, 7), 0x80));
    EXPECT_FALSE(e->TestOpacity(C2iVector(6, 7), 0x80));
    // Tiling draws neither shadow nor glow.
    ASSERT_EQ(e->SetImHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetImHasGlow(true, false), kNoErr);
    EXPECT_FALSE(e->ImGlowing());
    auto target = NewImage(40, 40, kBlue);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(e->Shadow(), nullptr);
    EXPECT_EQ(e->Glow(), nullptr);
    EXPECT_EQ(At(target.get(), 7, 7), 0xFF000000u);
    EXPECT_EQ(At(target.get(), 6, 6), kBlue);
}

TEST_F(ImElementTest, ResizingAroundTheImageKeepsLocalCoordinatesAndSetsTheMargin)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(Image(31, 20, kBlue), false, true, true, true, false), kNoErr);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(50, 5), false), kNoErr);
    ASSERT_EQ(e->SetImHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetImShadowOnPhysical(true, false), kNoErr);
    ASSERT_EQ(e->SetImShadowData(Data(C2iVector(2, 2), 1), false), kNoErr);
    const C2iVector before = e->LocalToParent(C2iVector(50, 5));
    ASSERT_EQ(e->ResizeAroundIm(true, false, false, C2iVector(-1, -1), C2iVector(1, 1)), kNoErr);
    // The image's place is where it was; the location is the image with a 1-pixel margin.
    EXPECT_EQ(e->LocalToParent(C2iVector(50, 5)), before);
    ExpectRect(e->LocalLocation(), 4, 49, 26, 82);
    // The margin reaches the shadow's coverage.
    CiRect b;
    ASSERT_EQ(e->ImCoverage(b, true, true, CImElement::kClipNone), kNoErr);
    EXPECT_GT(b.right, 82);
    EXPECT_EQ(e->PhDeltaUpper(), C2iVector(0, 0));
    EXPECT_EQ(e->PhDeltaLower(), C2iVector(b.right - 82, b.bottom - 26));
    // Without an image nothing happens.
    TestImElement* empty = Add();
    ASSERT_EQ(empty->ResizeAroundIm(true, true, true, C2iVector(0, 0), C2iVector(0, 0)), kNoErr);
    EXPECT_EQ(empty->Location(), CiRect(10, 10, 50, 50));
}

TEST_F(ImElementTest, ChangesRedrawTheOldAndNewCoverageOnceWhenTheyOverlap)
{
    TestImElement* e = Add();
    ASSERT_EQ(e->SetImage(Image(10, 10, kBlue), false, true, true, true, true), kNoErr);
    ASSERT_EQ(root_->areas.size(), 1u);
    ExpectRect(root_->areas.back(), 10, 10, 20, 20);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(5, 0), true), kNoErr);
    ASSERT_EQ(root_->areas.size(), 2u);
    ExpectRect(root_->areas.back(), 10, 10, 20, 25);
    ASSERT_EQ(e->SetImLogicalOrigin(C2iVector(25, 0), true), kNoErr);
    ASSERT_EQ(root_->areas.size(), 4u);
    ExpectRect(root_->areas[2], 10, 15, 20, 25);
    ExpectRect(root_->areas[3], 10, 35, 20, 45);
    ASSERT_EQ(e->SetImOpacity(0.5f, false), kNoErr);
    EXPECT_EQ(root_->areas.size(), 4u);
    ASSERT_EQ(e->SetImOpacity(0.5f, true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 4u);
}
