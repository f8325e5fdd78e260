/*
 * Keeps what an edit of keys or timelines takes away, and swaps it back and forth on undo and
 * redo. One action works from one of two tables: when there are key records, Undo and Redo both go
 * to ExchangeKeys_ and the kept timelines are not looked at; otherwise they work through the
 * timeline entries. The Add methods must run before the edit, while the keys and timelines still
 * stand, and KeepResults after it. Each record or entry owns its copies and holds one reference on
 * its entity, and the destructor gives both back.
 */
#include "quarn/animui/DeleteMarkerAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dAnimBase.h"

// Unreference returning true means the last reference went, and the entity is then deleted here.
CDeleteMarkerAction::~CDeleteMarkerAction()
{
    // Key copies go back through a timeline of their kind; a channel the edit left without keys
    // loses its timeline.
    while (!records_.empty()) {
        SKeyUndoRecord& r = records_.back();
        if (r.object && r.key) {
            // The order matters: the key copy is freed through kind, so kind is deleted after it,
            // and the entity is released last because its timelines are still looked at in
            // between.
            if (r.kind)
                r.kind->DeleteKeyCopy(r.key);
            if (const w3dCTimelineBase* t = r.object->Timelines().Timeline(r.channel); t && t->KeyCount() == 0)
                r.object->Timelines().DeleteTimelineIfEmpty(r.channel);
        }
        delete r.kind;
        if (r.object && r.object->Unreference())
            delete r.object;
        records_.pop_back();
    }
    for (SEntry& e : entries_) {
        delete e.timeline;
        delete e.after;
        if (e.item && e.item->Unreference())
            delete e.item;
    }
}

// Sub-entities are taken first, by recursion, then the item's own channels; channels without a
// timeline make no entry. On a failure the entries already made stay in the table and are released
// by the destructor.
int32_t CDeleteMarkerAction::AddTimelines(C3dAnimBase* item)
{
    if (!item)
        return kNoErr;
    for (uint32_t g = 0; g < item->SubGroupCount(); ++g)
        for (uint32_t i = 0; i < item->SubCount(g); ++i)
            if (int32_t err = AddTimelines(item->SubEntity(g, i)))
                return err;
    w3dCTimelineList& list = item->Timelines();
    for (uint32_t c = 0; c < list.Count(); ++c) {
        const w3dCTimelineBase* timeline = list.Timeline(int32_t(c));
        if (!timeline)
            continue;
        w3dCTimelineBase* copy = nullptr;
        if (int32_t err = timeline->CopyTo(&copy))
            return err;
        // Until push_back succeeds nothing owns the copy, so it is deleted by hand when the table
        // cannot grow.
        try {
            entries_.push_back({item, int32_t(c), copy});
        } catch (const std::bad_alloc&) {
            delete copy;
            return kErrOutOfMemory;
        }
        // Taken only once the entry is stored, so that references and entries match one to one
        // when the destructor releases them.
        item->Reference();
    }
    return kNoErr;
}

int32_t CDeleteMarkerAction::AddChannel(C3dAnimBase* item, int32_t channel)
{
    if (!item)
        return kNoErr;
    const w3dCTimelineBase* timeline = item->Timelines().Timeline(channel);
    if (!timeline)
        return kNoErr;
    // A channel already kept is left alone: its first copy shows the state before the edit, and a
    // later one might already lack keys.
    for (const SEntry& e : entries_)
        if (e.item == item && e.channel == channel)
            return kNoErr;
    w3dCTimelineBase* copy = nullptr;
    if (int32_t err = timeline->CopyTo(&copy))
        return err;
    try {
        // The `true` marks the entry as partial, which is what KeepResults and Redo look for.
        entries_.push_back({item, channel, copy, true, nullptr});
    } catch (const std::bad_alloc&) {
        delete copy;
        return kErrOutOfMemory;
    }
    item->Reference();
    return kNoErr;
}

int32_t CDeleteMarkerAction::KeepResults()
{
    for (SEntry& e : entries_) {
        if (!e.partial)
            continue;
        // An earlier result is dropped first, so the method may be called again. The pointer is
        // cleared before copying, so neither a missing timeline nor a failed copy leaves it
        // pointing at freed memory.
        delete e.after;
        e.after = nullptr;
        if (const w3dCTimelineBase* now = e.item->Timelines().Timeline(e.channel))
            if (int32_t err = now->CopyTo(&e.after))
                return err;
    }
    return kNoErr;
}

int32_t CDeleteMarkerAction::AddKey(C3dAnimBase* object, int32_t channel, int32_t keyIndex, bool copy)
{
    w3dCTimelineBase* timeline = object ? object->Timelines().Timeline(channel) : nullptr;
    if (!timeline || keyIndex < 0 || uint32_t(keyIndex) >= timeline->KeyCount())
        return kErrOutOfMemory;
    // Both indices start as the key's present place; after a move the caller sets the new one with
    // SetCurrentIndex. The time is the one before the edit.
    SKeyUndoRecord r;
    r.object = object;
    r.channel = channel;
    r.time = timeline->KeyAt(keyIndex)->time;
    r.currentIndex = keyIndex;
    r.recordedIndex = keyIndex;
    if (copy) {
        // The empty timeline is made before the key copy, since it is what later frees that copy.
        if (timeline->NewEmptyLike(&r.kind) != kNoErr || !r.kind)
            return kErrOutOfMemory;
        r.key = timeline->CopyKey(keyIndex);
        if (!r.key) {
            delete r.kind;
            return kErrOutOfMemory;
        }
        r.key->SetSelected(false);
    }
    try {
        // Room is made for 32 more records at a time, as an edit may add many keys one after
        // another.
        if (records_.size() == records_.capacity())
            records_.reserve(records_.size() + 32);
        records_.push_back(r);
    } catch (const std::bad_alloc&) {
        // The record was not stored, so its copies are freed here, the key before the timeline
        // that frees it.
        if (r.key)
            r.kind->DeleteKeyCopy(r.key);
        delete r.kind;
        return kErrOutOfMemory;
    }
    object->Reference();
    return kNoErr;
}

