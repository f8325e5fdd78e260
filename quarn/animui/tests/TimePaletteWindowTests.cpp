// The time palette built from the compiled timepalette.dat over a document window of its own
// document: its set-up binds every name it looks up (and fails without one), its time scale
// follows the clock, it keeps its state in the preferences record, and on a real X server its
// scrubber, working cap, guide line and buttons are driven by pointer and key events, the
// document's objects following the time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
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
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimeChangeAction.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
// Xlib names a constant after the clock's own reading.
#undef CurrentTime

namespace {

std::string TimePaletteDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The document window's command host, remembering the object a command made.
class CTimePaletteCommandHost : public CDocWindowCommandHost {
public:
    using CDocWindowCommandHost::CDocWindowCommandHost;
    int32_t ObjectCreated(C3dObject* object) override
    {
        last = object;
        return CDocWindowCommandHost::ObjectCreated(object);
    }
    C3dObject* last = nullptr;
};

class TimePaletteWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = std::getenv("QUARN_SHOT_DIR") == nullptr && std::getenv("DISPLAY") == nullptr;
        if (stubMonitor_) {
            platform::ResetWindowing();
            static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
            platform::SetMonitors(kMonitor, 1);
        }
        ApplSpoolTest::SetUp();
        CFileSp system(TimePaletteDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        host_ = std::make_unique<CTimePaletteCommandHost>(*window_);
        readout_ = std::make_unique<CTxElement>(CElemCreate(CiRect(0, 0, 12, 120)));
        CTimePalette::sTimeText = readout_.get();
        std::memset(prefs_, 0, sizeof prefs_);
        palette_ = MakePalette(TimePaletteDataPath("timepalette"));
        ASSERT_NE(palette_, nullptr);
        ASSERT_EQ(palette_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        palette_.reset();
        env_.reset();
        CTimePalette::sTimeText = nullptr;
        readout_.reset();
        host_.reset();
        if (window_)
            window_->Document().UndoManager().ClearHistory();
        delete window_;
        window_ = nullptr;
        CDocWindow::sDocWindow = nullptr;
        CDocWindowLink::sDocWindowLink = nullptr;
        commands_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        if (stubMonitor_) {
            platform::SetMonitors(nullptr, 0);
            platform::ResetWindowing();
        }
    }

    std::unique_ptr<CTimePalette> MakePalette(const std::string& file)
    {
        env_ = std::make_unique<CResourceEnv>(CFileSp(file.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        if (!env_->IsValid())
            return nullptr;
        auto palette =
            std::make_unique<CTimePalette>(commands_.get(), env_.get(), CCanvas::EStyle(0x80000000u), CAppl::Appl());
        if (!palette->IsValid())
            return nullptr;
        palette->SetPreferencesRecord(prefs_);
        return palette;
    }

    C3dDocument& Document() { return window_->Document(); }
    w3dCAnimManager& Clock() { return Document().Clock(); }
    CImElement* Image(const char* path) { return dynamic_cast<CImElement*>(palette_->Element(path)); }
    int32_t RingEntries()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < CUndoManager::kRingSize; ++i)
            n += Document().UndoManager().Slot(i) ? 1 : 0;
        return n;
    }
    // A sphere made by the create command at the point, selected.
    C3dObject* Sphere(const C3dVector& at)
    {
        host_->last = nullptr;
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(*host_, *entry), kNoErr);
        C3dObject* made = host_->last;
        if (made) {
            EXPECT_EQ(host_->PlaceAtWorldPosition(made, at, false, false), kNoErr);
        }
        return made;
    }
    // Keys the object at key time t after placing it at p.
    void KeyAt(C3dObject* object, double t, const C3dVector& p)
    {
        ASSERT_EQ(Document().SetTime(t, false), kNoErr);
        ASSERT_EQ(host_->PlaceAtWorldPosition(object, p, false, false), kNoErr);
        uint8_t changed = 0;
        ASSERT_EQ(object->SetKeyAtTime(&t, &changed, -1), kNoErr);
        Clock().ExtendKeyDuration(t);
    }
    static double X(C3dObject* object)
    {
        C3dVector p;
        return object->GetWorldPosition(p).x;
    }
    // The columns of the tick picture that hold a tick.
    std::vector<int32_t> TickColumns()
    {
        std::vector<int32_t> columns;
        CImElement* ticks = Image("time guide|guide line|ticker mark");
        CImNavigator pixels(ticks->Image(), nullptr, false, false);
        for (int32_t x = 0; x < pixels.TotalX(); ++x)
            if (pixels.AtAbs(x, 0)->Get() == 0x7FFFFFFFu)
                columns.push_back(x);
        return columns;
    }

    bool stubMonitor_ = false;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CTimePaletteCommandHost> host_;
    std::unique_ptr<CTxElement> readout_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CTimePalette> palette_;
    uint8_t prefs_[CTimePalette::kPrefRecordSize] = {};
};

// A copy of the palette's source with one line taken out, compiled into the test's folder.
std::string TimePaletteVariant(const std::string& folder, const std::string& drop, const std::string& dropRequire)
{
    std::ifstream in(std::string(QUARN_UI_SOURCE_DIR) + "/timepalette.yaml");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if ((!drop.empty() && line.find(drop) != std::string::npos) ||
            (!dropRequire.empty() && line.find(dropRequire) != std::string::npos))
            continue;
        const std::string templates = "../templates/controls.yaml";
        if (const size_t at = line.find(templates); at != std::string::npos)
            line.replace(at, templates.size(), std::string(QUARN_UI_SOURCE_DIR) + "/" + templates);
        out << line << "\n";
    }
    const std::string yaml = folder + "/variant.yaml", dat = folder + "/timepalette.dat";
    std::ofstream(yaml) << out.str();
    uires::Compile({yaml, dat, TimePaletteDataPath("system"), ""});
    return dat;
}

} // namespace

