#pragma once
// C3dAnimBase: the base of every entity whose values change over time. Its animatable values are
// channels 0 .. ChannelCount()-1, each driven by at most one timeline of the entity's timeline
// list. The list is either empty (not animated) or holds one entry per channel. The concrete
// classes create and bind the timelines; the base does the bookkeeping shared by all.
// Times are key times passed by address; "changed" bytes are only ever set to 1.

#include <cstdint>

#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dBase.h"

class CGarnetMaterial;

class C3dAnimBase : public C3dBase {
public:
    C3dAnimBase() = default;
    ~C3dAnimBase() override = default;

    bool IsValid() const override { return timelines_.IsValid() && C3dBase::IsValid(); }
    // Empties the timeline list.
    void SetDefaults() override;

    virtual int32_t CreateAllTimelines();
    // Sizes an empty list to ChannelCount() entries; classes then create and bind the
    // channel's timeline. 9 when the list cannot grow.
    virtual int32_t CreateChannelTimeline(uint32_t channel);
    virtual void BindTimelines() {}
    virtual uint32_t ChannelCount() const { return 0; }
    // 22 when the target's list is neither empty nor of its ChannelCount.
    virtual int32_t CopyTimelinesTo(C3dAnimBase* target) const;
    virtual int32_t CopyChannelTimelines(C3dAnimBase* target, uint32_t first, uint32_t last) const;
    virtual uint32_t SubGroupCount() const { return 0; }
    virtual uint32_t SubCount(uint32_t) const { return 0; }
    virtual C3dAnimBase* SubEntity(uint32_t, uint32_t) const { return nullptr; }
    // The preview kernel's counterpart of a material; null for other entities.
    virtual CGarnetMaterial* PreviewKernelMaterial() const { return nullptr; }
    // A material whose preview is stale brings its kernel material up to date for the object
    // (made on first use, its texture baked over the object) and clears the stale mark; the
    // kernel material, or null when there is none.
    virtual CGarnetMaterial* RefreshPreviewKernelMaterial(class C3dObject&) { return PreviewKernelMaterial(); }
    // Fills text (of size bytes) with the channel's name; 6 for a channel the class lacks.
    virtual int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const = 0;
    // channel -1 keys every channel.
    virtual int32_t SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel);
    virtual int32_t SetKeysInRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last);
    virtual int32_t RecordKeys(const double* t, uint8_t* changed, bool recurse);
    virtual int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel);
    // Whether the entity changes with the time: it has timelines (a material also when one of
    // its textures plays a movie).
    virtual bool ChangesWithTime() const { return timelines_.Count() != 0; }
    virtual int32_t EvaluateChannelRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last);
    // result is in and out: the earliest later key so far (100000 or more: none).
    virtual int32_t NextKeyTime(double* result, const double* t, int32_t unused, bool recurse);
    virtual int32_t NextKeyTimeInRange(double* result, const double* t, double start, uint32_t first,
                                       uint32_t last);
    // result is in and out: the latest earlier key so far (0: none).
    virtual int32_t PreviousKeyTime(double* result, const double* t, bool recurse);
    virtual int32_t PreviousKeyTimeInRange(double* result, const double* t, uint32_t first, uint32_t last);
    // Widens earliest and latest by the key times of the entity and its sub-entities.
    virtual int32_t KeyTimeBounds(double* earliest, double* latest);
    // Removes the keys at t (within 1e-4); timelines left without keys are deleted.
    virtual int32_t RemoveKeysAt(const double* t);
    // Deletes every timeline; the entries stay.
    virtual int32_t DeleteAllTimelines(bool recurse);

    w3dCTimelineList& Timelines() { return timelines_; }
    const w3dCTimelineList& Timelines() const { return timelines_; }
    uint32_t AnimFlags() const { return animFlags_; }
    // The time windows' flag word: 0x2 channels open, 0x8 children open, 0x10 eye shown, 0x20
    // the hidden state kept for the other of the two visibility states (normal, time room).
    enum : uint32_t { kAnimChannelsOpen = 0x2, kAnimChildrenOpen = 0x8, kAnimEyeShown = 0x10, kAnimSavedHidden = 0x20 };
    void SetAnimFlagBits(uint32_t bits, bool on) { animFlags_ = on ? (animFlags_ | bits) : (animFlags_ & ~bits); }
    double EarliestKeyTimeCache() const { return earliestKeyTime_; }
    double LatestKeyTimeCache() const { return latestKeyTime_; }

protected:
    // Sizes an empty list to ChannelCount() entries.
    int32_t SizeTimelineList_();

private:
    w3dCTimelineList timelines_;
    uint32_t animFlags_ = 0;
    double latestKeyTime_ = 0.0;
    double earliestKeyTime_ = 0.0;
};
