#include "quarn/terrain/HeightMapAnimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/terrain/SpoolKeyTimeline.h"

namespace {

class HFLerpTest : public PooledTest {
protected:
    // A key at time t holding a grid of side s filled from f(column, row).
    static void MakeKey(w3dCSpoolKey& key, double t, int32_t s, const std::function<uint16_t(int32_t, int32_t)>& f)
    {
        key.time = t;
        ASSERT_EQ(key.value.AllocateBlock(uint32_t(s * s * 2)), kNoErr);
        key.value.SetGridSide(s);
        CSpoolMem* b = key.value.Block();
        ASSERT_TRUE(b->Hold());
        uint16_t* g = reinterpret_cast<uint16_t*>(b->Get());
        for (int32_t r = 0; r < s; ++r)
            for (int32_t c = 0; c < s; ++c)
                g[r * s + c] = f(c, r);
        (void)b->Release(true, false);
    }
    static uint16_t At(const w3dCKeySpoolMemInfo& v, int32_t c, int32_t r)
    {
        CSpoolMem* b = v.Block();
        EXPECT_TRUE(b->Hold());
        const uint16_t e = reinterpret_cast<uint16_t*>(b->Get())[r * v.GridSide() + c];
        (void)b->Release(false, false);
        return e;
    }
    static int32_t Run(w3dCKeySpoolMemInfo& out, const w3dCSpoolKey* p, const w3dCSpoolKey* n, double t)
    {
        SSpoolEvalContext context;
        context.previous = p;
        context.next = n;
        context.t = t;
        return w3dCHFLerpEval::Instance().Evaluate(out, context);
    }
};

TEST_F(HFLerpTest, BlendsAcrossSides)
{
    w3dCSpoolKey p, n;
    MakeKey(p, 1.0, 256, [](int32_t c, int32_t r) { return uint16_t(c * 100 + r); });
    MakeKey(n, 3.0, 512, [](int32_t c, int32_t r) { return uint16_t(50000 - c * 10 - r); });
    w3dCKeySpoolMemInfo out;
    ASSERT_EQ(Run(out, &p, &n, 2.0), kNoErr);
    ASSERT_EQ(out.GridSide(), 512);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 5}, std::pair{511, 511}, std::pair{300, 17}}) {
        SCOPED_TRACE(c * 1000 + r);
        const int32_t a = At(p.value, c / 2, r / 2);
        const int32_t b = At(n.value, c, r);
        const int32_t d = b - a;
        EXPECT_EQ(At(out, c, r), uint16_t(a + (d >= 0 ? d / 2 : -((-d + 1) / 2))));
    }
    // At P's time the output is P resampled to the larger side.
    ASSERT_EQ(Run(out, &p, &n, 1.0), kNoErr);
    EXPECT_EQ(At(out, 301, 77), At(p.value, 150, 38));
}

TEST_F(HFLerpTest, FractionInFixedPoint)
{
    w3dCSpoolKey p, n;
    MakeKey(p, 0.0, 4, [](int32_t, int32_t) { return uint16_t(0); });
    MakeKey(n, 1.0, 4, [](int32_t, int32_t) { return uint16_t(65535); });
    w3dCKeySpoolMemInfo out;
    struct Case {
        double t;
        uint16_t value;
    } cases[] = {{0.75, 49151}, {0.0, 0}, {1.0, 65535}, {0.5, 32767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ASSERT_EQ(Run(out, &p, &n, c.t), kNoErr);
        EXPECT_EQ(At(out, 2, 3), c.value);
    }
}

TEST_F(HFLerpTest, SharesOrCopiesASingleKey)
{
    w3dCSpoolKey p, n;
    MakeKey(p, 0.0, 8, [](int32_t c, int32_t) { return uint16_t(c); });
    MakeKey(n, 2.0, 8, [](int32_t, int32_t) { return uint16_t(9); });
    w3dCKeySpoolMemInfo out;
    w3dCHFLerpEval& eval = w3dCHFLerpEval::Instance();
    EXPECT_EQ(eval.TypeWord(), 3u);
    ASSERT_EQ(eval.copyFlag, 0);

    // After the last key: shared without a texture, copied with one.
    ASSERT_EQ(Run(out, &p, nullptr, 5.0), kNoErr);
    EXPECT_EQ(out.Block(), p.value.Block());
    eval.copyFlag = 1;
    const int32_t copied = Run(out, &p, nullptr, 5.0);
    eval.copyFlag = 0;
    ASSERT_EQ(copied, kNoErr);
    EXPECT_NE(out.Block(), p.value.Block());
    EXPECT_EQ(out.GridSide(), 8);
    EXPECT_EQ(At(out, 5, 1), 5);

    // Two keys holding one block share it.
    w3dCSpoolKey same;
    same.time = 4.0;
    same.value = p.value;
    ASSERT_EQ(Run(out, &p, &same, 1.0), kNoErr);
    EXPECT_EQ(out.Block(), p.value.Block());

    // Two keys at one time take the earlier key instead of dividing by zero.
    n.time = p.time;
    ASSERT_EQ(Run(out, &p, &n, 0.0), kNoErr);
    EXPECT_EQ(At(out, 6, 2), 6);
}

TEST_F(HFLerpTest, KeySideLargerThanItsBlockIsRefused)
{
    w3dCSpoolKey p, n;
    MakeKey(p, 0.0, 4, [](int32_t, int32_t) { return uint16_t(1); });
    MakeKey(n, 1.0, 4, [](int32_t, int32_t) { return uint16_t(2); });
    n.value.SetGridSide(64);
    w3dCKeySpoolMemInfo out;
    EXPECT_EQ(Run(out, &p, &n, 0.5), kErrOutOfMemory);
}

}  // namespace

