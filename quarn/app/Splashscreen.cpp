/*
 * Shows a window laid out from resources and brings its pictures in by cross-fades drawn straight
 * onto the window. SetupFromResEnv has to run first, since it looks up the elements the rest works
 * on; an element it does not find stays null and its fades are left out. RunOpeningFade repeats
 * OpeningFadeStep, which goes through ShowPicture_ to FadePicture, while RunAboutBox calls
 * FadePicture itself and then waits for the user. InstallAboutBox hands the palette manager the
 * functions that make and run the window.
 */
#include "quarn/app/Splashscreen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "platform/WinShim.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// The about box's wait looks at the keys and the queue this often, in milliseconds.
constexpr uint32_t kSplashAboutWaitMs = 20;
// The size of the about display's work block.
constexpr uint32_t kAboutWorkBytes = 1024;

CElement* SplashscreenFind(CHoElement* root, const char* name)
{
    CElement* found = nullptr;
    if (!root || root->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return found;
}

// The window's look of area (canvas coordinates) drawn into a new image; null on failure, with
// the error in code.
std::unique_ptr<CImage> SplashscreenCapture(CHoCanvas& window, const CiRect& area, int32_t& code)
{
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch) {
        code = kErrFailedCreation;
        return nullptr;
    }
    CImParms parms;
    auto image = std::make_unique<CImage>(
        CImCreation(scratch, uint32_t(area.Width()), uint32_t(area.Height())), parms);
    // The image takes the area's corner as its origin, so that drawing done in canvas coordinates
    // lands inside it.
    image->SetLogicalOrigin(area.TopLeft());
    code = window.RasterizeOnto(image.get());
    if (code != kNoErr)
        return nullptr;
    return image;
}

} // namespace

CSplashscreen::CSplashscreen(CResourceEnv* env, CUICmFunction* function)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), env_(env)
{
}

int32_t CSplashscreen::SetupFromResEnv(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    // A failed layout returns before any element pointer is touched.
    if (const int32_t code = SetupFromRes(*env, kLayout))
        return code;
    CHoElement* root = HoElement();
    // A missing element and one of another kind both end as null here, and the setup still
    // succeeds; the code that uses the picture tests the pointer.
    splashPicture_ = dynamic_cast<CImElement*>(SplashscreenFind(root, "splash pict"));
    if (splashPicture_)
        splashPicture_->Hide(false);
    splashFade_ = SplashscreenFind(root, "splash pict fade");
    corners_[0] = SplashscreenFind(root, "Top Left");
    corners_[1] = SplashscreenFind(root, "Top Right");
    corners_[2] = SplashscreenFind(root, "Bottom Left");
    aboutPicture_ = dynamic_cast<CImElement*>(SplashscreenFind(root, "about pict"));
    if (aboutPicture_)
        aboutPicture_->Hide(false);
    env_ = env;
    return kNoErr;
}

int32_t CSplashscreen::ShowSplash()
{
    return Show(true) ? kNoErr : kErrCanvasUpdate;
}

void CSplashscreen::ForceUpdate()
{
    if (Visible())
        Repaint(nullptr);
}

int32_t CSplashscreen::RunOpeningFade()
{
    fadeStep_ = 0;
    // Three steps draw and the fourth call ends the loop with kStatusNothingToChange. At a
    // fadeScale of 1 the fades take 0.5 + 1.5 + 1.0 = 3 seconds. Without a splash picture the
    // first call ends it, and the answer is still kNoErr.
    while (OpeningFadeStep() == kNoErr) {
    }
    return kNoErr;
}

int32_t CSplashscreen::OpeningFadeStep()
{
    if (!splashPicture_)
        return kErrUnexpectedStatus;
    // The counter moves on before the step draws, and past the last step too; RunOpeningFade sets
    // it back to 0 for a new run.
    switch (fadeStep_++) {
    case 0:
        return ShowPicture_(kFirstPicture, 0.5);
    case 1:
        return ShowPicture_(kFirstPicture, 1.5);
    case 2:
        return ShowPicture_(kFirstPicture + 1, 1.0);
    default:
        return kStatusNothingToChange;
    }
}

int32_t CSplashscreen::RunAboutBox()
{
    // The display's work block, from the framework's pool.
    CMemPool* pool = CMemPool::Objects();
    char* work = pool ? pool->Allocate(kAboutWorkBytes) : nullptr;
    if (!work)
        return kErrOutOfMemory;
    // Gives the block back on every way out. It is made after the null test, so Dispose gets a
    // real pool and block.
    struct SWork {
        CMemPool* pool;
        char* block;
        ~SWork() { pool->Dispose(block); }
    } held{pool, work};
    ShowSplash();
    ForceUpdate();
    CAppl* appl = CAppl::Appl();
    // Read once, before the fade: the same answer picks the picture and decides below what ends
    // the wait. If Space is let go during the fade, the wait ends on its first pass.
    const bool space = platform::IsKeyDown(VK_SPACE);
    if (aboutPicture_) {
        if (CIxImage* list = aboutPicture_->IxImage())
            list->SetIndex(space ? 3u : 0u);
        aboutPicture_->SetImage(false, false, false, false);
        FadePicture(aboutPicture_, 0.5 * fadeScale);
    }
    // The wait takes in what the display has to say (without dispatching it): otherwise the
    // key state and the queue would never change and the wait would not end.
    while (appl && IsFrontWindow(true, false)) {
        platform::PollInput();
        // In the Space case a click does not end the wait, only the release of the key or the
        // window leaving the front.
        if (space ? !platform::IsKeyDown(VK_SPACE) : (!appl->IsFrontProcess() || appl->InterruptionInQueue()))
            break;
        platform::WaitInput(kSplashAboutWaitMs);
    }
    if (aboutPicture_)
        aboutPicture_->Hide(false);
    // Without this the click or key that ended the wait would still be queued and could act on
    // another window.
    if (appl)
        appl->FlushQueue();
    return kNoErr;
}

