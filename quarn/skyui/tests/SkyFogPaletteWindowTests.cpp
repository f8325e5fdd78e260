// The sky and fog palette built from the compiled skyfogpalette.dat: every name its set-up
// looks up is there and bound; the pads, the fog pad, the mode chooser, the memory dots, the sun
// globe, the cloud pad and the menus edit the current settings and commit one undo step each;
// the controls show the settings; the moon pictures load from moonimage.dat. Under a virtual X
// server the palette is shown and photographed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/light/Lights.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "ui/tests/ElementHeartbeats.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

// Built from the test data folder compiled into the program. SetUp opens system.dat and
// skyfogpalette.dat through it.
std::string SkyFogDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// Stands in for the application around the palette. It hands out the fixture's document and writes
// down the messages sent to other windows instead of delivering them. It keeps a reference, so the
// document must outlive it; TearDown resets the host after the palette, which was given a raw
// pointer to it.
class CSkyFogTestHost : public CSkyChangeHost {
public:
    explicit CSkyFogTestHost(C3dDocument& document) : document_(document) {}
    C3dDocument* Document() override { return &document_; }
    // A message is kept as kind, element and target in one string, so a request to render reads "1
    // clear & render button / doc window".
    void DispatchUIMessage(int32_t kind, const char* element, const char* target) override
    {
        messages.push_back(std::to_string(kind) + " " + element + " / " + target);
    }
    std::string DataFolder() override { return folder; }

    std::vector<std::string> messages;
    std::string folder = QUARN_DATA_DIR;

private:
    C3dDocument& document_;
};

// A palette whose keys, pointer, beep, screen and menus are scripted: the pointer sits at
// pointer, then follows track while the button is down.
class CScriptedSkyFogPalette : public CSkyFogPaletteWindow {
public:
    using CSkyFogPaletteWindow::CSkyFogPaletteWindow;
    // Modifier keys are held for as long as they are in the set. A test that goes on to a plain
    // click has to clear it first.
    bool KeyHeld(ESkyFogKey key) const override { return keys.count(key) != 0; }
    C2iVector PointerLocation() const override { return pointer; }
    // Returning false means the button has been released, so an empty track is a click without a
    // drag. Each step also becomes the pointer's location, which keeps PointerLocation in
    // agreement with what the drag loop was told.
    bool TrackPointer(C2iVector& out) override
    {
        if (next_ >= track.size())
            return false;
        out = pointer = track[next_++];
        return true;
    }
    // Moving the pointer does not shift the scripted steps: the next TrackPointer call still
    // returns its own absolute desktop point.
    void MovePointer(const C2iVector& to) override
    {
        pointer = to;
        ++moves;
    }
    void HidePointer(bool hide) override { hidden = hide; }
    void Beep() override { ++beeps; }
    // The colour of a screen point is its x coordinate with full alpha, so a test can work out the
    // picked colour from the drag: a pointer at x = 507 gives RGB 507.
    CImVector ReadScreenPixel(const C2iVector& at) override { return CImVector(0xFF000000u | uint32_t(at.x)); }
    // Takes the place of popping the menu up. The check marks are copied before the choice is
    // returned, so they show the settings as they were when the menu opened. A choice of 0 stands
    // for a menu closed without choosing.
    bool TrackMenu(CMenu& menu, const C2iVector&, int32_t& code) override
    {
        // An index of 0 means that the code is not in this menu. Such codes are left out, so an
        // entry from an earlier menu stays in checks.
        for (int32_t c : kSkyFogMenuCodes)
            if (uint32_t n = menu.Index(c))
                checks[c] = menu.ItemChecked(n);
        for (int32_t c : kSkyModeCodes)
            if (uint32_t n = menu.Index(c))
                checks[c] = menu.ItemChecked(n);
        code = menuChoice;
        return menuChoice != 0;
    }
    // Records the message and then passes it to the real palette, so the behaviour under test is
    // unchanged. Type 5 carries a read-out text in its name; those are also kept apart, because
    // the drag tests compare the first and last of them.
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->MsgType() == 5)
            readOuts.push_back(message->IDName());
        if (message)
            names.push_back(std::to_string(message->MsgType()) + " " + message->IDName());
        return CSkyFogPaletteWindow::DispatchUIMessage(message);
    }
    // Turns a help request into one line: both texts joined by a bar, with "|rect" added when a
    // rectangle came along, or "clear" when there is no first text. The second text must not be
    // null if the first is given, since it is appended as a string.
    void SendHelp(const char* first, const char* second, const CiRect* desktop) override
    {
        help.push_back(first ? std::string(first) + "|" + second + (desktop ? "|rect" : "") : "clear");
    }
    // The steps are absolute desktop points, not distances. The read position goes back to the
    // start, so a palette can be scripted again after a drag that did not use up its track.
    void Script(const C2iVector& press, std::vector<C2iVector> steps)
    {
        pointer = press;
        track = std::move(steps);
        next_ = 0;
    }

    std::set<ESkyFogKey> keys;
    C2iVector pointer;
    std::vector<C2iVector> track;
    bool hidden = false;
    int beeps = 0;
    int moves = 0;
    int32_t menuChoice = 0;
    // Filled by TrackMenu from both menus and not emptied between them.
    std::map<int32_t, bool> checks;
    std::vector<std::string> readOuts;
    std::vector<std::string> names;
    std::vector<std::string> help;

private:
    size_t next_ = 0;
};

// A window with the palette's dots, standing in for the sky lab's.
class CSkyFogTestLab : public CUIHostCanvas {
public:
    CSkyFogTestLab(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP) {}
    // Uses the palette's own dialog resource, which gives this window dots with the same names but
    // separate elements and pictures.
    int32_t SetupDialog(CResourceEnv* env) override { return SetupFromRes(*env, "sky&fog palette"); }
};

