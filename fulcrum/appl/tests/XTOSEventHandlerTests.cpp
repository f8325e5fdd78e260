/*
 * Drives a canvas's window with system messages and checks what the event handler turns them into.
 * The canvases and controls of the fixture log what they receive as a name and a message number,
 * so most checks compare log lines: 5 is a move, 7 a drag, 4 a button release, 13 a timer, 15 the
 * background and 6 the paint. The paint tests also read window pixels and confirm that the update
 * region is empty and device contexts are given back. Logs are cleared just before the message
 * under test, since creating and resizing canvases may log too.
 */
#include "fulcrum/appl/XTOSEventHandler.h"

#include "fulcrum/appl/tests/XTWidgetFixture.h"

#include <GL/gl.h>

namespace {

using namespace xttest;

class XTOSEventHandlerTest : public WidgetTest {
protected:
    // Use this just for canvases whose handler is a CXTOSEventHandler, since the result of the
    // cast is dereferenced directly.
    static CXTOSEventHandler& Handler(CXTCanvas* canvas)
    {
        return *dynamic_cast<CXTOSEventHandler*>(canvas->EventHandler());
    }
    // Runs the queue until it is empty (timers due at once come once).
    static void Pump()
    {
        // The limit of 50 messages ends the loop even if a timer keeps the queue from running
        // empty.
        MSG msg;
        for (int i = 0; i < 50 && platform::PeekMessage(msg, 0, 0, 0, true); ++i)
            (void)platform::DispatchMessage(msg);
    }
    static uint32_t Pixel(CXTCanvas* canvas, int32_t x, int32_t y)
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(canvas->DestWindow(), w, h);
        // Pixels lie row by row: (39, 24) in a 40 by 25 window is element 24 * 40 + 39 = 999, the
        // last one. A point beyond the right or bottom edge gives a marker that matches none of
        // the expected colours.
        return p && x < w && y < h ? p[size_t(y) * size_t(w) + size_t(x)] : 0xDEADBEEF;
    }
};

TEST_F(XTOSEventHandlerTest, MovesTellTheApplicationOnlyStrictlyInsideAndArriveAsMovesOrDrags)
{
    CLogCanvas* canvas = MakeCanvas(100, 50);
    ASSERT_NE(canvas, nullptr);
    CLogCanvas* other = MakeCanvas(40, 40, CXTCanvas::kOwnWindow, 1, 400, 100);
    ASSERT_NE(other, nullptr);
    ClearLog();

    // On a 100 by 50 canvas the coordinates 0, 100 and 50 count as outside, while 1 and 99 or 49
    // are the outermost ones inside.
    struct {
        int32_t x, y;
        bool in;
    } cases[] = {{0, 10, false}, {100, 10, false}, {10, 0, false}, {10, 50, false}, {1, 1, true}, {99, 49, true}};
    for (const auto& c : cases) {
        // Clearing the canvas under the mouse keeps one case from passing on the result of the one
        // before.
        appl->SetCanvasMouseIn(nullptr, C2iVector(0, 0));
        ClearLog();
        EXPECT_EQ(Send(canvas, WM_MOUSEMOVE, c.x, c.y), 0);
        EXPECT_EQ(appl->GetCanvasMouseIn() == canvas, c.in) << c.x << "," << c.y;
        // The canvas gets its move in the outside cases as well; just the report to the
        // application depends on the position.
        EXPECT_EQ(Log().back(), "canvas 5 " + std::to_string(c.x) + "," + std::to_string(c.y));
    }

    // Coordinates are signed 16-bit halves.
    ClearLog();
    (void)platform::SendMessage(canvas->DestWindow(), WM_MOUSEMOVE, 0, MakeLParam(-3, -40));
    // As a 16-bit half -3 is 0xFFFD, which would read as 65533 without sign extension.
    EXPECT_EQ(Log().back(), "canvas 5 -3,-40");

    // A button pressed in one widget window makes every move a drag until it is released,
    // in whichever widget window.
    (void)Send(other, WM_LBUTTONDOWN, 5, 5);
    (void)Send(canvas, WM_MOUSEMOVE, 7, 8);
    // The press went to the other window, so the button state has to be shared between handlers
    // rather than kept in each.
    EXPECT_EQ(Log().back(), "canvas 7 7,8");
    (void)Send(canvas, WM_LBUTTONUP, 7, 8);
    EXPECT_EQ(Log().back(), "canvas 4 7,8");
    (void)Send(other, WM_MOUSEMOVE, 6, 6);
    EXPECT_EQ(Log().back(), "canvas 5 6,6");
}

