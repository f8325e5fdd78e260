#include "quarn/scene/FlatCountMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

// Random adds and removals over a few hundred keys (so that runs of neighbours form, wrap past
// the table's end and lose members from their middle), with a clear now and then: the map
// counts every key as an ordinary map does.
template <class Key, class MakeKey>
void CountsAsAnOrdinaryMap(MakeKey makeKey, uint32_t seed)
{
    std::mt19937 random(seed);
    CFlatCountMap<Key> flat;
    std::unordered_map<Key, uint32_t> plain;
    for (int step = 0; step < 40000; ++step) {
        const Key key = makeKey(random() % 600);
        const uint32_t what = random() % 100;
        if (what < 55) {
            flat.Add(key);
            ++plain[key];
        } else if (what < 99) {
            flat.Remove(key);
            if (auto it = plain.find(key); it != plain.end() && --it->second == 0)
                plain.erase(it);
        } else if (step % 7 == 0) {
            flat.Clear();
            plain.clear();
        } else {
            flat.Reserve(plain.size() + 500);
        }
        const Key probe = makeKey(random() % 600);
        const auto found = plain.find(probe);
        ASSERT_EQ(flat.Count(probe), found == plain.end() ? 0u : found->second) << step;
        ASSERT_EQ(flat.Size(), plain.size()) << step;
    }
    for (const auto& [key, count] : plain)
        EXPECT_EQ(flat.Count(key), count);
}

} // namespace

TEST(FlatCountMap, CountsIdsAndPointersAsAnOrdinaryMap)
{
    CountsAsAnOrdinaryMap<int32_t>([](uint32_t k) { return int32_t(k) - 300; }, 5);
    // Pointers 16 bytes apart, as the allocator hands them out.
    static char arena[600 * 16];
    CountsAsAnOrdinaryMap<const char*>([](uint32_t k) { return static_cast<const char*>(arena + 16 * k); }, 7);
}