// Builds a document, sky, sun, host and palette for each test. The current and previous sky
// settings, the undo service and the application's resources are shared by the whole process, so
// TearDown has to put them back or one test would change the next.
class SkyFogPaletteWindowTest : public ApplSpoolTest {
protected:
    // The order matters: system resources first, then the document with its sky and sun, then the
    // palette's resource file, and last the palette, which gets raw pointers to most of these.
    void SetUp() override
    {
        // Without a screenshot folder the tests run against a made-up monitor. With one, the real
        // display's monitors are left alone so that the window can be shown on it.
        stubMonitor_ = std::getenv("QUARN_SHOT_DIR") == nullptr;
        if (stubMonitor_) {
            platform::ResetWindowing();
            // One screen of 1024 by 768 whose work area ends at 740. The array is static so that
            // it stays valid after SetUp returns.
            static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
            platform::SetMonitors(kMonitor, 1);
        }
        ApplSpoolTest::SetUp();
        // These are copies. The tests write straight into the shared settings through the
        // reference that CurrentSkySettings returns.
        savedCurrent_ = CurrentSkySettings();
        savedPrevious_ = PreviousSkySettings();
        CFileSp system(SkyFogDataPath("system").c_str());
        // A failed ASSERT leaves SetUp here and skips the test body, but TearDown still runs. That
        // is why TearDown checks the document and the sky for null before using them.
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        document_ = std::make_unique<C3dDocument>();
        sky_ = std::make_unique<C3dSky>();
        sun_ = std::make_unique<C3dSunLight>();
        sky_->SetDefaults();
        sun_->SetDefaults();
        document_->SetSky(sky_.get());
        document_->SetSunLight(sun_.get());
        host_ = std::make_unique<CSkyFogTestHost>(*document_);
        // Installed before the first SkyChanged call below. TearDown takes the undo apply
        // procedure out again.
        InstallSkyChangeServices();
        env_ = std::make_unique<CResourceEnv>(CFileSp(SkyFogDataPath("skyfogpalette").c_str()), CFile::kPermRead,
                                              CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                              nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        palette_ = std::make_unique<CScriptedSkyFogPalette>(function_.get(), env_.get(), host_.get(), CAppl::Appl());
        ASSERT_TRUE(palette_->IsValid());
        ASSERT_EQ(palette_->Setup(), kNoErr);
        // A document opened: the sky read into the settings, no undo entry.
        SkyChanged(palette_.get(), true, true, false, true, false);
    }
    // Undoes SetUp from the users down to what they use: the palette goes before its resource
    // file, host and function object, and the document before the sky and sun it was given as raw
    // pointers.
    void TearDown() override
    {
        palette_.reset();
        env_.reset();
        SetSkyActionApplyProc(nullptr);
        // The undo history is emptied while the document, sky and sun all still exist.
        if (document_)
            document_->UndoManager().ClearHistory();
        if (sky_)
            sky_->SetMoonImage(nullptr);
        document_.reset();
        sky_.reset();
        sun_.reset();
        host_.reset();
        function_.reset();
        // Restored after the palette has gone, so nothing in its destruction can write over the
        // restored values.
        CurrentSkySettings() = savedCurrent_;
        PreviousSkySettings() = savedPrevious_;
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        if (stubMonitor_) {
            platform::SetMonitors(nullptr, 0);
            platform::ResetWindowing();
        }
    }
    // Finds an element of the palette by its resource name. Null means either that the name is
    // missing or that the element is not a CImElement, because the cast fails for other kinds.
    CImElement* Child(const char* name)
    {
        CElement* found = nullptr;
        CElSystem* children = palette_->HoElement()->Descendency();
        if (!children || children->FindByName(name, found) != kNoErr)
            return nullptr;
        return dynamic_cast<CImElement*>(found);
    }
    // Each covered control has a child named "cover" that is shown while the control is switched
    // off. Null, for a pad without children or without a cover, makes the caller's ASSERT_NE fail.
    CElement* Cover(CElement* pad)
    {
        CElement* cover = nullptr;
        if (!pad || !pad->Descendency() || pad->Descendency()->FindByName("cover", cover) != kNoErr)
            return nullptr;
        return cover;
    }
    // Counts the filled slots of the undo ring. The tests compare it with a count taken just
    // before an edit, which works while the ring has free slots: once it is full, a new step no
    // longer raises the number.
    int32_t RingEntries()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < CUndoManager::kRingSize; ++i)
            n += document_->UndoManager().Slot(i) ? 1 : 0;
        return n;
    }
    // The index of the picture shown. An element without pictures gives -99, a value that no test
    // expects and that differs from the -1 DotState returns for a bad index.
    static int32_t Picture(CImElement* element)
    {
        return element && element->IxImage() ? element->IxImage()->Index() : -99;
    }
    // A press on the element (its parent's coordinates, at the offset from its corner) that
    // then follows the pointer by the steps from the desktop point (500, 400).
    int32_t Press(CElement::TButtonProc proc, CElement* element, C2iVector offset,
                  std::vector<C2iVector> moves = {})
    {
        const C2iVector start(500, 400);
        std::vector<C2iVector> track;
        C2iVector at = start;
        // The moves are distances and are added up into absolute points: {5,0}, {7,3}, {3,-2}
        // become (505,400), (512,403), (515,401).
        for (const C2iVector& m : moves) {
            at = C2iVector(at.x + m.x, at.y + m.y);
            track.push_back(at);
        }
        palette_->Script(start, track);
        CElement* hit = nullptr;
        CPlatformData event;
        // The procedure gets the press in the parent's coordinates, while the drag runs in desktop
        // coordinates. The two need not match, since the drag is scripted apart from the press.
        const CiRect area = element->Location();
        return proc(element, hit, C2iVector(area.left + offset.x, area.top + offset.y), event);
    }
    // Sends the palette a local message as if from the named control and returns the palette's
    // result. It goes through the recording override, so it also appears in names.
    int32_t Send(const char* name, int32_t kind = CUIMessage::kUIMsgNotify, int32_t par2 = 0)
    {
        CUIMessage message(CUIMessage::EUIMsgType(kind), name, "", "sky&fog palette", CUIMessage::kMsgLocal);
        message.SetPar2(par2);
        return palette_->DispatchUIMessage(&message);
    }

    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<C3dSky> sky_;
    std::unique_ptr<C3dSunLight> sun_;
    std::unique_ptr<CSkyFogTestHost> host_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CScriptedSkyFogPalette> palette_;
    SSkySettings savedCurrent_, savedPrevious_;
    bool stubMonitor_ = true;
};

} // namespace

