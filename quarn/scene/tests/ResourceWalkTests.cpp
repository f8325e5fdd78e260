/*
 * Covers the code that goes through stored resources by type: walking entries, loading entities
 * from them, converting an old material record and holding named images. The walk tests fill a
 * file with three spheres and a cube, then use a walker that records each visit and can fail on a
 * chosen one. Loading is checked with camera records made by writing a real camera into a buffer.
 * The material tests need no file and work on plain bytes and numbers.
 */
#include "quarn/scene/ResourceWalk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/tests/ImageFixture.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"

namespace {

// An index into kEntityResourceTypes, which is how a walk is told its type.
constexpr int32_t kSphere = 1; // "C3dSphere"

// Records what it is shown; answers the error planted for one visit.
class CRecordingWalker : public CResourceWalker {
public:
    using CResourceWalker::CResourceWalker;
    int32_t Visit(CSubscriber& block, int32_t typeIndex, int32_t id, void* extra) override
    {
        EXPECT_EQ(typeIndex, kSphere);
        EXPECT_EQ(extra, nullptr);
        ids.push_back(id);
        // Copied with an explicit size, so the text does not depend on a terminator in the block.
        contents.emplace_back(block.Get(), block.Size());
        // The id is already pushed, so visits count from 1: failOnVisit 2 fails on the second, and
        // the default 0 never matches.
        return int32_t(ids.size()) == failOnVisit ? failure : kNoErr;
    }
    std::vector<int32_t> ids;
    std::vector<std::string> contents;
    int32_t failOnVisit = 0;
    int32_t failure = kErrDamagedData;
};

// Opens the image fixture's maker to these tests.
struct ImageMaker : ImageFixture {
    using ImageFixture::MakeImage;
};

class ResourceWalkTest : public ResEnvTest {
protected:

    // The cube is there to be passed over. A walk over spheres that reported id 20 would be
    // ignoring the type.
    std::unique_ptr<CTestResEnv> FileWithSpheres()
    {
        auto env = Open("walk.res");
        EXPECT_TRUE(env->IsValid());
        AddBytes(*env, CResRef("C3dSphere", int32_t(11)), "first");
        AddBytes(*env, CResRef("C3dSphere", int32_t(12)), "second");
        AddBytes(*env, CResRef("C3dSphere", int32_t(13)), "third");
        AddBytes(*env, CResRef("C3dCube", int32_t(20)), "cube");
        return env;
    }
};

} // namespace

TEST_F(ResourceWalkTest, VisitsEveryEntryOfTheTypeBoundToItsContents)
{
    auto env = FileWithSpheres();
    CRecordingWalker walker(env.get());
    EXPECT_EQ(WalkResourcesOfType(walker, kSphere), kNoErr);
    EXPECT_EQ(walker.ids, (std::vector<int32_t>{11, 12, 13}));
    EXPECT_EQ(walker.contents, (std::vector<std::string>{"first", "second", "third"}));
    // The walk leaves the entries as they were: a second walk sees the same.
    CRecordingWalker again(env.get());
    EXPECT_EQ(WalkResourcesOfType(again, kSphere), kNoErr);
    EXPECT_EQ(again.contents, walker.contents);
}

TEST_F(ResourceWalkTest, TheFirstErrorStopsTheWalk)
{
    auto env = FileWithSpheres();
    CRecordingWalker walker(env.get());
    walker.failOnVisit = 2;
    EXPECT_EQ(WalkResourcesOfType(walker, kSphere), kErrDamagedData);
    // 11 succeeds, 12 answers the error, and 13 is not visited. The failing visit itself is still
    // recorded.
    EXPECT_EQ(walker.ids, (std::vector<int32_t>{11, 12}));
}

TEST_F(ResourceWalkTest, TypesWithoutEntriesAndIndexesOutsideTheTable)
{
    auto env = FileWithSpheres();
    CRecordingWalker walker(env.get());
    // A known type with no entries is a success without visits; only an index outside the table is
    // an error.
    EXPECT_EQ(WalkResourcesOfType(walker, 2), kNoErr); // "C3dPlane": none stored
    EXPECT_EQ(WalkResourcesOfType(walker, -1), kErrInvalidParameter);
    // The count is the first index past the end.
    EXPECT_EQ(WalkResourcesOfType(walker, kEntityResourceTypeCount), kErrInvalidParameter);
    EXPECT_TRUE(walker.ids.empty());
    // Types are addressed by position, so these two checks catch an entry inserted or removed
    // earlier in the table.
    EXPECT_STREQ(kEntityResourceTypes[24], "C3dGroupType");
    EXPECT_STREQ(kEntityResourceTypes[25], "txtprevcimage");
}

