// The edit-time dialog built from the compiled edittime.dat over a document window's clock:
// typed values are held within their fields' ranges, OK writes the dialog's values into the clock
// in its order and Cancel nothing; the time change's undo step exchanges the times. On a real X
// server the dialog opens from a double click on the time palette's scrubber and takes typed
// keys and clicks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/EditTime.h"
#include "quarn/animui/TimeChangeAction.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/shell/DocWindow.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#undef CurrentTime

namespace {

std::string EditTimeDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

std::unique_ptr<CResourceEnv> EditTimeOpen(const std::string& file)
{
    return std::make_unique<CResourceEnv>(CFileSp(file.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess,
                                          true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}

class EditTimeWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = std::getenv("DISPLAY") == nullptr;
        if (stubMonitor_) {
            platform::ResetWindowing();
            static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
            platform::SetMonitors(kMonitor, 1);
        }
        ApplSpoolTest::SetUp();
        CFileSp system(EditTimeDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        env_ = EditTimeOpen(EditTimeDataPath("edittime"));
        ASSERT_TRUE(env_->IsValid());
        dialog_ = std::make_unique<CEditTime>(commands_.get(), env_.get());
        ASSERT_TRUE(dialog_->IsValid());
        ASSERT_EQ(dialog_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        palette_.reset();
        paletteEnv_.reset();
        dialog_.reset();
        env_.reset();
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
    w3dCAnimManager& Clock() { return window_->Document().Clock(); }
    // Ten seconds at 24 frames a second, the current time at 4 s.
    void TenSeconds()
    {
        Clock().SetDuration(10.0);
        Clock().SetCurrentTime(4.0);
        Clock().SetPlayStartTime(0.0);
        Clock().SetPlayEndTime(10.0);
        dialog_->Load(Clock());
    }

    bool stubMonitor_ = false;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CEditTime> dialog_;
    std::unique_ptr<CResourceEnv> paletteEnv_;
    std::unique_ptr<CTimePalette> palette_;
};

} // namespace

// A value outside a field's range is replaced by the nearest bound with a beep; one inside it
// stays as typed. The duration's frame part may equal the rate, the time's may not.
TEST_F(EditTimeWindowTest, TypedValuesAreHeldWithinTheirFieldsRanges)
{
    TenSeconds();
    const struct {
        int32_t field;
        double typed;
        int32_t held;
        bool beep;
    } cases[] = {
        {CEditTime::kCurHour, 100, 99, true},   {CEditTime::kCurHour, -3, 0, true},
        {CEditTime::kCurMinute, 59, 59, false}, {CEditTime::kCurMinute, 60, 59, true},
        {CEditTime::kCurSecond, 60, 59, true},  {CEditTime::kDurSecond, 59, 59, false},
        {CEditTime::kCurFrame, 24, 23, true},   {CEditTime::kDurFrame, 24, 24, false},
        {CEditTime::kDurFrame, 25, 24, true},   {CEditTime::kCurNumber, 100000, 99999, true},
        {CEditTime::kFps, 0, 1, true},          {CEditTime::kFps, 1000, 999, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CEditTime::kFieldNames[c.field]) + " " + std::to_string(c.typed));
        TenSeconds();
        const int32_t beeps = dialog_->beeps;
        dialog_->FieldChanged(c.field, c.typed);
        EXPECT_EQ(dialog_->beeps - beeps, c.beep ? 1 : 0);
        if (c.beep) {
            EXPECT_EQ(std::atoi(dialog_->Field(c.field)->GetText()), c.held) << "written back";
        }
        const CEditTime::SParts& t = dialog_->current;
        const int32_t value = c.field == CEditTime::kCurHour     ? t.hours
                              : c.field == CEditTime::kCurMinute ? t.minutes
                              : c.field == CEditTime::kCurSecond ? t.seconds
                              : c.field == CEditTime::kCurFrame  ? t.frame
                              : c.field == CEditTime::kCurNumber ? t.number
                              : c.field == CEditTime::kFps       ? int32_t(dialog_->fps)
                              : c.field == CEditTime::kDurSecond ? dialog_->duration.seconds
                                                                 : dialog_->duration.frame;
        EXPECT_EQ(value, c.held);
    }
    // A frame number splits into its parts; a lower rate brings the frame parts within it.
    TenSeconds();
    dialog_->FieldChanged(CEditTime::kCurNumber, 3650);
    EXPECT_EQ(dialog_->current.minutes, 2);
    EXPECT_EQ(dialog_->current.seconds, 32);
    EXPECT_EQ(dialog_->current.frame, 2);
    dialog_->FieldChanged(CEditTime::kCurFrame, 20);
    dialog_->FieldChanged(CEditTime::kFps, 12);
    EXPECT_EQ(dialog_->current.frame, 11);
    EXPECT_EQ(dialog_->current.number, int32_t(dialog_->Compose(dialog_->current) * 12.0));
    // With the play end shown, a frame number past the duration lengthens it.
    TenSeconds();
    dialog_->ShowTextMode(CEditTime::kPlayEnd, false);
    dialog_->FieldChanged(CEditTime::kCurNumber, 300);
    EXPECT_EQ(dialog_->duration.number, 300);
    EXPECT_EQ(dialog_->duration.seconds, 12);
    EXPECT_EQ(dialog_->duration.frame, 12);
}

// OK writes the dialog's choices and, only where they differ, its times, in its order.
TEST_F(EditTimeWindowTest, OkWritesWhatChangedInItsOrder)
{
    // Nothing changed: the times stay, the format, mode and scale flag are written; format 2
    // opens as frames and OK makes it format 1.
    TenSeconds();
    Clock().SetDisplayFormat(2);
    Clock().SetRangeSet(true);
    Clock().SetPlayStartTime(1.0);
    Clock().SetPlayEndTime(5.0);
    dialog_->Load(Clock());
    EXPECT_FALSE(dialog_->showTime);
    dialog_->playMode = 2;
    dialog_->scale = true;
    dialog_->Apply(Clock());
    EXPECT_EQ(Clock().DisplayFormat(), 1);
    EXPECT_EQ(Clock().PlayMode(), 2);
    EXPECT_TRUE(Clock().ScaleOnChange());
    EXPECT_EQ(Clock().CurrentTime(), 4.0);
    EXPECT_EQ(Clock().PlayRangeStart(), 1.0);
    EXPECT_EQ(Clock().PlayRangeEnd(), 5.0);
    EXPECT_TRUE(Clock().RangeSet());

    // A new length without a play range: the range becomes the whole new length.
    Clock().SetRangeSet(false);
    TenSeconds();
    dialog_->FieldChanged(CEditTime::kDurSecond, 5);
    dialog_->scale = false;
    dialog_->Apply(Clock());
    EXPECT_EQ(Clock().Duration(), 5.0);
    EXPECT_EQ(Clock().PlayRangeStart(), 0.0);
    EXPECT_EQ(Clock().PlayRangeEnd(), 5.0);
    EXPECT_FALSE(Clock().RangeSet());
    EXPECT_EQ(Clock().KeyDuration(), 5.0) << "crop";

    // Scaling from 10 s to 5 s plays the keys twice as fast.
    Clock().ChangeDuration(0.0, false);
    TenSeconds();
    dialog_->scale = true;
    dialog_->FieldChanged(CEditTime::kDurSecond, 5);
    dialog_->Apply(Clock());
    EXPECT_EQ(Clock().TimeScale(), 2.0);
    EXPECT_EQ(Clock().KeyDuration(), 10.0);
    EXPECT_EQ(Clock().CurrentTime(), 4.0) << "the typed current time is kept";
}

// Undoing a time change goes back; undoing again returns to the later time.
TEST_F(EditTimeWindowTest, TheTimeChangeUndoesAndRedoesByExchangingTimes)
{
    C3dDocument& document = window_->Document();
    ASSERT_EQ(document.SetTime(1.0, false), kNoErr);
    auto* action = new CTimeChangeAction(&document);
    ASSERT_EQ(document.SetTime(3.0, false), kNoErr);
    ASSERT_EQ(document.UndoManager().PostAction(action), kNoErr);
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_EQ(Clock().AnimationTime(), 1.0);
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_EQ(Clock().AnimationTime(), 3.0);
    EXPECT_FALSE(Clock().AnimationMode()) << "the mode held on only while the time is set";
}

namespace {

class EditTimeDesktop : public xtest::CDesktop<EditTimeWindowTest> {
protected:
    POINT Middle(CUIHostCanvas& window, const char* name)
    {
        CElement* e = nullptr;
        EXPECT_EQ(window.HoElement()->FindByPathName(name, e), kNoErr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(window.DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    xtest::CXInput input_;
};

} // namespace

// A double click on the palette's scrubber opens the dialog on the clock's values; a second typed
// into the seconds and OK move the clock there; the palette shows the new time.
TEST_F(EditTimeDesktop, TheScrubbersDoubleClickOpensTheDialogAndOkMovesTheTime)
{
    XTEST_NEEDS_SERVER(input_);
    paletteEnv_ = EditTimeOpen(EditTimeDataPath("timepalette"));
    palette_ = std::make_unique<CTimePalette>(commands_.get(), paletteEnv_.get(), CCanvas::EStyle(0x80000000u),
                                              CAppl::Appl());
    ASSERT_EQ(palette_->Setup(), kNoErr);
    if (palette_->SelectionFaceShown()) {
        ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
    }
    Clock().SetDuration(10.0);
    ASSERT_TRUE(palette_->MoveTo(C2iVector(100, 600)));
    ASSERT_TRUE(palette_->Show(true));
    ASSERT_TRUE(dialog_->MoveTo(C2iVector(200, 100)));
    xtest::Pump(300);

    const POINT scrubber = Middle(*palette_, "time guide|scrubber");
    input_.MoveTo(scrubber.x, scrubber.y);
    xtest::Pump(100);
    input_.Click(scrubber.x, scrubber.y);
    xtest::Pump(120);
    input_.Click(scrubber.x, scrubber.y);
    ASSERT_TRUE(xtest::PumpUntil([this] { return dialog_->Visible(); }));
    xtest::Pump(200);
    EXPECT_EQ(dialog_->current.number, 0);
    EXPECT_EQ(dialog_->duration.seconds, 10);
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const CiRect size = dialog_->HoElement()->Location();
        const RECT placed = platform::GetWindowRect(dialog_->DestWindow());
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/edit-time.png").c_str(), shot));
    }

    const POINT seconds = Middle(*dialog_, "text cur second");
    input_.Click(seconds.x, seconds.y);
    xtest::Pump(100);
    input_.Key(XK_Home);
    input_.Key(XK_End, true);
    input_.Type("7");
    xtest::Pump(150);
    EXPECT_EQ(dialog_->current.seconds, 7);
    const POINT frames = Middle(*dialog_, "check frames");
    input_.Click(frames.x, frames.y);
    xtest::Pump(100);
    EXPECT_FALSE(dialog_->showTime);
    const POINT ok = Middle(*dialog_, "ok button");
    input_.Click(ok.x, ok.y);
    ASSERT_TRUE(xtest::PumpUntil([this] { return !dialog_->Visible(); }));
    EXPECT_EQ(Clock().CurrentTime(), 7.0);
    EXPECT_EQ(Clock().DisplayFormat(), 1);
    // The palette shows the new time: its scrubber stands on 7 s.
    CElement* scrub = palette_->Element("time guide|scrubber");
    const CiRect line = palette_->GuideLineRect();
    const double p = (7.0 - palette_->ScrollOrigin()) / double(palette_->SecondsPerPixel()) + line.left;
    const int32_t x = int32_t(std::clamp(p, double(line.left), double(line.right)));
    EXPECT_EQ(scrub->Location().left, x - scrub->Location().Width() / 2 + 4);
    (void)palette_->Hide();
}
