#pragma once
// w3dCAnimManager: the animation clock of a scene document. It holds two time bases: playback
// time (seconds on the time line, counted in frames) and key time (where keys are stored and
// timelines evaluated), key time = playback time x time scale. Every setter keeps both bases
// and the frame numbers consistent.

#include <cstdint>

#include "quarn/anim/TimelineBase.h"

class w3dCAnimManager : public w3dCBase {
public:
    w3dCAnimManager();
    ~w3dCAnimManager() override = default;

    void Reset();
    // Stores the rate and recomputes every frame number from its time. A rate that is not a
    // positive number (a damaged scene file) is not taken: the clock keeps its own.
    void SetFrameRate(double fps);
    void SetDuration(double d);
    void SetKeyDuration(double d);
    // Lengthens the key duration to t when it is shorter.
    void ExtendKeyDuration(double t);
    void ExtendDurationToCurrent() { ExtendKeyDuration(currentKeyTime_); }
    // The current time from a key time (negative times, and no number, count as 0).
    void SetAnimationTime(double t);
    // The current time from a playback time (negative times, and no number, count as 0).
    void SetCurrentTime(double t);
    // The current time from a frame; a negative frame (read as signed) is ignored.
    void SetCurrentFrame(uint32_t n);
    // The duration change of the edit-time dialog and of a drag of the time line's end: scale
    // keeps the keys and plays them faster or slower (the time scale changes), otherwise the
    // keys keep their times and the animation is cropped. A scaled duration shorter than one
    // frame is refused: nothing changes.
    void ChangeDuration(double d, bool scale);

    // What one press of a step button moves: unit 0 the clock's step unit; 1 one frame, 2 two
    // frames, 3 five frames, 4 one second, 5 two seconds, 6 five seconds; other units 0.
    double StepDuration(int32_t unit) const;
    double FrameDuration() const { return 1.0 / fps_; }
    int32_t StepUnit() const { return stepUnit_; }
    void SetStepUnit(int32_t unit) { stepUnit_ = unit; }
    bool ScaleOnChange() const { return optionByte_ != 0; }
    void SetScaleOnChange(bool on) { optionByte_ = on ? 1 : 0; }

    // The current time broken into hours, minutes, seconds and frame in second.
    void ComputeTimeParts();
    // The current time (or t, in playback seconds) as text in the display format: 0
    // "hh:mm:ss.ff", 1 the frame format with the frame number, 2 "mm:ss.mmm". The text is kept
    // in the clock (at most 11 characters) and returned.
    const char* FormatCurrentTime();
    const char* FormatTime(double t);
    const char* TimeText() const { return timeText_; }
    int32_t Hours() const { return hours_; }
    int32_t Minutes() const { return minutes_; }
    int32_t Seconds() const { return seconds_; }
    int32_t FrameInSecond() const { return frameInSecond_; }
    // The text display format 1 shows the frame number with. It comes from the application's
    // text list, so it is taken only when it holds exactly one integer conversion ("%d", "%i"
    // or "%u" with flags and a width) and no other conversion ("%%" is allowed); otherwise, and
    // for null, the format stays as it was. Cut to 66 characters.
    void SetFrameFormat(const char* text);
    const char* FrameFormat() const { return frameFormat_; }

    double AnimationTime() const { return currentKeyTime_; }
    double CurrentTime() const { return currentTime_; }
    uint32_t CurrentFrame() const { return currentFrame_; }
    double Duration() const { return duration_; }
    double KeyDuration() const { return keyDuration_; }
    uint32_t DurationFrames() const { return durationFrames_; }
    double FrameRate() const { return fps_; }
    double TimeScale() const { return timeScale_; }
    bool AnimationMode() const { return animationMode_ != 0; }

