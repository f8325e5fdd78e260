#include "fulcrum/core/IdentityIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

// Random identities (many repeated, some negative) inserted and looked up against an ordinary map
// that keeps each identity's first index, through growth from empty and from a reserved size.
TEST(IdentityIndex, KeepsEachIdentitysFirstIndexAsAnOrdinaryMap)
{
    for (const size_t reserved : {size_t(0), size_t(30000)}) {
        CIdentityIndex index;
        index.Reserve(reserved);
        std::unordered_map<int32_t, uint32_t> expected;
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> narrow(-2000, 20000);
        for (uint32_t i = 0; i < 40000; ++i) {
            const int32_t identity = (i % 5 == 0) ? int32_t(random()) : narrow(random);
            const bool fresh = expected.emplace(identity, i).second;
            ASSERT_EQ(index.Insert(identity, i), fresh) << i;
            const int32_t probe = narrow(random);
            const auto found = expected.find(probe);
            ASSERT_EQ(index.Find(probe), found == expected.end() ? CIdentityIndex::kNone : found->second) << i;
        }
        EXPECT_EQ(index.Size(), expected.size());
        for (const auto& [identity, first] : expected)
            ASSERT_EQ(index.Find(identity), first);
        EXPECT_FALSE(index.Insert(123456789, CIdentityIndex::kNone));
        index.Release();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_FALSE(index.Contains(expected.begin()->first));
        EXPECT_TRUE(index.Insert(-1, 3));
        EXPECT_EQ(index.Find(-1), 3u);
    }
}
