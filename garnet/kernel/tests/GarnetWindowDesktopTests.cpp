// The kernel's context on a window of the windowing layer, on a real X server: the program's
// own path, where the context makes and owns its attachment to the window and a frame is shown
// by swapping the window's buffers.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>

#include "garnet/kernel/GarnetContext.h"
#include "platform/GLContext.h"
#include "platform/WinShim.h"
#include "platform/tests/XServerFixture.h"

namespace {

LRESULT GarnetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

uint32_t GarnetWindowPixel(int x, int y)
{
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(GarnetWindowDesktop, TheContextDrawsIntoAWindowShowsTheFrameAndIsMadeAgainAfterARelease)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("garnetwindow", &GarnetWindowProc));
    const HWND window =
        platform::CreateWindow(0, "garnetwindow", "preview", WS_POPUP | WS_VISIBLE, 50, 50, 64, 48, 0, 0, nullptr);
    ASSERT_NE(window, HWND(0));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CGarnetContext* context = CGarnetContext::Context();
        ASSERT_NE(context, nullptr);
        if (!context->Create(reinterpret_cast<void*>(window), kGarnetWindowSurface)) {
            CGarnetContext::Release();
            platform::ResetWindowing();
            GTEST_SKIP() << "no OpenGL on this X server's windows";
        }
        EXPECT_EQ(context->Window(), intptr_t(window));
        EXPECT_EQ(platform::CurrentGLContext() != nullptr, true);

        // A frame: the clear colour, then a box outline drawn through the overlay operations.
        const float teal[4] = {0.0f, 0.5f, 0.5f, 1.0f};
        context->SetClearColor(teal);
        const int32_t rect[4] = {-2, 2, -2, 2};
        const int32_t viewport[4] = {0, 0, 64, 48};
        context->Ortho(rect, viewport, -10.0f, 10.0f);
        context->ResetModelViewMatrix();
        context->Clear();
        // The left edge runs through the centres of pixel column 16.
        const float lo[3] = {-31.0f / 32.0f, -1.0f, 0.0f}, hi[3] = {1.0f, 1.0f, 0.0f};
        context->DrawBoundBox(lo, hi, CRGBAColor(1.0f, 1.0f, 0.0f, 1.0f));
        glFinish();
        EXPECT_EQ(GarnetWindowPixel(32, 24), 0x008080u) << "the clear colour inside the box";
        EXPECT_EQ(GarnetWindowPixel(16, 24), 0xFFFF00u) << "the box's left edge";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        context->Blit();
        EXPECT_TRUE(platform::SwapGLBuffers(window));
        CGarnetContext::Release();
        EXPECT_EQ(platform::CurrentGLContext(), nullptr) << "released with its context";
    }
    platform::ResetWindowing();
}

} // namespace
