/*
 * Pins down the byte layout of stored textures and checks that reading restores sound data and
 * refuses damaged data. FillTexture builds a texture with telling values, RecordOf turns it into
 * bytes, and the tests inspect or patch those bytes at fixed offsets before handing them to
 * ReadRecord. The TextureEntries tests work one level higher: KeyTexture adds timelines,
 * AddResEntries writes the texture record and its key records into a CFakeStore, and Load joins
 * them again through the ids held in the texture record. The swap helpers reverse stored numbers
 * in place to imitate a machine of the other byte order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/anim/StoredTimeline.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/TextureFilter.h"
#include "quarn/material/tests/MaterialTestTextures.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class TextureRecord : public GlobalPoolTest {};

// The part that starts here is a 4-byte version, the 1080-byte description and, at 1084, the id of
// the description's key record. That makes 1088 bytes, so a whole record is 1588.
constexpr uint32_t kPartAt = 500;  // entity header 264 + texture base 236

template <class T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Copying avoids a misaligned read: the packed layout puts doubles at offsets such as 924,
    // which is not a multiple of 8. There is no bounds check, so the caller must keep at plus the
    // size of T within the vector.
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

template <class T>
void WriteAt(std::vector<uint8_t>& bytes, size_t at, T v)
{
    // T decides how many bytes are written, so callers name it where a literal could give another
    // width.
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

void FlipAt(std::vector<uint8_t>& bytes, size_t at, size_t width)
{
    std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + width));
}

// A texture with distinct values in the fields whose place and width matter.
void FillTexture(C3dTexture& t)
{
    // The defaults come first because they would otherwise overwrite the values set below.
    t.SetDefaults();
    t.mapping = {3, 0x21};
    t.scale.Set(1.5, 2.5, 3.5);
    t.offset.Set(-1, -2, -3);
    t.rotation.x = 0.1;
    t.rotation.w = 0.9;
    t.rotation.turns = 2.0f;
    STextureDescription& d = t.data;
    d.componentCount = 3;
    d.blendAB = 4;
    d.distortion = {7, 0.25f, 12.5f, 45.0f, {1.0f, 2.0f, 3.0f}};
    for (int i = 0; i < 3; ++i) {
        STextureComponent& c = d.components[i];
        c.outputKinds = kTextureOutputValue | kTextureOutputColour;
        // Codes 10, 11, 12 and angles 30.5, 31.5, 32.5 differ per component, so a wrong distance
        // between components in the file shows up as a neighbour's value.
        c.noise = {10 + i, 30.5f + float(i), 5.0f, {4.0f, 5.0f, 6.0f}};
        c.phase = {2, 0.5f, 1.0f, 2.0f, {0.5f, 0.25f, 0.125f}};
        c.colour.mode = 3;
        c.colour.colors[1] = CImVector(0x11223344u);
    }
    d.output.colour = CImVector(0x00A0B0C0u);
    d.output.value = 0.75;
    // Preparation comes last, since what it derives must match the fields as they finally stand.
    t.PrepareEvaluation(false);
}

std::vector<uint8_t> RecordOf(const C3dTexture& t)
{
    std::vector<uint8_t> bytes(t.PersistentSize());
    uint32_t offset = 0;
    // The buffer is exactly PersistentSize long and the offset must end at its end, so the
    // announced size and the written size are held to agree. EXPECT is used because ASSERT cannot
    // return from a function that has a result.
    EXPECT_EQ(t.WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), 0);
    EXPECT_EQ(offset, bytes.size());
    return bytes;
}

// Swaps the whole record of a procedural texture as a machine of the other order writes it.
void SwapTextureRecord(std::vector<uint8_t>& record)
{
    SwapTextureBaseRecord(record);
    FlipAt(record, kPartAt, 4);
    // The description starts after the 4-byte version word. Its numbers have mixed widths, so the
    // routine that knows the layout swaps it instead of single flips.
    SwapDescriptionFile(record.data() + kPartAt + 4);
    FlipAt(record, kPartAt + 1084, 4);
}

// Swaps a stored description timeline: header words, each key's time, mode and flag, the two
// unused words and the description.
void SwapDescriptionRecord(std::vector<uint8_t>& block)
{
    // The count must be read before the header is flipped. Afterwards a count of 2 would read as
    // 0x02000000 and the loop would run far past the block.
    const uint32_t n = ReadAt<uint32_t>(block, 8);
    for (uint32_t at = 0; at < 24; at += 4)
        FlipAt(block, at, 4);
    for (uint32_t i = 0; i < n; ++i) {
        // Keys follow the 148-byte header without gaps, so with 1132 bytes each they start at 148,
        // 1280 and so on. Within a key the description fills 48 to 1127 and one last word follows
        // at 1128.
        const size_t k = 148 + size_t(i) * kDescriptionKeyRecordSize;
        FlipAt(block, k, 8);
        FlipAt(block, k + 8, 4);
        FlipAt(block, k + 12, 4);
        FlipAt(block, k + 44, 4);
        SwapDescriptionFile(block.data() + k + 48);
        FlipAt(block, k + 1128, 4);
    }
}

TEST(TextureDescriptionFile, FieldPlacesVersionsAndRunTimeBytes)
{
    C3dTexture t;
    FillTexture(t);
    // Prepared routine words are run-time only: never written.
    t.data.components[1].noiseTransform.code = 0x7777;
    t.data.distortionTransform.code = 0x5555;
    std::vector<uint8_t> file(kDescriptionFileSize);
    // With a null second argument the description's own output is written, which is why 0x00A0B0C0
    // and 0.75 are expected at 896 and 924.
    DescriptionToFile(t.data, nullptr, file.data());
    EXPECT_EQ(ReadAt<int32_t>(file, 0), 3);
    EXPECT_EQ(ReadAt<int32_t>(file, 16), 7);
    EXPECT_EQ(ReadAt<float>(file, 28), 45.0f);
    for (int i = 0; i < 3; ++i) {
        // Components are 272 bytes apart and start at 80, so they lie at 80, 352 and 624, and the
        // output follows the last one at 896.
        const size_t c = 80 + 272 * size_t(i);
        EXPECT_EQ(ReadAt<int32_t>(file, c + 8), 10 + i);
        EXPECT_EQ(ReadAt<float>(file, c + 12), 30.5f + float(i));
        EXPECT_EQ(ReadAt<uint32_t>(file, c + 88), 0x11223344u);
        EXPECT_EQ(ReadAt<uint64_t>(file, c + 168), 0u);
        EXPECT_EQ(ReadAt<uint64_t>(file, c + 256), 0u);
    }
    EXPECT_EQ(ReadAt<uint32_t>(file, 896), 0x00A0B0C0u);
    EXPECT_EQ(ReadAt<double>(file, 924), 0.75);
    EXPECT_EQ(ReadAt<uint64_t>(file, 1004), 0u);

    // Another result replaces the description's own.
    STextureOutput other{CImVector(0x00010203u), 0, {1, 2, 3}, 0.5};
    DescriptionToFile(t.data, &other, file.data());
    EXPECT_EQ(ReadAt<uint32_t>(file, 896), 0x00010203u);
    // The vector's three doubles follow the 4-byte colour directly at 900, 908 and 916, so its
    // third value, 3.0, is found here and the single value comes next at 924.
    EXPECT_EQ(ReadAt<double>(file, 916), 3.0);
    EXPECT_EQ(ReadAt<double>(file, 924), 0.5);

    // Version 1 holds whole numbers where version 2 holds floats.
    std::vector<uint8_t> v1 = file;
    // Only the three words patched here become whole numbers. The rest keep their version 2 bits,
    // so no other float is compared after the version 1 read.
    WriteAt<int32_t>(v1, 80 + 12, 30);
    WriteAt<int32_t>(v1, 80 + 36, 3);   // phase amount
    WriteAt<int32_t>(v1, 20, 2);        // distortion amount
    C3dTexture::SData read;
    ASSERT_TRUE(DescriptionFromFile(v1.data(), 1, read));
    EXPECT_EQ(read.components[0].noise.angle1, 30.0f);
    EXPECT_EQ(read.components[0].phase.amount, 3.0f);
    EXPECT_EQ(read.distortion.amount, 2.0f);
    EXPECT_EQ(read.components[0].noise.code, 10) << "codes stay integers";
    EXPECT_EQ(read.components[0].colour.colors[1].Get(), 0x11223344u);

    // The description already holds values that are not defaults, so a refused version that still
    // wrote some fields would break the comparison.
    C3dTexture::SData untouched = read;
    EXPECT_FALSE(DescriptionFromFile(file.data(), 3, read));
    EXPECT_TRUE(read == untouched);

    // The swap reverses numbers but leaves the two words that are derived again.
    WriteAt<uint32_t>(file, 1052, 0x01020304u);
    std::vector<uint8_t> swapped = file;
    SwapDescriptionFile(swapped.data());
    EXPECT_EQ(ReadAt<uint32_t>(swapped, 0), ByteFlip_(uint32_t(3)));
    EXPECT_EQ(ReadAt<uint32_t>(swapped, 1052), 0x01020304u);
    EXPECT_EQ(ReadAt<uint64_t>(swapped, 924), __builtin_bswap64(ReadAt<uint64_t>(file, 924)));
    // A second swap must give back the starting bytes. This also catches a field that is flipped
    // with overlapping or uneven widths.
    SwapDescriptionFile(swapped.data());
    EXPECT_EQ(swapped, file);
}

TEST_F(TextureRecord, RecordRoundTripsInEitherByteOrder)
{
    C3dTexture source;
    FillTexture(source);
    source.descriptionRecordId = 77;
    // With several render threads the result is the first thread's.
    source.OutputMT(0).value = 0.75;
    std::vector<uint8_t> bytes = RecordOf(source);
    // The base part's places, then the description part.
    EXPECT_EQ(ReadAt<int32_t>(bytes, 264 + 4), 3);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 264 + 8), 0x21);
    EXPECT_EQ(ReadAt<double>(bytes, 264 + 12), 1.5);
    EXPECT_EQ(ReadAt<double>(bytes, 264 + 36), -1.0);
    EXPECT_EQ(ReadAt<double>(bytes, 264 + 60), 0.1);
    // The turns do not lie beside the rotation's four doubles, which end at 92. Four key record
    // ids take 92 to 107, and the turns follow them.
    EXPECT_EQ(ReadAt<float>(bytes, 264 + 108), 2.0f);
    EXPECT_EQ(ReadAt<int32_t>(bytes, kPartAt), 2);
    EXPECT_EQ(ReadAt<int32_t>(bytes, kPartAt + 4 + 80 + 8), 10);
    EXPECT_EQ(ReadAt<int32_t>(bytes, kPartAt + 4 + 352 + 8), 11);
    EXPECT_EQ(ReadAt<int32_t>(bytes, kPartAt + 4 + 624 + 8), 12);
    EXPECT_EQ(ReadAt<int32_t>(bytes, kPartAt + 1084), 77);

    std::vector<uint8_t> foreign = bytes;
    SwapTextureRecord(foreign);
    // ReadRecord is given no hint of the byte order. It has to tell the two forms apart from the
    // bytes themselves, and both must give the same texture.
    for (const std::vector<uint8_t>* record : {&bytes, &foreign}) {
        C3dTexture read;
        read.SetDefaults();
        uint32_t offset = 0;
        ASSERT_EQ(read.ReadRecord(record->data(), uint32_t(record->size()), offset), 0);
        EXPECT_EQ(offset, record->size());
        EXPECT_TRUE(read.IsEqual(&source));
        EXPECT_EQ(read.data.output.value, 0.75);
        EXPECT_EQ(read.dataWord, 2u);
        ASSERT_NE(read.textureLink, nullptr);
        // Reading the record alone only notes the id 77 here. The keys themselves come in through
        // Load, which leaves textureLink null when it is done.
        EXPECT_EQ(read.textureLink->descriptionTimelineId, 77);
        EXPECT_EQ(read.Prepared().inputs.components[0].noise.matrix[0][0],
                  source.Prepared().inputs.components[0].noise.matrix[0][0]);
    }
}

// Damaged parts fail with the record's error, never read past the block, and leave the
// description as it was.
TEST_F(TextureRecord, DamagedPartsFail)
{
    C3dTexture source;
    FillTexture(source);
    const std::vector<uint8_t> good = RecordOf(source);
    struct Case {
        const char* what;
        int32_t version;
        uint32_t size;
        // Code 2 stands for a version that cannot be read, code 8 for a block that ends too soon.
        // At 500 bytes the base is complete but the version word is absent; at 499 the base itself
        // is cut.
        int32_t result;
    } cases[] = {
        {"version 0", 0, 1588, 2},
        {"version 3", 3, 1588, 2},
        {"negative version", -1, 1588, 2},
        {"part cut short", 2, 1587, 8},
        {"no part", 2, 500, 8},
        {"base cut short", 2, 499, 8},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // The version is patched while the block still has its full length, because after the
        // resize to 499 or 500 bytes this write would fall outside the vector.
        WriteAt<int32_t>(bytes, kPartAt, c.version);
        bytes.resize(c.size);
        // Giving up the spare capacity makes a read past the block leave the allocation, where a
        // memory checker can notice it.
        bytes.shrink_to_fit();
        C3dTexture read;
        read.SetDefaults();
        const C3dTexture::SData before = read.data;
        uint32_t offset = 0;
        EXPECT_EQ(read.ReadRecord(bytes.data(), uint32_t(bytes.size()), offset), c.result) << c.what;
        EXPECT_TRUE(read.data == before) << c.what;
        EXPECT_EQ(read.textureLink, nullptr) << c.what;
        read.DropLoadLink();
    }
}

// A stored step count is a loop bound of the stepped filter: any 32-bit count read from a file
// is cut to the most the editor makes, so one filtered value never walks billions of steps.
TEST_F(TextureRecord, HostileFilterStepCountsAreCutToTheEditorsLargest)
{
    for (const int32_t hostile : {INT32_MAX, kMostFilterSteps + 1, INT32_MIN}) {
        SCOPED_TRACE(hostile);
        C3dTexture source;
        FillTexture(source);
        source.data.outputFilter = {1, hostile, 1.0f, 0.0f};
        for (STextureComponent& c : source.data.components)
            c.filter = {1, hostile, 1.0f, 0.0f};
        const std::vector<uint8_t> bytes = RecordOf(source);
        // The step count is the second word of the output filter, which therefore begins at 44
        // within the description. Writing does not cut the count; only reading does.
        ASSERT_EQ(ReadAt<int32_t>(bytes, kPartAt + 4 + 48), hostile) << "written as it stands";
        C3dTexture read;
        read.SetDefaults();
        uint32_t offset = 0;
        ASSERT_EQ(read.ReadRecord(bytes.data(), uint32_t(bytes.size()), offset), 0);
        // The cut works from above only: kMostFilterSteps + 1 becomes kMostFilterSteps, while
        // INT32_MIN comes back unchanged.
        const int32_t expected = std::min(hostile, kMostFilterSteps);
        EXPECT_EQ(read.data.outputFilter.steps, expected);
        for (const STextureComponent& c : read.data.components)
            EXPECT_EQ(c.filter.steps, expected);
        // A value above every step walks them all: at most the editor's largest count.
        EXPECT_EQ(FilterValue(STextureContext{}, read.data.outputFilter, 2.0), 1.0);
        read.DropLoadLink();
    }
    // Counts the editor makes read as they stand.
    C3dTexture source;
    FillTexture(source);
    source.data.outputFilter = {1, 8, 1.0f, 0.0f};
    const std::vector<uint8_t> bytes = RecordOf(source);
    C3dTexture read;
    uint32_t offset = 0;
    ASSERT_EQ(read.ReadRecord(bytes.data(), uint32_t(bytes.size()), offset), 0);
    EXPECT_EQ(read.data.outputFilter.steps, 8);
    // With 8 steps the value 0.3 lies between 2/8 and 3/8, and the filter takes it up to the
    // higher one, 0.375.
    EXPECT_EQ(FilterValue(STextureContext{}, read.data.outputFilter, 0.3), 3.0 / 8.0);
    read.DropLoadLink();
}

class TextureEntries : public GlobalPoolTest {
protected:
    // A texture with keyed mapping, scale, rotation (one key at t = 5) and description; the
    // offset has no keys.
    void KeyTexture(C3dTexture& t)
    {
        FillTexture(t);
        t.SetResourceId(31);
        uint8_t changed = 0;
        const double t0 = 0.0, t2 = 2.0, t5 = 5.0;
        t.mapping = {4, 1};
        ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 0), 0);
        t.mapping = {6, 0x20};
        ASSERT_EQ(t.SetKeyAtTime(&t2, &changed, 0), 0);
        t.scale.Set(1, 1, 1);
        ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 1), 0);
        t.scale.Set(4, 4, 4);
        ASSERT_EQ(t.SetKeyAtTime(&t2, &changed, 1), 0);
        // The only rotation key is stored with z 0.5 and the field is then moved to 0.25, so a
        // test can tell whether a loaded value came from the key or from the record.
        t.rotation.z = 0.5;
        ASSERT_EQ(t.SetKeyAtTime(&t5, &changed, 3), 0);
        t.rotation.z = 0.25;  // the record's value
        t.data.components[0].noise.angle1 = 1.0f;
        ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 4), 0);
        t.data.components[0].noise.angle1 = 90.0f;
        ASSERT_EQ(t.SetKeyAtTime(&t2, &changed, 4), 0);
        ASSERT_EQ(t.Timelines().Timeline(2), nullptr);
    }

    static const std::vector<uint8_t>* Entry(const CFakeStore& store, const char* type, int32_t id)
    {
        // Looking up with find leaves the store unchanged, whereas the index operator would add an
        // empty entry and spoil the count of entries. The result points into the store and must
        // not outlive the entry.
        auto it = store.entries.find({type, id});
        return it == store.entries.end() ? nullptr : &it->second;
    }
};

TEST_F(TextureEntries, SaveAndLoadEveryChannel)
{
    C3dTexture source;
    KeyTexture(source);
    CFakeStore store;
    ASSERT_EQ(source.AddResEntries(store), 0);
    const std::vector<uint8_t>* record = Entry(store, "C3dTexture", 31);
    ASSERT_NE(record, nullptr);
    // The record names each written key record; the unkeyed offset names none.
    const int32_t ids[4] = {ReadAt<int32_t>(*record, 264 + 92), ReadAt<int32_t>(*record, 264 + 96),
                            ReadAt<int32_t>(*record, 264 + 100), ReadAt<int32_t>(*record, 264 + 104)};
    const int32_t descriptionId = ReadAt<int32_t>(*record, kPartAt + 1084);
    EXPECT_NE(ids[0], 0);
    EXPECT_NE(ids[1], 0);
    EXPECT_EQ(ids[2], 0);
    EXPECT_NE(ids[3], 0);
    EXPECT_NE(descriptionId, 0) << "a texture never saved still names its description record";
    const struct {
        const char* type;
        int32_t id;
        // A key is a 44-byte head plus its value: 8 bytes for a mapping, 24 for a vector, 36 for a
        // rotation with its turns. The description key differs, with 48 bytes before and 4 after
        // its 1080.
        uint32_t keySize;
        uint32_t keys;
    } expected[] = {{"Btx_eMapping", ids[0], 52, 2},
                    {"Btx_eTrnScale", ids[1], 68, 2},
                    {"Btx_eTrnRot", ids[3], 80, 1},
                    {"3dTxt_TxtData", descriptionId, 1132, 2}};
    for (const auto& e : expected) {
        const std::vector<uint8_t>* entry = Entry(store, e.type, e.id);
        ASSERT_NE(entry, nullptr) << e.type;
        // Two mapping keys, for example, need 148 + 2 * 52 = 252 bytes.
        EXPECT_EQ(entry->size(), 148u + e.keys * e.keySize) << e.type;
    }
    EXPECT_EQ(store.entries.size(), 5u) << "no entry for the offset";
    const std::vector<uint8_t>& descriptions = *Entry(store, "3dTxt_TxtData", descriptionId);
    // This adds up the header, the whole first key, the second key's 48 leading bytes, the start
    // of component 0 and the place of its first noise angle, which gives 1420.
    EXPECT_EQ(ReadAt<float>(descriptions, 148 + 1132 + 48 + 80 + 12), 90.0f);

    C3dTexture read;
    read.SetDefaults();
    ASSERT_EQ(read.Load(store, 31), 0);
    EXPECT_EQ(read.textureLink, nullptr);
    EXPECT_EQ(read.loadLink, nullptr);
    EXPECT_EQ(read.Timelines().Timeline(2), nullptr) << "no timeline for a channel without keys";
    auto* mapping = dynamic_cast<w3dCTextureMappingTimeline*>(read.Timelines().Timeline(0));
    ASSERT_NE(mapping, nullptr);
    ASSERT_EQ(mapping->KeyCount(), 2u);
    EXPECT_EQ(mapping->KeyAt(1)->value.mode, 6);
    EXPECT_EQ(mapping->KeyAt(1)->value.flags, 0x20);
    auto* scale = dynamic_cast<w3dCVectorLTimeline*>(read.Timelines().Timeline(1));
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(scale->KeyCount(), 2u);
    EXPECT_EQ(scale->KeyAt(1)->value.x, 4.0);
    EXPECT_EQ(scale->KeyAt(1)->time, 2.0);
    // The single rotation key comes back at 0 with the record's rotation.
    auto* rotation = dynamic_cast<w3dCQuaternionTimeline*>(read.Timelines().Timeline(3));
    ASSERT_NE(rotation, nullptr);
    ASSERT_EQ(rotation->KeyCount(), 1u);
    // The key was set at 5 with z 0.5, but a lone key takes its time and value from neither: it
    // becomes a constant equal to the record's own rotation.
    EXPECT_EQ(rotation->KeyAt(0)->time, 0.0);
    EXPECT_EQ(rotation->KeyAt(0)->value.z, 0.25);
    EXPECT_EQ(rotation->KeyAt(0)->value.turns, 2.0f);
    auto* description = dynamic_cast<w3dCTextureDataTimeline*>(read.Timelines().Timeline(4));
    ASSERT_NE(description, nullptr);
    ASSERT_EQ(description->KeyCount(), 2u);
    EXPECT_EQ(description->KeyAt(0)->value.components[0].noise.angle1, 1.0f);
    EXPECT_EQ(description->KeyAt(1)->value.components[0].noise.angle1, 90.0f);
    EXPECT_EQ(description->KeyAt(1)->value.components[2].noise.code, 12);
    EXPECT_EQ(read.descriptionTimelineId, descriptionId);

    // A second save starts its description search at the remembered identity and skips it.
    ASSERT_EQ(read.AddResEntries(store), 0);
    // The store still holds the first description record, so its id is taken and the search
    // settles on the next one.
    EXPECT_EQ(read.descriptionRecordId, descriptionId + 1);
}

TEST_F(TextureEntries, ForeignAndVersionOneKeyRecords)
{
    C3dTexture source;
    KeyTexture(source);
    CFakeStore store;
    ASSERT_EQ(source.AddResEntries(store), 0);
    const int32_t descriptionId = source.descriptionRecordId;
    // Both names refer to entries inside the store, so each edit below changes what the next Load
    // reads.
    std::vector<uint8_t>& record = store.entries[{"C3dTexture", 31}];
    std::vector<uint8_t>& keys = store.entries[{"3dTxt_TxtData", descriptionId}];

    // The description keys from a machine of the other order.
    std::vector<uint8_t> native = keys;
    SwapDescriptionRecord(keys);
    {
        C3dTexture read;
        read.SetDefaults();
        ASSERT_EQ(read.Load(store, 31), 0);
        auto* t = dynamic_cast<w3dCTextureDataTimeline*>(read.Timelines().Timeline(4));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->KeyCount(), 2u);
        EXPECT_EQ(t->KeyAt(1)->time, 2.0);
        EXPECT_EQ(t->KeyAt(1)->value.components[0].noise.angle1, 90.0f);
    }
    // A version-1 record reads its keys as version 1: whole-number angles.
    keys = native;
    // The description version stands in the texture record and governs its key records too.
    // Changing this one word therefore makes Load read the angles in the keys as integers, here 30
    // and 31.
    WriteAt<int32_t>(record, kPartAt, 1);
    for (uint32_t i = 0; i < 2; ++i)
        WriteAt<int32_t>(keys, 148 + 1132 * i + 48 + 80 + 12, 30 + int32_t(i));
    C3dTexture read;
    read.SetDefaults();
    ASSERT_EQ(read.Load(store, 31), 0);
    EXPECT_EQ(read.dataWord, 1u);
    auto* t = dynamic_cast<w3dCTextureDataTimeline*>(read.Timelines().Timeline(4));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->KeyCount(), 2u);
    EXPECT_EQ(t->KeyAt(0)->value.components[0].noise.angle1, 30.0f);
    EXPECT_EQ(t->KeyAt(1)->value.components[0].noise.angle1, 31.0f);
}

TEST_F(TextureEntries, OlderRotationKeysAndSkippedKeys)
{
    C3dTexture source;
    KeyTexture(source);
    CFakeStore store;
    ASSERT_EQ(source.AddResEntries(store), 0);
    const int32_t rotationId = source.timelineIds[3];
    const int32_t scaleId = source.timelineIds[1];
    // Two older 76-byte rotation keys.
    std::vector<uint8_t> old(148 + 2 * 76, 0);
    WriteAt<int32_t>(old, 0, 1);
    WriteAt<int32_t>(old, 4, 1);
    WriteAt<int32_t>(old, 8, 2);
    for (uint32_t i = 0; i < 2; ++i) {
        WriteAt<double>(old, 148 + 76 * i, double(i));
        WriteAt<double>(old, 148 + 76 * i + 44 + 24, 0.5 + i);  // w
    }
    store.entries[{"Btx_eTrnRot", rotationId}] = old;
    // A scale key whose word at 12 is set is left out.
    WriteAt<int32_t>(store.entries[{"Btx_eTrnScale", scaleId}], 148 + 12, 1);

    C3dTexture read;
    read.SetDefaults();
    ASSERT_EQ(read.Load(store, 31), 0);
    auto* rotation = dynamic_cast<w3dCQuaternionTimeline*>(read.Timelines().Timeline(3));
    ASSERT_NE(rotation, nullptr);
    ASSERT_EQ(rotation->KeyCount(), 2u);
    EXPECT_EQ(rotation->KeyAt(1)->value.w, 1.5);
    auto* scale = dynamic_cast<w3dCVectorLTimeline*>(read.Timelines().Timeline(1));
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(scale->KeyCount(), 1u);
    // The remaining single key is the record's scale at 0.
    EXPECT_EQ(scale->KeyAt(0)->time, 0.0);
    // The record's scale is 4, the same as the remaining key's, so it is the time of 0 rather than
    // 2 that shows the lone-key rule at work.
    EXPECT_EQ(scale->KeyAt(0)->value.x, read.scale.x);
}

// Damaged key records: each fails the load with its code and never reads past the entry.
TEST_F(TextureEntries, DamagedKeyRecordsFailTheLoad)
{
    C3dTexture source;
    KeyTexture(source);
    CFakeStore pristine;
    ASSERT_EQ(source.AddResEntries(pristine), 0);
    const int32_t descriptionId = source.descriptionRecordId;
    const int32_t mappingId = source.timelineIds[0];
    using Edit = void (*)(std::vector<uint8_t>&);
    const struct {
        const char* what;
        bool mapping;  // else the description record
        Edit edit;
        // A key record that is present but malformed gives 2; one that the texture record names
        // but the store lacks gives 6. In the overflow case 0x40000000 times 1132 is exactly 0 in
        // 32 bits, so a size computed that way would seem to fit.
        int32_t result;
    } cases[] = {
        {"version 2", true, [](std::vector<uint8_t>& b) { WriteAt<int32_t>(b, 0, 2); }, 2},
        {"one byte short", true, [](std::vector<uint8_t>& b) { b.pop_back(); }, 2},
        {"one byte long", false, [](std::vector<uint8_t>& b) { b.push_back(0); }, 2},
        {"count past the end", false, [](std::vector<uint8_t>& b) { WriteAt<int32_t>(b, 8, 3); }, 2},
        // 0x40000000 keys of 1132 bytes overflow 32 bits to a small product.
        {"count that overflows", false, [](std::vector<uint8_t>& b) { WriteAt<uint32_t>(b, 8, 0x40000000u); }, 2},
        {"negative count", true, [](std::vector<uint8_t>& b) { WriteAt<int32_t>(b, 8, -1); }, 2},
        {"ease size past the end", true, [](std::vector<uint8_t>& b) { WriteAt<uint32_t>(b, 16, 0xFFFFFF00u); }, 2},
        {"header only", false, [](std::vector<uint8_t>& b) { b.resize(100); }, 2},
        {"empty", true, [](std::vector<uint8_t>& b) { b.clear(); }, 2},
        {"missing", false, nullptr, 6},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so no damage carries over to the next one.
        CFakeStore store = pristine;
        const std::pair<std::string, int32_t> key =
            c.mapping ? std::make_pair(std::string("Btx_eMapping"), mappingId)
                      : std::make_pair(std::string("3dTxt_TxtData"), descriptionId);
        if (c.edit) {
            std::vector<uint8_t>& b = store.entries[key];
            c.edit(b);
            b.shrink_to_fit();
        } else {
            store.entries.erase(key);
        }
        C3dTexture read;
        read.SetDefaults();
        EXPECT_EQ(read.Load(store, 31), c.result) << c.what;
        // A failed load must clear both links just as a successful one does.
        EXPECT_EQ(read.textureLink, nullptr) << c.what;
        EXPECT_EQ(read.loadLink, nullptr) << c.what;
    }
    // A texture record of a description version it cannot read fails the load.
    CFakeStore store = pristine;
    // The key records are intact here, so the result of 2 comes from the texture record's own
    // version check.
    WriteAt<int32_t>(store.entries[{"C3dTexture", 31}], kPartAt, 5);
    C3dTexture read;
    read.SetDefaults();
    EXPECT_EQ(read.Load(store, 31), 2);
}

}  // namespace