// Every name the set-up binds is found at the depth it looks; a resource without one of them,
// or without menu 232, fails the set-up with 6 instead of binding to nothing.
TEST_F(TimePaletteWindowTest, TheSetUpBindsEveryNameAndFailsWithSixWithoutOne)
{
    for (const char* path : {"time guide|guide back right|scale right", "time guide|scrubber",
                             "time guide|guide line|guide working cap right", "time controls|memory dot 7",
                             "key controls|key", "vcr container|solo mode", "palette container|page flip"})
        EXPECT_NE(palette_->Element(path), nullptr) << path;
    EXPECT_EQ(palette_->MemoryDot(6)->UserData(CExObject::kUserData2), 6);
    EXPECT_EQ(palette_->KeyCommands().Count(), 3u);
    EXPECT_TRUE(palette_->SelectionFaceShown()) << "a new palette opens on the selection area";

    const struct {
        const char* drop;
        const char* require;
    } variants[] = {
        {"{imel: ticker mark,", "guide line|ticker mark\""},
        {"{imel: memory dot 4,", "memory dot 4\", kind"},
        {"{imel: sel tools,", "vcr container|sel tools\""},
        {"{id: 232, popup", "{menu: 232}"},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.drop);
        palette_.reset();
        env_.reset();
        std::string file;
        ASSERT_NO_THROW(file = TimePaletteVariant(Path(""), v.drop, v.require));
        palette_ = MakePalette(file);
        ASSERT_NE(palette_, nullptr);
        EXPECT_EQ(palette_->Setup(), kErrNotFound);
    }
}

// Times become pixels as trunc((t - origin) / spp); the bars follow the play range and the
// duration, and the ticks the step.
TEST_F(TimePaletteWindowTest, TheTimeScaleFollowsTheClock)
{
    w3dCAnimManager& clock = Clock();
    const CiRect line = palette_->GuideLineRect();
    CImElement* scrubber = Image("time guide|scrubber");
    const int32_t w = scrubber->Location().Width();
    // The scrubber stays on the guide line: left = x - trunc(w / 2) + 4.
    const struct {
        double t;
        int32_t x;
    } marks[] = {{0.0, line.left}, {0.45, line.left + 100}, {-5.0, line.left}, {100.0, line.right}};
    for (const auto& m : marks) {
        palette_->PlaceTimeMarker(scrubber, m.t, 0.5, false);
        EXPECT_EQ(scrubber->Location().left, m.x - w / 2 + 4) << m.t;
    }

    CElement* recorded = palette_->Element("time guide|guide line|guide recorded");
    CElement* working = palette_->Element("time guide|guide line|guide working");
    CImElement* cap = Image("time guide|guide line|guide working cap right");
    const int32_t capWidth = cap->Location().Width();
    // No animation: the bars hide and the cap sits on pixel 0.
    clock.SetDuration(0.0);
    ASSERT_EQ(palette_->UpdatePlayRange(false), kNoErr);
    EXPECT_FALSE(recorded->Visible());
    EXPECT_FALSE(working->Visible());
    EXPECT_EQ(cap->Location().left, -(capWidth / 2));
    // Without a range set the range is the whole animation.
    clock.SetDuration(1.8);
    clock.SetPlayStartTime(0.5);
    clock.SetPlayEndTime(1.0);
    ASSERT_EQ(palette_->UpdatePlayRange(false), kNoErr);
    EXPECT_EQ(clock.PlayRangeStart(), 0.0);
    EXPECT_EQ(clock.PlayRangeEnd(), 1.8);
    EXPECT_EQ(recorded->Location().right, 400);
    EXPECT_EQ(cap->Location().left, 400 - capWidth / 2);
    EXPECT_TRUE(cap->Visible());
    // A set range is kept inside the animation: the end first, then the start.
    clock.SetRangeSet(true);
    clock.SetPlayStartTime(1.5);
    clock.SetPlayEndTime(3.0);
    clock.SetDuration(0.9);
    ASSERT_EQ(palette_->UpdatePlayRange(false), kNoErr);
    EXPECT_DOUBLE_EQ(clock.PlayRangeEnd(), 0.9);
    EXPECT_DOUBLE_EQ(clock.PlayRangeStart(), 0.9);
    EXPECT_EQ(working->Location().left, 200);

    // Ticks every step: one frame at 24 fps and 0.0045 s a pixel is 9.26 pixels.
    clock.SetStepUnit(1);
    ASSERT_EQ(palette_->DrawTickMarks(false), kNoErr);
    std::vector<int32_t> ticks = TickColumns();
    ASSERT_GE(ticks.size(), 10u);
    EXPECT_EQ(ticks[0], 9);
    EXPECT_EQ(ticks[1], 18);
    EXPECT_EQ(ticks[2], 27);
    EXPECT_EQ(ticks[3], 37);
    // A scrolled scale starts its ticks at the first step right of the origin.
    ASSERT_EQ(palette_->ScrollToTime(false, false, 10.0), kNoErr);
    const double origin = palette_->ScrollOrigin();
    EXPECT_NEAR(origin, 10.0 - palette_->VisibleSpan(), 1e-12);
    ticks = TickColumns();
    const float spacing = float(1.0 / 24.0) / palette_->SecondsPerPixel();
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0], int32_t(spacing - std::fmod(float(origin / double(palette_->SecondsPerPixel())), spacing)));
    // Steps under 3 pixels draw no ticks.
    palette_->SetSecondsPerPixel(CTimePalette::kMaxSecondsPerPixel);
    ASSERT_EQ(palette_->DrawTickMarks(false), kNoErr);
    EXPECT_TRUE(TickColumns().empty());
}

