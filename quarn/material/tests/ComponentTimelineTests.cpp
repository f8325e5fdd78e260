// Component timelines keep their keys' texture references counted through every key operation.

#include <climits>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <memory>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/tests/MaterialTestTextures.h"

namespace {

// A value channel timeline with keys at 0 s (texture a) and 2 s (texture b), bound to a live
// record that holds no texture once the keys are made.
class ComponentTimelineRefs : public PooledTest {
protected:
    // Recording takes whatever the bound record holds at the moment of the call, so live gets its
    // new texture before each key is made. Reaching the end with live released leaves two
    // references on each texture: the one from HeldTexture and the one its key holds.
    ComponentTimelineRefs()
    {
        timeline.BindValue(&live);
        for (const auto& [t, tex] : {std::pair{0.0, a}, std::pair{2.0, b}}) {
            AssignComponent(live, RecordWith(tex));
            bool created = false;
            EXPECT_EQ(timeline.RecordValueAtKeyTime(&t, &created), 0);
        }
        ReleaseComponentTextures(live);
    }
    // The keys and live give up their references before the counts are read, so the single
    // reference left is the fixture's own, which Drop then gives back. Releasing live here also
    // covers the tests whose last evaluation left a texture in it.
    ~ComponentTimelineRefs() override
    {
        timeline.RemoveAllKeys();
        ReleaseComponentTextures(live);
        EXPECT_EQ(a->ReferenceCount(), 1);
        EXPECT_EQ(b->ReferenceCount(), 1);
        Drop(a);
        Drop(b);
    }
    // Writes the bare handle and takes no reference; whoever stores the record must count it.
    // constantA repeats the texture's id, 1 for a and 2 for b, so a test can tell from the number
    // alone which key a record came from.
    static CValueComponent RecordWith(CTinyTexture* t)
    {
        CValueComponent r;
        r.components[0] = t->Handle();
        r.constantA = float(t->id);
        return r;
    }

