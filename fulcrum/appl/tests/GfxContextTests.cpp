#include "fulcrum/appl/GfxGDIContext.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/GfxBitmap.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// A headless application and an 8 x 6 canvas; pixels are read from the canvas's window as a
// picture: '.' black, 'r' red, 'g' grey 0x7F7F7F, 'b' blue, '?' anything else.
class GfxContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        appl_ = std::make_unique<CHeadlessAppl>();
        ASSERT_TRUE(appl_->IsValid());
        const CImVector black(kBlack);
        canvas_ = std::make_unique<CCanvas>(CiRect(0, 0, 6, 8), false, WS_POPUP, &black, 100);
        ASSERT_TRUE(canvas_->Resize(C2iVector(8, 6), false));
        CGfxContext* context = nullptr;
        ASSERT_EQ(canvas_->GetContext(context), 0);
        gdi_ = dynamic_cast<CGfxGDIContext*>(context);
        ASSERT_NE(gdi_, nullptr) << "a plain canvas draws with the GDI form";
    }
    void TearDown() override
    {
        canvas_.reset();
        appl_.reset();
        platform::ResetWindowing();
    }

    uint32_t Pixel(int32_t x, int32_t y) const
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(canvas_->DestWindow(), w, h);
        return p ? p[y * w + x] : 0;
    }
    std::string Picture() const
    {
        std::string s;
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const uint32_t p = Pixel(x, y);
                s += p == kBlack ? '.' : p == 0xFFFF0000u ? 'r' : p == 0xFF7F7F7Fu ? 'g' : p == 0xFF0000FFu ? 'b' : '?';
            }
            s += '\n';
        }
        return s;
    }

    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CCanvas> canvas_;
    CGfxGDIContext* gdi_ = nullptr;
};

TEST_F(GfxContextTest, ACanvasMakesOneContextAndTakesBackOnlyItsOwn)
{
    EXPECT_EQ(canvas_->DCCount(), 1) << "the context borrows the canvas's drawing destination";
    CGfxContext* second = reinterpret_cast<CGfxContext*>(1);
    EXPECT_EQ(canvas_->GetContext(second), 1);
    EXPECT_EQ(second, nullptr);

    CGfxGDIContext foreign;
    CGfxContext* other = &foreign;
    EXPECT_EQ(canvas_->ReleaseContext(other), 0);
    EXPECT_EQ(other, &foreign) << "left alone";

    CGfxContext* mine = gdi_;
    EXPECT_EQ(canvas_->ReleaseContext(mine), 0);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(canvas_->DCCount(), 0) << "handed back";
    EXPECT_EQ(canvas_->GetContext(mine), 0) << "a new one can be made";
    // The canvas still holds it when it goes: it is destroyed with the canvas.
    canvas_.reset();
}

