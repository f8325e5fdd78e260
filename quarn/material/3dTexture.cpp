#include "quarn/material/3dTexture.h"

#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/EntityStore.h"

namespace {

using CTextureDataTimeline = w3dCTimelineT<w3dCKeyframeT<C3dTexture::SData>, C3dTexture::SData>;

} // namespace

C3dTexture::~C3dTexture()
{
    delete textureLink;
}

uint32_t C3dTexture::TypeCode() const { return FourCC("vltx"); }

void C3dTexture::DropLoadLink()
{
    delete textureLink;
    textureLink = nullptr;
    CBaseTexture::DropLoadLink();
}

int32_t C3dTexture::CreateChannelTimeline(uint32_t channel)
{
    if (channel != kDescriptionChannel)
        return CBaseTexture::CreateChannelTimeline(channel);
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    auto* t = NewOrNull_<CTextureDataTimeline>();
    if (!t)
        return kErrOutOfMemory;
    t->SetChannelId(int32_t(kDescriptionChannel));
    t->BindValue(&data);
    const int32_t err = t->IsValid() ? Timelines().SetTimeline(int32_t(kDescriptionChannel), t) : kErrOutOfMemory;
    if (err)
        delete t;
    return err;
}

void C3dTexture::BindTimelines()
{
    CBaseTexture::BindTimelines();
    w3dCTimelineList& list = Timelines();
    if (list.Count() > kChannels)
        if (auto* t = dynamic_cast<CTextureDataTimeline*>(list.Timeline(int32_t(kDescriptionChannel))))
            t->BindValue(&data);
}

int32_t C3dTexture::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel != kDescriptionChannel)
        return CBaseTexture::GetChannelName(channel, text, size);
    static constexpr char kDescriptionName[] = "3dTxt_TxtData";
    if (!text || size == 0)
        return kErrBufferSize;
    text[0] = 0;
    if (size < sizeof kDescriptionName)
        return kErrOutOfMemory;
    std::memcpy(text, kDescriptionName, sizeof kDescriptionName);
    return kNoErr;
}

void C3dTexture::SampleST(STextureSample& sample, const C3dVector&) { sample.valid = 0; }

void C3dTexture::SampleMT(STextureSample& sample, const C3dVector&, int32_t) { sample.valid = 0; }

CBaseTexture* C3dTexture::Clone() const
{
    auto* copy = NewOrNull_<C3dTexture>();
    if (!copy)
        return nullptr;
    CopyValuesTo(copy);
    copy->dataWord = dataWord;
    copy->data = data;
    if (CopyTimelinesTo(copy)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool C3dTexture::IsEqual(const CBaseTexture* other) const
{
    if (other == this)
        return true;
    if (!CBaseTexture::IsEqual(other))
        return false;
    const auto* texture = dynamic_cast<const C3dTexture*>(other);
    return texture && std::memcmp(data.bytes, texture->data.bytes, kDescriptionSize - 4) == 0;
}

int32_t FindFreeDescriptionId(const C3dTexture& texture, C3dEntityStore& store, int32_t& id)
{
    id = 0;
    const w3dCTimelineBase* timeline = texture.Timelines().Timeline(int32_t(C3dTexture::kDescriptionChannel));
    if (!timeline || timeline->KeyCount() == 0)
        return kNoErr;
    CResRef ref("3dTxt_TxtData", texture.descriptionTimelineId);
    for (;;) {
        bool taken = true;
        if (int32_t err = store.LookUpResEntry(ref, taken))
            return err;
        if (!taken)
            break;
        ref.SetIdentity(int32_t(uint32_t(ref.Identity()) + 1u));
    }
    id = ref.Identity();
    return kNoErr;
}
