// The sky lab's pages built from the compiled editskyfog.dat: every control of the value table
// and every element the pages look up is there, at its page's depth; the refreshes and sphere
// drawings work on the real elements; a picture of each page is kept in QUARN_SHOT_DIR.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSpheres.h"
#include "quarn/skyui/SkyLabSunMoon.h"
#include "quarn/skyui/SkyLabValueEntry.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"
#include "tools/uires/UiArt.h"
#include "ui/tests/UiDataFixture.h"

namespace {

// Elements looked up by name in addition to the rows of kSkyLabControls. The lookup test runs
// through this list, so a name added here must exist in the window data or that test fails.
const char* const kSkyLabWindowNames[] = {
    // Page 1.
    "celestial check", "random check", "custom check", "stars check", "comets check", "visible check",
    "illusion check", "rings check", "secondary rings check", "phase check", "moon image check", "shadow check",
    "soft shadow check", "stars item", "comets item", "visible item", "illusion item", "ring item",
    "celestial control", "celestial option", "moon phase control",
    // Page 2.
    "cloud check stratus", "cloud check cumulus", "cloud preview stratus", "cloud preview cumulus",
    "cloud check shadows s", "cloud check shadows c", "cloud check link s", "cloud check link c",
    "cloud check fixed s", "cloud check fixed c", "cloud check sphere s", "cloud check sphere c",
    "cloud dir active s", "cloud dir active c", "cloud dir scrubber s", "cloud dir scrubber c",
    "cloud s plus complexity", "cloud s minus complexity", "cloud c plus complexity", "cloud c minus complexity",
    "cloud s plus turbulence", "cloud s minus turbulence", "cloud c plus turbulence", "cloud c minus turbulence",
    "cloud color 0 stratus", "cloud color 1 stratus", "cloud color 2 stratus", "cloud color 0 cumulus",
    "cloud color 1 cumulus", "cloud color 2 cumulus",
    // Page 3.
    "atmos check rainbows", "atmos check secondary", "atmos check vol", "atmos check blend", "atmos check blend fog",
    "atmos check blend haze", "atmos check fog", "atmos check haze", "atmos check pers", "atmos item rainbows",
    "atmos item vol", "atmos item blend", "atmos item fog", "atmos item haze", "atmos color fog", "atmos color haze",
    "atmos slider pers r", "atmos slider pers g", "atmos slider pers b",
    // Page 4 and the window.
    "Hdri control", "HDRI blend mode", "HDRI intensity mode", "HDRI effect mode", "HDRI name text",
    "sun light control", "sun / moon", "tab 1", "tab 2", "tab 3", "tab 4",
    // The preview, its buttons, the sun checks and the time-controls strip.
    "sky preview", "sky preview options", "sky preview presets", "disable check", "link to view check",
    "time controls", "ok", "cancel", "add key", "del key", "next", "prev",
    "moon editor", "exclude objects combo", "HDRI open hilite", "HDRI use sky hilite", "HDRI export image hilite",
};

// Takes the moon pictures from the image list in the window data. The list is borrowed: the
// fixture's moons_ owns it, and TearDown clears the pointer before freeing it. An index past the
// end gives null; with two entries, 0 and 1 are pictures and 2 is null.
class CWindowSkyLab : public CTestSkyLab {
public:
    CIxImage* list = nullptr;
    CImage* MoonPicture(uint32_t n) const override { return list && n < list->Entries() ? list->Image(n) : nullptr; }
};

// Builds the real window afresh for each test and ties a lab to it, so that lookups by name, the
// refreshes and the sphere drawings all work on the same element tree.
class SkyLabWindow : public HostTest {
protected:
    // The order matters: the resource environment must be open before the window and the moon
    // pictures are built from it, and lab_.root must be set before the loop can find elements. A
    // failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still runs,
    // so it has to cope with members that were never filled.
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
        env_ = OpenData("editskyfog");
        ASSERT_TRUE(env_->IsValid());
        window_ = BuildWindow(*env_, "edit skyfog");
        ASSERT_TRUE(window_);
        moons_ = std::make_unique<CIxImage>(*env_, "moon image", 0);
        lab_.list = moons_.get();
        lab_.root = window_->HoElement();
        for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
            const SSkyLabControl& row = kSkyLabControls[i];
            CElement* element = lab_.Find(row.name);
            // Each row's element carries its index in user data 0 and the lab's address in user
            // data 2. The address is converted to CSkyLab* before it becomes an integer, because
            // only then is it right to turn the integer back into a CSkyLab*, wherever that base
            // lies within the derived object.
            ASSERT_NE(element, nullptr) << row.name;
            (void)element->SetUserData0(row.index);
            (void)element->SetUserData2(reinterpret_cast<intptr_t>(static_cast<CSkyLab*>(&lab_)));
            // Lists are chosen by page and filled by index, not by row order. A row with page 2
            // and index 12 goes to controls[1][12]; if that list holds fewer than 13 entries it
            // grows to 13, and slots not yet reached stay null until their own rows come.
            auto& list = lab_.controls[size_t(row.page - 1)];
            if (list.size() <= size_t(row.index))
                list.resize(size_t(row.index) + 1);
            list[size_t(row.index)] = element;
        }
    }
    void TearDown() override
    {
        // The lab's borrowed pointers go first, since their targets are freed next. The pictures
        // and the window are released before the environment they were built from, and all of them
        // before the host is taken down.
        lab_.root = nullptr;
        lab_.list = nullptr;
        moons_.reset();
        window_.reset();
        env_.reset();
        HostTest::TearDown();
    }
    // The lab's settings for the pictures: a low sun in the south-east, a night sky, a half moon.
    void FillSettings()
    {
        SSkySettings& s = lab_.edited;
        // The vector is close to unit length (0.36 + 0.09 + 0.5476 = 0.9976). Its positive y puts
        // the sun above the horizon for the indicator, and x and z give the azimuth that the page
        // test expects.
        s.sunDirection[0] = 0.6, s.sunDirection[1] = 0.3, s.sunDirection[2] = -0.74;
        s.sunColor = CImVector(0xFFE0A040u);
        s.starOrientation[0] = 0.3, s.starOrientation[1] = 0.9, s.starOrientation[2] = 0.3;
        s.hdriDirection[0] = -0.5, s.hdriDirection[1] = 0.7, s.hdriDirection[2] = 0.5;
        // The page test relies on several of these values: the star count appears as slider text,
        // stars on and secondary rings off decide two checks, and comets off greys the comet
        // slider. Change them together with its expectations.
        s.starsOn = 1, s.starIntensity = 60, s.starCount = 4000;
        s.cometsOn = 0, s.cometIntensity = 30, s.cometCount = 10;
        s.moonPhaseOn = 1, s.earthShine = 20, s.phaseHardness = 40;
        s.sunDisc = 50, s.sunGlow = 35, s.illusionOn = 1, s.illusionBase = 20, s.illusionMaximum = 60;
        s.ringsOn = 1, s.secondaryRingsOn = 0, s.ringIntensity = 40, s.ringWidth = 25;
        s.skyShadows = 1, s.softShadows = 1, s.shadow = 70, s.shadowSoftness = 15;
        s.sunDiffuse = 100, s.sunSpecular = -20;
        s.upperLayerOn = 1, s.lowerLayerOn = 0, s.windDirection = 135, s.lowerWindDirection = 300;
        s.windSpeed = 30, s.windTurbulence = 10, s.upperCover = 55, s.upperCloudHeight = 70;
        s.upperFrequency = 120, s.upperAmplitude = -80, s.upperLayerShadows = 1;
        s.fogOn = 1, s.fogDensity = 25, s.fogThickness = 40, s.fogHeight = 10;
        s.hazeOn = 0, s.rainbows = 1, s.secondaryRainbow = 1, s.rainbowRadius = 42, s.rainbowOpacity = 60;
        s.volumetricOn = 1, s.airDensity = 30, s.scatteringQuality = 12, s.perspectiveOn = 1;
        s.perspective[0] = 40, s.perspective[1] = 55, s.perspective[2] = 90;
        s.hdriQuality = 52, s.hdriSaturation = 100, s.hdriIntensity = 50, s.hdriSpecularity = 400;
        s.hdriRadius = 51, s.hdriPhongExponent = 10, s.hdriFlags[1] = 1;
        s.upperCloudTexture.outputColour.colors[0] = CImVector(0xFFFFFFFFu);
        s.upperCloudTexture.outputColour.colors[1] = CImVector(0xFFB0B8C8u);
        s.upperCloudTexture.outputColour.colors[2] = CImVector(0xFF506070u);
        lab_.celestialOn = 1;
        lab_.moonPhaseDirection[0] = 0.7, lab_.moonPhaseDirection[1] = 0.0, lab_.moonPhaseDirection[2] = 0.714;
    }
    // Brings every page up to date from lab_.edited. The spheres are initialised first and drawn
    // last, once the settings have been shown. A failed ASSERT leaves only this function: the
    // calling test carries on with the failure recorded.
    void RefreshAll()
    {
        for (ESkyLabSphere w : {kSkyLabSunSphere, kSkyLabCelestialSphere, kSkyLabHdriSphere, kSkyLabMoonPhaseSphere})
            ASSERT_EQ(SkyLabInitSphere(lab_, w), kNoErr) << SkyLabSphereElementName(w);
        for (int32_t page = 1; page <= kSkyLabPageCount; ++page) {
            // The page is set before its refreshes because SkyLabFindControl looks a name up among
            // the current page's controls.
            lab_.page = page;
            if (page == 1) {
                SkyLabRefreshCelestial(lab_, false);
                SkyLabRefreshMoonPhase(lab_, false);
                SkyLabRefreshShadow(lab_, false);
                SkyLabRefreshVisible(lab_, false);
                // Entries 12 to 15 are set one by one: the lookup by name hands back the element
                // and its stored value, and that value is then written to the slider.
                for (int32_t i = 12; i < 16; ++i) {
                    CElement* c = nullptr;
                    float v = 0;
                    ASSERT_EQ(SkyLabFindControl(lab_, lab_.controls[0][size_t(i)]->Name(), c, v), kNoErr);
                    SkyLabSetSliderValue(c, v, false);
                }
            } else if (page == 2) {
                SkyLabRefreshClouds(lab_, false);
                // Both calls pass the upper layer's texture, the only one FillSettings colours, so
                // the two sets of swatches get the same three colours.
                SkyLabShowCloudColors(lab_, 0, lab_.edited.upperCloudTexture);
                SkyLabShowCloudColors(lab_, 1, lab_.edited.upperCloudTexture);
            } else if (page == 3) {
                SkyLabSetCheckImage(lab_.Find("atmos check blend"), 1, false);
                SkyLabRefreshFog(lab_, false);
                SkyLabRefreshHaze(lab_, false);
                SkyLabRefreshRainbows(lab_, false);
                SkyLabRefreshVolumetric(lab_, false);
                SkyLabRefreshBlend(lab_, false);
                SkyLabRefreshPerspective(lab_, false);
            } else {
                // The stored values: the quality and radius sliders show their own forms.
                for (int32_t i = 0; i < 11; ++i)
                    SkyLabSetSliderValue(lab_.controls[3][size_t(i)],
                                         *static_cast<float*>(SkyLabControlValue(lab_, *SkyLabControlRow(4, i))), false);
                SkyLabShowHdriAngles(lab_, true, false);
                // The checks as the window shows them for an HDRI in use with a linear falloff.
                for (const char* check : {"HDRI check background image", "HDRI check tone map",
                                          "HDRI check compat specularity", "HDRI check specular map",
                                          "HDRI check light from inside", "HDRI check none", "HDRI check squared",
                                          "HDRI check include", "HDRI check sky dome"})
                    SkyLabSetCheckImage(lab_.Find(check), 0, false);
                // The z position is set before the text is written, because the text is taken from
                // shownHdri rather than from the 15 passed here.
                SkyLabSetHdriZ(lab_, 15);
                SkyLabSetValueText(dynamic_cast<CTxElement*>(lab_.Find("HDRI z position text")), lab_.shownHdri[2], false);
            }
        }
        SkyLabShowSunAngles(lab_, true, false);
        // The y component is the height, so 0.3 > 0 passes true; a sun exactly on the horizon
        // would pass false.
        SkyLabSetSunIndicator(lab_, lab_.edited.sunDirection[1] > 0, false);
        for (ESkyLabSphere w : {kSkyLabSunSphere, kSkyLabCelestialSphere, kSkyLabHdriSphere, kSkyLabMoonPhaseSphere})
            ASSERT_EQ(SkyLabDrawSphere(lab_, w, false), kNoErr) << SkyLabSphereElementName(w);
    }
    // The window drawn with page p showing.
    std::unique_ptr<CImage> Picture(int32_t p)
    {
        // Exactly one tab container is left showing, and it stays so after the call. A later
        // picture needs no clean-up because the loop sets all the containers again.
        for (int32_t n = 1; n <= kSkyLabPageCount; ++n) {
            CElement* container = lab_.Find(("tab " + std::to_string(n) + " container").c_str());
            (void)(n == p ? container->Show(true) : container->Hide(true));
        }
        // The image takes the size of the window's element: right minus left wide, bottom minus
        // top high.
        const CiRect r = window_->HoElement()->Location();
        CImParms parms;
        auto image = std::make_unique<CImage>(
            CImCreation(appl_->SpoolEnv(), uint32_t(r.right - r.left), uint32_t(r.bottom - r.top)), parms);
        (void)image->SetIVs(0xFF000000u);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. The image is handed back even if drawing failed.
        EXPECT_EQ(window_->RasterizeOnto(image.get()), kNoErr);
        return image;
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the
    // window and the pictures made from it even without TearDown.
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CHoCanvas> window_;
    std::unique_ptr<CIxImage> moons_;
    CWindowSkyLab lab_;
};

} // namespace

