/*
 * Checks a seeded random generator: its state, the numbers, vectors, shuffles and byte scrambling
 * drawn from it, and the lattice hashes and noise fields, which take coordinates and no seed. The
 * state is a small value, so a copy of a seed replays the same words; comparing a used seed with a
 * copy advanced by hand tells how many words a method drew. The Gaussian draws also share a cache
 * of the thread outside the seed, and tests that depend on it empty it first.
 */
#include "fulcrum/core/Random.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

static_assert(sizeof(CRndSeed) == 8 && std::is_trivially_copyable_v<CRndSeed>);

bool SameState(const CRndSeed& a, const CRndSeed& b) { return a.sum == b.sum && a.lags == b.lags; }

// Takes the seed by value, so the caller's seed stays where it was; the replay seeds below can be
// advanced for a comparison and then drawn from.
CRndSeed Advanced(CRndSeed s, int words)
{
    for (int i = 0; i < words; ++i)
        CRandom::uint32_(s);
    return s;
}

// A seed whose next word is w.
CRndSeed SeedGiving(uint32_t w)
{
    // A draw adds a mix of table words chosen by the lags to sum and returns the new sum. With sum
    // at 0 the probe returns the mix alone, so w minus the mix, modulo 2^32, makes the next word
    // w.
    CRndSeed s(3u), probe(3u);
    probe.sum = 0;
    s.sum = w - CRandom::uint32_(probe);
    return s;
}

// Leaves this thread's single-precision Gaussian cache empty.
void EmptyGaussCaches()
{
    // A Gaussian draw that leaves the seed unchanged was served from the cache and emptied it. One
    // that moved the seed filled the cache with its second value, so another draw takes that out.
    // The double-precision cache is separate and gets the same treatment.
    CRndSeed t(99u);
    CRndSeed before = t;
    CRandom::realg_(t);
    if (!SameState(t, before))
        CRandom::realg_(t);
    before = t;
    CRandom::lrealg_(t);
    if (!SameState(t, before))
        CRandom::lrealg_(t);
}

TEST(RandomSeed, SeedingSetsTheSumAndTheFourLagOffsets)
{
    CRndSeed s(1000u);
    EXPECT_EQ(s.sum, 1000u);
    // 1000 mod 47, 53, 59, 61 = 13, 46, 56, 24, as byte offsets.
    EXPECT_EQ(s.lags, (52u << 24) | (184u << 16) | (224u << 8) | 96u);
    EXPECT_TRUE(SameState(CRndSeed(), CRndSeed(0)));

    EXPECT_EQ(CRandom::Seed("ab"), 0x2E4BCEu);
    EXPECT_EQ(CRandom::Seed("a"), 97u);
    EXPECT_EQ(CRandom::Seed(""), 0u);
    EXPECT_EQ(CRandom::Seed(nullptr), 0u);
    EXPECT_TRUE(SameState(CRndSeed("ab"), CRndSeed(0x2E4BCEu)));
    CRndSeed t;
    t.SetSeed("ab");
    EXPECT_TRUE(SameState(t, CRndSeed("ab")));
}

TEST(RandomSeed, FirstDrawFromSeedZeroReadsTheWrappedOffsets)
{
    CRndSeed s;
    s.SetSeed(0);
    // Offsets of zero step back around their streams, by 1, 3, 6 and 7 words: in the 47-word
    // stream 188 - 4 = 184, in the 61-word one 244 - 28 = 216.
    uint32_t v = std::rotl(kRndWords[184 / 4], 1) ^ std::rotl(kRndWords[200 / 4], 2) ^
                 std::rotl(kRndWords[212 / 4], 3) ^ kRndWords[216 / 4];
    EXPECT_EQ(CRandom::uint32_(s), v);
    EXPECT_EQ(s.sum, v);
    EXPECT_EQ(s.lags, (184u << 24) | (200u << 16) | (212u << 8) | 216u);
    int32_t next = CRandom::int32_(s);
    EXPECT_EQ(next, int32_t(s.sum));
}