// A zoom step changes the seconds a pixel by 0.001 within [0.0005, 0.9]; a current time the
// narrower span leaves behind moves onto its end and the scene is evaluated there.
TEST_F(TimePaletteWindowTest, AZoomScaleStepKeepsTheScaleInItsRangeAndTheTimeInView)
{
    w3dCAnimManager& clock = Clock();
    clock.SetDuration(10.0);
    clock.SetCurrentTime(0.0);
    ASSERT_EQ(palette_->ScrollToTime(false, true, 0.0), kNoErr);
    const struct {
        float before;
        int32_t dx;
        float after;
    } steps[] = {{0.0045f, 3, 0.0055f}, {0.0045f, -1, 0.0035f}, {0.0012f, -2, 0.0005f}, {0.8995f, 1, 0.9f}};
    for (const auto& s : steps) {
        palette_->SetSecondsPerPixel(s.before);
        EXPECT_EQ(palette_->ZoomScale(s.dx), 26);
        EXPECT_FLOAT_EQ(palette_->SecondsPerPixel(), s.after) << s.before << " " << s.dx;
        EXPECT_NEAR(palette_->VisibleSpan(),
                    palette_->GuideLineRect().Width() * double(palette_->SecondsPerPixel()), 1e-9);
    }
    EXPECT_EQ(palette_->ZoomScale(0), 26);
    EXPECT_FLOAT_EQ(palette_->SecondsPerPixel(), 0.9f) << "no move, no step";

    // At 0.0045 s a pixel the time 1.5 is in view; a step in leaves it behind the span's end.
    palette_->SetSecondsPerPixel(0.0045f);
    ASSERT_EQ(palette_->ZoomScale(1), 26);
    clock.SetCurrentTime(1.5);
    ASSERT_GT(palette_->ScrollOrigin() + palette_->VisibleSpan(), 1.5);
    const double origin = palette_->ScrollOrigin();
    palette_->SetSecondsPerPixel(0.0035f);
    ASSERT_EQ(palette_->ZoomScale(-1), 26);
    EXPECT_NEAR(clock.CurrentTime(), origin + palette_->VisibleSpan(), 1e-9) << "onto the span's end";
    EXPECT_LT(clock.CurrentTime(), 1.5);
}

// The scale's layout follows its end groups: the fill between them, the guide line from the left
// group's left to the right group's right less the margins the file gave it, the tick picture and
// the visible span the line's new width.
TEST_F(TimePaletteWindowTest, TheScaleLayoutStretchesTheGuideLineBetweenItsEndGroups)
{
    CElement* left = palette_->Element("time guide|guide back left");
    CElement* fill = palette_->Element("time guide|guide back fill");
    CElement* right = palette_->Element("time guide|guide back right");
    CElement* line = palette_->Element("time guide|guide line");
    CImElement* ticks = Image("time guide|guide line|ticker mark");
    ASSERT_TRUE(left && fill && right && line && ticks);
    const CiRect before = line->Location();
    const int32_t marginLeft = before.left - left->Location().left;
    const int32_t marginRight = right->Location().right - before.right;
    // The right group 60 pixels further right.
    CiRect r = right->Location();
    r.left += 60;
    r.right += 60;
    ASSERT_EQ(right->SetLocation(r, false), kNoErr);
    palette_->SetSecondsPerPixel(0.01f);
    ASSERT_EQ(palette_->LayoutScale(), kNoErr);
    const CiRect after = line->Location();
    EXPECT_EQ(after.left, left->Location().left + marginLeft);
    EXPECT_EQ(after.right, r.right - marginRight);
    EXPECT_EQ(after.Width(), before.Width() + 60);
    EXPECT_EQ(fill->Location().left, left->Location().right);
    EXPECT_EQ(fill->Location().right, r.left);
    EXPECT_EQ(palette_->GuideLineRect(), after);
    EXPECT_NEAR(palette_->VisibleSpan(), after.Width() * 0.01, 1e-6);
    ASSERT_NE(ticks->Image(), nullptr);
    EXPECT_EQ(int32_t(ticks->Image()->UnitsPerRow()), after.Width());
    EXPECT_EQ(ticks->Location(), CiRect(0, 0, after.Height(), after.Width()));
}

// The face, the list mode, the animation mode, the step unit and the interaction flags are kept
// in the preferences record and come back from it; a record whose first word is not 1 is not
// restored from but written.
TEST_F(TimePaletteWindowTest, ItsStateIsKeptInThePreferencesRecord)
{
    Clock().SetAnimationMode(true);
    Clock().SetStepUnit(4);
    palette_->SetSelectionListMode(3);
    ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
    CTimePalette::sInteractionFlags = 0x20;
    ASSERT_EQ(palette_->KeepState(false), kNoErr);
    Clock().SetAnimationMode(false);
    Clock().SetStepUnit(1);
    palette_->SetSelectionListMode(0);
    CTimePalette::sInteractionFlags = 0;

    // Not restored from a record that is not valid: the palette's state is written instead.
    ASSERT_EQ(palette_->KeepState(true), kNoErr);
    EXPECT_EQ(Clock().StepUnit(), 1);
    EXPECT_EQ(prefs_[CTimePalette::kPrefListMode], 0);

    ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
    ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);  // the time face again
    Clock().SetAnimationMode(true);
    Clock().SetStepUnit(4);
    palette_->SetSelectionListMode(3);
    CTimePalette::sInteractionFlags = 0x20;
    ASSERT_EQ(palette_->KeepState(false), kNoErr);
    const int32_t valid = 1;
    std::memcpy(prefs_, &valid, 4);
    // A second palette restores all of it at its set-up.
    palette_.reset();
    Clock().SetStepUnit(1);
    CTimePalette::sInteractionFlags = 0;
    palette_ = MakePalette(TimePaletteDataPath("timepalette"));
    ASSERT_EQ(palette_->Setup(), kNoErr);
    EXPECT_FALSE(palette_->SelectionFaceShown());
    EXPECT_EQ(palette_->SelectionListMode(), 3);
    EXPECT_TRUE(Clock().AnimationMode());
    EXPECT_EQ(Clock().StepUnit(), 4);
    EXPECT_EQ(CTimePalette::sInteractionFlags, 0x20u);
    CTimePalette::sInteractionFlags = 0;
}