TEST_F(GfxContextTest, SelectionFollowsTheObjectsTypeAndHoldsAReference)
{
    auto* pen = new CGfxPen;
    auto* solid = new CGfxSolidBrush;
    auto* font = new CGfxFont; // dynamic: the context deletes it with its last reference
    CGfxBitmap* bitmap = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(1, bitmap), 0);

    EXPECT_EQ(gdi_->SelectObject(nullptr), 16);
    EXPECT_EQ(gdi_->SelectObject(bitmap), 1);
    EXPECT_EQ(gdi_->SelectObject(pen), 0);
    EXPECT_EQ(gdi_->SelectObject(solid), 0);
    EXPECT_EQ(gdi_->SelectObject(font), 0);
    EXPECT_EQ(pen->RefCount(), 1);

    CGfxObject* out = nullptr;
    EXPECT_EQ(gdi_->GetObject(2, out), 0);
    EXPECT_EQ(out, pen);
    EXPECT_EQ(gdi_->GetObject(3, out), 0);
    EXPECT_EQ(out, solid);
    EXPECT_EQ(gdi_->GetObject(5, out), 6) << "fonts are not answered";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(gdi_->RemoveObject(5), 6);

    // Pushing takes a reference; popping selects the pushed object again.
    EXPECT_EQ(gdi_->PushAttrib(CGfxContext::kPenAttrib), 0);
    EXPECT_EQ(pen->RefCount(), 2);
    EXPECT_EQ(gdi_->RemoveObject(2), 0);
    EXPECT_EQ(gdi_->GetObject(2, out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(gdi_->PopAttrib(CGfxContext::kPenAttrib), 0);
    EXPECT_EQ(gdi_->GetObject(2, out), 0);
    EXPECT_EQ(out, pen);
    EXPECT_EQ(pen->RefCount(), 1);
    // Deleting the context gives back every reference, stacked ones included.
    pen->AddRef();
    EXPECT_EQ(gdi_->PushAttrib(CGfxContext::kAllAttribs), 0);
    CGfxContext* context = gdi_;
    EXPECT_EQ(canvas_->ReleaseContext(context), 0);
    EXPECT_EQ(pen->RefCount(), 1);
    pen->Release();
    EXPECT_EQ(XTDestroyGfxBitmap(bitmap), 0);
}

TEST_F(GfxContextTest, AttributeStacksRestoreInOrderAndStopAtTheFirstEmptyOne)
{
    EXPECT_EQ(gdi_->PopAttrib(CGfxContext::kAllAttribs), 1) << "the pen stack is empty";

    CGfxContext base; // no origin or clipping of its own: pushing them fails
    EXPECT_EQ(base.PushAttrib(CGfxContext::kOriginAttrib), 1);
    EXPECT_EQ(base.PushAttrib(CGfxContext::kPenAttrib | CGfxContext::kTransformAttrib), 0);

    // Transform: pushed, rotated, popped back to the identity.
    EXPECT_EQ(gdi_->PushAttrib(CGfxContext::kTransformAttrib), 0);
    EXPECT_EQ(gdi_->AddRotation(90.0f), 0);
    EXPECT_EQ(gdi_->PopAttrib(CGfxContext::kTransformAttrib), 0);
    CGfxContext* context = gdi_;
    // The transform itself is protected: read it through a form that shows it.
    struct CShow : CGfxGDIContext {
        // Member pointers named through a derived class reach protected members of any context.
        static const C44Matrix& Of(CGfxContext* c)
        {
            const C44Matrix& (CGfxContext::*get)() const = &CShow::Transform;
            return (c->*get)();
        }
        static const C3Vector& ScalingOf(CGfxContext* c)
        {
            const C3Vector& (CGfxContext::*get)() const = &CShow::Scaling;
            return (c->*get)();
        }
    };
    EXPECT_TRUE(CShow::Of(context) == C44Matrix());

    // Rotations: the exact angles are exact; others go through sine and cosine.
    struct SCase {
        float degrees, c, s;
    };
    for (const SCase& k : {SCase{90, 0, 1}, SCase{-90, 0, -1}, SCase{180, -1, 0}, SCase{-180, -1, 0},
                           SCase{30, std::cos(float(30 * 3.1415927 / 180)), std::sin(float(30 * 3.1415927 / 180))}}) {
        EXPECT_EQ(gdi_->ResetTransform(), 0);
        EXPECT_EQ(gdi_->AddRotation(k.degrees), 0);
        const C44Matrix& m = CShow::Of(context);
        EXPECT_EQ(m.m00, k.c) << k.degrees;
        EXPECT_EQ(m.m01, -k.s) << k.degrees;
        EXPECT_EQ(m.m10, k.s) << k.degrees;
        EXPECT_EQ(m.m11, k.c) << k.degrees;
    }
    // A translation is taken through the rotation and divided by the scaling.
    EXPECT_EQ(gdi_->ResetTransform(), 0);
    EXPECT_EQ(gdi_->AddScaling(C2Vector(2, 4)), 0);
    EXPECT_EQ(gdi_->AddRotation(90.0f), 0); // m00 0, m01 -1, m10 1, m11 0
    EXPECT_EQ(gdi_->AddTranslation(C2Vector(3, 5)), 0);
    // A = {0 / 2, m10 = 1; m01 = -1, 0 / 4}: (tx, ty) = (3 x 0 + 5 x -1, 3 x 1 + 5 x 0) = (-5, 3),
    // then taken through the rotation: row (-5, 3) x R = (3, 5).
    EXPECT_EQ(CShow::Of(context).m30, 3.0f);
    EXPECT_EQ(CShow::Of(context).m31, 5.0f);
    EXPECT_EQ(CShow::ScalingOf(context).y, 4.0f);

    // Origin and clipping come back through the form's own operations.
    EXPECT_EQ(gdi_->SetOrigin(C2Vector(2.9f, 1.2f)), 0);
    EXPECT_EQ(gdi_->SetClippingRect(CRect(1, 1, 3, 3)), 0);
    EXPECT_EQ(gdi_->SetFontColor(CGfxColor(1, 0, 0, 1)), 0);
    EXPECT_EQ(gdi_->PushAttrib(CGfxContext::kAllAttribs), 0);
    EXPECT_EQ(gdi_->SetOrigin(C2Vector(0, 0)), 0);
    EXPECT_EQ(gdi_->SetClippingRect(CRect(0, 0, 6, 8)), 0);
    EXPECT_EQ(gdi_->SetFontColor(CGfxColor()), 0);
    EXPECT_EQ(gdi_->PopAttrib(CGfxContext::kAllAttribs), 0);
    C2Vector origin;
    CRect clip;
    EXPECT_EQ(gdi_->GetOrigin(origin), 0);
    EXPECT_EQ(origin, C2Vector(2, 1)) << "truncated";
    EXPECT_EQ(gdi_->GetClippingRect(clip), 0);
    EXPECT_EQ(clip, CRect(1, 1, 3, 3));
    EXPECT_TRUE(gdi_->FontColor() == CGfxColor(1, 0, 0, 1));
}

TEST_F(GfxContextTest, GDIDrawingUsesTheSelectedObjectsAndTheirLatestColours)
{
    // No pen: the default pen's grey.
    EXPECT_EQ(gdi_->SetPixel(C2Vector(0.9f, 0.9f)), 0);
    EXPECT_EQ(Pixel(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(gdi_->FrameRect(CRect(1, 4, 4, 8)), 0);

    CGfxStaticPen pen;
    pen.SetColor(CGfxColor(0, 0, 1, 1));
    EXPECT_EQ(gdi_->SelectObject(&pen), 0);
    pen.SetColor(CGfxColor(1, 0, 0, 1)); // changed after selection: the next line takes it
    EXPECT_EQ(gdi_->Line(C2Vector(0, 5), C2Vector(3, 5)), 0);
    // Corners in either order frame the same rectangle.
    EXPECT_EQ(gdi_->FrameRect(CRect(3, 2, 1, 0)), 0);
    EXPECT_EQ(Picture(), "g.......\n"
                         "rr..gggg\n"
                         "rr..g..g\n"
                         "....gggg\n"
                         "........\n"
                         "rrr.....\n");

    // A brush without a colour stays selected but fills nothing.
    CGfxStaticBrush plain;
    EXPECT_EQ(gdi_->SelectObject(&plain), 1);
    CGfxObject* out = nullptr;
    EXPECT_EQ(gdi_->GetObject(3, out), 0);
    EXPECT_EQ(out, &plain);
    EXPECT_EQ(gdi_->FillRect(CRect(0, 0, 6, 8)), 1);
    EXPECT_EQ(Pixel(2, 0), kBlack);
    EXPECT_EQ(gdi_->RemoveObject(3), 0);
    EXPECT_EQ(gdi_->FillRect(CRect(0, 0, 6, 8)), 1) << "no brush";

    // A solid brush, clipped; the canvas's own rectangle removes clipping again.
    CGfxStaticSolidBrush blue;
    blue.SetColor(CGfxColor(0, 0, 1, 1));
    EXPECT_EQ(gdi_->SelectObject(&blue), 0);
    CRect clip;
    EXPECT_EQ(gdi_->GetClippingRect(clip), 0);
    EXPECT_EQ(clip, CRect(0, 0, 6, 8)) << "no clipping: the local size";
    EXPECT_EQ(gdi_->SetClippingRect(CRect(4, 0, 6, 2)), 0);
    EXPECT_EQ(gdi_->FillRect(CRect(0, 0, 6, 8)), 0);
    EXPECT_EQ(gdi_->SetClippingRect(CRect(0, 0, 6, 8)), 0);
    EXPECT_EQ(gdi_->GetClippingRect(clip), 0);
    EXPECT_EQ(clip, CRect(0, 0, 6, 8));
    // The ellipse takes the pen; its inside is left alone.
    EXPECT_EQ(gdi_->FrameEllipse(CRect(0, 5, 3, 8)), 0);
    EXPECT_EQ(Picture(), "g.....r.\n"
                         "rr..grgr\n"
                         "rr..g.rg\n"
                         "....gggg\n"
                         "bb......\n"
                         "bbr.....\n");
    // The objects above live on the stack: the context gives them back before they go.
    CGfxContext* context = gdi_;
    EXPECT_EQ(canvas_->ReleaseContext(context), 0);
}

TEST_F(GfxContextTest, BitmapsAreCopiedOrBlendedByTheirInterface)
{
    ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, nullptr));
    CImCreation creation(appl_->SpoolEnv(), 2, 10);
    CImParms parms;
    CImage image(creation, parms);
    if (!image.DoesSubscribe()) {
        ASSERT_TRUE(image.Subscribe(parms));
    }
    {
        CImNavigator nav(&image, nullptr, true, true);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 2; ++x)
                *nav.AtAbs(x, y) = CImVector(y == 9 ? 0xFFFF0000u : 0xFF0000FFu); // blue, last row red
    }
    CGfxBitmap* gdi = nullptr;
    CGfxBitmap* blended = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(1, gdi), 0);
    ASSERT_EQ(XTCreateGfxBitmap(4, blended), 0);
    ASSERT_EQ(gdi->InitFromCImage(image), 0);
    ASSERT_EQ(blended->InitFromCImage(image), 0);

    EXPECT_EQ(gdi_->DrawBitmap(*blended, CRect(0, 0, 10, 2), CRect(0, 0, 10, 2)), 16);
    EXPECT_EQ(gdi_->DrawBitmap(*gdi, CRect(0, 0, 10, 2), CRect(0, 0, 5, 1)), 0) << "stretched to half";
    EXPECT_EQ(Pixel(0, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(0, 3), 0xFF0000FFu);

    // The blended form draws all ten source rows: the red row reaches the destination.
    CGfxStaticPen pen; // outlives the context that holds it
    CGfxGDIPLUSContext plus;
    ASSERT_EQ(plus.Create(canvas_.get()), 0);
    EXPECT_EQ(plus.SelectObject(&pen), 0);
    EXPECT_EQ(plus.DrawBitmap(*blended, CRect(0, 0, 10, 2), CRect(0, 4, 5, 6)), 0);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u) << "destination row 4 of 5 shows source row 9 of 10";
    EXPECT_EQ(Pixel(4, 3), 0xFF0000FFu);
    CGfxObject* out = nullptr;
    EXPECT_EQ(plus.GetObject(2, out), 0);
    EXPECT_EQ(out, &pen) << "pen and brush are restored after blending";
    EXPECT_EQ(plus.DrawBitmap(*gdi, CRect(0, 0, 10, 2), CRect(0, 6, 10, 8)), 0) << "GDI bitmaps are copied";

    // An attached bitmap is drawn from its image.
    CGfxBitmap* attached = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(1, attached), 0);
    ASSERT_EQ(attached->AttachToCImage(image), 0);
    EXPECT_EQ(gdi_->DrawBitmap(*attached, CRect(8, 0, 10, 1), CRect(0, 7, 2, 8)), 0);
    EXPECT_EQ(Pixel(7, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(7, 0), 0xFF0000FFu);

    EXPECT_EQ(plus.Destroy(), 0);
    EXPECT_EQ(plus.DrawBitmap(*blended, CRect(0, 0, 10, 2), CRect(0, 0, 10, 2)), 1) << "not valid";
    (void)XTDestroyGfxBitmap(gdi);
    (void)XTDestroyGfxBitmap(blended);
    (void)XTDestroyGfxBitmap(attached);
}

