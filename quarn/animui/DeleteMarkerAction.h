#pragma once
// CDeleteMarkerAction: the undo step of the time room's key edits and of deleted animation.
// A key edit (deleting, moving or copying keys) records each key by entity, channel and index,
// with its time and, where the key leaves its timeline, a copy of it; undo and redo are one
// operation that alternates direction. Deleting whole timelines keeps a copy of each (with the
// entity and channel it belonged to); undoing puts copies back, redoing deletes them again. It
// holds a reference on every entity it names, so a record never outlives its entity.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dAnimBase;
class w3dCTimelineBase;
struct w3dCKeyframeBase;

class CDeleteMarkerAction : public CUndoableAction {
public:
    // The key edit the records describe; exactly one of kDeleted, kMoved and kAdded is set.
    enum : uint32_t { kDirection = 0x1, kDeleted = 0x2, kMoved = 0x4, kAdded = 0x8 };

    explicit CDeleteMarkerAction(C3dDocument* document) : CUndoableAction(document) {}
    ~CDeleteMarkerAction() override;
    CDeleteMarkerAction(const CDeleteMarkerAction&) = delete;
    CDeleteMarkerAction& operator=(const CDeleteMarkerAction&) = delete;

    // Keeps a copy of every timeline of the entity and of its sub-entities (a material, its
    // textures). 9 when memory runs out.
    int32_t AddTimelines(C3dAnimBase* item);
    // Keeps a copy of one channel's timeline before some of its keys are deleted; after the
    // deletion KeepResults keeps what the channels hold then, and redo restores that instead
    // of deleting the timeline. 9 when memory runs out.
    int32_t AddChannel(C3dAnimBase* item, int32_t channel);
    int32_t KeepResults();
    // Puts the kept timelines back (copies of them); 9 when memory runs out.
    int32_t Undo() override;
    // Deletes them again (or, for channels that lost some keys, gives back what was left).
    int32_t Redo() override;

    size_t Count() const { return entries_.size(); }

    void SetMode(uint32_t mode) { mode_ = mode; }
    uint32_t Mode() const { return mode_; }
    // Appends a record of key keyIndex of the entity's channel timeline; with copy the record
    // keeps a copy of the key (selected bit cleared), taken before the key leaves its timeline.
    // 9 when the timeline, the key or the copy is missing or the table cannot grow.
    int32_t AddKey(C3dAnimBase* object, int32_t channel, int32_t keyIndex, bool copy);
    size_t RecordCount() const { return records_.size(); }
    // The index at which record n's key stands after a move.
    void SetCurrentIndex(size_t n, int32_t index)
    {
        if (n < records_.size())
            records_[n].currentIndex = index;
    }

private:
    struct SKeyUndoRecord {
        C3dAnimBase* object = nullptr;
        int32_t channel = -1;
        w3dCKeyframeBase* key = nullptr;     // owned copy, for keys that leave their timeline
        w3dCTimelineBase* kind = nullptr;    // an empty timeline of the key's kind: frees the copy
        double time = 0.0;                   // the key's other time (exchanged by a move)
        int32_t currentIndex = -1;
        int32_t recordedIndex = -1;
    };
    // Undo and redo of a key edit: one step in the direction of bit kDirection, then flipped.
    int32_t ExchangeKeys_();
    // The entity's timeline of the channel, created when missing.
    static int32_t ChannelTimeline_(C3dAnimBase* object, int32_t channel, w3dCTimelineBase** out);

    std::vector<SKeyUndoRecord> records_;
    uint32_t mode_ = 0;
    struct SEntry {
        C3dAnimBase* item;
        int32_t channel;
        w3dCTimelineBase* timeline;
        bool partial = false;                 // some keys deleted: redo restores `after`
        w3dCTimelineBase* after = nullptr;    // null: the channel was left without a timeline
    };
    std::vector<SEntry> entries_;
};
