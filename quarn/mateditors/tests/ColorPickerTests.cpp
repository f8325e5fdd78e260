// The colour picker dialog on its compiled layout: the colour models' components, the bars and
// their markers, the colour box's two halves, and what OK and Cancel tell the swatch.

#include "quarn/mateditors/ColorPicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "ui/tests/HeadlessMonitor.h"

namespace {

// Reads one pixel as 0xAARRGGBB. The active area is reset first so that the coordinates are not
// limited by an area set earlier; the reset stays in force afterwards. An image that cannot be
// navigated reads as 0, the same as a fully transparent black pixel.
uint32_t ColorPickerPixel(CImage* image, int32_t x, int32_t y)
{
    image->ResetActiveArea();
    CImNavigator at(image, nullptr, false, false);
    return at.IsValid() ? at.AtAbs(x, y)->Get() : 0;
}

// A swatch of another dialog: an image element whose notifications are recorded.
class CColorPickerTestSwatch : public CImElement {
public:
    using CImElement::CImElement;
    int32_t Notification(const CCFEntryParms& message, CElement* source) override
    {
        // The message is copied, so a test can look at it after the sender's own object is gone.
        // Anything that is not a UI message is answered as handled without being recorded.
        if (const auto* m = dynamic_cast<const CUIMessage*>(&message))
            heard.push_back(*m);
        (void)source;
        return kStatusHandled;
    }
    std::vector<CUIMessage> heard;
};

// Sets up a picker on its real layout together with a swatch to report to. If an ASSERT in SetUp
// fails, GoogleTest skips the test body but still runs TearDown, which copes with members that are
// still null.
class ColorPickerDialog : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // The flag returned here must reach EndHeadlessMonitor in TearDown, so it is kept in a
        // member.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/colorpicker.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        // The picker gets raw pointers to the function and the resource environment, so both must
        // be made before it and outlive it.
        picker_ = std::make_unique<CColorPicker>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(picker_->IsValid());
        ASSERT_EQ(picker_->Setup(), kNoErr);
        swatch_ = std::make_unique<CColorPickerTestSwatch>(CElemCreate(CiRect(0, 0, 10, 20), true, true, false, "trunk swatch"));
        CImCreation creation(CUIHostCanvas::SpoolEnv(), 20, 10);
        CImParms parms;
        swatchImage_ = std::make_unique<CImage>(creation, parms);
        // A half transparent swatch: its shape is its alpha.
        ASSERT_TRUE(swatchImage_->SetIVs(0x80102030u));
        // The fixture goes on owning the image through swatchImage_, while the swatch only gets
        // its raw pointer.
        ASSERT_EQ(swatch_->SetImage(swatchImage_.get(), true, false, false, false, false), kNoErr);
    }
    void TearDown() override
    {
        // Users go before what they use: the swatch before its image, the picker before its
        // function and environment. The explicit resets matter, because members are destroyed in
        // reverse order of declaration, which would free swatchImage_ ahead of swatch_.
        swatch_.reset();
        swatchImage_.reset();
        picker_.reset();
        function_.reset();
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    // Hands the picker a message as if it came from the named element of its layout, with no real
    // mouse or key event. par2 carries the value: a typed number, a bar position or a colour,
    // depending on the element.
    int32_t Send(CUIMessage::EUIMsgType kind, const char* name, int32_t par2 = 0, const char* cls = "")
    {
        CUIMessage m(kind, name, cls, CColorPicker::kLayout, CUIMessage::kMsgLocal);
        m.SetPar2(par2);
        return picker_->DispatchUIMessage(&m);
    }

    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CColorPicker> picker_;
    std::unique_ptr<CColorPickerTestSwatch> swatch_;
    std::unique_ptr<CImage> swatchImage_;
    bool stubMonitor_ = true;
};

} // namespace