    // Declared first, so it is constructed before the textures and the timeline and destroyed
    // after them.
    CTinyTextureOps ops;
    CTinyTexture* a = HeldTexture(1);
    CTinyTexture* b = HeldTexture(2);
    CValueComponent live;
    CValueComponentTimeline timeline;
};

TEST_F(ComponentTimelineRefs, EveryKeyOperationCountsTheCopiedTextures)
{
    // The whole table below rests on this start: two keys, one linking a and one linking b.
    ASSERT_EQ(timeline.KeyCount(), 2u);
    ASSERT_EQ(a->ReferenceCount(), 2);  // the test's and key 0's
    struct Case {
        std::string name;
        std::function<void(CValueComponentTimeline&)> op;
        // These count the test's own reference plus those of the work copy's keys, and leave out
        // the fixture's key. After duplicating, two keys of the copy link a, so a is 1 + 2 = 3.
        int a, b;  // the counts after the operation
        uint32_t keys;
    };
    // Replacing key 1 by key 0 shows both sides of the count: a gains a key and goes to 3, while b
    // loses its only key in the copy and falls to 1. Replacing a key by itself must leave 2 and 2,
    // so the old reference may not be dropped in a way that loses the texture.
    const Case cases[] = {
        {"duplicate selected", [](auto& tl) { tl.SelectAll(true); EXPECT_EQ(tl.DuplicateSelectedKeys(), 0); EXPECT_EQ(tl.SelectedCount(), 2); }, 3, 3, 4},
        {"replace key 1 by key 0", [](auto& tl) { EXPECT_EQ(tl.ReplaceKey(1, tl.KeyAt(0)), 0); }, 3, 1, 2},
        {"replace a key by itself", [](auto& tl) { EXPECT_EQ(tl.ReplaceKey(0, tl.KeyAt(0)), 0); }, 2, 2, 2},
        {"insert a copy of key 1", [](auto& tl) { EXPECT_EQ(tl.InsertKey(tl.KeyAt(1)), 0); }, 2, 3, 3},
        {"set a new key from key 0", [](auto& tl) {
             CValueComponentKF k = *tl.KeyAt(0);
             // No key stands at 1 s, so a third key is made, and it takes another reference on a.
             k.time = 1.0;
             bool created = false;
             EXPECT_EQ(tl.SetKeyFrom(&k, &created), 0);
             EXPECT_TRUE(created);
         }, 3, 2, 3},
        {"set key 1 from key 0", [](auto& tl) {
             CValueComponentKF k = *tl.KeyAt(0);
             k.time = 2.0;
             // Starts as true so that the check below proves the call wrote false. The time 2.0 is
             // that of key 1, which is overwritten instead of joined by a new key: a rises to 3
             // and b falls to 1.
             bool created = true;
             EXPECT_EQ(tl.SetKeyFrom(&k, &created), 0);
             EXPECT_FALSE(created);
         }, 3, 1, 2},
        {"remove the matching key", [](auto& tl) {
             // Taken by value, because the key inside the timeline goes away during the call that
             // is still comparing against this one.
             const CValueComponentKF k = *tl.KeyAt(1);
             EXPECT_EQ(tl.RemoveMatchingKey(&k), 0);
         }, 2, 1, 1},
        {"free-standing copy", [](auto& tl) {
             CValueComponentKF* k = tl.CopyKey(0);
             ASSERT_NE(k, nullptr);
             // The four are the test's, the fixture key's, the work copy's key's and that of k
             // itself. DeleteKeyCopy must return the last one, or the table's count of 2 fails.
             EXPECT_EQ(CTinyTexture::Of(k->value.components[0])->ReferenceCount(), 4);  // with the work copy's key
             tl.DeleteKeyCopy(k);
         }, 2, 2, 2},
        {"timeline copy", [](auto& tl) {
             // A null pointer asks CopyTo for a new timeline, which the caller then deletes;
             // deleting it must release the references its keys took.
             w3dCTimelineBase* copy = nullptr;
             EXPECT_EQ(tl.CopyTo(&copy), 0);
             delete copy;
         }, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CValueComponentTimeline work;
        // A pointer that already names a timeline makes CopyTo fill that one, so work receives the
        // keys.
        w3dCTimelineBase* made = &work;
        ASSERT_EQ(timeline.CopyTo(&made), 0);
        ASSERT_EQ(a->ReferenceCount(), 3);
        c.op(work);
        EXPECT_EQ(work.KeyCount(), c.keys);
        EXPECT_EQ(a->ReferenceCount(), c.a + 1);  // with the copy's keys beside the fixture's
        EXPECT_EQ(b->ReferenceCount(), c.b + 1);
        // With the copy emptied, the test's reference and the fixture key's remain. An operation
        // that counted once too often or too rarely shows here for either texture.
        work.RemoveAllKeys();
        EXPECT_EQ(a->ReferenceCount(), 2);
        EXPECT_EQ(b->ReferenceCount(), 2);
    }
}

TEST_F(ComponentTimelineRefs, LoopClosingKeyHoldsItsOwnReference)
{
    // The third key links b, so the count of a stays at 2 and a later rise can only come from the
    // closing key.
    AssignComponent(live, RecordWith(b));
    const double t = 4.0, gap = 1.0;
    bool created = false;
    ASSERT_EQ(timeline.RecordValueAtKeyTime(&t, &created), 0);
    ReleaseComponentTextures(live);
    ASSERT_EQ(a->ReferenceCount(), 2);
    // Mode 1 adds a fourth key that links a, the texture of the first key, which lifts a from 2 to
    // 3. Going back to mode 0 takes that key and its reference away again.
    ASSERT_EQ(timeline.SetMode(1, &t, &gap), 0);
    EXPECT_EQ(timeline.KeyCount(), 4u);
    EXPECT_EQ(a->ReferenceCount(), 3);
    ASSERT_EQ(timeline.SetMode(1, &t, &gap), 0);  // already looping: no second closing key
    EXPECT_EQ(a->ReferenceCount(), 3);
    ASSERT_EQ(timeline.SetMode(0, &t, &gap), 0);
    EXPECT_EQ(a->ReferenceCount(), 2);
}

TEST_F(ComponentTimelineRefs, RemovingTheOnlyReferenceDeletesTheTexture)
{
    CTinyTexture* only = new CTinyTexture(7);
    only->Reference();
    const CValueComponentKF* k = timeline.KeyAt(1);
    CValueComponentKF replacement = *k;
    // Assigning the record counts nothing; ReplaceKey takes the key's reference. That is why only
    // may be dropped afterwards while the key keeps it alive.
    replacement.value = RecordWith(only);
    ASSERT_EQ(timeline.ReplaceKey(1, &replacement), 0);
    Drop(only);  // the key's reference is the last
    // Read after the drop, so the fall by one can only be the work of RemoveKey.
    const int alive = CTinyTexture::sAlive;
    EXPECT_EQ(timeline.RemoveKey(1), 0);
    EXPECT_EQ(CTinyTexture::sAlive, alive - 1);
}

TEST_F(ComponentTimelineRefs, EvaluationBlendsNumbersAndTakesTexturesFromAKey)
{
    CValueComponentTimeline plain;
    CValueComponent out;
    plain.BindValue(&out);
    for (const auto& [t, v] : {std::pair{0.0, 0.0f}, std::pair{2.0, 1.0f}}) {
        // The three numbers scale by 1, 2 and 4, so a mixed-up field would show. At 1 s, halfway
        // between the keys, they must be 0.5, 1 and 2, which floats hold exactly and EXPECT_EQ can
        // compare.
        out.constantA = v;
        out.constantB = 2 * v;
        out.constantC = 4 * v;
        bool created = false;
        ASSERT_EQ(plain.RecordValueAtKeyTime(&t, &created), 0);
    }
    // Times before the first key or after the last take the nearest key's record and still report
    // 1.
    const struct {
        double t;
        float a;
        int32_t evaluated;
    } cases[] = {
        {1.0, 0.5f, 1},
        {0.00005, 0.0f, 1},  // within 0.0001 of the first key: exactly its record
        {1.99995, 1.0f, 1},  // and of the second
        {-1.0, 0.0f, 1},
        {5.0, 1.0f, 1},
    };
    for (const auto& c : cases) {
        // Cleared each time, so values left by the previous case cannot pass for a result.
        out = CValueComponent();
        int32_t evaluated = 0;
        ASSERT_EQ(plain.Evaluate(&c.t, &evaluated), 0);
        EXPECT_EQ(evaluated, c.evaluated) << c.t;
        EXPECT_EQ(out.constantA, c.a) << c.t;
        EXPECT_EQ(out.constantB, 2 * c.a) << c.t;
        EXPECT_EQ(out.constantC, 4 * c.a) << c.t;
    }

    // Keys that link different textures: the earlier key's record and the mismatch code.
    const double t = 1.0;
    int32_t evaluated = 0;
    timeline.BindValue(&live);
    ASSERT_EQ(timeline.Evaluate(&t, &evaluated), 0);
    // Although 1 s is halfway, constantA is key 0's 1.0 and not the blend 1.5: differing textures
    // stop the numbers from blending too.
    EXPECT_EQ(evaluated, INT32_MIN);
    EXPECT_EQ(live.components[0], a->Handle());
    EXPECT_EQ(live.constantA, 1.0f);
}

// Both kinds of component timeline evaluate through the shared evaluator of their record
// (family 0), which a copy shares; a colour channel blends both colours and the number.
TEST_F(ComponentTimelineRefs, ColourChannelsBlendThroughTheSharedComponentEvaluator)
{
    CColorComponentTimeline colours;
    CValueComponentTimeline values;
    EXPECT_EQ(colours.Evaluator(), CColorComponentEval::Shared());
    EXPECT_EQ(values.Evaluator(), CValueComponentEval::Shared());
    EXPECT_EQ(colours.Evaluator()->kind, w3dCTimeEvalBase::kComponentKind);
    // The evaluator is shared, so a timeline must not treat it as its own to delete.
    EXPECT_FALSE(colours.OwnsEvaluator());

    CColorComponent out;
    colours.BindValue(&out);
    for (const auto& [t, v] : {std::pair{0.0, 0.0f}, std::pair{4.0, 1.0f}}) {
        // Each channel has its own slope. At 1 s of 4 the fraction is 0.25, giving constantA.g =
        // 0.5, constantB.r = 1 - 0.25 = 0.75 and constantC = 8 * 0.25 = 2.
        out.constantA = C3dColor(v, 2 * v, 4 * v);
        out.constantB = C3dColor(1 - v, 1, v);
        out.constantC = 8 * v;
        bool created = false;
        ASSERT_EQ(colours.RecordValueAtKeyTime(&t, &created), 0);
    }
    w3dCTimelineBase* copied = nullptr;
    ASSERT_EQ(colours.CopyTo(&copied), 0);
    std::unique_ptr<w3dCTimelineBase> copy(copied);
    EXPECT_EQ(copy->Evaluator(), colours.Evaluator());

    const double t = 1.0;
    int32_t evaluated = 0;
    out = CColorComponent();
    ASSERT_EQ(colours.Evaluate(&t, &evaluated), 0);
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(out.constantA.g, 0.5f);
    EXPECT_EQ(out.constantA.b, 1.0f);
    EXPECT_EQ(out.constantB.r, 0.75f);
    EXPECT_EQ(out.constantB.b, 0.25f);
    EXPECT_EQ(out.constantC, 2.0f);
}

TEST_F(ComponentTimelineRefs, KeyRangeReachesOverTheLinkedTexturesKeys)
{
    // Key 1 (2 s) links b; b's own keys run from 1 s to 10 s, a's are none.
    double bValue = 0.0;
    ASSERT_EQ(b->Timelines().AddDoubleTimeline(0, &bValue), 0);
    for (const double t : {1.0, 10.0}) {
        bool created = false;
        ASSERT_EQ(b->Timelines().Timeline(0)->RecordValueAtKeyTime(&t, &created), 0);
    }
    // The channel's own last key is at 2 s; the later 10 s comes from the timeline inside b.
    EXPECT_EQ(timeline.LastKeyTime(), 10.0);
    EXPECT_EQ(timeline.FirstKeyTime(), 0.0);  // key 0 links a, which has no keys
    EXPECT_EQ(timeline.Duration(), 10.0);

    // Evaluating past the channel's own last key gives that key's record.
    const double t = 6.0;
    int32_t evaluated = 0;
    timeline.BindValue(&live);
    ASSERT_EQ(timeline.Evaluate(&t, &evaluated), 0);
    // 6 s lies inside the reported range but past key 1, so the record of key 1 is used unblended
    // and still counts as evaluated.
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(live.components[0], b->Handle());
    EXPECT_EQ(live.constantA, 2.0f);
}

}  // namespace
