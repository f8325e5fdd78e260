#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/MeshTimeline.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/TimeEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/PathVertexTimeline.h"
#include "quarn/terrain/HeightMapAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"

namespace {

// The same operations on the four plain number timelines: their values differ only in type and
// equality.
template <class TL>
class KeyedTimelineTypedTest : public PooledTest {
protected:
    using V = typename TL::Value;
    using K = typename TL::Key;

    // Keys at the given times holding the given values, recorded through the bound value.
    void Key(std::initializer_list<std::pair<double, V>> keys)
    {
        tl.BindValue(&value);
        for (auto [t, v] : keys) {
            value = v;
            bool created = false;
            ASSERT_EQ(tl.RecordValue(&t, &created), kNoErr);
            ASSERT_TRUE(created);
        }
    }
    std::vector<double> Times()
    {
        std::vector<double> out;
        for (uint32_t i = 0; i < tl.KeyCount(); ++i)
            out.push_back(tl.KeyAt(int32_t(i))->time);
        return out;
    }
    V value{};
    TL tl;
};

using KeyedTimelineTypes = ::testing::Types<w3dCDoubleTimeline, w3dCFloatTimeline, w3dCLongTimeline, w3dCULongTimeline>;
TYPED_TEST_SUITE(KeyedTimelineTypedTest, KeyedTimelineTypes);

TYPED_TEST(KeyedTimelineTypedTest, StepsOrBlendsAndEditsKeys)
{
    using V = typename TestFixture::V;
    using K = typename TestFixture::K;
    auto& tl = this->tl;
    V& value = this->value;

    // Empty: nothing evaluated, the bound value left alone.
    int32_t evaluated = 1;
    double t = 1.0;
    value = V(7);
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(value, V(7));

    // Without an evaluator each key holds until the next; outside the keys the ends hold.
    this->Key({{0.0, V(10)}, {2.0, V(20)}});
    for (auto [at, expected] : {std::pair{1.0, V(10)}, {2.0, V(20)}, {-5.0, V(10)}, {7.0, V(20)}}) {
        ASSERT_EQ(tl.Evaluate(&at, &evaluated), kNoErr);
        EXPECT_EQ(evaluated, 1);
        EXPECT_EQ(value, expected) << at;
    }
    // The shared linear evaluator blends.
    tl.SetEvaluator(w3dCLerpEvalT<K, V>::Shared(), false);
    t = 1.0;
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
    EXPECT_EQ(value, V(15));

    // Recording an unchanged value within 1e-4 of its key adds nothing.
    bool created = true;
    value = V(20);
    t = 2.00005;
    ASSERT_EQ(tl.RecordValue(&t, &created), kNoErr);
    EXPECT_FALSE(created);
    EXPECT_EQ(tl.KeyCount(), 2u);

    // A key at the time of another with a different value is no match.
    K other = *tl.KeyAt(1);
    other.value = V(21);
    EXPECT_EQ(tl.RemoveMatchingKey(&other), kErrNotFound);
    EXPECT_EQ(tl.KeyCount(), 2u);
    EXPECT_FALSE(tl.KeysEqual(0, 1));

    // Insert goes before a key of the same time; FindOrCreateKey finds an exact time only.
    K inserted = *tl.KeyAt(1);
    inserted.value = V(5);
    ASSERT_EQ(tl.InsertKey(&inserted), kNoErr);
    EXPECT_EQ(tl.KeyAt(1)->value, V(5));
    EXPECT_EQ(tl.KeyAt(2)->value, V(20));
    t = 1.0;
    ASSERT_NE(tl.FindOrCreateKey(&t, &created), nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(this->Times(), (std::vector<double>{0, 1, 2, 2}));

    // A matching key goes, with every other key of its time and value.
    ASSERT_EQ(tl.RemoveMatchingKey(tl.KeyAt(3)), kNoErr);
    EXPECT_EQ(this->Times(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(tl.KeyAt(2)->value, V(5));

    // Duplicating the selected key: the copy after it stays selected, the source does not.
    EXPECT_EQ(tl.SelectKey(1, true), 1);
    ASSERT_EQ(tl.DuplicateSelectedKeys(), kNoErr);
    EXPECT_EQ(this->Times(), (std::vector<double>{0, 1, 1, 2}));
    EXPECT_FALSE(tl.KeyAt(1)->IsSelected());
    EXPECT_TRUE(tl.KeyAt(2)->IsSelected());
    EXPECT_EQ(tl.SelectedCount(), 1);
    EXPECT_EQ(tl.SelectedKey(1), tl.KeyAt(2));
    EXPECT_EQ(tl.SelectedKey(2), nullptr);

    // A copy shares the evaluator and counts its selected keys.
    tl.SetRepeatMode(3);
    w3dCTimelineBase* copy = nullptr;
    ASSERT_EQ(tl.CopyTo(&copy), kNoErr);
    EXPECT_EQ(copy->KeyCount(), 4u);
    EXPECT_EQ(copy->SelectedCount(), 1);
    EXPECT_EQ(copy->Evaluator(), tl.Evaluator());
    EXPECT_FALSE(copy->OwnsEvaluator());
    EXPECT_EQ(copy->RepeatMode(), 3);
    delete copy;
}

class KeyedTimelineTest : public PooledTest {
protected:
    using K = w3dCKeyframeT<double>;
    void Key(std::initializer_list<std::pair<double, double>> keys)
    {
        tl.BindValue(&value);
        for (auto [t, v] : keys) {
            value = v;
            bool created = false;
            ASSERT_EQ(tl.RecordValueAtKeyTime(&t, &created), kNoErr);
        }
    }
    std::vector<double> Times()
    {
        std::vector<double> out;
        for (uint32_t i = 0; i < tl.KeyCount(); ++i)
            out.push_back(tl.KeyAt(int32_t(i))->time);
        return out;
    }
    double At(double t)
    {
        int32_t evaluated = 0;
        EXPECT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
        return value;
    }
    double value = 0.0;
    w3dCDoubleTimeline tl;
};

TEST_F(KeyedTimelineTest, ACloseTimeCountsOnlyAtTheCursor)
{
    Key({{0, 0}, {1, 10}, {2, 20}});
    const double close = 1.0 + 5e-11;
    double t = 0.5;
    EXPECT_EQ(tl.LocateKey(&t, false), 0);
    EXPECT_EQ(tl.LocateKey(&close, true), 2);  // the walk compares exactly
    t = 1.0;
    EXPECT_EQ(tl.LocateKey(&t, false), 1);
    EXPECT_EQ(tl.LocateKey(&close, true), 1);  // the cursor's key is within 1e-10
}

TEST_F(KeyedTimelineTest, WrapTimeOfKeysAtOneTimeLeavesTheTime)
{
    Key({{2, 0}});
    K twin = *tl.KeyAt(0);
    ASSERT_EQ(tl.InsertKey(&twin), kNoErr);
    ASSERT_EQ(tl.KeyCount(), 2u);
    for (int32_t mode : {1, 2, 3}) {
        tl.SetRepeatMode(mode);
        double t = 5.0;
        EXPECT_EQ(tl.WrapTime(&t), 5.0) << mode;
        EXPECT_EQ(At(5.0), 0.0) << mode;
    }
}

TEST_F(KeyedTimelineTest, OneKeyClearsTheRepeatMode)
{
    Key({{1, 4}});
    tl.SetRepeatMode(2);
    EXPECT_EQ(At(9.0), 4.0);
    EXPECT_EQ(tl.RepeatMode(), 0);
}

TEST_F(KeyedTimelineTest, SetModeAddsAndRemovesTheClosingKey)
{
    struct Case {
        std::initializer_list<std::pair<double, double>> keys;
        int32_t mode;
        double closeTime, closeGap;
        std::vector<double> times;
        int32_t modeAfter;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 10}, {2, 20}}, 1, 3.0, 0.25, {0, 1, 2, 3}, 1},
        {{{0, 0}, {1, 10}, {2, 20}}, 1, 1.5, 0.25, {0, 1, 2, 2.25}, 1},
        {{{0, 0}, {1, 10}}, 1, 3.0, 0.25, {0, 1}, 0},  // loop needs three keys
        {{{0, 0}, {1, 10}}, 2, 3.0, 0.25, {0, 1}, 2},
        {{{0, 0}}, 2, 3.0, 0.25, {0}, 0},
    };
    for (const Case& c : cases) {
        tl.RemoveAllKeys();
        tl.SetRepeatMode(0);
        Key(c.keys);
        EXPECT_EQ(tl.SetMode(c.mode, &c.closeTime, &c.closeGap), kNoErr);
        EXPECT_EQ(Times(), c.times) << c.mode << " " << c.closeTime;
        EXPECT_EQ(tl.RepeatMode(), c.modeAfter);
    }
    // Leaving loop mode removes the closing key again.
    tl.RemoveAllKeys();
    tl.SetRepeatMode(0);
    Key({{0, 0}, {1, 10}, {2, 20}});
    const double zero = 0.0, gap = 0.25;
    EXPECT_EQ(tl.SetMode(3, &zero, &gap), kNoErr);
    EXPECT_EQ(tl.SetMode(1, &zero, &gap), kNoErr);
    EXPECT_EQ(Times(), (std::vector<double>{0, 1, 2, 2.25}));
    EXPECT_EQ(tl.KeyAt(3)->value, 0.0);
    EXPECT_EQ(tl.SetMode(0, &zero, &gap), kNoErr);
    EXPECT_EQ(Times(), (std::vector<double>{0, 1, 2}));
    // Without a gap the last key closes the loop; its value is kept.
    EXPECT_EQ(tl.SetMode(1, &zero, &zero), kNoErr);
    EXPECT_EQ(Times(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(tl.KeyAt(2)->value, 20.0);
}

// Records what the timeline hands over, while it is handed over.
class KeyedTimelineSpyEval : public w3dCTimeEvalT<w3dCKeyframeT<double>, double> {
public:
    int32_t Evaluate(double& out, const w3dCEvalDataT<w3dCKeyframeT<double>>& data) override
    {
        prevTime = data.prevKey->time;
        nextTime = data.nextKey ? data.nextKey->time : -1.0;
        nextIndex = data.nextIndex;
        firstKeyTime = data.timeline->KeyAt(0)->time;
        return w3dCLerpEvalT<w3dCKeyframeT<double>, double>::Shared()->Evaluate(out, data);
    }
    double prevTime = 0, nextTime = 0, firstKeyTime = 0;
    int32_t nextIndex = -1;
};

TEST_F(KeyedTimelineTest, ALoopRunsBackIntoTheFirstKey)
{
    KeyedTimelineSpyEval spy;
    tl.SetEvaluator(&spy, false);
    Key({{0, 0}, {1, 10}, {2, 20}});
    const double close = 3.0, gap = 0.0;
    ASSERT_EQ(tl.SetMode(1, &close, &gap), kNoErr);
    EXPECT_DOUBLE_EQ(At(2.5), 10.0);  // from 20 towards the first key's 0
    EXPECT_EQ(spy.nextIndex, 0);
    EXPECT_EQ(spy.nextTime, 3.0);
    EXPECT_EQ(spy.firstKeyTime, 3.0);  // borrowed for the call
    EXPECT_EQ(tl.KeyAt(0)->time, 0.0); // and given back
    EXPECT_DOUBLE_EQ(At(3.5), 5.0);
    EXPECT_DOUBLE_EQ(At(1.5), 15.0);
    EXPECT_EQ(spy.nextIndex, 2);

    // Loop mode set directly: the last key closes the loop and its value is never shown.
    tl.RemoveAllKeys();
    tl.SetRepeatMode(0);
    Key({{0, 0}, {1, 10}, {2, 20}});
    tl.SetRepeatMode(1);
    EXPECT_DOUBLE_EQ(At(1.5), 5.0);
    EXPECT_DOUBLE_EQ(At(2.0), 0.0);
    EXPECT_DOUBLE_EQ(At(2.5), 5.0);
    tl.SetEvaluator(nullptr, false);
}

TEST_F(KeyedTimelineTest, EditingKeysKeepsTheSelectedCount)
{
    Key({{0, 0}, {1, 10}, {2, 20}});
    tl.SelectKey(1, true);
    // FindOrCreateKey inserts in time order, before the first key too.
    bool created = false;
    double t = 1.5;
    ASSERT_NE(tl.FindOrCreateKey(&t, &created), nullptr);
    t = -1.0;
    ASSERT_NE(tl.FindOrCreateKey(&t, &created), nullptr);
    EXPECT_EQ(Times(), (std::vector<double>{-1, 0, 1, 1.5, 2}));
    t = 2.0;
    EXPECT_EQ(tl.FindOrCreateKey(&t, &created), tl.KeyAt(4));
    EXPECT_FALSE(created);
    tl.RemoveKey(0);
    tl.RemoveKey(2);

    // Overwriting a selected key with a selected one, then with an unselected one.
    K selected = *tl.KeyAt(1);
    ASSERT_EQ(tl.ReplaceKey(1, &selected), kNoErr);
    EXPECT_EQ(tl.SelectedCount(), 1);
    K plain = selected;
    plain.SetSelected(false);
    ASSERT_EQ(tl.ReplaceKey(1, &plain), kNoErr);
    EXPECT_EQ(tl.SelectedCount(), 0);
    ASSERT_EQ(tl.SetKeyFrom(&selected, &created), kNoErr);
    EXPECT_FALSE(created);
    EXPECT_EQ(tl.SelectedCount(), 1);
    selected.time = 5.0;
    ASSERT_EQ(tl.InsertKey(&selected), kNoErr);
    EXPECT_EQ(tl.SelectedCount(), 2);
    tl.SelectAll(false);
    EXPECT_EQ(tl.SelectedCount(), 0);

    // A free-standing key copy.
    K* copy = tl.CopyKey(2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 20.0);
    tl.DeleteKeyCopy(copy);
    tl.DeleteKeyCopy(nullptr);
}

TEST_F(KeyedTimelineTest, ShiftingSelectedKeysClampsSnapsAndSorts)
{
    struct Case {
        double from, dt;
        bool snap;
        std::vector<double> times;
        bool grew;
    };
    const Case cases[] = {
        {2.0, -5.0, false, {0, 0.5, 1}, true},
        {1.0, 0.3, true, {0.5, 1.5, 2}, false},
        {1.0, 1.4, true, {0.5, 2, 2.5}, true},
        {1.0, -5.0, true, {0, 0.5, 2}, true},
        {0.5, 0.2, false, {0.7, 1, 2}, false},
    };
    const double step = 0.5;
    for (const Case& c : cases) {
        tl.RemoveAllKeys();
        Key({{0.5, 5}, {1, 10}, {2, 20}});
        for (uint32_t i = 0; i < tl.KeyCount(); ++i)
            if (tl.KeyAt(int32_t(i))->time == c.from)
                tl.SelectKey(int32_t(i), true);
        EXPECT_EQ(tl.ShiftSelectedKeys(&c.dt, c.snap ? &step : nullptr), c.grew) << c.from << " " << c.dt;
        const std::vector<double> times = Times();
        ASSERT_EQ(times.size(), c.times.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.times[i], 1e-12) << c.from << " " << c.dt;
    }
}

TEST(KeyedTimelineSnapTest, SnapToStepMovesToTheNearestMultiple)
{
    struct Case {
        double step, value, snapped, moved;
    };
    const Case cases[] = {
        {0.5, 1.26, 1.5, 0.24}, {0.5, 1.75, 2.0, 0.25}, {0.5, 1.1, 1.0, 0.1}, {0.5, -1.1, -1.0, 0.1},
        {0.5, -1.3, -1.5, 0.2}, {0.0, 1.3, 1.3, 0.0},   {0.5, 1.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        double v = c.value;
        EXPECT_NEAR(SnapToStep(c.step, v), c.moved, 1e-12) << c.step << " " << c.value;
        EXPECT_NEAR(v, c.snapped, 1e-12) << c.step << " " << c.value;
    }
}

TEST(KeyedTimelineEvalTest, LinearEvaluationInTheValuesOwnPrecision)
{
    using KL = w3dCKeyframeT<int32_t>;
    KL l0, l1;
    l0.time = 0.0;
    l0.value = 10;
    l1.time = 1.0;
    l1.value = 3;
    w3dCEvalDataT<KL> dl{&l0, &l1, 0.5};
    int32_t lout = 0;
    EXPECT_EQ((w3dCLerpEvalT<KL, int32_t>::Shared()->Evaluate(lout, dl)), 0);
    EXPECT_EQ(lout, 7);  // 10 + trunc(-3.5)
    // The difference wraps in 32 bits.
    l0.value = INT32_MAX;
    l1.value = INT32_MIN;
    dl.time = 1.0;
    w3dCLerpEvalT<KL, int32_t>::Shared()->Evaluate(lout, dl);
    EXPECT_EQ(lout, INT32_MIN);

    using KF = w3dCKeyframeT<float>;
    KF f0, f1;
    f0.value = 10000001.0f;
    f1.time = 3.0;
    f1.value = 0.7f;
    w3dCEvalDataT<KF> df{&f0, &f1, 1.0};
    float fout = 0;
    w3dCLerpEvalT<KF, float>::Shared()->Evaluate(fout, df);
    EXPECT_EQ(fout, 6666668.0f);  // computed in double it would round to 6666667.5

    using KD = w3dCKeyframeT<double>;
    struct Case {
        double tp, vp, tn, vn, t, expected;
    };
    const Case cases[] = {
        {0, 10, 2, 20, 1, 15},         {0, 10, 2, 20, 3, 25},  // extrapolates past the next key
        {0, 10, 2, 20, -2, 0},         {1, 10, 1.00005, 20, 1.00003, 10},  // keys closer than 1e-4
        {0, 10, 0.0001, 20, 0.00005, 15},
    };
    for (const Case& c : cases) {
        KD a, b;
        a.time = c.tp;
        a.value = c.vp;
        b.time = c.tn;
        b.value = c.vn;
        w3dCEvalDataT<KD> d{&a, &b, c.t};
        double out = 0;
        w3dCLerpEvalT<KD, double>::Shared()->Evaluate(out, d);
        EXPECT_NEAR(out, c.expected, 1e-9) << c.tp << " " << c.tn << " " << c.t;
        d.nextKey = nullptr;
        w3dCLerpEvalT<KD, double>::Shared()->Evaluate(out, d);
        EXPECT_EQ(out, c.vp);
    }

    using KV = w3dCKeyframeT<w3dC3VctR>;
    KV v0, v1;
    v1.time = 2.0;
    v1.value = w3dC3VctR(2.0f, 4.0f, -6.0f);
    w3dCEvalDataT<KV> dv{&v0, &v1, 1.0};
    w3dC3VctR vout;
    w3dCLerpEvalT<KV, w3dC3VctR>::Shared()->Evaluate(vout, dv);
    EXPECT_EQ(vout.x, 1.0f);
    EXPECT_EQ(vout.y, 2.0f);
    EXPECT_EQ(vout.z, -3.0f);
}

TEST(KeyedTimelineEvalTest, SphericalEvaluation)
{
    using KQ = w3dCKeyframeT<w3dCQuatL>;
    auto* slerp = w3dCSlerpEvalT<KQ>::Shared();
    const double h = std::sqrt(0.5);
    KQ q0, q1;
    q0.value.w = 1.0;
    q1.time = 1.0;
    q1.value.z = -h;  // 90 degrees about z, written with a negative w
    q1.value.w = -h;
    q1.value.turns = 2.0f;
    w3dCQuatL out;
    out.flip = 7;
    out.turns = 5.0f;
    w3dCEvalDataT<KQ> d{&q0, &q1, 0.0};

    struct Case {
        double t, x, y, z, w;
        float turns;
    };
    // At either key the key is copied whole, turn count included (q1 within 1e-10 of its time).
    const Case cases[] = {
        {0.0, 0, 0, 0, 1, 0.0f},
        {1.0 - 5e-11, 0, 0, -h, -h, 2.0f},
    };
    for (const Case& c : cases) {
        out.turns = 5.0f;
        d.time = c.t;
        EXPECT_EQ(slerp->Evaluate(out, d), 0);
        EXPECT_NEAR(out.x, c.x, 1e-12);
        EXPECT_NEAR(out.y, c.y, 1e-12);
        EXPECT_NEAR(out.z, c.z, 1e-12);
        EXPECT_NEAR(out.w, c.w, 1e-12);
        EXPECT_EQ(out.turns, c.turns) << c.t;
        EXPECT_EQ(out.flip, 7);
    }
    // The negative dot product takes the shorter arc towards -q1: half way, the rotation by 45
    // degrees with the signs of q0; the output's turn count and flip flag stay.
    q1.value.turns = 0.0f;
    d.time = 0.5;
    out.turns = 5.0f;
    slerp->Evaluate(out, d);
    EXPECT_NEAR(out.z, std::sin(M_PI / 8), 1e-12);
    EXPECT_NEAR(out.w, std::cos(M_PI / 8), 1e-12);
    EXPECT_EQ(out.turns, 5.0f);
    EXPECT_EQ(out.flip, 7);

    // Equal keys with a turn count: 1 - d < 1e-10, the blend is linear and the turn ignored.
    q1.value = q0.value;
    q1.value.turns = 1.0f;
    slerp->Evaluate(out, d);
    EXPECT_NEAR(out.w, 1.0, 1e-12);
    EXPECT_NEAR(out.z, 0.0, 1e-12);
}

TEST(KeyedTimelineEvalTest, KindsAndSharing)
{
    using KD = w3dCKeyframeT<double>;
    using KQ = w3dCKeyframeT<w3dCQuatL>;
    w3dCLocationEval location;
    struct Case {
        w3dCTimeEvalBase* evaluator;
        int32_t kind;
        bool shared;
    };
    const Case cases[] = {
        {w3dCLerpEvalT<KD, double>::Shared(), 1, true},
        {w3dCSlerpEvalT<KQ>::Shared(), 2, true},
        {w3dCPathVtxEval::Shared(), 10, true},
        {&location, 6, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.evaluator->kind, c.kind);
        w3dCTimeEvalBase* self = &location;
        EXPECT_EQ(c.evaluator->Self(&self), c.shared ? 0 : 1) << c.kind;
        EXPECT_EQ(self, c.shared ? c.evaluator : nullptr) << c.kind;
    }
    // One shared instance per value type.
    EXPECT_EQ((w3dCLerpEvalT<KD, double>::Shared()), (w3dCLerpEvalT<KD, double>::Shared()));
    EXPECT_NE(static_cast<void*>(w3dCLerpEvalT<KD, double>::Shared()),
              static_cast<void*>(w3dCLerpEvalT<w3dCKeyframeT<float>, float>::Shared()));
    EXPECT_EQ(w3dCHFLerpEval::Instance().TypeWord(), 3u);
    EXPECT_EQ(w3dCIVLerpEval::Instance().TypeWord(), 4u);
}

TEST_F(KeyedTimelineTest, AnEvaluatorOfAnotherTypeIsRefused)
{
    Key({{0, 1}, {1, 2}});
    tl.SetEvaluator(w3dCLerpEvalT<w3dCKeyframeT<float>, float>::Shared(), false);
    double t = 0.5;
    int32_t evaluated = 0;
    EXPECT_EQ(tl.Evaluate(&t, &evaluated), kErrGeneric);
    tl.SetEvaluator(nullptr, false);
}

// Mesh keys point at frames they do not own: recording stores the live pointer, equality is
// the pointer's, evaluation blends the key frames into the live one (the nearer whole frame for
// frames of different sizes) and copies share the frames but keep their own evaluator.
TEST(KeyedTimelineBlendTest, MeshKeysPointAtFramesAndBlendThemIntoTheLiveFrame)
{
    w3dMeshState a, b, live;
    a.vertices = {C3dVector(0, 0, 0)};
    a.normals = {C3dVector(0, 0, 1)};
    b.vertices = {C3dVector(2, 4, 6)};
    b.normals = {C3dVector(0, 0, 3)};
    w3dMeshState* current = &a;
    w3dMeshTimeline tl;
    tl.BindValue(&current);
    EXPECT_EQ(tl.Evaluator()->kind, w3dCTimeEvalBase::kMeshKind);
    bool created = false;
    double t0 = 0.0, t1 = 1.0, t3 = 3.0;
    ASSERT_EQ(tl.RecordValue(&t0, &created), kNoErr);
    current = &b;
    ASSERT_EQ(tl.RecordValue(&t1, &created), kNoErr);
    EXPECT_EQ(tl.KeyAt(0)->value, &a);
    EXPECT_EQ(tl.KeyAt(1)->value, &b);
    current = &a;
    ASSERT_EQ(tl.RecordValue(&t3, &created), kNoErr);
    EXPECT_TRUE(tl.KeysEqual(0, 2)) << "the same frame at another time";
    w3dMeshState copyOfA = a;
    tl.KeyAt(2)->value = &copyOfA;
    EXPECT_FALSE(tl.KeysEqual(0, 2)) << "equal contents in another frame";
    ASSERT_EQ(tl.RemoveKey(2), kNoErr);

    current = &live;
    int32_t evaluated = 0;
    double t = 0.25;
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
    EXPECT_EQ(live.vertices[0], C3dVector(0.5, 1, 1.5));
    EXPECT_EQ(live.normals[0], C3dVector(0, 0, 1.5));  // not renormalised
    EXPECT_EQ(a.vertices[0], C3dVector(0, 0, 0)) << "the keys' frames are only read";
    t = 5.0;
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
    EXPECT_EQ(live.vertices[0], C3dVector(2, 4, 6)) << "after the last key its frame";

    // Another vertex count in the next frame: the nearer frame whole.
    b.vertices.push_back(C3dVector(9, 9, 9));
    for (auto [at, count] : {std::pair{0.5, size_t(1)}, {0.51, size_t(2)}}) {
        ASSERT_EQ(tl.Evaluate(&at, &evaluated), kNoErr);
        EXPECT_EQ(live.vertices.size(), count) << at;
    }
    b.vertices.pop_back();

    // Keys less than 1e-7 apart: the earlier frame, no division by the interval.
    w3dMeshTimeline close;
    close.BindValue(&current);
    double c0 = 1.0, c1 = 1.0 + 5e-8;
    current = &a;
    ASSERT_EQ(close.RecordValue(&c0, &created), kNoErr);
    current = &b;
    ASSERT_EQ(close.RecordValue(&c1, &created), kNoErr);
    current = &live;
    double mid = 1.0 + 2e-8;
    ASSERT_EQ(close.Evaluate(&mid, &evaluated), kNoErr);
    EXPECT_EQ(live.vertices[0], C3dVector(0, 0, 0));

    // A copy shares the frames and keeps its own evaluator; an empty copy is a plain timeline.
    w3dCTimelineBase* copy = nullptr;
    ASSERT_EQ(tl.CopyTo(&copy), kNoErr);
    auto* mesh = dynamic_cast<w3dMeshTimeline*>(copy);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->KeyAt(1)->value, &b);
    EXPECT_NE(mesh->Evaluator(), tl.Evaluator());
    EXPECT_EQ(mesh->Evaluator()->kind, w3dCTimeEvalBase::kMeshKind);
    delete copy;
    w3dCTimelineBase* empty = nullptr;
    ASSERT_EQ(tl.NewEmptyLike(&empty), kNoErr);
    EXPECT_EQ(dynamic_cast<w3dMeshTimeline*>(empty), nullptr);
    EXPECT_EQ(empty->Evaluator(), nullptr);
    delete empty;
}

TEST(KeyedTimelineBlendTest, PathVertexBlendLeavesTheFlagWord)
{
    CPathVertex a, b, out;
    a.location.position = C3dVector(0, 0, 0);
    b.location.position = C3dVector(4, 0, 0);
    a.location.tension = 0.0f;
    b.location.tension = 1.0f;
    b.inHandle = C3dVector(0, 2, 0);
    a.flags = 0x11;
    b.flags = 0x22;
    out.flags = 0x35;
    BlendPathVertex(a, b, 0.25, out);
    EXPECT_EQ(out.location.position, C3dVector(1, 0, 0));
    EXPECT_EQ(out.location.tension, 0.25f);
    EXPECT_EQ(out.inHandle, C3dVector(0, 0.5, 0));
    EXPECT_EQ(out.flags, 0x35u);
}

} // namespace

namespace {

TEST_F(KeyedTimelineTest, KeySteppingFollowsTheEaseCurve)
{
    Key({{0, 0}, {1, 10}, {2, 20}});
    auto* ease = new w3dCAccelEngine;
    ASSERT_EQ(ease->Reset(), kNoErr);
    tl.SetEaseEngine(ease);
    // The straight default curve changes nothing.
    struct Case {
        double t, next, previous;
    };
    const Case straight[] = {{0.5, 1.0, 0.0}, {1.5, 2.0, 1.0}, {1.0, 2.0, 0.0}, {2.0, 1000000.0, 1.0}};
    for (const Case& c : straight) {
        double t = c.t;
        EXPECT_NEAR(tl.NextKeyTime(&t), c.next, 1e-6) << c.t;
        EXPECT_NEAR(tl.PreviousKeyTime(&t), c.previous, 1e-6) << c.t;
    }
    // A slow first half: the middle key is reached at playback time 4/3.
    const STimeMap mid{0.5f, 0.25f, 0};
    ease = new w3dCAccelEngine;
    for (STimeMap p : {STimeMap{0.0f, 0.0f, 0}, mid, STimeMap{1.0f, 1.0f, 0}})
        ASSERT_TRUE(ease->AppendPoint(p));
    tl.SetEaseEngine(ease);
    const Case eased[] = {{0.5, 4.0 / 3.0, 0.0}, {1.5, 2.0, 4.0 / 3.0}, {1.0, 4.0 / 3.0, 0.0}, {-1.0, 0.0, 0.0},
                          {3.0, 100000.0, 2.0}};
    for (const Case& c : eased) {
        double t = c.t;
        EXPECT_NEAR(tl.NextKeyTime(&t), c.next, 1e-6) << c.t;
        EXPECT_NEAR(tl.PreviousKeyTime(&t), c.previous, 1e-6) << c.t;
    }
    // Evaluation and recording map through the curve as well: at 4/3 the middle key shows.
    EXPECT_NEAR(At(4.0 / 3.0), 10.0, 1e-5);
    EXPECT_NEAR(At(0.5), 0.0, 1e-12);
}

} // namespace

TEST_F(KeyedTimelineTest, VectorAndRotationValuesCompareWithinTheirTolerances)
{
    const auto quat = [](double x, double w, float turns, uint8_t flip = 0) {
        w3dCQuatL q;
        q.x = x;
        q.w = w;
        q.turns = turns;
        q.flip = flip;
        return q;
    };
    const struct {
        const char* what;
        w3dCQuatL a, b;
        bool equal;
    } rotations[] = {
        {"x 5e-11 apart", quat(0.5, 0.5, 0), quat(0.5 + 5e-11, 0.5, 0), true},
        {"w 1e-15 apart", quat(0.5, 0.5, 0), quat(0.5, 0.5 + 1e-15, 0), false},
        {"other turn count", quat(0.5, 0.5, 0), quat(0.5, 0.5, 1), false},
        {"other flip flag", quat(0.5, 0.5, 0, 0), quat(0.5, 0.5, 0, 1), true},
    };
    for (const auto& c : rotations)
        EXPECT_EQ(ValueEquals_(c.a, c.b), c.equal) << c.what;

    const struct {
        float a, b;
        bool equal;
    } floats[] = {{1.0f, 1.0000005f, true}, {1.0f, 1.000002f, false}};
    for (const auto& c : floats) {
        EXPECT_EQ(ValueEquals_(w3dC3VctR(c.a, 0, 0), w3dC3VctR(c.b, 0, 0)), c.equal) << c.b;
        EXPECT_EQ(ValueEquals_(w3dC3VctR(0, 0, c.a), w3dC3VctR(0, 0, c.b)), c.equal) << c.b;
    }
    w3dC3VctL l1, l2;
    l1.y = 2.0;
    l2.y = 2.0 + 5e-11;
    EXPECT_TRUE(ValueEquals_(l1, l2));
    l2.y = 2.0 + 2e-10;
    EXPECT_FALSE(ValueEquals_(l1, l2));

    // A location compares by its position: another tension is still the same value.
    C3dLocation p, q;
    q.tension = 0.5f;
    EXPECT_TRUE(ValueEquals_(p, q));
    q.position.z = 1e-12;
    EXPECT_FALSE(ValueEquals_(p, q));
}

TEST_F(KeyedTimelineTest, RotationKeysCopyOntoOthersKeepingTheirFlipFlag)
{
    w3dCQuaternionTimeline tl;
    w3dCQuatL live;
    tl.BindValue(&live);
    for (const double t : {0.0, 1.0}) {
        live.x = t;
        live.turns = float(t);
        bool created = false;
        ASSERT_EQ(tl.RecordValueAtKeyTime(&t, &created), 0);
    }
    tl.KeyAt(1)->value.flip = 1;
    ASSERT_EQ(tl.ReplaceKey(1, tl.KeyAt(0)), 0);
    EXPECT_EQ(tl.KeyAt(1)->value.flip, 1);
    EXPECT_EQ(tl.KeyAt(1)->value.x, 0.0);
    EXPECT_EQ(tl.KeyAt(1)->time, 0.0);  // the whole key, time included, without re-sorting

    // Recording the same rotation with another turn count at a key time is no redundant key.
    const double t = 0.0;
    live.x = 0.0;
    live.turns = 2.0f;
    EXPECT_FALSE(tl.IsValueKeyedAt(&t));
    live.turns = 0.0f;
    live.flip = 1;
    EXPECT_TRUE(tl.IsValueKeyedAt(&t));

    // Without an evaluator the live rotation takes the key's value but keeps its flip flag.
    live.flip = 0;
    live.x = 9.0;
    int32_t evaluated = 0;
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), 0);
    EXPECT_EQ(live.x, 0.0);
    EXPECT_EQ(live.flip, 0);
}
