/*
 * Records, copies, evaluates and searches the timelines that drive an entity's channels, and where
 * asked does the same for its sub-entities. The list is sized on first need, by recording or by
 * being a copy target, and evaluation does nothing while it is empty. Recording first goes through
 * CreateChannelTimeline, which concrete classes override to fill an entry, and then lets the list
 * store the key. A copy that went through ends with BindTimelines on the target. The first error
 * ends a recording or copying call, and what was done before it stays.
 */
#include "quarn/scene/3dAnimBase.h"

#include "fulcrum/core/ResultCodes.h"

void C3dAnimBase::SetDefaults()
{
    timelines_.RemoveAll(true);
}

// Grows the list only from empty, so repeated calls keep the existing timelines. ChannelCount is
// virtual, so the size is that of the concrete class.
int32_t C3dAnimBase::SizeTimelineList_()
{
    if (timelines_.Count() == 0 && !timelines_.GrowEmpty(ChannelCount()))
        return kErrOutOfMemory;
    return kNoErr;
}

int32_t C3dAnimBase::CreateAllTimelines()
{
    if (int32_t err = SizeTimelineList_())
        return err;
    // Channels that already have a timeline are passed over, which keeps their keys.
    for (uint32_t c = 0; c < ChannelCount(); ++c)
        if (!timelines_.HasTimeline(int32_t(c)))
            if (int32_t err = CreateChannelTimeline(c))
                return err;
    return kNoErr;
}

// The base only makes room and leaves the entry empty. Success therefore does not prove that a
// timeline exists, and callers test HasTimeline again.
int32_t C3dAnimBase::CreateChannelTimeline(uint32_t)
{
    return SizeTimelineList_();
}

int32_t C3dAnimBase::CopyTimelinesTo(C3dAnimBase* target) const
{
    // A source that is not animated makes the target not animated either.
    if (timelines_.Count() == 0) {
        if (target->timelines_.Count())
            target->timelines_.RemoveAll(true);
        return kNoErr;
    }
    if (int32_t err = target->SizeTimelineList_())
        return err;
    if (int32_t err = timelines_.CopyAllTimelinesTo(&target->timelines_))
        return err;
    target->BindTimelines();
    return kNoErr;
}

int32_t C3dAnimBase::CopyChannelTimelines(C3dAnimBase* target, uint32_t first, uint32_t last) const
{
    if (timelines_.Count() == 0) {
        if (target->timelines_.Count())
            target->timelines_.RemoveAll(true);
        return kNoErr;
    }
    if (target->timelines_.Count() == 0) {
        if (int32_t err = target->SizeTimelineList_())
            return err;
    } else if (target->timelines_.Count() != target->ChannelCount()) {
        // Entry c must stand for channel c, so a list of 3 entries on a target with 5 channels is
        // refused before anything is changed.
        return kErrInvalidSize;
    }
    // last is inclusive and is cut off at the target's list: with first 2, last 9 and 5 entries,
    // channels 2, 3 and 4 are handled.
    for (uint32_t c = first; c <= last && c < target->timelines_.Count(); ++c) {
        w3dCTimelineBase* copy = nullptr;
        // Without a source timeline copy stays null, and that null is still handed to SetTimeline,
        // not skipped.
        if (const w3dCTimelineBase* src = timelines_.Timeline(int32_t(c)))
            if (int32_t err = src->CopyTo(&copy))
                return err;
        if (int32_t err = target->timelines_.SetTimeline(int32_t(c), copy)) {
            // The list has not taken the copy when SetTimeline fails, so it must be freed here.
            delete copy;
            return err;
        }
    }
    target->BindTimelines();
    return kNoErr;
}

int32_t C3dAnimBase::SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (channel == -1) {
        if (int32_t err = CreateAllTimelines())
            return err;
        return timelines_.RecordAll(t, changed);
    }
    if (!timelines_.HasTimeline(channel))
        if (int32_t err = CreateChannelTimeline(uint32_t(channel)))
            return err;
    // A class may decline to make a timeline for a channel; that channel is then left without a
    // key, and this is no error.
    if (!timelines_.HasTimeline(channel))
        return kNoErr;
    // A local flag receives the answer, so that a false here cannot clear a 1 that an earlier call
    // left in changed.
    bool created = false;
    if (int32_t err = timelines_.RecordChannel(t, channel, &created))
        return err;
    if (created)
        *changed = 1;
    return kNoErr;
}

int32_t C3dAnimBase::SetKeysInRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last)
{
    for (uint32_t c = first; c <= last && c < ChannelCount(); ++c) {
        if (!timelines_.HasTimeline(int32_t(c)))
            if (int32_t err = CreateChannelTimeline(c))
                return err;
        if (timelines_.HasTimeline(int32_t(c))) {
            bool created = false;
            if (int32_t err = timelines_.RecordChannel(t, int32_t(c), &created))
                return err;
            if (created)
                *changed = 1;
        }
    }
    return kNoErr;
}

// Sub-entities are keyed before the entity itself, all sharing one changed byte; an error in one
// of them leaves this entity's own channels without the new key.
int32_t C3dAnimBase::RecordKeys(const double* t, uint8_t* changed, bool recurse)
{
    if (recurse)
        for (uint32_t g = 0; g < SubGroupCount(); ++g)
            for (uint32_t i = 0; i < SubCount(g); ++i)
                if (C3dAnimBase* sub = SubEntity(g, i))
                    if (int32_t err = sub->RecordKeys(t, changed, recurse))
                        return err;
    return SetKeyAtTime(t, changed, -1);
}

