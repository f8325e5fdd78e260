#pragma once
// CBaseTexture: what every texture shares: the mapping (mode and flags), the texture transform
// (per-axis scale, offset and a rotation), the four channels that animate them, the 236-byte
// block of its record and equality; and STextureSample, the record that passes one lookup
// between the mapping, the texture and the material. The mapping computation applies the
// transform and the folding below after a mode has produced its raw point.

#include <cstdint>
#include <vector>

#include "fulcrum/core/DynTable.h"
#include "quarn/anim/Timeline.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"
#include "quarn/scene/3dAnimBase.h"

// One texture lookup, built on the caller's stack.
struct STextureSample {
    uint8_t wantGradient = 0;   // caller: the gradient is needed (bump)
    uint8_t mirror = 0;         // mapping: flags bit 0
    uint8_t tile = 0;           // mapping: flags bit 5
    uint8_t repeat = 1;         // mapping: 0 when coordinates outside [0, 1] give no result
    double coordinates[3] = {}; // u, v, w after the transform
    double tangentU[3] = {};    // direction in space along which u grows (gradient only)
    double tangentV[3] = {};
    C3dColor colour;            // texture: 0..1 per component
    double value = 0.0;         // texture: scalar result
    double gradient[3] = {};    // texture: gradient of the value (when wanted)
    uint8_t valid = 0;          // texture: 1 when it produced a result
    float extraInput = 0.0f;    // caller: per-hit value that procedural textures read as input D
};

// Clears what the mapping step and the texture fill (coordinates, both tangents, colour and
// gradient) before the next texture's lookup; the value and the flags are set by each lookup.
void ClearTextureSample(STextureSample& sample);

class CBaseTexture : public C3dAnimBase {
public:
    // Mapping flag bits.
    static constexpr int32_t kMirror = 0x1;
    static constexpr int32_t kInvertScale = 0x2;   // picture textures: 1/scale, no repeat
    static constexpr int32_t kCentred = 0x4;       // modes 2 and 3: transform about (0.5, 0.5)
    static constexpr int32_t kBlendColour = 0x8;
    static constexpr int32_t kMultiplyValue = 0x10;
    static constexpr int32_t kTile = 0x20;
    static constexpr int32_t kNearestPixel = 0x40; // picture textures

    static constexpr uint32_t kBlockSize = 236;
    static constexpr uint32_t kChannels = 4;

    // Keyframed as a whole.
    struct STextureMapping {
        int32_t mode = 1;   // source of the raw coordinates, 0..16
        int32_t flags = 0;
        bool operator==(const STextureMapping&) const = default;
    };

    // The timeline identities of the four channels, from the record until the load resolves them.
    class CBaseTxtLink : public C3dBase::CLink {
    public:
        int32_t timelineIds[kChannels] = {};
        const char* LinkTypeName() const override { return "C3dObject"; }
    };

    CBaseTexture();
    ~CBaseTexture() override;

    uint32_t FamilyCode() const override;
    bool IsFamily(uint32_t code) const override;
    int32_t CopyValuesTo(C3dBase* other) const override;
    void SetDefaults() override;
    void DropLoadLink() override;
    uint32_t PersistentSize() const override { return kHeaderSize + kBlockSize; }
    // The header, then the block (byte-swapped when the header's order word is not 1); the
    // block's timeline identities go into a new load link. 8 when the block is short.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The header, then the block with zeroed reserved bytes; 21 when the buffer is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The key records of the keyed channels under free identities (kept in timelineIds; 0 for a
    // channel without keys), then the record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The record, then the key record of each channel the record names. A scale, offset or
    // rotation record of a single key gives one key at time 0 holding the record's value. 2 for
    // a damaged key record, the store's error for a missing one (the channels read before stay).
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kChannels; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    // Completes a sample whose coordinates the mapping has filled.
    virtual void SampleST(STextureSample& sample, const C3dVector& auxiliary) = 0;
    virtual void SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread) = 0;
    virtual CBaseTexture* Clone() const = 0;
    // Same object, or same type, mapping, scale, offset and rotation.
    virtual bool IsEqual(const CBaseTexture* other) const;

    // The transform of the texture's scale, offset and rotation (see TextureTransform).
    C34Matrix TransformMatrix() const { return TextureTransform(scale, offset, rotation); }

    static C34Matrix TextureTransform(const C3dVector& scale, const C3dVector& offset, const w3dCQuatL& rotation);

    STextureMapping mapping;
    C3dVector scale;
    C3dVector offset;
    w3dCQuatL rotation;
    // Identities of the channels' stored timelines (mapping, scale, offset, rotation), set when
    // resource entries are added; 0 for a channel without one.
    int32_t timelineIds[kChannels] = {};
    CBaseTxtLink* loadLink = nullptr;

    static const char* const kChannelNames[kChannels];
};