// The select-by-type names stand for their family, type and sub-type; other names for none.
TEST_F(TimePaletteWindowTest, EverySelectByTypeNameStandsForItsKind)
{
    const struct {
        const char* name;
        const char* codes;
    } rows[] = {
        {"sel slabs", "3dobslab"},          {"sel planes", "3dobplne"},
        {"sel terrains", "3dobhfld"},       {"sel trees", "3dobtree"},
        {"sel stones", "3dobtmshstne"},     {"sel sym lattices", "3dobsymh"},
        {"sel metaballs", "3dobblob"},      {"sel spheres", "3dobsphr"},
        {"sel tori", "3dobtoru"},           {"sel cylinders", "3dobcylr"},
        {"sel cubes", "3dobcube"},          {"sel pyramids", "3dobpyra"},
        {"sel cones", "3dobcone"},          {"sel disks", "3dobcirc"},
        {"sel squares", "3dobsqre"},        {"sel groups", "3dobgrou"},
        {"sel radial lights", "lghtsphr"},  {"sel spotlights", "lghtcone"},
        {"sel square spotlights", "lghtpyrm"}, {"sel parallel lights", "lghtcube"},
        {"sel round parallel lights", "lghtcyln"}, {"sel distant lights", "lghtdist"},
        {"sel r parallel lights", "lghtprllronp"}, {"sel s parallel lights", "lghtprllsqup"},
        {"sel sphere dome lights", "lghtclstsphd"}, {"sel cube dome lights", "lghtclstcubd"},
        {"sel sphere fill lights", "lghtclstsphf"}, {"sel cube fill lights", "lghtclstcubf"},
    };
    const auto code = [](const char* c) {
        return c[0] ? (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                          (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]))
                    : 0u;
    };
    for (const auto& r : rows) {
        uint32_t family = 1, type = 1, sub = 1;
        ASSERT_TRUE(CTimePalette::SelectByTypeCodes(r.name, family, type, sub)) << r.name;
        EXPECT_EQ(family, code(r.codes)) << r.name;
        EXPECT_EQ(type, code(r.codes + 4)) << r.name;
        EXPECT_EQ(sub, std::strlen(r.codes) > 8 ? code(r.codes + 8) : 0u) << r.name;
    }
    uint32_t family = 0, type = 0, sub = 0;
    EXPECT_FALSE(CTimePalette::SelectByTypeCodes("sel everything", family, type, sub));
}

// Without a selection and without keys at the time, deleting keys changes nothing and is
// handled; a selected torus loses its keys at the time on channels 0 to 8, its radii among them.
TEST_F(TimePaletteWindowTest, DeleteKeysTakesTheChannelsOfTheSelectedKind)
{
    Clock().SetAnimationMode(true);
    ClearSelection(Document().Selection());
    EXPECT_EQ(palette_->DeleteKeys(false, false, false), 26);
    host_->last = nullptr;
    ASSERT_EQ(CreateTorusCommand(*host_), kNoErr);
    C3dObject* torus = host_->last;
    ASSERT_NE(torus, nullptr);
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(Document().SetTime(t, false), kNoErr);
    ASSERT_EQ(torus->SetKeyAtTime(&t, &changed, -1), kNoErr);
    ASSERT_TRUE(torus->Timelines().HasKeyInRange(&t, 8, 8));
    EXPECT_EQ(palette_->DeleteKeys(false, false, false), 26);
    EXPECT_FALSE(torus->Timelines().HasKeyInRange(&t, 0, 8));
}

// The mode is the entry the mode image shows. Modes 2 to 7 hide the extra key control and turn
// the six key buttons off; the others show and turn them on, but for the first while the mode
// is 1 and the main camera tracks a target.
TEST_F(TimePaletteWindowTest, TheModeImageSetsTheModeAndTheKeyButtonsFollowIt)
{
    // A picture list of three entries: normal, lit, pressed.
    CImElement* modeImage = Image("time controls|memory dot 1");
    ASSERT_TRUE(modeImage && modeImage->IxImage() && modeImage->IxImage()->Entries() >= 3);
    CElement* extra = palette_->Element("key controls|time options");
    ASSERT_NE(extra, nullptr);
    palette_->SetModeImage(modeImage);
    palette_->SetExtraKeyControl(extra);
    auto buttonsOn = [&] {
        std::string on;
        for (int32_t i = 0; i < CTimePalette::kKeyButtonCount; ++i)
            on += palette_->KeyButton(i) && palette_->KeyButton(i)->Active() ? '1' : '0';
        return on;
    };
    auto showMode = [&](uint32_t index) {
        EXPECT_EQ(modeImage->IxImage()->SetIndex(index), kNoErr);
        EXPECT_EQ(palette_->ShowModeAndRedraw(), kNoErr);
        EXPECT_EQ(palette_->Mode(), int32_t(index));
        EXPECT_EQ(modeImage->Image(), modeImage->IxImage()->Image(index)) << "the mode's entry shows";
    };
    C3dObject* target = Sphere(C3dVector(2, 0, 0));
    C3dObject* camera = Document().StandardCamera(0);
    ASSERT_TRUE(target && camera);

    showMode(2);
    EXPECT_EQ(buttonsOn(), "000000");
    EXPECT_FALSE(extra->Visible());
    showMode(0);
    EXPECT_EQ(buttonsOn(), "111111");
    EXPECT_TRUE(extra->Visible());
    ASSERT_EQ(camera->SetTrackTarget(target), kNoErr);
    showMode(1);
    EXPECT_EQ(buttonsOn(), "011111") << "add key stays off for a tracking main camera";
    showMode(0);
    EXPECT_EQ(buttonsOn(), "111111");
    ASSERT_EQ(camera->SetTrackTarget(nullptr), kNoErr);
    showMode(1);
    EXPECT_EQ(buttonsOn(), "111111");

    // Without a mode image the mode stays and the key controls follow it.
    palette_->SetModeImage(nullptr);
    EXPECT_EQ(palette_->ShowMode(false), kNoErr);
    EXPECT_EQ(palette_->Mode(), 1);
}

