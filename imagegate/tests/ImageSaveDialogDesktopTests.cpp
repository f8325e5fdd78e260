// The image save dialog on a real X server, driven as a person drives it: the "Compression:"
// list shows the chosen format's save options, a click opens it, a click on an option chooses
// it and "Save" saves; the dialog reports the option. Pictures of the dialog before and after
// are kept (desktop-image-save-*.png in the test's working folder).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/FileDialog.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/ModalDialog.h"
#include "platform/WinShim.h"
#include "tools/uires/UiArt.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

constexpr int kImageSaveDialogWidth = 560, kImageSaveDialogHeight = 436;

struct SImageSaveScript {
    Display* display = nullptr;
    xtest::CXInput* input = nullptr;
    int state = 0;
    int polls = 0;
    int popupPasses = 0;
    int lastPopupPoll = 0;
    CiRect okRect;
    RECT dialogRect{};
    uires::SPixels before, popup, after;
};
SImageSaveScript* gImageSaveScript = nullptr;

HWND ImageSaveDialogWindow()
{
    for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w)) {
        const RECT r = platform::GetWindowRect(w);
        if (platform::IsWindowVisible(w) && r.right - r.left == kImageSaveDialogWidth)
            return w;
    }
    return 0;
}

uires::SPixels ImageSaveGrab(const RECT& r, int w, int h)
{
    XSync(gImageSaveScript->display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return GrabScreen(gImageSaveScript->display, r.left, r.top, w, h);
}

// The dialog's loop: a picture, a click on the compression box; once an option was chosen and
// the popup has gone, another picture and a click on "Save".
void ImageSaveDialogPoll()
{
    SImageSaveScript& s = *gImageSaveScript;
    ++s.polls;
    const HWND dialog = ImageSaveDialogWindow();
    if (!dialog)
        return;
    const RECT r = platform::GetWindowRect(dialog);
    if (s.polls > 20000) {
        s.input->MoveTo(r.left + 280, r.top + 200);
        s.input->Key(XK_Escape);
        return;
    }
    if (s.state == 0 && s.polls >= 30) {
        s.dialogRect = r;
        s.before = ImageSaveGrab(r, kImageSaveDialogWidth, kImageSaveDialogHeight);
        s.state = 1;
        // The compression box of the layout: {112, 398, 250, 24}.
        s.input->Click(r.left + 112 + 40, r.top + 398 + 12);
    } else if (s.state == 2 && s.polls - s.lastPopupPoll > 30) {
        s.after = ImageSaveGrab(r, kImageSaveDialogWidth, kImageSaveDialogHeight);
        s.state = 3;
        // The "Save" button.
        const CiRect ok = s.okRect;
        s.input->Click(r.left + (ok.left + ok.right) / 2, r.top + (ok.top + ok.bottom) / 2);
    }
}

// The popup's loop: a picture, then the pointer onto its fourth option, pressed and let go
// there as a person does.
void ImageSavePopupPass(HWND popup)
{
    SImageSaveScript& s = *gImageSaveScript;
    s.lastPopupPoll = s.polls;
    if (s.state != 1)
        return;
    ++s.popupPasses;
    const RECT r = platform::GetWindowRect(popup);
    const int x = r.left + 20, y = r.top + 3 + 19 * 3 + 9;
    if (s.popupPasses == 30) {
        s.popup = ImageSaveGrab(r, r.right - r.left, r.bottom - r.top);
        s.input->MoveTo(x, y);
    } else if (s.popupPasses == 50) {
        s.input->Button(1, true);
    } else if (s.popupPasses == 60) {
        s.input->Button(1, false);
        s.state = 2;
    }
}

// Light text pixels inside a rectangle of a picture.
int ImageSaveLightPixels(const uires::SPixels& shot, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, int(shot.height)); ++y)
        for (int x = std::max(left, 0); x < std::min(right, int(shot.width)); ++x)
            n += Near(shot.argb[size_t(y) * shot.width + size_t(x)], 0xFFE6E6E6, 60);
    return n;
}

class ImageSaveDialogDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        CFileDialog::SetResourceFile(std::string(QUARN_DATA_DIR) + "/filedialog.dat");
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        InitializeFormatRegistry();
        ResetFileDialogMemory_();
        display_ = XOpenDisplay(nullptr);
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        platform::SetInputPollHook(nullptr);
        platform::SetModalLoopHook(nullptr);
        gImageSaveScript = nullptr;
        CFileDialog::SetResourceFile("");
        ResetFileDialogMemory_();
        if (display_)
            XCloseDisplay(display_);
        ApplSpoolTest::TearDown();
    }

    bool onServer_ = false;
    std::string why_;
    Display* display_ = nullptr;
};

} // namespace

TEST_F(ImageSaveDialogDesktop, TheCompressionListShowsTheFormatsOptionsAndTheChosenOneIsSaved)
{
    if (!onServer_ || !display_)
        GTEST_SKIP() << (onServer_ ? "the X server cannot be opened" : why_);
    xtest::CXInput input;
    ASSERT_TRUE(input.Ok()) << "the X server has no test extension";
    input.SetPumping(false);
    SImageSaveScript script;
    {
        // Where the dialog's "Save" button is, from its layout.
        auto env = std::make_unique<CResourceEnv>(CFileSp(CFileDialog::ResourceFile().c_str()), CFile::kPermRead,
                                                  CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                                  nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                  CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env->IsValid());
        CFileDialogModel model(CFileDialogModel::EKind::Save, nullptr, 0, Path(""), "x");
        CFileDialog layout(*env, model, "Save");
        ASSERT_EQ(layout.Create(), kNoErr);
        script.okRect = layout.ElementRect("ok");
        ASSERT_GT(script.okRect.Width(), 0);
    }
    script.display = display_;
    script.input = &input;
    gImageSaveScript = &script;
    platform::SetInputPollHook(&ImageSaveDialogPoll);
    platform::SetModalLoopHook(&ImageSavePopupPass);

    const std::string folder = std::filesystem::canonical(std::filesystem::path(Path(""))).string();
    imagegate::CFileDialog dialog;
    ASSERT_EQ(dialog.FileSpec().Set((folder + "/photo.jpg").c_str()), kNoErr);
    uint8_t cancelled = 9, replaced = 9;
    const int32_t r = dialog.PutFile(cancelled, replaced, nullptr);
    platform::SetInputPollHook(nullptr);
    platform::SetModalLoopHook(nullptr);
    ASSERT_EQ(r, kNoErr);
    ASSERT_EQ(script.state, 3) << "the dialog was answered by the script";
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(std::string(dialog.FileSpec().Path()), folder + "/photo.jpg");
    EXPECT_STREQ(dialog.Target_Extension(), ".jpg");
    EXPECT_EQ(dialog.Target_SubTypeB1(), 4u) << "the fourth JPEG option, chosen in the list";

    ASSERT_EQ(script.before.argb.size(), size_t(kImageSaveDialogWidth) * kImageSaveDialogHeight);
    ASSERT_EQ(script.after.argb.size(), size_t(kImageSaveDialogWidth) * kImageSaveDialogHeight);
    EXPECT_TRUE(uires::WritePng("desktop-image-save-before.png", script.before));
    EXPECT_TRUE(uires::WritePng("desktop-image-save-popup.png", script.popup));
    EXPECT_TRUE(uires::WritePng("desktop-image-save-after.png", script.after));
    // The label and the chosen option are drawn in the compression row, and the option's text
    // changed with the choice.
    EXPECT_GT(ImageSaveLightPixels(script.before, 20, 398, 112, 422), 30) << "\"Compression:\"";
    EXPECT_GT(ImageSaveLightPixels(script.after, 120, 398, 340, 422), 30) << "the option's name";
    int changed = 0;
    for (int y = 398; y < 422; ++y)
        for (int x = 120; x < 340; ++x)
            changed += script.before.argb[size_t(y) * kImageSaveDialogWidth + size_t(x)] !=
                       script.after.argb[size_t(y) * kImageSaveDialogWidth + size_t(x)];
    EXPECT_GT(changed, 30);
    ASSERT_GT(script.popup.argb.size(), 0u);
    EXPECT_GT(ImageSaveLightPixels(script.popup, 0, 0, int(script.popup.width), int(script.popup.height)), 100)
        << "the four option names";
}