namespace {

class IVLerpTest : public PooledTest {
protected:
    static void MakePicture(w3dCSpoolKey& key, double t, const std::vector<uint32_t>& pixels)
    {
        key.time = t;
        ASSERT_EQ(key.value.AllocateBlock(uint32_t(pixels.size() * 4)), kNoErr);
        CSpoolMem* b = key.value.Block();
        ASSERT_TRUE(b->Hold());
        std::memcpy(b->Get(), pixels.data(), pixels.size() * 4);
        (void)b->Release(true, false);
    }
    static std::vector<uint32_t> Pixels(const w3dCKeySpoolMemInfo& v)
    {
        CSpoolMem* b = v.Block();
        std::vector<uint32_t> out(b->Size() / 4);
        EXPECT_TRUE(b->Hold());
        std::memcpy(out.data(), b->Get(), out.size() * 4);
        (void)b->Release(false, false);
        return out;
    }
    static int32_t Run(w3dCKeySpoolMemInfo& out, const w3dCSpoolKey* p, const w3dCSpoolKey* n, double t)
    {
        SSpoolEvalContext context;
        context.previous = p;
        context.next = n;
        context.t = t;
        return w3dCIVLerpEval::Instance().Evaluate(out, context);
    }
};

TEST_F(IVLerpTest, BlendsColoursTowardsTheNextKeyKeepingAlpha)
{
    w3dCSpoolKey black, white, whiteFirst, blackLast;
    MakePicture(black, 1.0, {0xFF000000u, 0x80102030u});
    MakePicture(white, 3.0, {0x00FFFFFFu, 0xFF302010u});
    MakePicture(whiteFirst, 1.0, {0x00FFFFFFu, 0xFF302010u});
    MakePicture(blackLast, 3.0, {0xFF000000u, 0x80102030u});
    w3dCKeySpoolMemInfo out;
    EXPECT_EQ(w3dCIVLerpEval::Instance().TypeWord(), 4u);
    struct Case {
        const w3dCSpoolKey* p;
        const w3dCSpoolKey* n;
        double t;
        std::vector<uint32_t> expected;
    } cases[] = {
        // Halfway floors in both directions; alpha stays the previous key's.
        {&black, &white, 2.0, {0xFF7F7F7Fu, 0x80202020u}},
        {&whiteFirst, &blackLast, 2.0, {0x007F7F7Fu, 0xFF202020u}},
        {&black, &white, 1.0, {0xFF000000u, 0x80102030u}},
        // Beyond the next key the blend stops at its colours.
        {&black, &white, 9.0, {0xFFFFFFFFu, 0x80302010u}},
        // After the last key: the previous key's pixels.
        {&black, nullptr, 2.0, {0xFF000000u, 0x80102030u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ASSERT_EQ(Run(out, c.p, c.n, c.t), kNoErr);
        EXPECT_EQ(Pixels(out), c.expected);
        // Never shares a key's block: the value always owns its pixels.
        EXPECT_NE(out.Block(), c.p->value.Block());
        EXPECT_EQ(out.RefCount(), 1);
    }
}

TEST_F(IVLerpTest, DegenerateKeys)
{
    w3dCSpoolKey p, n, empty, small;
    MakePicture(p, 2.0, {0xFF000000u, 0xFF000000u, 0xFF000000u});
    MakePicture(n, 2.0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    MakePicture(small, 4.0, {0xFFFFFFFFu});
    w3dCKeySpoolMemInfo out;
    // Two keys at one time: the earlier key's colours, no division by zero.
    ASSERT_EQ(Run(out, &p, &n, 2.0), kNoErr);
    EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u}));
    // A next key with fewer pixels blends only those it has.
    ASSERT_EQ(Run(out, &p, &small, 4.0), kNoErr);
    EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFF000000u}));
    // A previous key without a block leaves the value alone.
    ASSERT_EQ(Run(out, &empty, &n, 2.0), kNoErr);
    EXPECT_EQ(Pixels(out).size(), 3u);
}

