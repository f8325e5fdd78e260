#pragma once
// Input as a person makes it, for the tests that run on a real X server (XServerFixture.h):
// pointer moves, button presses and key strokes go through the server's test extension, so that
// the server routes them (to the window under the pointer, to the window holding the focus) and
// the display layer takes them in as it takes a user's. Pump() then lets the windowing layer
// read and dispatch them.

#include "platform/WinShim.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Another header may have taken Xlib's Status macro away already; the test extension needs it.
#ifndef Status
#define Status int
#endif
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros would rewrite names in the sources built with these tests.
#undef Status
#undef None
#undef Bool

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace xtest {

// Reads the display's events and dispatches the windowing layer's queue for a while.
inline void Pump(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        platform::PollInput();
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
            (void)platform::TranslateMessage(m);
            (void)platform::DispatchMessage(m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// Answers a window's WM_PAINT with its whole client area in one colour.
inline void PaintWholly(HWND window, uint32_t colour)
{
    const RECT c = platform::GetClientRect(window);
    std::vector<uint32_t> pixels(size_t(c.right) * size_t(c.bottom), colour);
    platform::PresentPixels(window, pixels.data(), c.right, c.bottom);
    (void)platform::ValidateRect(window, nullptr);
}

// Pumps until done() holds or the time is up; answers done().
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Pump(10);
    }
    return true;
}

class CXInput {
public:
    // The display is opened at first use, so that a fixture may hold one before it chose its
    // server.
    CXInput() = default;
    ~CXInput()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    CXInput(const CXInput&) = delete;
    CXInput& operator=(const CXInput&) = delete;

    // False when the server lacks the test extension.
    bool Ok()
    {
        if (!opened_) {
            opened_ = true;
            display_ = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            ok_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
        }
        return ok_;
    }
    // Off: the events are only sent, for a caller inside a loop of the windowing layer's that
    // takes them in itself.
    void SetPumping(bool on) { pumps_ = on; }
    // Sends from a thread beside the interface thread: nothing here pumps, not even a hand drag.
    void SetOwnThread()
    {
        ownThread_ = true;
        pumps_ = false;
    }
    // Without pumping (the events are sent from another thread than the one taking them in):
    // each flush waits this long, so that a held modifier is still down when its key is taken.
    void SetFlushWait(int milliseconds) { flushWait_ = milliseconds; }
    ::Display* Display() { return Ok() ? display_ : nullptr; }

    // Each call's events reach the server before it returns; the windowing layer is pumped a
    // little after each, so that it sees them in order.
    void MoveTo(int x, int y)
    {
        if (!Ok())
            return;
        XTestFakeMotionEvent(display_, -1, x, y, 0);
        Flush();
    }
    // button: 1 left, 2 middle, 3 right. A press alone suits only windows that do not track it
    // in a loop of their own (or callers that do not pump).
    void Button(int button, bool down)
    {
        if (!Ok())
            return;
        XTestFakeButtonEvent(display_, unsigned(button), down ? 1 : 0, 0);
        Flush();
    }
    // The press and the release go out together: a window that tracks the press in a loop of
    // its own takes the release in there.
    void Click(int x, int y, int button = 1)
    {
        if (!Ok())
            return;
        MoveTo(x, y);
        XTestFakeButtonEvent(display_, unsigned(button), 1, 0);
        XTestFakeButtonEvent(display_, unsigned(button), 0, 0);
        Flush();
    }
    // A click with a modifier key (XK_Shift_L, XK_Control_L, ...) held around it, the key taken
    // in before the press and released after the click was taken in.
    void ClickHolding(KeySym modifier, int x, int y)
    {
        if (!Ok())
            return;
        const KeyCode code = XKeysymToKeycode(display_, modifier);
        XTestFakeKeyEvent(display_, code, 1, 0);
        Flush();
        Wait(60);
        Click(x, y);
        Wait(150);
        XTestFakeKeyEvent(display_, code, 0, 0);
        Flush();
        Wait(100);
    }
    void DoubleClick(int x, int y)
    {
        if (!Ok())
            return;
        MoveTo(x, y);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(display_, 1, 1, 0);
            XTestFakeButtonEvent(display_, 1, 0, 0);
        }
        Flush();
    }
    // A drag with the left button, in steps, sent as a whole (see Click).
    void Drag(int x0, int y0, int x1, int y1, int steps = 8)
    {
        if (!Ok())
            return;
        MoveTo(x0, y0);
        XTestFakeButtonEvent(display_, 1, 1, 0);
        for (int i = 1; i <= steps; ++i)
            XTestFakeMotionEvent(display_, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 10);
        XTestFakeButtonEvent(display_, 1, 0, 10);
        Flush();
    }
    // A drag as a hand makes it: the press, then the moves and the release over time while
    // this thread pumps the windowing layer (unless it is its own, see SetOwnThread), so that a window
    // tracking the press in a loop of its own sees the button held while the pointer moves.
    void HandDrag(int x0, int y0, int x1, int y1, int steps = 8, int stepMilliseconds = 30)
    {
        if (!Ok())
            return;
        MoveTo(x0, y0);
        XTestFakeButtonEvent(display_, 1, 1, 0);
        XSync(display_, 0);
        std::thread hand([=, this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 1; i <= steps; ++i) {
                XTestFakeMotionEvent(display_, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 0);
                XSync(display_, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(stepMilliseconds));
            }
            XTestFakeButtonEvent(display_, 1, 0, 0);
            XSync(display_, 0);
        });
        Wait(200 + steps * stepMilliseconds + 200);
        hand.join();
        Wait(50);
    }
    // As HandDrag, with the moves sent as a mouse sends them, relative to wherever the pointer
    // is: a window that puts the pointer back after every step (a hidden-pointer drag) sees the
    // movement itself, dx and dy in all.
    void HandDragBy(int x0, int y0, int dx, int dy, int steps = 8, int stepMilliseconds = 30)
    {
        if (!Ok() || steps <= 0)
            return;
        MoveTo(x0, y0);
        XTestFakeButtonEvent(display_, 1, 1, 0);
        XSync(display_, 0);
        std::thread hand([=, this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int sentX = 0, sentY = 0;
            for (int i = 1; i <= steps; ++i) {
                const int toX = dx * i / steps, toY = dy * i / steps;
                XTestFakeRelativeMotionEvent(display_, toX - sentX, toY - sentY, 0);
                sentX = toX, sentY = toY;
                XSync(display_, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(stepMilliseconds));
            }
            XTestFakeButtonEvent(display_, 1, 0, 0);
            XSync(display_, 0);
        });
        Wait(200 + steps * stepMilliseconds + 200);
        hand.join();
        Wait(50);
    }
    // With shift, Shift is held around the key as a person holds it: pressed and taken in before
    // the key goes down, released after the key was taken in (the windowing layer reads the
    // modifiers as they stand when it handles a key).
    void Key(KeySym sym, bool shift = false)
    {
        if (!Ok())
            return;
        const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (shift) {
            XTestFakeKeyEvent(display_, shiftCode, 1, 0);
            Flush();
        }
        XTestFakeKeyEvent(display_, code, 1, 0);
        XTestFakeKeyEvent(display_, code, 0, 0);
        Flush();
        if (shift) {
            XTestFakeKeyEvent(display_, shiftCode, 0, 0);
            Flush();
        }
    }
    // Types digits, letters, '.', '-' and ' ' as key strokes.
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            if (*c >= 'A' && *c <= 'Z')
                Key(KeySym(XK_a + (*c - 'A')), true);
            else if (*c >= 'a' && *c <= 'z')
                Key(KeySym(XK_a + (*c - 'a')));
            else if (*c >= '0' && *c <= '9')
                Key(KeySym(XK_0 + (*c - '0')));
            else if (*c == '.')
                Key(XK_period);
            else if (*c == '-')
                Key(XK_minus);
            else if (*c == ' ')
                Key(XK_space);
        }
    }

