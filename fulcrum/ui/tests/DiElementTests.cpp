#include "fulcrum/ui/DiElement.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <cmath>
#include <limits>

namespace {

class TestDi : public CDiElement {
public:
    using CDiElement::CDiElement;
    using CDiElement::SetupDiFromRes_;
};

constexpr float kDiElementNaN = std::numeric_limits<float>::quiet_NaN();

class DiElementTest : public ElementDrawTest {
protected:
    // An element centred on (30, 40) of the root.
    TestDi* Add()
    {
        auto* e = new TestDi(CElemCreate(CiRect(30, 20, 50, 40), true, true, false, "di"));
        EXPECT_EQ(root_->AddDescendent(e), 0);
        return e;
    }
    // A width x height image of one pixel value, owned by the element.
    TestDi* WithImage(uint32_t width, uint32_t height, uint32_t pixel)
    {
        TestDi* e = Add();
        EXPECT_EQ(e->SetImage(NewImage(width, height, pixel).release(), false, true, false), kNoErr);
        return e;
    }
    void AddDiel(int32_t identity, const SDiElementRecord& r)
    {
        uint8_t b[SDiElementRecord::kSize];
        SDiElementRecord::Write(r, b);
        AddRecord("diel", identity, nullptr, Bytes(b));
    }
};

void ExpectNear(const C2Vector& a, const C2Vector& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
}

} // namespace

TEST_F(DiElementTest, RecordsSetTheTransformAndAreCheckedBeforeUse)
{
    SDiElementRecord r;
    r.imageLayer = 3;
    r.pivotRel[0] = 0.25f;
    r.pivotRel[1] = kDiElementNaN;
    r.opacity = 0.5f;
    r.gamma = 5;
    r.scaling = 0;
    r.rotation = std::numeric_limits<float>::infinity();
    r.opacityTest = 128;
    r.flags = SDiElementRecord::kUseCache;
    AddDiel(10, r);
    uint8_t b[SDiElementRecord::kSize];
    SDiElementRecord::Write(r, b);
    AddRecord("diel", 11, nullptr, std::string(reinterpret_cast<char*>(b), sizeof b - 1));
    AddRecord("diel", 13, nullptr, Bytes(b) + '\0');
    b[3] = 'm';
    AddRecord("diel", 14, nullptr, Bytes(b));
    b[3] = 'l';
    b[4] = '2';
    AddRecord("diel", 12, nullptr, Bytes(b));

    TestDi* e = Add();
    const CiRect before = e->Location();
    // Short, long, of another type or version: invalid.
    for (const int32_t identity : {11, 12, 13, 14})
        EXPECT_EQ(e->SetupDiFromRes_(*env_, identity, nullptr), kErrInvalidFormat) << identity;
    EXPECT_EQ(e->ImLayer(), 1u);
    EXPECT_EQ(e->SetupDiFromRes_(*env_, 99, nullptr), kNoErr);
    ASSERT_EQ(e->SetupDiFromRes_(*env_, 10, nullptr), kNoErr);
    EXPECT_EQ(e->ImLayer(), 3u);
    EXPECT_EQ(e->ImPivRel().x, 0.25f);
    EXPECT_EQ(e->ImPivRel().y, 0.5f);
    EXPECT_EQ(e->ImOpacity(), 0.5f);
    EXPECT_EQ(e->ImGamma(), 1.99f);
    EXPECT_EQ(e->ImScaling(), 0.01f);
    EXPECT_EQ(e->ImRotation(), 0.0f);
    EXPECT_EQ(e->ImOpacityTest(), 128);
    EXPECT_TRUE(e->ImUseCache());
    EXPECT_FALSE(e->ImAutoDestroy());
    // No image: the location stays.
    EXPECT_EQ(e->Image(), nullptr);
    EXPECT_EQ(e->Location(), before);
    ExpectNear(e->ImLocation(), C2Vector(30, 40));
}

