/*
 * Checks the byte layout of stored animation timelines by encoding them, inspecting words at fixed
 * offsets, and reading the bytes back into fresh timelines. A record is a 148-byte header, then
 * fixed-size keys, then an optional ease curve block whose size stands in the header. For most
 * kinds of key the tests also flip the fields of a native record by hand, and expect the reader to
 * accept both byte orders with equal results. Damaged records must be refused before the target
 * timeline changes. The last tests cover single keys outside a record, the check of key values and
 * key queries over a list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/StoredTimeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

// Copies four bytes in the machine's own order, so the offset needs no alignment. The caller must
// keep at + 4 within the vector, as nothing here checks it.
int32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
template <class T>
void Poke(std::vector<uint8_t>& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}
// Reverses the bytes of one field in place. T sets the width, so it must match the stored field:
// flipping a double as two words would leave its halves in the wrong places. A second flip
// restores the field.
template <class T>
void Flip(std::vector<uint8_t>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    v = ByteFlip_(v);
    std::memcpy(b.data() + at, &v, sizeof v);
}

// Rewrites a record of double keys as a writer of the other byte order would have.
void MakeForeignDoubleRecord(std::vector<uint8_t>& b)
{
    // The count must be taken before the header is flipped, since the word at 8 is one of those
    // flipped below. Read afterwards, a count of 4 would come out as 0x04000000 and the loop would
    // run far past the buffer.
    const int32_t n = Word(b, 8);
    for (size_t at : {0, 4, 8, 12, 16, 20})
        Flip<int32_t>(b, at);
    for (int32_t i = 0; i < n; ++i) {
        // Within a key the time is at 0, the mode at 8, the skip word at 12 and the value at 44.
        // An ease curve behind the keys is not touched, so a test that has one must flip it
        // separately.
        const size_t k = kStoredTimelineHeaderSize + size_t(i) * kDoubleKeyRecordSize;
        Flip<double>(b, k);
        Flip<int32_t>(b, k + 8);
        Flip<int32_t>(b, k + 12);
        Flip<double>(b, k + 44);
    }
}

// Keys: time, flag bits, value.
struct SKeySpec {
    double time;
    uint32_t flags;
    double value;
};

// CreateKey takes the time by address and returns the key to fill in. A null result ends this
// helper only, and the calling test carries on with fewer keys.
void StoredTimelineFill(w3dCDoubleTimeline& t, std::initializer_list<SKeySpec> keys)
{
    for (const SKeySpec& k : keys) {
        w3dCKeyframeT<double>* key = t.CreateKey(&k.time);
        ASSERT_NE(key, nullptr);
        key->flags = k.flags;
        key->value = k.value;
    }
}

} // namespace

class StoredTimelineTest : public PooledTest {};

TEST_F(StoredTimelineTest, AnEmptyTimelineIsTheBareHeader)
{
    w3dCDoubleTimeline t;
    t.SetRepeatMode(2);
    // Starting with seven bytes of 0xEE shows that encoding replaces what the vector held: the
    // result is exactly 148 bytes and none of the old ones survive.
    std::vector<uint8_t> b(7, 0xEE);
    ASSERT_EQ(EncodeDoubleTimeline(t, b), kNoErr);
    ASSERT_EQ(b.size(), 148u);
    // The words at 8, 16 and 20 are the key count, the size of the ease block and the repeat mode.
    // With no keys and no curve, the first two are 0.
    const int32_t header[] = {1, 1, 0, 0, 0, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Word(b, size_t(i) * 4), header[i]) << i;
    for (size_t i = 24; i < 148; ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST_F(StoredTimelineTest, DoubleKeysRoundTripInBothByteOrders)
{
    w3dCDoubleTimeline t;
    t.SetRepeatMode(1);
    // Flag bits 0 and 1 together store as mode 1.
    StoredTimelineFill(t, {{0.0, 0x0, -1.5}, {0.5, 0x1, 2.0}, {1.25, 0x2, 3.0}, {2.0, 0x3, 1e300}});
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeDoubleTimeline(t, b), kNoErr);
    ASSERT_EQ(b.size(), 148u + 4 * 52);
    // The flag bits 0, 1, 2 and 3 store as modes 0, 1, 2 and 1, so bit 0 wins over bit 1. The mode
    // read back is compared with this table rather than with the original flags, because 3 does
    // not survive the trip.
    const int32_t modes[] = {0, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Word(b, 148 + size_t(i) * 52 + 8), modes[i]) << i;
        EXPECT_EQ(Word(b, 148 + size_t(i) * 52 + 12), 0) << i;
    }

    std::vector<uint8_t> foreign = b;
    MakeForeignDoubleRecord(foreign);
    // The word at 4 is 1 in a native record, so finding 0x01000000 proves that the flip took place
    // and that the second pass of the loop really reads the other byte order.
    EXPECT_EQ(Word(foreign, 4), 0x01000000);
    for (const auto* record : {&b, &foreign}) {
        w3dCDoubleTimeline r;
        ASSERT_EQ(ReadScalarKeys(r, record->data(), uint32_t(record->size())), kNoErr);
        EXPECT_EQ(r.RepeatMode(), 1);
        ASSERT_EQ(r.KeyCount(), 4u);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r.KeyAt(i)->time, t.KeyAt(i)->time);
            EXPECT_EQ(r.KeyAt(i)->value, t.KeyAt(i)->value);
            EXPECT_EQ(GetKeyframeMode(*r.KeyAt(i)), modes[i]);
        }
    }
}

TEST_F(StoredTimelineTest, LocationKeysKeepEveryField)
{
    w3dLocationTimeline t;
    const double time = 3.0;
    w3dCKeyframeT<C3dLocation>* key = t.CreateKey(&time);
    ASSERT_NE(key, nullptr);
    // The fields get distinct values, so that one stored in another's place shows up. One location
    // key takes 92 bytes: 44 before the value, 24 for three doubles, 20 for five floats and 4 for
    // the last word.
    key->value.position.Set(1.0, -2.0, 3.5);
    key->value.tension = 0.25f;
    key->value.continuity = -0.5f;
    key->value.bias = 0.75f;
    key->value.fourth = 4.0f;
    key->value.twist = 90.0f;
    key->value.sixth = 0xA5A5u;
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeLocationTimeline(t, b), kNoErr);
    ASSERT_EQ(b.size(), 148u + 92);

    // The same key as a writer of the other byte order stores it: the header words, then the
    // key's time, its two words, and the location at 44 (three doubles, five floats, a word).
    std::vector<uint8_t> foreign = b;
    for (size_t at : {0, 4, 8, 12, 16, 20})
        Flip<int32_t>(foreign, at);
    const size_t k = kStoredTimelineHeaderSize;
    Flip<double>(foreign, k);
    Flip<int32_t>(foreign, k + 8);
    Flip<int32_t>(foreign, k + 12);
    for (size_t at : {44, 52, 60})
        Flip<double>(foreign, k + at);
    // The five floats and the closing word are all four bytes wide, so one integer flip serves for
    // both types and moves their bits unchanged.
    for (size_t at : {68, 72, 76, 80, 84, 88})
        Flip<uint32_t>(foreign, k + at);
    for (const auto* record : {&b, &foreign}) {
        w3dLocationTimeline r;
        ASSERT_EQ(ReadLocationKeys(r, record->data(), uint32_t(record->size())), kNoErr);
        ASSERT_EQ(r.KeyCount(), 1u);
        const C3dLocation& v = r.KeyAt(0)->value;
        // This comparison covers just the position, so the remaining fields need a check each;
        // without those, a lost twist or tension would pass unnoticed.
        EXPECT_TRUE(ValueEquals_(v, key->value));  // the position
        EXPECT_EQ(v.tension, 0.25f);
        EXPECT_EQ(v.continuity, -0.5f);
        EXPECT_EQ(v.bias, 0.75f);
        EXPECT_EQ(v.fourth, 4.0f);
        EXPECT_EQ(v.twist, 90.0f);
        EXPECT_EQ(v.sixth, 0xA5A5u);
        EXPECT_EQ(r.KeyAt(0)->time, 3.0);
    }
}

TEST_F(StoredTimelineTest, VectorKeysAreReadFromTheirOwnKeySize)
{
    // Built by hand rather than encoded, so the reader is tested against the layout itself and not
    // against its own writer. One vector key is 44 bytes plus three doubles, 68 in all.
    std::vector<uint8_t> b(148 + 68, 0);
    Poke<int32_t>(b, 0, 1);
    Poke<int32_t>(b, 4, 1);
    Poke<int32_t>(b, 8, 1);
    Poke<double>(b, 148, 0.5);
    Poke<int32_t>(b, 148 + 8, 2);
    Poke<double>(b, 148 + 44, 1.0);
    Poke<double>(b, 148 + 52, 2.0);
    Poke<double>(b, 148 + 60, 3.0);
    w3dCVectorLTimeline r;
    ASSERT_EQ(ReadVectorKeys(r, b.data(), uint32_t(b.size())), kNoErr);
    ASSERT_EQ(r.KeyCount(), 1u);
    EXPECT_EQ(r.KeyAt(0)->value.y, 2.0);
    EXPECT_EQ(r.KeyAt(0)->value.z, 3.0);
    w3dCDoubleTimeline d;  // the same bytes are no record of double keys
    // The count of 1 calls for 148 + 52 = 200 bytes of double keys, but the record has 216. The
    // key type is not detected from the bytes; the mismatch in length is what gets it refused.
    EXPECT_EQ(ReadScalarKeys(d, b.data(), uint32_t(b.size())), kErrInvalidFormat);
}

TEST_F(StoredTimelineTest, FloatAndVectorKeysRoundTripAtTheirKeySizes)
{
    w3dCFloatTimeline f;
    const double t0 = 0.0, t1 = 2.0;
    f.CreateKey(&t0)->value = 0.25f;
    f.CreateKey(&t1)->value = -7.5f;
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeFloatTimeline(f, b), kNoErr);
    // A float key is 44 bytes plus a 4-byte value, so two of them end at 148 + 96 = 244.
    ASSERT_EQ(b.size(), 148u + 2 * 48);
    w3dCFloatTimeline fr;
    ASSERT_EQ(ReadFloatKeys(fr, b.data(), uint32_t(b.size())), kNoErr);
    ASSERT_EQ(fr.KeyCount(), 2u);
    EXPECT_EQ(fr.KeyAt(1)->value, -7.5f);
    EXPECT_EQ(fr.KeyAt(1)->time, 2.0);

    w3dCVectorLTimeline v;
    v.CreateKey(&t1)->value.Set(1.0, -2.0, 4.0);
    // The vector still holds the float record; encoding over it must leave the 216 bytes of the
    // new record and nothing of the 244 before.
    ASSERT_EQ(EncodeVectorTimeline(v, b), kNoErr);
    ASSERT_EQ(b.size(), 148u + 68);
    w3dCVectorLTimeline vr;
    ASSERT_EQ(ReadVectorKeys(vr, b.data(), uint32_t(b.size())), kNoErr);
    ASSERT_EQ(vr.KeyCount(), 1u);
    EXPECT_TRUE(ValueEquals_(vr.KeyAt(0)->value, v.KeyAt(0)->value));
}

TEST_F(StoredTimelineTest, RotationKeysReadInEitherFormAndEitherByteOrder)
{
    w3dCQuaternionTimeline q;
    const double t = 1.5;
    w3dCQuatL& value = q.CreateKey(&t)->value;
    value.x = 0.5;
    value.y = -0.5;
    value.z = 0.5;
    value.w = 0.5;
    value.turns = 2.0f;
    std::vector<uint8_t> later;
    ASSERT_EQ(EncodeRotationTimeline(q, later), kNoErr);
    // A rotation key is 44 bytes, four doubles and a float for the turns, which makes 80. The
    // older key stops after the doubles, at 76.
    ASSERT_EQ(later.size(), 148u + 80);

    // The older form: the same key without its turn count.
    std::vector<uint8_t> older(later.begin(), later.begin() + 148 + 76);
    std::vector<uint8_t> foreign = later;
    for (size_t at : {0, 4, 8, 12, 16, 20})
        Flip<int32_t>(foreign, at);
    Flip<double>(foreign, 148);
    Flip<int32_t>(foreign, 148 + 8);
    for (size_t at = 148 + 44; at < 148 + 76; at += 8)
        Flip<double>(foreign, at);
    Flip<float>(foreign, 148 + 76);

    // A key without a stored turn count must read as 0 turns, while the longer form keeps its 2 in
    // either byte order.
    const struct {
        const std::vector<uint8_t>* record;
        float turns;
    } cases[] = {{&later, 2.0f}, {&older, 0.0f}, {&foreign, 2.0f}};
    for (const auto& c : cases) {
        w3dCQuaternionTimeline r;
        ASSERT_EQ(ReadRotationKeysAnyVersion(r, c.record->data(), uint32_t(c.record->size())), kNoErr);
        ASSERT_EQ(r.KeyCount(), 1u);
        const w3dCQuatL& got = r.KeyAt(0)->value;
        EXPECT_EQ(got.x, 0.5);
        EXPECT_EQ(got.y, -0.5);
        EXPECT_EQ(got.w, 0.5);
        EXPECT_EQ(got.turns, c.turns);
        EXPECT_EQ(r.KeyAt(0)->time, 1.5);
    }
    w3dCQuaternionTimeline r;
    // With one key, the 76-byte reader expects 224 bytes and is given 228. The added byte then
    // makes 229, which fits neither key size, so the reader for both forms refuses it too. After
    // both failures the timeline still has no keys.
    EXPECT_EQ(ReadRotationKeys76(r, later.data(), uint32_t(later.size())), kErrInvalidFormat);
    later.push_back(0);
    EXPECT_EQ(ReadRotationKeysAnyVersion(r, later.data(), uint32_t(later.size())), kErrInvalidFormat);
    EXPECT_EQ(r.KeyCount(), 0u);
}

TEST_F(StoredTimelineTest, KeysWithImpossibleTimesOrTheSkipFlagAreDropped)
{
    w3dCDoubleTimeline t;
    StoredTimelineFill(t, {{0.0, 2, 1.0}, {1.0, 2, 2.0}, {2.0, 2, 3.0}, {3.0, 2, 4.0}, {4.0, 2, 5.0}});
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeDoubleTimeline(t, b), kNoErr);
    // Gives the offset of a key within the record: key(3) is 148 + 156 = 304, and its skip word
    // lies 12 bytes further on.
    auto key = [](int i) { return 148 + size_t(i) * 52; };
    Poke(b, key(0), -2.0);  // reads as 0
    Poke(b, key(1), std::numeric_limits<double>::quiet_NaN());
    Poke(b, key(2), std::numeric_limits<double>::infinity());
    Poke<int32_t>(b, key(3) + 12, 1);
    w3dCDoubleTimeline r;
    // Dropping a key is not an error: the read succeeds with two of the five keys. The first
    // survives with its time raised from -2 to 0, and the last is untouched.
    ASSERT_EQ(ReadScalarKeys(r, b.data(), uint32_t(b.size())), kNoErr);
    ASSERT_EQ(r.KeyCount(), 2u);
    EXPECT_EQ(r.KeyAt(0)->time, 0.0);
    EXPECT_EQ(r.KeyAt(0)->value, 1.0);
    EXPECT_EQ(r.KeyAt(1)->time, 4.0);
    EXPECT_EQ(r.KeyAt(1)->value, 5.0);
}

TEST_F(StoredTimelineTest, AnEaseCurveTravelsAfterTheKeysInEitherByteOrder)
{
    w3dCDoubleTimeline t;
    StoredTimelineFill(t, {{1.0, 2, 7.0}});
    // Reset leaves two points in the curve, so one appended point makes three. Appending does not
    // sort by x: the new point at 0.5 stays last, behind the one at 1, and the checks on Point(1)
    // and Point(2) below depend on that order.
    auto* curve = new w3dCAccelEngine;
    ASSERT_EQ(curve->Reset(), kNoErr);
    ASSERT_TRUE(curve->AppendPoint({0.5f, 0.25f, STimeMap::kCurved}));
    t.SetEaseEngine(curve);
    EXPECT_EQ(t.EaseCurveBlockSize(), 44u + 3 * 28);
    std::vector<uint8_t> b;
    ASSERT_EQ(EncodeDoubleTimeline(t, b), kNoErr);
    // The ease block starts right after the single key, at 200. It has a 44-byte header with the
    // point count at 8, then 28 bytes for each point, so three points take 128. The same 128 must
    // stand in the record header at 16.
    const size_t ease = 148 + 52;
    ASSERT_EQ(b.size(), ease + 44 + 3 * 28);
    EXPECT_EQ(Word(b, 16), 44 + 3 * 28);
    EXPECT_EQ(Word(b, ease + 8), 3);
    for (size_t i = ease + 12; i < ease + 44; ++i)
        ASSERT_EQ(b[i], 0) << i;

    std::vector<uint8_t> foreign = b;
    MakeForeignDoubleRecord(foreign);
    // MakeForeignDoubleRecord stops at the keys, so the ease block is flipped here: three header
    // words, then x, y and the flags at the start of each 28-byte point.
    for (size_t at : {ease, ease + 4, ease + 8})
        Flip<int32_t>(foreign, at);
    for (size_t p = ease + 44; p < foreign.size(); p += 28) {
        Flip<float>(foreign, p);
        Flip<float>(foreign, p + 4);
        Flip<uint32_t>(foreign, p + 8);
    }
    for (const auto* record : {&b, &foreign}) {
        w3dCDoubleTimeline r;
        ASSERT_EQ(ReadScalarKeys(r, record->data(), uint32_t(record->size())), kNoErr);
        EXPECT_EQ(r.KeyAt(0)->value, 7.0);
        const w3dCAccelEngine* read = r.GetAccelEngine();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->PointCount(), 3u);
        // The position in the curve is not part of the record, so a curve just read reports -1 for
        // its cached segment.
        EXPECT_EQ(read->CachedSegment(), -1);
        EXPECT_EQ(read->Point(1).x, 1.0f);
        EXPECT_EQ(read->Point(2).y, 0.25f);
        EXPECT_EQ(read->Point(2).flags, STimeMap::kCurved);
    }

    // A copy of the timeline has a curve of its own.
    w3dCTimelineBase* copy = nullptr;
    ASSERT_EQ(t.CopyTo(&copy), kNoErr);
    ASSERT_NE(copy->GetAccelEngine(), nullptr);
    EXPECT_NE(copy->GetAccelEngine(), curve);
    EXPECT_EQ(copy->GetAccelEngine()->PointCount(), 3u);
    // CopyTo hands over a new timeline that the caller has to delete.
    delete copy;
}

TEST_F(StoredTimelineTest, MalformedRecordsAreRefusedAndLeaveTheTimelineAlone)
{
    w3dCDoubleTimeline source;
    StoredTimelineFill(source, {{1.0, 2, 10.0}, {2.0, 2, 20.0}});
    std::vector<uint8_t> good;
    ASSERT_EQ(EncodeDoubleTimeline(source, good), kNoErr);

    // Each damage function alters a copy of a good record of 148 + 2 * 52 = 252 bytes. Two cases
    // aim at 32-bit sums: (2^30 + 2) * 52 wraps to 104, the true size of the keys, and an ease
    // size of 2^32 - 104 brings the total to 148, which seems to fit. Sizes must therefore be
    // worked out in wider arithmetic or checked by subtraction.
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"version 2", [](std::vector<uint8_t>& b) { Poke<int32_t>(b, 0, 2); }},
        {"four bytes too long", [](std::vector<uint8_t>& b) { b.resize(b.size() + 4, 0); }},
        {"cut in the last key", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(100); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"count that wraps 32-bit sizes",
         // 2^30 + 2 keys of 52 bytes come to the real size in 32-bit arithmetic.
         [](std::vector<uint8_t>& b) { Poke<int32_t>(b, 8, 0x40000002); }},
        {"negative count", [](std::vector<uint8_t>& b) { Poke<int32_t>(b, 8, -1); }},
        {"ease size past the end", [](std::vector<uint8_t>& b) { Poke<int32_t>(b, 16, 44); }},
        {"ease size near 4 GB",
         [](std::vector<uint8_t>& b) { Poke<uint32_t>(b, 16, 0u - 104u); }},
        {"ease block of the wrong point count",
         [](std::vector<uint8_t>& b) {
             // The block has room for one point and its size agrees with the record header, but it
             // claims three, which would need 128 bytes instead of 72.
             const size_t ease = b.size();
             b.resize(ease + 44 + 28, 0);
             Poke<int32_t>(b, 16, 44 + 28);
             Poke<int32_t>(b, ease, 1);
             Poke<int32_t>(b, ease + 8, 3);
         }},
        {"ease block with a negative point count",
         [](std::vector<uint8_t>& b) {
             const size_t ease = b.size();
             b.resize(ease + 44 + 28, 0);
             Poke<int32_t>(b, 16, 44 + 28);
             Poke<int32_t>(b, ease, 1);
             Poke<int32_t>(b, ease + 8, -1);
         }},
        {"ease block of another version",
         [](std::vector<uint8_t>& b) {
             const size_t ease = b.size();
             b.resize(ease + 44, 0);
             Poke<int32_t>(b, 16, 44);
             Poke<int32_t>(b, ease, 2);
         }},
        {"ease block shorter than its header",
         [](std::vector<uint8_t>& b) {
             // The record length and the stated ease size agree on 8 bytes, so it takes a separate
             // check against the 44-byte block header to refuse this.
             b.resize(b.size() + 8, 0);
             Poke<int32_t>(b, 16, 8);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.damage(b);
        w3dCDoubleTimeline r;
        // The repeat mode and the key are put in beforehand so that a reader which clears or fills
        // the timeline before it has checked the whole record is caught.
        r.SetRepeatMode(3);
        const double t = 9.0;
        r.CreateKey(&t)->value = 99.0;
        // The empty record is passed as a null pointer with size 0, so the reader must check the
        // size before it touches the data.
        EXPECT_EQ(ReadScalarKeys(r, b.empty() ? nullptr : b.data(), uint32_t(b.size())),
                  kErrInvalidFormat)
            << c.what;
        EXPECT_EQ(r.KeyCount(), 1u) << c.what;
        EXPECT_EQ(r.RepeatMode(), 3) << c.what;
    }
}

namespace {

// A timeline with an ease curve of three points.
void GiveEaseCurve(w3dCDoubleTimeline& t)
{
    // No Reset here, so the curve holds exactly the three points appended: (0, 0), (0.3, 0.09) and
    // (1, 1). The timeline is handed the curve and this helper does not delete it.
    auto* ease = new w3dCAccelEngine;
    for (float x : {0.0f, 0.3f, 1.0f}) {
        STimeMap p;
        p.x = x;
        p.y = x * x;
        p.flags = STimeMap::kCurved;
        ASSERT_TRUE(ease->AppendPoint(p));
    }
    t.SetEaseEngine(ease);
}

} // namespace

TEST_F(StoredTimelineTest, EaseCurvesAtAnOffsetInEitherByteOrder)
{
    w3dCDoubleTimeline source;
    GiveEaseCurve(source);
    // The twelve filler bytes stand for data already in the vector. Writing with offset 0 keeps
    // them and puts the curve behind them, at 12, for a total of 140 bytes.
    std::vector<uint8_t> block(12, 0x55);
    ASSERT_EQ(WriteAccelCurve(source, block, 0), kNoErr);
    ASSERT_EQ(block.size(), 12u + 44 + 3 * 28);
    EXPECT_EQ(Word(block, 12), 1);
    EXPECT_EQ(Word(block, 16), 1);
    EXPECT_EQ(Word(block, 20), 3);
    // An offset of 141 lies one byte beyond the end of the vector and is refused.
    EXPECT_EQ(WriteAccelCurve(source, block, uint32_t(block.size()) + 1), kErrInvalidParameter);

    std::vector<uint8_t> foreign = block;
    for (size_t at : {12, 16, 20})
        Flip<int32_t>(foreign, at);
    for (size_t i = 0; i < 3; ++i) {
        const size_t p = 12 + 44 + 28 * i;
        Flip<float>(foreign, p);
        Flip<float>(foreign, p + 4);
        Flip<uint32_t>(foreign, p + 8);
    }
    const std::vector<uint8_t>* both[] = {&block, &foreign};
    for (const std::vector<uint8_t>* b : both) {
        w3dCDoubleTimeline read;
        // The size passed is that of the whole vector, and the offset says where in it the curve
        // begins.
        ASSERT_EQ(ReadAccelCurve(read, b->data(), uint32_t(b->size()), 12), kNoErr);
        ASSERT_NE(read.GetAccelEngine(), nullptr);
        ASSERT_EQ(read.GetAccelEngine()->PointCount(), 3u);
        EXPECT_EQ(read.GetAccelEngine()->Point(1).x, 0.3f);
        EXPECT_EQ(read.GetAccelEngine()->Point(2).flags, uint32_t(STimeMap::kCurved));
    }

    // Damaged curves leave the timeline's own curve in place.
    struct Case {
        const char* what;
        int32_t format, count;
        uint32_t size;
    };
    // From offset 12, the 140 bytes hold a 44-byte header and 84 bytes of points. Four points
    // would need 112. The huge count times 28, plus 44, wraps to 16 in 32 bits and would seem to
    // fit. The last case keeps good words and merely states a size of 52, which leaves 40 bytes
    // for the header.
    const Case cases[] = {
        {"count beyond the block", 1, 4, uint32_t(block.size())},
        {"negative count", 1, -1, uint32_t(block.size())},
        {"huge count", 1, 0x7fffffff, uint32_t(block.size())},
        {"format word", 2, 3, uint32_t(block.size())},
        {"header cut", 1, 3, 12 + 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = block;
        Poke(bad, 12, c.format);
        Poke(bad, 20, c.count);
        w3dCDoubleTimeline keeps;
        GiveEaseCurve(keeps);
        // Comparing pointers shows that the very same curve object stays in place, not an equal
        // one built again.
        const w3dCAccelEngine* own = keeps.GetAccelEngine();
        EXPECT_EQ(ReadAccelCurve(keeps, bad.data(), c.size, 12), kErrInvalidFormat) << c.what;
        EXPECT_EQ(keeps.GetAccelEngine(), own) << c.what;
    }
}

TEST_F(StoredTimelineTest, SingleKeysLoadAndSwap)
{
    w3dCQuatL q;
    q.x = 0.5;
    q.y = -0.5;
    q.z = 0.25;
    q.w = 0.75;
    q.turns = 2.5f;
    // Prefilled with 0xEE so that the zeros from 12 to 43 prove StoreRotationKey clears the gap
    // between mode and value itself.
    std::vector<uint8_t> key(kRotationKeyRecordSize, 0xEE);
    StoreRotationKey(key.data(), 3.5, 2, q);
    for (size_t i = 12; i < 44; ++i)
        ASSERT_EQ(key[i], 0);
    std::vector<uint8_t> swapped = key;
    SwapRotationKey(swapped.data());
    // The eight bytes of the time change places end for end, so the first lands at 7. Swapping
    // again must give back the key byte for byte.
    EXPECT_EQ(swapped[7], key[0]);
    SwapRotationKey(swapped.data());
    ASSERT_EQ(swapped, key);
    double time = 0;
    int32_t mode = 0;
    w3dCQuatL back;
    LoadRotationKey(key.data(), time, mode, back);
    EXPECT_EQ(time, 3.5);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(back.z, 0.25);
    EXPECT_EQ(back.turns, 2.5f);

    // The other forms, written by a machine of the other byte order.
    std::vector<uint8_t> other(76, 0);
    Poke(other, 0, 1.25);
    Poke(other, 8, int32_t(1));
    for (int i = 0; i < 4; ++i)
        Poke(other, 44 + 8 * i, double(i) + 0.5);
    std::vector<uint8_t> foreign = other;
    Flip<double>(foreign, 0);
    Flip<int32_t>(foreign, 8);
    for (int i = 0; i < 4; ++i)
        Flip<double>(foreign, 44 + 8 * i);
    // LoadDouble4Key reads native order, so a foreign key has to be swapped first. The swap works
    // in place on the caller's bytes.
    SwapDouble4Key(foreign.data());
    double four[4];
    LoadDouble4Key(foreign.data(), time, mode, four);
    EXPECT_EQ(time, 1.25);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(four[3], 3.5);

    std::vector<uint8_t> longs(52, 0);
    Poke(longs, 44, int32_t(-7));
    Poke(longs, 48, int32_t(9));
    std::vector<uint8_t> flipped = longs;
    Flip<int32_t>(flipped, 44);
    Flip<int32_t>(flipped, 48);
    Flip<double>(flipped, 0);
    Flip<int32_t>(flipped, 8);
    SwapLong2Key(flipped.data());
    int32_t two[2];
    LoadLong2Key(flipped.data(), time, mode, two);
    EXPECT_EQ(two[0], -7);
    EXPECT_EQ(two[1], 9);
    int32_t one = 0;
    // The key is in native order by now, so it is swapped twice to cancel out. The single long
    // sits at 44, where the first of the two was, hence -7.
    SwapLongKey(flipped.data());
    SwapLongKey(flipped.data());
    LoadLongKey(flipped.data(), time, mode, one);
    EXPECT_EQ(one, -7);
}

TEST_F(StoredTimelineTest, KeyValueCheckAndKeyQueriesOverAList)
{
    const struct {
        double value;
        bool invalid;
    } cases[] = {
        {1e308, false},
        {-1.7976931348623157e308, false},
        {std::numeric_limits<double>::infinity(), true},
        {-std::numeric_limits<double>::infinity(), true},
        {std::numeric_limits<double>::quiet_NaN(), true},
        {0.0, false},
    };
    for (const auto& c : cases) {
        // The answer comes both as the return value and in the struct, and the two must agree. The
        // largest finite doubles are still valid; infinities and NaN are not.
        SKeyValueCheck check{c.value, false};
        EXPECT_EQ(CheckKeyValue(check), c.invalid) << c.value;
        EXPECT_EQ(check.invalid, c.invalid);
    }
    SKeyValueCheck already{1.0, true};
    EXPECT_TRUE(CheckKeyValue(already)) << "a flag set earlier stays";

    // Numbers 0, 2 and 3 get a timeline and 1 does not, so the range from 1 to 2 starts at a
    // number without one. Both ends of a range count, and an upper end of 100 is cut at the last
    // entry.
    w3dCTimelineList list;
    double a = 0.0, b = 0.0, c = 0.0;
    ASSERT_EQ(list.AddDoubleTimeline(0, &a), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(2, &b), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(3, &c), kNoErr);
    const double two = 2.0, five = 5.0, six = 6.0;
    bool created = false;
    ASSERT_EQ(list.RecordChannel(&two, 2, &created), kNoErr);
    ASSERT_EQ(list.RecordChannel(&five, 3, &created), kNoErr);
    EXPECT_TRUE(list.HasKeyAt(&two));
    EXPECT_TRUE(list.HasKeyAt(&five));
    EXPECT_FALSE(list.HasKeyAt(&six));
    EXPECT_TRUE(list.HasKeyInRange(&two, 1, 2));
    EXPECT_FALSE(list.HasKeyInRange(&two, 3, 100));
    EXPECT_TRUE(list.HasKeyInRange(&five, 3, 100)) << "the last entry bounds the range";
    EXPECT_FALSE(list.HasKeyInRange(&five, 4, 100)) << "first beyond the list";
    EXPECT_FALSE(w3dCTimelineList().HasKeyAt(&two));
}
