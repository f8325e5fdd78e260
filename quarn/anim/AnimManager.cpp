/*
 * Keeps an animation clock in two time bases, playback time and key time, tied by the time scale,
 * with frame numbers derived from playback time. Setters write one quantity and derive the others,
 * and FrameOf_ is the shared way from seconds to a frame. SetFrameRate doubles as the refresh
 * step: the duration setters call it with the present rate to recount the frames. Playback calls
 * StepFrame once per frame, and the formatting methods turn the result into text held in one
 * buffer.
 */
#include "quarn/anim/AnimManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kNearZeroDuration = 1e-10;

bool AnimManagerNearZero(double d)
{
    return std::fabs(d) < kNearZeroDuration;
}

// Whether text holds exactly one %d, %i or %u conversion (flags and a width allowed) and no
// other conversion but "%%".
bool AnimManagerOneIntegerConversion(const char* text)
{
    // "100%% %04u" counts one conversion and passes; "%d/%d" counts two and fails.
    int conversions = 0;
    for (const char* c = text; *c; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        // strchr also finds the terminating zero, so *c is tested first; without that, a text
        // ending in "%" would be read past its end.
        while (*c && std::strchr("-+ #0", *c))
            ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        // Precisions, length modifiers and "*" end here too, since the formatter passes exactly
        // one unsigned argument. A lone "%" at the end also leaves here, before the loop can step
        // over the terminator.
        if (*c != 'd' && *c != 'i' && *c != 'u')
            return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

w3dCAnimManager::w3dCAnimManager()
{
    Reset();
    // Set here and not in Reset, so a format taken by SetFrameFormat outlasts a reset.
    std::strcpy(frameFormat_, "Frame: ");
}

void w3dCAnimManager::Reset()
{
    std::strcpy(timeText_, "00:00:00.00");
    hours_ = minutes_ = seconds_ = frameInSecond_ = 0;
    stepUnit_ = 1;
    backward_ = false;
    rangeFirst_ = rangeLast_ = 0;
    duration_ = keyDuration_ = 0.0;
    fps_ = 24.0;
    currentTime_ = currentKeyTime_ = 0.0;
    currentFrame_ = durationFrames_ = 0;
    timeScale_ = 1.0;
    animationMode_ = 1;
    playMode_ = kPlayOnce;
    displayFormat_ = 0;
    optionByte_ = 0;
    playStart_ = playEnd_ = 0.0;
    workingRange_ = 0;
    for (double& dot : memoryDots_)
        dot = -1.0;
    selectedDot_ = -1;
}

void w3dCAnimManager::SetTimeScale(double scale)
{
    // Playback times and frames stay put; only the key side moves.
    timeScale_ = scale;
    keyDuration_ = duration_ * scale;
    currentKeyTime_ = currentTime_ * scale;
}

uint32_t w3dCAnimManager::FrameOf_(double t) const
{
    // Truncation alone would lose a frame when n / fps_ * fps_ lands just under n: 6.9999999 +
    // 0.0005 still gives frame 7.
    const double f = t * fps_ + 0.0005;
    // Times from a damaged file may be no number or out of any frame's reach.
    if (!(f >= 0.0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large times stop at the
    // highest frame.
    if (f >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(f);
}

void w3dCAnimManager::SetFrameRate(double fps)
{
    // Keeps fps_ positive and finite, which the divisions by it elsewhere rely on.
    if (fps > 0.0 && std::isfinite(fps))
        fps_ = fps;
    durationFrames_ = FrameOf_(duration_);
    rangeFirst_ = FrameOf_(playStart_);
    rangeLast_ = FrameOf_(playEnd_);
    currentFrame_ = FrameOf_(currentTime_);
}

void w3dCAnimManager::SetDuration(double d)
{
    duration_ = d;
    keyDuration_ = d * timeScale_;
    SetFrameRate(fps_);
}

void w3dCAnimManager::SetKeyDuration(double d)
{
    keyDuration_ = d;
    // With a zero scale no playback duration can be derived, so only the key duration changes.
    if (timeScale_ != 0.0) {
        duration_ = d / timeScale_;
        SetFrameRate(fps_);
    }
}

void w3dCAnimManager::ExtendKeyDuration(double t)
{
    if (keyDuration_ < t)
        SetKeyDuration(t);
}

void w3dCAnimManager::SetAnimationTime(double t)
{
    // Written as a negation so that a NaN, which fails every comparison, also becomes 0.
    if (!(t >= 0.0))
        t = 0.0;
    currentKeyTime_ = t;
    currentTime_ = timeScale_ != 0.0 ? t / timeScale_ : 0.0;
    currentFrame_ = FrameOf_(currentTime_);
}

void w3dCAnimManager::SetCurrentTime(double t)
{
    if (!(t >= 0.0))
        t = 0.0;
    currentTime_ = t;
    currentFrame_ = FrameOf_(t);
    currentKeyTime_ = t * timeScale_;
}

void w3dCAnimManager::SetCurrentFrame(uint32_t n)
{
    if (int32_t(n) < 0)
        return;
    currentFrame_ = n;
    currentTime_ = double(n) / fps_;
    currentKeyTime_ = currentTime_ * timeScale_;
}

void w3dCAnimManager::SetPlayStartTime(double t)
{
    playStart_ = t >= 0.0 ? t : 0.0;
    rangeFirst_ = FrameOf_(playStart_);
}

void w3dCAnimManager::SetPlayEndTime(double t)
{
    playEnd_ = t >= 0.0 ? t : 0.0;
    rangeLast_ = FrameOf_(playEnd_);
}

void w3dCAnimManager::SetPlayStartFrame(uint32_t n)
{
    rangeFirst_ = n;
    playStart_ = double(n) / fps_;
}

void w3dCAnimManager::SetPlayEndFrame(uint32_t n)
{
    rangeLast_ = n;
    playEnd_ = double(n) / fps_;
}

void w3dCAnimManager::ChangeDuration(double d, bool scale)
{
    // A duration near zero on either side gives no usable ratio, so the scale returns to 1 and
    // both time bases coincide.
    if (AnimManagerNearZero(d) || AnimManagerNearZero(keyDuration_)) {
        keyDuration_ = AnimManagerNearZero(d) && !AnimManagerNearZero(keyDuration_) ? 0.0 : d;
        duration_ = d;
        timeScale_ = 1.0;
        currentKeyTime_ = currentTime_;
        SetFrameRate(fps_);
        return;
    }
    if (!scale) {
        duration_ = d;
        keyDuration_ = d * timeScale_;
        currentKeyTime_ = currentTime_ * timeScale_;
        SetFrameRate(fps_);
        return;
    }
    // A scaled animation shorter than one frame would leave the duration and the key duration
    // disagreeing: such a change is refused.
    if (1.0 / fps_ > d)
        return;
    duration_ = d;
    // The range is taken to key time under the old scale, so this must come before timeScale_
    // changes. With key duration 10, scale 1 and d = 5, the scale becomes 2, key time 4 moves from
    // 4 s to 2 s, and a range of 2..8 s becomes 1..4 s, frames 24..96 at 24 fps.
    const double startKey = playStart_ * timeScale_, endKey = playEnd_ * timeScale_;
    timeScale_ = keyDuration_ / d;
    currentTime_ = currentKeyTime_ / timeScale_;
    // The range onto the nearest whole frames.
    const uint32_t first = uint32_t(startKey / timeScale_ * fps_ + 0.5);
    const uint32_t last = uint32_t(endKey / timeScale_ * fps_ + 0.5);
    playStart_ = double(first) / fps_;
    playEnd_ = double(last) / fps_;
    SetFrameRate(fps_);
}

double w3dCAnimManager::StepDuration(int32_t unit) const
{
    // A stored step unit of 0 falls through to the default and gives 0.
    switch (unit == 0 ? stepUnit_ : unit) {
    case 1:
        return 1.0 / fps_;
    case 2:
        return 2.0 / fps_;
    case 3:
        return 5.0 / fps_;
    case 4:
        return 1.0;
    case 5:
        return 2.0;
    case 6:
        return 5.0;
    default:
        return 0.0;
    }
}

void w3dCAnimManager::ComputeTimeParts()
{
    TimeParts_(currentTime_, currentFrame_);
}

void w3dCAnimManager::TimeParts_(double t, uint32_t frame)
{
    // A rate below 1 truncates to 0, which the next line must not use as a divisor.
    const uint32_t perSecond = uint32_t(fps_);
    frameInSecond_ = perSecond ? int32_t(frame % perSecond) : 0;
    // At 24 fps, 3725.5 s is frame 89412: 1 hour leaves 125.5 s, 2 minutes leave 5.5 s, and 89412
    // % 24 is 12, shown as "01:02:05.12".
    hours_ = int32_t(t / 3600.0 + 0.0005);
    double r = t - double(hours_) * 3600.0;
    minutes_ = int32_t(r / 60.0 + 0.0005);
    r -= double(minutes_) * 60.0;
    seconds_ = int32_t(r);
}

const char* w3dCAnimManager::Format_(double t, uint32_t frame)
{
    char text[96];
    switch (displayFormat_) {
    case 0:
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours_, minutes_, seconds_, frameInSecond_);
        break;
    case 1:
        // The frame format was checked to hold one integer conversion when it was set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, sizeof text, frameFormat_, unsigned(frame));
#pragma GCC diagnostic pop
        break;
    case 2: {
        // 75.25 s gives 1 minute, 15 seconds and 250 milliseconds: "01:15.250".
        const int32_t minutes = int32_t(t / 60.0 + 0.0005);
        const double r = t - double(minutes) * 60.0;
        const int32_t seconds = int32_t(r + 0.0005);
        const int32_t millis = int32_t((r - double(seconds) + 0.0005) * 1000.0);
        std::snprintf(text, sizeof text, "%02d:%02d.%03d", minutes, seconds, millis);
        break;
    }
    default:
        text[0] = 0;
        break;
    }
    // The time text keeps 11 characters.
    const size_t n = std::min(std::strlen(text), sizeof timeText_ - 1);
    std::memcpy(timeText_, text, n);
    timeText_[n] = 0;
    // The next formatting call overwrites this text, so a caller that needs two times at once must
    // copy the first.
    return timeText_;
}

const char* w3dCAnimManager::FormatCurrentTime()
{
    if (displayFormat_ == 0)
        ComputeTimeParts();
    return Format_(currentTime_, currentFrame_);
}

const char* w3dCAnimManager::FormatTime(double t)
{
    const uint32_t frame = FrameOf_(t);
    // This replaces the stored hours, minutes, seconds and frame of the current time with those of
    // t.
    if (displayFormat_ == 0)
        TimeParts_(t, frame);
    return Format_(t, frame);
}

void w3dCAnimManager::SetFrameFormat(const char* text)
{
    if (!text)
        return;
    char cut[sizeof frameFormat_];
    std::snprintf(cut, sizeof cut, "%s", text);
    // The check runs on the cut text, because cutting may drop or split a conversion that the full
    // text had.
    if (AnimManagerOneIntegerConversion(cut))
        std::memcpy(frameFormat_, cut, sizeof cut);
}

bool w3dCAnimManager::StepFrame()
{
    const auto frameTime = [this](uint32_t frame) { return fps_ > 0.0 ? double(frame) / fps_ : 0.0; };
    bool going = true;
    if (playMode_ == kPlayPendulum) {
        const uint32_t f = currentFrame_;
        // The direction turns at the ends: going forward from 0 in the range 0..3, the frames run
        // 1, 2, 3, 2, 1, 0, 1. Pendulum play never answers false.
        const bool inside = backward_ ? rangeFirst_ < f && f < rangeLast_ : rangeFirst_ <= f && f < rangeLast_;
        if (!inside)
            backward_ = !backward_;
        if (backward_)
            currentFrame_ = f > 0 ? f - 1 : 0;
        else
            currentFrame_ = f + 1;
        currentTime_ = frameTime(currentFrame_);
    } else if (currentFrame_ >= rangeLast_ || currentFrame_ < rangeFirst_) {
        // Stepping onto the last frame still answers true; a play-once run answers false on the
        // following call and stays on that frame.
        going = playMode_ == kPlayRepeat;
        currentFrame_ = going ? rangeFirst_ : rangeLast_;
        currentTime_ = frameTime(currentFrame_);
    } else {
        ++currentFrame_;
        currentTime_ = frameTime(currentFrame_);
    }
    currentKeyTime_ = currentTime_ * timeScale_;
    return going;
}
