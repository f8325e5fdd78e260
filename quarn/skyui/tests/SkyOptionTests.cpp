/*
 * Checks that the sky option word sets or clears bit 0x100 in the flags of the current window's
 * sky and leaves the other bits alone. ApplySkyOptionToCurrentSky takes no arguments: it works
 * from the stored option word and the static window pointers, which the test sets by hand.
 */
#include "quarn/skyui/SkyOption.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/sky/3dSky.h"

namespace {

class SkyOptionTest : public HostTest {
protected:
    void TearDown() override
    {
        // The option word outlives a test, so it goes back to 0 for the next one.
        SetSkyOptionWord(0);
        (void)CUIHostCanvas::Terminate();
        HostTest::TearDown();
    }
};

} // namespace

TEST_F(SkyOptionTest, TheOptionDecidesOnlyTheDomeColourBitOfTheWindowsSky)
{
    CUICmFunction commands;
    auto window = std::make_unique<CDocWindow>(&commands, nullptr);
    ASSERT_TRUE(window->IsValid());
    CDocWindow::sDocWindow = window.get();
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    C3dSky sky;
    window->Document().SetSky(&sky);
    // Zero clears the bit, and the nonzero words tried, even 0x80000000, set it: 0x3e0006b3
    // becomes 0x3e0007b3.
    struct {
        uint32_t option, flags, expected;
    } cases[] = {
        {0, 0xFFFFFFFF, 0xFFFFFEFF},
        {0, 0x00000000, 0x00000000},
        {1, 0x00000000, 0x00000100},
        {0x80000000, 0x3e0006b3, 0x3e0007b3},
        {7, 0x00000100, 0x00000100},
    };
    for (const auto& c : cases) {
        SetSkyOptionWord(c.option);
        sky.SkyFlags = c.flags;
        ApplySkyOptionToCurrentSky();
        EXPECT_EQ(sky.SkyFlags, c.expected) << c.option << " " << c.flags;
    }

    // Without a sky, or without a window, there is nothing to change.
    window->Document().SetSky(nullptr);
    ApplySkyOptionToCurrentSky();
    window->Document().SetSky(&sky);
    window.reset();
    EXPECT_EQ(CDocWindow::sDocWindow, nullptr);
    // With option 1 a reachable sky would get 0x100, so flags still at 0 show that it was not
    // touched.
    sky.SkyFlags = 0;
    SetSkyOptionWord(1);
    ApplySkyOptionToCurrentSky();
    EXPECT_EQ(sky.SkyFlags, 0u);
}