// The key menus: the camera, the sky and the sun, then the selected torus after a separator. The
// delete menu lists only what is keyed within 0.0001 of the current time (everything animated
// with Shift at the press); its fixed items without such keys are off.
TEST_F(TimePaletteWindowTest, TheKeyMenusListTheFixedItemsAndTheSelection)
{
    Clock().SetAnimationMode(true);
    ClearSelection(Document().Selection());
    const auto items = [&](bool add, bool allKeys) {
        CMenu* loaded = nullptr;
        EXPECT_EQ(CMenu::GetResMenu(palette_->ResEnv(), CTimePalette::kAddKeyMenu, loaded, HWND(0)), kNoErr);
        std::unique_ptr<CMenu> menu(loaded);
        std::vector<std::string> shown;
        if (!menu)
            return shown;
        EXPECT_EQ(add ? palette_->BuildAddKeyMenu(*menu) : palette_->BuildDeleteKeyMenu(*menu, allKeys), kNoErr);
        CHolder held(menu.get());
        for (uint32_t i = 0; i < menu->Used(); ++i) {
            const CMenuItem* item = menu->GetEntry(i);
            shown.push_back(std::string(item->Name()) + ((item->Flags() & CMenuItem::kDisabled) ? " (off)" : ""));
        }
        palette_->FreeMenuItems();
        return shown;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(items(false, false), (V{"Camera (off)", "Sky (off)", "Sun (off)"})) << "nothing keyed";

    host_->last = nullptr;
    ASSERT_EQ(CreateTorusCommand(*host_), kNoErr);
    C3dObject* torus = host_->last;
    ASSERT_NE(torus, nullptr);
    torus->SetName("Ring");
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(Document().SetTime(t, false), kNoErr);
    ASSERT_EQ(torus->SetKeyAtTime(&t, &changed, -1), kNoErr);
    ASSERT_EQ(Document().SetTime(t + 0.00005, false), kNoErr);
    EXPECT_EQ(items(false, false), (V{"Camera (off)", "Sky (off)", "Sun (off)", "", "Ring"}));
    ASSERT_EQ(Document().SetTime(t + 0.0002, false), kNoErr);
    EXPECT_EQ(items(false, false), (V{"Camera (off)", "Sky (off)", "Sun (off)"})) << "0.0002 away is no key";
    EXPECT_EQ(items(false, true), (V{"Camera (off)", "Sky (off)", "Sun (off)", "", "Ring"})) << "all keys";
    EXPECT_EQ(items(true, false), (V{"Camera", "Sky", "Sun", "", "Ring"}));
}

// ---- On a real X server ----------------------------------------------------------------------------

namespace {

class TimePaletteDesktop : public xtest::CDesktop<TimePaletteWindowTest> {
protected:
    // The desktop point of a spot of the element (its own coordinates).
    POINT At(const char* path, int32_t dx = -1, int32_t dy = -1)
    {
        CElement* e = palette_->Element(path);
        EXPECT_NE(e, nullptr) << path;
        if (!e)
            return POINT{0, 0};
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        const int32_t x = dx < 0 ? (r.left + r.right) / 2 : r.left + dx;
        const int32_t y = dy < 0 ? (r.top + r.bottom) / 2 : r.top + dy;
        return platform::ClientToScreen(palette_->DestWindow(), POINT{x, y});
    }
    // A drag as a hand makes it: the press, then the moves and the release spread over time by
    // the server, so that the palette's own tracking loop sees them arrive one by one.
    void DragSlowly(POINT from, POINT to, int steps = 10, int stepMs = 30, bool alt = false)
    {
        ::Display* d = input_.Display();
        input_.MoveTo(from.x, from.y);
        xtest::Pump(100);
        const KeyCode altKey = XKeysymToKeycode(d, XK_Alt_L);
        if (alt)
            XTestFakeKeyEvent(d, altKey, 1, 0);
        XTestFakeButtonEvent(d, 1, 1, 0);
        // Relative moves: a drag that puts the pointer back reads the display's relative motion.
        int x = from.x, y = from.y;
        for (int i = 1; i <= steps; ++i) {
            const int nx = from.x + (to.x - from.x) * i / steps, ny = from.y + (to.y - from.y) * i / steps;
            XTestFakeRelativeMotionEvent(d, nx - x, ny - y, stepMs);
            x = nx;
            y = ny;
        }
        XTestFakeButtonEvent(d, 1, 0, stepMs * 3);
        if (alt)
            XTestFakeKeyEvent(d, altKey, 0, stepMs);
        XFlush(d);
        xtest::Pump(steps * stepMs + 600);
    }
    // A click on the element as a hand makes it: the pointer moved there first.
    void ClickOn(const char* path, int pauseMs = 300)
    {
        const POINT at = At(path);
        input_.MoveTo(at.x, at.y);
        xtest::Pump(60);
        input_.Click(at.x, at.y);
        xtest::Pump(pauseMs);
    }
    void ShowPalette(bool timeFace = true)
    {
        if (timeFace && palette_->SelectionFaceShown()) {
            ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
        }
        ASSERT_TRUE(palette_->MoveTo(C2iVector(100, 300)));
        ASSERT_TRUE(palette_->Show(true));
        xtest::Pump(300);
    }
    // A sphere keyed at x = 0 (time 0) and x = 10 (time 2), the clock at 0 in animation mode.
    C3dObject* AnimatedSphere()
    {
        Clock().SetAnimationMode(true);
        C3dObject* s = Sphere(C3dVector(0, 0, 0));
        EXPECT_NE(s, nullptr);
        if (!s)
            return nullptr;
        KeyAt(s, 0.0, C3dVector(0, 0, 0));
        KeyAt(s, 2.0, C3dVector(10, 0, 0));
        EXPECT_EQ(Document().SetTime(0.0, true), kNoErr);
        Document().UndoManager().ClearHistory();
        return s;
    }

    xtest::CXInput input_;
};

} // namespace

// A drag of the scrubber moves the current time (snapped to frames) and the document follows:
// the sphere moves along its keys; the drag is one undoable time change, and undoing it
// returns to time 0 and the sphere to its first key.
TEST_F(TimePaletteDesktop, DraggingTheScrubberMovesTheTimeAndTheSceneFollows)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ShowPalette();
    const POINT from = At("time guide|scrubber");
    DragSlowly(from, POINT{from.x + 60, from.y});
    xtest::Pump(400);
    const double t = Clock().CurrentTime();
    EXPECT_GT(t, 0.1);
    EXPECT_LT(t, 1.9);
    EXPECT_NEAR(t * 24.0, std::round(t * 24.0), 1e-9) << "on a frame";
    EXPECT_NEAR(X(sphere), 5.0 * t, 0.6) << "the sphere follows its keys";
    EXPECT_TRUE(Clock().AnimationMode()) << "the drag gives the mode back";
    EXPECT_EQ(RingEntries(), 1);
    EXPECT_STREQ(readout_->TxString(), Clock().FormatCurrentTime());

    ASSERT_EQ(Document().UndoManager().Undo(), kNoErr);
    EXPECT_EQ(Clock().AnimationTime(), 0.0);
    EXPECT_NEAR(X(sphere), 0.0, 1e-9);
    (void)palette_->Hide();
}