TEST(RandomSeed, EachLagStreamCyclesThroughItsPrimeLength)
{
    const struct {
        int shift, cycle;
    } streams[] = {{24, 47}, {16, 53}, {8, 59}, {0, 61}};
    CRndSeed start(12345u);
    for (auto st : streams) {
        uint32_t first = (start.lags >> st.shift) & 255;
        CRndSeed s = start;
        for (int i = 1; i <= st.cycle; ++i) {
            CRandom::uint32_(s);
            uint32_t off = (s.lags >> st.shift) & 255;
            ASSERT_EQ(off % 4, 0u);
            // Offsets are in bytes: the longest stream, 61 words, ends at 240, which still fits
            // the 8 bits it has in lags.
            ASSERT_LT(off, uint32_t(4 * st.cycle));
            if (i < st.cycle) {
                ASSERT_NE(off, first) << "stream at bit " << st.shift << " step " << i;
            }
        }
        EXPECT_EQ((s.lags >> st.shift) & 255, first) << "stream at bit " << st.shift;
    }
}

TEST(RandomSeed, EqualSeedsAndCopiesReplayTheSameStream)
{
    CRndSeed a(777u), b(777u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(CRandom::uint32_(a), CRandom::uint32_(b));
    CRndSeed fork = a;
    std::vector<uint32_t> first(50), second(50);
    CRandom::array_(first.data(), 50, a);
    for (auto& v : second)
        v = CRandom::uint32_(fork);
    EXPECT_EQ(first, second);
    // A damaged lag word still reads inside the table.
    CRndSeed damaged;
    // All four offsets become 255, above the largest valid one, 240, and not a multiple of 4.
    damaged.lags = 0xFFFFFFFFu;
    for (int i = 0; i < 300; ++i)
        CRandom::uint32_(damaged);
}

TEST(RandomReals, RangesHoldOverManyDraws)
{
    CRndSeed s(42u);
    double sum = 0;
    for (int i = 0; i < 200000; ++i) {
        float r = CRandom::real_(s), p = CRandom::realp_(s), sg = CRandom::reals_(s);
        double lr = CRandom::lreal_(s), lp = CRandom::lrealp_(s), ls = CRandom::lreals_(s);
        ASSERT_TRUE(r >= 0.0f && r < 1.0f) << r;
        ASSERT_TRUE(p > 0.0f && p <= 1.0f) << p;
        ASSERT_TRUE(sg != 0.0f && sg >= -1.0f && sg <= 1.0f) << sg;
        ASSERT_TRUE(lr >= 0.0 && lr < 1.0) << lr;
        ASSERT_TRUE(lp > 0.0 && lp <= 1.0) << lp;
        ASSERT_TRUE(ls != 0.0 && ls >= -1.0 && ls <= 1.0) << ls;
        ASSERT_GT(CRandom::reale_(s), -1e-6f);
        sum += r;
    }
    EXPECT_NEAR(sum / 200000, 0.5, 0.01);
}

TEST(RandomReals, RealsAreBuiltFromTheWordsBits)
{
    CRndSeed s(5u), t(5u);
    uint32_t w = CRandom::uint32_(t);
    // The low 23 bits become the fraction of a float in [1, 2), and subtracting 1 shifts it to [0,
    // 1). A fraction of 0x400000 gives 1.5 - 1 = 0.5.
    EXPECT_EQ(CRandom::real_(s), std::bit_cast<float>(0x3F800000u | (w & 0x7FFFFFu)) - 1.0f);
    uint32_t hi = CRandom::uint32_(t), lo = CRandom::uint32_(t);
    // The first word gives the upper 20 fraction bits and the second the lower 32, so the order of
    // the two draws matters. 2 - x maps [1, 2) to (0, 1].
    double x = std::bit_cast<double>((uint64_t((hi & 0xFFFFFu) | 0x3FF00000u) << 32) | lo);
    EXPECT_EQ(CRandom::lrealp_(s), 2.0 - x);
    // The exponential deviate is -ln of a realp_ value.
    CRndSeed e(8u), u(8u);
    EXPECT_NEAR(CRandom::reale_(3.0f, e), -3.0 * std::log(CRandom::realp_(u)), 1e-4);
}

TEST(RandomReals, ExtremeWordsStayInsideTheRanges)
{
    const float ulp = 1.0f / 8388608.0f;
    auto draw = [](auto f, uint32_t w) {
        CRndSeed s = SeedGiving(w);
        return f(s);
    };
    auto real = [](CRndSeed& s) { return CRandom::real_(s); };
    auto realp = [](CRndSeed& s) { return CRandom::realp_(s); };
    auto reals = [](CRndSeed& s) { return CRandom::reals_(s); };
    EXPECT_EQ(draw(real, 0x007FFFFFu), 1.0f - ulp);
    EXPECT_EQ(draw(real, 0xFF800000u), 0.0f);
    EXPECT_EQ(draw(realp, 0x00000000u), 1.0f);
    EXPECT_EQ(draw(realp, 0x007FFFFFu), ulp);
    // The top bit chooses the sign, set for positive, and the low 23 bits give the size as in
    // realp_, so zero cannot come out.
    EXPECT_EQ(draw(reals, 0x80000000u), 1.0f);
    EXPECT_EQ(draw(reals, 0x807FFFFFu), ulp);
    EXPECT_EQ(draw(reals, 0x00000000u), -1.0f);
    EXPECT_EQ(draw(reals, 0x007FFFFFu), -ulp);

    // Two words whose double rounds up to 2 in single precision: lreals_ still avoids 0.
    CRndSeed probe(3u);
    probe.sum = 0;
    // v1 and v2 are what the first and second draw add to sum. After SeedGiving(w1) the second
    // word is therefore w1 + v2.
    uint32_t v1 = CRandom::uint32_(probe);
    uint32_t v2 = CRandom::uint32_(probe) - v1;
    bool found = false;
    for (uint32_t top = 0; top < 4096 && !found; ++top) {
        // The low 20 bits, all ones, are the upper fraction bits of the double; a second word from
        // 0xF0000000 up adds four more. A float keeps only 23, so these 24 ones round up to 2. The
        // 12 bits varied by top do not enter the fraction, but they move the sum w1 + v2.
        uint32_t w1 = (top << 20) | 0xFFFFFu;
        if (w1 + v2 < 0xF0000000u)
            continue;
        found = true;
        CRndSeed s = SeedGiving(w1);
        double v = CRandom::lreals_(s);
        EXPECT_NE(v, 0.0);
        EXPECT_NEAR(std::fabs(v), ulp, 1e-12);
    }
    EXPECT_TRUE(found);
}

TEST(RandomReals, GaussianPairsComeCosineFirstThenSineFromTheCache)
{
    EmptyGaussCaches();
    CRndSeed s(2024u), replay(2024u);
    float g1 = CRandom::realg_(s);
    float g2 = CRandom::realg_(s);
    // One pair costs two words: the first gives the radius, the second the angle. Advanced works
    // on a copy, so replay can still produce them below.
    EXPECT_TRUE(SameState(s, Advanced(replay, 2))); // the second value drew nothing
    float u = CRandom::realp_(replay);
    float theta = CRandom::real_(replay) * 6.2831855f;
    float r = std::sqrt(-2.0f * std::log(u));
    EXPECT_NEAR(g1, r * std::cos(theta), 1e-4f);
    EXPECT_NEAR(g2, r * std::sin(theta), 1e-4f);

    CRndSeed d(31u), dreplay(31u);
    double l1 = CRandom::lrealg_(d);
    double l2 = CRandom::lrealg_(d);
    EXPECT_TRUE(SameState(d, Advanced(dreplay, 4)));
    double lu = CRandom::lrealp_(dreplay);
    double lt = CRandom::lreal_(dreplay) * 6.283185307179586;
    double lr = std::sqrt(-2.0 * std::log(lu));
    EXPECT_NEAR(l1, lr * std::cos(lt), 1e-12);
    EXPECT_NEAR(l2, lr * std::sin(lt), 1e-12);
    EXPECT_NEAR(CRandom::lrealg_(10.0, 0.0, d), 10.0, 1e-12);

    // The cache is the calling thread's: another thread starts with it empty.
    EmptyGaussCaches();
    // This fills the cache of the main thread; if the cache were shared, the other thread's draw
    // would take that value and leave its seed unchanged.
    CRandom::realg_(s);
    bool drew = false;
    std::thread other([&] {
        CRndSeed t(5u);
        CRandom::realg_(t);
        drew = !SameState(t, CRndSeed(5u));
    });
    other.join();
    EXPECT_TRUE(drew);

    // The distribution: mean 0, deviation 1.
    double sum = 0, sq = 0;
    for (int i = 0; i < 100000; ++i) {
        double g = CRandom::realg_(s);
        sum += g;
        sq += g * g;
    }
    EXPECT_NEAR(sum / 100000, 0.0, 0.02);
    EXPECT_NEAR(sq / 100000, 1.0, 0.02);
}

TEST(RandomDice, DiceAndCoinsStayInTheirRanges)
{
    CRndSeed s(3u);
    int seen[6] = {};
    for (int i = 0; i < 6000; ++i) {
        EXPECT_EQ(CRandom::dice_(1, s), 0u);
        EXPECT_EQ(CRandom::dice_(0, s), 0u);
        EXPECT_EQ(CRandom::dice_(6, 0, s), 0u);
        EXPECT_EQ(CRandom::coin_(0u, s), 0u);
        EXPECT_EQ(CRandom::coin_(1.0f, s), 1u);
        EXPECT_EQ(CRandom::coin_(0.0f, s), 0u);
        EXPECT_EQ(CRandom::coin_(5u, 5u, s), 1u);
        uint32_t d = CRandom::dice_(6, s);
        ASSERT_LT(d, 6u);
        ++seen[d];
        ASSERT_LE(CRandom::dice_(6, 10, s), 50u);
    }
    for (int n : seen)
        EXPECT_GT(n, 800);

    // More than 16 dice take the normal approximation of the sum.
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        uint32_t v = CRandom::dice_(6, 100, s);
        ASSERT_LE(v, 500u);
        sum += v;
    }
    // A die averages 2.5, so 100 of them average 250.
    EXPECT_NEAR(sum / 20000, 250.0, 1.0);
    EXPECT_EQ(CRandom::dice_(1, 100, s), 0u);
}

