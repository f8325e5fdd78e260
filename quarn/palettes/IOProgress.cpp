/*
 * Shows how far long work has come and lets the user stop it. InstallIOProgress registers a window
 * and four procedures with the general progress layer; working code then calls ReportIOProgress,
 * which limits how often the window is drawn and answers with a code once the user cancels. The
 * window pointer, the last text and count shown and the timer are shared by the whole program, so
 * one run is tracked at a time. PollProgressCancel reads the message queue itself, because the
 * work goes on between reports without returning to a message loop.
 */
#include "quarn/palettes/IOProgress.h"

#include <cmath>
#include <cstring>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/skyui/ProgressWindow.h"

namespace {

// The answer that tells working code to stop; PollProgressCancel gives it and ReportIOProgress
// passes it on.
constexpr int32_t kIOProgressCancelled = 24;
// How long a press waits between looks at the button while it is held.
constexpr uint32_t kIOProgressPressWaitMs = 20;

CIOProgress* gIOProgressWindow = nullptr;

// What the last report showed, and when.
struct SIOProgressState {
    int32_t done = 0;
    std::string text;
    CTimer timer;
    bool timerSet = false;
};
SIOProgressState& IOProgressState()
{
    static SIOProgressState state;
    return state;
}

// The total is tested first, so 0 of 0 counts as complete. Both counts are divided as unsigned
// numbers, so one past the signed range still gives a positive share; 50 of 200 gives 0.25.
float IOProgressFraction(int32_t done, int32_t total)
{
    if (total == 0)
        return 1.0f;
    if (done == 0)
        return 0.0f;
    return float(double(uint32_t(done)) / double(uint32_t(total)));
}

// Passes until a first time has been remembered; after that at least one timer tick must have gone
// by.
bool IOProgressTickPassed(const SIOProgressState& s) { return !s.timerSet || s.timer.DeltaTicks() >= 1; }

void IOProgressShow(bool nest)
{
    CIOProgress* w = gIOProgressWindow;
    if (!w)
        return;
    w->ToFront();
    w->Show(true, false);
    w->ForceUpdate();
    // The level is raised first and then read, so the window takes the new level. IOProgressHide
    // lowers it again when called with the same flag.
    if (nest && w->UICmF()) {
        w->UICmF()->IncreaseModality();
        w->SetModality(w->UICmF()->Modality());
    }
}

int32_t IOProgressHide(bool nest)
{
    CIOProgress* w = gIOProgressWindow;
    // A window that is not shown leaves the modality level alone, so a repeated hide does not
    // lower it twice.
    if (!w || !ProgressWindowShown())
        return 0;
    if (nest && w->UICmF() && w->UICmF()->Modality() > 0)
        w->UICmF()->DecreaseModality();
    return w->Hide() ? 0 : kErrGeneric;
}

void IOProgressSetTitle(const char* title)
{
    if (gIOProgressWindow)
        gIOProgressWindow->SetDescription(title);
}

void IOProgressSetProgress(const char* text, float fraction)
{
    CIOProgress* w = gIOProgressWindow;
    if (!w)
        return;
    w->SetStatusText(text);
    // A fraction that is not finite shows as 0 and others are held between 0 and 1. The cast cuts
    // off decimals, so 0.999 shows as 99.
    const double percent = std::isfinite(fraction) ? std::fmin(std::fmax(double(fraction), 0.0), 1.0) * 100.0 : 0.0;
    w->SetPercent(int32_t(percent));
    w->ForceUpdate();
}

// A search that succeeds but gives no element becomes an error, so SetupDialog can use the
// pointers it gets without further tests.
int32_t IOProgressFind(CUIHostCanvas& dialog, const char* name, CElement*& out)
{
    if (const int32_t err = dialog.HoElement()->FindByPathName(name, out))
        return err;
    return out ? kNoErr : kErrUnexpectedType;
}

} // namespace

CIOProgress::CIOProgress(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    if (!env)
        return;
    const CImParms parms(true, CImResRef(kBarImage, true), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc,
                         CSuParms::kDefaultPriority);
    // Shared with the other users of the picture (the time palette shows it too).
    CImage* image = nullptr;
    // The subscription is given back once: here if the picture is not valid, otherwise in the
    // destructor. With barImage_ left null the window still works, but DrawBar paints nothing over
    // the track.
    if (SubscribeShared<CImage>(image, CImCreation(env, 0, 0), parms) == kNoErr && image) {
        if (image->IsValid())
            barImage_ = image;
        else
            UnsubscribeShared<CImage>(image);
    }
}

