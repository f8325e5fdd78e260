/*
 * Draws previews a few rows per call and keeps the position between calls, either in the caller's
 * structure or in the user data words of an element, so that calling again continues the work. The
 * resumable functions share one pattern: read the next row, draw bands until the image ends or the
 * tick budget has passed, invalidate the rows done, then store the row or switch to the next pass.
 * RunTrayPreviews repeats the tray step until it reports a result, stalls or input waits. The
 * alpha copy, the pointer walk and the info text each finish in one call.
 */
#include "quarn/render/PreviewSlices.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"

namespace {

// Compared before each band, never during one, so a slice overruns by as long as its last band
// takes.
constexpr uint32_t kSliceTicks = 3;
constexpr uint32_t kTrayTicks = 1;

// The rows of the image in [first, last] redrawn in the element.
void InvalidatePreviewRows(CElement* element, int32_t first, int32_t last, int32_t width)
{
    // The rectangle's order is top, left, bottom, right with an exclusive bottom, hence last + 1.
    // A slice that drew nothing passes last = first - 1 and redraws nothing.
    if (element && last >= first)
        element->Invalidated(CiRect(first, 0, last + 1, width), true);
}

} // namespace

int32_t RenderTexturePreviewSlice(SProgressivePreview& p, uint32_t processors)
{
    // A step of 0 marks a completed preview; it would also keep the loop below on the same row.
    if (!p.image || p.rowStep <= 0)
        return 0;
    CImNavigator nav(p.image, nullptr, true, true);
    if (!nav.IsValid())
        return 0;
    const int32_t height = nav.TotalRows();
    CTimer timer;
    timer.RememberTicks();
    int32_t row = p.nextRow;
    const int32_t first = row;
    while (row < height && timer.DeltaTicks() <= kSliceTicks) {
        if (p.drawBand)
            p.drawBand(nav, row, p.rowStep, processors >= 2);
        row += p.rowStep;
    }
    InvalidatePreviewRows(p.element, first, row - 1, int32_t(nav.UnitsPerRow()));
    p.nextRow = row;
    if (row < height)
        return 0;
    // With 10 rows and step 4 the bands start at 0, 4 and 8 and row ends at 12: the coarse pass is
    // over and step 1 starts at row 0. After step 1 the step becomes 0.
    p.nextRow = 0;
    p.rowStep = p.rowStep == 4 ? 1 : 0;
    return kStatusHandled;
}

int32_t StepElementPreview(CImElement* element, CImage* image, const CPreviewBandProc& drawBand, uint32_t processors)
{
    if (!element || !image)
        return 1;
    const int32_t step = int32_t(element->UserData0());
    if (step == 0)
        return kStatusHandled;
    // The user data stays untouched, so a pass interrupted by hiding resumes at its row once the
    // element is visible again.
    if (!element->Visible())
        return kStatusHandled;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return 0;
    const int32_t height = nav.TotalRows();
    CTimer timer;
    timer.RememberTicks();
    int32_t row = int32_t(element->UserData1());
    const int32_t first = row;
    // A step below 1 would never leave the row: the pass ends at once.
    const int32_t advance = step > 0 ? step : height;
    while (row < height && timer.DeltaTicks() <= kSliceTicks) {
        if (drawBand)
            drawBand(nav, row, step, processors >= 2);
        row += advance;
    }
    InvalidatePreviewRows(element, first, row - 1, int32_t(nav.UnitsPerRow()));
    // Stored before the test below, so an unfinished pass continues here on the next call.
    element->SetUserData1(row);
    if (row < height)
        return 0;
    element->SetUserData1(0);
    if (step == 4) {
        element->SetUserData0(1);
        return kStatusHandled;
    }
    if (step == 1) {
        element->SetUserData0(0);
        return kStatusHandled;
    }
    return 0;
}

int32_t StepCloudPreview(CImElement* const elements[2], CImage* const images[2], int32_t which,
                         const CPreviewBandProc& drawBand, uint32_t processors)
{
    // The index is checked first because the two array reads depend on it.
    if (which < 0 || which > 1 || !elements[which] || !images[which])
        return 1;
    return StepElementPreview(elements[which], images[which], drawBand, processors);
}

int32_t CopyAlphaAsGrey(CImage* source, CImage* destination)
{
    if (!source || !destination)
        return kErrOutOfMemory;
    CImNavigator from(source);
    CImNavigator to(destination, nullptr, true, true);
    if (!from.IsValid() || !to.IsValid())
        return kErrOutOfMemory;
    const int32_t width = std::min(int32_t(from.UnitsPerRow()), int32_t(to.UnitsPerRow()));
    const int32_t height = std::min(from.TotalRows(), to.TotalRows());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Alpha is the top byte: 0x80FF0000 gives 0x80, which the multiplication spreads to
            // 0x00808080.
            const uint32_t alpha = uint32_t(*from.AtAbs(x, y)) >> 24;
            *to.AtAbs(x, y) = CImVector(alpha * 0x010101u);
        }
    return 1;
}

