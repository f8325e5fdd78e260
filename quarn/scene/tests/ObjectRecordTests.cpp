/*
 * Checks the binary record of a scene object and the store entries saved along with it. For the
 * record, Fill sets the fields, Written produces the block, and the tests peek and poke at offsets
 * counted from kBase before ReadRecord takes the block in native, swapped, older or broken form.
 * For the store, Animate keys the channels, AddResEntries writes channels, material and object,
 * and Load finds them again through the ids kept in the load link. The material creator is static
 * state shared by the tests, so the fixture resets it.
 */
#include "quarn/scene/ObjectRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

constexpr uint32_t kBase = C3dBase::kHeaderSize;  // where the object's record starts

// Copies the bytes because a field need not be aligned for its type. The caller keeps at +
// sizeof(T) within the block.
template <class T>
T Peek(const std::vector<uint8_t>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
// The type decides how many bytes are overwritten, so calls name it where the value alone would
// leave the width in doubt.
template <class T>
void ObjectRecordPoke(std::vector<uint8_t>& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

std::vector<uint8_t> Written(const C3dObject& o)
{
    // The filler is not zero, so bytes that WriteRecord fails to set stay visible to the checks
    // for zero padding.
    std::vector<uint8_t> b(o.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(o.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1288u);
    return b;
}

// The block as a writer of the other byte order would have stored it.
std::vector<uint8_t> Foreign(std::vector<uint8_t> b)
{
    // The two header words are swapped here and the record by its own function; other header bytes
    // stay as they are. The block is passed by value, so the caller's copy remains native.
    for (size_t at : {size_t(0), size_t(4)})
        ObjectRecordPoke(b, at, ByteFlip_(Peek<uint32_t>(b, at)));
    ByteSwapObjectRecord2(b.data() + kBase);
    return b;
}

// An object with every stored field away from its constructed value.
void Fill(CTestObject& o)
{
    o.SetName("Stone");
    STransformComponents& c = o.GetTransform().mainComponents;
    c.Position.position.Set(1.0, 2.0, -3.0);
    c.Scale.Set(2.0, 2.0, 0.5);
    c.Rotation.Set(0.0, 0.0, 1.0, 0.3);
    o.RebuildTransformMatrix();
    // Written straight into the matrix, not into the origin components. A reader that reports 4 in
    // those components must therefore have derived it from the stored matrix.
    o.GetTransform().originMatrix.m[3][1] = 4.0;
    C3dObject::SetObjectFlags(0x100, &o, true);
    C3dObject::SetAttributeFlag(0x8, &o, true);
    // The tolerance is written just when this state bit is set, so the bit is needed for offset
    // 776 to hold a value.
    C3dObject::SetStateFlags(C3dObject::kStoresTolerance | 0x10, &o, true);
    o.SetFamily(3);
    // 0.625 is 5/8 and exact in a float, so the tests can compare it with plain equality.
    o.SetPathParameter(0.625f);
    (void)o.SetLinkText("link");
    (void)o.SetExtraText("extra");
}

// Compares exactly, since stored doubles are copied and not recomputed.
void ExpectSameMatrix(const C34Matrix& a, const C34Matrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.m[r][c], b.m[r][c]) << r << "," << c;
}

class ObjectRecordTest : public PooledTest {
protected:
    // The creator is static and would otherwise outlive its test; the load that expects to fail
    // for want of one depends on finding it null.
    ~ObjectRecordTest() override { C3dObject::sMaterialCreator = nullptr; }
};

} // namespace

TEST_F(ObjectRecordTest, FieldsLieAtTheirOffsets)
{
    CTestObject o;
    Fill(o);
    auto* material = new CTestMaterial;
    material->SetResourceId(77);
    o.SetMaterial(material);
    const std::vector<uint8_t> b = Written(o);
    const struct {
        uint32_t at;
        uint32_t value;
    } words[] = {
        {0, 2},
        {4, o.Flags()},
        {8, 0x8},
        {12, FourCC("base")},
        {16, 77},
        {212, 3},
        {216, 0},
        {252, C3dObject::kStoresTolerance | 0x10},
        {768, 0},
        {772, 0xFFFFFFFFu},
    };
    for (const auto& w : words)
        EXPECT_EQ(Peek<uint32_t>(b, kBase + w.at), w.value) << "offset " << w.at;
    // A matrix is stored as twelve doubles, three to a row, so index 10 is row 3, column 1. The
    // first matrix runs from 20 to 116, where the second begins and runs to 212.
    EXPECT_EQ(Peek<double>(b, kBase + 20 + 10 * 8), 4.0);  // O's translation y
    EXPECT_EQ(Peek<double>(b, kBase + 116 + 9 * 8), 1.0);  // M's translation x
    EXPECT_EQ(Peek<float>(b, kBase + 248), 0.625f);
    EXPECT_EQ(Peek<float>(b, kBase + 776), 0.01f);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + kBase + 256), "link");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + kBase + 512), "extra");
    // Nothing of memory reaches the file: unwritten bytes are zero.
    for (size_t i = kBase + 780; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
    // "link" and its terminator take five bytes; the rest of the 256-byte field must be zero.
    for (size_t i = kBase + 256 + 5; i < kBase + 512; ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST_F(ObjectRecordTest, RecordsReadBackTheSameInEitherByteOrder)
{
    CTestObject o;
    Fill(o);
    o.SetStoredInt1(1);
    std::vector<uint8_t> native = Written(o);
    // The second stored integer has no setter: 2 goes straight into the record. 1 and 2 read
    // as 2^24 and 2^25 when a byte order is missed.
    ObjectRecordPoke<int32_t>(native, kBase + 772, 2);
    for (const std::vector<uint8_t>& b : {native, Foreign(native)}) {
        CTestObject r;
        uint32_t offset = 0;
        ASSERT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        EXPECT_EQ(offset, 1288u);
        EXPECT_STREQ(r.Name(), "Stone");
        ExpectSameMatrix(r.GetTransform().mainMatrix, o.GetTransform().mainMatrix);
        ExpectSameMatrix(r.GetTransform().originMatrix, o.GetTransform().originMatrix);
        // Bounds stale, components derived from the matrices, caches stale.
        EXPECT_EQ(r.Flags(), o.Flags() | C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale);
        // Scale and origin position are not in the record as such. They come from taking the
        // matrices apart, which costs some rounding, hence the tolerance.
        EXPECT_NEAR(r.GetTransform().mainComponents.Scale.z, 0.5, 1e-12);
        EXPECT_NEAR(r.GetTransform().originComponents.Position.position.y, 4.0, 1e-12);
        EXPECT_EQ(r.GetTransform().validBits, 0u);
        EXPECT_EQ(r.AttributeFlags(), 0x8u);
        EXPECT_EQ(r.StateFlags(), o.StateFlags());
        EXPECT_EQ(r.GetFamily(), 3);
        EXPECT_EQ(r.PathParameter(), 0.625f);
        EXPECT_STREQ(r.LinkText(), "link");
        EXPECT_STREQ(r.ExtraText(), "extra");
        EXPECT_EQ(r.StoredInt1(), 1);
        EXPECT_EQ(r.StoredInt2(), 2);
        // Reading the record alone does not fetch anything from a store. The ids it names wait in
        // the load link, and a material code of 0 stands for no material.
        ASSERT_NE(r.LoadLink(), nullptr);
        EXPECT_EQ(r.LoadLink()->materialCode, 0u);
    }
}

TEST_F(ObjectRecordTest, TheToleranceTravelsOnlyWithItsStateFlag)
{
    CTestObject o;
    std::vector<uint8_t> b = Written(o);
    EXPECT_EQ(Peek<uint32_t>(b, kBase + 776), 0u);
    // The value is put in the record while its flag is still off, so the reader has to ignore it
    // and keep 0.01.
    ObjectRecordPoke<float>(b, kBase + 776, 5.0f);
    CTestObject without;
    uint32_t offset = 0;
    ASSERT_EQ(without.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(without.TriangleTolerance(), 0.01f);

    // Turning the flag on in the stored state word is the sole difference from the block before,
    // and now 5 is taken.
    ObjectRecordPoke<uint32_t>(b, kBase + 252, C3dObject::kStoresTolerance);
    CTestObject with;
    offset = 0;
    ASSERT_EQ(with.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(with.TriangleTolerance(), 5.0f);
}

TEST_F(ObjectRecordTest, AFullLengthTextReadsBackWhole)
{
    CTestObject o;
    std::vector<uint8_t> b = Written(o);
    // The text fills its field to the last byte and leaves no room for a terminator. The reader
    // has to stop at 256 characters and end the string itself; the next field follows directly.
    std::memset(b.data() + kBase + 256, 'x', 256);
    CTestObject r;
    uint32_t offset = 0;
    ASSERT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(std::string(r.LinkText()), std::string(256, 'x'));
    EXPECT_STREQ(r.ExtraText(), "");
    // And is written back without a terminator, the next field untouched.
    const std::vector<uint8_t> again = Written(r);
    EXPECT_EQ(std::memcmp(again.data() + kBase + 256, b.data() + kBase + 256, 256), 0);
    EXPECT_EQ(again[kBase + 512], 0);
}

TEST_F(ObjectRecordTest, AVersionOneRecordIsShorterAndKeepsTheNewerFieldsAtTheirDefaults)
{
    CTestObject o;
    Fill(o);
    std::vector<uint8_t> b = Written(o);
    ObjectRecordPoke<int32_t>(b, kBase, 1);
    // Channel ids are four bytes each from 220, so channel 2 sits at 228, and seven of them end at
    // 248, where the path parameter starts.
    ObjectRecordPoke<int32_t>(b, kBase + 220 + 8, 55);  // channel 2's entry id
    // The cut keeps 120 bytes from offset 256 on, and they still begin with "link". The empty link
    // text expected below thus shows that a version 1 reader does not take them for that field.
    b.resize(kBase + 376);
    for (bool foreign : {false, true}) {
        std::vector<uint8_t> block = b;
        if (foreign) {
            for (size_t at : {size_t(0), size_t(4)})
                ObjectRecordPoke(block, at, ByteFlip_(Peek<uint32_t>(block, at)));
            // Each version needs its own swap: the one for version 2 also turns words from offset
            // 768 on, far beyond the 376 bytes held here.
            ByteSwapObjectRecord1(block.data() + kBase);
        }
        CTestObject r;
        uint32_t offset = 0;
        ASSERT_EQ(r.ReadRecord(block.data(), uint32_t(block.size()), offset), kNoErr);
        EXPECT_EQ(offset, kBase + 376);
        EXPECT_EQ(r.TriangleTolerance(), 0.01f);
        EXPECT_STREQ(r.LinkText(), "");
        EXPECT_EQ(r.StoredInt1(), 0);
        EXPECT_EQ(r.StoredInt2(), -1);
        EXPECT_EQ(r.PathParameter(), 0.625f);
        EXPECT_EQ(r.ChannelResourceId(2), 55);
        ASSERT_NE(r.LoadLink(), nullptr);
        EXPECT_EQ(r.LoadLink()->channelIds[2], 55);
    }
}

TEST_F(ObjectRecordTest, MalformedRecordsAreRefused)
{
    CTestObject o;
    const std::vector<uint8_t> good = Written(o);
    std::vector<uint8_t> unknown = good;
    ObjectRecordPoke<int32_t>(unknown, kBase, 3);
    // Four bytes less than the full 1288, and the version 1 block below is one byte short of 376.
    // The required length follows from the version word, so that word has to be readable first.
    std::vector<uint8_t> cut(good.begin(), good.end() - 4);
    std::vector<uint8_t> cutV1 = good;
    ObjectRecordPoke<int32_t>(cutV1, kBase, 1);
    cutV1.resize(kBase + 375);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + kBase);
    // A block with no bytes counts as not found, while one that ends after the header counts as
    // damaged.
    const std::vector<uint8_t> empty;
    const struct {
        const char* name;
        const std::vector<uint8_t>* block;
        int32_t error;
    } cases[] = {
        {"unknown version", &unknown, kErrInvalidFormat},
        {"version 2 cut short", &cut, kErrDamagedData},
        {"version 1 cut short", &cutV1, kErrDamagedData},
        {"no version word", &headerOnly, kErrDamagedData},
        {"empty", &empty, kErrNotFound},
    };
    for (const auto& c : cases) {
        CTestObject r;
        uint32_t offset = 0;
        EXPECT_EQ(r.ReadRecord(c.block->data(), uint32_t(c.block->size()), offset), c.error) << c.name;
        // A refused record must leave the object as constructed: no load link and the initial
        // flags, so no field may be taken over before the checks pass.
        EXPECT_EQ(r.LoadLink(), nullptr) << c.name;
        EXPECT_EQ(r.Flags(), uint32_t(C3dObject::kInitialFlags)) << c.name;
    }
    uint32_t offset = 0;
    // 1000 bytes are fewer than the 1288 needed, and the writer reports that instead of storing a
    // part.
    std::vector<uint8_t> small(1000);
    EXPECT_EQ(o.WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
}

TEST_F(ObjectRecordTest, StoredMatricesAreSanitised)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double stored[12] = {nan, 0.5, inf, 0, -inf, 0, 0, 0, 2, nan, 7, inf};
    C34Matrix m;
    CopySanitizedMatrix(stored, m);
    // A value that is not finite becomes its identity counterpart: 1 at indices 0, 4 and 8, and 0
    // elsewhere. So -inf at index 4 turns into 1 and inf at index 11 into 0, while the finite 2 at
    // index 8 stays.
    const double expected[12] = {1, 0.5, 0, 0, 1, 0, 0, 0, 2, 0, 7, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m.m[i / 3][i % 3], expected[i]) << i;
        EXPECT_EQ(stored[i], expected[i]) << i;  // replaced in the stored data too
    }
}

namespace {

C3dAnimBase* ObjectRecordNewTestMaterial()
{
    return new CTestMaterial;
}

// Keys position, orientation, scale, shear and origin at 0 and 1, scale alone keyed once.
void Animate(CTestObject& o)
{
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.0;
    STransformComponents& c = o.GetTransform().mainComponents;
    c.Position.position.Set(1, 0, 0);
    c.Rotation.turns = 1.0f;
    c.ShearZX = 0.25;
    o.RebuildTransformMatrix();
    // Position gets a second key at 1 below. Orientation, shear and origin keep this one key at 0,
    // and scale gets its single key at 1. That makes five keyed channels and five entries in a
    // store.
    for (int32_t channel : {2, 3, 5, 6})
        ASSERT_EQ(o.SetKeyAtTime(&t0, &changed, channel), kNoErr);
    c.Position.position.Set(5, 0, 0);
    o.RebuildTransformMatrix();
    ASSERT_EQ(o.SetKeyAtTime(&t1, &changed, 2), kNoErr);
    c.Scale.Set(3, 3, 3);
    o.RebuildTransformMatrix();
    ASSERT_EQ(o.SetKeyAtTime(&t1, &changed, 4), kNoErr);
    // The stored matrix no longer shows the single scale key.
    c.Scale.Set(1, 1, 1);
    // With the matrix back at scale 1, a scale of 3 seen after loading can come from the key
    // alone.
    o.RebuildTransformMatrix();
}

} // namespace

TEST_F(ObjectRecordTest, AnObjectSavesItsChannelsAndMaterialAndLoadsThemBack)
{
    // Load needs the creator to make the material before it can read it, so it is set before
    // anything is loaded.
    C3dObject::sMaterialCreator = &ObjectRecordNewTestMaterial;
    CFakeStore store;
    // Ids already held by the file are not handed out again.
    for (int32_t id = 1; id <= 2000; ++id)
        store.entries[{"Obj_eOrient", id}];
    // Counted beforehand so the check after saving sees just the new entries: five channels, the
    // material and the object.
    const size_t held = store.entries.size();

    CTestObject o;
    o.SetName("Animated");
    o.SetResourceId(12);
    Animate(o);
    auto* material = new CTestMaterial;
    material->SetName("Granite");
    o.SetMaterial(material);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);

    // Channels without keys get no id and no entry.
    EXPECT_EQ(o.ChannelResourceId(0), 0);
    EXPECT_EQ(o.ChannelResourceId(1), 0);
    for (uint32_t channel : {2u, 3u, 4u, 5u, 6u}) {
        const int32_t id = o.ChannelResourceId(channel);
        ASSERT_NE(id, 0) << channel;
        EXPECT_EQ((store.entries.count({C3dObject::ChannelResourceType(channel), id})), 1u) << channel;
    }
    // Channel 3 saves under the type whose ids 1 to 2000 are taken, so a free id has to lie above
    // them.
    EXPECT_GT(o.ChannelResourceId(3), 2000);
    EXPECT_EQ(store.entries.size(), held + 5 + 2);  // channels, material, object
    ASSERT_NE(material->ResourceId(), 0);
    EXPECT_EQ((store.entries.count({"CTestEntity", material->ResourceId()})), 1u);

    CTestObject r;
    ASSERT_EQ(r.Load(store, 12), kNoErr);
    EXPECT_STREQ(r.Name(), "Animated");
    EXPECT_EQ(r.LoadLink(), nullptr);  // resolved and dropped
    ASSERT_NE(r.Material(), nullptr);
    EXPECT_STREQ(r.Material()->Name(), "Granite");
    // One reference means the loaded object is the sole holder; nothing used during loading keeps
    // a claim on the material.
    EXPECT_EQ(r.Material()->ReferenceCount(), 1);
    const w3dCTimelineList& list = r.Timelines();
    ASSERT_NE(list.Timeline(2), nullptr);
    EXPECT_EQ(list.Timeline(2)->KeyCount(), 2u);
    auto* orient = dynamic_cast<w3dCQuaternionTimeline*>(list.Timeline(3));
    ASSERT_NE(orient, nullptr);
    EXPECT_EQ(orient->KeyAt(0)->value.turns, 1.0f);
    auto* shear = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(5));
    ASSERT_NE(shear, nullptr);
    // A shear key is a vector, and its y part carries ShearZX, which Animate set to 0.25.
    EXPECT_EQ(shear->KeyAt(0)->value.y, 0.25);
    EXPECT_EQ(list.Timeline(6)->KeyCount(), 1u);
    // The single scale key is applied to the components and the matrix.
    EXPECT_EQ(r.GetTransform().mainComponents.Scale.x, 3.0);
    EXPECT_NEAR(r.GetTransform().mainMatrix.m[0][0], 3.0, 1e-12);

    // A second save finds its earlier entries taken and chooses new ids.
    const int32_t before = o.ChannelResourceId(2);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);
    EXPECT_NE(o.ChannelResourceId(2), before);
}

