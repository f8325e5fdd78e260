// The HDRI save dialog on a real X server, driven as a person drives it: a name with another
// type's extension is corrected (with a beep) and the dialog stays open, a projection chosen in
// the "Type:" list comes back in the caller's record; a record that forbids a projection leaves
// the list shut. Pictures of the
// dialog before and after are kept (desktop-hdri-save-*.png in the test's working folder).

#include "quarn/sky/HdriSaveOptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/FileDialog.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/Beep.h"
#include "platform/ModalDialog.h"
#include "platform/WinShim.h"
#include "tools/uires/UiArt.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

constexpr int kHdriDialogWidth = 560, kHdriDialogHeight = 436;
// Eight file types; the seventh is the one of the cylindrical and cubical projections.
constexpr char kHdriTestFilter[] = "Radiance (*.hdr)\0*.hdr\0Float TIFF (*.tif)\0*.tif\0Probe (*.hdr)\0*.hdr\0"
                                   "Float map (*.pfm)\0*.pfm\0Bitmap (*.bmp)\0*.bmp\0PNG (*.png)\0*.png\0"
                                   "Panorama (*.jpg)\0*.jpg\0TIFF (*.tiff)\0*.tiff\0";

struct SHdriDialogScript {
    Display* display = nullptr;
    xtest::CXInput* input = nullptr;
    int state = 0;
    int polls = 0;
    int waitUntil = 0;
    int popupPasses = 0;
    int pick = -1; // the popup entry to choose, from 0
    int popupStep = 0;
    std::chrono::steady_clock::time_point popupOpened;
    uint32_t beepsAtRefusal = 0;
    bool openAfterRefusal = false;
    uires::SPixels before, after;
    CiRect typeBox, okBox, cancelBox; // from the dialog's layout
};
SHdriDialogScript* gHdriScript = nullptr;

HWND HdriDialogWindow()
{
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w)) {
        const RECT r = platform::GetWindowRect(w);
        if (platform::IsWindowVisible(w) && r.right - r.left == kHdriDialogWidth)
            return w;
    }
    return 0;
}

