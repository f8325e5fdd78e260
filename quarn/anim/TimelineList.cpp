/*
 * Keeps a table of raw timeline pointers indexed by channel and runs evaluation, recording, key
 * removal and deletion over it. Timelines enter through SetTimeline, which the Add methods also
 * use, or through CopyAllTimelinesTo, and are freed through DeleteTimeline. Dropping a timeline
 * nulls its entry instead of closing the gap, so the channels after it keep their indices.
 * Evaluation and recording write the same changed flag, so ChannelChanged reflects whichever ran
 * last. FindChannelTimeline works apart from the list, on blocks with a hold count.
 */
#include "quarn/anim/TimelineList.h"

#include <algorithm>
#include <cmath>

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"

namespace {
const w3dCTimelineList::STimelineEntry kEmptyEntry{nullptr, 0};

void DeleteTimeline(w3dCTimelineBase* t)
{
    if (!t)
        return;
    // The keys go while the object is still whole, so the virtual call reaches the concrete
    // timeline's override; from the base destructor it no longer would.
    t->RemoveAllKeys();
    delete t;
}
} // namespace

w3dCTimelineList::w3dCTimelineList() : entries_(CDynParms(0, 4)) {}

w3dCTimelineList::~w3dCTimelineList()
{
    // The entries hold plain pointers, so emptying the table frees no timeline by itself; the flag
    // makes RemoveAll delete them first.
    RemoveAll(ownsTimelines_ != 0);
}

bool w3dCTimelineList::GrowEmpty(uint32_t n)
{
    return entries_.Grow(kEmptyEntry, n);
}

w3dCTimelineBase* w3dCTimelineList::Timeline(int32_t i) const
{
    if (i < 0 || uint32_t(i) >= Count())
        return nullptr;
    return entries_[uint32_t(i)]->timeline;
}

int32_t w3dCTimelineList::ChannelChanged(int32_t i) const
{
    return HasTimeline(i) ? entries_[uint32_t(i)]->changed : 0;
}

// A null t matches the first channel without a timeline instead of giving -1.
int32_t w3dCTimelineList::IndexOfTimeline(const w3dCTimelineBase* t) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (entries_[i]->timeline == t)
            return int32_t(i);
    return -1;
}

int32_t w3dCTimelineList::SetTimeline(int32_t i, w3dCTimelineBase* t)
{
    if (i < 0)
        return kErrInvalidParameter;
    // With 3 entries and i = 5 this adds 5 + 1 - 3 = 3 entries, so index 5 becomes the last. When
    // growth fails nothing is stored and t still belongs to the caller, which is why
    // AddBoundTimeline deletes it on an error.
    if (uint32_t(i) >= Count() && !GrowEmpty(uint32_t(i) + 1 - Count()))
        return kErrOutOfMemory;
    STimelineEntry* e = entries_[uint32_t(i)];
    // Storing the timeline that already stands here must not delete it, or the entry would keep a
    // dangling pointer.
    if (e->timeline != t)
        DeleteTimeline(e->timeline);
    e->timeline = t;
    e->changed = 0;
    return kNoErr;
}