// Needs splashPicture_ to be set; OpeningFadeStep tests it before calling.
int32_t CSplashscreen::ShowPicture_(uint32_t index, double seconds)
{
    if (CIxImage* list = splashPicture_->IxImage())
        list->SetIndex(index);
    splashPicture_->SetImage(false, false, false, false);
    // A failed fade leaves the window as drawn; the opening fade goes on.
    FadePicture(splashPicture_, seconds * fadeScale);
    return kNoErr;
}

// Captures the area before and after the element is shown, then blits mixes of the two until the
// new look has full weight. An error after Show leaves the element shown, as nothing here hides it
// again.
int32_t CSplashscreen::FadePicture(CElement* element, double seconds)
{
    if (!element)
        return kErrInvalidParameter;
    CPointerBusy busy;
    // Only a trial: with no drawing destination the error is announced, but the captures still run
    // and the element is still shown; the frame loop then returns the error if there is still
    // none.
    if (HDC dc = DrawingDest()) {
        ReleaseDrawingDest(dc);
    } else {
        err_ = kErrCanvasUpdate;
        char text[32];
        std::snprintf(text, sizeof text, "Error %d", int(kErrCanvasUpdate));
        HostNotifyError(text);
    }
    fadePending_ = 1;
    // Clears the flag on every return below, the failing ones included.
    struct SPending {
        uint8_t& byte;
        ~SPending() { byte = 0; }
    } pending{fadePending_};

    // Each error is also kept in the framework's last-error word.
    const auto fail = [](int32_t code) { return err_ = code; };
    const CiRect area = element->Translate(element->LocalLocation(), nullptr);
    int32_t code = kNoErr;
    std::unique_ptr<CImage> before = SplashscreenCapture(*this, area, code);
    if (!before)
        return fail(code);
    // The old look must be captured by now, because from here on the window draws with the element
    // in it.
    element->Show(false);
    element->Invalidated(true);
    std::unique_ptr<CImage> after = SplashscreenCapture(*this, area, code);
    if (!after)
        return fail(code);
    int32_t size = kNoErr;
    // This third capture supplies an image of the same size for the mixes to go into, so both
    // looks stay intact for every frame.
    std::unique_ptr<CImage> blend = SplashscreenCapture(*this, area, size);
    if (!blend)
        return fail(size);

    // The blend follows the clock: a slow frame shortens the fade's frames, not its time.
    const auto start = std::chrono::steady_clock::now();
    const double total = std::max(seconds, 0.0);
    uint32_t weight = 0;
    while (weight < 256) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // For a fade of 0.5 s, 0.125 s gives 256 * 0.125 / 0.5 = 64, and 0.5 s or later gives 256,
        // which ends the loop. The last frame is thus the full new look, however late it comes. A
        // zero duration skips the division and shows that one frame.
        weight = total <= 0.0 ? 256u : uint32_t(std::min(256.0, 256.0 * elapsed / total));
        if (!blend->BlendIVs(weight, before.get(), after.get()))
            return fail(kErrCanvasUpdate);
        HDC dc = DrawingDest();
        if (!dc)
            return fail(kErrCanvasUpdate);
        const bool shown = blend->Blit(dc, blend->ActiveArea(), area);
        // Released before the result is looked at, so a failed blit does not keep the drawing
        // destination.
        ReleaseDrawingDest(dc);
        if (!shown)
            return fail(kErrCanvasUpdate);
        if (onFadeFrame)
            onFadeFrame(weight);
        platform::PollInput();
        if (weight < 256)
            platform::WaitInput(15);
    }
    return kNoErr;
}

namespace {

std::unique_ptr<CUIHostCanvas> MakeAboutBoxWindow(CResourceEnv* env, CUICmFunction* commands)
{
    return std::make_unique<CSplashscreen>(env, commands);
}

void RunAboutBoxWindow(CUIHostCanvas& window)
{
    // The cast is unchecked: the window must be one that MakeAboutBoxWindow made, so the two
    // functions have to be installed as a pair.
    static_cast<CSplashscreen&>(window).RunAboutBox();
}

} // namespace

void InstallAboutBox()
{
    CPaletteManager::sAboutBox.make = &MakeAboutBoxWindow;
    CPaletteManager::sAboutBox.run = &RunAboutBoxWindow;
}
