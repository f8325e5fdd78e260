/*
 * Checks how a material is stored as a flat record and as resource entries, and how it comes back.
 * A filled material goes through WriteRecord into a byte vector, where fields are compared by
 * offset from the end of the common header, and ReadRecord turns such bytes back into values plus
 * a load link that holds texture types, texture ids and timeline ids. The later tests go one level
 * up: AddResEntries puts the record, its textures and its timelines into a fake store, and Load
 * rebuilds a material from them. Texture operations are installed for the length of a test and
 * have to outlive the materials that hold textures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimeline.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/TextureOps.h"
#include "quarn/material/MaterialRecord.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

struct MaterialRecordDeleter {
    void operator()(C3dMaterial* m) const { delete m; }
};
using RecordMaterialPtr = std::unique_ptr<C3dMaterial, MaterialRecordDeleter>;

class MaterialRecord : public PooledTest {};

// Copies the bytes out instead of casting the pointer, because record offsets need not suit the
// alignment of T. Nothing checks the offset, so the caller must make sure that offset + sizeof(T)
// lies inside the vector.
template <class T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Callers mostly name T explicitly, since its width decides how many bytes are overwritten. As
// with At, the range is not checked.
template <class T>
void PutAt(std::vector<uint8_t>& bytes, size_t offset, T v)
{
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// Offsets in these tests count from the record body, so a change in the size of the common header
// moves them together.
constexpr size_t kRec = C3dBase::kHeaderSize;

// A material with distinct values everywhere the record looks.
RecordMaterialPtr FilledMaterial()
{
    RecordMaterialPtr m(CreateMaterial());
    // The 0x100 bit matters here: ReadRecord resets the hypertexture values of a record without
    // it, so htEdge would come back as 0 instead of 0.25 and the round trip would fail.
    m->SetFlags(0x38010100);
    m->ColorChannel(kMatDiffuseC).constantA.SetRGB(0.1f, 0.2f, 0.3f);
    m->ColorChannel(kMatSpecExp).constantB.SetRGB(0.4f, 0.5f, 0.6f);
    m->ColorChannel(kMatAnisotropicC).constantC = 0.7f;
    m->ColorChannel(kMatAnisotropicC).blendMode = 0;
    m->ValueChannel(kMatDisplace).constantA = 2.5f;
    m->ValueChannel(kMatHTDensity).constantB = 3.5f;
    m->volumeColor.SetRGB(0.9f, 0.8f, 0.7f);
    m->refract = 1.33f;
    m->htEdge = 0.25f;
    m->htQuality = 0.5f;
    m->anisotropic = 0.125f;
    m->SetShadingWord(77);
    return m;
}

// Writes the record with a temporary link, because WriteRecord takes the timeline ids from there.
// Channel c gets firstId + c, so 100 gives 100 to 121; a firstId of 0 means no timelines and
// leaves every id 0. The material has no link afterwards, which VersionThreeLayout relies on.
std::vector<uint8_t> WriteWithIds(C3dMaterial& m, int32_t firstId = 0)
{
    auto* link = new C3dMaterialLink;
    for (int32_t c = 0; c < 22; ++c)
        link->timelineIds[c] = firstId ? firstId + c : 0;
    m.SetLoadLink(link);
    // The filler is not zero, so a reserved byte that WriteRecord failed to clear would show up in
    // the zero checks.
    std::vector<uint8_t> bytes(m.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(m.WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1288u);
    m.DropLoadLink();
    return bytes;
}

// Samples one component of each colour, which is enough as FilledMaterial gives neighbouring
// components different values. Floats are compared exactly, since storing and swapping must keep
// their bits. Textures are left out: after ReadRecord they exist only as types and ids in the
// link.
void ExpectSameValues(const C3dMaterial& a, const C3dMaterial& b)
{
    EXPECT_EQ(a.Flags(), b.Flags());
    for (int32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(a.ColorChannel(c).constantA.g, b.ColorChannel(c).constantA.g) << c;
        EXPECT_EQ(a.ColorChannel(c).constantB.b, b.ColorChannel(c).constantB.b) << c;
        EXPECT_EQ(a.ColorChannel(c).constantC, b.ColorChannel(c).constantC) << c;
        EXPECT_EQ(a.ChannelMode(c), b.ChannelMode(c)) << c;
    }
    for (int32_t c = 6; c < 15; ++c) {
        EXPECT_EQ(a.ValueChannel(c).constantA, b.ValueChannel(c).constantA) << c;
        EXPECT_EQ(a.ValueChannel(c).constantB, b.ValueChannel(c).constantB) << c;
        EXPECT_EQ(a.ChannelMode(c), b.ChannelMode(c)) << c;
    }
    EXPECT_EQ(a.volumeColor.r, b.volumeColor.r);
    EXPECT_EQ(a.refract, b.refract);
    EXPECT_EQ(a.htEdge, b.htEdge);
    EXPECT_EQ(a.htSharp, b.htSharp);
    EXPECT_EQ(a.htQuality, b.htQuality);
    EXPECT_EQ(a.anisotropic, b.anisotropic);
    EXPECT_EQ(a.ShadingWord(), b.ShadingWord());
}

} // namespace

// Pins the byte layout. Colour records take 56 bytes from offset 8 and value records 40 bytes from
// 288, so the fourth colour is at 8 + 3 x 56 = 176 and the seventh value at 288 + 6 x 40 = 528.
// Inside a record come three {type, id} pairs, the mode at 24 and the constants from 28. Moving
// any of these breaks stored materials.
TEST_F(MaterialRecord, VersionThreeLayout)
{
    CTinyTextureOps ops;
    RecordMaterialPtr m = FilledMaterial();
    CTinyTexture* t = HeldTexture(1, FourCC("pctx"));
    t->SetResourceId(555);
    m->SetChannelTexture(kMatSpecExp, 1, t->Handle());
    m->SetChannelMode(kMatSpecExp, 2);
    const std::vector<uint8_t> b = WriteWithIds(*m, 100);

    EXPECT_EQ(At<int32_t>(b, kRec + 0), 3);
    EXPECT_EQ(At<uint32_t>(b, kRec + 4), 0x38010100u);
    EXPECT_EQ(At<float>(b, kRec + 8 + 28 + 4), 0.2f) << "DiffuseC constant A";
    // SpecExp is the fourth colour record: component B {type, id}, mode, constant B.
    EXPECT_EQ(At<uint32_t>(b, kRec + 176 + 8), FourCC("pctx"));
    EXPECT_EQ(At<int32_t>(b, kRec + 176 + 12), 555);
    // Component A holds no texture, which is stored as type 0.
    EXPECT_EQ(At<int32_t>(b, kRec + 176 + 0), 0);
    EXPECT_EQ(At<int32_t>(b, kRec + 176 + 24), 2);
    EXPECT_EQ(At<float>(b, kRec + 176 + 44), 0.5f);
    EXPECT_EQ(At<float>(b, kRec + 528 + 28), 2.5f) << "Displace, the seventh value record";
    EXPECT_EQ(At<float>(b, kRec + 608 + 32), 3.5f) << "HTDensity, the ninth";
    EXPECT_EQ(At<float>(b, kRec + 648), 0.9f);
    EXPECT_EQ(At<float>(b, kRec + 660), 1.33f);
    EXPECT_EQ(At<float>(b, kRec + 664), 0.25f);
    EXPECT_EQ(At<float>(b, kRec + 672), 0.5f);
    EXPECT_EQ(At<float>(b, kRec + 676 + 52), 0.7f) << "AnisotropicC after the scalars";
    EXPECT_EQ(At<float>(b, kRec + 732), 0.125f);
    EXPECT_EQ(At<int32_t>(b, kRec + 736), 77);
    // The id table is indexed by channel number, not by the order of the records above. Its 22
    // entries end at 864 + 88 = 952, where the second zeroed range begins.
    EXPECT_EQ(At<int32_t>(b, kRec + 864), 100);
    EXPECT_EQ(At<int32_t>(b, kRec + 864 + 4 * 21), 121);
    for (size_t i = 740; i < 864; ++i)
        ASSERT_EQ(b[kRec + i], 0) << i;
    for (size_t i = 952; i < 1024; ++i)
        ASSERT_EQ(b[kRec + i], 0) << i;

    // Without a link the record is written but the ids are not: 15.
    std::vector<uint8_t> noLink(m->PersistentSize());
    uint32_t offset = 0;
    EXPECT_EQ(m->WriteRecord(noLink.data(), uint32_t(noLink.size()), offset), kErrUnexpectedStatus);
    // One byte short of 1288. The material still has no link here, so this also shows that the
    // size is tested before the link.
    std::vector<uint8_t> small(1287);
    offset = 0;
    EXPECT_EQ(m->WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
    // The material gives up its channel's reference first, then the test drops its own, so the
    // texture is still alive while the channel lets go.
    m.reset();
    Drop(t);
}

TEST_F(MaterialRecord, ReadsBackInEitherByteOrder)
{
    CTinyTextureOps ops;
    RecordMaterialPtr m = FilledMaterial();
    CTinyTexture* t = HeldTexture(1);
    t->SetResourceId(9);
    m->SetChannelTexture(kMatBump, 0, t->Handle());
    m->SetChannelMode(kMatBump, 0x10000000);
    const std::vector<uint8_t> bytes = WriteWithIds(*m, 40);

    std::vector<uint8_t> swapped = bytes;
    // SwapMaterialRecord is given only the body, so the first two header words are turned by hand.
    // The reader gets no argument for the byte order and has to find it out from the bytes.
    std::reverse(swapped.begin(), swapped.begin() + 4);
    std::reverse(swapped.begin() + 4, swapped.begin() + 8);
    SwapMaterialRecord(swapped.data() + kRec, 3);

    for (const std::vector<uint8_t>* record : {&bytes, static_cast<const std::vector<uint8_t>*>(&swapped)}) {
        RecordMaterialPtr read(CreateMaterial());
        uint32_t offset = 0;
        ASSERT_EQ(read->ReadRecord(record->data(), uint32_t(record->size()), offset), kNoErr);
        EXPECT_EQ(offset, 1288u);
        ExpectSameValues(*m, *read);
        // The ids start at 40 and this channel is number 21, hence 61.
        EXPECT_EQ(read->ChannelRecordId(kMatAnisotropic), 61);
        const auto* link = dynamic_cast<const C3dMaterialLink*>(read->LoadLink());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->timelineIds[0], 40);
        // Reading a record resolves no texture. It only notes type and id in the link, for a later
        // step of loading to look up.
        EXPECT_EQ(link->channels[kMatBump].types[0], FourCC("vltx"));
        EXPECT_EQ(link->channels[kMatBump].ids[0], 9);
        EXPECT_EQ(link->channels[kMatBump].mode, 0x10000000);
    }
    m.reset();
    Drop(t);
}

TEST_F(MaterialRecord, OlderVersionsMapTheirChannels)
{
    // size is the length of the body and ids the offset of its id table, both for the old version.
    // place is an index into that old table, and channel is the present channel the id must end up
    // in.
    struct Case {
        int32_t version;
        uint32_t size, ids, place;
        int32_t channel;
    };
    const Case cases[] = {
        {1, 712, 636, 11, kMatMetallic}, {1, 712, 636, 3, kMatSpecExp}, {1, 712, 636, 18, kMatHTQuality},
        {2, 756, 676, 11, kMatDisplace}, {2, 756, 676, 19, kMatHTQuality}, {2, 756, 676, 2, kMatSpecularC},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b(kRec + c.size, 0);
        PutAt<int32_t>(b, 0, 1);
        PutAt<int32_t>(b, 4, 1);
        PutAt<int32_t>(b, kRec, c.version);
        PutAt<uint32_t>(b, kRec + 4, 0x100);
        // The seventh value record: Metallic in version 1, Displace in version 2.
        PutAt<float>(b, kRec + 288 + 6 * 40 + 28, 0.75f);
        // Refract lies 16 bytes before the id table, which holds 19 ids in version 1 and 20 in
        // version 2: 712 - 76 - 16 = 620 and 756 - 80 - 16 = 660.
        PutAt<float>(b, kRec + c.size - 4 * (c.version == 1 ? 19 : 20) - 16, 1.5f);  // Refract
        PutAt<int32_t>(b, kRec + c.ids + 4 * c.place, 4711);
        RecordMaterialPtr m(CreateMaterial());
        // A value other than 0 beforehand proves that reading an older record clears the shading
        // word rather than leaving it alone.
        m->SetShadingWord(5);
        uint32_t offset = 0;
        ASSERT_EQ(m->ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr) << c.version;
        EXPECT_EQ(offset, b.size());
        EXPECT_EQ(m->ChannelRecordId(uint32_t(c.channel)), 4711) << c.version << " place " << c.place;
        EXPECT_EQ(m->ValueChannel(c.version == 1 ? kMatMetallic : kMatDisplace).constantA, 0.75f);
        EXPECT_EQ(m->refract, 1.5f) << c.version;
        EXPECT_EQ(m->ShadingWord(), 0);
        EXPECT_EQ((m->Flags() & C3dMaterial::kOlderMapping) != 0, c.version == 1);
        m->DropLoadLink();
    }

    // The channel-number table of old timelines.
    const int32_t v1[20] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 0};
    // Version 2 lacks only number 3: from there on the new number is the old one plus 1, so 19
    // becomes 20.
    const int32_t v2[20] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (int32_t old = 0; old < 20; ++old) {
        EXPECT_EQ(ConvertOldChannelNumber(1, old), v1[old]) << old;
        EXPECT_EQ(ConvertOldChannelNumber(2, old), v2[old]) << old;
    }
    EXPECT_EQ(ConvertOldChannelNumber(2, 25), 0);
}

TEST_F(MaterialRecord, ShortOrOddRecordsAreRefusedOrReset)
{
    RecordMaterialPtr m = FilledMaterial();
    const std::vector<uint8_t> good = WriteWithIds(*m);
    struct Case {
        int32_t version;
        size_t keep;
    };
    // Three of the cases are one byte short of the body their version needs: 1024, 712 and 756.
    // The other two end inside the version number or right before it, so the reader must check the
    // length before it looks at the version.
    const Case cases[] = {{3, kRec + 1023}, {3, kRec + 2}, {1, kRec + 711}, {2, kRec + 755}, {3, kRec}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b(good.begin(), good.begin() + c.keep);
        // PutAt does not check its range, and two of the cases have no room for a version.
        if (b.size() >= kRec + 4)
            PutAt<int32_t>(b, kRec, c.version);
        RecordMaterialPtr read(CreateMaterial());
        uint32_t offset = 0;
        EXPECT_EQ(read->ReadRecord(b.data(), uint32_t(b.size()), offset), kErrDamagedData) << c.keep;
        // A refused record must not leave a half-filled link behind.
        EXPECT_EQ(read->LoadLink(), nullptr);
    }

    // Without a volume flag the density channel and the hypertexture values are reset.
    std::vector<uint8_t> plain = good;
    PutAt<uint32_t>(plain, kRec + 4, 0x38010000u);
    // FilledMaterial sets only constant B of this channel, so constant A is given a value here to
    // make its reset visible.
    PutAt<float>(plain, kRec + 608 + 28, 0.6f);
    RecordMaterialPtr read(CreateMaterial());
    uint32_t offset = 0;
    ASSERT_EQ(read->ReadRecord(plain.data(), uint32_t(plain.size()), offset), kNoErr);
    EXPECT_EQ(read->ValueChannel(kMatHTDensity).constantA, 0.0f);
    EXPECT_EQ(read->htEdge, 0.0f);
    EXPECT_EQ(read->htSharp, 1.0f);
    EXPECT_EQ(read->htQuality, 0.75f);
    read->DropLoadLink();
}

TEST_F(MaterialRecord, ResourcesRegisterEachTextureOnceAndNameTheTimelines)
{
    CTinyTextureOps ops;
    CFakeStore store;
    RecordMaterialPtr m(CreateMaterial());
    m->SetResourceId(3);
    CTinyTexture* shared = HeldTexture(1);
    m->SetChannelTexture(kMatDiffuseC, 0, shared->Handle());
    m->SetChannelTexture(kMatReflect, 0, shared->Handle());
    // Without animation every id is 0.
    ASSERT_EQ(m->AddResEntries(store), kNoErr);
    EXPECT_EQ(m->LoadLink(), nullptr);
    ASSERT_EQ(store.entries.count({"CTinyTexture", shared->ResourceId()}), 1u);
    const std::vector<uint8_t>& record = store.entries.at({"C3dBaseMaterial", 3});
    ASSERT_EQ(record.size(), 1288u);
    for (int32_t c = 0; c < 22; ++c)
        EXPECT_EQ(At<int32_t>(record, kRec + 864 + 4 * c), 0);
    // The id in the first {type, id} pair of DiffuseC. The next check does the same for Reflect,
    // the fifth value record at 288 + 4 x 40 = 448. Both channels must name the one entry of the
    // shared texture.
    EXPECT_EQ(At<int32_t>(record, kRec + 8 + 4), shared->ResourceId());
    EXPECT_EQ(At<int32_t>(record, kRec + 288 + 4 * 40 + 4), shared->ResourceId());

    C3dMaterialLink link;
    ASSERT_EQ(RegisterChannelTextures(link, m->ChannelTextures(kMatDiffuseC), false), kNoErr);
    ASSERT_EQ(RegisterChannelTextures(link, m->ChannelTextures(kMatReflect), false), kNoErr);
    // Two channels hold the same texture, yet the link lists it once, so it is stored once.
    EXPECT_EQ(link.textures.Used(), 1u);

    // Keys of the anisotropy colour: an entry type cut to 15 characters.
    {
        // The host is needed only while keys are set. The keys belong to the material and are
        // still there for AddResEntries after the block.
        CTestCompanionHost host(true);
        uint8_t changed = 0;
        double t = 1.0;
        ASSERT_EQ(m->SetKeyAtTime(&t, &changed, kMatAnisotropicC), kNoErr);
        t = 2.0;
        ASSERT_EQ(m->SetKeyAtTime(&t, &changed, kMatRefract), kNoErr);
    }
    CFakeStore animated;
    ASSERT_EQ(m->AddResEntries(animated), kNoErr);
    const int32_t id = m->ChannelRecordId(kMatAnisotropicC);
    ASSERT_NE(id, 0);
    const auto entry = animated.entries.find({"Mat_eAnisotropi", id});
    ASSERT_NE(entry, animated.entries.end());
    // The first key starts at 148. A colour key is a 44-byte key header followed by a 56-byte
    // colour component, the same size as a colour record of the material.
    EXPECT_EQ(entry->second.size(), 148u + 100u) << "one colour key";
    EXPECT_EQ(At<double>(entry->second, 148), 1.0);
    EXPECT_EQ(animated.entries.count({"Mat_eRefract", m->ChannelRecordId(kMatRefract)}), 1u);
    EXPECT_EQ(At<int32_t>(animated.entries.at({"C3dBaseMaterial", 3}), kRec + 864 + 4 * kMatAnisotropicC), id);

    ASSERT_EQ(animated.entries.count({"CTinyTexture", shared->ResourceId()}), 1u);
    // Removing the material also takes out the entry of the texture it uses, not just its own
    // record.
    ASSERT_EQ(m->RemoveResEntries(animated, 3), kNoErr);
    EXPECT_EQ(animated.entries.count({"C3dBaseMaterial", 3}), 0u);
    EXPECT_EQ(animated.entries.count({"CTinyTexture", shared->ResourceId()}), 0u);
    m.reset();
    Drop(shared);
}

TEST_F(MaterialRecord, StoredKeysAndTheirSwap)
{
    CTinyTextureOps ops;
    CTinyTexture* t = HeldTexture(1, FourCC("pctx"));
    t->SetResourceId(31);
    w3dCKeyframeT<CValueComponent> key;
    key.time = 2.5;
    key.flags = 1;
    // Component C is the third pair, so its type is expected at 44 + 2 x 8 = 60 and its id at 64.
    key.value.components[2] = t->Handle();
    key.value.blendMode = 4;
    key.value.constantC = 0.25f;
    std::vector<uint8_t> b(kStoredValueKeySize, 0xAA);
    StoreValueKey(b.data(), key);
    EXPECT_EQ(At<double>(b, 0), 2.5);
    EXPECT_EQ(At<int32_t>(b, 8), 1);
    for (size_t i = 12; i < 44; ++i)
        ASSERT_EQ(b[i], 0);
    EXPECT_EQ(At<uint32_t>(b, 44 + 16), FourCC("pctx"));
    EXPECT_EQ(At<int32_t>(b, 44 + 20), 31);
    EXPECT_EQ(At<int32_t>(b, 44 + 24), 4);
    EXPECT_EQ(At<float>(b, 44 + 36), 0.25f);

    std::vector<uint8_t> s = b;
    SwapKeyHeader(s.data());
    SwapValueComponent(s.data() + 44);
    SwapKeyHeader(s.data());
    SwapValueComponent(s.data() + 44);
    EXPECT_EQ(s, b) << "swapping twice restores";
    // Swapping twice would also pass if the swap did nothing, so a single swap is checked as well:
    // the time turns as one 8-byte unit and the flags as a separate 4-byte one.
    SwapKeyHeader(s.data());
    EXPECT_EQ(s[7], b[0]);
    EXPECT_EQ(s[11], b[8]);
    Drop(t);
}

TEST_F(MaterialRecord, ResetValuesFlagsAndBlendReplacement)
{
    CTinyTextureOps ops;
    RecordMaterialPtr m = FilledMaterial();
    CTinyTexture* a = HeldTexture(1);
    CTinyTexture* b = HeldTexture(2);
    m->SetChannelTexture(kMatTransC, 0, a->Handle());
    m->ResetValues();
    // The remaining reference is the one the test holds.
    EXPECT_EQ(a->ReferenceCount(), 1) << "the channel let go";
    EXPECT_EQ(m->Flags(), 0x38010000u);
    EXPECT_EQ(m->ShadingWord(), 0);
    EXPECT_EQ(m->ColorChannel(kMatDiffuseC).constantA.r, 0.499f);
    EXPECT_EQ(m->ColorChannel(kMatSpecExp).constantA.g, 0.8f);
    EXPECT_EQ(m->ColorChannel(kMatSpecExp).constantB.b, 0.6f) << "constants B stay";
    EXPECT_EQ(m->refract, 1.0f);
    EXPECT_EQ(m->htSharp, 1.0f);
    EXPECT_EQ(m->htQuality, 0.75f);
    EXPECT_EQ(m->fresnel[0], 0.8);

    // SetFlag takes a mask and leaves the other bits alone: 0x38010000 with 0x40000000 set is
    // 0x78010000, and clearing 0x30000000 from that gives 0x48010000.
    m->SetFlag(0x40000000, true);
    EXPECT_EQ(m->Flags(), 0x78010000u);
    m->SetFlag(0x30000000, false);
    EXPECT_EQ(m->Flags(), 0x48010000u);

    // Mode 2 takes the texture in B; mode 4 in B and C; other modes and A never.
    m->SetChannelTexture(kMatDiffuseC, 0, a->Handle());
    m->SetChannelMode(kMatDiffuseC, 2);
    m->SetChannelTexture(kMatReflect, 0, a->Handle());
    m->SetChannelMode(kMatReflect, 4);
    m->SetChannelTexture(kMatBump, 0, a->Handle());
    m->SetChannelMode(kMatBump, 6);
    m->ReplaceBlendComponent(b->Handle(), 1);
    m->ReplaceBlendComponent(b->Handle(), 2);
    m->ReplaceBlendComponent(b->Handle(), 0);
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[1], b->Handle());
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[2], nullptr);
    EXPECT_EQ(m->ChannelTextures(kMatReflect)[2], b->Handle());
    EXPECT_EQ(m->ChannelTextures(kMatBump)[1], nullptr);
    EXPECT_EQ(m->ChannelTextures(kMatDiffuseC)[0], a->Handle());
    // One reference held by the test, one for B of DiffuseC, and two for B and C of Reflect.
    EXPECT_EQ(b->ReferenceCount(), 4);
    m->ReplaceBlendComponent(b->Handle(), 1);
    EXPECT_EQ(b->ReferenceCount(), 4) << "storing the same texture again counts nothing";
    m.reset();
    Drop(a);
    Drop(b);
}

namespace {

// The texture operations over the real texture classes for a scope.
class CRecordOpsScope {
public:
    // The initializer runs before the body, so saved_ points to the operations in force before the
    // base ones replace them.
    CRecordOpsScope() : saved_(&MaterialTextureOps()) { InstallBaseTextureOps(); }
    ~CRecordOpsScope() { SetMaterialTextureOps(saved_); }

private:
    // Not owned; the saved operations have to live at least as long as this scope.
    const CMaterialTextureOps* saved_;
};

} // namespace

// Stores a material, lets it go, and loads it three times from the same store: intact, with one
// texture entry missing, and with a damaged timeline. The order matters, because each change to
// the store stays in place for the loads after it.
TEST_F(MaterialRecord, LoadResolvesEachTextureOnceAndTheTexturesOfKeys)
{
    CRecordOpsScope ops;
    CFakeStore store;
    {
        RecordMaterialPtr m(CreateMaterial());
        m->SetResourceId(12);
        C3dTexture* shared = NewTexture();
        C3dTexture* keyed = NewTexture();
        ASSERT_TRUE(shared && keyed);
        keyed->mapping.mode = 5;  // tells the two apart
        m->SetChannelTexture(kMatBump, 0, shared);
        m->SetChannelTexture(kMatDisplace, 0, shared);
        m->SetChannelMode(kMatBump, 0x10000000);
        m->SetChannelMode(kMatDisplace, 0x10000000);
        {
            CTestCompanionHost host(true);
            uint8_t changed = 0;
            double t = 1.0;
            m->SetChannelTexture(kMatDiffuseC, 0, keyed);
            m->SetChannelMode(kMatDiffuseC, 0x10000000);
            m->ColorChannel(kMatDiffuseC).constantA.SetRGB(0.25f, 0.5f, 0.75f);
            // The key takes the live state of the channel, texture included, so the texture and
            // constants have to be set before this call.
            ASSERT_EQ(m->SetKeyAtTime(&t, &changed, kMatDiffuseC), kNoErr);
            t = 3.0;
            m->refract = 1.5f;
            ASSERT_EQ(m->SetKeyAtTime(&t, &changed, kMatRefract), kNoErr);
        }
        ASSERT_EQ(m->AddResEntries(store), kNoErr);
    }

    RecordMaterialPtr read(CreateMaterial());
    ASSERT_EQ(read->Load(store, 12), kNoErr);
    EXPECT_EQ(read->LoadLink(), nullptr);
    CBaseTexture* bump = read->ChannelTextures(kMatBump)[0];
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(read->ChannelTextures(kMatDisplace)[0], bump) << "one texture for both channels";
    // Just the two channels; loading keeps no reference of its own.
    EXPECT_EQ(bump->ReferenceCount(), 2);
    EXPECT_EQ(read->ChannelMode(kMatBump), 0x10000000);
    auto* diffuse = dynamic_cast<CColorComponentTimeline*>(read->Timelines().Timeline(kMatDiffuseC));
    ASSERT_NE(diffuse, nullptr);
    ASSERT_EQ(diffuse->KeyCount(), 1u);
    const CColorComponent& key = diffuse->KeyAt(0)->value;
    ASSERT_NE(key.components[0], nullptr);
    EXPECT_EQ(key.components[0]->mapping.mode, 5);
    EXPECT_EQ(key.components[0], read->ChannelTextures(kMatDiffuseC)[0]);
    EXPECT_EQ(key.constantA.g, 0.5f);
    EXPECT_EQ(key.components[0]->ReferenceCount(), 2) << "the live channel and the key";
    auto* refract = dynamic_cast<w3dCFloatTimeline*>(read->Timelines().Timeline(kMatRefract));
    ASSERT_NE(refract, nullptr);
    EXPECT_EQ(refract->KeyCount(), 1u);
    EXPECT_TRUE(read->IsTextured());

    // A texture whose entry is gone leaves its component empty and the channel constant.
    for (auto it = store.entries.begin(); it != store.entries.end();)
        it = it->first.first == "C3dTexture" && it->first.second == read->ChannelTextures(kMatBump)[0]->ResourceId()
                 ? store.entries.erase(it)
                 : std::next(it);
    RecordMaterialPtr partial(CreateMaterial());
    ASSERT_EQ(partial->Load(store, 12), kNoErr);
    EXPECT_EQ(partial->ChannelTextures(kMatBump)[0], nullptr);
    // The record still says 0x10000000, but Load falls back to mode 0 when the texture cannot be
    // found, so the channel does not ask for a texture it lacks.
    EXPECT_EQ(partial->ChannelMode(kMatBump), 0);
    EXPECT_NE(partial->ChannelTextures(kMatDiffuseC)[0], nullptr);

    // A damaged DiffuseC timeline is reported even though the Refract timeline after it reads;
    // a negative texture id names no texture.
    const auto diffuseEntry = std::find_if(store.entries.begin(), store.entries.end(),
                                           [](const auto& e) { return e.first.first == "Mat_eDiffuseC"; });
    ASSERT_NE(diffuseEntry, store.entries.end());
    // One missing byte is enough for the timeline to be rejected.
    diffuseEntry->second.resize(diffuseEntry->second.size() - 1);
    PutAt<int32_t>(store.entries.at({"C3dBaseMaterial", 12}), kRec + 8 + 4, -1);
    RecordMaterialPtr damaged(CreateMaterial());
    // The error must survive the successful read of a later timeline, and loading goes on after it
    // so that the Refract keys are still there.
    EXPECT_EQ(damaged->Load(store, 12), 2);
    EXPECT_EQ(damaged->ChannelTextures(kMatDiffuseC)[0], nullptr);
    ASSERT_NE(damaged->Timelines().Timeline(kMatRefract), nullptr);
    EXPECT_EQ(damaged->Timelines().Timeline(kMatRefract)->KeyCount(), 1u);
}
