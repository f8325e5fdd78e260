/*
 * Fades one picture into another by blending into a working picture and handing that to the host's
 * blit callback. The constructor of CFastFadeTransition stores the per-pixel differences once, and
 * Step then scales them through a small table instead of multiplying for each pixel. RunImageFade
 * drives it: copy the source, step and blit by the clock, then copy and blit the destination. The
 * row toggle is a file-wide variable shared by all fades, so a new fade goes on with whichever
 * rows the last step left due. The pictures are borrowed and must outlive the transition.
 */
#include "quarn/images/ImageTransition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"

namespace {

// The rows of the next fade step: true the odd ones.
bool gFadeOddRows = true;

CiRect ImageTransitionWhole(CImage* image)
{
    return image ? image->TotalArea() : CiRect();
}

// Copies the overlapping rows of from into to.
void ImageTransitionCopy(CImage* from, CImage* to)
{
    if (!from || !to)
        return;
    // Copying row by row lets the two pictures differ in size and row distance; anything of the
    // target outside the overlap keeps its pixels.
    const CiRect fromArea = from->TotalArea(), toArea = to->TotalArea();
    CImNavigator source(from, &fromArea), target(to, &toArea, true, true);
    if (!source.IsValid() || !target.IsValid())
        return;
    const int32_t width = std::min(source.TotalX(), target.TotalX());
    const int32_t height = std::min(source.TotalY(), target.TotalY());
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(target.AtAbs(0, y), source.AtAbs(0, y), size_t(width) * sizeof(CImVector));
}

} // namespace

CImTrans::CImTrans(CImage* source, CImage* destination, CImage* working)
    : source_(source), destination_(destination), working_(working)
{
    // Without a working picture the blit list stays empty. With one, the list holds a single
    // record that puts the whole picture at its own coordinates, even if a missing source or
    // destination leaves the transition invalid.
    if (!working)
        return;
    CBltRec record;
    record.kind = 0;
    record.source = ImageTransitionWhole(working);
    record.destination = record.source;
    blits_.push_back(record);
    valid_ = source && destination;
}

CFastFadeTransition::CFastFadeTransition(CImage* source, CImage* working, CImage* destination)
    : CImTrans(source, destination, working)
{
    if (!valid_)
        return;
    const CiRect sourceArea = source->TotalArea(), destinationArea = destination->TotalArea();
    CImNavigator from(source, &sourceArea), to(destination, &destinationArea);
    if (!from.IsValid() || !to.IsValid())
        return;
    // Pictures of unequal size fade only where they overlap. width_ is also the row length of
    // differences_, so Step must index with it even when it draws fewer columns.
    width_ = std::min(from.TotalX(), to.TotalX());
    height_ = std::min(from.TotalY(), to.TotalY());
    differences_.assign(size_t(width_) * size_t(height_), 0);
    for (int32_t y = 0; y < height_; ++y) {
        const CImVector* s = from.AtAbs(0, y);
        const CImVector* d = to.AtAbs(0, y);
        uint32_t* out = differences_.data() + size_t(y) * size_t(width_);
        for (int32_t x = 0; x < width_; ++x) {
            const uint32_t sp = s[x], dp = d[x];
            // The bias of 256 keeps each difference positive within 9 bits: 0 minus 255 is stored
            // as 1, 255 minus 0 as 511. The three fields therefore cannot borrow from one another.
            const auto field = [&](int shift) { return ((dp >> shift & 0xFF) - (sp >> shift & 0xFF) + 256) & 0x1FF; };
            out[x] = field(16) << 18 | field(8) << 9 | field(0);
        }
    }
    ImageTransitionCopy(source, working);
    // Set last, so Step does nothing after any early return above.
    ready_ = true;
}