private:
    // Pumps the windowing layer for the time; on a thread of its own it only waits, as the
    // interface thread (running a modal loop) takes the events in: the queue is that thread's.
    void Wait(int milliseconds)
    {
        if (ownThread_)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        else
            Pump(milliseconds);
    }
    void Flush()
    {
        XSync(display_, 0);
        if (pumps_)
            Pump(15);
        else if (flushWait_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(flushWait_));
    }

    ::Display* display_ = nullptr;
    bool opened_ = false;
    bool ok_ = false;
    bool pumps_ = true;
    bool ownThread_ = false;
    int flushWait_ = 0;
};

// Sends events from a connection of its own, on a thread of its own, once the caller's window
// had a second to come up: the caller's thread runs the modal loop that takes them in. The
// destructor waits for the steps to end.
class CDelayedInput {
public:
    explicit CDelayedInput(std::function<void(CXInput&)> steps)
        : thread_([steps = std::move(steps)] {
              CXInput input;
              input.SetOwnThread();
              std::this_thread::sleep_for(std::chrono::milliseconds(1000));
              steps(input);
          })
    {
    }
    ~CDelayedInput() { thread_.join(); }
    CDelayedInput(const CDelayedInput&) = delete;
    CDelayedInput& operator=(const CDelayedInput&) = delete;

private:
    std::thread thread_;
};

} // namespace xtest