// Looks the timeline up again after creating it, so success always comes with a non-null *out.
int32_t CDeleteMarkerAction::ChannelTimeline_(C3dAnimBase* object, int32_t channel, w3dCTimelineBase** out)
{
    *out = object->Timelines().Timeline(channel);
    if (*out)
        return kNoErr;
    if (int32_t err = object->CreateChannelTimeline(uint32_t(channel)))
        return err;
    *out = object->Timelines().Timeline(channel);
    return *out ? kNoErr : kErrOutOfMemory;
}

// With kDirection clear this step is an undo, with it set a redo. For deleted keys, mode 2 puts
// the keys back and leaves mode 3; the next call removes them again and leaves 2.
int32_t CDeleteMarkerAction::ExchangeKeys_()
{
    const bool redo = (mode_ & kDirection) != 0;
    const bool deleted = (mode_ & kDeleted) != 0;
    const bool moved = (mode_ & kMoved) != 0;
    const bool added = (mode_ & kAdded) != 0;
    for (SKeyUndoRecord& r : records_) {
        if (!r.object || r.channel < 0 || (!deleted && !moved && !added))
            continue;
        w3dCTimelineBase* t = r.object->Timelines().Timeline(r.channel);
        if (moved) {
            // An undo finds the key where the move left it, a redo where it stood before the move.
            const int32_t at = redo ? r.recordedIndex : r.currentIndex;
            if (!t || at < 0 || uint32_t(at) >= t->KeyCount())
                return kErrNotFound;
            w3dCKeyframeBase* key = t->KeyAt(at);
            // The key and the record trade times. For a key moved from 1.0 to 2.0, undo sets the
            // key to 1.0 and keeps 2.0 in the record for the redo.
            const double was = key->time;
            key->SetTime(&r.time);
            r.time = was;
            continue;
        }
        if (!r.key)
            continue;
        // True for undoing a deletion and for redoing an addition; in the other two cases the key
        // is taken out.
        if (deleted != redo) {
            // The key comes back: onto its channel's timeline, made again when it went.
            if (int32_t err = ChannelTimeline_(r.object, r.channel, &t))
                return err;
            if (int32_t err = t->InsertKeyInOrder(*r.key))
                return err;
            r.object->BindTimelines();
        } else {
            if (!t)
                return kErrNotFound;
            // Copies are kept unselected; the key they match may still be selected.
            t->SelectAll(false);
            if (int32_t err = t->RemoveEqualKey(*r.key))
                return err;
            // A channel left without keys loses its timeline, as the deletion left it.
            if (t->KeyCount() == 0)
                r.object->Timelines().DeleteTimelineIfEmpty(r.channel);
        }
    }
    // Sorted only after every record has been exchanged: the recorded indices refer to the order
    // before this step, and sorting in between would make them name other keys.
    if (moved)
        for (const SKeyUndoRecord& r : records_)
            if (w3dCTimelineBase* t = r.object ? r.object->Timelines().Timeline(r.channel) : nullptr)
                if (int32_t err = t->SortKeys())
                    return err;
    mode_ ^= kDirection;
    return kNoErr;
}

int32_t CDeleteMarkerAction::Undo()
{
    if (!records_.empty())
        return ExchangeKeys_();
    for (const SEntry& e : entries_) {
        // A fresh copy is handed to the entity and the kept one stays here, so undo can be
        // repeated. If SetTimeline fails, the copy is still ours to delete.
        w3dCTimelineBase* back = nullptr;
        if (int32_t err = e.timeline->CopyTo(&back))
            return err;
        if (int32_t err = e.item->Timelines().SetTimeline(e.channel, back)) {
            delete back;
            return err;
        }
        e.item->BindTimelines();
    }
    return kNoErr;
}

int32_t CDeleteMarkerAction::Redo()
{
    if (!records_.empty())
        return ExchangeKeys_();
    for (const SEntry& e : entries_) {
        // A partial entry whose `after` is null falls through to the deletion below, since the
        // edit left that channel without a timeline.
        if (e.partial && e.after) {
            w3dCTimelineBase* back = nullptr;
            if (int32_t err = e.after->CopyTo(&back))
                return err;
            if (int32_t err = e.item->Timelines().SetTimeline(e.channel, back)) {
                delete back;
                return err;
            }
            e.item->BindTimelines();
            continue;
        }
        // Both ends of the range are the same channel, so no other channel is touched.
        e.item->Timelines().DeleteTimelinesInRange(uint32_t(e.channel), uint32_t(e.channel));
    }
    return kNoErr;
}