TEST(OldMaterialRecord, EveryFieldIsSwappedInPlace)
{
    // Field widths of the record: 4-byte words and 8-byte doubles, by offset.
    std::vector<std::pair<uint32_t, uint32_t>> fields{{0, 4}, {4, 8}};
    for (uint32_t at = 12; at <= 32; at += 4)
        fields.push_back({at, 4});
    for (uint32_t at = 36; at <= 92; at += 8)
        fields.push_back({at, 8});
    for (uint32_t at = 100; at <= 144; at += 4)
        fields.push_back({at, 4});
    // Three groups of 20 bytes, at 148, 168 and 188, each a double followed by three words.
    for (uint32_t g = 148; g < 208; g += 20)
        fields.insert(fields.end(), {{g, 8}, {g + 8, 4}, {g + 12, 4}, {g + 16, 4}});
    fields.insert(fields.end(), {{208, 8}, {216, 8}});

    uint8_t record[kOldMaterialRecordSize];
    // Each byte holds its own offset, so its place after the swap shows where it came from.
    for (uint32_t i = 0; i < kOldMaterialRecordSize; ++i)
        record[i] = uint8_t(i);
    SwapOldMaterialRecord(record);
    uint32_t covered = 0;
    for (auto [at, width] : fields) {
        // A swapped field reads backwards: for the double at 4, byte 4 must hold 11 and byte 11
        // must hold 4.
        for (uint32_t k = 0; k < width; ++k)
            ASSERT_EQ(record[at + k], uint8_t(at + width - 1 - k)) << "field at " << at;
        covered += width;
    }
    // The widths add up to 224. A field left out of the list would make the sum fall short of the
    // record size.
    EXPECT_EQ(covered, kOldMaterialRecordSize);
}

TEST(OldMaterialRecord, SmallValuesAreSpread)
{
    const struct {
        // The changed values lie on 0.3 + 0.4 x: 0.25 gives 0.4, 0.1 gives 0.34 and -0.5 gives
        // 0.1. Zero is an exception and stays 0. At 0.5 the line gives 0.5 again, so there is no
        // jump to the values left alone.
        double in, out;
    } cases[] = {{0.25, 0.4}, {0.0, 0.0}, {0.5, 0.5}, {0.75, 0.75}, {0.1, 0.34}, {-0.5, 0.1}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(UpgradeOldMaterialValue(c.in), c.out) << c.in;
}

TEST_F(ResourceWalkTest, NamedImagesHoldTheirImageAndAShortenedName)
{
    auto image = ImageMaker::MakeImage(Scratch(), 4, 3);
    CNamedImageList list;
    const std::string longName(300, 'n');
    ASSERT_TRUE(AddNamedImage(list, image.get(), longName.c_str()));
    ASSERT_TRUE(AddNamedImage(list, image.get(), "short"));
    ASSERT_EQ(list.size(), 2u);
    // 300 characters are cut to 255, without refusing the image.
    EXPECT_EQ(std::string(list[0].name), longName.substr(0, 255));
    EXPECT_STREQ(list[1].name, "short");
    EXPECT_EQ(list[0].navigator->Image(), image.get());
    // The list entries keep the image held, and clearing the list lets go of it.
    EXPECT_TRUE(image->IsHeld());
    list.clear();
    EXPECT_FALSE(image->IsHeld());
    // A null image is refused and must not leave a half-filled entry in the list.
    EXPECT_FALSE(AddNamedImage(list, nullptr, "none"));
    EXPECT_TRUE(list.empty());
}

namespace {

C3dBase* ResourceWalkNewCamera() { return new C3dCamera; }

// Answers the bytes of a camera record. A keep of 0 means the whole record; any other value cuts
// it to that many bytes. Keep must be below the full size, since resize would otherwise pad with
// zeros instead of cutting.
std::string ResourceWalkCameraRecord(const char* name, uint32_t keep)
{
    C3dCamera camera;
    camera.SetName(name);
    std::string bytes(camera.PersistentSize(), '\0');
    uint32_t offset = 0;
    EXPECT_EQ(camera.WriteRecord(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), offset), kNoErr);
    bytes.resize(keep ? keep : bytes.size());
    return bytes;
}

} // namespace

TEST_F(ResourceWalkTest, StoredEntitiesOfATypeAreLoadedIntoTheDatabase)
{
    auto env = FileWithSpheres();
    C3dBaseSys database;
    EXPECT_EQ(LoadResourceEntries(&ResourceWalkNewCamera, &database, env.get(), "C3dBaseCamera"), kNoErr);
    EXPECT_EQ(database.Count(), 0u) << "no entry of the type";

    AddBytes(*env, CResRef("C3dBaseCamera", int32_t(40)), ResourceWalkCameraRecord("near", 0));
    AddBytes(*env, CResRef("C3dBaseCamera", int32_t(41)), ResourceWalkCameraRecord("far", 0));
    ASSERT_EQ(LoadResourceEntries(&ResourceWalkNewCamera, &database, env.get(), "C3dBaseCamera"), kNoErr);
    ASSERT_EQ(database.Count(), 2u);
    C3dBase* first = nullptr;
    ASSERT_EQ(database.EntityAt(0, first), kNoErr);
    EXPECT_STREQ(first->Name(), "near");
    // The id comes from the entry, not from the record: the helper never gives its camera one.
    EXPECT_EQ(first->ResourceId(), 40);

    // A record cut short is refused and its entity not kept; the ones before it stay.
    AddBytes(*env, CResRef("C3dBaseCamera", int32_t(42)), ResourceWalkCameraRecord("cut", 600));
    // A new database, so the count of 2 is entries 40 and 41 loaded again before 42 fails.
    C3dBaseSys again;
    EXPECT_EQ(LoadResourceEntries(&ResourceWalkNewCamera, &again, env.get(), "C3dBaseCamera"), kErrDamagedData);
    EXPECT_EQ(again.Count(), 2u);
    EXPECT_EQ(LoadResourceEntries(nullptr, &again, env.get(), "C3dBaseCamera"), kErrInvalidParameter);
}
