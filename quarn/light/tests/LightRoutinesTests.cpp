/*
 * Pins the light module's free functions to hand-worked values: sky scatter, colour conversion,
 * number abbreviation, object lookup, sampling weights, reference release, world placement,
 * preview style and window images. Pure calculations run as plain tests, while tests that create
 * lights or gradients use a pool fixture and those that need resources use a resource environment
 * fixture. Where a function writes through a reference, the tests also check what it leaves there
 * on failure. Several tests call the same function repeatedly on one variable, so the order of
 * those calls is part of what they check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/anim/tests/PooledTest.h"
#include "garnet/kernel/GarnetContext.h"
#include "quarn/light/LightRoutines.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/ObjectTransform.h"

namespace {

// Needs a name other than LightRoutines, because googletest does not let TEST and TEST_F share one
// suite name.
class LightRoutinesTest : public PooledTest {};

// Null formats select the built-in texts. The result is copied into a string before the local
// buffer goes out of scope.
std::string Abbreviated(double v, const char* const* formats = nullptr)
{
    char text[64];
    FormatAbbreviatedNumber(v, formats, text, sizeof text);
    return text;
}

} // namespace

TEST(LightRoutines, ScatterTermAddsBlueOnlyAboveTheLayerAndFadesAgainstTheCentre)
{
    // The layer's vector is the origin and the point is one unit along x, so a direction's x
    // component is the c in the row notes: -1, 0 or 1. At height 3 the added colour doubles from c
    // = 0 to c = 1 and keeps the ratio 1:2:10 for red, green and blue.
    const SScatterLayer layer{1.0, 0.0, C3dVector(0.0, 0.0, 0.0)};
    const C3dVector point(1.0, 0.0, 0.0);
    struct SRow {
        double height;
        C3dVector direction;
        C3dColor added;
    } rows[] = {
        {3.0, C3dVector(-1.0, 0.0, 0.0), C3dColor(0, 0, 0)},        // c = -1: (1 + c)^16 = 0
        {3.0, C3dVector(0.0, 1.0, 0.0), C3dColor(0.15f, 0.3f, 1.5f)}, // c = 0, h = 2
        {3.0, C3dVector(1.0, 0.0, 0.0), C3dColor(0.3f, 0.6f, 3.0f)},  // c = 1: s = 2
        {0.5, C3dVector(0.0, 1.0, 0.0), C3dColor(0, 0, 0)},        // below the layer
    };
    for (const SRow& row : rows) {
        // Starts at grey rather than black, so a function that overwrote the sum instead of adding
        // to it would fail.
        C3dColor sum(0.5f, 0.5f, 0.5f);
        AddSkyScatterTerm(row.height, layer, row.direction, sum, point);
        EXPECT_NEAR(sum.r, 0.5f + row.added.r, 1e-6) << row.height;
        EXPECT_NEAR(sum.g, 0.5f + row.added.g, 1e-6);
        EXPECT_NEAR(sum.b, 0.5f + row.added.b, 1e-6);
    }
}

TEST(LightRoutines, ColourFromPixelDividesEachByteBy255)
{
    // The first byte is alpha: 0x40 shows up in none of the checked channels. Red is 255 / 255 = 1
    // and green is 128 / 255 = 0.50196.
    const C3dColor c = ColorFromPixel(CImVector(uint8_t(0x40), uint8_t(255), uint8_t(128), uint8_t(0)));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
}

TEST(LightRoutines, AbbreviatedNumbersPickTheirFormatByMagnitude)
{
    // The divisor grows by ten per step from 1e6, not by a thousand: 2.5e7 is divided by 1e7 and
    // gives "2.50 bil", 3e8 by 1e8 gives "3.00 tri". Values below 1e6, including large negative
    // ones, are printed plainly with two decimals. 0.125 is exact in binary, so the tie rounds to
    // the even digit, "0.12".
    const struct {
        double v;
        const char* text;
    } rows[] = {
        {999999.0, "999999.00"}, {1e6, "1.00 mil"},  {2.5e7, "2.50 bil"},  {3e8, "3.00 tri"},
        {1e9, "1.00 qua"},       {1e10, "1.00 qui"}, {-5e7, "-50000000.00"}, {0.125, "0.12"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Abbreviated(row.v), row.text) << row.v;
}

TEST(LightRoutines, GivenAbbreviationFormatsReplaceTheBuiltInOnes)
{
    const char* const listed[kAbbreviationFormats] = {"%.1f M", "%.1f B", "%.1f x", "%.1f y", "%.1f z"};
    EXPECT_EQ(Abbreviated(2e6, listed), "2.0 M");
    EXPECT_EQ(Abbreviated(2e7, listed), "2.0 B");
    // Below 1e6 the given formats play no part, so the plain two-decimal text remains.
    EXPECT_EQ(Abbreviated(12.0, listed), "12.00");
}

class AbbreviationListTest : public ListEnvTest {};

TEST_F(AbbreviationListTest, ListEntriesAreUsedOnlyWhenTheyTakeOneFloat)
{
    // The first and last entries pass, since "%%" takes no argument. The others want a string, two
    // floats and an integer; used with a single double they would be undefined behaviour in
    // printf, so each falls back to the built-in text at its own index.
    Store("ixtx", 300, "abbreviations",
          SListBytes().Entry("%.1f Mio").Entry("%s B").Entry("%.2f %f").Entry("%d").Entry("%.3f %% Q").bytes);
    std::string formats[kAbbreviationFormats];
    ReadAbbreviationFormats(env_.get(), formats);
    const char* expected[kAbbreviationFormats] = {"%.1f Mio", "%.2f bil", "%.2f tri", "%.2f qua", "%.3f %% Q"};
    for (int i = 0; i < kAbbreviationFormats; ++i)
        EXPECT_EQ(formats[i], expected[i]) << i;

    // A short list: the missing entries are the built-in ones.
    std::unique_ptr<CTestResEnv> other = Open("short.res");
    // Type and name match the first list but the id is 301 instead of 300, so the lookup cannot
    // hang on one fixed id.
    Store(*other, "ixtx", 301, "abbreviations", SListBytes().Entry("%.0f m").bytes);
    // Reuses the filled array on purpose: entry 4 still holds "%.3f %% Q" and must be overwritten
    // by the built-in text, not left over.
    ReadAbbreviationFormats(other.get(), formats);
    EXPECT_EQ(formats[0], "%.0f m");
    EXPECT_EQ(formats[4], "%.2f qui");
}

TEST_F(LightRoutinesTest, FindObjectByNameSearchesFromTheStartIndex)
{
    CDynTable<C3dObject*> table;
    // A non-null marker that is never dereferenced; it shows that a failed search sets the result
    // to null.
    C3dObject* found = reinterpret_cast<C3dObject*>(1);
    EXPECT_EQ(FindObjectByName(table, "Lamp", found), kErrNotFound);
    EXPECT_EQ(found, nullptr);

    // The unique pointers own the lights; the table is given only raw pointers to them.
    std::unique_ptr<C3dSphereLight> a(new C3dSphereLight), b(new C3dSphereLight), c(new C3dSphereLight);
    a->SetName("Lamp");
    b->SetName("Lamp 2");
    c->SetName("Lamp");
    for (C3dObject* o : {static_cast<C3dObject*>(a.get()), static_cast<C3dObject*>(b.get()),
                         static_cast<C3dObject*>(c.get())})
        ASSERT_TRUE(table.Grow(o, 1));
    uint32_t at = 0;
    ASSERT_EQ(FindObjectByName(table, 0, "Lamp", found, at), kNoErr);
    EXPECT_EQ(found, a.get());
    EXPECT_EQ(at, 0u);
    // The start index is inclusive, so continuing after a hit means passing its index plus one:
    // starting at 1 skips the first "Lamp" and passes over "Lamp 2" to reach index 2.
    ASSERT_EQ(FindObjectByName(table, 1, "Lamp", found, at), kNoErr);
    EXPECT_EQ(found, c.get());
    EXPECT_EQ(at, 2u);
    // The whole name must match; a prefix is not enough.
    EXPECT_EQ(FindObjectByName(table, 0, "Lam", found, at), kErrNotFound);
    // A start equal to the entry count is an invalid parameter, not a failed search.
    EXPECT_EQ(FindObjectByName(table, 3, "Lamp", found, at), kErrInvalidParameter);
}

TEST(LightRoutines, SampleOffsetsAndSineWeights)
{
    // Exact comparison works here because halves and quarters have exact binary forms.
    EXPECT_EQ(SampleOffsetU(4), 0.5);
    EXPECT_EQ(SampleOffsetV(4), 0.5);
    EXPECT_EQ(SampleOffsetU(0), 0.5);
    EXPECT_EQ(SampleOffsetV(0), 0.0);
    EXPECT_EQ(SampleOffsetU(23), 1.0);
    EXPECT_EQ(SampleOffsetV(23), 0.75);
    EXPECT_EQ(SampleOffsetU(10), 1.0);
    EXPECT_EQ(SampleOffsetV(10), 0.0);

    const double h = M_PI / 2;
    // The values fit a factor of (1 - sin a) / 2 per angle, multiplied over one more angle than
    // the last argument says: -h gives 1, 0 gives 0.5 and h gives 0. So (-h, -h, 0) with 2 is 1 *
    // 1 * 0.5 = 0.5.
    EXPECT_DOUBLE_EQ(SineFalloffWeight(-h, 0, 0, 0), 1.0);
    EXPECT_NEAR(SineFalloffWeight(h, 0, 0, 0), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(SineFalloffWeight(-h, 0, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(SineFalloffWeight(-h, -h, 0, 2), 0.5);
    // With 3 as the last argument the weight is 0, although each angle alone would give 1.
    EXPECT_EQ(SineFalloffWeight(-h, -h, -h, 3), 0.0);
}

TEST_F(LightRoutinesTest, CountedReferencesDeleteTheirObjectWithTheLast)
{
    // Left to the counting, with no smart pointer, since the second release deletes it. After that
    // only the slot may be looked at.
    auto* gradient = new C3dGradient;
    gradient->Reference();
    gradient->Reference();
    C3dGradient* slot = gradient;
    EXPECT_FALSE(ReleaseCountedRef(slot));
    EXPECT_EQ(slot, gradient);
    EXPECT_TRUE(ReleaseCountedRef(slot));
    EXPECT_EQ(slot, nullptr);
    // Releasing an empty slot is allowed and reports that nothing was deleted.
    EXPECT_FALSE(ReleaseCountedRef(slot));
}

TEST_F(LightRoutinesTest, WorldPlacementIsInDisplayUnitsAndDegreesAndLeavesTheObject)
{
    C3dSphereLight light;
    STransformComponents parts;
    ResetTransformComponents(parts);
    parts.Position.position = C3dVector(1.5, 2.0, -3.0);
    parts.Rotation.SetAxisRotation(1, M_PI / 2);
    C34Matrix m;
    light.SetFrameMatrix(BuildTransformMatrix(m, parts));
    // A copy, not a reference, so it keeps the matrix as it was before the call for the bytewise
    // comparison at the end.
    const C34Matrix before = light.GetTransform().mainMatrix;
    C3dVector position, angles;
    ASSERT_EQ(GetWorldPlacement(light, position, angles), 0);
    // One scene unit is 10.24 display units: 1.5 * 10.24 = 15.36, and -3 * 10.24 = -30.72.
    EXPECT_NEAR(position.x, 15.36, 1e-9);
    EXPECT_NEAR(position.y, 20.48, 1e-9);
    EXPECT_NEAR(position.z, -30.72, 1e-9);
    // Only the size of the angle is checked, so the rotation's sign convention is not pinned here.
    EXPECT_NEAR(std::fabs(angles.y), 90.0, 1e-6);
    EXPECT_NEAR(angles.x, 0.0, 1e-6);
    EXPECT_NEAR(angles.z, 0.0, 1e-6);
    const C34Matrix& after = light.GetTransform().mainMatrix;
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(LightRoutines, AViewsPreviewSettingsReachTheKernelsRenderStyle)
{
    SViewPreviewSettings view;
    view.staticDetail = 2;
    view.selectDetail = 4;
    view.motionDetail = 8;
    // Colours are read as 0xRRGGBB: FF is red 1, 80 is green 128 / 255 and 00 is blue 0. The value
    // holds no alpha, yet the background below must come out opaque.
    view.wireColour = 0xFF8000;
    view.backgroundColour = 0x0000FF;
    view.groundClip = 1;
    ApplyPreviewRenderStyle(view, true);
    // Refers into the context, so the second apply shows through it and the context may be
    // released only after the last check.
    const CGarnetRenderStyle& style = CGarnetContext::Context()->GetRenderStyle();
    EXPECT_EQ(style.StaticDetail(), 2u);
    EXPECT_EQ(style.SelectDetail(), 4u);
    EXPECT_EQ(style.MotionDetail(), 8u);
    EXPECT_FLOAT_EQ(style.GetWireColor().r, 1.0f);
    EXPECT_NEAR(style.GetWireColor().g, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(style.GetWireColor().b, 0.0f);
    EXPECT_FLOAT_EQ(style.GetBackGroundColor().b, 1.0f);
    EXPECT_FLOAT_EQ(style.GetBackGroundColor().a, 1.0f);
    EXPECT_EQ(style.GetGroundClip(), 1);
    EXPECT_EQ(style.Tracking(), 1);
    ApplyPreviewRenderStyle(view, false);
    EXPECT_EQ(style.Tracking(), 0);
    CGarnetContext::Release();
}

TEST(LightRoutines, ADestinationRectangleIsStoredLeftTopRightBottom)
{
    SDrawDestination destination;
    // A negative left edge must survive as a signed value, and setting the rectangle must not
    // touch the image.
    SetDestinationRect(destination, -4, 7, 640, 480);
    const int32_t expected[4] = {-4, 7, 640, 480};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(destination.rect[i], expected[i]);
    EXPECT_EQ(destination.image, nullptr);
}

namespace {

class LightRoutinesWindowImageTest : public ResEnvTest {};

} // namespace

// A window's image comes from its own resource file and stays in memory after the file closes;
// a missing resource answers its error and leaves no image (the old one is gone either way).
TEST_F(LightRoutinesWindowImageTest, TheWindowImageOutlivesItsFileAndAMissingOneLeavesNone)
{
    {
        // The inner scope closes the file before it is opened again for reading.
        auto env = Open("window.res");
        CImParms own;
        CImage image(CImCreation(Scratch(), 3, 2), own);
        ASSERT_TRUE(image.SetIVs(0xFF112233u));
        const CImParms parms(false, CImResRef(1200, false), CSmRef(), &CImage::StorageP, nullptr,
                             CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), &image, parms, true), kNoErr);
    }
    CImage* cached = nullptr;
    {
        auto env = Open("window.res", CFile::kPermRead);
        ASSERT_EQ(LoadWindowImage(cached, env.get(), 1200), kNoErr);
    }
    ASSERT_NE(cached, nullptr);
    ASSERT_EQ(cached->UnitsPerRow(), 3u);
    ASSERT_EQ(cached->TotalRows(), 2u);
    {
        CImNavigator nav(cached);  // let go before the image is replaced
        // Column 2, row 1 is the last pixel of the 3 by 2 image, so the data must be there to its
        // end.
        EXPECT_EQ(nav.AtAbs(2, 1)->Get(), 0xFF112233u);
    }

    auto env = Open("window.res", CFile::kPermRead);
    // Passes the image still held from the first load; the failing call lets go of it and clears
    // the pointer, so the test does not delete it.
    EXPECT_NE(LoadWindowImage(cached, env.get(), 1201), kNoErr);
    EXPECT_EQ(cached, nullptr);
    // A null environment is answered with an error too.
    EXPECT_NE(LoadWindowImage(cached, nullptr, 1200), kNoErr);
}