TEST_F(ObjectRecordTest, TheSearchForAFreeChannelIdEndsWithTheStoresAnswer)
{
    // A store where every id is taken, and one whose look-ups fail.
    struct CFullStore : CFakeStore {
        int lookUps = 0;
        int32_t answer = kNoErr;
        int32_t LookUpResEntry(const CResRef&, bool& exists) override
        {
            ++lookUps;
            // A successful answer says that the id exists, whatever it is. A failing one says
            // nothing about the id, so the search must look at the error first.
            exists = answer == kNoErr;
            return answer;
        }
    };
    for (int32_t answer : {int32_t(kNoErr), int32_t(kErrPermission)}) {
        CFullStore store;
        store.answer = answer;
        CTestObject o;
        o.SetResourceId(9);
        Animate(o);
        // With every id taken the search gives up after kMaxIdDraws look-ups and reports a
        // duplicate. With a failing store it stops at the first look-up and passes on the store's
        // own error.
        EXPECT_EQ(o.AddResEntries(store), answer ? answer : kErrDuplicated);
        EXPECT_EQ(store.lookUps, answer ? 1 : C3dBase::kMaxIdDraws);
        // Ids are found before anything is stored, so a failed search leaves no half-saved object
        // behind.
        EXPECT_TRUE(store.entries.empty()) << "nothing is written";
    }
}