int32_t CFastFadeTransition::Step(float t)
{
    if (!ready_ || t < 0.0f || t > 1.0f)
        return kNoErr;
    // Entry i holds the share t of the difference i - 256, truncated toward zero. Source 200 and
    // destination 100 store 156; at t = 0.5 the entry is -50 and the result 150. With t in 0..1
    // the sum stays between the two channel values, so the masks below cut nothing off.
    int32_t table[512];
    for (int32_t i = 0; i < 512; ++i)
        table[i] = int32_t(t * float(i - 256));
    // The toggle flips once per accepted step, so two steps in a row cover both halves of the
    // picture; a t out of range leaves it alone.
    const int32_t firstRow = gFadeOddRows ? 1 : 0;
    gFadeOddRows = !gFadeOddRows;
    const CiRect sourceArea = source_->TotalArea(), workingArea = working_->TotalArea();
    CImNavigator from(source_, &sourceArea), out(working_, &workingArea, true, true);
    if (!from.IsValid() || !out.IsValid())
        return kNoErr;
    const int32_t width = std::min(width_, out.TotalX()), height = std::min(height_, out.TotalY());
    for (int32_t y = firstRow; y < height; y += 2) {
        const CImVector* s = from.AtAbs(0, y);
        CImVector* w = out.AtAbs(0, y);
        const uint32_t* diff = differences_.data() + size_t(y) * size_t(width_);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t sp = s[x], dv = diff[x];
            const uint32_t r = uint32_t(int32_t(sp >> 16 & 0xFF) + table[dv >> 18 & 0x1FF]) & 0xFF;
            const uint32_t g = uint32_t(int32_t(sp >> 8 & 0xFF) + table[dv >> 9 & 0x1FF]) & 0xFF;
            const uint32_t b = uint32_t(int32_t(sp & 0xFF) + table[dv & 0x1FF]) & 0xFF;
            // The alpha byte is written as 0, whatever the source holds.
            w[x] = CImVector(r << 16 | g << 8 | b);
        }
    }
    return kNoErr;
}

void ResetFadeRowToggle()
{
    gFadeOddRows = true;
}

void RunImageFade(SFadeHost& host, float seconds)
{
    if (!host.valid || !host.source || !host.destination || !host.working)
        return;
    ImageTransitionCopy(host.source, host.working);
    CFastFadeTransition fade(host.source, host.working, host.destination);
    uint32_t (*clock)() = host.milliseconds ? host.milliseconds : &CTimer::MilliSeconds;
    if (seconds > 0.0f) {
        // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps
        // once during the fade.
        const uint32_t start = clock();
        float t = 0.0f;
        float elapsed = 0.0f;
        do {
            if (t >= 1.0f)
                break;
            fade.Step(t);
            BlitTransition(fade, host, host.working);
            elapsed = float(clock() - start) / 1000.0f;
            // Progress follows the clock, not the number of steps: 500 ms into a 2 second fade
            // gives t = 0.25, and a slow blit just means fewer steps.
            t = elapsed / seconds;
        } while (seconds > elapsed);
        if (t < 1.0f) {
            fade.Step(1.0f);
            BlitTransition(fade, host, host.working);
        }
    } else {
        fade.Step(1.0f);
        BlitTransition(fade, host, host.working);
    }
    // A step writes only every second row, and the loop can end without one at t = 1, so the full
    // copy is what brings all overlapping rows to the destination.
    ImageTransitionCopy(host.destination, host.working);
    BlitTransition(fade, host, host.working);
}

bool BlitRecord(const CBltRec& record, SFadeHost& host, CImage* picture)
{
    // Returning true lets the list go on past an empty record, whereas a missing picture or
    // callback ends it.
    if (record.kind == 3)
        return true;
    if (!picture || !host.blit)
        return false;
    // Only the target rectangle moves with the window; the source area stays in the picture's own
    // coordinates.
    CiRect at = record.destination;
    at.Offset(host.window.left, host.window.top);
    host.blit(host.data, picture, record.source, at);
    return true;
}

void BlitTransition(const CImTrans& transition, SFadeHost& host, CImage* working)
{
    if (!host.blit)
        return;
    for (const CBltRec& record : transition.Blits()) {
        // A kind outside 0..3 gets no picture, so BlitRecord returns false and the remaining
        // records are dropped.
        CImage* picture = record.kind == 0 ? working : record.kind == 1 ? host.source
                          : record.kind == 2                             ? host.destination
                                                                         : nullptr;
        if (!BlitRecord(record, host, picture))
            break;
    }
}
