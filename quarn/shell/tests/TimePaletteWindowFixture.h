#pragma once
// Fixture of tests that need the document window and the time palette built from their own
// resource files ("docwindow.dat", "timepalette.dat", with "system.dat" as the application's),
// shown as platform windows without a display, the palette holding the keyboard.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/shell/DocWindow.h"
#include "ui/tests/HeadlessMonitor.h"

class TimePaletteWindowTest : public ApplSpoolTest {
protected:
    static std::unique_ptr<CResourceEnv> DataEnv(const char* name)
    {
        const std::string path = std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
        return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess,
                                              true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    }

    void SetUp() override
    {
        // Windows of the platform layer alone: no display takes the focus away from them.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        commands_ = std::make_unique<CUICmFunction>();
        windowEnv_ = DataEnv("docwindow");
        paletteEnv_ = DataEnv("timepalette");
        ASSERT_TRUE(windowEnv_->IsValid());
        ASSERT_TRUE(paletteEnv_->IsValid());
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), windowEnv_.get()), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        palette_ = std::make_unique<CTimePalette>(commands_.get(), paletteEnv_.get(), CCanvas::EStyle(0x80000000u),
                                                  CAppl::Appl());
        ASSERT_EQ(palette_->SetupDialog(paletteEnv_.get()), kNoErr);
        ASSERT_TRUE(window_->Show(true));
        ASSERT_TRUE(palette_->Show(true));
        // The palette has the keyboard, as after a click on it (a key released there gives it).
        platform::InjectKey(palette_->DestWindow(), VK_SHIFT, false);
        platform::InjectActivation(true);
        CAppl::Appl()->Dispatch();
        ASSERT_TRUE(CAppl::Appl()->IsFrontProcess());
    }
    void TearDown() override
    {
        platform::InjectButton(0, 0, false, POINT{0, 0});
        CAppl::Appl()->Dispatch();
        palette_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        paletteEnv_.reset();
        windowEnv_.reset();
        commands_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CResourceEnv> paletteEnv_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CTimePalette> palette_;
};
