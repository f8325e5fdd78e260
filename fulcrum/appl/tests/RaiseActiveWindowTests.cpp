/*
 * Checks that dispatching a message brings the front dialog forward, but only while no higher
 * modality has been raised over it. Each step posts a message to another window, dispatches it and
 * looks at which window is active or on top.
 */
#include "fulcrum/ui/UIHostCanvas.h"

#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"

#include <gtest/gtest.h>

namespace {

class CPlainDialog : public CUIHostCanvas {
public:
    explicit CPlainDialog(CUICmFunction* function) : CUIHostCanvas(function, nullptr, WS_POPUP | WS_VISIBLE)
    {
        (void)Resize(C2iVector(30, 20), false);
    }
    // Succeeds without reading the resource environment, so the dialog needs no stored resources.
    int32_t SetupDialog(CResourceEnv*) override { return 0; }
};

class RaiseActiveWindowTest : public HostTest {};

TEST_F(RaiseActiveWindowTest, TheDialogInFrontComesForwardAfterEachPumpedMessage)
{
    CUICmFunction function;
    CPlainDialog dialog(&function);
    ASSERT_TRUE(dialog.IsValid());
    const HWND other = platform::CreateWindow(0, CPlatform::kAppWindowClass, "other", WS_POPUP | WS_VISIBLE, 0, 0, 10,
                                              10, 0, 0, appl_.get());
    ASSERT_TRUE(platform::SetForegroundWindow(other));
    // WM_NULL asks for nothing itself, so a change in window order comes from the dispatching.
    ASSERT_TRUE(platform::PostMessage(other, WM_NULL, 0, 0));
    appl_->Dispatch();
    EXPECT_EQ(platform::GetActiveWindow(), other) << "no dialog in front: nothing moves";

    appl_->PushActiveWindow(&dialog);
    ASSERT_TRUE(platform::PostMessage(other, WM_NULL, 0, 0));
    appl_->Dispatch();
    EXPECT_EQ(platform::GetActiveWindow(), dialog.DestWindow());
    EXPECT_EQ(platform::NextInZOrder(0), dialog.DestWindow());

    // A plug-in's dialog raised the command function's modality over the window's: the window
    // stays behind the dialog that waits for the user.
    ASSERT_TRUE(platform::SetForegroundWindow(other));
    // Raised after the dialog was built, so the function's level is now above the dialog's own.
    function.IncreaseModality();
    ASSERT_TRUE(platform::PostMessage(other, WM_NULL, 0, 0));
    appl_->Dispatch();
    EXPECT_EQ(platform::NextInZOrder(0), other);
    function.DecreaseModality();
    ASSERT_TRUE(platform::PostMessage(other, WM_NULL, 0, 0));
    appl_->Dispatch();
    EXPECT_EQ(platform::NextInZOrder(0), dialog.DestWindow()) << "back at its level it comes forward again";
    // Popped while the dialog still exists, because the application was given its address.
    appl_->PopActiveWindow();
    platform::DestroyWindow(other);
}

} // namespace
