/*
 * Checks the life, colours, versions and type answers of pens, brushes and fonts, then how bitmaps
 * are made from images and from named resources. Pens are counted from 0, whereas a bitmap comes
 * from its factory with one reference already held. Bitmap contents are checked by drawing or
 * reading them through memory device contexts, since the pixels are premultiplied and stored in a
 * different row order from the image. The resource tests also check that no shared image stays in
 * use after a load.
 */
#include "fulcrum/appl/GfxBitmap.h"
#include "fulcrum/appl/GfxObject.h"

#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/XPException.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

#include <gtest/gtest.h>

namespace {

// Counts deletions, to see when counting deletes an object.
int gDeleted = 0;
class CCountedPen : public CGfxPen {
public:
    // Runs when the last Release deletes the pen, so gDeleted tells the moment of deletion without
    // touching the dead object.
    ~CCountedPen() override { ++gDeleted; }
};

TEST(GfxObjects, StaticObjectsAreNeverCountedAndDynamicOnesDeleteThemselves)
{
    CGfxStaticPen pen;
    // Both calls answer 0 on a static object, so code that counts references can be handed one
    // that lives on the stack.
    EXPECT_EQ(pen.AddRef(), 0);
    EXPECT_EQ(pen.Release(), 0);
    EXPECT_EQ(pen.Release(), 0) << "still alive: a static object is never deleted";

    gDeleted = 0;
    auto* counted = new CCountedPen;
    // A new pen starts at 0 and the first AddRef makes it 1. The Release that brings it back to 0
    // deletes it, and the pointer must not be used after that.
    EXPECT_EQ(counted->AddRef(), 1);
    EXPECT_EQ(counted->AddRef(), 2);
    EXPECT_EQ(counted->Release(), 1);
    EXPECT_EQ(gDeleted, 0);
    EXPECT_EQ(counted->Release(), 0);
    EXPECT_EQ(gDeleted, 1);

    // A counted reference takes and gives back its own.
    gDeleted = 0;
    counted = new CCountedPen;
    {
        CXPSmartPtr<CGfxPen> a(counted);
        // The first reference makes the count 1 and its copy makes it 2. Clearing a leaves b's
        // one, and the end of the block drops that and deletes the pen.
        CXPSmartPtr<CGfxPen> b = a;
        EXPECT_EQ(counted->RefCount(), 2);
        a = nullptr;
        EXPECT_EQ(counted->RefCount(), 1);
    }
    EXPECT_EQ(gDeleted, 1);
}

TEST(GfxObjects, ColoursRaiseTheVersionAndCopiesStartUncounted)
{
    CGfxPen pen;
    EXPECT_TRUE(pen.Color() == CGfxColor(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(pen.Version(), 0u);
    pen.SetColor(CGfxColor(1, 0, 0, 1));
    // Each change of colour adds one to the version, which lets a context notice that what it made
    // from the pen is out of date.
    EXPECT_EQ(pen.Version(), 1u);
    CGfxSolidBrush brush;
    EXPECT_TRUE(brush.Color() == CGfxColor());
    EXPECT_EQ(brush.SetColor(CGfxColor(0, 1, 0, 1)), 0);
    EXPECT_EQ(brush.Version(), 1u);
    CGfxFont font;
    EXPECT_EQ(font.Create("any"), 1) << "no resource environment";
    EXPECT_EQ(font.Create(nullptr), 16);
    EXPECT_EQ(font.Version(), 0u) << "a font's version never changes";

    // The source now has count 1 and version 1, so the zeros found in the copy show that neither
    // is carried over.
    pen.AddRef();
    CGfxPen copy(pen);
    EXPECT_EQ(copy.RefCount(), 0);
    EXPECT_EQ(copy.Version(), 0u);
    EXPECT_TRUE(copy.Color() == pen.Color());
    // Assignment takes the colour but keeps the references held on the target.
    CGfxPen target;
    target.AddRef();
    target = copy;
    EXPECT_EQ(target.RefCount(), 1);
    // The red came from pen by way of copy, while the one reference is target's own from before
    // the assignment.
    EXPECT_TRUE(target.Color() == CGfxColor(1, 0, 0, 1));
    EXPECT_GT(target.Version(), 0u) << "contexts that selected it make their pen again";
    CGfxStaticSolidBrush still;
    CGfxStaticSolidBrush stillCopy(still);
    EXPECT_EQ(stillCopy.AddRef(), 0) << "a copy of a static object is static";
}

// Static variants answer just as their plain classes do, and all the objects here answer to type
// 1.
TEST(GfxObjects, EachClassAnswersItsOwnTypeAndItsBases)
{
    CGfxPen pen;
    CGfxStaticPen staticPen;
    CGfxBrush brush;
    CGfxSolidBrush solid;
    CGfxStaticSolidBrush staticSolid;
    CGfxFont font;
    CGfxBitmap* bitmap = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(4, bitmap), 0);
    struct SCase {
        const CGfxObject* object;
        // The character at index type - 1 is '1' if the object answers to that type. For example
        // "101100", the solid brush, says yes to 1, 3 and 4.
        const char* types; // of 1..6
    };
    for (const SCase& c : {SCase{&pen, "110000"}, SCase{&staticPen, "110000"}, SCase{&brush, "101000"},
                           SCase{&solid, "101100"}, SCase{&staticSolid, "101100"}, SCase{&font, "100010"},
                           SCase{bitmap, "100001"}}) {
        for (uint32_t type = 1; type <= 6; ++type)
            EXPECT_EQ(c.object->IsOfType(type), c.types[type - 1] == '1') << c.types << " type " << type;
    }
    EXPECT_FALSE(pen.IsOfType(7));
    // Pens and brushes can be copied, but copying a bitmap throws.
    EXPECT_THROW(CGfxBitmap copy(*bitmap), CXPRunTimeError);
    EXPECT_EQ(XTDestroyGfxBitmap(bitmap), 0);
}

class GfxBitmaps : public ImageFixture {};

TEST_F(GfxBitmaps, ConversionPremultipliesAndStoresRowsBottomUp)
{
    auto image = MakeImage(scratch_.get(), 2, 3);
    const uint32_t pixels[3][2] = {
        {0x80FF8000u, 0xFF123456u}, // top row: half alpha, opaque
        {0x00FFFFFFu, 0x01020304u}, // transparent with colour, nearly transparent
        {0xFE0000FFu, 0x7F7F7F7Fu}, // bottom row
    };
    {
        // The inner block ends the navigator's life before the image is converted.
        CImNavigator nav(image.get(), nullptr, true, true);
        ASSERT_TRUE(nav.IsValid());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                *nav.AtAbs(x, y) = CImVector(pixels[y][x]);
    }
    image->SetActiveArea(CiRect(0, 0, 1, 1)); // conversion reads the whole image regardless

    for (uint32_t gfxInterface : {1u, 4u}) {
        CGfxBitmap* bitmap = nullptr;
        ASSERT_EQ(XTCreateGfxBitmap(gfxInterface, bitmap), 0);
        EXPECT_EQ(bitmap->TargetGfxInterface(), gfxInterface);
        // The factory hands the bitmap over with one reference, which belongs to the caller and is
        // given back by XTDestroyGfxBitmap.
        EXPECT_EQ(bitmap->RefCount(), 1);
        ASSERT_EQ(bitmap->InitFromCImage(*image), 0);
        EXPECT_EQ(bitmap->Width(), 2u);
        EXPECT_EQ(bitmap->Height(), 3u);
        // The bitmaps of both interfaces tried here are GDI ones underneath, which is what makes
        // this cast valid.
        HBITMAP handle = static_cast<CGfxGDIBitmap*>(bitmap)->BitmapHandle();
        ASSERT_NE(handle, nullptr);
        // Read the stored rows through a memory context: stored row 0 is the image's bottom row.
        HDC dc = platform::CreateCompatibleDC(nullptr);
        HBITMAP old = platform::SelectObject(dc, handle);
        BITMAPINFOHEADER h;
        h.biWidth = 2;
        // A negative height asks for rows stored from the top down, so after the copy bits[0] is
        // the top left pixel. At 32 bits a row has no padding, and pixel (x, y) is at y * 2 + x.
        h.biHeight = -3;
        h.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP copy = platform::CreateDIBSection(h, &bits);
        HDC copyDC = platform::CreateCompatibleDC(nullptr);
        HBITMAP oldCopy = platform::SelectObject(copyDC, copy);
        ASSERT_TRUE(platform::StretchBlt(copyDC, 0, 0, 2, 3, dc, 0, 0, 2, 3, platform::SRCCOPY));
        const uint32_t* top = static_cast<uint32_t*>(bits);
        // Each colour is multiplied by alpha / 255: 128 x 128 / 255 is 64.25, stored as 64, which
        // is 0x40.
        EXPECT_EQ(top[0], 0x80804000u) << "A128 R255 G128 B0 -> R128 G64";
        EXPECT_EQ(top[1], 0xFF123456u) << "opaque: unchanged";
        EXPECT_EQ(top[2], 0u) << "transparent: 0 whatever the colour";
        // With alpha 1 the colours 2, 3 and 4 all fall below 1 and become 0, while the alpha
        // itself is kept.
        EXPECT_EQ(top[3], 0x01000000u);
        EXPECT_EQ(top[4], 0xFE0000FEu) << "255 x (254 / 255) truncated";
        // 127 x 127 / 255 is 63.25, stored as 63, which is 0x3F.
        EXPECT_EQ(top[5], 0x7F3F3F3Fu);
        // The former bitmaps are selected back first, because GDI does not delete a bitmap
        // properly while a device context still holds it.
        platform::SelectObject(copyDC, oldCopy);
        platform::DeleteDC(copyDC);
        platform::DeleteObject(copy);
        platform::SelectObject(dc, old);
        platform::DeleteDC(dc);

        // Converting again replaces the bitmap; attaching only records the image.
        ASSERT_EQ(bitmap->InitFromCImage(*image), 0);
        EXPECT_TRUE(platform::IsGdiObject(static_cast<CGfxGDIBitmap*>(bitmap)->BitmapHandle()));
        EXPECT_FALSE(bitmap->IsAttachedToCImage());
        EXPECT_EQ(bitmap->AttachToCImage(*image), 0);
        EXPECT_EQ(bitmap->AttachedCImage(), image.get());
        EXPECT_EQ(XTDestroyGfxBitmap(bitmap), 0);
        EXPECT_EQ(bitmap, nullptr);
    }
}

TEST_F(GfxBitmaps, FactoriesRefuseWhatTheyCannotMake)
{
    // Starting from a pointer that is not null shows that a refused request clears it and does not
    // merely leave it alone.
    CGfxBitmap* bitmap = reinterpret_cast<CGfxBitmap*>(1);
    EXPECT_EQ(XTCreateGfxBitmap(16, bitmap), 1);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(XTCreateGfxBitmap(0, bitmap), 1);
    EXPECT_EQ(XTDestroyGfxBitmap(bitmap), 0) << "null";

    // A counted reference holds a second reference; destroying through it gives back both.
    gDeleted = 0;
    CXPSmartPtr<CGfxBitmap> held;
    ASSERT_EQ(XTCreateGfxBitmap(1, held), 0);
    // One reference is the factory's and the other is that of held itself.
    EXPECT_EQ(held->RefCount(), 2);
    EXPECT_EQ(XTDestroyGfxBitmap(held), 0);
    EXPECT_EQ(held.Get(), nullptr);
    // One that holds the only reference left is not released twice.
    CGfxBitmap* plain = nullptr;
    ASSERT_EQ(XTCreateGfxBitmap(4, plain), 0);
    CXPSmartPtr<CGfxBitmap> only(plain);
    // This gives back the factory's reference, so only holds the last one. Destroying must then
    // release once, or it would touch a deleted bitmap.
    plain->Release();
    EXPECT_EQ(XTDestroyGfxBitmap(only), 0);
}

// Bitmaps loaded from the image resources of an environment.
class GfxBitmapLoad : public ListEnvTest {
protected:
    // Stores an image named "logo" under number 7 in the environment made by the base class. The
    // tests find it by that name.
    void SetUp() override
    {
        ListEnvTest::SetUp();
        // 1 wide, 2 rows: opaque red over half-transparent red.
        CImParms own;
        CImage image(CImCreation(Scratch(), 1, 2), own);
        {
            // The pixels are written while the image is held, and the block lets go of it before
            // it is added as a resource.
            CHolder holder(&image, true);
            ASSERT_TRUE(holder.IsHeld());
            image.Get()[0] = CImVector(0xFFFF0000u);
            image.Get()[1] = CImVector(0x80FF0000u);
        }
        CImResRef ref(7, false);
        ref.SetName("logo");
        const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &image, parms, true), kNoErr);
    }
    uint32_t SharedInUse()
    {
        CSharedTable* table = env_->SharedResTable();
        CHolder holder(table, true);
        // 99 stands for a table that could not be held, so that case fails the checks for 0 and
        // does not pass for an empty table.
        return holder.IsHeld() ? table->Used() : 99;
    }
    // The pixel of the bitmap at (x, y) from the top, as the window would show it.
    static COLORREF Shown(CGfxBitmap* bitmap, int32_t x, int32_t y)
    {
        HDC dc = platform::CreateCompatibleDC(nullptr);
        HBITMAP old = platform::SelectObject(dc, static_cast<CGfxGDIBitmap*>(bitmap)->BitmapHandle());
        // A COLORREF keeps red in its lowest byte, so pure red reads 0x0000FF here although the
        // image stores it as 0xFFFF0000.
        const COLORREF c = platform::GetPixel(dc, x, y);
        platform::SelectObject(dc, old);
        platform::DeleteDC(dc);
        return c;
    }
};