TEST(ColorPickerModels, ComponentsOfAColourInEachModelAndBack)
{
    struct SCase {
        uint32_t colour;
        int32_t model;
        int32_t components[3];
    };
    // Components run from 0 to 255 in each model, so 120 degrees of hue is 120 / 360 * 255 = 85.
    // CMY is the complement: 0x102030 gives 255 - 16 = 239, 255 - 32 = 223 and 255 - 48 = 207. HLS
    // keeps lightness in the middle, and pure red has (255 + 0) / 2 = 127, rounded down. Greys
    // have no hue and expect 0.
    const SCase cases[] = {
        {0xFF0000, CColorPicker::kRGB, {255, 0, 0}},
        {0xFF0000, CColorPicker::kHSV, {0, 255, 255}},
        {0x00FF00, CColorPicker::kHSV, {85, 255, 255}},  // 120 degrees
        {0x0000FF, CColorPicker::kHSV, {170, 255, 255}}, // 240 degrees
        {0x808080, CColorPicker::kHSV, {0, 0, 128}},
        {0x000000, CColorPicker::kHSV, {0, 0, 0}},
        {0xFFFFFF, CColorPicker::kCMY, {0, 0, 0}},
        {0x102030, CColorPicker::kCMY, {239, 223, 207}},
        {0x000000, CColorPicker::kHLS, {0, 0, 0}},
        {0x808080, CColorPicker::kHLS, {0, 128, 0}},
        {0xFF0000, CColorPicker::kHLS, {0, 127, 255}},
        {0x0000FF, CColorPicker::kHLS, {170, 127, 255}},
    };
    for (const SCase& c : cases) {
        // Starting from -1, which no case expects, makes a component that was never written fail
        // the comparison.
        int32_t out[3] = {-1, -1, -1};
        CColorPicker::ComponentsOf(c.colour, c.model, out);
        EXPECT_EQ(out[0], c.components[0]) << std::hex << c.colour << " model " << c.model;
        EXPECT_EQ(out[1], c.components[1]) << std::hex << c.colour << " model " << c.model;
        EXPECT_EQ(out[2], c.components[2]) << std::hex << c.colour << " model " << c.model;
    }
    // Back to the colour: exact for RGB and CMY, to within the components' steps for the others;
    // the top of the hue range comes back as red.
    for (uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x102030u, 0x808080u, 0xFFFFFFu, 0x000000u}) {
        for (int32_t model = 0; model < 4; ++model) {
            int32_t k[3];
            CColorPicker::ComponentsOf(colour, model, k);
            const uint32_t back = CColorPicker::ColourOf(k, model);
            // Hue squeezes six colour ramps of 255 levels into 255 steps, so one step moves a
            // channel of a saturated colour by about 6, and rounding to the nearest step can cost
            // about 3.
            const int tolerance = model == CColorPicker::kRGB || model == CColorPicker::kCMY ? 0 : 3;
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int(back >> shift & 0xFF), int(colour >> shift & 0xFF), tolerance)
                    << std::hex << colour << " model " << model;
        }
    }
    // Hue 255 stands for the full 360 degrees, so 0 and 255 name the same red.
    const int32_t topHue[3] = {255, 255, 255};
    EXPECT_EQ(CColorPicker::ColourOf(topHue, CColorPicker::kHSV), 0xFF0000u);
}

TEST_F(ColorPickerDialog, SetUpBindsTheLayoutAndMakesTheImages)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(picker_->Field(i), nullptr) << i;
        // The field's user data holds its layout element, and the name proves that field i belongs
        // to bar i rather than to a neighbour.
        EXPECT_STREQ(static_cast<CElement*>(picker_->Field(i)->UserData())->Name(),
                     ("bar text " + std::to_string(i)).c_str());
        ASSERT_NE(picker_->BarImage(i), nullptr) << i;
        // With 256 columns the column number is the component value, which the tests below rely on
        // when they read column 128 or 255.
        EXPECT_EQ(picker_->BarImage(i)->UnitsPerRow(), 256u) << "a pixel for each value";
    }
    EXPECT_EQ(picker_->FocusField(), static_cast<CElement*>(picker_->Field(0)->UserData()));
    ASSERT_NE(picker_->HueStrip(), nullptr);
    ASSERT_NE(picker_->HueStrip()->Image(), nullptr);
    EXPECT_EQ(picker_->HueStrip()->Image()->UnitsPerRow(), 150u);
    EXPECT_FALSE(picker_->HueStrip()->Visible());
    ASSERT_NE(picker_->MarkerImage(), nullptr);
    EXPECT_EQ(picker_->MarkerImage()->UnitsPerRow(), 10u);
    EXPECT_EQ(picker_->MarkerImage()->TotalRows(), 19u);
    // The top byte is the alpha: column 0 must be fully transparent, while column 3 must be opaque
    // black.
    EXPECT_EQ(ColorPickerPixel(picker_->MarkerImage(), 0, 0) >> 24, 0u) << "soft edges";
    EXPECT_EQ(ColorPickerPixel(picker_->MarkerImage(), 3, 0), 0xFF000000u) << "opaque black in the middle";
}

