/*
 * Checks how material records are matched to host meshes, using a recording host that stands in
 * for the real one and keeps the names, attribute values and calls it receives. Each test fills
 * records, asks GetMaterialMesh for meshes through the host's table, and compares the returned
 * objects and the recorded data. Each also ends with ReleaseMaterialMeshes, so that no cached mesh
 * of its host is left for the next test.
 */
#include "plugins/common/MaterialMeshCache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "plugins/common/tests/RecordingHost.h"

namespace {

// strncpy fills the rest of the copied range with zeros, so two records made from the same name
// also agree after the terminator. The cache compares those bytes too.
PluginMaterialRecord MaterialCacheNamed(const char* name)
{
    PluginMaterialRecord m;
    SetDefaultMaterial(&m);
    std::strncpy(m.name, name, sizeof(m.name) - 1);
    return m;
}

TEST(MaterialMeshCache, EqualRecordsShareOneMeshAndAnyByteAfterTheNameMakesAnother)
{
    SRecordingHost host;
    PluginMaterialRecord a = MaterialCacheNamed("Brick");
    PluginMaterialRecord b = a;
    PluginObject first = nullptr, second = nullptr, third = nullptr;
    EXPECT_EQ(GetMaterialMesh(&host.table, nullptr, &a, &first), 0);
    EXPECT_EQ(GetMaterialMesh(&host.table, nullptr, &b, &second), 0);
    EXPECT_EQ(first, second);
    b.name[100] = 'x'; // after the terminator
    EXPECT_EQ(GetMaterialMesh(&host.table, nullptr, &b, &third), 0);
    EXPECT_NE(third, first);
    // Three requests made two meshes, because the second was answered from the cache.
    ASSERT_EQ(host.meshes.size(), 2u);
    EXPECT_EQ(host.meshes[0].name, "Brick_0");
    ReleaseMaterialMeshes(&host.table);
}

TEST(MaterialMeshCache, ANewMeshGetsItsMaterialInTheHostsOrder)
{
    SRecordingHost host;
    PluginMaterialRecord m = MaterialCacheNamed("");
    // A different value in each slot makes an attribute read from the wrong slot show up.
    for (int i = 0; i < PluginMaterialRecord::kAttributes; ++i)
        m.attributes[i] = 100 + i;
    PluginObject mesh = nullptr;
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &m, &mesh), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, ""); // an empty name asks for no base name
    // Attribute 14 comes first with the value 0, then 1 to 19 without 14: 19 pairs in all. The
    // order counts, since the vectors are compared element by element.
    std::vector<std::pair<int32_t, int32_t>> expected = {{14, 0}};
    for (int a = 1; a <= 19; ++a)
        if (a != 14)
            expected.emplace_back(a, 100 + MaterialAttributeSlot(a));
    EXPECT_EQ(host.meshes[0].values, expected);
    ReleaseMaterialMeshes(&host.table);
}

// A name field without a terminator is cut at the field's end, never read past it.
TEST(MaterialMeshCache, ANameWithoutTerminatorIsCutAtItsField)
{
    SRecordingHost host;
    PluginMaterialRecord m;
    SetDefaultMaterial(&m);
    std::memset(m.name, 'n', sizeof(m.name));
    PluginObject mesh = nullptr;
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &m, &mesh), 0);
    EXPECT_EQ(host.meshes[0].name, std::string(255, 'n') + "_0");
    ReleaseMaterialMeshes(&host.table);
}

TEST(MaterialMeshCache, ANullDescriptionIsTheDefaultMaterialFoundLater)
{
    SRecordingHost host;
    PluginObject plain = nullptr, again = nullptr, defaulted = nullptr;
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, nullptr, &plain), 0);
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, nullptr, &again), 0);
    // Two requests without a description make two meshes, so such a request does not search the
    // cache. Its mesh is still entered: the default record below finds the first of the two.
    EXPECT_NE(plain, again);
    PluginMaterialRecord d;
    SetDefaultMaterial(&d);
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &d, &defaulted), 0);
    EXPECT_EQ(defaulted, plain);
    EXPECT_EQ(host.meshes[0].values, (std::vector<std::pair<int32_t, int32_t>>{{14, 0}}));
    ReleaseMaterialMeshes(&host.table);
}

TEST(MaterialMeshCache, DiscardFinishesThenDeletesInOrderAndEmptiesTheCache)
{
    SRecordingHost host;
    PluginMaterialRecord a = MaterialCacheNamed("a"), b = MaterialCacheNamed("b");
    PluginObject mesh = nullptr;
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &a, &mesh), 0);
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &b, &mesh), 0);
    // Forgets the calls that made the meshes, so that the comparison sees those of the discard
    // alone.
    host.calls.clear();
    DiscardMaterialMeshes(&host.table);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"finish 0", "delete 0", "finish 1", "delete 1"}));
    // Empty now: the same material makes a new mesh.
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &a, &mesh), 0);
    // The recorder keeps deleted meshes in its list, so the new one is the third, at index 2.
    EXPECT_EQ(host.meshes.size(), 3u);
    ReleaseMaterialMeshes(&host.table);
    // Releasing finishes a mesh but leaves it in the host, whereas discarding also deletes it.
    EXPECT_TRUE(host.meshes[2].finished);
    EXPECT_FALSE(host.meshes[2].deleted);
}

TEST(MaterialMeshCache, AHostFailureIsReturnedAndCachesNothing)
{
    SRecordingHost host;
    host.createFailure = kPlugErrMemory;
    PluginMaterialRecord a = MaterialCacheNamed("a");
    PluginObject mesh = nullptr;
    EXPECT_EQ(GetMaterialMesh(&host.table, nullptr, &a, &mesh), kPlugErrMemory);
    EXPECT_EQ(GetMaterialMesh(&host.table, nullptr, nullptr, &mesh), kPlugErrMemory);
    host.createFailure = 0;
    ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &a, &mesh), 0);
    // One mesh after two failed requests and a good one: the failures left neither a mesh nor a
    // cache entry that could answer the third.
    EXPECT_EQ(host.meshes.size(), 1u);
    ReleaseMaterialMeshes(&host.table);
}

} // namespace

namespace {

// The records share their name and differ in one attribute, so a lookup has to tell 2000
// near-equal entries apart.
TEST(MaterialMeshCache, ManyMaterialsEachFindTheirOwnMesh)
{
    SRecordingHost host;
    std::vector<PluginObject> made;
    for (int i = 0; i < 2000; ++i) {
        PluginMaterialRecord m = MaterialCacheNamed("m");
        m.attributes[MaterialAttributeSlot(4)] = i;
        PluginObject mesh = nullptr;
        ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &m, &mesh), 0);
        made.push_back(mesh);
    }
    // Goes backwards in steps of 7, from 1999 down to 4, so the 286 lookups do not follow the
    // order of creation. The count of 2000 afterwards shows that none of them made a new mesh.
    for (int i = 1999; i >= 0; i -= 7) {
        PluginMaterialRecord m = MaterialCacheNamed("m");
        m.attributes[MaterialAttributeSlot(4)] = i;
        PluginObject mesh = nullptr;
        ASSERT_EQ(GetMaterialMesh(&host.table, nullptr, &m, &mesh), 0);
        EXPECT_EQ(mesh, made[size_t(i)]);
    }
    EXPECT_EQ(host.meshes.size(), 2000u);
    ReleaseMaterialMeshes(&host.table);
}

} // namespace