int32_t w3dCTimelineList::AddDoubleTimeline(int32_t channel, double* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCDoubleTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddFloatTimeline(int32_t channel, float* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCFloatTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddLongTimeline(int32_t channel, int32_t* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCLongTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddVectorLTimeline(int32_t channel, C3dVector* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCVectorLTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddVectorRTimeline(int32_t channel, w3dC3VctR* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCVectorRTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddQuaternionTimeline(int32_t channel, w3dCQuatL* member, w3dCTimeEvalBase* evaluator)
{
    return AddBoundTimeline<w3dCQuaternionTimeline>(channel, member, evaluator);
}
int32_t w3dCTimelineList::AddLocationTimeline(int32_t channel, C3dLocation* member)
{
    return AddBoundTimeline<w3dLocationTimeline>(channel, member);
}

double w3dCTimelineList::FirstKeyTime(int32_t i) const
{
    w3dCTimelineBase* t = Timeline(i);
    return t ? t->FirstKeyTime() : 0.0;
}

double w3dCTimelineList::LastKeyTime(int32_t i) const
{
    w3dCTimelineBase* t = Timeline(i);
    return t ? t->LastKeyTime() : 0.0;
}

double w3dCTimelineList::EarliestKeyTime() const
{
    // Starting at the largest value lets the first smaller key time replace it.
    double earliest = kRealMax;
    for (uint32_t i = 0; i < Count(); ++i)
        if (w3dCTimelineBase* t = entries_[i]->timeline) {
            const double f = t->FirstKeyTime();
            EmptyTimelineHook();
            if (f < earliest)
                earliest = f;
        }
    return earliest;
}

double w3dCTimelineList::LatestKeyTime() const
{
    double latest = 0.0;
    for (uint32_t i = 0; i < Count(); ++i)
        if (w3dCTimelineBase* t = entries_[i]->timeline) {
            const double l = t->LastKeyTime();
            EmptyTimelineHook();
            if (l > latest)
                latest = l;
        }
    return latest;
}

bool w3dCTimelineList::HasKeyInRange(const double* t, uint32_t first, uint32_t last) const
{
    if (first >= Count())
        return false;
    // Count() is above 0 here, so the subtraction cannot wrap. With 4 entries, first 1 and last 9,
    // channels 1 to 3 are searched; a last below first searches none.
    const uint32_t end = std::min(last, Count() - 1);
    for (uint32_t i = first; i <= end; ++i)
        if (w3dCTimelineBase* timeline = entries_[i]->timeline)
            if (timeline->HasKeyAt(t))
                return true;
    return false;
}

bool w3dCTimelineList::HasKeyAt(const double* t) const
{
    return Count() > 0 && HasKeyInRange(t, 0, Count() - 1);
}

// *anyChanged is only ever raised to 1, so the caller clears it beforehand and may gather several
// lists in one flag.
int32_t w3dCTimelineList::EvaluateAll(const double* t, uint8_t* anyChanged)
{
    for (uint32_t i = 0; i < Count(); ++i) {
        STimelineEntry* e = entries_[i];
        e->changed = 0;
        if (!e->timeline)
            continue;
        const int32_t err = e->timeline->Evaluate(t, &e->changed);
        EmptyTimelineHook();
        if (err) {
            // A failure at channel 2 of 5 clears flags 2 to 4. Channels 0 and 1 keep their flags,
            // since their values are already written, and *anyChanged may already be 1.
            for (uint32_t j = i; j < Count(); ++j)
                entries_[j]->changed = 0;
            return err;
        }
        if (e->changed == 1)
            *anyChanged = 1;
    }
    return kNoErr;
}

int32_t w3dCTimelineList::EvaluateChannel(const double* t, int32_t i, uint8_t* anyChanged)
{
    // A channel outside the table or without a timeline counts as nothing to do, not as an error,
    // unlike in RecordChannel.
    if (i < 0 || uint32_t(i) >= Count())
        return kNoErr;
    STimelineEntry* e = entries_[uint32_t(i)];
    e->changed = 0;
    if (!e->timeline)
        return kNoErr;
    const int32_t err = e->timeline->Evaluate(t, &e->changed);
    if (err) {
        e->changed = 0;
        return err;
    }
    if (e->changed == 1)
        *anyChanged = 1;
    return kNoErr;
}

int32_t w3dCTimelineList::RecordAll(const double* t, uint8_t* anyCreated)
{
    int32_t result = kNoErr;
    for (uint32_t i = 0; i < Count(); ++i) {
        STimelineEntry* e = entries_[i];
        e->changed = 0;
        if (!e->timeline)
            continue;
        bool created = false;
        if (e->timeline->RecordValue(t, &created))
            result = kErrOutOfMemory;
        EmptyTimelineHook();
        // The flag marks an added key; recording that adds none leaves it 0.
        e->changed = created ? 1 : 0;
        if (created)
            *anyCreated = 1;
    }
    return result;
}

int32_t w3dCTimelineList::RecordChannel(const double* t, int32_t i, bool* created)
{
    *created = false;
    if (!HasTimeline(i)) {
        // HasTimeline is false both for an empty entry and for an index outside the table, and
        // only the former has a flag to clear.
        if (i >= 0 && uint32_t(i) < Count())
            entries_[uint32_t(i)]->changed = 0;
        return kErrGeneric;
    }
    STimelineEntry* e = entries_[uint32_t(i)];
    const int32_t err = e->timeline->RecordValue(t, created);
    e->changed = *created ? 1 : 0;
    return err;
}

void w3dCTimelineList::DeleteOwnedEntry(int32_t index)
{
    if (index < 0 || uint32_t(index) >= Count())
        return;
    STimelineEntry* e = entries_[uint32_t(index)];
    if (e->timeline)
        DeleteTimeline(e->timeline);
    // Clearing the pointer makes a second call harmless and lets the list's loops skip the
    // channel.
    e->timeline = nullptr;
    e->changed = 0;
}

int32_t w3dCTimelineList::DeleteTimelineIfEmpty(int32_t channel)
{
    if (const w3dCTimelineBase* t = Timeline(channel); t && t->KeyCount() == 0)
        DeleteOwnedEntry(channel);
    return kNoErr;
}

int32_t w3dCTimelineList::RemoveKey(int32_t channel, int32_t key)
{
    w3dCTimelineBase* t = Timeline(channel);
    if (!t)
        return kErrGeneric;
    if (int32_t err = t->RemoveKey(key))
        return err;
    // This may delete t, so a timeline pointer fetched earlier must not be used after its last key
    // has been removed.
    return DeleteTimelineIfEmpty(channel);
}

int32_t w3dCTimelineList::RemoveEqualKey(int32_t channel, const w3dCKeyframeBase& key, bool drop)
{
    w3dCTimelineBase* t = Timeline(channel);
    if (!t)
        return kErrGeneric;
    if (int32_t err = t->RemoveEqualKey(key))
        return err;
    // Without drop an emptied timeline stays in its entry, which is why the key searches below
    // test KeyCount as well as the pointer.
    return drop ? DeleteTimelineIfEmpty(channel) : kNoErr;
}

int32_t w3dCTimelineList::RemoveKeysAt(const double* t)
{
    return Count() ? RemoveKeysAtInRange(t, 0, Count() - 1) : kNoErr;
}

int32_t w3dCTimelineList::RemoveKeysAtInRange(const double* t, uint32_t first, uint32_t last)
{
    // Without this test Count() - 1 would wrap to the largest unsigned value and the loop would
    // reach entries that do not exist.
    if (!Count())
        return kNoErr;
    const uint32_t end = std::min(last, Count() - 1);
    for (uint32_t i = first; i <= end; ++i) {
        w3dCTimelineBase* tl = entries_[i]->timeline;
        if (!tl || !tl->KeyCount())
            continue;
        const int32_t k = tl->LocateKey(t, false);
        // The located key may lie well away from t, so its distance decides: for a key at 2.0, t =
        // 2.00005 removes it and t = 2.0002 does not. At most one key per timeline goes in a call.
        if (NearlyEqualRef(tl->KeyAt(k)->time, *t, w3dCTimelineBase::kKeyTolerance)) {
            tl->RemoveKey(k);
            EmptyTimelineHook();
            DeleteTimelineIfEmpty(int32_t(i));
        }
    }
    return kNoErr;
}

int32_t w3dCTimelineList::SelectAllKeys(bool on)
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (w3dCTimelineBase* tl = entries_[i]->timeline) {
            tl->SelectAll(on);
            EmptyTimelineHook();
        }
    return kNoErr;
}

bool w3dCTimelineList::NearestKeyTime(const double* t, uint32_t first, uint32_t last, double* best) const
{
    if (first >= Count())
        return false;
    const uint32_t end = std::min(last, Count() - 1);
    for (uint32_t i = first; i <= end; ++i) {
        w3dCTimelineBase* tl = entries_[i]->timeline;
        if (!tl || !tl->KeyCount())
            continue;
        // KeyAt needs an existing key, hence the count test above. Although this method is const,
        // the search moves each timeline's cursor.
        const double kt = tl->KeyAt(tl->LocateKey(t, false))->time;
        // *best is input as well as output, so the caller seeds it. For t = 5 and a seed of 0,
        // located keys at 3 and then 4.5 leave 4.5. A tie keeps the earlier choice, and the answer
        // is true even when nothing replaced the seed.
        if (std::fabs(kt - *t) < std::fabs(*best - *t))
            *best = kt;
    }
    return true;
}

int32_t w3dCTimelineList::DeleteTimelines()
{
    if (Count())
        DeleteTimelinesInRange(0, Count() - 1);
    return kNoErr;
}

void w3dCTimelineList::DeleteTimelinesInRange(uint32_t first, uint32_t last)
{
    if (!Count())
        return;
    const uint32_t end = std::min(last, Count() - 1);
    for (uint32_t i = first; i <= end; ++i) {
        DeleteTimeline(entries_[i]->timeline);
        *entries_[i] = kEmptyEntry;
    }
}

int32_t w3dCTimelineList::RemoveAll(bool deleteTimelines)
{
    // Passing false drops the pointers without deleting the timelines, so something else must
    // still hold them.
    if (deleteTimelines)
        DeleteTimelines();
    entries_.RemoveAll();
    EmptyTimelineHook2();
    return kNoErr;
}

int32_t w3dCTimelineList::CopyAllTimelinesTo(w3dCTimelineList* dest) const
{
    if (dest->Count() != Count())
        return kErrInvalidSize;
    for (uint32_t i = 0; i < Count(); ++i) {
        w3dCTimelineBase* copy = nullptr;
        if (const w3dCTimelineBase* src = entries_[i]->timeline) {
            // CopyTo creates a new timeline because copy is null. On an error the channels before
            // this one are already replaced, while this one and the later ones keep their old
            // timelines.
            const int32_t err = src->CopyTo(&copy);
            EmptyTimelineHook();
            if (err)
                return err;
        }
        STimelineEntry* e = dest->entries_[i];
        // The old timeline goes only after the copy succeeded. For an empty source channel copy is
        // still null, so the destination channel becomes empty too.
        DeleteTimeline(e->timeline);
        e->timeline = copy;
    }
    return kNoErr;
}

w3dCTimelineBase* FindChannelTimeline(SChannelTimelineBlock* const* list, uint32_t blockCount, int32_t key,
                                      uint32_t index, int32_t* block)
{
    if (block)
        *block = -1;
    for (uint32_t b = 0; list && b < blockCount; ++b) {
        SChannelTimelineBlock* candidate = list[b];
        // Hold comes last in the test, so only a block with the wanted key has its count raised.
        if (!candidate || candidate->key != key || !candidate->Hold())
            continue;
        if (index >= candidate->count || !candidate->entries) {
            // Gives back the hold just taken, since the caller gets no block to release.
            candidate->Release();
            return nullptr;
        }
        if (block)
            *block = int32_t(b);
        // The entry's timeline may itself be null while the block stays held, so *block, not the
        // returned pointer, tells the caller whether a Release is due.
        return candidate->entries[index].timeline;
    }
    return nullptr;
}