uires::SPixels HdriGrab(const RECT& r)
{
    XSync(gHdriScript->display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return GrabScreen(gHdriScript->display, r.left, r.top, kHdriDialogWidth, kHdriDialogHeight);
}

// The middle of a box of the dialog's layout, on the desktop.
void HdriClickBox(const RECT& r, int x, int y, int w, int h)
{
    gHdriScript->input->Click(r.left + x + w / 2, r.top + y + h / 2);
}

// The dialog's loop. 0: a picture, Return on the typed "sky.tif" (refused and corrected);
// 1: the "Type:" list opened, its second entry chosen; 2: a picture, "Save" clicked.
void HdriDialogPoll()
{
    SHdriDialogScript& s = *gHdriScript;
    ++s.polls;
    const HWND dialog = HdriDialogWindow();
    // The popup's choice was let go: the dialog is back.
    if (s.pick >= 0 && s.popupStep == 3) {
        s.pick = -1;
        s.popupStep = 0;
        s.popupPasses = 0;
        s.waitUntil = s.polls + 30;
    }
    if (!dialog || s.polls < s.waitUntil || s.pick >= 0)
        return;
    const RECT r = platform::GetWindowRect(dialog);
    auto clickBox = [&](const CiRect& box) {
        s.input->Click(r.left + (box.left + box.right) / 2, r.top + (box.top + box.bottom) / 2);
    };
    if (s.polls > 20000) {
        clickBox(s.cancelBox);
        return;
    }
    switch (s.state) {
    case 0:
        if (s.polls < 30)
            return;
        s.before = HdriGrab(r);
        s.beepsAtRefusal = platform::BeepCount();
        s.input->MoveTo(r.left + 280, r.top + 200);
        s.input->Key(XK_Return);
        s.state = 1;
        s.waitUntil = s.polls + 30;
        break;
    case 1:
        s.openAfterRefusal = true;
        s.beepsAtRefusal = platform::BeepCount() - s.beepsAtRefusal;
        s.input->Click(r.left + s.typeBox.left + 30, r.top + (s.typeBox.top + s.typeBox.bottom) / 2);
        s.pick = 1;
        s.state = 2;
        break;
    case 2:
        s.after = HdriGrab(r);
        clickBox(s.okBox);
        s.state = 3;
        break;
    default:
        break;
    }
}

// A popup's loop: the pointer onto the entry to choose, pressed and let go there, in a
// person's time (a pass of the loop takes far less than a millisecond).
void HdriPopupPass(HWND popup)
{
    SHdriDialogScript& s = *gHdriScript;
    if (s.pick < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (s.popupPasses++ == 0)
        s.popupOpened = now;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.popupOpened).count();
    const RECT r = platform::GetWindowRect(popup);
    const int x = r.left + 20, y = r.top + 3 + 19 * s.pick + 9;
    if (s.popupStep == 0 && since > 300) {
        s.input->MoveTo(x, y);
        s.popupStep = 1;
    } else if (s.popupStep == 1 && since > 500) {
        s.input->Button(1, true);
        s.popupStep = 2;
    } else if (s.popupStep == 2 && since > 600) {
        s.input->Button(1, false);
        s.popupStep = 3;
    } else if (since > 5000) {
        // A popup that took no choice is closed by a click beside it, and the script gives up.
        s.input->Click(r.right + 40, r.bottom + 40);
        s.pick = -1;
        s.state = 99;
    }
}

// Where the "Type:" box and the buttons lie in the dialog, from its layout.
void HdriBoxes(SHdriDialogScript& s)
{
    CResourceEnv env(CFileSp(CFileDialog::ResourceFile().c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                     CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                     &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    ASSERT_TRUE(env.IsValid());
    CFileDialogModel model(CFileDialogModel::EKind::Save, nullptr, 0, "/", "x");
    CFileDialog layout(env, model, "Save");
    ASSERT_EQ(layout.Create(), kNoErr);
    s.typeBox = layout.ElementRect("type back");
    s.okBox = layout.ElementRect("ok");
    s.cancelBox = layout.ElementRect("cancel");
    ASSERT_GT(s.typeBox.Width(), 0);
    ASSERT_GT(s.okBox.Width(), 0);
    ASSERT_GT(s.cancelBox.Width(), 0);
}

int HdriLightPixels(const uires::SPixels& shot, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, int(shot.height)); ++y)
        for (int x = std::max(left, 0); x < std::min(right, int(shot.width)); ++x)
            n += Near(shot.argb[size_t(y) * shot.width + size_t(x)], 0xFFE6E6E6, 60);
    return n;
}

class HdriSaveDialogDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        if (!onServer_)
            return;
        UseSystemFile(*appl_);
        CFileDialog::SetResourceFile(std::string(QUARN_DATA_DIR) + "/filedialog.dat");
        display_ = XOpenDisplay(nullptr);
        folder_ = std::filesystem::temp_directory_path() / ("hdri-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        platform::SetInputPollHook(nullptr);
        platform::SetModalLoopHook(nullptr);
        gHdriScript = nullptr;
        if (onServer_) {
            CFileDialog::SetResourceFile("");
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
        if (display_)
            XCloseDisplay(display_);
        HostTest::TearDown();
        platform::ResetWindowing();
    }

    bool onServer_ = false;
    std::string why_;
    Display* display_ = nullptr;
    std::filesystem::path folder_;
};

} // namespace