TEST_F(SkyFogPaletteWindowTest, BuildsFromItsResourceFileAndBindsEveryName)
{
    for (const char* name : {"create text", "edit text", "talk text", "create plopup", "edit plopup",
                             "sky&fog plopup", "sky mode", "shadow intensity", "haze intensity", "cloud height",
                             "cloud cover", "fog height & intensity", "cloud freq & amp", "sun light control",
                             "sky lab button", "randomize button", "sun / moon", "sky mode menu", "sky&fog menu"}) {
        CImElement* element = Child(name);
        ASSERT_NE(element, nullptr) << name;
        EXPECT_NE(element->TButton(), nullptr) << name;
        EXPECT_NE(element->THeartbeat(), nullptr) << name;
    }
    for (int i = 0; i < 7; ++i) {
        ASSERT_NE(palette_->pickers[i], nullptr) << i;
        EXPECT_EQ(palette_->pickers[i], Child(CSkyFogPaletteWindow::kPickerNames[i]));
        EXPECT_NE(palette_->pickers[i]->Image(), nullptr) << i;
    }
    for (int n = 0; n <= 5; ++n) {
        const std::string name = "sky " + std::to_string(n) + " dot";
        CImElement* dot = Child(name.c_str());
        ASSERT_NE(dot, nullptr) << name;
        // The dot's number is kept in its user data, which lets one procedure serve all six dots.
        EXPECT_EQ(dot->UserData(CExObject::kUserData0), n);
        ASSERT_NE(dot->IxImage(), nullptr);
        // At least three pictures are needed, one for each state: 0 empty, 1 stored, 2 current.
        EXPECT_GE(dot->IxImage()->Entries(), 3u);
    }
    for (CImElement* pad : palette_->pads)
        ASSERT_NE(Cover(pad), nullptr);
    EXPECT_NE(Cover(palette_->cloudPadElement), nullptr);
    // The whole palette's cover: hidden, inactive, washing grey.
    CElement* whole = Cover(palette_->HoElement());
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->Visible());
    EXPECT_FALSE(whole->Active());
    EXPECT_EQ(whole->TAfterRender(), &GreyCoveredImage);
    // The picture counts set the scale of the pads. A shadow of 100 shows the last of 16, index
    // 15. The fog pad's 72 agree with 12 rows of 6: full height without density shows 66, the
    // start of the last row, and full density 71, its end.
    EXPECT_EQ(palette_->pads[0]->IxImage()->Entries(), 16u);
    EXPECT_EQ(palette_->pads[1]->IxImage()->Entries(), 72u);
    EXPECT_EQ(palette_->skyModeElement->IxImage()->Entries(), 4u);
    EXPECT_EQ(palette_->pads[0]->UserData(CExObject::kUserData1), 112);
    EXPECT_EQ(palette_->pads[1]->UserData(CExObject::kUserData1), 124);
    EXPECT_FALSE(Child("talk text")->Visible());
    // The sun globe test relies on this radius: it takes the globe's centre to be 32 pixels in and
    // 32 down from the element's corner.
    EXPECT_EQ(palette_->globe.radius, 32);
    EXPECT_EQ(CSkyFogPaletteWindow::Current(), palette_.get());
    // Two tables of five dots.
    EXPECT_EQ(palette_->dots.Items.size(), 5u);
    // Five items, not six: dot 0 has no stored settings, so "sky 1 dot" belongs to item 0 and "sky
    // 5 dot" to item 4.
    EXPECT_EQ(palette_->hdriDots.Items.size(), 5u);
}

// The palette's heartbeat takes the window's place in the application's chain: the elements' own
// heartbeat procedures (hover looks and the like) must still run.
TEST_F(SkyFogPaletteWindowTest, TheApplicationsHeartbeatStillReachesTheElements)
{
    CImElement* element = Child("sky&fog menu");
    ASSERT_NE(element, nullptr);
    EXPECT_GT(ElementHeartbeatsThroughTheApplication(*palette_, *element, 20), 0);
}

// The three moves add up to 5 + 7 + 3 = 15 pixels sideways, which takes the upper layer from 40 to
// 55. The vertical moves of 3 and -2 have no effect on this pad.
TEST_F(SkyFogPaletteWindowTest, CloudHeightDragMovesTheLowerLayerByTheSameAmountAsOneUndoStep)
{
    SSkySettings& s = CurrentSkySettings();
    s.upperLayerOn = 1;
    s.upperCloudHeight = 40.0f;
    s.lowerCloudHeight = 95.0f;
    // The settings were written directly, so the sky and the controls have to be brought in line
    // before the drag starts.
    RefreshSkyFromSettings(palette_.get(), false);
    const int32_t before = RingEntries();
    CImElement* pad = palette_->pads[3];
    EXPECT_EQ(Press(&SkyFogPadProc, pad, C2iVector(10, 10), {{5, 0}, {7, 3}, {3, -2}}), kStatusHandled);
    EXPECT_EQ(s.upperCloudHeight, 55.0f);
    EXPECT_EQ(s.lowerCloudHeight, 110.0f);  // moved along, not limited
    EXPECT_EQ(Picture(pad), SkyFogPadIndex(55.0, 16));
    // Three pointer steps but one undo entry: the drag commits once, at its end.
    EXPECT_EQ(RingEntries(), before + 1);
    ASSERT_FALSE(palette_->readOuts.empty());
    // The first read-out shows the value before any movement, 40, and the last the final value,
    // 55, both behind the prefix 22.
    EXPECT_EQ(palette_->readOuts.front(), "2240");
    EXPECT_EQ(palette_->readOuts.back(), "2255");
}

TEST_F(SkyFogPaletteWindowTest, OptionClickSwitchesAnEffectOffAndCoversItsPad)
{
    SSkySettings& s = CurrentSkySettings();
    s.skyShadows = 1;
    s.shadow = 30.0f;
    CImElement* pad = palette_->pads[0];
    // With Option held the 20-pixel drag that follows must not reach the value, so the shadow
    // stays at 30.
    palette_->keys = {CSkyFogPaletteWindow::kKeyOption};
    (void)Press(&SkyFogPadProc, pad, C2iVector(5, 5), {{20, 0}});
    EXPECT_EQ(s.skyShadows, 0);
    EXPECT_EQ(s.shadow, 30.0f);  // an Option click only switches off
    EXPECT_FALSE(pad->Active());
    EXPECT_TRUE(Cover(pad)->Visible());
    palette_->keys.clear();
    (void)Press(&SkyFogPadProc, pad, C2iVector(5, 5), {{-200, 0}});
    // A plain press on a switched-off pad turns the effect on again and drags in the same stroke.
    // Going 200 pixels left from 30 stops at the lower limit of 0.
    EXPECT_EQ(s.skyShadows, 1);
    EXPECT_EQ(s.shadow, 0.0f);
    EXPECT_TRUE(pad->Active());
    EXPECT_FALSE(Cover(pad)->Visible());
    // Another element's name is not a pad.
    CElement* hit = nullptr;
    CPlatformData event;
    // The result 1 means not handled. The procedure picks the setting by the element's name, and
    // "sky mode" is not among the pads.
    EXPECT_EQ(SkyFogPadProc(palette_->skyModeElement, hit, C2iVector(0, 0), event), 1);
}

TEST_F(SkyFogPaletteWindowTest, FogPadTakesDensitySidewaysAndHeightUpward)
{
    SSkySettings& s = CurrentSkySettings();
    // Density starts at its minimum and height near its maximum, so the first drag can change just
    // the height and the second just the density.
    s.fogDensity = 0.0f;
    s.fogThickness = 90.0f;
    CImElement* pad = palette_->pads[1];
    (void)Press(&SkyFogPad2Proc, pad, C2iVector(5, 5), {{0, -20}});
    EXPECT_EQ(s.fogOn, 1);
    // Upward is negative y. Twenty pixels up from 90 would pass the top, so the value stops at
    // 100.
    EXPECT_EQ(s.fogThickness, 100.0f);
    EXPECT_EQ(Picture(pad), 66);
    (void)Press(&SkyFogPad2Proc, pad, C2iVector(5, 5), {{150, 0}});
    EXPECT_EQ(s.fogDensity, 100.0f);
    // The height is still 100 from the first drag, so the picture moves along the same row, from
    // 66 to 71.
    EXPECT_EQ(Picture(pad), 71);
    // The fog pad's read-out holds both values, separated by two spaces.
    EXPECT_EQ(palette_->readOuts.back(), "22100  100");
}