// The working cap's drag changes the animation's length in whole frames; a click on the guide
// line moves the nearer end of the play range, an Option-click gives back the whole range.
TEST_F(TimePaletteDesktop, TheCapAndTheGuideLineSetTheLengthAndThePlayRange)
{
    XTEST_NEEDS_SERVER(input_);
    ShowPalette();
    // At 24 frames a second and 0.0045 s a pixel a frame is 9.26 pixels: the cap's drag changes
    // the length only once the pixels make a whole frame, and then by whole frames.
    const struct {
        double frames;
        int dx;
        double expected;
    } drags[] = {{2.5, 10, 3.0}, {2.5, -10, 2.0}, {2.5, 5, 2.5}, {24.0, 10, 25.0}};
    for (const auto& c : drags) {
        SCOPED_TRACE(c.dx);
        Clock().SetDuration(c.frames / 24.0);
        ASSERT_EQ(palette_->UpdatePlayRange(true), kNoErr);
        xtest::Pump(100);
        const POINT cap = At("time guide|guide line|guide working cap right");
        DragSlowly(cap, POINT{cap.x + c.dx, cap.y}, 1);
        EXPECT_NEAR(Clock().Duration() * 24.0, c.expected, 1e-9);
        EXPECT_EQ(Clock().TimeScale(), 1.0) << "without Control the keys keep their times";
    }
    // With Control at the start of the drag the keys play faster instead.
    Clock().SetDuration(1.0);
    ASSERT_EQ(palette_->UpdatePlayRange(true), kNoErr);
    xtest::Pump(100);
    const POINT cap = At("time guide|guide line|guide working cap right");
    XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Control_L), 1, 0);
    XSync(input_.Display(), 0);
    xtest::Pump(50);
    DragSlowly(cap, POINT{cap.x - 20, cap.y}, 1);
    XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Control_L), 0, 0);
    XSync(input_.Display(), 0);
    xtest::Pump(100);
    EXPECT_NEAR(Clock().Duration() * 24.0, 22.0, 1e-9);
    EXPECT_NEAR(Clock().TimeScale(), 24.0 / 22.0, 1e-12);
    EXPECT_EQ(Clock().KeyDuration(), 1.0);
    EXPECT_FALSE(Clock().ScaleOnChange()) << "the drag's choice ends with it";
    Clock().ChangeDuration(0.0, false);
    Clock().SetDuration(1.0);
    Clock().SetRangeSet(false);
    ASSERT_EQ(palette_->UpdatePlayRange(true), kNoErr);

    const double d = Clock().Duration();
    const POINT line = At("time guide|guide line", 40, 8);
    input_.Click(line.x, line.y);
    xtest::Pump(300);
    EXPECT_TRUE(Clock().RangeSet());
    EXPECT_NEAR(Clock().PlayRangeStart(), std::round(40 * 0.0045 * 24.0) / 24.0, 1e-9);
    EXPECT_EQ(Clock().PlayRangeEnd(), d);

    // Option-click: the whole animation again.
    XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Alt_L), 1, 0);
    XSync(input_.Display(), 0);
    xtest::Pump(50);
    input_.Click(line.x, line.y);
    xtest::Pump(100);
    XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), XK_Alt_L), 0, 0);
    XSync(input_.Display(), 0);
    xtest::Pump(200);
    EXPECT_FALSE(Clock().RangeSet());
    EXPECT_EQ(Clock().PlayRangeStart(), 0.0);
    EXPECT_EQ(Clock().PlayRangeEnd(), d);
    (void)palette_->Hide();
}

// A double click on the scrubber asks for the time dialog ("edit time") and starts no drag.
TEST_F(TimePaletteDesktop, ADoubleClickOnTheScrubberAsksForTheTimeDialog)
{
    XTEST_NEEDS_SERVER(input_);
    struct SListener {
        static int32_t Proc(intptr_t identity, const CUIMessage* message, CCFEntryData*)
        {
            if (message && message->IDName() && std::strcmp(message->IDName(), "edit time") == 0)
                ++*reinterpret_cast<int*>(identity);
            return 0;
        }
    };
    int asked = 0;
    ASSERT_TRUE(commands_->AddMember(reinterpret_cast<intptr_t>(&asked), &SListener::Proc));
    ShowPalette();
    const POINT at = At("time guide|scrubber");
    input_.MoveTo(at.x, at.y);
    xtest::Pump(100);
    input_.Click(at.x, at.y);
    xtest::Pump(120);
    input_.Click(at.x, at.y);
    xtest::Pump(500);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Clock().CurrentTime(), 0.0);
    (void)palette_->Hide();
    (void)commands_->RemoveMember(reinterpret_cast<intptr_t>(&asked));
}

namespace {

// Holds the modifier keys down (XK_ keysyms) for the life of the guard.
class CTimePaletteHeldKeys {
public:
    CTimePaletteHeldKeys(xtest::CXInput& input, std::initializer_list<KeySym> keys) : input_(input), keys_(keys)
    {
        for (KeySym k : keys_)
            XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), k), 1, 0);
        XSync(input_.Display(), 0);
        xtest::Pump(60);
    }
    ~CTimePaletteHeldKeys()
    {
        for (KeySym k : keys_)
            XTestFakeKeyEvent(input_.Display(), XKeysymToKeycode(input_.Display(), k), 0, 0);
        XSync(input_.Display(), 0);
        xtest::Pump(60);
    }

private:
    xtest::CXInput& input_;
    std::vector<KeySym> keys_;
};

} // namespace