CIOProgress::~CIOProgress()
{
    if (gIOProgressWindow == this)
        InstallIOProgress(nullptr);
    // The bar element can outlive this body, since the canvas base is destroyed later. Its draw
    // procedure and picture pointer go first, so it cannot draw with the image released below.
    if (bar_) {
        bar_->SetAfterRender(nullptr);
        bar_->SetUserData(CExObject::kUserData1, 0);
    }
    if (barImage_)
        UnsubscribeShared<CImage>(barImage_);
}

int32_t CIOProgress::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    for (auto [name, out] : {std::pair{"ioprogress description", &description_}, std::pair{"ioprogress status string", &status_},
                             std::pair{"ioprogress status bar", &bar_}, std::pair{"ioprogress cancel", &cancel_}})
        if (const int32_t err = IOProgressFind(*this, name, *out))
            return err;
    // DrawBar is static and gets its data from the element: kUserData0 holds the percent,
    // kUserData1 the picture.
    bar_->SetAfterRender(&CIOProgress::DrawBar);
    bar_->SetUserData(CExObject::kUserData0, 0);
    bar_->SetUserData(CExObject::kUserData1, reinterpret_cast<intptr_t>(barImage_));
    SetStatusText(" ");
    return kNoErr;
}

void CIOProgress::SetStatusText(const char* text)
{
    if (text && status_)
        SetTxLocalString(dynamic_cast<CTxElement*>(status_), text, true, -1);
}

void CIOProgress::SetDescription(const char* text)
{
    if (text && description_)
        SetTxLocalString(dynamic_cast<CTxElement*>(description_), text, true, -1);
}

// The percent is kept in the bar element, so a call before the bar is bound has no effect. 130 is
// stored as 100 and -5 as 0.
void CIOProgress::SetPercent(int32_t percent)
{
    if (!bar_)
        return;
    bar_->SetUserData(CExObject::kUserData0, percent < 0 ? 0 : (percent > 100 ? 100 : percent));
    bar_->Invalidated(true);
}

int32_t CIOProgress::Percent() const { return bar_ ? int32_t(bar_->UserData(CExObject::kUserData0)) : 0; }

// Copies the left part of the picture over the track, as wide as the percent says: at 50 percent,
// a picture 200 pixels wide gives 100 columns. A missing surface or picture is no error.
int32_t CIOProgress::DrawBar(CElement* element, uint32_t, CImage* surface)
{
    // Drawn once, after the element's own picture (the track) on the window's last layer.
    auto* image = element ? reinterpret_cast<CImage*>(element->UserData(CExObject::kUserData1)) : nullptr;
    if (!surface || !image)
        return kNoErr;
    const double share = double(element->UserData(CExObject::kUserData0)) / 100.0;
    const CiRect box = element->LocalLocation();
    const CiRect source = image->LogicalActiveArea();
    const auto width = int32_t(double(source.Width()) * share);
    if (width <= 0)
        return kNoErr;
    const CiRect cover(box.top, box.left, box.top + source.Height(), box.left + width);
    // Clipping to the element's box and to the surface's active area keeps the loops below from
    // writing outside either.
    const CiRect visible = CiRect::Intersection(CiRect::Intersection(cover, box), surface->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    CiRect whole = surface->TotalArea();
    CImNavigator to(surface, &whole, true, true);
    CImNavigator from(image);
    if (!to.IsValid() || !from.IsValid())
        return kErrOutOfMemory;
    // x and y share the coordinates of the box. Taking off the box's corner gives the place in the
    // picture, taking off the origin the place in the surface: with box.left 30 and origin.x 10, x
    // = 35 reads column 5 and writes column 25.
    const C2iVector origin = surface->LogicalOrigin();
    for (int32_t y = visible.top; y < visible.bottom; ++y)
        for (int32_t x = visible.left; x < visible.right; ++x) {
            // The top byte only decides whether to draw: 0 keeps the track, any other value writes
            // the colour fully opaque, without blending.
            const uint32_t c = from.AtAbs(x - box.left, y - box.top)->Get();
            // The bar's colour where it is drawn; the track shows around its rounded ends.
            if (c >> 24)
                to.AtAbs(x - origin.x, y - origin.y)->Set(0xFF000000u | (c & 0xFFFFFFu));
        }
    return kNoErr;
}

int32_t CIOProgress::HandleButtonDown(CPlatformData& data)
{
    CHoElement* root = HoElement();
    if (!root || !Visible() || !root->Visible() || !cancel_)
        return 0;
    // The press is moved into the button's own coordinates. The right and bottom edges lie
    // outside, and a press elsewhere answers 0.
    const C2iVector at = cancel_->FulcrumDesktopToLocal(data.PointerLoc());
    const CiRect r = cancel_->LocalLocation();
    if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom)
        return 0;
    auto* look = dynamic_cast<CImElement*>(cancel_);
    if (look)
        look->SetImOpacity(1.0f, true);
    // The pressed look must be drawn now, because the loop below holds this call until the button
    // is released. The pointer's place is not looked at again, so a release outside the button
    // cancels too.
    ForceUpdate();
    if (CAppl* appl = CAppl::Appl())
        while (appl->ButtonStillDown())
            platform::WaitInput(kIOProgressPressWaitMs);
    if (look)
        look->SetImOpacity(0.0f, true);
    // Hiding is the cancel signal: PollProgressCancel tests Visible() after it dispatches a click.
    Hide();
    return kStatusHandled;
}

