#pragma once
// Moves one channel timeline between a timeline object and its resource entry: the entry's type
// is the channel's name, its id the timeline's stored id. The owners' save and load call these
// per channel.

#include <cstdint>
#include <vector>

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimeline.h"

class C3dEntityStore;

struct STimelineResWriter {
    uint8_t flag = 0;
    w3dCTimelineBase* timeline = nullptr;  // written or filled
    C3dEntityStore* spoolSystem = nullptr; // the resource file the entry lives in
    std::vector<uint8_t> block;            // the entry's bytes
    CResRef reference;                     // {channel name, stored id}, index -1

    STimelineResWriter() { reference.SetEntryIndex(-1); }
    // Names the entry; longer names are cut to 15 characters.
    void SetEntry(const char* channelName, int32_t id);
};

// Stores the context's block as its entry, creating the entry or replacing what it held.
int32_t StoreResourceEntry(STimelineResWriter& context);
// Fetches the context's entry into its block: 6 when there is none.
int32_t LoadResourceEntry(STimelineResWriter& context);

// Write the timeline's record and store it as the context's entry; 9 out of memory, the
// store's error unchanged, 16 without a store.
int32_t WriteDoubleTimeline(w3dCDoubleTimeline& timeline, STimelineResWriter& context);
int32_t WriteLocationTimeline(w3dLocationTimeline& timeline, STimelineResWriter& context);
int32_t WriteFloatKeys(w3dCFloatTimeline& timeline, STimelineResWriter& context);
int32_t WriteLongTimeline(w3dCLongTimeline& timeline, STimelineResWriter& context);
int32_t WriteVectorKeys(w3dCVectorLTimeline& timeline, STimelineResWriter& context);
int32_t WriteRotationKeys(w3dCQuaternionTimeline& timeline, STimelineResWriter& context);
// The writers applied to the context's own timeline; 14 when it holds other values.
int32_t WriteDoubleTimelineEntry(STimelineResWriter& context);
int32_t WriteLocationTimelineEntry(STimelineResWriter& context);
int32_t WriteFloatKeysEntry(STimelineResWriter& context);
int32_t WriteLongTimelineEntry(STimelineResWriter& context);
int32_t WriteVectorKeysEntry(STimelineResWriter& context);
int32_t WriteRotationKeysEntry(STimelineResWriter& context);

// Fetches the context's entry and reads it into the context's timeline, which must be a T: the
// entry's error, 14 for a timeline of other values, 2 for an entry too large, else the reader's.
template <class T>
int32_t ReadTimelineEntry(STimelineResWriter& context, int32_t (*reader)(T&, const uint8_t*, uint32_t))
{
    auto* t = dynamic_cast<T*>(context.timeline);
    if (!t)
        return kErrUnexpectedType;
    if (const int32_t err = LoadResourceEntry(context))
        return err;
    if (context.block.size() > UINT32_MAX)
        return kErrInvalidFormat;
    return reader(*t, context.block.data(), uint32_t(context.block.size()));
}

// Fetch the context's entry and read its keys into the context's timeline: the entry's error,
// 14 when the timeline holds other values, else the reader's result.
int32_t ReadScalarKeys(STimelineResWriter& context);
int32_t ReadVectorKeys(STimelineResWriter& context);
int32_t ReadLocationKeys(STimelineResWriter& context);
int32_t ReadStoredLinks(STimelineResWriter& context);
int32_t ReadLongTimeline(STimelineResWriter& context);
// Older 76-byte rotation keys, else the later 80-byte form.
int32_t ReadRotationKeysAnyVersion(STimelineResWriter& context);
