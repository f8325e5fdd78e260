#pragma once
// The stored form of a material: the 1024-byte record after the entity header, the stored
// channel records, the stored keys of the channel timelines, the byte-order converters of the
// three record versions, the channel numbers of the older versions and the link that carries
// textures and timeline ids between the record and the material while it is read or written.
//
// Stored channel record (colour 56 bytes, value 40 bytes):
//   0, 8, 16  components A, B, C: int32 texture type code, int32 texture resource id (0, 0: none)
//   24        int32 blend mode word
//   28        constant A (colour: 3 floats; value: float), then constant B, then float constant C
// Material record, version 3 (older versions are read only):
//   0 version 3 | 4 flags | 8 DiffuseC, AmbientC, SpecularC, SpecExp, TransC (56 each)
//   288 value records of channels 6-14 (40 each) | 648 VolC | 660 Refract, HTEdge, HTSharp,
//   HTQuality | 676 AnisotropicC | 732 Anisotropic | 736 second material word
//   864 22 int32 timeline ids by channel | the rest zero
// Version 2 (756 bytes): the same up to 675, then 20 ids at 676 (no AnisotropicC, Anisotropic,
// second word). Version 1 (712 bytes): eight value records at 288 (no Displace), VolC at 608,
// the four floats at 620, 19 ids at 636.
// Stored key of a channel timeline: double time at 0, int32 mode at 8, zero 12-43, the stored
// channel record at 44 (colour keys 100 bytes, value keys 84).

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/anim/Timeline.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/scene/3dBase.h"

class C3dMaterial;
class C3dEntityStore;

constexpr uint32_t kStoredColorRecordSize = 56;
constexpr uint32_t kStoredValueRecordSize = 40;
constexpr uint32_t kStoredColorKeySize = 44 + kStoredColorRecordSize;
constexpr uint32_t kStoredValueKeySize = 44 + kStoredValueRecordSize;

// Where each version keeps its fields.
struct SMaterialRecordLayout {
    int32_t version;
    uint32_t size;              // bytes of the record
    uint32_t valueCount;        // stored value records at 288
    int32_t valueChannels[9];   // their channels
    uint32_t volumeColor;       // VolC, then Refract, HTEdge, HTSharp, HTQuality
    uint32_t anisotropicColor;  // 0: absent
    uint32_t anisotropic;       // 0: absent
    uint32_t secondWord;        // 0: absent
    uint32_t ids;               // timeline ids
    uint32_t idCount;
};
// The layout of a version: 1, 2, and every other number the version-3 layout.
const SMaterialRecordLayout& MaterialRecordLayout(int32_t version);
// The channel an id of an older record stands for (its place in the record's id table); -1
// for none. Version 3 ids are by channel.
int32_t MaterialIdChannel(int32_t version, uint32_t place);
// The channel number of a timeline of an older record.
int32_t ConvertOldChannelNumber(int32_t version, int32_t old);

// A texture (null: none) as {type code, resource id}.
void StoreTextureRef(uint8_t* at, const CBaseTexture* texture);
void StoreColorComponent(uint8_t* at, const CColorComponent& record);
void StoreValueComponent(uint8_t* at, const CValueComponent& record);
void StoreColorKey(uint8_t* at, const w3dCKeyframeT<CColorComponent>& key);
void StoreValueKey(uint8_t* at, const w3dCKeyframeT<CValueComponent>& key);
// Byte-reverses every 32-bit field: of a stored channel record (a stored key's header swaps
// through SwapKeyHeader), and of a whole material record of the version (the version given in
// the machine's order).
void SwapColorComponent(uint8_t* at);
void SwapValueComponent(uint8_t* at);
void SwapMaterialRecord(uint8_t* record, int32_t version);

// The textures and timeline ids that pass between a material and its record.
class C3dMaterialLink : public C3dBase::CLink {
public:
    struct STextureIOCacheEntry {
        uint32_t type;
        int32_t id;
        CBaseTexture* texture; // not counted
    };
    // A channel's component words and mode as the record holds them.
    struct SChannelWords {
        uint32_t types[3];
        int32_t ids[3];
        int32_t mode;
    };

    C3dMaterialLink();
    // Gives up the references the table holds when it counts them.
    ~C3dMaterialLink() override;
    bool IsValid() const override { return textures.IsValid(); }
    const char* LinkTypeName() const override { return "C3dBaseMaterial"; }

    // Adds {type code, resource id} of the texture unless an entry holds that key; 9 when the
    // table cannot grow.
    [[nodiscard]] int32_t AddTexture(CBaseTexture* texture);
    // True when an entry holds the texture itself.
    bool HoldsTexture(const CBaseTexture* texture) const;

    CDynTable<STextureIOCacheEntry> textures;
    // Set while loading: the table holds one reference to each texture it made.
    bool countsTextures = false;
    SChannelWords channels[15] = {};
    int32_t timelineIds[22] = {};
};

// Enters the non-null components A, B, C into the link. With assign, a texture the link does
// not hold yet first gets a resource id of its own (a program counter, never an address).
// The first error.
[[nodiscard]] int32_t RegisterChannelTextures(C3dMaterialLink& link, CBaseTexture* const (&components)[3], bool assign);
// The same for the record of every key of channel timelines 0-14.
[[nodiscard]] int32_t RegisterKeyTextures(const C3dMaterial& material, C3dMaterialLink& link, bool assign);
// For each channel 0-21: 0 without a keyed timeline, else a free id of the channel's entry type
// (its name cut to 15 characters) in the store. The store's error.
[[nodiscard]] int32_t AssignTimelineIdentities(const C3dMaterial& material, C3dEntityStore& store, int32_t (&ids)[22]);