TEST(RandomGeometry, UnitVectorsAndRotations)
{
    CRndSeed s(11u);
    for (int i = 0; i < 200; ++i) {
        C2Vector v2 = CRandom::C2Vector_(s);
        EXPECT_NEAR(v2.Mag(), 1.0f, 1e-5f);
        C3Vector v3 = CRandom::C3Vector_(s);
        EXPECT_NEAR(v3.Mag(), 1.0f, 1e-5f);
        C22Matrix m2 = CRandom::C22Matrix_(s);
        EXPECT_NEAR(m2.Determinant(), 1.0f, 1e-5f);
        EXPECT_NEAR(m2.m00, m2.m11, 1e-7f);
        C33Matrix m3 = CRandom::C33Matrix_(s);
        // A rotation times its transpose is the identity, whose diagonal lies at indices 0, 4 and
        // 8 of the nine. The determinant of +1 then rules out a reflection, which passes the first
        // check too.
        C33Matrix id = m3 * m3.Transpose();
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(id.Access()[k], k % 4 == 0 ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(m3.Determinant(), 1.0f, 1e-5f);
    }
}

TEST(RandomArrays, ArraysEqualTheSameNumberOfSingleDraws)
{
    EmptyGaussCaches();
    CRndSeed a(17u), b(17u);
    float f[9], g[8], e[9];
    C3Vector v[3];
    CRandom::array_(f, 9, a);
    CRandom::arrayg_(g, 8, 1.0f, 2.0f, a); // whole pairs: the shared cache ends empty
    CRandom::arraye_(e, 9, 4.0f, a);
    CRandom::array_(v, 3, a);
    // The single draws must run in the order of the array calls above, since both seeds have to
    // spend their words alike.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f[i], CRandom::real_(b));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g[i], CRandom::realg_(1.0f, 2.0f, b));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(e[i], CRandom::reale_(4.0f, b));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], CRandom::C3Vector_(b));
    EXPECT_TRUE(SameState(a, b));
    CRandom::array_(static_cast<double*>(nullptr), 5, a);
    EXPECT_TRUE(SameState(a, b));
}

TEST(RandomShuffle, ShufflesPermuteAndDrawOneWordFewerThanTheCount)
{
    CRndSeed s(8u);
    int32_t one[1] = {5};
    CRandom::shuffle_(one, 1, s);
    EXPECT_EQ(one[0], 5);
    EXPECT_TRUE(SameState(s, CRndSeed(8u)));

    std::vector<double> values(100);
    std::iota(values.begin(), values.end(), 0.0);
    CRandom::shuffle_(values.data(), 100, s);
    // The last element left has no choice, which is why 100 values cost 99 words and a single
    // value costs none.
    EXPECT_TRUE(SameState(s, Advanced(CRndSeed(8u), 99)));
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sorted[i], i);
    EXPECT_NE(values, sorted);

    char text[] = "abcdefgh";
    CRndSeed t(1u);
    CRandom::shuffle_(text, t);
    EXPECT_TRUE(SameState(t, Advanced(CRndSeed(1u), 7)));
    std::string shuffled(text);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, "abcdefgh");
}

