/*
 * Stores and reloads the keys of a colour timeline by handing the shared stored-timeline templates
 * a small policy type that packs one colour value. Writing encodes into the context's block and
 * then stores that block as an entry; the entry functions work on the timeline held by the
 * context.
 */
#include "quarn/material/ColorKeys.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

struct SColorKeyValue {
    static constexpr uint32_t kKeySize = kColorKeyRecordSize;
    static void Put_(uint8_t* at, const C3dColor& c)
    {
        stored_timeline::Put(at, c.r);
        stored_timeline::Put(at + 4, c.g);
        stored_timeline::Put(at + 8, c.b);
    }
    static void Get_(const uint8_t* at, bool foreign, C3dColor& c)
    {
        c.SetRGB(stored_timeline::Get<float>(at, foreign), stored_timeline::Get<float>(at + 4, foreign),
                 stored_timeline::Get<float>(at + 8, foreign));
    }
};

} // namespace

int32_t EncodeColorTimeline(CFloatColorTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SColorKeyValue>(timeline, block);
}

int32_t ReadColorKeys(CFloatColorTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SColorKeyValue>(timeline, data, size);
}

int32_t WriteColorKeys(CFloatColorTimeline& timeline, STimelineResWriter& context)
{
    // Tested before encoding, so that a context without a store keeps its block as it was.
    if (!context.spoolSystem)
        return kErrInvalidParameter;
    if (int32_t err = EncodeColorTimeline(timeline, context.block))
        return err;
    return StoreResourceEntry(context);
}

int32_t WriteColorKeysEntry(STimelineResWriter& context)
{
    // The cast also gives null for a null timeline, so that case returns kErrUnexpectedType too.
    auto* t = dynamic_cast<CFloatColorTimeline*>(context.timeline);
    return t ? WriteColorKeys(*t, context) : kErrUnexpectedType;
}

int32_t ReadStoredLinksEx(STimelineResWriter& context)
{
    return ReadTimelineEntry<CFloatColorTimeline>(context, &ReadColorKeys);
}