// True when the rotation's w is neither exactly 0 nor exactly 1: only then is it applied.
inline bool HasTextureRotation(const w3dCQuatL& q) { return q.w != 0.0 && q.w != 1.0; }

// p' = (p x R) scaled per axis, plus the offset, as a row vector through the transform.
void ApplyTextureTransform(const C34Matrix& transform, double* coordinates);

// The scale a picture texture uses: with flags bit 1 each s becomes 1/s (1 when |s| < 1e-10)
// and the sample stops repeating; without it each s becomes 17 s + 1.
C3dVector PictureTextureScale(const C3dVector& scale, int32_t flags, STextureSample& sample);

// Folding of u and v after the transform; w is never touched.
// Mirror: u and v reflect into [0, 1] (at most 0.99), the tangent component of a reflected axis
// negated. Tile: u and v wrap into [0, 1).
void MirrorTextureCoordinates(STextureSample& sample);
void TileTextureCoordinates(STextureSample& sample);
// Mirror when flags bit 0 is set, else tile when bit 5 is.
void FoldTextureCoordinates(STextureSample& sample, int32_t flags);

// Reads and writes the 236-byte block at data[offset]; the reader swaps when foreign and
// leaves the texture unchanged when the block is short. The identities go to timelineIds.
bool ReadTextureBlock(const uint8_t* data, uint32_t size, uint32_t offset, bool foreign, CBaseTexture& texture,
                      int32_t* timelineIds);
bool WriteTextureBlock(uint8_t* data, uint32_t size, uint32_t offset, const CBaseTexture& texture);

// The timeline of the mapping channel, keyed with the mapping as a whole.
using w3dCTextureMappingTimeline =
    w3dCTimelineT<w3dCKeyframeT<CBaseTexture::STextureMapping>, CBaseTexture::STextureMapping>;

// The stored form of a mapping timeline: 52-byte keys with the mapping mode at byte 44 and the
// flags at byte 48 (the rest of the format as every stored timeline). Encode: 9 when memory runs
// out. Read appends the keys: 2 for a record of the wrong version or size, 9 out of memory.
inline constexpr uint32_t kMappingKeyRecordSize = 52;
int32_t EncodeMappingTimeline(w3dCTextureMappingTimeline& timeline, std::vector<uint8_t>& block);
int32_t ReadMappingKeys(w3dCTextureMappingTimeline& timeline, const uint8_t* data, uint32_t size);

// The textures a material copy has duplicated, so that a texture shared by several channels is
// duplicated once and shared the same way in the copy. Duplicates are made and disposed of
// through the material texture operations; the table holds no reference on them.
struct STxtReplicate {
    CBaseTexture* source;
    CBaseTexture* duplicate;  // null until made
};

class CTxtRepTable : public CDynTable<STxtReplicate> {
public:
    static constexpr uint32_t kGrowth = 32;
    CTxtRepTable();
    // Duplicates texture with its timelines unless it is already a source of the table (null is
    // ignored); 9 when the duplicate, its timelines or the entry cannot be made.
    int32_t AddTexture(CBaseTexture* texture);
    // The duplicate of a source texture of the table; null when it is none.
    CBaseTexture* DuplicateOf(const CBaseTexture* source) const;
    // A slot holding a source texture of the table gets its duplicate: the slot's counted
    // reference moves from the source to the duplicate.
    void ReplaceTexture(CBaseTexture*& slot) const;
    // Deletes every duplicate made (when the copy failed after some were made); returns 0.
    int32_t ReleaseCopies();
};

// Scale, offset, and the rotation's four values and turn count (its flip flag is not copied).
void CopyTextureTransform(const CBaseTexture& from, CBaseTexture& to);
