// The OBJ import's options dialog on a real X server, driven by pointer and key events sent from
// a second connection while the dialog's modal loop runs: a click on "material check" and on
// "ok" hands back mode 1, Escape cancels with the mode kept, Return accepts; the import through
// the built plug-in runs the dialog first and reads the file with the chosen grouping. Without
// an X server the dialog is still built from its resource and its shadow margins checked.

#include "plugins/objloader/ObjLoaderDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/objloader/tests/ObjFixtures.h"
#include "quarn/files/PluginAbi.h"
#include "platform/WinShim.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

int32_t ObjLoaderDlgDataFolder(char* path, int32_t size)
{
    return std::snprintf(path, size_t(size), "%s/", QUARN_PLUGIN_DATA_DIR) < size ? 0 : kPlugErrNullArg;
}

int32_t ObjLoaderDlgModality()
{
    return 0;
}


class ObjLoaderDlgDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        UseSystemFile(*appl_);
        env_ = OpenData("objloader");
        host_.table.HostGetPlugInDataFolder = &ObjLoaderDlgDataFolder;
        host_.table.HostIncreaseModality = &ObjLoaderDlgModality;
        host_.table.HostDecreaseModality = &ObjLoaderDlgModality;
    }
    void TearDown() override
    {
        dialog_.reset();
        env_.reset();
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    bool Ready()
    {
        if (!onServer_ || !input_.Ok())
            return false;
        dialog_.reset(CreateObjLoaderDlg(env_.get()));
        return dialog_ != nullptr;
    }
    // Shows the dialog and ends it twice, so that it is grown by its shadow and placed as the
    // next run places it (the first show centres it before it grows); then the desktop point of an element's middle.
    void Place()
    {
        for (int i = 0; i < 2; ++i) {
            dialog_->ShowCentred(false);
            xtest::Pump(200);
            (void)dialog_->EndDialog();
            xtest::Pump(100);
        }
        placed_ = platform::GetWindowRect(dialog_->DestWindow());
    }
    POINT MiddleOf(const char* name)
    {
        CElement* element = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, element), kNoErr) << name;
        const CiRect at = element ? element->Location() : CiRect();
        return POINT{placed_.left + (at.left + at.right) / 2, placed_.top + (at.top + at.bottom) / 2};
    }
    void ExpectPlacedAsBefore()
    {
        const RECT now = platform::GetWindowRect(dialog_->DestWindow());
        EXPECT_EQ(now.left, placed_.left);
        EXPECT_EQ(now.top, placed_.top);
    }
    float Opacity(int index) { return dialog_->Choice(index)->ImOpacity(); }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CObjLoaderDlg> dialog_;
    SRecordingHost host_;
    RECT placed_{};
};

TEST_F(ObjLoaderDlgDesktop, IsBuiltFromItsResourceOrNotAtAllAndRunsOnlyWithAHost)
{
    ASSERT_TRUE(env_ && env_->IsValid());
    EXPECT_EQ(CreateObjLoaderDlg(nullptr), nullptr);
    dialog_.reset(CreateObjLoaderDlg(env_.get()));
    ASSERT_NE(dialog_, nullptr);
    EXPECT_EQ(CModalHostCanvas::Current(), dialog_.get());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(dialog_->Choice(i), nullptr);
        EXPECT_STREQ(dialog_->Choice(i)->Name(), CObjLoaderDlg::kChoiceNames[i]);
    }
    EXPECT_EQ(dialog_->Mode(), 3);
    EXPECT_EQ(dialog_->RunDialog(), kErrFailedCreation) << "no host";
    // Each shadow picture became a mask: black, with alpha = 255 - the resource's red.
    for (int i = 0; i < 5; ++i) {
        CImage* mask = CShadowHostCanvas::ShadowPicture(i);
        ASSERT_NE(mask, nullptr) << CShadowHostCanvas::kShadowNames[i];
        CImage* raw = nullptr;
        const CImParms parms(true, CImResRef(CShadowHostCanvas::kShadowNames[i], true), CSmRef(), &CImage::StorageP,
                             &CSpoolSys::SSCFProc, CResourceEnv::kTablePriority);
        ASSERT_EQ(SubscribePrivate(raw, CImCreation(appl_->ResEnv(), 0, 0), parms), kNoErr);
        const std::unique_ptr<CImage> held(raw);
        const uint32_t count = mask->UnitsPerRow() * mask->TotalRows();
        ASSERT_EQ(count, raw->UnitsPerRow() * raw->TotalRows());
        int wrong = 0;
        for (uint32_t p = 0; p < count; ++p) {
            const uint32_t m = mask->Get()[p].Get(), r = raw->Get()[p].Get();
            wrong += m != (255u - ((r >> 16) & 0xFFu)) << 24;
        }
        EXPECT_EQ(wrong, 0) << CShadowHostCanvas::kShadowNames[i];
    }
    // A layout without the names is no dialog.
    std::unique_ptr<CResourceEnv> other = OpenData("edithtml");
    EXPECT_EQ(CreateObjLoaderDlg(other.get()), nullptr);
}

