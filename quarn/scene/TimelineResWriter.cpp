#include "quarn/scene/TimelineResWriter.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"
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

int32_t WriteFloatKeys(w3dCFloatTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeFloatTimeline);
}

int32_t WriteLongTimeline(w3dCLongTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeLongTimeline);
}

int32_t WriteVectorKeys(w3dCVectorLTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeVectorTimeline);
}

int32_t WriteRotationKeys(w3dCQuaternionTimeline& timeline, STimelineResWriter& context)
{
    return EncodeAndStore(timeline, context, &EncodeRotationTimeline);
}

namespace {
template <class T>
int32_t WriteContextTimeline(STimelineResWriter& context, int32_t (*writer)(T&, STimelineResWriter&))
{
    auto* t = dynamic_cast<T*>(context.timeline);
    return t ? writer(*t, context) : kErrUnexpectedType;
}
} // namespace

int32_t WriteDoubleTimelineEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dCDoubleTimeline>(context, &WriteDoubleTimeline);
}

int32_t WriteLocationTimelineEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dLocationTimeline>(context, &WriteLocationTimeline);
}

int32_t WriteFloatKeysEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dCFloatTimeline>(context, &WriteFloatKeys);
}

int32_t WriteLongTimelineEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dCLongTimeline>(context, &WriteLongTimeline);
}

int32_t WriteVectorKeysEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dCVectorLTimeline>(context, &WriteVectorKeys);
}

int32_t WriteRotationKeysEntry(STimelineResWriter& context)
{
    return WriteContextTimeline<w3dCQuaternionTimeline>(context, &WriteRotationKeys);
}


int32_t ReadScalarKeys(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCDoubleTimeline>(context, &ReadScalarKeys);
}

int32_t ReadVectorKeys(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCVectorLTimeline>(context, &ReadVectorKeys);
}

int32_t ReadLocationKeys(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dLocationTimeline>(context, &ReadLocationKeys);
}

int32_t ReadStoredLinks(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCFloatTimeline>(context, &ReadFloatKeys);
}

int32_t ReadLongTimeline(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCLongTimeline>(context, &ReadLongKeys);
}

int32_t ReadRotationKeysAnyVersion(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCQuaternionTimeline>(context, &ReadRotationKeysAnyVersion);
}