int32_t C3dAnimBase::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (timelines_.Count() == 0)
        return kNoErr;
    if (channel == -1)
        return timelines_.EvaluateAll(t, changed);
    if (!timelines_.HasTimeline(channel))
        return kNoErr;
    return timelines_.EvaluateChannel(t, channel, changed);
}

int32_t C3dAnimBase::EvaluateChannelRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last)
{
    if (timelines_.Count() == 0)
        return kNoErr;
    for (uint32_t c = first; c <= last && c < timelines_.Count(); ++c)
        if (timelines_.HasTimeline(int32_t(c)))
            if (int32_t err = timelines_.EvaluateChannel(t, int32_t(c), changed))
                return err;
    return kNoErr;
}

// The caller must preset result to an upper limit, since it is only ever lowered: 100000 going in,
// with next keys at 5 and 2, comes out as 2.
int32_t C3dAnimBase::NextKeyTime(double* result, const double* t, int32_t unused, bool recurse)
{
    if (timelines_.Count() == 0)
        return kNoErr;
    for (uint32_t c = 0; c < ChannelCount(); ++c)
        if (w3dCTimelineBase* tl = timelines_.Timeline(int32_t(c))) {
            const double next = tl->NextKeyTime(t);
            if (next < *result)
                *result = next;
        }
    if (recurse)
        for (uint32_t g = 0; g < SubGroupCount(); ++g)
            for (uint32_t i = 0; i < SubCount(g); ++i)
                if (C3dAnimBase* sub = SubEntity(g, i))
                    sub->NextKeyTime(result, t, unused, false);
    return kNoErr;
}

// start acts as the ceiling of the search: with start 10, next keys at 12 and 7 give 7, while 12
// alone gives 10.
int32_t C3dAnimBase::NextKeyTimeInRange(double* result, const double* t, double start, uint32_t first,
                                        uint32_t last)
{
    *result = start;
    for (uint32_t c = first; c <= last && c < timelines_.Count(); ++c)
        if (w3dCTimelineBase* tl = timelines_.Timeline(int32_t(c))) {
            const double next = tl->NextKeyTime(t);
            if (next < *result)
                *result = next;
        }
    return kNoErr;
}

// The mirror of NextKeyTime: result is only ever raised, so the caller presets it to a lower limit
// such as 0.
int32_t C3dAnimBase::PreviousKeyTime(double* result, const double* t, bool recurse)
{
    if (timelines_.Count() == 0)
        return kNoErr;
    for (uint32_t c = 0; c < ChannelCount(); ++c)
        if (w3dCTimelineBase* tl = timelines_.Timeline(int32_t(c))) {
            const double prev = tl->PreviousKeyTime(t);
            if (prev > *result)
                *result = prev;
        }
    if (recurse)
        for (uint32_t g = 0; g < SubGroupCount(); ++g)
            for (uint32_t i = 0; i < SubCount(g); ++i)
                if (C3dAnimBase* sub = SubEntity(g, i))
                    sub->PreviousKeyTime(result, t, recurse);
    return kNoErr;
}

int32_t C3dAnimBase::PreviousKeyTimeInRange(double* result, const double* t, uint32_t first, uint32_t last)
{
    *result = 0.0;
    for (uint32_t c = first; c <= last && c < timelines_.Count(); ++c)
        if (w3dCTimelineBase* tl = timelines_.Timeline(int32_t(c))) {
            const double prev = tl->PreviousKeyTime(t);
            if (prev > *result)
                *result = prev;
        }
    return kNoErr;
}

int32_t C3dAnimBase::KeyTimeBounds(double* earliest, double* latest)
{
    // The bounds start reversed, so that the first key time found replaces them.
    earliestKeyTime_ = w3dCTimelineList::kRealMax;
    latestKeyTime_ = 0.0;
    for (uint32_t g = 0; g < SubGroupCount(); ++g)
        for (uint32_t i = 0; i < SubCount(g); ++i)
            if (C3dAnimBase* sub = SubEntity(g, i))
                sub->KeyTimeBounds(&earliestKeyTime_, &latestKeyTime_);
    // By now the sub-entities have widened the cached members directly, through the addresses
    // passed to them. With their keys at 2 to 8 and own keys at 3 to 12, the cache becomes 2 to
    // 12.
    const double first = timelines_.EarliestKeyTime();
    const double last = timelines_.LatestKeyTime();
    if (first < earliestKeyTime_)
        earliestKeyTime_ = first;
    if (last > latestKeyTime_)
        latestKeyTime_ = last;
    // The caller's values are widened and never narrowed, which lets one pair gather the bounds of
    // several entities.
    if (*earliest > earliestKeyTime_)
        *earliest = earliestKeyTime_;
    if (*latest < latestKeyTime_)
        *latest = latestKeyTime_;
    return kNoErr;
}

int32_t C3dAnimBase::RemoveKeysAt(const double* t)
{
    return timelines_.RemoveKeysAt(t);
}

int32_t C3dAnimBase::DeleteAllTimelines(bool recurse)
{
    if (recurse)
        for (uint32_t g = 0; g < SubGroupCount(); ++g)
            for (uint32_t i = 0; i < SubCount(g); ++i)
                if (C3dAnimBase* sub = SubEntity(g, i))
                    if (int32_t err = sub->DeleteAllTimelines(recurse))
                        return err;
    return timelines_.DeleteTimelines();
}
