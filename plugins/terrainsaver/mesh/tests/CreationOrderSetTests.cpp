// The contractor's sorted-vector sets against the ordered sets they replaced: the same entries in
// the same order through any mix of inserts, range inserts, erases and merges, with entries that
// both sides of a merge or a range insert hold.

#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

struct Numbered {
    uint64_t serial = 0;
};

using Set = yqk::CreationOrderSet<Numbered>;
using Model = std::set<Numbered*, yqk::CreationOrder>;

std::vector<Numbered*> Entries_(const Set& s) { return {s.begin(), s.end()}; }
std::vector<Numbered*> Entries_(const Model& s) { return {s.begin(), s.end()}; }

TEST(CreationOrderSetTests, EntriesAndOrderMatchAnOrderedSetThroughInsertsErasesAndMerges)
{
    // Serials out of step with the addresses, so that an order by address shows.
    std::vector<Numbered> items(64);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].serial = (i * 37) % items.size();
    std::mt19937 random(11);
    const auto any = [&] { return &items[random() % items.size()]; };
    std::vector<Set> sets(4);
    std::vector<Model> models(4);
    for (int step = 0; step < 20000; ++step) {
        const size_t i = random() % sets.size(), j = random() % sets.size();
        switch (random() % 6) {
        case 0:
        case 1: {
            Numbered* x = any();
            EXPECT_EQ(sets[i].insert(x), models[i].insert(x).second);
            break;
        }
        case 2: {
            Numbered* x = any();
            EXPECT_EQ(sets[i].erase(x), models[i].erase(x));
            break;
        }
        case 3:
            if (i != j) {
                sets[i].insert(sets[j].begin(), sets[j].end());
                models[i].insert(models[j].begin(), models[j].end());
            }
            break;
        case 4:
            if (i != j) {
                sets[i].merge(sets[j]);
                models[i].merge(models[j]);
                ASSERT_EQ(Entries_(sets[j]), Entries_(models[j])) << "left in the source, step " << step;
            }
            break;
        default:
            if (random() % 8 == 0) {
                sets[i].clear();
                models[i].clear();
            }
            break;
        }
        ASSERT_EQ(Entries_(sets[i]), Entries_(models[i])) << "step " << step;
        for (int probe = 0; probe < 4; ++probe) {
            Numbered* x = any();
            ASSERT_EQ(sets[i].count(x), models[i].count(x));
        }
    }
}

}  // namespace