TEST_F(SkyFogPaletteWindowTest, SkyModeChooserDragsAndWrapsAndIgnoresItsBottomStrip)
{
    SSkySettings& s = CurrentSkySettings();
    CImElement* mode = palette_->skyModeElement;
    // Starts on the last of the four modes, so that a click without movement has to wrap round to
    // the first, 'soft' with picture 0.
    s.skyMode = SkyFogCode("aoff");
    SkyFogShowSkyMode(s.skyMode, mode);
    (void)Press(&SkyModeChooserProc, mode, C2iVector(10, 10));
    EXPECT_EQ(s.skyMode, SkyFogCode("soft"));
    EXPECT_EQ(Picture(mode), 0);
    // From 'soft' (a = 0) a drag to a = 34 shows 'cust'; back to 1 shows 'dark'.
    (void)Press(&SkyModeChooserProc, mode, C2iVector(10, 10), {{20, 0}, {14, 0}});
    // The moves 20 and 14 add up to 34, just past the second mode's range, so 'cust' is reached in
    // one drag. The next press starts from that mode's own position, 66, and not from 34: 66 - 65
    // = 1 gives 'dark'.
    EXPECT_EQ(s.skyMode, SkyFogCode("cust"));
    (void)Press(&SkyModeChooserProc, mode, C2iVector(10, 10), {{-65, 0}});
    EXPECT_EQ(s.skyMode, SkyFogCode("dark"));
    // The lowest 8 pixels take no clicks.
    (void)Press(&SkyModeChooserProc, mode, C2iVector(10, 33));
    // Anywhere else a click without movement would have stepped on to the next mode.
    EXPECT_EQ(s.skyMode, SkyFogCode("dark"));
}

// An empty dot stores the current sky when pressed and a filled one gives its sky back. The same
// dot is pressed twice here with the shadow changed in between, so the two cases can be told
// apart.
TEST_F(SkyFogPaletteWindowTest, MemoryDotStoresThenRecallsAndOptionEmptiesIt)
{
    SSkySettings& s = CurrentSkySettings();
    CImElement* dot = Child("sky 2 dot");
    const int32_t before = RingEntries();
    s.shadow = 12.0f;
    EXPECT_EQ(Press(&SkyFogDotProc, dot, C2iVector(3, 3)), kStatusHandled);
    EXPECT_EQ(Picture(dot), 2);
    // The item index is the dot's number less one: "sky 2 dot" uses Items[1], and "sky 4 dot"
    // further down uses Items[3].
    EXPECT_EQ(palette_->dots.Items[1].HasValue, 1);
    EXPECT_EQ(palette_->dots.Items[1].Settings.shadow, 12.0f);
    EXPECT_EQ(RingEntries(), before);  // storing leaves the sky alone
    EXPECT_EQ(SkyFogCurrentDot(), dot);

    s.shadow = 70.0f;
    // Commits the edit as an undo step of its own. The count taken next includes it, so the one
    // extra entry afterwards belongs to the recall.
    palette_->ApplyChange();
    const int32_t afterEdit = RingEntries();
    (void)Press(&SkyFogDotProc, dot, C2iVector(3, 3));
    EXPECT_EQ(s.shadow, 12.0f);
    EXPECT_EQ(RingEntries(), afterEdit + 1);
    EXPECT_EQ(Picture(dot), 2);  // the recalled dot stays marked

    // Another dot becomes current; the first shows stored.
    CImElement* other = Child("sky 4 dot");
    (void)Press(&SkyFogDotProc, other, C2iVector(3, 3));
    // At most one dot is current. Pressing the empty dot 4 stores into it and marks it, and dot 2
    // falls back from state 2 to state 1.
    EXPECT_EQ(Picture(dot), 1);
    EXPECT_EQ(Picture(other), 2);

    palette_->keys = {CSkyFogPaletteWindow::kKeyOption};
    (void)Press(&SkyFogDotProc, other, C2iVector(3, 3));
    EXPECT_EQ(Picture(other), 0);
    EXPECT_EQ(palette_->dots.Items[3].HasValue, 0);
    // Emptying the current dot leaves no current dot; the mark does not return to dot 2.
    EXPECT_EQ(SkyFogCurrentDot(), nullptr);

    // Dot 0 is the default sky's: an Option click only beeps and sends nothing.
    palette_->names.clear();
    // Option is still held from the step above. The result is kNoErr and not kStatusHandled, since
    // nothing was done with the dot.
    EXPECT_EQ(Press(&SkyFogDotProc, Child("sky 0 dot"), C2iVector(3, 3)), kNoErr);
    EXPECT_EQ(palette_->beeps, 1);
    EXPECT_TRUE(palette_->names.empty());
}

TEST_F(SkyFogPaletteWindowTest, DotStatesAreSetByNumberAndMirroredWithTheSkyLab)
{
    // The state comes first and the item index second, so (2, 3) makes "sky 4 dot" current.
    // Indexes run from 0 to 4; 7 reads as -1 and is refused with an error when set.
    EXPECT_EQ(palette_->SetDotState(1, 0), kNoErr);
    EXPECT_EQ(palette_->DotState(0), 1);
    EXPECT_EQ(palette_->SetDotState(2, 3), kNoErr);
    EXPECT_EQ(SkyFogCurrentDot(), Child("sky 4 dot"));
    EXPECT_EQ(palette_->DotState(7), -1);
    EXPECT_EQ(palette_->SetDotState(1, 7), kErrInvalidParameter);
    SkyFogClearCurrentDot();
    // Clearing the current mark keeps what is stored: the dot goes from 2 to 1, not to 0.
    EXPECT_EQ(palette_->DotState(3), 1);
    EXPECT_EQ(SkyFogCurrentDot(), nullptr);

    // A second window built from the same resources. It is local to the test, so it is destroyed
    // before TearDown releases the resource file and the function object.
    CSkyFogTestLab lab(function_.get(), env_.get());
    ASSERT_EQ(lab.Setup(), kNoErr);
    auto labDot = [&](int n) {
        CElement* found = nullptr;
        const std::string name = "sky " + std::to_string(n) + " dot";
        (void)lab.HoElement()->Descendency()->FindByName(name.c_str(), found);
        return dynamic_cast<CImElement*>(found);
    };
    // The lab's states go to the palette; dot 0 stays.
    ASSERT_EQ(labDot(5)->IxImage()->SetIndex(2), kNoErr);
    // Dot 0 gets a different state in the lab on purpose, so that copying it by mistake would show
    // up in the palette.
    ASSERT_EQ(labDot(0)->IxImage()->SetIndex(1), kNoErr);
    SkyLabSendDotsToPalette(&lab);
    EXPECT_EQ(palette_->DotState(4), 2);
    EXPECT_EQ(palette_->DotState(0), 0);
    EXPECT_EQ(Picture(Child("sky 0 dot")), 0);
    // And back: the lab's dot in state 2 becomes the current dot.
    ASSERT_EQ(palette_->SetDotState(2, 1), kNoErr);
    SkyLabTakeDotsFromPalette(&lab);
    EXPECT_EQ(Picture(labDot(2)), 2);
    // Dot 5 was put in state 2 in the lab earlier in this test, and it is the one expected as
    // current here, although dot 2 now shows state 2 as well.
    EXPECT_EQ(SkyFogCurrentDot(), labDot(5));
    // The current dot is a shared pointer variable that now points into the lab. It is emptied
    // because the lab is destroyed at the end of this test, and later tests would find a dangling
    // pointer.
    SkyFogCurrentDot() = nullptr;
}