TEST_F(GfxContextTest, TextNeedsAFontAndTheCacheOnlyGrows)
{
    EXPECT_EQ(gdi_->DrawTextA(C2Vector(0, 0), nullptr), 16);
    EXPECT_EQ(gdi_->DrawTextA(C2Vector(0, 0), "text"), 1) << "no font";
    EXPECT_EQ(gdi_->SelectObject(new CGfxFont), 0);
    EXPECT_EQ(gdi_->DrawTextA(C2Vector(0, 0), ""), 0);

    CImage* cache = nullptr;
    EXPECT_EQ(gdi_->GetTxCache(CiRect(0, 0, 5, 0), cache), 1) << "no width";
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(gdi_->GetTxCache(CiRect(0, 0, 5, 10), cache), 1) << "no spool environment";
    ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, nullptr));
    ASSERT_EQ(gdi_->GetTxCache(CiRect(0, 0, 5, 10), cache), 0);
    EXPECT_EQ(cache->UnitsPerRow(), 10u);
    CImage* again = nullptr;
    ASSERT_EQ(gdi_->GetTxCache(CiRect(2, 2, 4, 7), again), 0);
    EXPECT_EQ(again, cache) << "large enough: reused";
    ASSERT_EQ(gdi_->GetTxCache(CiRect(0, 0, 8, 3), again), 0);
    EXPECT_EQ(again->TotalRows(), 8u);
    EXPECT_EQ(again->UnitsPerRow(), 3u) << "replaced by exactly the size asked for";
    // The font measures nothing without outline fonts: there is no text to draw.
    EXPECT_EQ(gdi_->DrawTextA(C2Vector(0, 0), "text"), 1);
}

