#include "quarn/animui/DeleteMarkerAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/scene/3dAnimBase.h"

CDeleteMarkerAction::~CDeleteMarkerAction()
{
    for (SEntry& e : entries_) {
        delete e.timeline;
        delete e.after;
        if (e.item && e.item->Unreference())
            delete e.item;
    }
}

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
        try {
            entries_.push_back({item, int32_t(c), copy});
        } catch (const std::bad_alloc&) {
            delete copy;
            return kErrOutOfMemory;
        }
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
    for (const SEntry& e : entries_)
        if (e.item == item && e.channel == channel)
            return kNoErr;
    w3dCTimelineBase* copy = nullptr;
    if (int32_t err = timeline->CopyTo(&copy))
        return err;
    try {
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
        delete e.after;
        e.after = nullptr;
        if (const w3dCTimelineBase* now = e.item->Timelines().Timeline(e.channel))
            if (int32_t err = now->CopyTo(&e.after))
                return err;
    }
    return kNoErr;
}

int32_t CDeleteMarkerAction::Undo()
{
    for (const SEntry& e : entries_) {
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
    for (const SEntry& e : entries_) {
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
        e.item->Timelines().DeleteTimelinesInRange(uint32_t(e.channel), uint32_t(e.channel));
    }
    return kNoErr;
}