TEST(RandomCrypt, ScramblingTwiceRestoresWhateverTheAlignment)
{
    const char plain[] = "The quick brown fox jumps over the lazy dog, twice over.";
    const uint32_t n = sizeof(plain);
    alignas(8) char first[80], second[80];
    // The text starts at an odd address here and at offset 3 later; the result must depend on key
    // and position, not on alignment.
    std::memcpy(first + 1, plain, n);
    CRandom::crypt_(first + 1, n, 0xC0FFEEu);
    int unchanged = 0;
    for (uint32_t i = 0; i < n; ++i)
        unchanged += first[1 + i] == plain[i];
    EXPECT_LT(unchanged, 4); // every byte takes part, not only a quarter of them
    // Restored at another address.
    std::memcpy(second + 3, first + 1, n);
    CRandom::crypt_(second + 3, n, 0xC0FFEEu);
    EXPECT_EQ(std::memcmp(second + 3, plain, n), 0);

    char keyed[n];
    std::memcpy(keyed, plain, n);
    CRandom::crypt_(keyed, n, "secret");
    CRandom::crypt_(keyed, n, CRandom::Seed("secret"));
    EXPECT_EQ(std::memcmp(keyed, plain, n), 0);
    CRandom::crypt_(static_cast<char*>(nullptr), 10, 1u);
    CRandom::crypt_(keyed, 0, 1u);
    EXPECT_EQ(std::memcmp(keyed, plain, n), 0);

    if (!CMemPool::Objects()) {
        ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
    }
    CMemBlock block(n, CMemPool::Data(), false);
    ASSERT_TRUE(block.IsValid());
    std::memcpy(block.Get(), plain, n);
    CRandom::crypt_(block, "key");
    EXPECT_NE(std::memcmp(block.Get(), plain, n), 0);
    CRandom::crypt_(block, "key");
    EXPECT_EQ(std::memcmp(block.Get(), plain, n), 0);
    CMemBlock empty(0, CMemPool::Data(), true);
    CRandom::crypt_(empty, 3u);
}

