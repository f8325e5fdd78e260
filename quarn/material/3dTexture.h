#pragma once
// C3dTexture: the procedural texture entity, a texture base with one more animated channel that
// carries its whole description (1088 bytes, the stored size): identity answers, channels, the
// load link, equality, copying, preparation and the answer to a texture sample.

#include <cstdint>
#include <vector>

#include "quarn/material/BaseTexture.h"
#include "quarn/material/TextureEvaluation.h"

class CResourceEnv;
class CSpoolSys;
class C3dEntityStore;
class CNavigator;

class C3dTexture : public CBaseTexture {
public:
    static constexpr uint32_t kDescriptionSize = 1088;
    static constexpr uint32_t kDescriptionChannel = 4;

    // The animatable description of the texture; copies and comparisons take every byte.
    struct SData : STextureDescription {
        SData() : STextureDescription{} {}
        uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
        const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
        bool operator==(const SData& other) const;
    };
    static_assert(sizeof(SData) == kDescriptionSize);

    // The identity of the description timeline's resource entry, kept from the record until
    // the load has resolved it.
    class C3dTextureLink : public C3dBase::CLink {
    public:
        int32_t descriptionTimelineId = 0;
    // The identity of the description's key record that the record names (0: none).
    int32_t descriptionRecordId = 0;
    };

    ~C3dTexture() override;

    // The description's stored form: version 2 is written; versions 1 (whole-number angles,
    // frequencies and amounts) and 2 are read.
    static constexpr int32_t kDescriptionVersion = 2;

    uint32_t TypeCode() const override;
    const char* ResourceTypeName() const override { return "C3dTexture"; }
    void DropLoadLink() override;
    uint32_t PersistentSize() const override { return CBaseTexture::PersistentSize() + kDescriptionSize; }
    // The base record, then the description part: version, description in its file form and the
    // identity of the description's key record; 21 when the space is too small.
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The base record, then the description part (swapped with the record), converted from
    // version 1 or 2 and prepared; its key record identity goes to a new load link. 8 when the
    // part is cut short, 2 for another version (the description is then left as it was).
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The description's key record under a free identity (none without keys), then the base
    // entries and the record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The base load, then the description keys the record names, read as the record's version.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    // The channels at the time, only while the current document animates and the texture has
    // timelines; otherwise nothing changes (0).
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kChannels + 1; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;

    void SetDefaults() override;
    // The base values, then (to a procedural texture) the format version and the description,
    // and prepares the copy.
    int32_t CopyValuesTo(C3dBase* other) const override;
    // The answer to a mapped sample at a hit whose world normal is auxiliary: the context of
    // the hit, the evaluation at the coordinates, colour, value and (when wanted) the gradient.
    void SampleST(STextureSample& sample, const C3dVector& auxiliary) override;
    void SampleMT(STextureSample& sample, const C3dVector& auxiliary, int32_t thread) override;
    CBaseTexture* Clone() const override;
    // The base equality and the two descriptions' stored fields equal word for word (the last
    // result, the prepared fields and the last word are not compared, nor the format version).
    bool IsEqual(const CBaseTexture* other) const override;

    // Readies the description for evaluation; see PrepareTextureDescription.
    void PrepareEvaluation(bool keepGradientFlags);
    // The texture's resources written into an open preset library (through a store on env with
    // scratch for what it reads), evaluation set up with the gradient flags kept meanwhile and
    // without them after. 9 without a valid library or texture, else the write's answer.
    static int32_t WriteToLibrary(CResourceEnv* env, C3dTexture* texture, CSpoolSys* scratch);
    // The description at a point: into data.output, or into the thread's output.
    void EvaluateST(double x, double y, double z) { EvaluateTextureST(data, prepared_, x, y, z); }
    void EvaluateMT(double x, double y, double z, int32_t thread);
    const STextureOutput& OutputMT(int32_t thread) const { return outputMT_[thread]; }
    STextureOutput& OutputMT(int32_t thread) { return outputMT_[thread]; }
    const STexturePrepared& Prepared() const { return prepared_; }