TEST_F(SkyLabWindow, EveryControlAndElementThePagesLookUpIsThere)
{
    CElement* root = window_->HoElement();
    for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
        const SSkyLabControl& row = kSkyLabControls[i];
        const std::string name = row.name;
        // The two angle texts hang directly under the window's root, while other controls sit in
        // their page's container. A page 2 slider is thus sought as "tab 2 container|cloud cover
        // slider s", which proves its place in the tree and not just that the name exists.
        const bool shared = name == "azimuth text" || name == "altitude text";
        const std::string path = shared ? name : "tab " + std::to_string(row.page) + " container|" + name;
        CElement* found = nullptr;
        EXPECT_EQ(root->FindByPathName(path.c_str(), found), kNoErr) << path;
        // Names with "slider" but without "text" must have the full set of slider parts. "cloud
        // cover slider s" is examined, "altitude text" is not. The value pop-up depends on one of
        // them, since it opens on "slider text".
        if (name.find("slider") != std::string::npos && name.find("text") == std::string::npos) {
            for (const char* part : {"slider bar", "slider text", "slider bar back"}) {
                CElement* piece = nullptr;
                EXPECT_EQ(found->FindByPathName(part, piece), kNoErr) << path << "|" << part;
            }
        }
    }
    for (const char* name : kSkyLabWindowNames)
        EXPECT_NE(lab_.Find(name), nullptr) << name;
    // The count is exact, so adding a moon picture to the data means changing it here.
    EXPECT_EQ(moons_->Entries(), 2u);
    CElement* preview = lab_.Find("cloud preview stratus");
    CElement* cover = nullptr;
    EXPECT_EQ(preview->FindByPathName("cover", cover), kNoErr);
}