int32_t CIOProgress::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return 0;
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->NameEqual(kLayout) &&
        !message->GroupEqual(kLayout)) {
        if (UICmF()) {
            UICmF()->IncreaseModality();
            SetModality(UICmF()->Modality());
        }
        Show(true, false);
        ToFront();
        ForceUpdate();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// Changes only the pointer; InstallIOProgress also registers or removes the procedures.
void SetIOProgressWindow(CIOProgress* window) { gIOProgressWindow = window; }

CIOProgress* IOProgressWindow() { return gIOProgressWindow; }

// Empties the queue without waiting. Pointer and key messages are dropped, apart from Escape and
// presses on the progress window, so the user cannot work elsewhere meanwhile; other messages are
// dispatched so that windows can still repaint.
int32_t PollProgressCancel()
{
    CIOProgress* w = gIOProgressWindow;
    MSG msg;
    while (platform::PeekMessage(msg, 0, 0, 0, true)) {
        const bool pointer = msg.message >= 512 && msg.message <= 522;
        const bool key = msg.message >= 256 && msg.message <= 264;
        if (!pointer && !key) {
            platform::TranslateMessage(msg);
            platform::DispatchMessage(msg);
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            return kIOProgressCancelled;
        // The press takes the normal way to the window, where it can reach HandleButtonDown. If
        // the window is hidden afterwards, the user has cancelled.
        if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) && w && msg.hwnd == w->DestWindow()) {
            platform::TranslateMessage(msg);
            platform::DispatchMessage(msg);
            if (!w->Visible())
                return kIOProgressCancelled;
        }
    }
    return 0;
}

int32_t ReportIOProgress(const char* text, int32_t done, int32_t total)
{
    SIOProgressState& s = IOProgressState();
    // Null text with both counts 0 is the caller's sign that the run is over.
    if (!text && done == 0 && total == 0) {
        HideProgressWindow(true);
        return 0;
    }
    const bool textChanged = text && s.text != text;
    // Called only after drawing, so s.done and s.text describe what the window shows, not the
    // latest report.
    auto store = [&s, text, done] {
        s.done = done;
        if (text)
            s.text = text;
        s.timer.RememberTicks();
        s.timerSet = true;
    };
    if (!ProgressWindowShown()) {
        if (IOProgressTickPassed(s)) {
            ShowProgressWindow(true);
            SetProgress(text, IOProgressFraction(done, total));
            store();
        }
        return PollProgressCancel();
    }
    // A report that changes nothing costs neither a drawing nor a look at the queue.
    if (done == s.done && !textChanged)
        return 0;
    // The first count, the last count and a new text are drawn at once; others wait for a tick. If
    // 1, 2 and 3 of 100 come within one tick after 0 was drawn, none is drawn and s.done stays 0.
    if (done == 0 || done == total || IOProgressTickPassed(s) || textChanged) {
        // Null text repeats the text stored last.
        SetProgress(text ? text : s.text.c_str(), IOProgressFraction(done, total));
        store();
    }
    return PollProgressCancel();
}

// Null takes away the procedures as well as the pointer, which is how the destructor uses it.
// Otherwise the pointer is set before the procedures are registered, since they all read it.
void InstallIOProgress(CIOProgress* window)
{
    gIOProgressWindow = window;
    if (!window) {
        SetProgressWindowProcs(nullptr);
        SetReportProgressProc(nullptr);
        return;
    }
    SProgressWindowProcs procs;
    procs.show = &IOProgressShow;
    procs.hide = &IOProgressHide;
    procs.setTitle = &IOProgressSetTitle;
    procs.setProgress = &IOProgressSetProgress;
    SetProgressWindowProcs(&procs);
    SetReportProgressProc(&ReportIOProgress);
}