// The bars run through the component with the other two fixed; the marker darkens the bar where
// the component stands and nowhere else.
TEST_F(ColorPickerDialog, TheBarsRampEachComponentAndTheMarkersStandAtTheComponents)
{
    picker_->OpenWithColor(swatch_.get(), 0x102030u, C2iVector(3, 4));
    CImage* red = picker_->BarImage(0);
    // Column 255 replaces red with 0xFF and keeps green 0x20 and blue 0x30. The columns read here
    // lie away from the markers, which would darken them.
    EXPECT_EQ(ColorPickerPixel(red, 255, 0), 0xFFFF2030u) << "the red bar ends at full red";
    EXPECT_EQ(ColorPickerPixel(red, 128, 0), 0xFF802030u);
    EXPECT_EQ(ColorPickerPixel(picker_->BarImage(2), 0, 0), 0xFF102000u);
    // Red 16: the marker's opaque columns at 16 - 2 + 1 .. 16 - 2 + 5.
    EXPECT_EQ(ColorPickerPixel(red, 16, 0) & 0xFFFFFFu, 0u);
    // The marker is 10 pixels wide and starts at 16 - 2 = 14, so it ends at column 23. Column 30
    // shows the plain ramp again, with red 30 = 0x1E.
    EXPECT_EQ(ColorPickerPixel(red, 30, 0), 0xFF1E2030u) << "beyond the marker the ramp";

    ASSERT_EQ(Send(CUIMessage::kUIMsgNotify, "hsv button"), kStatusHandled);
    EXPECT_EQ(picker_->Model(), CColorPicker::kHSV);
    EXPECT_EQ(picker_->Colour(), 0x102030u) << "switching the model keeps the colour";
    // The value in HSV is the largest channel, here blue with 0x30 = 48.
    EXPECT_STREQ(picker_->Field(2)->GetText(), "48") << "value 0x30";
    CImage* hue = picker_->BarImage(0);
    // The colour itself has a value of only 48, so pure red here means that the hue bar is drawn
    // at full saturation and value, not at the colour's own.
    EXPECT_EQ(ColorPickerPixel(hue, 0, 0), 0xFFFF0000u) << "the hue circle starts at red";
    // Column 128 is 128 / 255 * 360 = 180.7 degrees, just past cyan, so green is slightly below
    // full. The mask leaves green out of the comparison.
    EXPECT_EQ(ColorPickerPixel(hue, 128, 10) & 0xFFFF00FFu, 0xFF0000FFu) << "cyan half way";
    EXPECT_EQ(ColorPickerPixel(hue, 255, 10), 0xFFFF0000u) << "the hue circle ends at red";
    EXPECT_EQ(ColorPickerPixel(picker_->BarImage(2), 0, 0), 0xFF000000u) << "value from black";
}

// A typed value beyond 0..255 is held at the bound and the field shows it; a bar drag sets the
// component and its field; the colour box's left half keeps the opening colour whatever the
// right half shows.
TEST_F(ColorPickerDialog, TypedAndDraggedComponentsSetTheColourAndTheBoxKeepsTheOpeningColour)
{
    picker_->OpenWithColor(swatch_.get(), 0x102030u, C2iVector(3, 4));
    // The cases build on each other and must stay in this order: red 300 is held at 255 and gives
    // 0xFF2030, green -5 becomes 0 and gives 0xFF0030, then blue 64 = 0x40 gives 0xFF0040.
    struct SCase {
        const char* field;
        int32_t typed;
        const char* shown;
        uint32_t colour;
    } cases[] = {
        {"bar text 0", 300, "255", 0xFF2030u},
        {"bar text 1", -5, "0", 0xFF0030u},
        {"bar text 2", 64, "64", 0xFF0040u},
    };
    for (const SCase& c : cases) {
        // The digit at index 9 of "bar text N" is the number of the field.
        const int i = c.field[9] - '0';
        (void)picker_->Field(i)->SetInt(c.typed);
        // The field already shows the raw number and the message carries it too, as after real
        // typing, so the picker has to write the held value back into the field.
        ASSERT_EQ(Send(CUIMessage::kUIMsgNotify, c.field, c.typed, "text edit"), kStatusHandled);
        EXPECT_EQ(picker_->Component(i), c.typed < 0 ? 0 : (c.typed > 255 ? 255 : c.typed)) << c.field;
        EXPECT_STREQ(picker_->Field(i)->GetText(), c.shown) << c.field;
        EXPECT_EQ(picker_->Colour(), c.colour) << c.field;
    }
    // Only green changes, to 128 = 0x80; red and blue keep what the typed cases left.
    ASSERT_EQ(Send(CUIMessage::kUIMsgTrack, "bar image 1", 128), kStatusHandled);
    EXPECT_EQ(picker_->Colour(), 0xFF8040u);
    EXPECT_STREQ(picker_->Field(1)->GetText(), "128");

    CImage* box = picker_->BoxImage();
    // The halves meet at w / 2. Columns 0 and w - 1 are the outermost of each half, and the last
    // check reads w / 2, the first column of the right half.
    const int32_t w = int32_t(box->UnitsPerRow());
    EXPECT_EQ(ColorPickerPixel(box, 0, 5), 0xFF102030u) << "left: the opening colour";
    EXPECT_EQ(ColorPickerPixel(box, w - 1, 5), 0xFFFF8040u) << "right: the new colour";
    // A colour sampled from the screen: the left half still shows the opening colour.
    ASSERT_EQ(Send(CUIMessage::kUIMsgTrack, "color box", 0x00A0B0C0), kStatusHandled);
    EXPECT_EQ(picker_->Colour(), 0xA0B0C0u);
    // Sampling replaces all three components at once, and the fields follow: 0xA0 = 160.
    EXPECT_STREQ(picker_->Field(0)->GetText(), "160");
    EXPECT_EQ(ColorPickerPixel(box, 0, 5), 0xFF102030u);
    EXPECT_EQ(ColorPickerPixel(box, w / 2, 5), 0xFFA0B0C0u);
}