TEST_F(SkyFogPaletteWindowTest, SunGlobeDragAcrossTheRimSetsTheSunAndShowsTheMoon)
{
    SSkySettings& s = CurrentSkySettings();
    // A unit vector in the x-y plane, 0.36 + 0.64 = 1, with the sun above the horizon because y is
    // positive.
    s.sunDirection[0] = 0.6;
    s.sunDirection[1] = 0.8;
    s.sunDirection[2] = 0.0;
    palette_->SetSunIndicator(true, false);
    CImElement* globe = palette_->sunGlobeElement;
    const int32_t before = RingEntries();
    // The globe takes the hover only inside its circle.
    const CiRect area = globe->Location();
    // The point (2, 2) is about 42 pixels from the centre at (32, 32), outside the radius of 32
    // though inside the element's rectangle. The point (32, 10) used next is 22 pixels from it.
    EXPECT_EQ(GlobeHoverProc(globe, C2iVector(area.left + 2, area.top + 2)), 0);
    EXPECT_EQ(SkyFogHoverElement(), nullptr);
    EXPECT_EQ(GlobeHoverProc(globe, C2iVector(area.left + 32, area.top + 10)), kStatusHandled);
    EXPECT_EQ(SkyFogHoverElement(), globe);
    EXPECT_EQ(GlobeHoverProc(globe, C2iVector(area.left - 5, area.top + 10)), 0);
    EXPECT_EQ(SkyFogHoverElement(), nullptr);
    // A press outside the circle (in the element's corner) does nothing.
    (void)palette_->TrackSunControl(C2iVector(globe->Location().left + 1, globe->Location().top + 1));
    EXPECT_EQ(RingEntries(), before);
    EXPECT_EQ(s.sunDirection[0], 0.6);
    // Without movement there is no undo step either.
    const C2iVector centre(globe->Location().left + 32, globe->Location().top + 32);
    // One step that reports the press point itself: the button was held, but the pointer did not
    // move.
    palette_->Script(C2iVector(500, 400), {C2iVector(500, 400)});
    (void)palette_->TrackSunControl(centre);
    EXPECT_EQ(RingEntries(), before);
    // The pointer goes back to the press point after every step, so each step is from there.
    palette_->Script(C2iVector(500, 400), {C2iVector(600, 400)});
    (void)palette_->TrackSunControl(centre);
    EXPECT_NEAR(s.sunDirection[0], 0.4, 1e-9);
    // The direction keeps unit length, so y follows from x: the square root of 1 - 0.4 * 0.4 is
    // 0.9165151. It is negative because the drag carried the sun over the rim to the far side.
    EXPECT_NEAR(s.sunDirection[1], -0.9165151, 1e-6);
    EXPECT_EQ(s.sunAboveHorizon, 0);
    EXPECT_EQ(Picture(palette_->sunMoonElement), 1);
    EXPECT_EQ(RingEntries(), before + 1);
    // The pointer must be visible again when the drag ends, and back at the press point rather
    // than at the last scripted step.
    EXPECT_FALSE(palette_->hidden);
    EXPECT_EQ(palette_->pointer.x, 500);
    // "sun / moon" turns the sun to the opposite direction when released over the button.
    (void)Press(&SunMoonToggleProc, palette_->sunMoonElement, C2iVector(3, 3), {{3000, 3000}});
    // Released 3000 pixels away, the button does nothing: the direction and the undo count stay as
    // they were.
    EXPECT_NEAR(s.sunDirection[0], 0.4, 1e-9);
    EXPECT_EQ(RingEntries(), before + 1);
    (void)Press(&SunMoonToggleProc, palette_->sunMoonElement, C2iVector(3, 3));
    // The opposite direction has all signs turned, so the sun comes back above the horizon.
    EXPECT_NEAR(s.sunDirection[0], -0.4, 1e-9);
    EXPECT_NEAR(s.sunDirection[1], 0.9165151, 1e-6);
    EXPECT_EQ(RingEntries(), before + 2);
}

TEST_F(SkyFogPaletteWindowTest, CloudPadDragClampsAndAlwaysCommits)
{
    SSkySettings& s = CurrentSkySettings();
    s.upperLayerOn = 1;
    // Both layers start with equal values because a drag on this pad edits the two together.
    // Frequency and amplitude each start 5 short of a limit, 200 and -500.
    s.upperFrequency = s.lowerFrequency = 195.0f;
    s.upperAmplitude = s.lowerAmplitude = -495.0f;
    RefreshSkyFromSettings(palette_.get(), false);
    const int32_t before = RingEntries();
    palette_->Script(C2iVector(500, 400), {C2iVector(510, 405)});
    EXPECT_EQ(palette_->TrackCloudPad(C2iVector(0, 0)), kNoErr);
    // Ten pixels right and five down end exactly on both limits.
    EXPECT_EQ(s.upperFrequency, 200.0f);
    EXPECT_EQ(s.lowerFrequency, 200.0f);
    EXPECT_EQ(s.upperAmplitude, -500.0f);
    EXPECT_EQ(palette_->readOuts.front(), "22195  -495");
    EXPECT_EQ(palette_->readOuts.back(), "22200  -500");
    EXPECT_EQ(RingEntries(), before + 1);
    palette_->Script(C2iVector(500, 400), {});
    (void)palette_->TrackCloudPad(C2iVector(0, 0));
    // With an empty track the button is released at once and no value changes, but an undo step is
    // still added. The sun globe differs here: without movement it adds none.
    EXPECT_EQ(RingEntries(), before + 2);
}

TEST_F(SkyFogPaletteWindowTest, AControlDoubleClickOnTheCloudPadTurnsTheDocumentsViewFlagOver)
{
    palette_->keys = {CSkyFogPaletteWindow::kKeyControl};
    // The double click turns the flag over instead of setting it, so the expectations below depend
    // on its starting at 0.
    ASSERT_EQ(document_->OptionB(), 0);
    (void)Press(&CloudPadButtonProc, palette_->cloudPadElement, C2iVector(5, 5));
    EXPECT_EQ(document_->OptionB(), 0) << "a single click drags";
    (void)Press(&CloudPadButtonProc, palette_->cloudPadElement, C2iVector(5, 5));
    EXPECT_EQ(document_->OptionB(), 1);
    (void)Press(&CloudPadButtonProc, palette_->cloudPadElement, C2iVector(5, 5));
    (void)Press(&CloudPadButtonProc, palette_->cloudPadElement, C2iVector(5, 5));
    // The third press starts a new pair. If it had counted as a double click with the second, the
    // flag would have turned over on both presses and ended at 1.
    EXPECT_EQ(document_->OptionB(), 0);
    palette_->keys.clear();
}