    // Playback steps over the play range of frames [first, last] in the play mode (below); the
    // range's times follow the frames.
    void SetWorkingRange(uint32_t first, uint32_t last)
    {
        SetPlayStartFrame(first);
        SetPlayEndFrame(last);
    }
    uint32_t RangeFirst() const { return rangeFirst_; }
    uint32_t RangeLast() const { return rangeLast_; }
    bool PlayingBackward() const { return backward_; }
    void SetPlayingBackward(bool backward) { backward_ = backward; }
    // Advances one frame of playback: false when a play-once run has reached its end.
    bool StepFrame();
    void SetAnimationMode(bool on) { animationMode_ = on ? 1 : 0; }

    // Playback settings a document stores with its clock: mode 0 plays once, 1 loops, 2 goes
    // back and forth.
    enum EPlayMode : int32_t { kPlayOnce = 0, kPlayRepeat = 1, kPlayPendulum = 2 };
    static constexpr uint32_t kMemoryDots = 7;
    // Key times follow the scale: the key duration and the current key time are recomputed.
    void SetTimeScale(double scale);
    int32_t PlayMode() const { return playMode_; }
    // Pendulum play keeps its direction; any other mode plays forwards.
    void SetPlayMode(int32_t mode)
    {
        playMode_ = mode;
        backward_ = backward_ && mode == kPlayPendulum;
    }
    int32_t DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(int32_t format) { displayFormat_ = format; }
    uint8_t OptionByte() const { return optionByte_; }
    void SetOptionByte(uint8_t value) { optionByte_ = value; }
    // The play range, playback seconds, with its frames; negative times count as 0.
    double PlayRangeStart() const { return playStart_; }
    double PlayRangeEnd() const { return playEnd_; }
    void SetPlayStartTime(double t);
    void SetPlayEndTime(double t);
    void SetPlayStartFrame(uint32_t n);
    void SetPlayEndFrame(uint32_t n);
    uint32_t PlayRangeStartFrame() const { return FrameOf_(playStart_); }
    uint32_t PlayRangeEndFrame() const { return FrameOf_(playEnd_); }
    // Whether the play range is narrower than the whole animation.
    bool RangeSet() const { return workingRange_ != 0; }
    void SetRangeSet(bool on) { workingRange_ = on ? 1 : 0; }
    // Memory dots: seven remembered times; the selected one, -1 for none.
    double MemoryDot(uint32_t i) const { return i < kMemoryDots ? memoryDots_[i] : 0.0; }
    void SetMemoryDot(uint32_t i, double t)
    {
        if (i < kMemoryDots)
            memoryDots_[i] = t;
    }
    // Memory dot i holds a time (an empty dot holds -1).
    static bool HasMemoryDot(const w3dCAnimManager& clock, uint32_t i) { return clock.MemoryDot(i) != -1.0; }
    int32_t SelectedDot() const { return selectedDot_; }
    void SetSelectedDot(int32_t dot) { selectedDot_ = dot; }

private:
    uint32_t FrameOf_(double t) const;
    void TimeParts_(double t, uint32_t frame);
    const char* Format_(double t, uint32_t frame);

    double duration_ = 0.0;
    double keyDuration_ = 0.0;
    double fps_ = 24.0;
    double currentTime_ = 0.0;
    double currentKeyTime_ = 0.0;
    uint32_t currentFrame_ = 0;
    uint32_t durationFrames_ = 0;
    double timeScale_ = 1.0;
    uint8_t animationMode_ = 1;
    int32_t playMode_ = kPlayOnce;
    int32_t displayFormat_ = 0;
    uint8_t optionByte_ = 0;
    double playStart_ = 0.0;
    double playEnd_ = 0.0;
    uint8_t workingRange_ = 0;
    double memoryDots_[kMemoryDots] = {};
    int32_t selectedDot_ = -1;
    bool backward_ = false;
    uint32_t rangeFirst_ = 0;
    uint32_t rangeLast_ = 0;
    int32_t stepUnit_ = 1;
    char timeText_[12] = {};
    int32_t hours_ = 0;
    int32_t minutes_ = 0;
    int32_t seconds_ = 0;
    int32_t frameInSecond_ = 0;
    char frameFormat_[67] = {};
};
