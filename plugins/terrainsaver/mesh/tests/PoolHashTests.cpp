/*
 * Tests the small building blocks of the mesh code: a pool of fixed-size records, a table of
 * primes for bucket counts, chained hash tables keyed by number, text or ordered pair, a stopwatch
 * and a vector scaling helper. The hash tables take their bucket counts from the prime table and
 * grow as entries are added. Several tests fix exact bucket counts and chain orders, so a change
 * to the growth rule or to the place where a node is linked in will show here.
 */
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/PairHashTable.h"
#include "plugins/terrainsaver/mesh/RecordPool.h"
#include "plugins/terrainsaver/mesh/Stopwatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace yqk;

bool IsPrime(uint64_t n)
{
    if (n < 2)
        return false;
    // Trial division up to the square root. The 64-bit divisor matters: for n near 2^32, d * d
    // passes the 32-bit range before the loop ends.
    for (uint64_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

TEST(MeshPools, RecordsAreRoundedUpAndReusedAfterFree)
{
    RecordPool pool(10, 4);
    // 10 bytes are rounded up to the next multiple of 4, which is 12.
    EXPECT_EQ(pool.RecordSize(), 12);
    void* first = pool.PoolAlloc();
    pool.PoolFree(first);
    // A freed record is handed out again before a fresh one.
    EXPECT_EQ(pool.PoolAlloc(), first);

    // Records of several blocks are distinct and do not overlap (ASan sees a write past a block).
    std::set<uintptr_t> seen{uintptr_t(first)};
    for (int i = 0; i < 37; ++i) {
        uint8_t* record = static_cast<uint8_t*>(pool.PoolAlloc());
        // Fills the whole rounded size, so the last two bytes must belong to the record as well.
        memset(record, 0xEE, 12);
        EXPECT_TRUE(seen.insert(uintptr_t(record)).second);
    }
    RecordPool tiny(1, 1);
    EXPECT_GE(tiny.RecordSize(), int32_t(sizeof(void*))) << "a free record holds the list link";
}

TEST(MeshHashTables, PrimeTableHoldsTheLargestPrimeBelowEachPowerOfTwo)
{
    // Entry k - 5 belongs to 2^k, so the table covers 2^5 to 2^32.
    for (int k = 5; k <= 32; ++k) {
        const uint64_t prime = kHashPrimes[k - 5];
        EXPECT_TRUE(IsPrime(prime)) << prime;
        EXPECT_LT(prime, uint64_t(1) << k);
        // Finding no prime between the entry and the power of two proves that the entry is the
        // largest one.
        for (uint64_t n = prime + 1; n < (uint64_t(1) << k); ++n)
            EXPECT_FALSE(IsPrime(n)) << n << " lies between " << prime << " and 2^" << k;
    }
    EXPECT_EQ(PrimeNotBelow(0), 31u);
    // The entry below 64 is 61, which is less than 63, so the next one, 127, is taken.
    EXPECT_EQ(PrimeNotBelow(63), 127u);
    // No entry reaches 2^32 - 1, so the largest one is returned although it is smaller than the
    // request.
    EXPECT_EQ(PrimeNotBelow(4294967295u), 4294967291u);
}

TEST(MeshHashTables, TablesGrowBeforeTwoEntriesPerBucket)
{
    StringTable table(0);
    EXPECT_EQ(table.BucketCount(), 31);
    char key[16];
    // 62 entries are exactly two for each of the 31 buckets and must not trigger growth; the 63rd
    // does.
    for (int i = 0; i < 62; ++i) {
        snprintf(key, sizeof key, "k%d", i);
        table.SetString(key, "v");
    }
    EXPECT_EQ(table.BucketCount(), 31);
    table.SetString("k62", "v");
    EXPECT_EQ(table.BucketCount(), 127);
    EXPECT_EQ(table.Count(), 63);
    for (int i = 0; i < 63; ++i) {
        snprintf(key, sizeof key, "k%d", i);
        EXPECT_STREQ(table.GetString(key), "v") << key << " after the rehash";
    }
}

TEST(MeshHashTables, TakingAllNodesPutsLaterBucketsFirstAndRehashRelinksInThatOrder)
{
    HashTable table(0, 0);
    ASSERT_EQ(table.BucketCount(), 31);
    HashNode* n0 = table.InsertNode(0);
    HashNode* n1 = table.InsertNode(1);
    HashNode* n32 = table.InsertNode(32);  // bucket 1, in front of n1
    HashNode* n5 = table.InsertNode(5);
    HashNode* chain = table.TakeAllNodes();
    std::vector<HashNode*> order;
    for (HashNode* n = chain; n; n = n->next)
        order.push_back(n);
    // Buckets come out from last to first, but within a bucket the chain keeps its order: 32 was
    // linked in front of 1 and still precedes it.
    EXPECT_EQ(order, (std::vector<HashNode*>{n5, n32, n1, n0}));
    EXPECT_EQ(table.Chain(1), nullptr);

    // 1 and 128 share bucket 1 of 127 buckets; taken as 128 then 1, 1 ends in front.
    HashTable grown(0, 0);
    HashNode* a = grown.InsertNode(1);
    HashNode* b = grown.InsertNode(128);  // bucket 4 of 31
    // With 31 buckets the keys 1 and 128 lie apart, as 128 % 31 is 4; with 127 buckets both fall
    // into bucket 1, so the relinking order becomes visible.
    grown.Rehash(63);
    ASSERT_EQ(grown.BucketCount(), 127);
    ASSERT_EQ(grown.Chain(1), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
}

// The optional third argument tells whether the key was new: 1 for an insertion, 0 when only the
// value was replaced.
TEST(MeshHashTables, SettingAnExistingKeyKeepsOneEntryWithTheNewValue)
{
    StringTable table;
    char value[] = "first";
    int inserted = -1;
    table.SetString("name", value, &inserted);
    EXPECT_EQ(inserted, 1);
    value[0] = 'X';  // the table keeps its own copy
    EXPECT_STREQ(table.GetString("name"), "first");
    table.SetString("name", "second", &inserted);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_STREQ(table.GetString("name"), "second");
    EXPECT_EQ(table.GetString("other"), nullptr);
    table.ClearHash();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.GetString("name"), nullptr);
}

TEST(MeshHashTables, TextHashTakesBytesAsSigned)
{
    EXPECT_EQ(StringTable::HashText(""), 0u);
    // The hash is multiplied by 33 before each byte is added: 97 * 33 + 98 = 3299.
    EXPECT_EQ(StringTable::HashText("ab"), 97u * 33u + 98u);
    // 0xE9 is -23 as a signed byte.
    EXPECT_EQ(StringTable::HashText("\xE9"), uint32_t(-23));
    // The negative byte is subtracted from the running hash; taking it as unsigned 233 would give
    // another bucket for the same text.
    EXPECT_EQ(StringTable::HashText("a\xE9"), 97u * 33u - 23u);
}

TEST(MeshStopwatch, ReportsLabelledStepsOnly)
{
    Stopwatch watch;
    testing::internal::CaptureStderr();
    watch.StartStopwatch("");
    watch.ReportStopwatch();
    watch.StartStopwatch(nullptr);
    watch.ReportStopwatch();
    // An empty label and a null one both keep the report silent.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    watch.StartStopwatch("convert");
    watch.ReportStopwatch();
    const std::string line = testing::internal::GetCapturedStderr();
    // The whole output must match, so exactly one line is written; the number may be in scientific
    // notation.
    EXPECT_TRUE(std::regex_match(line, std::regex("convert: [0-9.e+-]+ secs\\.\n"))) << line;
}

TEST(MeshStopwatch, ScaleToLengthGivesTheSquaredLengthAsked)
{
    float v[3] = {3.0f, 0.0f, 4.0f};
    // The second argument is the squared length: the vector has length 5 and the target is 10, so
    // each component doubles.
    ScaleToLength(v, 100.0f);
    EXPECT_FLOAT_EQ(v[0], 6.0f);
    EXPECT_FLOAT_EQ(v[2], 8.0f);
    float zero[3] = {0.0f, 0.0f, 0.0f};
    // A zero vector has no direction to scale and must stay zero; dividing by its length would
    // give NaN.
    ScaleToLength(zero, 1.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_FALSE(std::isnan(zero[1]));
}

TEST(MeshPools, PairTablesTellOrderedPairsApartAndGrowFromTheirPrime)
{
    EXPECT_EQ(PairHashTable(100).BucketCount(), 127);
    EXPECT_EQ(PairHashTable(0).BucketCount(), 31);

    PairHashTable table;
    // Only the addresses of these elements serve as values; their contents are never read.
    int values[400];
    for (int i = 0; i < 200; ++i) {
        // Each pair goes in both ways round with its own value, so a table that ignored the order
        // would return the wrong address. The 400 entries also force growth from 31 buckets.
        table.InsertPair(i, i + 1, &values[2 * i]);
        table.InsertPair(i + 1, i, &values[2 * i + 1]);
    }
    EXPECT_GT(table.BucketCount(), 31);
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(table.FindPair(i, i + 1), nullptr);
        EXPECT_EQ(table.FindPair(i, i + 1)->value, &values[2 * i]);
        EXPECT_EQ(table.FindPair(i + 1, i)->value, &values[2 * i + 1]);
    }
    EXPECT_EQ(table.FindPair(-1, INT32_MIN), nullptr);
    table.InsertPair(-1, INT32_MIN, nullptr);
    // The entry is found although its value is null, so a missing pair shows as a null node, not
    // as a null value.
    EXPECT_NE(table.FindPair(-1, INT32_MIN), nullptr);
    table.ClearHash();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.FindPair(0, 1), nullptr);
}

}  // namespace