TEST_F(DiElementTest, SettingsAreClampedAndMarkWhatMustBeRedone)
{
    TestDi* e = Add();
    struct Case {
        const char* what;
        int32_t (CDiElement::*set)(float, bool);
        float (CDiElement::*get)() const;
        float value, expect;
    } cases[] = {
        {"gamma", &CDiElement::SetImGamma, &CDiElement::ImGamma, 5, 1.99f},
        {"gamma low", &CDiElement::SetImGamma, &CDiElement::ImGamma, 0, 0.01f},
        {"opacity", &CDiElement::SetImOpacity, &CDiElement::ImOpacity, -1, 0},
        {"hue", &CDiElement::SetImHueAdj, &CDiElement::ImHueAdj, 3, 1},
        {"saturation", &CDiElement::SetImSatAdj, &CDiElement::ImSatAdj, 0, 0.01f},
        {"scaling", &CDiElement::SetImScaling, &CDiElement::ImScaling, 0, 0.01f},
        {"scaling high", &CDiElement::SetImScaling, &CDiElement::ImScaling, 1000, 256},
        {"stretch", &CDiElement::SetImStretchX, &CDiElement::ImStretchX, 1000, 256},
        {"stretch not a number", &CDiElement::SetImStretchY, &CDiElement::ImStretchY, kDiElementNaN, 1},
        {"rotation not a number", &CDiElement::SetImRotation, &CDiElement::ImRotation, kDiElementNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)(e->*c.set)(c.value, false);
        EXPECT_EQ((e->*c.get)(), c.expect);
    }
    EXPECT_NEAR(e->ImRotationDeg(), 0, 1e-6);
    ASSERT_EQ(e->SetImRotationDeg(90, false), kNoErr);
    EXPECT_NEAR(e->ImRotation(), 1.5707964f, 1e-6);
    EXPECT_EQ(e->SetImage(uint32_t(0), true, false), kErrUnexpectedStatus);
}

TEST_F(DiElementTest, TheLocationFollowsTheTransformedImage)
{
    TestDi* e = WithImage(10, 20, 0xFF000000u);
    ASSERT_EQ(e->ResizeAroundIm(false), kNoErr);
    // Pivot at the centre (5, 10) lies on (30, 40).
    ExpectRect(e->Location(), 30, 25, 50, 35);

    ASSERT_EQ(e->SetImScaling(2, false), kNoErr);
    ASSERT_EQ(e->SetImRotation(0.3f, false), kNoErr);
    ASSERT_EQ(e->SetImStretchX(1.5f, false), kNoErr);
    for (const C2Vector p : {C2Vector(0, 0), C2Vector(9, 19), C2Vector(3.5f, -2)})
        ExpectNear(e->Pr2Im_(e->Im2Pr_(p)), p);
    // The pivot stays on the location whatever the transform.
    ExpectNear(e->Im2Pr_(e->ImPivLocIm()), C2Vector(30, 40));
    const CRect b = e->ImBoundsPr();
    EXPECT_EQ(e->Location().left, int32_t(std::floor(b.left)));
    EXPECT_EQ(e->Location().bottom, int32_t(std::ceil(b.bottom)));
}