// The transport: "next" and "prev" step between the selected sphere's keys (to the end of the
// animation when no key follows), each one undoable time change, also at time 0 where "prev"
// cannot move; the step keys move by frames and not below 0; "end" and "start" go to the ends;
// a press on "play" released outside it does nothing.
TEST_F(TimePaletteDesktop, TheTransportStepsBetweenKeysAndFramesAsUndoableChanges)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    Clock().ExtendKeyDuration(4.0);
    ShowPalette();
    const auto click = [this](const char* name) { ClickOn(name, 250); };
    const struct {
        const char* button;
        double time;
        int32_t ring;
    } steps[] = {
        {"time controls|next", 2.0, 1}, {"time controls|next", 4.0, 2}, {"time controls|prev", 2.0, 3},
        {"time controls|prev", 0.0, 4}, {"time controls|prev", 0.0, 5}, {"time controls|end", 4.0, 6},
        {"time controls|start", 0.0, 7},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        click(step.button);
        EXPECT_DOUBLE_EQ(Clock().AnimationTime(), step.time);
        EXPECT_EQ(RingEntries(), step.ring);
    }
    EXPECT_NEAR(X(sphere), 0.0, 1e-9);
    click("time controls|next");
    EXPECT_NEAR(X(sphere), 10.0, 1e-9) << "the scene follows the key step";
    click("time controls|start");

    // The step keys: one frame a press, never below frame 0.
    input_.Key(XK_period);
    xtest::Pump(200);
    EXPECT_EQ(Clock().CurrentFrame(), 1u);
    input_.Key(XK_comma);
    input_.Key(XK_comma);
    xtest::Pump(200);
    EXPECT_EQ(Clock().CurrentFrame(), 0u);

    // A press on "play" that leaves the button before the release plays nothing.
    const int32_t ring = RingEntries();
    const POINT play = At("time controls|play");
    DragSlowly(play, POINT{play.x, play.y + 120}, 4);
    EXPECT_EQ(Clock().CurrentFrame(), 0u);
    EXPECT_EQ(RingEntries(), ring);
    (void)palette_->Hide();
}

// Keys through the palette: "add key" keys the selected sphere at the current time and lights
// "key"; a key within the key tolerance is snapped onto (never onto time 0); "del key" removes
// the key at the time; Shift, Option and Command together delete every key of the scene, say so
// once, and can be undone; memory dots store and recall times.
TEST_F(TimePaletteDesktop, KeysAndMemoryDotsAreSetAndClearedFromThePalette)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* sphere = AnimatedSphere();
    ASSERT_NE(sphere, nullptr);
    ShowPalette();
    const auto click = [this](const char* name) { ClickOn(name, 300); };
    CImElement* key = Image("key controls|key");
    const double t1 = 1.0;
    ASSERT_EQ(Document().SetTime(1.0, true), kNoErr);
    ASSERT_EQ(host_->PlaceAtWorldPosition(sphere, C3dVector(2, 0, 0), false, false), kNoErr);
    EXPECT_FALSE(sphere->Timelines().HasKeyAt(&t1));
    click("key controls|add key");
    EXPECT_TRUE(sphere->Timelines().HasKeyAt(&t1));
    EXPECT_EQ(key->ImOpacity(), 1.0f);

    // Near a key the indicator lights and the clock moves onto it; a key at 0 never moves it.
    ASSERT_EQ(Document().SetTime(1.00005, false), kNoErr);
    ASSERT_EQ(RefreshTimePalette(window_), 26);
    EXPECT_EQ(key->ImOpacity(), 1.0f);
    EXPECT_EQ(Clock().AnimationTime(), 1.0);
    ASSERT_EQ(Document().SetTime(0.00005, false), kNoErr);
    ASSERT_EQ(RefreshTimePalette(window_), 26);
    EXPECT_EQ(key->ImOpacity(), 1.0f);
    EXPECT_EQ(Clock().AnimationTime(), 0.00005);
    ASSERT_EQ(Document().SetTime(0.5, false), kNoErr);
    ASSERT_EQ(RefreshTimePalette(window_), 26);
    EXPECT_EQ(key->ImOpacity(), 0.0f);

    ASSERT_EQ(Document().SetTime(1.0, false), kNoErr);
    click("key controls|del key");
    EXPECT_FALSE(sphere->Timelines().HasKeyAt(&t1));
    const double t2 = 2.0;
    EXPECT_TRUE(sphere->Timelines().HasKeyAt(&t2));

    // Every key of the scene, undoably.
    auto* appl = dynamic_cast<CHeadlessAppl*>(CAppl::Appl());
    ASSERT_NE(appl, nullptr);
    appl->ClearErrors();
    {
        CTimePaletteHeldKeys held(input_, {XK_Shift_L, XK_Alt_L, XK_Control_L});
        click("key controls|del key");
    }
    EXPECT_FALSE(sphere->Timelines().HasKeyAt(&t2));
    ASSERT_EQ(appl->Errors().size(), 1u);
    EXPECT_EQ(appl->Errors()[0], "All keyframes on all objects were deleted.");
    ASSERT_EQ(Document().UndoManager().Undo(), kNoErr);
    EXPECT_TRUE(sphere->Timelines().HasKeyAt(&t2));

    // Memory dots: a click stores the time, a second click on the stored dot goes back to it;
    // an Option-click on an empty dot changes nothing of its picture.
    ASSERT_EQ(Document().SetTime(2.0, true), kNoErr);
    click("time controls|memory dot 1");
    EXPECT_EQ(Clock().MemoryDot(0), 2.0);
    EXPECT_EQ(Clock().SelectedDot(), 0);
    ASSERT_EQ(Document().SetTime(0.0, true), kNoErr);
    click("time controls|memory dot 1");
    EXPECT_EQ(Clock().AnimationTime(), 2.0);
    EXPECT_NEAR(X(sphere), 10.0, 1e-9);
    EXPECT_NE(dynamic_cast<CTimeChangeAction*>(Document().UndoManager().LastAction()), nullptr)
        << "going to a dot's time is an undoable time change";
    CImElement* empty = palette_->MemoryDot(3);
    const float opacity = empty->ImOpacity();
    {
        CTimePaletteHeldKeys held(input_, {XK_Alt_L});
        click("time controls|memory dot 4");
    }
    EXPECT_EQ(empty->ImOpacity(), opacity);
    EXPECT_EQ(CTimePalette::sSelectedDot, palette_->MemoryDot(0)) << "the selection mark stays";
    (void)palette_->Hide();
}