TEST_F(GfxContextTest, AnInvalidContextDrawsNothing)
{
    CGfxStaticPen pen; // outlives the context that holds it
    CGfxGDIContext context;
    EXPECT_EQ(context.Create(nullptr), 16);
    EXPECT_EQ(context.Create(nullptr, canvas_.get()), 16);
    struct SCase {
        const char* what;
        int32_t result;
    };
    EXPECT_EQ(context.SelectObject(&pen), 0) << "selection needs no device";
    for (const SCase& c : {SCase{"pixel", context.SetPixel(C2Vector(1, 1))},
                           SCase{"line", context.Line(C2Vector(0, 0), C2Vector(3, 3))},
                           SCase{"frame", context.FrameRect(CRect(0, 0, 3, 3))},
                           SCase{"fill", context.FillRect(CRect(0, 0, 3, 3))},
                           SCase{"ellipse", context.FrameEllipse(CRect(0, 0, 3, 3))},
                           SCase{"clip", context.SetClippingRect(CRect(0, 0, 3, 3))}})
        EXPECT_EQ(c.result, 1) << c.what;
    EXPECT_EQ(Picture(), "........\n........\n........\n........\n........\n........\n");

    // An outside device context is used and never handed back to the canvas.
    HDC dc = platform::GetDC(canvas_->DestWindow());
    ASSERT_EQ(context.Create(dc, canvas_.get()), 0);
    EXPECT_EQ(context.SetPixel(C2Vector(7, 5)), 0);
    EXPECT_EQ(context.Destroy(), 0);
    EXPECT_EQ(canvas_->DCCount(), 1) << "only the canvas's own context holds its destination";
    EXPECT_TRUE(platform::ReleaseDC(canvas_->DestWindow(), dc));
    EXPECT_EQ(Pixel(7, 5), 0xFF7F7F7Fu);
}

} // namespace