TEST_F(SkyFogPaletteWindowTest, CloudSwitchCoversTheCloudControls)
{
    SSkySettings& s = CurrentSkySettings();
    s.upperLayerOn = 1;
    // Just one layer is on, which shows below that switching the clouds back on does not bring in
    // the other layer.
    s.lowerLayerOn = 0;
    // An Option click on "cloud height" switches the clouds off and covers their controls.
    palette_->keys = {CSkyFogPaletteWindow::kKeyOption};
    (void)Press(&SkyFogPadProc, palette_->pads[3], C2iVector(5, 5));
    EXPECT_EQ(s.upperLayerOn, 0);
    EXPECT_TRUE(Cover(palette_->cloudPadElement)->Visible());
    // The click was on pads[3], yet pads[4] and the cloud pad are switched off too: the cloud
    // controls share one state.
    EXPECT_FALSE(palette_->pads[4]->Active());
    palette_->keys.clear();
    (void)Press(&SkyFogPadProc, palette_->pads[4], C2iVector(5, 5));
    // Pressing a different cloud pad from the one that switched the clouds off is enough to bring
    // them back.
    EXPECT_EQ(s.upperLayerOn, 1);
    EXPECT_EQ(s.lowerLayerOn, 0);
    EXPECT_FALSE(Cover(palette_->cloudPadElement)->Visible());
}

TEST_F(SkyFogPaletteWindowTest, SkyAndFogMenuChecksAndSwitches)
{
    SSkySettings& s = CurrentSkySettings();
    s.volumetricOn = 1;
    s.aerialScattering = 0;
    palette_->menuChoice = SkyFogCode("airf");
    ASSERT_EQ(palette_->SkyFogMenu(C2iVector(10, 10)), kNoErr);
    // The marks are from the moment the menu opened, before the choice took effect, so 'airr' is
    // still checked although 'airf' is being chosen.
    EXPECT_TRUE(palette_->checks[SkyFogCode("airr")]);
    EXPECT_FALSE(palette_->checks[SkyFogCode("airf")]);
    EXPECT_EQ(s.aerialScattering, 1);
    // The two settings exclude each other here: choosing 'airf' turns aerialScattering on and
    // volumetricOn off.
    EXPECT_EQ(s.volumetricOn, 0);
    // 'auto' switches automatic rendering and sends nothing; later commits ask for a render.
    const int32_t before = RingEntries();
    palette_->menuChoice = SkyFogCode("auto");
    ASSERT_EQ(palette_->SkyFogMenu(C2iVector(10, 10)), kNoErr);
    EXPECT_EQ(palette_->autoRender, 1);
    // The earlier 'airf' edit sent nothing to the document window either, because automatic
    // rendering was still off then.
    EXPECT_TRUE(host_->messages.empty());
    EXPECT_EQ(RingEntries(), before);
    // The menu button sends its press to the palette, which pops the menu up there.
    palette_->menuChoice = SkyFogCode("rain");
    (void)Press(&SkyFogMenuProc, Child("sky&fog menu"), C2iVector(4, 4));
    EXPECT_EQ(s.rainbows, 1);
    // One edit with automatic rendering on makes one request to render.
    ASSERT_EQ(host_->messages.size(), 1u);
    EXPECT_EQ(host_->messages[0], "1 clear & render button / doc window");
    // A cloud layer switched on from the menu uncovers the cloud controls.
    s.upperLayerOn = s.lowerLayerOn = 0;
    // The layers were switched off by writing to the settings, which does not touch the controls.
    // This call brings the covers into line so that the menu has something to uncover.
    palette_->UpdateControls();
    EXPECT_TRUE(Cover(palette_->cloudPadElement)->Visible());
    palette_->menuChoice = SkyFogCode("strt");
    ASSERT_EQ(palette_->SkyFogMenu(C2iVector(10, 10)), kNoErr);
    EXPECT_EQ(s.upperLayerOn, 1);
    EXPECT_FALSE(Cover(palette_->cloudPadElement)->Visible());
    EXPECT_TRUE(palette_->pads[3]->Active());
}

TEST_F(SkyFogPaletteWindowTest, SkyModeMenuSetsTheModeAndShowsItsSwatch)
{
    SSkySettings& s = CurrentSkySettings();
    s.skyMode = SkyFogCode("soft");
    // Red, green and blue make the bands easy to tell apart. They stand for the left, middle and
    // right thirds in that order.
    s.sunSecondColor = CImVector(0xFF0000u);
    s.baseColor = CImVector(0x00FF00u);
    s.horizonColor = CImVector(0x0000FFu);
    palette_->UpdateControls();
    CImElement* picker = palette_->pickers[0];
    // The first picker is hidden in 'soft' mode and appears once the mode is 'cust'.
    EXPECT_FALSE(picker->Visible());
    palette_->menuChoice = SkyFogCode("cust");
    ASSERT_EQ(palette_->SkyModeMenu(C2iVector(10, 10)), kNoErr);
    EXPECT_TRUE(palette_->checks[SkyFogCode("soft")]);
    EXPECT_EQ(s.skyMode, SkyFogCode("cust"));
    EXPECT_EQ(Picture(palette_->skyModeElement), 2);
    EXPECT_TRUE(picker->Visible());
    // A 48-pixel swatch in three bands of 16.
    CImNavigator pixels(picker->Image());
    ASSERT_TRUE(pixels.IsValid());
    // The pixels next to the boundaries are read: 15 is the last of the first band, 16 and 31 are
    // the ends of the middle one, and 32 begins the third.
    EXPECT_EQ(pixels.AtAbs(15, 2)->GetRGB(), 0xFF0000u);
    EXPECT_EQ(pixels.AtAbs(16, 2)->GetRGB(), 0x00FF00u);
    EXPECT_EQ(pixels.AtAbs(31, 2)->GetRGB(), 0x00FF00u);
    EXPECT_EQ(pixels.AtAbs(32, 2)->GetRGB(), 0x0000FFu);
}

TEST_F(SkyFogPaletteWindowTest, TenPixelCustomSwatchHasBandsOfThreeThreeAndFour)
{
    SSkySettings& s = CurrentSkySettings();
    s.skyMode = SkyFogCode("cust");
    s.sunSecondColor = CImVector(0x111111u);
    s.baseColor = CImVector(0x222222u);
    s.horizonColor = CImVector(0x333333u);
    CImElement* picker = palette_->pickers[0];
    // Ten does not divide by three. Each band gets 10 / 3 = 3 pixels and the last takes the
    // remainder as well: 0 to 2, 3 to 5 and 6 to 9.
    ASSERT_TRUE(picker->Image()->Resize(10, 4, 0, false, false));
    DrawSkyModeSwatch(picker, false);
    CImNavigator pixels(picker->Image());
    ASSERT_TRUE(pixels.IsValid());
    const uint32_t expected[10] = {0x111111, 0x111111, 0x111111, 0x222222, 0x222222,
                                   0x222222, 0x333333, 0x333333, 0x333333, 0x333333};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(pixels.AtAbs(x, 1)->GetRGB(), expected[x]) << x;
    // Another mode code leaves the swatch as it is.
    s.skyMode = SkyFogCode("none");
    // The new colour would show at pixel 0 if the swatch were drawn again, so the old 0x111111
    // there proves that this mode code is skipped.
    s.sunSecondColor = CImVector(0x444444u);
    DrawSkyModeSwatch(picker, false);
    EXPECT_EQ(pixels.AtAbs(0, 1)->GetRGB(), 0x111111u);
}

