/*
 * Test canvases and controls append a line to one shared log for a message they get, and their
 * destructors raise one shared count. WidgetTest resets both before it builds the application. A
 * test then makes a canvas, puts controls on it, sends messages to the canvas window and compares
 * the log. The Make functions return null when Create fails, so a test must check the pointer
 * before using it.
 */
#pragma once
// Widget windows and controls for tests: a headless application with a clean windowing, a
// canvas and a control that write down the messages they get, and driving messages through
// a window's procedure.

#include "fulcrum/appl/GfxContext.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTCanvasMgr.h"
#include "fulcrum/appl/XTControl.h"
#include "fulcrum/appl/XTCtrlMgr.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/appl/XTOSEventHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace xttest {

// One line per message: "<who> <kind>[ x,y]" (timers: "<who> timer <id>").
inline std::vector<std::string>& Log()
{
    // A static inside an inline function is one object for the whole program, so test sources that
    // include this header share the same log.
    static std::vector<std::string> log;
    return log;
}

inline std::string Line(const std::string& who, const CXTMsg& msg)
{
    std::string s = who + " " + std::to_string(msg.Msg());
    // The casts pick the extra fields by the message's real class; a message that is neither a
    // mouse nor a timer message gives just the name and the number.
    if (const auto* m = dynamic_cast<const CXTMouseMsg*>(&msg))
        s += " " + std::to_string(m->x()) + "," + std::to_string(m->y());
    if (const auto* t = dynamic_cast<const CXTTimerMsg*>(&msg))
        s += " id " + std::to_string(t->TimerID());
    return s;
}

// Counts destroyed canvases and controls, so a test can tell whether and when an owner deleted
// them.
inline int& Deleted()
{
    static int n = 0;
    return n;
}

class CLogCanvas : public CXTCanvas {
public:
    ~CLogCanvas() override { ++Deleted(); }
    int32_t OnMsg(CXTMsg& msg) override
    {
        // Written before the base class handles the message, so the lines of messages raised
        // during that handling come later in the log.
        Log().push_back(Line("canvas", msg));
        return CXTCanvas::OnMsg(msg);
    }
    int32_t OnTimer(CXTTimerMsg&) override { return 0; }
    int32_t OnPaint(CXTPaintMsg& msg) override
    {
        // Keeps whether the last paint came with an update rectangle, for the test to read
        // afterwards.
        paintHadUpdate = msg.UpdateRect() != nullptr;
        // Null means no fill. The colour is held by pointer, so it must outlive the paints that
        // use it.
        if (paintColor) {
            // The brush is local, so the pop that ends its selection has to come before the end of
            // this block.
            CGfxStaticSolidBrush brush;
            (void)brush.SetColor(*paintColor);
            (void)msg.Context().PushAttrib(CGfxContext::kBrushAttrib);
            (void)msg.Context().SelectObject(&brush);
            (void)msg.Context().FillRect(CRect(0, 0, 4, 4));
            (void)msg.Context().PopAttrib(CGfxContext::kBrushAttrib);
        }
        return CXTCanvas::OnPaint(msg);
    }
    const CGfxColor* paintColor = nullptr;
    bool paintHadUpdate = false;
};

class CLogControl : public CXTControl {
public:
    // With the default answer, a button press that the base class leaves unhandled stays
    // unhandled.
    explicit CLogControl(std::string name, int32_t answer = kXTNotHandled) : name_(std::move(name)), answer_(answer) {}
    ~CLogControl() override { ++Deleted(); }
    int32_t OnMsg(CXTMsg& msg) override
    {
        Log().push_back(Line(name_, msg));
        return CXTControl::OnMsg(msg);
    }
    int32_t OnLButtonDown(CXTLButtonDownMsg& msg) override
    {
        // The base class goes first and its answer wins; answer_ replaces only kXTNotHandled.
        const int32_t r = CXTControl::OnLButtonDown(msg);
        return r != kXTNotHandled ? r : answer_;
    }
    int32_t OnTimer(CXTTimerMsg&) override { return 0; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    int32_t answer_;
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        Log().clear();
        // The log and the count are cleared before the application is made, so nothing from an
        // earlier test is left in them.
        Deleted() = 0;
        CXTOSEventHandler().SetLButtonDownFlag(0); // one flag for the process
        appl = std::make_unique<CHeadlessAppl>();
        // A fatal failure here keeps the test body from running, so tests can use the canvas
        // manager without checking it.
        ASSERT_NE(appl->GetCanvasMgr(), nullptr);
    }
    void TearDown() override
    {
        // The application goes first, while the windowing it was built on is still there.
        appl.reset();
        platform::ResetWindowing();
    }

    // A widget window of its own at (left, top), width x height; it belongs to the manager.
    CLogCanvas* MakeCanvas(int32_t width = 100, int32_t height = 50, uint32_t style = CXTCanvas::kOwnWindow,
                           uint32_t interfaces = 1, int32_t left = 200, int32_t top = 100)
    {
        auto* canvas = new CLogCanvas;
        // The rectangle takes top, left, bottom, right: the defaults give (100, 200, 150, 300). A
        // canvas that fails here is deleted on the spot, which also raises Deleted().
        if (canvas->Create(CiRect(top, left, top + height, left + width), 0, style, interfaces) != 0) {
            delete canvas;
            return nullptr;
        }
        return canvas;
    }

    // A control on the canvas (or a child of parent), visible unless told otherwise.
    template <class C = CLogControl, class... A>
    C* MakeControl(CXTCanvas* canvas, const CRect& rect, uint32_t id, A&&... args)
    {
        // The extra arguments go to the constructor of C, so a CLogControl needs at least its name
        // here.
        auto* control = new C(std::forward<A>(args)...);
        const CCtrlStyle style{1, CXTControl::kVisible, 0};
        if (control->Create(CXTControl::CCreateParms(id, rect, canvas, &style, nullptr)) != 0) {
            delete control;
            return nullptr;
        }
        return control;
    }
    // Differs from MakeControl in that the creation parameters name a control, not a canvas, as
    // the parent.
    template <class C = CLogControl, class... A>
    C* MakeChild(CXTControl* parent, const CRect& rect, uint32_t id, A&&... args)
    {
        auto* control = new C(std::forward<A>(args)...);
        const CCtrlStyle style{1, CXTControl::kVisible, 0};
        if (control->Create(CXTControl::CCreateParms(id, rect, parent, &style, nullptr)) != 0) {
            delete control;
            return nullptr;
        }
        return control;
    }

    static LRESULT Send(CXTCanvas* canvas, UINT message, int32_t x = 0, int32_t y = 0)
    {
        return platform::SendMessage(canvas->DestWindow(), message, 0, MakeLParam(x, y));
    }
    // Called after setup, it drops the lines logged while the widgets were made, so a test
    // compares just what follows.
    static void ClearLog() { Log().clear(); }

    std::unique_ptr<CHeadlessAppl> appl;
};

} // namespace xttest