// OK fills the swatch and tells it once (kind 4, the colour, first parameter 1, the opening
// click); Cancel tells nothing and leaves the swatch.
TEST_F(ColorPickerDialog, OkTellsTheSwatchOnceAndCancelTellsNothing)
{
    picker_->OpenWithColor(swatch_.get(), 0x102030u, C2iVector(3, 4));
    (void)Send(CUIMessage::kUIMsgTrack, "bar image 0", 200);
    // The drag before this has changed the picker's colour, so there is something for Cancel to
    // discard.
    ASSERT_EQ(Send(CUIMessage::kUIMsgNotify, "cancel"), kStatusHandled);
    EXPECT_TRUE(swatch_->heard.empty());
    EXPECT_EQ(ColorPickerPixel(swatchImage_.get(), 5, 5), 0x80102030u);

    picker_->OpenWithColor(swatch_.get(), 0x102030u, C2iVector(3, 4));
    (void)Send(CUIMessage::kUIMsgTrack, "bar image 0", 200);
    ASSERT_EQ(Send(CUIMessage::kUIMsgNotify, "ok"), kStatusHandled);
    // This has to be an ASSERT, since the next line reads heard[0], which does not exist in an
    // empty list.
    ASSERT_EQ(swatch_->heard.size(), 1u);
    // This refers into the vector, so it must not be used once another message may have been
    // recorded, because growth can move the elements.
    const CUIMessage& told = swatch_->heard[0];
    EXPECT_EQ(told.MsgType(), CUIMessage::kUIMsgTrackEnd);
    // The dragged red of 200 is 0xC8; green and blue are those of the opening colour.
    EXPECT_EQ(uint32_t(told.Par2()), 0xC82030u);
    EXPECT_EQ(told.CCFEntryParms::Par0(), 1);
    EXPECT_EQ(told.XY0(), C2iVector(3, 4));
    EXPECT_EQ(ColorPickerPixel(swatchImage_.get(), 5, 5), 0x80C82030u) << "the colour, the swatch's alpha";
    // A second OK without a new opening tells no one.
    ASSERT_EQ(Send(CUIMessage::kUIMsgNotify, "ok"), kStatusHandled);
    EXPECT_EQ(swatch_->heard.size(), 1u);
}

TEST_F(ColorPickerDialog, ASwatchClickOpensThePickerOnItsColourUnlessItIsShown)
{
    // HandleColorSwatchClick is given no picker, so the test first makes sure that the current one
    // is the fixture's.
    ASSERT_EQ(CColorPicker::Current(), picker_.get());
    // The datum's red differs from the 0x102030 in the swatch's image, so the colour that opens
    // tells which of the two was used.
    swatch_->SetUserData0(0x00FF0000);
    EXPECT_EQ(HandleColorSwatchClick(swatch_.get(), C2iVector(1, 2)), kStatusHandled);
    EXPECT_EQ(picker_->Swatch(), swatch_.get());
    EXPECT_EQ(picker_->Colour(), 0xFF0000u) << "the user datum's colour";
    EXPECT_TRUE(picker_->Visible());
    EXPECT_EQ(HandleColorSwatchClick(swatch_.get(), C2iVector(1, 2)), 0) << "already shown";
    (void)Send(CUIMessage::kUIMsgNotify, "cancel");
    // Cancel hides the picker again, which ends the state in which a swatch click is answered with
    // 0.
    EXPECT_FALSE(picker_->Visible());
}
