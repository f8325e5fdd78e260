#include "quarn/anim/AnimManager.h"

void w3dCAnimManager::Reset()
{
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
        dot = 0.0;
    selectedDot_ = -1;
}

void w3dCAnimManager::SetTimeScale(double scale)
{
    timeScale_ = scale;
    keyDuration_ = duration_ * scale;
    currentKeyTime_ = currentTime_ * scale;
}

uint32_t w3dCAnimManager::FrameOf_(double t) const
{
    return uint32_t(t * fps_ + 0.0005);
}

void w3dCAnimManager::SetFrameRate(double fps)
{
    fps_ = fps;
    durationFrames_ = FrameOf_(duration_);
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
    if (t < 0.0)
        t = 0.0;
    currentKeyTime_ = t;
    currentTime_ = timeScale_ != 0.0 ? t / timeScale_ : 0.0;
    currentFrame_ = FrameOf_(currentTime_);
}

void w3dCAnimManager::SetCurrentTime(double t)
{
    if (t < 0.0)
        t = 0.0;
    currentTime_ = t;
    currentFrame_ = FrameOf_(t);
    currentKeyTime_ = t * timeScale_;
}

bool w3dCAnimManager::StepFrame()
{
    const auto frameTime = [this](uint32_t frame) { return fps_ > 0.0 ? double(frame) / fps_ : 0.0; };
    bool going = true;
    if (playMode_ == kPlayPendulum) {
        const uint32_t f = currentFrame_;
        const bool inside = backward_ ? rangeFirst_ < f && f < rangeLast_ : rangeFirst_ <= f && f < rangeLast_;
        if (!inside)
            backward_ = !backward_;
        if (backward_)
            currentFrame_ = f > 0 ? f - 1 : 0;
        else
            currentFrame_ = f + 1;
        currentTime_ = frameTime(currentFrame_);
    } else if (currentFrame_ >= rangeLast_ || currentFrame_ < rangeFirst_) {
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