TEST_F(GfxBitmapLoad, TheNamedImageIsConvertedAndGivenBack)
{
    for (uint32_t gfxInterface : {1u, 4u}) {
        CGfxBitmap* bitmap = nullptr;
        ASSERT_EQ(XTLoadGfxBitmap(gfxInterface, env_.get(), "logo", bitmap), 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->TargetGfxInterface(), gfxInterface);
        EXPECT_EQ(bitmap->RefCount(), 1);
        EXPECT_EQ(bitmap->Width(), 1u);
        EXPECT_EQ(bitmap->Height(), 2u);
        EXPECT_EQ(Shown(bitmap, 0, 0), 0x0000FFu) << "opaque red on top";
        // Red 255 at alpha 0x80 becomes 255 x 128 / 255 = 128, which is 0x80.
        EXPECT_EQ(Shown(bitmap, 0, 1), 0x000080u) << "premultiplied below";
        EXPECT_EQ(SharedInUse(), 0u) << "the shared image is given back";
        EXPECT_EQ(XTDestroyGfxBitmap(bitmap), 0);
    }
    CXPSmartPtr<CGfxBitmap> held;
    ASSERT_EQ(XTLoadGfxBitmap(1, env_.get(), "logo", held), 0);
    // As with the plain factory, loading into a counted reference leaves two references, and
    // destroying through it gives back both.
    EXPECT_EQ(held->RefCount(), 2);
    EXPECT_EQ(XTDestroyGfxBitmap(held), 0);
}

TEST_F(GfxBitmapLoad, WhatCannotBeLoadedLeavesNoBitmap)
{
    CGfxBitmap* bitmap = reinterpret_cast<CGfxBitmap*>(1);
    // A null environment or name answers 16, while a name that is not found answers 1 and clears
    // the pointer.
    EXPECT_EQ(XTLoadGfxBitmap(1, nullptr, "logo", bitmap), 16);
    EXPECT_EQ(XTLoadGfxBitmap(1, env_.get(), nullptr, bitmap), 16);
    EXPECT_EQ(XTLoadGfxBitmap(1, env_.get(), "no such image", bitmap), 1);
    EXPECT_EQ(bitmap, nullptr);
    // The image exists this time, so the refusal comes from the interface alone.
    EXPECT_EQ(XTLoadGfxBitmap(16, env_.get(), "logo", bitmap), 1) << "no bitmap of that interface";
    EXPECT_EQ(bitmap, nullptr);
    // Bytes under the name that are no image: the subscription fails and nothing stays shared.
    Store(kCImageResType, 8, "junk", "not an image");
    EXPECT_EQ(XTLoadGfxBitmap(1, env_.get(), "junk", bitmap), 1);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(SharedInUse(), 0u);
}

} // namespace
