#pragma once
// CDeleteMarkerAction: the undo step of deleted keys. Before timelines are deleted it keeps a
// copy of each (with the entity and channel it belonged to); undoing puts copies back, redoing
// deletes them again. It holds a reference on every entity it names.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dAnimBase;
class w3dCTimelineBase;

class CDeleteMarkerAction : public CUndoableAction {
public:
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

private:
    struct SEntry {
        C3dAnimBase* item;
        int32_t channel;
        w3dCTimelineBase* timeline;
        bool partial = false;                 // some keys deleted: redo restores `after`
        w3dCTimelineBase* after = nullptr;    // null: the channel was left without a timeline
    };
    std::vector<SEntry> entries_;
};