TEST_F(DiElementTest, CornerCutsSkipTransparentCorners)
{
    TestDi* clear = WithImage(8, 6, 0x00FFFFFFu);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(clear->CornerCuts()[i], 65535u);
    TestDi* solid = WithImage(8, 6, 0xFF000000u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(solid->CornerCuts()[i], 0u);
    EXPECT_EQ(Add()->CornerCuts()[0], 0u);
    // The collapsed hull of a clear image still gives a finite box.
    const CRect b = clear->ImBoundsPr();
    EXPECT_TRUE(std::isfinite(b.left) && std::isfinite(b.bottom));
}

TEST_F(DiElementTest, ChangingThePivotKeepsTheImageInPlaceUnlessAsked)
{
    TestDi* e = WithImage(10, 20, 0xFF000000u);
    ASSERT_EQ(e->SetImRotation(0.5f, false), kNoErr);
    const C2Vector corner = e->Im2Pr_(C2Vector(0, 0));
    ASSERT_EQ(e->SetImPivot(C2Vector(0, 0), C2Vector(2, 3), false, false), kNoErr);
    ExpectNear(e->Im2Pr_(C2Vector(0, 0)), corner);
    ASSERT_EQ(e->SetImPivot(C2Vector(1, 1), C2Vector(0, 0), true, false), kNoErr);
    ExpectNear(e->Im2Pr_(C2Vector(10, 20)), e->ImLocation());
    EXPECT_EQ(e->SetImPivot(C2Vector(kDiElementNaN, 0), C2Vector(0, 0), false, false), kErrInvalidParameter);
    EXPECT_EQ(e->ImPivRel().x, 1.0f);
}

TEST_F(DiElementTest, WholeOffsetsMoveByPixelsAndRedrawTheUnion)
{
    TestDi* e = WithImage(10, 20, 0xFF000000u);
    ASSERT_EQ(e->ResizeAroundIm(false), kNoErr);
    root_->areas.clear();
    ASSERT_EQ(e->OffsetImLocation(C2Vector(2.0f, 3.0f), true), kNoErr);
    ExpectRect(e->Location(), 33, 27, 53, 37);
    ExpectNear(e->ImLocation(), C2Vector(32, 43));
    ASSERT_EQ(root_->areas.size(), 1u);
    ExpectRect(root_->areas[0], 30, 25, 53, 37);
    // A far move redraws both places.
    root_->areas.clear();
    ASSERT_EQ(e->OffsetImLocation(C2Vector(100.0f, 0.0f), true), kNoErr);
    EXPECT_EQ(root_->areas.size(), 2u);
    ASSERT_EQ(e->OffsetImLocation(C2Vector(0.5f, 0.0f), true), kNoErr);
    ExpectNear(e->ImLocation(), C2Vector(132.5f, 43));
}

TEST_F(DiElementTest, OpacityTestsLetClicksThroughBelowTheThreshold)
{
    TestDi* e = WithImage(10, 20, 0x7F000000u);
    ASSERT_EQ(e->ResizeAroundIm(false), kNoErr);
    e->SetImOpacityTest(128);
    const C2iVector inside(5, 10), outside(50, 10);
    EXPECT_FALSE(e->TestOpacity(inside));
    EXPECT_FALSE(e->TestOpacity(outside));
    e->SetImOpacityTest(127);
    EXPECT_TRUE(e->TestOpacity(inside));

    // A mask value below the threshold hides an opaque pixel.
    e = WithImage(10, 20, 0xFF000000u);
    ASSERT_EQ(e->ResizeAroundIm(false), kNoErr);
    e->SetImOpacityTest(128);
    auto* mask = new CDiElement::CMask(CSgCreationT<uint8_t>(appl_->SpoolEnv(), 10, 20));
    ASSERT_TRUE(mask->IsValid());
    {
        CiRect all = mask->TotalArea();
        CSgNavigatorT<uint8_t> nav(mask, &all, true);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 10; ++x)
                *nav.AtAbs(x, y) = x < 5 ? 127 : 255;
    }
    ASSERT_EQ(e->SetMask(mask, true, false), kNoErr);
    EXPECT_TRUE(e->PrepareNeeded());
    EXPECT_FALSE(e->TestOpacity(C2iVector(2, 10)));
    EXPECT_TRUE(e->TestOpacity(C2iVector(7, 10)));

    // Threshold 0: the base's hit stands.
    e->SetImOpacityTest(0);
    bool hit = false;
    CPlatformData event;
    ASSERT_EQ(e->ProButton(hit, C2iVector(27, 40), event), kNoErr);
    EXPECT_TRUE(hit);
}

TEST_F(DiElementTest, TheFixedPointMapStaysWithin32Bits)
{
    TestDi* e = WithImage(10, 20, 0xFF000000u);
    ASSERT_EQ(e->ResizeAroundIm(false), kNoErr);
    int32_t a, b, c, d, tx, ty;
    e->Affine_(a, b, c, d, tx, ty);
    EXPECT_EQ(a, 65536);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(d, 65536);
    // The element's local (0, 0) is the image's (0, 0).
    EXPECT_EQ(tx, 0);
    EXPECT_EQ(ty, 0);

    ASSERT_EQ(e->SetImScaling(0.01f, false), kNoErr);
    ASSERT_EQ(e->SetImLocation(C2Vector(1.0e6f, -1.0e6f), false), kNoErr);
    e->Affine_(a, b, c, d, tx, ty);
    EXPECT_EQ(a, 100 * 65536);
    EXPECT_TRUE(tx == INT32_MAX || tx == INT32_MIN);
}