TEST_F(XTOSEventHandlerTest, EraseAnswersOneAndTimerZeroEvenForAnUnknownHandle)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(platform::SendMessage(canvas->DestWindow(), WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(platform::SendMessage(canvas->DestWindow(), WM_TIMER, 42, 0), 0);
    EXPECT_EQ(platform::SendMessage(canvas->DestWindow(), WM_TIMER, 0, 0), 0);
}

TEST_F(XTOSEventHandlerTest, TimersReachTheirTargetsWithTheCallersIdentifierUntilKilled)
{
    CLogCanvas* canvas = MakeCanvas();
    ASSERT_NE(canvas, nullptr);
    CLogControl* control = MakeControl(canvas, CRect(5, 5, 20, 20), 3, "ctrl");
    ASSERT_NE(control, nullptr);
    int32_t own = 0, its = 0;
    ASSERT_EQ(canvas->SetTimer(77, 0, own), 0);
    ASSERT_EQ(control->SetTimer(88, 0, its), 0);
    EXPECT_NE(own, its);
    ClearLog();
    Pump();
    // The control's timer is running as well, so the line is searched for instead of comparing the
    // whole log.
    EXPECT_NE(std::find(Log().begin(), Log().end(), "canvas 13 id 77"), Log().end()) << "the system timer runs";
    ClearLog();
    (void)platform::SendMessage(canvas->DestWindow(), WM_TIMER, WPARAM(its), 0);
    // The window message carries the timer's handle. The handler maps it to the control and to 88,
    // the identifier the control passed in.
    EXPECT_EQ(Log(), std::vector<std::string>{"ctrl 13 id 88"});

    ASSERT_EQ(control->KillTimer(its), 0);
    EXPECT_EQ(its, 0);
    ASSERT_EQ(canvas->KillTimer(own), 0);
    EXPECT_EQ(own, 0);
    ClearLog();
    Pump();
    EXPECT_TRUE(Log().empty());
    // -1 marks an empty list, so killing both timers has removed both records.
    EXPECT_EQ(Handler(canvas).Timers().InUseHead(), -1);
    EXPECT_EQ(canvas->KillTimer(own), 1) << "handle 0 names no timer";
}

TEST_F(XTOSEventHandlerTest, ARefusedSystemTimerLeavesNoRecord)
{
    // Without a window of its own the canvas cannot have system timers.
    CLogCanvas* canvas = MakeCanvas(100, 50, 0);
    ASSERT_NE(canvas, nullptr);
    // Starting from 9 shows that a refused timer overwrites the caller's handle with 0.
    int32_t handle = 9;
    EXPECT_EQ(canvas->SetTimer(1, 10, handle), 1);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Handler(canvas).Timers().InUseHead(), -1);
}