    // Rasterisers of previews and grids (TexturePreviews.h): a swatch row, the colour, value and
    // relief rows, and the texture combined into a 16-bit grid. The MT forms use thread slot 0.
    static int32_t DrawPreviewST(C3dTexture& texture, const CNavigator& image, int32_t rowPosition,
                                 int32_t rowIndex, int32_t step, int32_t what, int32_t shape);
    static int32_t DrawPreviewMT(C3dTexture& texture, const CNavigator& image, int32_t rowPosition,
                                 int32_t rowIndex, int32_t step, int32_t what, int32_t shape);
    static void DrawPreviewRowsST(C3dTexture& texture, const CNavigator& colour, const CNavigator& value,
                                  const CNavigator& relief, int32_t row, int32_t step);
    static void DrawPreviewRowsMT(C3dTexture& texture, const CNavigator& colour, const CNavigator& value,
                                  const CNavigator& relief, int32_t row, int32_t step);
    static void ApplyToGridST(C3dTexture& texture, const CNavigator& grid);
    static void ApplyToGridMT(C3dTexture& texture, const CNavigator& grid);

    // The identity of the description timeline's resource entry: where the search for a free one
    // starts, and the identity found for it.
    int32_t descriptionTimelineId = 0;
    // The identity of the description's key record that the record names (0: none).
    int32_t descriptionRecordId = 0;
    // The format version of the description (1 or 2); copied with it.
    uint32_t dataWord = 0;
    SData data;
    C3dTextureLink* textureLink = nullptr;

private:
    STexturePrepared prepared_;
    STextureOutput outputMT_[kRenderThreadSlots] = {};
};

using w3dCTextureDataTimeline = w3dCTimelineT<w3dCKeyframeT<C3dTexture::SData>, C3dTexture::SData>;

// The file form of a description (1080 bytes): the memory form without the word after the
// result's colour and without the last word. The 8 run-time bytes of each noise transform are
// written as zeros and ignored on reading; the gradient component count and the input transform
// word are never swapped (preparation derives them again).
inline constexpr uint32_t kDescriptionFileSize = 1080;
// The description with the result taken from output (null: the description's own).
void DescriptionToFile(const C3dTexture::SData& description, const STextureOutput* output, uint8_t* file);
// Version 1 holds the angles, frequencies and amounts of the noises, phases and distortion as
// 32-bit integers, converted here by value; version 2 as floats. False for another version
// (description unchanged).
bool DescriptionFromFile(const uint8_t* file, int32_t version, C3dTexture::SData& description);
// Reverses the byte order of every numeric field of a file form (of either version) in place.
void SwapDescriptionFile(uint8_t* file);
// The same for the first 932 bytes (counts to the result), which every stored form shares.
void SwapDescriptionHead(uint8_t* description);

// The stored description timeline: 1132-byte keys holding the file form at byte 48 of the key.
inline constexpr uint32_t kDescriptionKeyRecordSize = 1132;
int32_t EncodeDescriptionTimeline(w3dCTextureDataTimeline& timeline, std::vector<uint8_t>& block);
// The stored description keys of a texture whose description has form 1 (integers where form 2
// has floats) or form 2, read into the timeline: 0, 2 for a malformed table, 9 when the table
// cannot grow, or the ease curve's answer (see stored_timeline::Read).
int32_t ReadTextureDataKeysForm1(w3dCTextureDataTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadTextureDataKeysForm2(w3dCTextureDataTimeline& timeline, const uint8_t* data, uint32_t size);
// Appends the keys of a record of the given description version (see stored_timeline::Read).
int32_t ReadDescriptionKeys(w3dCTextureDataTimeline& timeline, int32_t version, const uint8_t* data, uint32_t size);

// One component (1-3) alone at a point, for previews: the point through that component's noise
// transform only, its value, and its colour (its colour block when it outputs colour, else the
// grey of its value, else 0x7F7F7F), into the texture's output (or the thread's).
void EvaluateComponentST(C3dTexture& texture, int32_t component, double x, double y, double z);
void EvaluateComponentMT(C3dTexture& texture, int32_t component, double x, double y, double z, int32_t thread);

// The identity under which the description timeline is written: 0 without a keyed description
// timeline; otherwise the texture's description timeline identity, grown by 1 while the store
// holds a "3dTxt_TxtData" entry with it. A failing look-up answers its error.
int32_t FindFreeDescriptionId(const C3dTexture& texture, C3dEntityStore& store, int32_t& id);
