#pragma once
// The key record of a float colour timeline: the stored timeline format with 56-byte keys whose
// value from byte 44 is red, green and blue as floats.

#include <cstdint>
#include <vector>

#include "quarn/material/MaterialTimelines.h"

struct STimelineResWriter;

constexpr uint32_t kColorKeyRecordSize = 56;

// Replaces block with the timeline's record; 9 when memory runs out.
int32_t EncodeColorTimeline(CFloatColorTimeline& timeline, std::vector<uint8_t>& block);
// Appends the record's keys (2 for a damaged record, 9 out of memory).
int32_t ReadColorKeys(CFloatColorTimeline& timeline, const uint8_t* data, uint32_t size);
// Writes the record as the context's entry: 9, the store's error, 16 without a store.
int32_t WriteColorKeys(CFloatColorTimeline& timeline, STimelineResWriter& context);
// The writer and reader applied to the context's own timeline (its entry fetched first); 14
// when the timeline holds other values.
int32_t WriteColorKeysEntry(STimelineResWriter& context);
int32_t ReadStoredLinksEx(STimelineResWriter& context);