TEST_F(XTOSEventHandlerTest, DoubleBufferedPaintingMatchesTheBackBitmapToTheWindow)
{
    CLogCanvas* canvas = MakeCanvas(30, 20, CXTCanvas::kOwnWindow | CXTCanvas::kDoubleBuffered);
    ASSERT_NE(canvas, nullptr);
    CXTOSEventHandler& handler = Handler(canvas);
    // The order is top, left, bottom, right, so 30 wide by 20 high reads as bottom 20 and right
    // 30.
    EXPECT_EQ(handler.BackBitmapRect(), CiRect(0, 0, 20, 30));
    const CGfxColor red(1, 0, 0, 1);
    canvas->paintColor = &red;

    (void)canvas->Resize(C2iVector(40, 25), true);
    ClearLog();
    EXPECT_EQ(Send(canvas, WM_PAINT), 0);
    // After the resize to 40 by 25 and one paint, the back bitmap has the new size.
    EXPECT_EQ(handler.BackBitmapRect(), CiRect(0, 0, 25, 40));
    ASSERT_GE(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "canvas 15");
    EXPECT_EQ(Log()[1], "canvas 6");
    EXPECT_TRUE(canvas->paintHadUpdate);
    // The back buffer reached the window: red where the canvas painted, the background black.
    EXPECT_EQ(Pixel(canvas, 1, 1), 0xFFFF0000u);
    // This is the far corner of the resized window, which lies outside the old 30 by 20 bitmap.
    EXPECT_EQ(Pixel(canvas, 39, 24), 0xFF000000u);
    RECT update;
    bool erase = false;
    EXPECT_FALSE(platform::GetUpdateRect(canvas->DestWindow(), update, erase)) << "the paint was ended";
    EXPECT_EQ(canvas->DCCount(), 0);
}

TEST_F(XTOSEventHandlerTest, ABackBufferWithoutAGdiInterfacePaintsNothingButEndsThePaint)
{
    CLogCanvas* canvas = MakeCanvas(30, 20, CXTCanvas::kOwnWindow | CXTCanvas::kDoubleBuffered, 0);
    ASSERT_NE(canvas, nullptr);
    (void)canvas->Invalidate(nullptr);
    ClearLog();
    EXPECT_EQ(Send(canvas, WM_PAINT), 0);
    EXPECT_TRUE(Log().empty());
    RECT update;
    bool erase = false;
    // The update region must be emptied even though nothing was drawn, because a window with a
    // non-empty one keeps being sent WM_PAINT.
    EXPECT_FALSE(platform::GetUpdateRect(canvas->DestWindow(), update, erase));
    EXPECT_EQ(canvas->DCCount(), 0);
}

TEST_F(XTOSEventHandlerTest, PlainPaintingUsesTheCanvasContextAndGivesItBack)
{
    CLogCanvas* canvas = MakeCanvas(30, 20);
    ASSERT_NE(canvas, nullptr);
    const CGfxColor green(0, 1, 0, 1);
    canvas->paintColor = &green;
    (void)canvas->Invalidate(nullptr);
    ClearLog();
    EXPECT_EQ(Send(canvas, WM_PAINT), 0);
    ASSERT_EQ(Log().size(), 1u) << "no background message without a back buffer";
    EXPECT_EQ(Log()[0], "canvas 6");
    EXPECT_EQ(Pixel(canvas, 2, 2), 0xFF00FF00u);
    // Taking the context again proves that the paint no longer holds it. This one must be released
    // too, or the count below would not be 0.
    CGfxContext* context = nullptr;
    EXPECT_EQ(canvas->GetContext(context), 0) << "the paint's context was handed back";
    EXPECT_EQ(canvas->ReleaseContext(context), 0);
    EXPECT_EQ(canvas->DCCount(), 0);
}

TEST_F(XTOSEventHandlerTest, OpenGLWindowsPaintThroughTheirOwnContext)
{
    // The last argument selects the OpenGL handler. A null canvas is taken as missing display
    // support, so the test is skipped instead of failed.
    CLogCanvas* canvas = MakeCanvas(32, 16, CXTCanvas::kOwnWindow, 0x10);
    if (!canvas)
        GTEST_SKIP() << "no OpenGL on this display";
    auto* handler = dynamic_cast<CXTGLOSEventHandler*>(canvas->EventHandler());
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(handler->GLContext(), nullptr);
    ClearLog();
    EXPECT_EQ(Send(canvas, WM_PAINT), 0);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "canvas 15");
    EXPECT_EQ(Log()[1], "canvas 6");
    EXPECT_FALSE(canvas->paintHadUpdate);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(canvas->Destroy(), 0);
    // Destroying the canvas also leaves no GL context current; the handler pointer is not used
    // after that point.
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
}

} // namespace