TEST_F(SkyFogPaletteWindowTest, ColourTakenForTheCustomSkyGoesToTheThirdUnderThePress)
{
    SSkySettings& s = CurrentSkySettings();
    s.skyMode = SkyFogCode("cust");
    // Set to black first, so that the colour found after the drag must have come from the drag.
    s.baseColor = CImVector(0u);
    CImElement* picker = palette_->pickers[0];
    const CiRect area = picker->Location();
    // The picker lies away from the palette's left edge: the middle third is [16, 32) of it.
    ASSERT_GT(area.left, 0);
    const int32_t before = RingEntries();
    (void)Press(&ColorSwatchDragProc, picker, C2iVector(24, 4), {{3, 0}, {4, 0}});
    // The pointer ends at 500 + 3 + 4 = 507, and the last point it passes over decides the colour.
    // The press at 24 lies in [16, 32), so the middle colour, baseColor, takes it.
    EXPECT_EQ(s.baseColor.GetRGB(), 507u);  // the scripted screen gives x as the colour
    EXPECT_EQ(RingEntries(), before + 1);
    // A press on a boundary changes no colour.
    (void)Press(&ColorSwatchDragProc, picker, C2iVector(16, 4), {{20, 0}});
    // This drag ended at x = 520, so a colour taken by mistake would read 520 here.
    EXPECT_EQ(s.baseColor.GetRGB(), 507u);
    EXPECT_EQ(s.sunSecondColor.GetRGB(), CurrentSkySettings().sunSecondColor.GetRGB());
    // The sun's swatch rebuilds the globe's colours.
    (void)Press(&ColorSwatchDragProc, palette_->pickers[6], C2iVector(5, 2), {{-500, 0}});
    // The pointer ends at 500 - 500 = 0, which the scripted screen gives as black.
    EXPECT_EQ(s.sunColor.GetRGB(), 0u);
    EXPECT_EQ(palette_->globe.lit[255], 0x151515u);
}

TEST_F(SkyFogPaletteWindowTest, ControlsShowTheSettings)
{
    SSkySettings& s = CurrentSkySettings();
    s.skyMode = SkyFogCode("aoff");
    s.backgroundColor = CImVector(0x123456u);
    s.hazeOn = 0;
    s.fogOn = 1;
    s.hazeColor = CImVector(0xABCDEFu);
    s.shadow = 100.0f;
    s.sunDirection[0] = 0.0;
    s.sunDirection[1] = -1.0;
    s.sunDirection[2] = 0.0;
    // Nothing was committed: the controls are filled straight from the settings, so this test
    // covers the display path without any undo step.
    palette_->UpdateControls();
    EXPECT_EQ(Picture(palette_->skyModeElement), 3);
    // In 'aoff' mode the first picker shows the background colour. The user data holds the RGB
    // value without alpha.
    EXPECT_EQ(palette_->pickers[0]->UserData(CExObject::kUserData0), 0x123456);
    EXPECT_EQ(palette_->pickers[3]->UserData(CExObject::kUserData0), 0xABCDEF);
    // The haze pad is covered because haze is off, while the fog pad beside it stays open. Each
    // pad follows its own switch.
    EXPECT_TRUE(Cover(palette_->pads[2])->Visible());
    EXPECT_FALSE(Cover(palette_->pads[1])->Visible());
    EXPECT_EQ(Picture(palette_->pads[0]), 15);
    EXPECT_EQ(Picture(palette_->sunMoonElement), 1);
    // Updating the controls also writes to the settings: the flag is worked out again from the
    // sun's y, here -1.
    EXPECT_EQ(s.sunAboveHorizon, 0);
}

TEST_F(SkyFogPaletteWindowTest, RandomizeButtonMakesOneUndoStep)
{
    const int32_t before = RingEntries();
    EXPECT_EQ(Send("randomize button"), 0);
    EXPECT_EQ(RingEntries(), before + 1);
    // The new sky is random, so the test checks what must hold for any result: a direction of unit
    // length and a horizon flag that agrees with the sign of y.
    const double* d = CurrentSkySettings().sunDirection;
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-9);
    EXPECT_EQ(CurrentSkySettings().sunAboveHorizon, d[1] > 0.0 ? 1 : 0);
}

TEST_F(SkyFogPaletteWindowTest, MoonPicturesComeFromTheMoonFile)
{
    ASSERT_EQ(palette_->LoadMoonPicture(0), kNoErr);
    ASSERT_NE(palette_->moonImage, nullptr);
    // The width tells the pictures apart: 64 pixels for picture 0 and 32 for picture 2.
    EXPECT_EQ(palette_->moonImage->UnitsPerRow(), 64u);
    CPictureHolder* first = palette_->DefaultMoonPicture();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Default Moon Texture");
    // Picture 2 is resource 1102, the small one; the document's picture stays the same.
    ASSERT_EQ(palette_->LoadMoonPicture(2), kNoErr);
    EXPECT_EQ(palette_->moonImage->UnitsPerRow(), 32u);
    // The same holder is returned, not an equal one: loading another picture into the palette does
    // not replace the default.
    EXPECT_EQ(palette_->DefaultMoonPicture(), first);
    // A picture that is not there, or no file, keeps the one loaded.
    EXPECT_NE(palette_->LoadMoonPicture(40), kNoErr);
    palette_->dataFolder = Path("nowhere");
    EXPECT_NE(palette_->LoadMoonPicture(0), kNoErr);
    // Had the failed loads dropped or replaced the picture, this would not still be the 32-pixel
    // one from picture 2.
    EXPECT_EQ(palette_->moonImage->UnitsPerRow(), 32u);
}

