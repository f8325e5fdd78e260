#pragma once
// One timeline per animation channel of an entity: entry i holds the timeline of channel i (or
// none) and the flag that the last list-wide evaluation or recording set for it. The list owns
// its timelines. Channel loops run in channel order.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/Timeline.h"

class w3dCTimelineList : public w3dCBase {
public:
    struct STimelineEntry {
        w3dCTimelineBase* timeline;  // owned; null when the channel is not animated
        int32_t changed;             // 1 when the last evaluation or recording touched it
    };

    // The framework's largest single-precision value: the earliest key time of no timeline.
    static constexpr double kRealMax = 3.4028234663852886e38;

    w3dCTimelineList();
    ~w3dCTimelineList() override;
    w3dCTimelineList(const w3dCTimelineList&) = delete;
    w3dCTimelineList& operator=(const w3dCTimelineList&) = delete;

    bool IsValid() const { return entries_.IsValid(); }
    uint32_t Count() const { return entries_.Used(); }
    // Appends n empty entries; false when the table cannot grow.
    bool GrowEmpty(uint32_t n);

    w3dCTimelineBase* Timeline(int32_t i) const;
    bool HasTimeline(int32_t i) const { return Timeline(i) != nullptr; }
    bool HasChannels() const { return Count() != 0; }
    int32_t ChannelChanged(int32_t i) const;
    int32_t IndexOfTimeline(const w3dCTimelineBase* t) const;
    // Grows the table with empty entries up to channel i and stores t there (changed 0); the
    // timeline that stood there is deleted. 9 when the table cannot grow.
    int32_t SetTimeline(int32_t i, w3dCTimelineBase* t);

    // A new timeline of type TL bound to member, driven by the evaluator (not owned; null: the
    // type's own, or none, so that it steps from key to key) and stored at channel; 9 when it
    // cannot be made.
    template <class TL, class V>
    int32_t AddBoundTimeline(int32_t channel, V* member, w3dCTimeEvalBase* evaluator = nullptr)
    {
        auto* t = NewOrNull_<TL>();
        if (!t)
            return kErrOutOfMemory;
        t->SetChannelId(channel);
        t->BindValue(member);
        if (evaluator)
            t->w3dCTimelineBase::SetEvaluator(evaluator, false);
        if (!t->IsValid()) {
            delete t;
            return kErrOutOfMemory;
        }
        const int32_t err = SetTimeline(channel, t);
        if (err)
            delete t;
        return err;
    }
    int32_t AddDoubleTimeline(int32_t channel, double* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddFloatTimeline(int32_t channel, float* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddLongTimeline(int32_t channel, int32_t* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddVectorLTimeline(int32_t channel, C3dVector* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddVectorRTimeline(int32_t channel, w3dC3VctR* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddQuaternionTimeline(int32_t channel, w3dCQuatL* member, w3dCTimeEvalBase* evaluator = nullptr);
    int32_t AddLocationTimeline(int32_t channel, C3dLocation* member);

    double FirstKeyTime(int32_t i) const;
    double LastKeyTime(int32_t i) const;
    // kRealMax without timelines.
    double EarliestKeyTime() const;
    // 0 without timelines.
    double LatestKeyTime() const;
    // Whether a timeline of the entries first..min(last, count - 1) has a key at t (within
    // 1e-4); false when first is not below the count.
    bool HasKeyInRange(const double* t, uint32_t first, uint32_t last) const;
    // Whether any timeline of the list has a key at t.
    bool HasKeyAt(const double* t) const;
    // Over channels first..last (last cut to the table), the key each timeline locates at t
    // replaces *best when it lies closer to t; false when first is past the table.
    bool NearestKeyTime(const double* t, uint32_t first, uint32_t last, double* best) const;
    // The same over every channel.
    bool NearestKeyTimeAll(const double* t, double* best) const
    {
        return Count() && NearestKeyTime(t, 0, Count() - 1, best);
    }

    int32_t EvaluateAll(const double* t, uint8_t* anyChanged);
    int32_t EvaluateChannel(const double* t, int32_t i, uint8_t* anyChanged);
    // Keys every timeline; a failing one is remembered as 9 and the others are still keyed.
    int32_t RecordAll(const double* t, uint8_t* anyCreated);
    // 1 for a channel without a timeline.
    int32_t RecordChannel(const double* t, int32_t i, bool* created);

    // Removes the key within 1e-4 of t from every timeline; a timeline left without keys is
    // deleted and its entry cleared.
    int32_t RemoveKeysAt(const double* t);
    // The same over channels first..last (last cut to the table).
    int32_t RemoveKeysAtInRange(const double* t, uint32_t first, uint32_t last);
    // Selects or deselects every key of every timeline.
    int32_t SelectAllKeys(bool on);
    // Deletes the timeline owned by entry index and clears the entry; nothing for an index
    // outside the table or an empty entry.
    void DeleteOwnedEntry(int32_t index);
    // Deletes the channel's timeline when it has no key left and clears its entry.
    int32_t DeleteTimelineIfEmpty(int32_t channel);
    // Removes key index key of the channel's timeline (the timeline's error), then drops the
    // timeline when it is left empty. 1 for a channel without a timeline.
    int32_t RemoveKey(int32_t channel, int32_t key);
    // Removes the key equal to the given one from the channel's timeline (the timeline's error:
    // 6 when no key is equal), then, when drop is set, drops the timeline left empty. 1 for a
    // channel without a timeline.
    int32_t RemoveEqualKey(int32_t channel, const w3dCKeyframeBase& key, bool drop);
    // Deletes every timeline; the entries stay.
    int32_t DeleteTimelines();
    // The same over channels first..last (last cut to the table).
    void DeleteTimelinesInRange(uint32_t first, uint32_t last);
    // Deletes the timelines when asked, then empties the table.
    int32_t RemoveAll(bool deleteTimelines);
    // 22 when the two tables differ in length.
    int32_t CopyAllTimelinesTo(w3dCTimelineList* dest) const;

private:
    CDynTable<STimelineEntry> entries_;
    uint8_t ownsTimelines_ = 1;
};

// A block of channel entries kept in the spool under a key (the kind of its owner); each entry's
// last field is the channel's timeline. A block whose memory was given back cannot be held.
struct SChannelTimelineEntry {
    int32_t channel = 0;
    w3dCTimelineBase* timeline = nullptr;
};
struct SChannelTimelineBlock {
    int32_t key = 0;
    const SChannelTimelineEntry* entries = nullptr;
    uint32_t count = 0;
    bool purged = false;
    int32_t holds = 0;

    bool Hold()
    {
        if (purged)
            return false;
        ++holds;
        return true;
    }
    void Release()
    {
        if (holds > 0)
            --holds;
    }
};

// The timeline of entry index of the first block of the list, in order, with the key that can be
// held (blocks that cannot be held are passed over). That block stays held for the caller, and
// *block is its position. An index at or beyond the block's entry count ends the search: null
// (the block released) and *block -1, as when no block answers.
w3dCTimelineBase* FindChannelTimeline(SChannelTimelineBlock* const* list, uint32_t blockCount, int32_t key,
                                      uint32_t index, int32_t* block);