TEST_F(ObjLoaderDlgDesktop, ShowingGrowsByTheShadowOnceAndShowsModeThree)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    dialog_.reset(CreateObjLoaderDlg(env_.get()));
    ASSERT_NE(dialog_, nullptr);
    CImage* right = CShadowHostCanvas::ShadowPicture(CShadowHostCanvas::kRightShadow);
    CImage* bottom = CShadowHostCanvas::ShadowPicture(CShadowHostCanvas::kBottomShadow);
    ASSERT_TRUE(right && bottom) << "the system resources hold the shadow pictures";
    const CiRect before = dialog_->Local();
    // Whatever the resource shows, the dialog opens on mode 3 alone.
    (void)dialog_->Choice(0)->SetImOpacity(1.0f, false);
    dialog_->SetHost(&host_.table);
    dialog_->ShowCentred(false);
    xtest::Pump(200);
    EXPECT_EQ(Opacity(0), 0.0f);
    EXPECT_EQ(Opacity(1), 0.0f);
    EXPECT_EQ(Opacity(2), 1.0f);
    const CiRect grown = dialog_->Local();
    EXPECT_EQ(grown.Width(), before.Width() + int32_t(right->UnitsPerRow()));
    EXPECT_EQ(grown.Height(), before.Height() + int32_t(bottom->TotalRows()));
    ASSERT_NE(dialog_->RightStrip(), nullptr);
    ASSERT_NE(dialog_->BottomStrip(), nullptr);
    EXPECT_EQ(dialog_->RightStrip()->Location(),
              CiRect(0, before.Width(), before.Height(), grown.Width()));
    EXPECT_EQ(dialog_->BottomStrip()->Location(), CiRect(before.Height(), 0, grown.Height(), grown.Width()));
    EXPECT_TRUE(dialog_->HasSavedScreen());
    if (const char* dir = std::getenv("QUARN_SHOT_DIR"); dir && input_.Ok()) {
        const RECT placed = platform::GetWindowRect(dialog_->DestWindow());
        (void)uires::WritePng((std::string(dir) + "/obj-import.png").c_str(),
                              GrabScreen(input_.Display(), placed.left - 20, placed.top - 20, grown.Width() + 40,
                                         grown.Height() + 40));
    }
    // A visible canvas shown again changes nothing.
    CImElement* strip = dialog_->RightStrip();
    EXPECT_TRUE(dialog_->ShowWithShadow(true));
    EXPECT_EQ(dialog_->Local(), grown);
    EXPECT_EQ(dialog_->RightStrip(), strip);
    (void)dialog_->EndDialog();
    EXPECT_FALSE(dialog_->Visible());
    EXPECT_FALSE(dialog_->HasSavedScreen());
    (void)dialog_->HideWithShadow();
    EXPECT_FALSE(dialog_->HasSavedScreen());
    // Shown again: the same size and strips, a new copy of the screen behind.
    dialog_->ShowCentred(false);
    EXPECT_EQ(dialog_->Local(), grown);
    EXPECT_EQ(dialog_->RightStrip(), strip);
    EXPECT_TRUE(dialog_->HasSavedScreen());
    (void)dialog_->EndDialog();
}

TEST_F(ObjLoaderDlgDesktop, AClickOnMaterialThenOkHandsBackModeOne)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    dialog_->SetHost(&host_.table);
    Place();
    const POINT choice = MiddleOf("material check"), ok = MiddleOf("ok");
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.Click(choice.x, choice.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Click(ok.x, ok.y);
        });
        result = dialog_->RunDialog();
    }
    ExpectPlacedAsBefore();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog_->Mode(), 1);
    EXPECT_EQ(Opacity(0), 1.0f);
    EXPECT_EQ(Opacity(2), 0.0f);
    EXPECT_FALSE(dialog_->Visible());
}

TEST_F(ObjLoaderDlgDesktop, ReleasingOutsideOkStillAccepts)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    dialog_->SetHost(&host_.table);
    Place();
    const POINT ok = MiddleOf("ok");
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.MoveTo(ok.x, ok.y);
            input.Button(1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            input.MoveTo(ok.x - 150, ok.y + 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            input.Button(1, false);
        });
        result = dialog_->RunDialog();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog_->Mode(), 3);
}

// The import through the built plug-in: Escape cancels before anything is read, Return reads the
// file grouped by OBJ group and material.
class ObjLoaderDlgImportDesktop : public ObjLoaderDlgDesktop {
protected:
    void SetUp() override
    {
        ObjLoaderDlgDesktop::SetUp();
        library_ = dlopen(QUARN_PLUGIN_DIR "/objloader.vlo", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        entry_ = reinterpret_cast<PluginEntryProc>(dlsym(library_, "VLIMPORTOBJECTPLUGINENTRY"));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override
    {
        if (library_)
            dlclose(library_);
        ObjLoaderDlgDesktop::TearDown();
    }
    int32_t Import(const std::string& path, KeySym key)
    {
        PluginFileTypeRecord record{};
        std::snprintf(record.path, sizeof(record.path), "%s", path.c_str());
        xtest::CDelayedInput driver([key](xtest::CXInput& input) { input.Key(key); });
        return entry_(kPlugImport, &host_.table, &record);
    }
    void* library_ = nullptr;
    PluginEntryProc entry_ = nullptr;
};

TEST_F(ObjLoaderDlgImportDesktop, EscapeCancelsTheImportAndReturnReadsTheFile)
{
    if (!onServer_ || !input_.Ok())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    ObjTempFolder folder;
    const std::string path =
        folder.Write("two.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\ng one\nf 1 2 3\ng two\nf 1 3 2\n");
    EXPECT_EQ(Import(path, XK_Escape), kStatusCancelled);
    EXPECT_TRUE(host_.meshes.empty());
    EXPECT_EQ(Import(path, XK_Return), 0);
    EXPECT_EQ(host_.meshes.size(), 2u) << "one mesh per group";
}

} // namespace