// The keys of a grid timeline: a recorded key keeps its bytes when the live grid is written
// afterwards (the terrain writes its grid in place, so recording copies); duplicates, key
// copies and the two value passes count on the keys' blocks.
TEST_F(HFLerpTest, GridKeysKeepTheirBytesAndCopiesShareTheirBlocks)
{
    w3dCSpoolKeyTimeline timeline;
    w3dCKeySpoolMemInfo live;
    timeline.BindValue(&live);
    const uint8_t first[4] = {1, 1, 1, 1};
    ASSERT_EQ(live.SetBytes(first, 4), kNoErr);
    bool created = false;
    const double t0 = 0.0, t1 = 1.0;
    ASSERT_EQ(timeline.RecordValueAtKeyTime(&t0, &created), kNoErr);
    ASSERT_TRUE(created);
    w3dCSpoolKey& key = *timeline.KeyAt(0);
    {
        CHolder held(live.Block(), true);
        live.Block()->Get()[0] = 9;
    }
    EXPECT_FALSE(key.value.ValuesEqual(live));
    EXPECT_FALSE(timeline.IsValueKeyedAt(&t0));
    ASSERT_EQ(timeline.RecordValueAtKeyTime(&t1, &created), kNoErr);
    EXPECT_FALSE(timeline.KeysEqual(0, 1));

    // A duplicate of a selected key shares its block: one count more.
    (void)timeline.SelectKey(0, true);
    ASSERT_EQ(timeline.DuplicateSelectedKeys(), kNoErr);
    ASSERT_EQ(timeline.KeyCount(), 3u);
    EXPECT_EQ(timeline.KeyAt(1)->value.Block(), timeline.KeyAt(0)->value.Block());
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 2);
    EXPECT_TRUE(timeline.KeysEqual(0, 1));
    EXPECT_EQ(timeline.SelectedCount(), 1);

    w3dCSpoolKey* copy = timeline.CopyKey(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 3);
    timeline.DeleteKeyCopy(copy);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 2);

    ASSERT_EQ(timeline.FirstValuePass(), kNoErr);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 4);
    EXPECT_EQ(timeline.KeyAt(2)->value.RefCount(), 2);
    ASSERT_EQ(timeline.SecondValuePass(), kNoErr);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 2);

    // Removing the duplicate leaves the first key's block and bytes.
    ASSERT_EQ(timeline.RemoveKey(1), kNoErr);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 1);
    EXPECT_EQ(timeline.RemoveMatchingKey(*timeline.KeyAt(0)), kNoErr);
    EXPECT_EQ(timeline.KeyCount(), 1u);

    // Through the timeline interface an undo step keeps a key with: a kept copy goes back in
    // time order sharing its block, and a key moved past another is sorted into its place.
    w3dCTimelineBase& any = timeline;
    w3dCKeyframeBase* kept = any.CopyKey(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(timeline.KeyAt(0)->value.RefCount(), 2);
    kept->time = 0.5;
    ASSERT_EQ(any.InsertKeyInOrder(*kept), kNoErr);
    ASSERT_EQ(timeline.KeyCount(), 2u);
    EXPECT_EQ(timeline.KeyAt(0)->time, 0.5);
    EXPECT_EQ(timeline.KeyAt(1)->time, 1.0);
    EXPECT_EQ(timeline.KeyAt(1)->value.RefCount(), 3);
    any.DeleteKeyCopy(kept);
    EXPECT_EQ(timeline.KeyAt(1)->value.RefCount(), 2);
    timeline.KeyAt(0)->time = 3.0;
    ASSERT_EQ(any.SortKeys(), kNoErr);
    EXPECT_EQ(timeline.KeyAt(0)->time, 1.0);
    EXPECT_EQ(timeline.KeyAt(1)->time, 3.0);
}

} // namespace
