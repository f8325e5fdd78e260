// A held press on the time palette's "add key" and "del key" buttons opens the key menu; the
// scene camera's "All Channels" is chosen in its submenu by the pointer and Return.

#include <gtest/gtest.h>

#include <chrono>

#include "fulcrum/ui/ImElement.h"
#include "platform/ModalDialog.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/shell/tests/TimePaletteWindowFixture.h"

namespace {

HWND gHeldKeyMenuTop = 0;
HWND gHeldKeyMenuSub = 0;
int gHeldKeyMenuPasses = 0;
int gHeldKeyMenuSubPasses = 0;
std::chrono::steady_clock::time_point gHeldKeyMenuStart;

// Over the top menu the pointer rests on its first item (the scene camera) until the submenu
// opens; there it moves onto "All Channels", Return is pressed and the button let go.
void HeldKeyMenuHook(HWND menu)
{
    // The submenu opens on the menu's timer: a busy machine may take a while.
    if (++gHeldKeyMenuPasses == 1)
        gHeldKeyMenuStart = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - gHeldKeyMenuStart > std::chrono::seconds(20)) {
        ADD_FAILURE() << "the menu had to be closed";
        (void)platform::EndDialog(menu, 0);
        return;
    }
    if (!gHeldKeyMenuTop)
        gHeldKeyMenuTop = menu;
    const RECT r = platform::GetWindowRect(menu);
    const POINT first{r.left + 10, r.top + 3 + 9};
    if (menu == gHeldKeyMenuTop) {
        if (!gHeldKeyMenuSub)
            platform::SetCursorPos(first);
        return;
    }
    gHeldKeyMenuSub = menu;
    const int pass = ++gHeldKeyMenuSubPasses;
    if (pass == 1)
        platform::SetCursorPos(first);
    if (pass == 5)
        platform::InjectKey(0, VK_RETURN, true);
    if (pass == 6)
        platform::InjectButton(0, 0, false, platform::ScreenToClient(0, first));
}

class TimePaletteHeldKeyMenuTest : public TimePaletteWindowTest {
protected:
    void SetUp() override
    {
        TimePaletteWindowTest::SetUp();
        // The key buttons are on the time face.
        if (palette_->SelectionFaceShown())
            ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
        platform::SetModalLoopHook(&HeldKeyMenuHook);
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        TimePaletteWindowTest::TearDown();
    }
    // The button pressed and held at its place in the palette until the menu's choice lets it go.
    void HoldButton(const char* path)
    {
        gHeldKeyMenuTop = gHeldKeyMenuSub = 0;
        gHeldKeyMenuPasses = gHeldKeyMenuSubPasses = 0;
        CElement* button = nullptr;
        ASSERT_EQ(palette_->HoElement()->FindByPathName(path, button), kNoErr);
        const CiRect r = button->Translate(button->LocalLocation(), nullptr);
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        const HWND window = palette_->DestWindow();
        platform::SetCursorPos(platform::ClientToScreen(window, at));
        CAppl::Appl()->Dispatch();
        platform::InjectButton(window, 0, true, at);
        CAppl::Appl()->Dispatch();
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectButton(window, 0, false, at);
        CAppl::Appl()->Dispatch();
        EXPECT_NE(gHeldKeyMenuSub, HWND(0)) << path << ": the camera's submenu opened";
    }
    // The scene camera's channels that hold a key.
    int KeyedCameraChannels()
    {
        C3dCameraSpoolTable& cameras = window_->Document().CameraTable();
        auto* camera = cameras.Used() ? dynamic_cast<C3dAnimBase*>(*cameras[0]) : nullptr;
        int keyed = 0;
        for (uint32_t c = 0; camera && c < camera->ChannelCount(); ++c)
            if (w3dCTimelineBase* timeline = camera->Timelines().Timeline(int32_t(c)))
                keyed += timeline->IsValid() && timeline->KeyCount() > 0;
        return keyed;
    }
};

} // namespace

TEST_F(TimePaletteHeldKeyMenuTest, HeldAddThenDeleteKeyAllTheCamerasChannelsChosenFromTheirSubmenu)
{
    ASSERT_EQ(KeyedCameraChannels(), 0);
    HoldButton("key controls|add key");
    const int added = KeyedCameraChannels();
    EXPECT_GT(added, 1) << "every channel of the camera is keyed";
    HoldButton("key controls|del key");
    EXPECT_EQ(KeyedCameraChannels(), 0);
}