TEST_F(SkyLabWindow, ThePagesShowTheEditedSettings)
{
    FillSettings();
    RefreshAll();
    // The sliders show their values, greyed where their group is off.
    lab_.page = 1;
    CElement* c = nullptr;
    float v = 0;
    // The lookup gives back the element in c and its value in v; only the element is used here,
    // first for whether it is active and then for its text.
    ASSERT_EQ(SkyLabFindControl(lab_, "comets i slider", c, v), kNoErr);
    EXPECT_FALSE(c->Active()) << "comets are off";
    ASSERT_EQ(SkyLabFindControl(lab_, "stars a slider", c, v), kNoErr);
    EXPECT_TRUE(c->Active());
    CElement* text = nullptr;
    ASSERT_EQ(c->FindByPathName("slider text", text), kNoErr);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(text)->TxString(), "4000");
    // The azimuth runs from +z towards +x: atan2(0.6, -0.74) is about 140.96 degrees, shown
    // rounded as 141.
    EXPECT_STREQ(dynamic_cast<CTxElement*>(lab_.Find("azimuth text"))->TxString(), "141");
    EXPECT_TRUE(SkyLabIsCheckOn(lab_.Find("stars check")));
    EXPECT_FALSE(SkyLabIsCheckOn(lab_.Find("secondary rings check")));

    const std::unique_ptr<CImage> page1 = Picture(1);
    // The sun globe is drawn: the middle of its element is no longer the clear picture it had.
    CElement* sun = lab_.Find("sun light control");
    // The element's own rectangle is translated so that its middle can be used as a pixel position
    // in the page picture. Page 1 has to be the page drawn.
    const CiRect at = sun->Translate(sun->LocalLocation(), nullptr);
    CImNavigator pixels(page1.get());
    const uint32_t middle = pixels.AtAbs((at.left + at.right) / 2, (at.top + at.bottom) / 2)->Get();
    // The mask drops the alpha byte, so a pixel that differs from the clear picture in alpha alone
    // does not count as drawn.
    EXPECT_NE(middle & 0xFFFFFFu, 0x2B2D31u);

    // All the checks above have run by now. Without the variable the test ends here and passes or
    // fails on them; the pictures are an extra.
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    if (!dir)
        return;
    for (int32_t p = 1; p <= kSkyLabPageCount; ++p) {
        const std::unique_ptr<CImage> image = Picture(p);
        uires::SPixels shot;
        shot.width = image->UnitsPerRow();
        shot.height = image->TotalRows();
        CImNavigator nav(image.get());
        // Pixels are appended row by row, so (x, y) ends up at y * width + x: in a picture 100
        // wide, (2, 1) is entry 102. Swapping the loops would scramble the file.
        for (uint32_t y = 0; y < shot.height; ++y)
            for (uint32_t x = 0; x < shot.width; ++x)
                shot.argb.push_back(nav.AtAbs(int32_t(x), int32_t(y))->Get());
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/skylab-page" + std::to_string(p) + ".png", shot));
    }
}