TEST_F(HdriSaveDialogDesktop, TheNameFollowsTheFileTypeAndTheChosenProjectionComesBack)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    SHdriDialogScript script;
    script.display = display_;
    script.input = &input;
    HdriBoxes(script);
    gHdriScript = &script;
    platform::SetInputPollHook(&HdriDialogPoll);
    platform::SetModalLoopHook(&HdriPopupPass);

    // The seventh type (projections "Cylindrical" and "Cubical"), whose pattern is "*.jpg".
    char path[1024] = "sky.tif";
    int32_t filterIndex = 7;
    SHdriSaveOptions options;
    options.formatSelection = 9;
    options.projectionType = 9;
    const platform::FileDialogAnswer answer = RunHdriSaveDialog(kHdriTestFilter, "Save HDRI", folder_.c_str(), path,
                                                                sizeof path, filterIndex, &options);
    platform::SetInputPollHook(nullptr);
    platform::SetModalLoopHook(nullptr);

    ASSERT_EQ(answer, platform::FileDialogAnswer::Chosen);
    ASSERT_EQ(script.state, 3) << "the dialog was answered by the script";
    EXPECT_TRUE(script.openAfterRefusal) << "Return on sky.tif under the .jpg type kept the dialog open";
    EXPECT_EQ(script.beepsAtRefusal, 1u);
    EXPECT_EQ(filterIndex, 7);
    EXPECT_EQ(std::string(path), (folder_ / "sky.jpg").string()) << "the corrected name";
    EXPECT_EQ(options.projectionType, 4) << "\"Cubical\" under the seventh type";
    EXPECT_EQ(options.formatSelection, 0);

    ASSERT_EQ(script.before.argb.size(), size_t(kHdriDialogWidth) * kHdriDialogHeight);
    ASSERT_EQ(script.after.argb.size(), size_t(kHdriDialogWidth) * kHdriDialogHeight);
    EXPECT_TRUE(uires::WritePng("desktop-hdri-save-before.png", script.before));
    EXPECT_TRUE(uires::WritePng("desktop-hdri-save-after.png", script.after));
    // "Format:" and "Type:" with their entries are drawn in the options row; the type's entry
    // changed from "Cylindrical" to "Cubical".
    EXPECT_GT(HdriLightPixels(script.before, 20, 398, 80, 422), 30) << "\"Format:\"";
    EXPECT_GT(HdriLightPixels(script.before, 88, 398, 248, 422), 30) << "\"24 Bits Per Pixel\"";
    EXPECT_GT(HdriLightPixels(script.before, 338, 398, 518, 422), 30) << "\"Cylindrical\"";
    int changed = 0;
    for (int y = 398; y < 422; ++y)
        for (int x = 338; x < 518; ++x)
            changed += script.before.argb[size_t(y) * kHdriDialogWidth + size_t(x)] !=
                       script.after.argb[size_t(y) * kHdriDialogWidth + size_t(x)];
    EXPECT_GT(changed, 30);
}

// A record that forbids a projection starts with the "Type:" list disabled: a click on it opens
// nothing, and "Cancel" leaves the record untouched.
TEST_F(HdriSaveDialogDesktop, AForbiddenProjectionLeavesTheTypeListShutAndACancelTheRecordAlone)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    struct SScript {
        xtest::CXInput* input;
        int polls = 0;
        int popups = 0;
        CiRect typeBox, cancelBox;
    };
    static SScript s;
    s = SScript{&input};
    SHdriDialogScript boxes;
    HdriBoxes(boxes);
    s.typeBox = boxes.typeBox;
    s.cancelBox = boxes.cancelBox;
    platform::SetInputPollHook([] {
        const HWND dialog = HdriDialogWindow();
        if (!dialog)
            return;
        ++s.polls;
        const RECT r = platform::GetWindowRect(dialog);
        if (s.polls == 40) {
            s.input->Click(r.left + s.typeBox.left + 30, r.top + (s.typeBox.top + s.typeBox.bottom) / 2);
        } else if (s.polls == 120) {
            s.input->Click(r.left + (s.cancelBox.left + s.cancelBox.right) / 2,
                           r.top + (s.cancelBox.top + s.cancelBox.bottom) / 2);
        }
    });
    platform::SetModalLoopHook([](HWND) { ++s.popups; });

    char path[1024] = "probe";
    int32_t filterIndex = 3;
    SHdriSaveOptions options;
    options.projectionAllowed = 0;
    options.projectionType = 7;
    const platform::FileDialogAnswer answer = RunHdriSaveDialog(kHdriTestFilter, "Save HDRI", folder_.c_str(), path,
                                                                sizeof path, filterIndex, &options);
    platform::SetInputPollHook(nullptr);
    platform::SetModalLoopHook(nullptr);
    EXPECT_EQ(answer, platform::FileDialogAnswer::Cancelled);
    EXPECT_GE(s.polls, 120);
    EXPECT_EQ(s.popups, 0) << "the disabled list opened no popup";
    EXPECT_EQ(options.projectionType, 7);
    EXPECT_EQ(filterIndex, 3);
}