TEST_F(SkyFogPaletteWindowTest, HeartbeatKeepsTheHelpOfTheElementUnderThePointer)
{
    ASSERT_TRUE(palette_->MoveTo(C2iVector(40, 30)));
    ASSERT_TRUE(palette_->Show(true));
    CHoElement* root = palette_->HoElement();
    SSkySettings& s = CurrentSkySettings();
    // The three thirds with their own help texts belong to the custom sky, and in this mode the
    // first picker is visible.
    s.skyMode = SkyFogCode("cust");
    palette_->UpdateControls();
    const CiRect picker = palette_->pickers[0]->Location();
    // The palette reads the pointer in desktop coordinates, so positions inside it are converted
    // first.
    auto pointAt = [&](int32_t x, int32_t y) { return root->LocalToFulcrumDesktop(C2iVector(x, y)); };
    // The middle third of the sky mode picker has its own text.
    palette_->pointer = pointAt(picker.left + 24, picker.top + 4);
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    EXPECT_EQ(SkyFogHoverElement(), palette_->pickers[0]);
    ASSERT_EQ(palette_->help.size(), 1u);
    EXPECT_EQ(palette_->help[0], "12Sky colours|10Middle third: the sky colour.|rect");
    // Over the picker the texts follow the pointer; over another element they change once.
    palette_->pointer = pointAt(picker.left + 40, picker.top + 4);
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    // The offset 40 lies in the last third, [32, 48). The element is the same as before, but the
    // text changes with the third.
    EXPECT_EQ(palette_->help.back(), "12Sky colours|10Right third: the horizon colour.|rect");
    const CiRect mode = palette_->skyModeElement->Location();
    palette_->pointer = pointAt(mode.left + 5, mode.top + 5);
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    // Two heartbeats over the sky mode chooser add one entry, giving 1 + 1 + 1 = 3. Without the
    // check for a changed element the help would be sent again on each beat.
    EXPECT_EQ(palette_->help.size(), 3u);
    EXPECT_EQ(palette_->help.back().substr(0, 10), "12Sky mode");
    // Space drops the hover; leaving the palette clears the help.
    palette_->keys = {CSkyFogPaletteWindow::kKeySpace};
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    EXPECT_EQ(SkyFogHoverElement(), nullptr);
    palette_->keys.clear();
    // A beat without Space picks the hover up again, so that leaving the palette next has
    // something to clear.
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    palette_->pointer = pointAt(-50, -50);
    ASSERT_EQ(palette_->Heartbeat(), kNoErr);
    EXPECT_EQ(palette_->help.back(), "clear");
}

TEST_F(SkyFogPaletteWindowTest, PulsingButtonBlendsItsPicturesAndGetsThemBackOnLeaving)
{
    CImElement* button = Child("randomize button");
    const CiRect area = button->Location();
    // Kept to show that pulsing puts a blended picture in place of the button's own.
    CImage* own = button->Image();
    EXPECT_EQ(PulseHoverProc(button, C2iVector(area.left + 3, area.top + 3)), kStatusHandled);
    EXPECT_NE(button->Image(), own);
    const int32_t value = SkyFogPalettePulse().value;
    // The two values lie 20 either side of 160, so the first step may go up or down.
    EXPECT_TRUE(value == 180 || value == 140) << value;
    // Thirty steps, with the range checked after each one: the blend value has to stay within 0 to
    // 256.
    for (int i = 0; i < 30; ++i) {
        PulseStep(button);
        ASSERT_GE(SkyFogPalettePulse().value, 0);
        ASSERT_LE(SkyFogPalettePulse().value, 256);
    }
    EXPECT_EQ(PulseHoverProc(button, C2iVector(area.left - 3, area.top + 3)), 0);
    // Leaving must give the button the picture from its own picture list again, not the last
    // blend.
    EXPECT_EQ(button->Image(), button->IxImage()->Image());
    EXPECT_EQ(SkyFogHoverElement(), nullptr);
}

TEST_F(SkyFogPaletteWindowTest, ScreenshotOfThePalette)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened just when a folder for the picture is given. If either is missing the
    // test is skipped, not failed.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    SSkySettings& s = CurrentSkySettings();
    s.skyMode = SkyFogCode("cust");
    s.sunSecondColor = CImVector(0xF0A040u);
    s.baseColor = CImVector(0x4070C0u);
    s.horizonColor = CImVector(0xE0E8F0u);
    s.skyShadows = s.fogOn = 1;
    // Haze is the one effect left off, so the picture also shows a covered pad beside open ones.
    s.hazeOn = 0;
    s.shadow = 60.0f;
    s.fogDensity = 50.0f;
    s.fogThickness = 40.0f;
    s.upperLayerOn = 1;
    s.upperCloudHeight = 30.0f;
    s.upperCover = 75.0f;
    s.upperFrequency = 80.0f;
    s.upperAmplitude = 200.0f;
    s.sunColor = CImVector(0xFFE0A0u);
    s.ambientColor = CImVector(0x303848u);
    s.fogColor = CImVector(0xC8C8D0u);
    s.hazeColor = CImVector(0xA0B0C8u);
    s.domeColor = CImVector(0xFFFFFFu);
    s.cumulusColor = CImVector(0xD0D0D8u);
    s.sunDirection[0] = 0.5;
    s.sunDirection[1] = 0.6;
    s.sunDirection[2] = 0.3;
    ASSERT_TRUE(palette_->Show(true));
    // Runs before the two dots are set. Items 1 and 2 then make "sky 2 dot" stored and "sky 3 dot"
    // current, so the picture shows those states as well.
    palette_->UpdateControls();
    (void)palette_->SetDotState(1, 1);
    (void)palette_->SetDotState(2, 2);
    const CiRect size = palette_->HoElement()->Location();
    // Twenty rounds with a pause of 25 milliseconds each give the server about half a second to
    // show the window and let its events and painting come through before the screen is read.
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)palette_->Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The position is asked of the platform, since the picture is cut out of the whole screen at
    // the place where the window really is.
    const RECT placed = platform::GetWindowRect(palette_->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    // A short grab would make a broken picture file, so the pixel count is checked before writing.
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/sky-fog-palette.png").c_str(), shot));
    (void)palette_->Hide();
    XCloseDisplay(display);
}

namespace {

// The palette on a real X server: clicks go through the server to the window.
class SkyFogPaletteDesktop : public xtest::CDesktop<SkyFogPaletteWindowTest> {
protected:
    // The screen point at the centre of a named element. The element's own rectangle is translated
    // to the window and then to the screen. A missing name fails the test but falls back to a
    // default rectangle, so the helper does not use a null pointer.
    POINT Middle(const char* name)
    {
        CElement* e = Child(name);
        EXPECT_NE(e, nullptr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(palette_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    xtest::CXInput input_;
};

} // namespace

TEST_F(SkyFogPaletteDesktop, AClickOnRandomizeMakesANewSkyAsOneUndoStep)
{
    XTEST_NEEDS_SERVER(input_);
    ASSERT_TRUE(palette_->MoveTo(C2iVector(40, 40)));
    ASSERT_TRUE(palette_->Show(true));
    // Lets the events from showing the window run first, so that the undo count below is taken in
    // a settled state.
    xtest::Pump(300);
    const int32_t before = RingEntries();
    // A copy, not a reference: CurrentSkySettings refers to the live settings, which the click
    // changes.
    const SSkySettings old = CurrentSkySettings();
    const POINT at = Middle("randomize button");
    input_.Click(at.x, at.y);
    xtest::Pump(200);
    EXPECT_EQ(RingEntries(), before + 1);
    const double* d = CurrentSkySettings().sunDirection;
    EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-9);
    // One differing component is enough for a new direction; the check fails when all three are
    // unchanged.
    EXPECT_FALSE(d[0] == old.sunDirection[0] && d[1] == old.sunDirection[1] && d[2] == old.sunDirection[2])
        << "a new sun";
    (void)palette_->Hide();
}