TEST(RandomLattice, HashesComposeAndBlocksRunFirstCoordinateFastest)
{
    EXPECT_NE(CRandom::lattice_(1, 2), CRandom::lattice_(2, 1));
    EXPECT_NE(CRandom::lattice_(0), CRandom::lattice_(1));
    // The last coordinate is hashed by itself, rotated by 4 bits and folded into the one before it
    // by exclusive or, so four dimensions reduce to three, and three to two.
    EXPECT_EQ(CRandom::lattice_(3, 4, 5),
              CRandom::lattice_(3, int32_t(uint32_t(4) ^ std::rotl(CRandom::lattice_(5), 4))));
    EXPECT_EQ(CRandom::lattice_(3, 4, 5, 6),
              CRandom::lattice_(3, 4, int32_t(uint32_t(5) ^ std::rotl(CRandom::lattice_(6), 4))));

    uint32_t b8[8], b27[27], b9[9], b4[4], b3[3], b2[2];
    CRandom::lattice8_(b8, 10, -3, 7);
    CRandom::lattice27_(b27, 10, -3, 7);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(b8[i + 2 * j + 4 * k], CRandom::lattice_(10 + i, -3 + j, 7 + k));
                // The 27-block starts one below the base on each axis, so b8[0] is found at 1 + 3
                // + 9 = 13.
                EXPECT_EQ(b27[(i + 1) + 3 * (j + 1) + 9 * (k + 1)], b8[i + 2 * j + 4 * k]);
            }
    CRandom::lattice9_(b9, 0, 0);
    CRandom::lattice4_(b4, -1, -1);
    EXPECT_EQ(b9[0], b4[0]);
    EXPECT_EQ(b9[1], b4[1]);
    EXPECT_EQ(b9[3], b4[2]);
    EXPECT_EQ(b9[4], CRandom::lattice_(0, 0));
    CRandom::lattice3_(b3, std::numeric_limits<int32_t>::max());
    CRandom::lattice2_(b2, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(b3[1], b2[0]);
    // The neighbour above the largest int32_t wraps to the smallest one instead of overflowing.
    EXPECT_EQ(b3[2], CRandom::lattice_(std::numeric_limits<int32_t>::min()));
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 and rises in between, with slope 0 at both ends.
float Contrast(float g) { return (3.0f - 2.0f * g) * g * g; }

TEST(RandomNoise, LatticePointsCarryTheirHashedValues)
{
    for (int32_t x : {0, 1, 7, 1000}) {
        // The upper 16 bits of the hash give a value in [0, 1), which is then squeezed into
        // [0.125, 0.875) before the contrast curve.
        float v0 = float(CRandom::lattice_(x) >> 16) / 65536.0f;
        EXPECT_FLOAT_EQ(CRandom::noise_(double(x)), Contrast(0.75f * v0 + 0.125f)) << x;
    }
    // -1 lies at the far end of cell -2: the value at the boundary seen from the other side.
    float vm1 = float(CRandom::lattice_(-1) >> 16) / 65536.0f;
    EXPECT_NEAR(CRandom::noise_(-1.0), Contrast(0.75f * vm1 + 0.125f), 1e-6f);

    float k = float(CRandom::lattice_(3, 5) >> 21) / 2048.0f + 0.3f;
    EXPECT_FLOAT_EQ(CRandom::noise_(3.0, 5.0), (1.17188f - 0.48828f * k) * k * k);
    EXPECT_EQ(CRandom::softnoise_(3.25, 5.5), CRandom::noise_(3.25, 5.5));

    // Only the top 4 bits of the hash count in three dimensions. The levels n / 15 are rounded to
    // four decimals: 7 gives 0.4667.
    uint32_t field = CRandom::lattice_(2, -4, 9) >> 28;
    float v = float(std::round(field / 15.0 * 10000) / 10000);
    EXPECT_FLOAT_EQ(CRandom::noise_(2.0, -4.0, 9.0), Contrast(0.625f * v + 0.1875f));
    // Far-away and undefined coordinates are evaluated without a fault.
    CRandom::noise_(1e300, -1e300, std::nan(""));
    CRandom::noise_(-1e300, 1e300);
}

TEST(RandomNoise, NoiseIsContinuousAcrossCellBorders)
{
    const double eps = 1e-7;
    // In three dimensions the x edges read corner differences from four-decimal tables, so the
    // field may step by about 1e-4 across a face of constant x.
    const double tolerance3[3] = {2e-4, 1e-5, 1e-5};
    // Negative borders are included because truncating toward zero would pick the wrong cell
    // there, where rounding down is needed.
    for (double b : {-3.0, -1.0, 0.0, 1.0, 2.0, 17.0}) {
        EXPECT_NEAR(CRandom::noise_(b - eps), CRandom::noise_(b + eps), 1e-5) << b;
        EXPECT_NEAR(CRandom::noise_(b - eps, 0.3), CRandom::noise_(b + eps, 0.3), 1e-5) << b;
        EXPECT_NEAR(CRandom::noise_(0.6, b - eps), CRandom::noise_(0.6, b + eps), 1e-5) << b;
        for (int axis = 0; axis < 3; ++axis) {
            double lo[3] = {0.3, 0.45, 0.7}, hi[3] = {0.3, 0.45, 0.7};
            lo[axis] = b - eps;
            hi[axis] = b + eps;
            EXPECT_NEAR(CRandom::noise_(lo[0], lo[1], lo[2]), CRandom::noise_(hi[0], hi[1], hi[2]),
                        tolerance3[axis])
                << b << " axis " << axis;
        }
    }
}

TEST(RandomNoise, GradientFollowsTheFieldInEveryAxis)
{
    const double h = 1e-3;
    int checked = 0;
    for (double x = 0.1; x < 3; x += 0.37) {
        double y = 1.3 - x * 0.5, z = 0.2 + x * 0.7;
        C3Vector g;
        float n = CRandom::noise_(x, y, z, g);
        EXPECT_EQ(n, CRandom::noise_(x, y, z));
        // The noise is the contrast curve of the field: its differences are the gradient
        // times one positive factor.
        double fd[3] = {
            (CRandom::noise_(x + h, y, z) - CRandom::noise_(x - h, y, z)) / (2 * h),
            (CRandom::noise_(x, y + h, z) - CRandom::noise_(x, y - h, z)) / (2 * h),
            (CRandom::noise_(x, y, z + h) - CRandom::noise_(x, y, z - h)) / (2 * h),
        };
        double gg = double(g.x) * g.x + double(g.y) * g.y + double(g.z) * g.z;
        if (gg < 0.01)
            continue;
        // The factor that fits best between the differences and g, found by projecting one on the
        // other. It must be positive because the contrast curve rises, and points with a nearly
        // zero gradient are skipped above as the division by gg would magnify errors.
        double k = (fd[0] * g.x + fd[1] * g.y + fd[2] * g.z) / gg;
        EXPECT_GT(k, 0.0);
        EXPECT_NEAR(fd[0], k * g.x, 0.02) << x;
        EXPECT_NEAR(fd[1], k * g.y, 0.02) << x;
        EXPECT_NEAR(fd[2], k * g.z, 0.02) << x;
        ++checked;
    }
    EXPECT_GT(checked, 4);
}

TEST(RandomNoise, TurbulenceSumsFiveOctaves)
{
    C3Vector g, sum;
    float expect = 0;
    for (int k = 0; k < 5; ++k) {
        C3Vector gk;
        float s = float(1 << k);
        // Octave k runs at 2^k times the frequency with weight 1 / 2^k. The weights sum to 1.9375,
        // and 1 / 1.9375 is the 0.516129 below; the gradients are added without a weight.
        expect += CRandom::noise_(0.3 * s, 0.6 * s, 0.9 * s, gk) / s;
        sum += gk;
    }
    EXPECT_FLOAT_EQ(CRandom::turbulence_(0.3, 0.6, 0.9, g), expect * 0.516129f);
    EXPECT_EQ(g, sum);
}

} // namespace