// The element under the pointer announces its help (a type-5 message with its two texts, each
// led by its point size, and a type-6 message with its place); the selection steppers take theirs by the family mode; leaving
// the palette takes the help away once.
TEST_F(TimePaletteDesktop, TheElementUnderThePointerAnnouncesItsHelp)
{
    XTEST_NEEDS_SERVER(input_);
    struct SHeard {
        std::vector<std::string> lines;
        static int32_t Proc(intptr_t identity, const CUIMessage* m, CCFEntryData*)
        {
            if (m && (m->MsgType() == 5 || m->MsgType() == 6))
                reinterpret_cast<SHeard*>(identity)->lines.push_back(std::to_string(m->MsgType()) + "|" +
                                                                     (m->IDName() ? m->IDName() : "") + "|" +
                                                                     (m->IDClass() ? m->IDClass() : ""));
            return 0;
        }
    } heard;
    ASSERT_TRUE(commands_->AddMember(reinterpret_cast<intptr_t>(&heard), &SHeard::Proc));
    ShowPalette(false);
    if (!palette_->SelectionFaceShown()) {
        ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
    }
    xtest::Pump(200);
    const auto beat = [] {
        const CCFEntryParms parms(0, 0, 1);
        (void)CAppl::Appl()->HeartbeatCF()->Execute(&parms);
    };
    const auto hover = [&](POINT p) {
        input_.MoveTo(p.x, p.y);
        xtest::Pump(150);
        beat();
        beat();
    };
    const POINT first = At("selection container|sel first object"), last = At("selection container|sel last object");
    hover(first);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"5|12First of Kind|10Selects the first object of the kind.",
                                                      "6|12First of Kind|10Selects the first object of the kind."}));
    palette_->SetSelectionListMode(1);
    hover(last);
    heard.lines.clear();
    hover(first);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"5|12Previous Family|10Selects the previous family.",
                                                      "6|12Previous Family|10Selects the previous family."}));
    heard.lines.clear();
    hover(POINT{first.x, first.y - 400});
    beat();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"5||", "6||"})) << "taken away once";
    // Under a modal dialog's level the palette tells nothing; back at its own level it does.
    heard.lines.clear();
    commands_->IncreaseModality();
    hover(first);
    EXPECT_TRUE(heard.lines.empty());
    commands_->DecreaseModality();
    beat();
    EXPECT_EQ(heard.lines.size(), 2u);
    palette_->SetSelectionListMode(0);
    (void)palette_->Hide();
    (void)commands_->RemoveMember(reinterpret_cast<intptr_t>(&heard));
}

// The selection face's arrows, clicked: the outer two step through the objects of the current
// kind, the inner ones to the next kind that has objects; in selection list mode the inner ones
// step through the scene's objects.
TEST_F(TimePaletteDesktop, TheSelectionArrowsStepThroughKindsObjectsAndTheScene)
{
    XTEST_NEEDS_SERVER(input_);
    C3dObject* first = Sphere(C3dVector(0, 0, 0));
    C3dObject* second = Sphere(C3dVector(5, 0, 0));
    const SCreatePaletteEntry* cubeEntry = FindCreatePaletteEntry("cube", false, false);
    ASSERT_NE(cubeEntry, nullptr);
    host_->last = nullptr;
    ASSERT_EQ(RunCreatePaletteCommand(*host_, *cubeEntry), kNoErr);
    C3dObject* cube = host_->last;
    ASSERT_TRUE(first && second && cube);
    ShowPalette(false);
    if (!palette_->SelectionFaceShown()) {
        ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
        xtest::Pump(300);
    }
    const auto click = [this](const char* name) { ClickOn(name, 300); };
    const auto selected = [this] {
        std::vector<C3dObject*> out;
        for (uint32_t i = 0; i < Document().SelectionTable().Used(); ++i)
            out.push_back(*Document().SelectionTable()[i]);
        return out;
    };
    palette_->SetSelectionListMode(0);
    ClearSelection(Document().Selection());
    (void)SelectObject(Document().Selection(), second, true);
    const struct {
        const char* arrow;
        C3dObject* selects;
    } steps[] = {{"sel first object", first}, {"sel last object", second}, {"sel last object", first},
                 {"sel next object", cube}, {"sel prev object", first}};
    for (const auto& step : steps) {
        click((std::string("selection container|") + step.arrow).c_str());
        EXPECT_EQ(selected(), std::vector<C3dObject*>{step.selects}) << step.arrow;
    }

    // List mode: the pickable object after the selected one in the scene's table.
    std::vector<C3dObject*> pickable;
    for (uint32_t i = 0; i < Document().ObjectTable().Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*Document().ObjectTable()[i]); o && o->IsPickable())
            pickable.push_back(o);
    const auto at = std::find(pickable.begin(), pickable.end(), second);
    ASSERT_NE(at, pickable.end());
    C3dObject* after = at + 1 == pickable.end() ? pickable.front() : *(at + 1);
    palette_->SetSelectionListMode(1);
    (void)SelectObject(Document().Selection(), second, true);
    click("selection container|sel next object");
    EXPECT_EQ(selected(), std::vector<C3dObject*>{after});
    click("selection container|sel prev object");
    EXPECT_EQ(selected(), std::vector<C3dObject*>{second});
    palette_->SetSelectionListMode(0);
}

// The palette as a person sees it, kept as a picture when QUARN_SHOT_DIR is set.
TEST_F(TimePaletteDesktop, ScreenshotOfThePalette)
{
    XTEST_NEEDS_SERVER(input_);
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Clock().SetDuration(2.0);
    Clock().SetRangeSet(true);
    Clock().SetPlayStartTime(0.5);
    Clock().SetPlayEndTime(1.5);
    Clock().SetCurrentTime(1.0);
    Clock().SetMemoryDot(2, 0.7);
    ShowPalette();
    ASSERT_EQ(palette_->ShowCurrentTime(false, true, false, false), kNoErr);
    xtest::Pump(300);
    const CiRect size = palette_->HoElement()->Location();
    for (int k = 0; k < 10; ++k) {
        (void)palette_->Repaint(nullptr);
        xtest::Pump(25);
    }
    const RECT placed = platform::GetWindowRect(palette_->DestWindow());
    const uires::SPixels shot =
        GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    if (dir) {
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/time-palette.png").c_str(), shot));
    }
    (void)palette_->Hide();
}
