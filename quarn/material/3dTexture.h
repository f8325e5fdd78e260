#pragma once
// C3dTexture: the procedural texture entity, a texture base with one more animated channel that
// carries its whole description (1088 bytes, the stored size). The description's layout and the
// evaluation at a point belong to the texture model; what is here is the entity: identity
// answers, channels, the load link, equality and copying.

#include <cstdint>

#include "quarn/material/BaseTexture.h"

class C3dEntityStore;

class C3dTexture : public CBaseTexture {
public:
    static constexpr uint32_t kDescriptionSize = 1088;
    static constexpr uint32_t kDescriptionChannel = 4;

    // The animatable description of the texture; copies take every byte.
    struct SData {
        uint8_t bytes[kDescriptionSize] = {};
        bool operator==(const SData&) const = default;
    };

    // The identity of the description timeline's resource entry, kept from the record until
    // the load has resolved it.
    class C3dTextureLink : public C3dBase::CLink {
    public:
        int32_t descriptionTimelineId = 0;
    };

    ~C3dTexture() override;

    uint32_t TypeCode() const override;
    const char* ResourceTypeName() const override { return "C3dTexture"; }
    void DropLoadLink() override;
    uint32_t PersistentSize() const override { return CBaseTexture::PersistentSize() + kDescriptionSize; }
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kChannels + 1; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    // The evaluation at a point comes with the texture model; until then a sample stays invalid.
    void SampleST(STextureSample& sample, const C3dVector& auxiliary) override;
    void SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread) override;
    CBaseTexture* Clone() const override;
    // The base equality and the two descriptions equal word for word, their last word excepted;
    // the format version (dataWord) is not compared.
    bool IsEqual(const CBaseTexture* other) const override;

    // The identity of the description timeline's resource entry: where the search for a free one
    // starts, and the identity found for it.
    int32_t descriptionTimelineId = 0;
    // The format version of the description (1 or 2); copied with it.
    uint32_t dataWord = 0;
    SData data;
    C3dTextureLink* textureLink = nullptr;
};

// The identity under which the description timeline is written: 0 without a keyed description
// timeline; otherwise the texture's description timeline identity, grown by 1 while the store
// holds a "3dTxt_TxtData" entry with it. A failing look-up answers its error.
int32_t FindFreeDescriptionId(const C3dTexture& texture, C3dEntityStore& store, int32_t& id);