TEST_F(ObjectRecordTest, AnObjectWithoutMaterialLoadsNone)
{
    C3dObject::sMaterialCreator = &ObjectRecordNewTestMaterial;
    CFakeStore store;
    CTestObject o;
    o.SetResourceId(5);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);
    // Without keys or a material the object's own record is the one entry. The creator is set, yet
    // loading must not make a material.
    EXPECT_EQ(store.entries.size(), 1u);
    CTestObject r;
    ASSERT_EQ(r.Load(store, 5), kNoErr);
    EXPECT_EQ(r.Material(), nullptr);
    EXPECT_EQ(r.Timelines().Count(), 0u);
}

TEST_F(ObjectRecordTest, LoadFailuresKeepTheLinkAndReportTheCause)
{
    CFakeStore store;
    CTestObject o;
    o.SetResourceId(8);
    Animate(o);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);

    // A missing channel entry stops the load; the link stays for DropLoadLink.
    store.entries.erase({"Obj_eScale", o.ChannelResourceId(4)});
    CTestObject r;
    EXPECT_EQ(r.Load(store, 8), kErrNotFound);
    // After a failure the object keeps its unresolved ids, in contrast to a successful load, which
    // drops the link.
    EXPECT_NE(r.LoadLink(), nullptr);

    // A damaged channel entry answers 2.
    store.entries[{"Obj_eScale", o.ChannelResourceId(4)}] = std::vector<uint8_t>(150, 0);
    CTestObject damaged;
    EXPECT_EQ(damaged.Load(store, 8), kErrInvalidFormat);

    // A record naming a material with no way to make one: 9.
    auto* material = new CTestMaterial;
    o.SetMaterial(material);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);
    CTestObject noCreator;
    // The id is asked of the object after its second save instead of assuming it is still 8.
    EXPECT_EQ(noCreator.Load(store, o.ResourceId()), kErrOutOfMemory);
    EXPECT_EQ(CTestObject().Load(store, 999), kErrNotFound);
}

TEST_F(ObjectRecordTest, RemovingEntriesTakesChannelsMaterialAndRecord)
{
    CFakeStore store;
    CTestObject o;
    o.SetResourceId(30);
    Animate(o);
    o.SetMaterial(new CTestMaterial);
    ASSERT_EQ(o.AddResEntries(store), kNoErr);
    // Five keyed channels, the material and the object's record.
    ASSERT_EQ(store.entries.size(), 7u);
    ASSERT_EQ(o.RemoveResEntries(store, 30), kNoErr);
    EXPECT_TRUE(store.entries.empty());
    // An entry that is already gone cannot be removed: 1.
    ASSERT_EQ(o.AddResEntries(store), kNoErr);
    // Taking away one channel's entry is enough to make the removal report a failure, although the
    // other entries are there.
    store.entries.erase({"Obj_eShear", o.ChannelResourceId(5)});
    EXPECT_EQ(o.RemoveResEntries(store, o.ResourceId()), kErrGeneric);
}
