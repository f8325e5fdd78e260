// The contraction's queue against the ordered multimap it replaced: the same pairs come out in the
// same order through any mix of inserts, re-inserts, removals and takes, ties included.

#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace yqk;

struct PlainVertex : Vertex {
    void Prepare() override {}
    void Absorb(Vertex&) override {}
};

struct FixedCostPair : Pair {
    FixedCostPair(uint64_t serial, Vertex& a, Vertex& b) : Pair(serial, a, b) {}
    void ComputeCost() override {}
    void Evaluate() override {}
};

TEST(PairHeapTests, PairsComeOutInCostOrderAndEqualCostsInInsertionOrderAsFromAnOrderedMultimap)
{
    PlainVertex a, b;
    std::vector<std::unique_ptr<FixedCostPair>> pairs;
    for (uint64_t i = 0; i < 300; ++i)
        pairs.push_back(std::make_unique<FixedCostPair>(i, a, b));
    PairHeap heap;
    // The model: the multimap keyed by cost, each new entry after those of its cost.
    std::multimap<float, Pair*> model;
    std::map<Pair*, std::multimap<float, Pair*>::iterator> where;
    std::mt19937 random(7);
    int taken = 0;
    for (int step = 0; step < 20000; ++step) {
        Pair& p = *pairs[random() % pairs.size()];
        switch (random() % 4) {
        case 0:
        case 1:
            // Few distinct costs, so that most of them tie; negative zero among them.
            p.cost = std::vector<float>{0.0f, -0.0f, 1.5f, 2.0f, -3.0f, 1e-30f}[random() % 6];
            if (auto it = where.find(&p); it != where.end()) {
                model.erase(it->second);
                where.erase(it);
            }
            where[&p] = model.insert({p.cost, &p});
            heap.Insert(p);
            break;
        case 2:
            if (auto it = where.find(&p); it != where.end()) {
                model.erase(it->second);
                where.erase(it);
            }
            heap.Remove(p);
            EXPECT_FALSE(p.queued);
            break;
        default: {
            Pair* first = heap.TakeFirst();
            if (model.empty()) {
                EXPECT_EQ(first, nullptr);
                break;
            }
            Pair* expected = model.begin()->second;
            where.erase(expected);
            model.erase(model.begin());
            ASSERT_EQ(first, expected) << "step " << step;
            EXPECT_FALSE(first->queued);
            ++taken;
        }
        }
        ASSERT_EQ(heap.Size(), model.size()) << "step " << step;
    }
    while (!model.empty()) {
        ASSERT_EQ(heap.TakeFirst(), model.begin()->second);
        model.erase(model.begin());
    }
    EXPECT_TRUE(heap.Empty());
    EXPECT_GT(taken, 3000);
    for (auto& p : pairs)
        p->Detach();
}

}  // namespace
