#include "quarn/scene/TimelineResWriter.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/EntityStore.h"

void STimelineResWriter::SetEntry(const char* channelName, int32_t id)
{
    reference.SetType(channelName);
    reference.SetIdentity(id);
    reference.SetEntryIndex(-1);
}

int32_t StoreResourceEntry(STimelineResWriter& context)
{
    if (!context.spoolSystem)
        return kErrInvalidParameter;
    // A timeline entry is rewritten whole at every save: an entry already there is reused.
    const int32_t err = context.spoolSystem->AddResEntry(context.reference);
    if (err && err != kErrDuplicated)
        return err;
    return context.spoolSystem->WriteResEntry(context.reference, context.block.data(),
                                              uint32_t(context.block.size()));
}

int32_t LoadResourceEntry(STimelineResWriter& context)
{
    if (!context.spoolSystem)
        return kErrInvalidParameter;
    return context.spoolSystem->ReadResEntry(context.reference, context.block);
}

namespace {
template <class T>
int32_t EncodeAndStore(T& timeline, STimelineResWriter& context,
                       int32_t (*encoder)(T&, std::vector<uint8_t>&))
{
    if (!context.spoolSystem)
        return kErrInvalidParameter;
    if (const int32_t err = encoder(timeline, context.block))
        return err;
    return StoreResourceEntry(context);
}
} // namespace

int32_t WriteDoubleTimeline(w3dCDoubleTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeDoubleTimeline);
}

int32_t WriteLocationTimeline(w3dLocationTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeLocationTimeline);
}

int32_t WriteDoubleTimelineEntry(STimelineResWriter& context)
{
    auto* t = dynamic_cast<w3dCDoubleTimeline*>(context.timeline);
    return t ? WriteDoubleTimeline(*t, context) : kErrUnexpectedType;
}

int32_t WriteLocationTimelineEntry(STimelineResWriter& context)
{
    auto* t = dynamic_cast<w3dLocationTimeline*>(context.timeline);
    return t ? WriteLocationTimeline(*t, context) : kErrUnexpectedType;
}

namespace {
template <class T>
int32_t ReadEntryInto(STimelineResWriter& context,
                      int32_t (*reader)(T&, const uint8_t*, uint32_t))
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
} // namespace

int32_t ReadScalarKeys(STimelineResWriter& context)
{
    return ReadEntryInto<w3dCDoubleTimeline>(context, &ReadScalarKeys);
}

int32_t ReadVectorKeys(STimelineResWriter& context)
{
    return ReadEntryInto<w3dCVectorLTimeline>(context, &ReadVectorKeys);
}

int32_t ReadLocationKeys(STimelineResWriter& context)
{
    return ReadEntryInto<w3dLocationTimeline>(context, &ReadLocationKeys);
}
