// The preview-mode pop-up driven through the platform's menu: pointer onto an item and Return,
// or Escape.

#include "quarn/view/PreviewModeMenu.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Vector.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/view/PreviewObject.h"

namespace {

int gPreviewModeMenuItem = 0;  // 1 in scene, 2 neutral, 0 Escape
int gPreviewModeMenuPasses = 0;

void PreviewModeMenuHook(HWND menu)
{
    const int pass = ++gPreviewModeMenuPasses;
    if (pass > 100000) {
        ADD_FAILURE() << "the menu had to be closed";
        (void)platform::EndDialog(menu, 0);
        return;
    }
    const RECT r = platform::GetWindowRect(menu);
    const POINT item{r.left + 10, r.top + 3 + 19 * (gPreviewModeMenuItem - 1) + 9};
    if (pass == 1 && gPreviewModeMenuItem > 0)
        platform::SetCursorPos(item);
    if (pass == 5)
        platform::InjectKey(0, gPreviewModeMenuItem > 0 ? VK_RETURN : VK_ESCAPE, true);
    if (pass == 6)
        platform::InjectButton(0, 0, false, platform::ScreenToClient(0, item));
}

class PreviewModeMenuTest : public ApplSpoolTest {
protected:
    PreviewModeMenuTest()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        preview_ = std::make_unique<CPreviewObject>();
        ASSERT_EQ(preview_->SetupScene(false), 0);
        platform::SetModalLoopHook(&PreviewModeMenuHook);
        const SMonitorInfo screen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 768}};
        platform::SetMonitors(&screen, 1);
        (void)platform::RegisterClass("preview mode stage", &platform::DefWindowProc);
        stage_ = platform::CreateWindow(0, "preview mode stage", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0,
                                        nullptr);
        ASSERT_NE(stage_, HWND(0));
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        (void)platform::DestroyWindow(stage_);
        preview_.reset();
        ApplSpoolTest::TearDown();
    }
    void Choose(int item)
    {
        gPreviewModeMenuItem = item;
        gPreviewModeMenuPasses = 0;
        SPreviewModePage page{preview_.get(), &inScene_, &document_, stage_};
        EXPECT_EQ(PreviewModeMenu(page, C2iVector(40, 40)), 0);
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectKey(0, VK_ESCAPE, false);
    }
    bool ShowsDocument() { return preview_->RaytraceParm().ObjectTable() == &document_.ObjectTable(); }

    C3dDocument document_;
    std::unique_ptr<CPreviewObject> preview_;
    uint8_t inScene_ = 0;
    HWND stage_ = 0;
};

} // namespace

// A new mode is applied and restarts the render; the checked one is applied again without a
// restart; Escape changes nothing.
TEST_F(PreviewModeMenuTest, AChosenModeRebuildsThePreviewAndOnlyAChangeRestartsIt)
{
    struct SCase {
        const char* name;
        uint8_t before;
        int item;
        uint8_t after;
        bool showsDocument;
        bool restarted;
    };
    const SCase cases[] = {
        {"neutral to in scene", 0, 1, 1, true, true},
        {"in scene again", 1, 1, 1, true, false},
        {"in scene to neutral", 1, 2, 0, false, true},
        {"neutral again", 0, 2, 0, false, false},
        {"escape in scene", 1, 0, 1, true, false},
    };
    for (const SCase& c : cases) {
        // The preview as it stands in its start mode.
        inScene_ = c.before;
        if (c.before)
            (void)preview_->SyncWithDocument(document_, true);
        else
            (void)preview_->RebuildScene();
        // A refresh or rebuild is seen as the scene's tables put back.
        if (c.item == 1 && c.before)
            preview_->RaytraceParm().SetTables(nullptr, nullptr, nullptr);
        const uint32_t restarts = preview_->RaytracePreview().restarts;
        Choose(c.item);
        EXPECT_EQ(inScene_, c.after) << c.name;
        EXPECT_EQ(ShowsDocument(), c.showsDocument) << c.name;
        EXPECT_EQ(preview_->RaytracePreview().restarts != restarts, c.restarted) << c.name;
    }
}