int32_t StepTrayPreviews(STrayPreview trays[4], uint32_t processors, bool* progress)
{
    if (progress)
        *progress = false;
    bool pending = false;
    // Hidden trays count as pending too, so they hold back the 26 that means nothing is left.
    for (int32_t i = 0; i < 4; ++i)
        pending = pending || (trays[i].tray && trays[i].tray->UserData0() != 0);
    if (!pending)
        return kStatusHandled;
    for (int32_t i = 0; i < 4; ++i) {
        STrayPreview& t = trays[i];
        if (!t.tray || !t.tray->Visible() || t.tray->UserData0() == 0)
            continue;
        // A tray without a texture only has its pass cleared. That counts as progress, so a
        // repeating caller goes on to the next tray.
        if (t.tray->UserData2() == 0) {
            t.tray->SetUserData0(0);
            if (progress)
                *progress = true;
            return 0;
        }
        // The order matters: the second image is the alpha of the freshly resampled first, and the
        // third is a copy of the second. The non-zero result also ends RunTrayPreviews, leaving
        // other pending trays to a later call.
        if (t.pictureTexture) {
            if (t.images[0] && t.picture)
                t.images[0]->Resample(t.picture, CImage::kFilterBilinear);
            CopyAlphaAsGrey(t.images[0], t.images[1]);
            if (t.images[1] && t.images[2])
                t.images[2]->Copy(*t.images[1]);
            if (t.invalidate)
                t.invalidate(-1, -1);
            t.tray->SetUserData0(0);
            t.tray->SetUserData1(0);
            if (progress)
                *progress = true;
            return kStatusHandled;
        }
        // Progress is still false here, which is what stops RunTrayPreviews from repeating this
        // step.
        if (!t.images[0] || !t.images[1] || !t.images[2])
            return 0;
        CImNavigator a(t.images[0], nullptr, true, true), b(t.images[1], nullptr, true, true),
            c(t.images[2], nullptr, true, true);
        if (!a.IsValid() || !b.IsValid() || !c.IsValid())
            return 0;
        CImNavigator* navs[3] = {&a, &b, &c};
        const int32_t step = int32_t(t.tray->UserData0());
        const int32_t advance = step > 0 ? step : a.TotalRows();
        const int32_t height = a.TotalRows();
        int32_t row = int32_t(t.tray->UserData1());
        const int32_t first = row;
        CTimer timer;
        timer.RememberTicks();
        while (row < height && timer.DeltaTicks() <= kTrayTicks) {
            if (t.drawBand)
                t.drawBand(navs, row, step, processors >= 2);
            row += advance;
        }
        if (t.invalidate && row > first)
            t.invalidate(first, row - 1);
        if (progress)
            *progress = row > first;
        if (row >= height) {
            // The pass word goes from 4 to 1 to 0. As the scan starts at tray 0 each time, a
            // visible tray gets both passes before a later one is drawn.
            t.tray->SetUserData0(step == 4 ? 1 : 0);
            t.tray->SetUserData1(0);
        } else {
            t.tray->SetUserData1(row);
        }
        return 0;
    }
    return 0;
}

int32_t RunTrayPreviews(STrayPreview trays[4], uint32_t processors, const std::function<bool()>& inputWaiting)
{
    for (;;) {
        bool progress = false;
        const int32_t result = StepTrayPreviews(trays, processors, &progress);
        if (result != 0)
            return result;
        // A pending tray that is hidden or cannot be drawn would keep answering 0 without
        // moving on; the heartbeat ends instead of spinning until the next input.
        if (!progress)
            return 0;
        // Asked after the step, so each call does one step even when input is already waiting.
        if (inputWaiting && inputWaiting())
            return 0;
    }
}

int32_t TrackHoverOverTree(SHoverTracker& tracker, CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    const CiRect place = element->Location();
    // The point is relative to the element, so its area starts at 0 and excludes the right and
    // bottom edges. Set before the children are walked, so a matching descendant replaces its
    // ancestor. Nothing here clears an earlier value.
    if (point.x >= 0 && point.y >= 0 && point.x < place.Width() && point.y < place.Height() &&
        element->Positioning().x != 0.0f)
        tracker.hovered = element;
    CElSystem* children = element->Descendency();
    // The element's own handler runs after its children, and only if none of them returned a
    // non-zero result.
    const auto own = [&]() -> int32_t {
        if (!element->THeartbeat())
            return 0;
        return element->THeartbeat()(element, point);
    };
    if (!children)
        return own();
    if (!element->Visible())
        return 0;
    // The child list stays held while it is walked, handlers included. Failing to hold it gives a
    // non-zero result, which ends the walk in the callers as well.
    CHolder holder(children);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = children->ElementAt(i);
        if (!child || child == tracker.deepEditPanel)
            continue;
        // Each level converts the point into the child's coordinates. A non-zero result skips the
        // remaining siblings and the handlers of all ancestors.
        if (int32_t result = TrackHoverOverTree(tracker, child, child->ParentToLocal(point)))
            return result;
    }
    return own();
}

int32_t SetComposerInfoText(const char* text, CTxElement* element)
{
    if (!element)
        return 1;
    CUIHostCanvas::SetTxLocalString(element, text && *text ? text : "", true, -1);
    return kNoErr;
}
