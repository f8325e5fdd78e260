/*
 * Checks how a terrain is stored and read back: the elevation coders on their own, the flat binary
 * record, the older block layout, and the resource entries that carry channel timelines and the
 * texture. Record writes a terrain to bytes and Read loads them into a new terrain, so tests can
 * alter the bytes in between at fixed offsets. The later tests save with AddResEntries into a
 * CFakeStore and Load from it under the same resource id. SetResourceId has to come before the
 * save, because that id is what Load and RemoveResEntries look up.
 */
#include "quarn/terrain/TerrainRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/terrain/SpoolKeyTimeline.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

// Offset of the terrain part in a record. The tests address its fields relative to this: clip
// range at 80 and 88, side at 96, coding at 104, coded length at 108.
constexpr uint32_t kPartAt = 1288;
// The elevations follow directly after the 260-byte terrain part, as 1288 + 260 = 1548.
constexpr uint32_t kElevationsAt = 1548;

std::vector<uint8_t> Stream(std::initializer_list<uint8_t> bytes) { return std::vector<uint8_t>(bytes); }

template <class T>
T PeekRecord(const std::vector<uint8_t>& b, uint32_t at)
{
    // The copy through memcpy allows offsets that are not aligned for T. There is no bounds check,
    // so at + sizeof(T) must lie within the vector.
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T>
void PokeRecord(std::vector<uint8_t>& b, uint32_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

class TerrainRecordTest : public TerrainCaseTest {
protected:
    static std::vector<uint8_t> Record(C3dHeightField& terrain, uint32_t* used = nullptr)
    {
        // PersistentSize is used as an upper bound. The 0xEE filler makes bytes the writer skips
        // differ from zero, and the resize below trims the buffer to what was really written.
        std::vector<uint8_t> b(terrain.PersistentSize(), 0xEE);
        uint32_t offset = 0;
        // EXPECT is used instead of ASSERT because a fatal assertion returns without a value,
        // which does not compile in a function that returns a vector.
        EXPECT_EQ(terrain.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        if (used)
            *used = offset;
        b.resize(offset);
        return b;
    }
    static int32_t Read(const std::vector<uint8_t>& b, std::unique_ptr<C3dHeightField>& out)
    {
        // The terrain is created anew for each read and stays in out even when the read fails, so
        // no state carries over from an earlier case.
        out.reset(CreateHeightField(false));
        uint32_t offset = 0;
        return out->ReadRecord(b.data(), uint32_t(b.size()), offset);
    }
    // The record as the other byte order writes it (raw elevations swapped too).
    static std::vector<uint8_t> Foreign(std::vector<uint8_t> b)
    {
        // The coding has to be read before SwapTerrainPart reverses it, since it decides below
        // whether the elevations are swapped.
        const uint32_t coding = PeekRecord<uint32_t>(b, kPartAt + 104);
        for (uint32_t at : {0u, 4u})
            PokeRecord(b, at, ByteFlip_(PeekRecord<uint32_t>(b, at)));
        ByteSwapObjectRecord2(b.data() + 264);
        SwapTerrainPart(b.data() + kPartAt);
        // Run-length streams hold their 16-bit values high byte first on either byte order, so
        // only raw elevations are swapped. Swapping a coded stream would damage it.
        if (coding == kTerrainCodingRaw)
            for (uint32_t at = kElevationsAt; at + 2 <= b.size(); at += 2)
                PokeRecord(b, at, ByteFlip_(PeekRecord<uint16_t>(b, at)));
        return b;
    }
};

TEST(TerrainRle, RunsAreMaximalAndCappedAt65535)
{
    // 512 x 512 is 262144 values, or 4 x 65535 + 4. That makes four full runs, one run of 4 and
    // the zero end pair: six pairs of 4 bytes, 24 in all.
    std::vector<uint16_t> flat(512 * 512, 700);
    // The 4 spare bytes leave room for one more pair, because the coder notices only after writing
    // a pair that it has reached the raw length.
    std::vector<uint8_t> out(flat.size() * 2 + 4);
    ASSERT_EQ(EncodeRle(flat.data(), uint32_t(flat.size()), out.data()), 24u);
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x02, 0xBC, 0xFF, 0xFF, 0x02, 0xBC, 0xFF, 0xFF, 0x02, 0xBC,
                                           0xFF, 0xFF, 0x02, 0xBC, 0x00, 0x04, 0x02, 0xBC, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), expected);
    // The 1s differ from the expected 700, so a cell the decoder leaves out would show up in the
    // comparison.
    std::vector<uint16_t> back(flat.size(), 1);
    ASSERT_EQ(DecodeRle(out.data(), 24, back.data(), uint32_t(back.size())), kNoErr);
    EXPECT_EQ(back, flat);

    // No two neighbours equal: the coder gives up once it reaches the raw length.
    std::vector<uint16_t> ramp(9);
    // Runs of a single value cost 4 bytes against 2 raw. Nine values take 18 raw bytes, and the
    // fifth pair already brings the coded length to 20.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = uint16_t(k);
    std::vector<uint8_t> rampOut(ramp.size() * 2 + 4);
    EXPECT_GE(EncodeRle(ramp.data(), uint32_t(ramp.size()), rampOut.data()), 18u);

    // Measuring alone (no output) answers the length the coder writes.
    EXPECT_EQ(EncodeRle(flat.data(), uint32_t(flat.size()), nullptr), 24u);
    // The measured length must match even where the coder gives up, or a caller that measures
    // first would choose differently from one that writes.
    EXPECT_EQ(EncodeRle(ramp.data(), uint32_t(ramp.size()), nullptr),
              EncodeRle(ramp.data(), uint32_t(ramp.size()), rampOut.data()));
}

TEST(TerrainRle, DamagedStreamsAreInvalid)
{
    // With four cells to fill, a single run of 5 and runs of 3 + 2 both go too far. The stream
    // must also finish with a complete end pair, even if the input simply stops after a valid run.
    std::vector<uint16_t> grid(4, 9);
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t result;
    } cases[] = {
        {"fills the grid", Stream({0, 4, 0, 1, 0, 0, 0, 0}), kNoErr},
        {"run past the grid", Stream({0, 5, 0, 1, 0, 0, 0, 0}), kErrInvalidFormat},
        {"runs adding past the grid", Stream({0, 3, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0}), kErrInvalidFormat},
        {"no end pair", Stream({0, 2, 0, 1}), kErrInvalidFormat},
        {"cut end pair", Stream({0, 2, 0, 1, 0, 0}), kErrInvalidFormat},
        {"empty", Stream({}), kErrInvalidFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeRle(c.stream.data(), uint32_t(c.stream.size()), grid.data(), 4), c.result);
    }
}

TEST(TerrainArle, PlanesDecodeHighByteFirst)
{
    // Two words: values {0x0102, 0x0304}, {0x0506, 0x0708}; bytes of word w: 02 01 04 03 / 06 05 08 07.
    // Plane 3 literal {03, 07}; plane 2 literal {04, 08}; plane 1 a run of 2 x 01 (then 05 fixed
    // below); plane 0 literal {02, 06}.
    const std::vector<uint8_t> ok = {130, 0x03, 0x07, 130, 0x04, 0x08, 1, 0x01, 1, 0x05, 130, 0x02, 0x06};
    std::vector<uint16_t> grid(4, 0);
    // The 8 output bytes are split into four planes of 2, stored from plane 3 down to plane 0. A
    // code of 130 announces 2 literal bytes, while 1, 0x01, 1, 0x05 are two runs of one byte that
    // together fill plane 1.
    ASSERT_EQ(DecodeArle(8, ok.data(), uint32_t(ok.size()), grid.data()), kNoErr);
    EXPECT_EQ(grid, (std::vector<uint16_t>{0x0102, 0x0304, 0x0506, 0x0708}));

    // With planes of 2 bytes, a run or literal of 3 crosses into the next plane and is refused,
    // although the whole output still has room. {2, 0x03} fills plane 3 and leaves no input for
    // the other three.
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    } bad[] = {
        {"literal past the input", Stream({130, 0x03})},
        {"run past the plane", Stream({3, 0x03})},
        {"literal past the plane", Stream({131, 1, 2, 3})},
        {"repeat without its byte", Stream({2})},
        {"planes missing", Stream({2, 0x03})},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeArle(8, c.stream.data(), uint32_t(c.stream.size()), grid.data()), kErrInvalidFormat);
    }
}

TEST(TerrainOldBlock, ElevationCodes)
{
    // With clip codes -1024 and 1024, a plain code maps to (code + 1024) x 32: 1023 gives 2047 x
    // 32 = 65504, and 1024 would give 65536, so it is capped at 65535. A symmetric code maps to
    // code x 64, with negative results held at 0.
    struct Case {
        int16_t code;
        bool symmetric;
        uint16_t elevation;
    } cases[] = {
        {1023, false, 65504}, {1024, false, 65535}, {3000, false, 65535}, {-1024, false, 0}, {0, false, 32768},
        // Symmetric, clip codes -1024 .. 1024: (f - 1024) stays, then + 1024 and 64 steps.
        {1024, true, 65535}, {0, true, 0}, {512, true, 32768}, {-5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(OldTerrainElevation(c.code, c.symmetric, -1024, 1024), c.elevation);
    }
}

TEST_F(TerrainRecordTest, RoundTripsCodedRawAndForeign)
{
    auto flat = MakeTerrain(64, 1234);
    flat->clipMin = 0.25;
    flat->clipMax = 0.75;
    flat->capMask = 5;
    flat->smoothShading = 0;
    flat->channelResourceIds[0] = 77;
    uint32_t used = 0;
    const std::vector<uint8_t> coded = Record(*flat, &used);
    EXPECT_EQ(PeekRecord<uint32_t>(coded, kPartAt + 104), kTerrainCodingRle);
    // The bytes are compared as well as the constant, which pins the stored form of the coding tag
    // and not just its name.
    EXPECT_EQ(std::memcmp(coded.data() + kPartAt + 104, "_elr", 4), 0);
    EXPECT_EQ(used, kElevationsAt + 4 + 4);  // 4096 values: one pair and the end pair

    // Neighbouring cells differ, so run-length coding would be longer than the 512 raw bytes. The
    // writer then stores the values raw with a coded length of 0.
    auto ramp = MakeTerrain(16, [](int32_t c, int32_t r) { return uint16_t(c * 16 + r); });
    const std::vector<uint8_t> raw = Record(*ramp);
    EXPECT_EQ(PeekRecord<uint32_t>(raw, kPartAt + 104), kTerrainCodingRaw);
    EXPECT_EQ(PeekRecord<uint32_t>(raw, kPartAt + 108), 0u);
    EXPECT_EQ(raw.size(), kElevationsAt + 2u * 16 * 16);

    // The foreign variants must give the same terrain as the native ones, which shows that the
    // reader detects the byte order by itself. The source pointers do not own their terrains.
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        C3dHeightField* source;
    } cases[] = {
        {"coded", coded, flat.get()},
        {"coded, foreign", Foreign(coded), flat.get()},
        {"raw", raw, ramp.get()},
        {"raw, foreign", Foreign(raw), ramp.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<C3dHeightField> back;
        ASSERT_EQ(Read(c.record, back), kNoErr);
        EXPECT_EQ(Cells(*back), Cells(*c.source));
        EXPECT_EQ(back->GridSide(), c.source->GridSide());
        EXPECT_EQ(back->clipMin, c.source->clipMin);
        EXPECT_EQ(back->clipMax, c.source->clipMax);
        EXPECT_EQ(back->capMask, c.source->capMask);
        EXPECT_EQ(back->smoothShading, c.source->smoothShading);
        EXPECT_EQ(back->channelResourceIds[0], c.source->channelResourceIds[0]);
        // ReadRecord keeps the stored channel ids in a link, because a bare record has no store
        // from which to load the channels. After Load the link is gone.
        ASSERT_NE(back->TerrainLink(), nullptr);
        EXPECT_EQ(back->TerrainLink()->channelIds[0], c.source->channelResourceIds[0]);
        // The bounds are worked out again from the side, with a margin of 0.01: a side of 64 gives
        // 32.01.
        const double half = c.source->GridSide() / 2 + 0.01;
        EXPECT_EQ(back->localBounds.max.x, half);
        EXPECT_EQ(back->localBounds.min.z, -half);
    }
}

TEST_F(TerrainRecordTest, ReadFixesMasksAndClipRange)
{
    auto t = MakeTerrain(8, 5);
    std::vector<uint8_t> b = Record(*t);
    // Out-of-range settings are corrected instead of refused: a solid cap mask of 5 comes back as
    // 63, all six low bits, and the clip range is limited to just outside 0 to 1.
    PokeRecord<uint32_t>(b, kPartAt + 136, 5);
    PokeRecord<double>(b, kPartAt + 80, -3.0);
    PokeRecord<double>(b, kPartAt + 88, 7.0);
    std::unique_ptr<C3dHeightField> back;
    ASSERT_EQ(Read(b, back), kNoErr);
    EXPECT_EQ(back->solidCapMask, 63u);
    EXPECT_EQ(back->clipMin, -0.00001);
    EXPECT_EQ(back->clipMax, 1.00001);
}

TEST_F(TerrainRecordTest, GradientIdNeedsAColourMap)
{
    auto t = MakeTerrain(8, 5);
    t->channelResourceIds[2] = 41;
    EXPECT_EQ(PeekRecord<int32_t>(Record(*t), kPartAt + 120), 0);
    // An all-zero map is enough for the id to be written, since what counts is that a map exists,
    // not its colours.
    uint32_t colours[256] = {};
    ASSERT_EQ(t->SetColorMap(colours), kNoErr);
    EXPECT_EQ(PeekRecord<int32_t>(Record(*t), kPartAt + 120), 41);
}

TEST_F(TerrainRecordTest, DamagedRecordsAreRefused)
{
    auto flat = MakeTerrain(16, 300);
    const std::vector<uint8_t> coded = Record(*flat);
    auto ramp = MakeTerrain(4, [](int32_t c, int32_t r) { return uint16_t(c * 4 + r); });
    const std::vector<uint8_t> raw = Record(*ramp);

    // The 16 x 16 coded record has an 8-byte stream against 512 raw bytes, and the 4 x 4 raw one
    // has 32 bytes. A side of -4 squares to the same 32 bytes, so only a sign check catches it; 2
    // x 40000 x 40000 overflows a signed 32-bit length. A side of 3 needs 18 bytes and would fit,
    // but is odd. One pair covers at most 65535 cells, while 300 x 300 is 90000.
    struct Case {
        const char* what;
        const std::vector<uint8_t>* base;
        uint32_t at;
        uint32_t value;
    } pokes[] = {
        {"coded length equal to the raw length", &coded, kPartAt + 108, 2 * 16 * 16},
        {"coded length past the record", &coded, kPartAt + 108, 400},
        {"unknown coding", &coded, kPartAt + 104, 0x12345678},
        {"side 0", &coded, kPartAt + 96, 0},
        {"negative side", &raw, kPartAt + 96, uint32_t(-4)},
        {"side whose raw length overflows", &raw, kPartAt + 96, 40000},
        {"side larger than the stored grid", &raw, kPartAt + 96, 6},
        // Its grid's last row and column would lie outside every ray test.
        {"odd side that the stored grid fills", &raw, kPartAt + 96, 3},
        // A 1.6 KB record must not ask for a 2 GB grid.
        {"side 32767 over an 8-byte stream", &coded, kPartAt + 96, 32767},
        {"side past the largest the program makes", &coded, kPartAt + 96, 4097},
        {"side 4096 over a stream too short to fill it", &coded, kPartAt + 96, 4096},
        {"side 300 over one pair and the end pair", &coded, kPartAt + 96, 300},
    };
    for (const Case& c : pokes) {
        SCOPED_TRACE(c.what);
        // Damage goes into a copy, so each case differs from a good record in exactly one field.
        std::vector<uint8_t> b = *c.base;
        PokeRecord(b, c.at, c.value);
        std::unique_ptr<C3dHeightField> back;
        EXPECT_EQ(Read(b, back), kErrInvalidFormat);
    }
    // Records cut anywhere inside the terrain part or the elevations.
    for (const std::vector<uint8_t>* base : {&coded, &raw})
        for (uint32_t cut = kPartAt; cut < base->size(); cut += 7) {
            // The step of 7 shares no factor with the field sizes, so the cuts fall inside fields
            // as well as between them. The result only has to differ from success, because the
            // error may depend on where the record ends.
            SCOPED_TRACE(cut);
            std::vector<uint8_t> b(base->begin(), base->begin() + cut);
            std::unique_ptr<C3dHeightField> back;
            EXPECT_NE(Read(b, back), kNoErr);
        }
}

TEST_F(TerrainRecordTest, OldBlockScalesBySide)
{
    auto t = MakeTerrain(8, 0);
    std::vector<uint8_t> block = {0, 2, 0xFC, 0x00, 0, 0, 0x04, 0x00};  // side 2, clip codes -1024, 1024
    // The explicit int16_t values give the list a single element type. Codes are stored high byte
    // first, like the header above them.
    for (int16_t code : {int16_t(1023), int16_t(-1024), int16_t(0), int16_t(2000)}) {
        block.push_back(uint8_t(uint16_t(code) >> 8));
        block.push_back(uint8_t(code));
    }
    ASSERT_EQ(t->ReadOldTerrainBlock(block.data(), uint32_t(block.size())), kNoErr);
    // The block's side of 2 replaces the terrain's 8, and the code 2000 lies above the upper clip
    // code, so it becomes 65535.
    EXPECT_EQ(Cells(*t), (Grid16{65504, 0, 32768, 65535}));
    EXPECT_NEAR(t->clipMax, 1.0001, 1e-12);
    EXPECT_NEAR(t->clipMin, -0.0001, 1e-12);
    // Without its last byte the fourth code is incomplete. In the next case a side of 1 needs just
    // one code and the block holds four, so only the odd side can be the reason for refusal.
    EXPECT_EQ(t->ReadOldTerrainBlock(block.data(), uint32_t(block.size() - 1)), kErrInvalidFormat);
    block[1] = 1;  // an odd side the codes fill
    EXPECT_EQ(t->ReadOldTerrainBlock(block.data(), uint32_t(block.size())), kErrInvalidFormat);
}

}  // namespace

#include "quarn/anim/Timeline.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

TEST_F(TerrainRecordTest, ChannelTimelinesTravelWithTheRecord)
{
    auto t = MakeTerrain(8, 1000);
    // Channels 7 to 11 use slots 0 to 4 of channelResourceIds, so these three land in slots 0, 3
    // and 4.
    for (uint32_t c : {7u, 10u, 11u})
        ASSERT_EQ(t->CreateChannelTimeline(c), kNoErr);
    auto* shift = dynamic_cast<w3dCLongTimeline*>(t->Timelines().Timeline(7));
    auto* low = dynamic_cast<w3dCDoubleTimeline*>(t->Timelines().Timeline(10));
    const double times[] = {0.0, 1.5};
    shift->CreateKey(&times[0])->value = 3;
    shift->CreateKey(&times[1])->value = -9;
    low->CreateKey(&times[1])->value = 0.25;

    CFakeStore store;
    t->SetResourceId(41);
    ASSERT_EQ(t->AddResEntries(store), kNoErr);
    // The ids are copied because the second save below overwrites the terrain's array, while the
    // entries in the first store keep these numbers.
    const std::vector<int32_t> ids(t->channelResourceIds, t->channelResourceIds + 5);
    EXPECT_NE(ids[0], 0);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], 0);
    EXPECT_NE(ids[3], 0);
    EXPECT_EQ(ids[4], 0);  // channel 11 has no keys
    EXPECT_EQ(store.entries.count({"HF_eGradShift", ids[0]}), 1u);
    EXPECT_EQ(store.entries.count({"HF_eClipMin", ids[3]}), 1u);
    // A channel entry is a 148-byte header followed by the keys, here two of 48 bytes.
    EXPECT_EQ(store.entries.at({"HF_eGradShift", ids[0]}).size(), 148u + 2 * 48);

    std::unique_ptr<C3dHeightField> back(CreateHeightField(false));
    ASSERT_EQ(back->Load(store, 41), kNoErr);
    EXPECT_EQ(back->TerrainLink(), nullptr);
    EXPECT_EQ(Cells(*back), Cells(*t));
    auto* shiftBack = dynamic_cast<w3dCLongTimeline*>(back->Timelines().Timeline(7));
    auto* lowBack = dynamic_cast<w3dCDoubleTimeline*>(back->Timelines().Timeline(10));
    ASSERT_NE(shiftBack, nullptr);
    ASSERT_NE(lowBack, nullptr);
    ASSERT_EQ(shiftBack->KeyCount(), 2u);
    EXPECT_EQ(shiftBack->KeyAt(1)->value, -9);
    EXPECT_EQ(shiftBack->KeyAt(1)->time, 1.5);
    ASSERT_EQ(lowBack->KeyCount(), 1u);
    EXPECT_EQ(lowBack->KeyAt(0)->value, 0.25);
    // The empty channel was saved with id 0, so the load does not create a timeline for it.
    EXPECT_EQ(back->Timelines().Timeline(11), nullptr);

    // A second save picks ids that do not collide with the stored ones.
    CFakeStore again = store;
    t->SetResourceId(42);
    ASSERT_EQ(t->AddResEntries(again), kNoErr);
    // The three new entries are the terrain record and the two channels with keys. The channel
    // without keys and the missing texture add nothing.
    EXPECT_EQ(again.entries.size(), store.entries.size() + 3);

    // A damaged channel entry fails the load.
    store.entries.at({"HF_eGradShift", ids[0]}).resize(150);
    // 150 bytes leave the 148-byte header whole and cut the first key after 2 bytes.
    std::unique_ptr<C3dHeightField> damaged(CreateHeightField(false));
    EXPECT_EQ(damaged->Load(store, 41), kErrInvalidFormat);

    ASSERT_EQ(t->RemoveResEntries(again, 42), kNoErr);
    EXPECT_EQ(again.entries.size(), store.entries.size());
    // A second removal finds no terrain under this id and reports an error instead of passing
    // silently.
    EXPECT_EQ(t->RemoveResEntries(again, 42), kErrGeneric);
}

// The bytes of a key-memory holder and its grid side.
std::pair<std::vector<uint8_t>, int32_t> HolderBytes(const w3dCKeySpoolMemInfo& m)
{
    CSpoolMem* b = m.Block();
    // An empty holder gives no bytes and a side of 0, so two empty holders compare as equal.
    if (!b)
        return {};
    // The raw pointer is read only while this hold is in place, and the bytes are copied out
    // before it ends.
    CHolder h(b);
    EXPECT_TRUE(h.IsHeld());
    const auto* p = reinterpret_cast<const uint8_t*>(b->Get());
    return {std::vector<uint8_t>(p, p + b->Size()), m.GridSide()};
}

TEST_F(TerrainRecordTest, KeyMemoryChannelsTravelWithTheRecord)
{
    auto t = MakeTerrain(8, [](int32_t c, int32_t r) { return uint16_t(r * 1000 + c * 7); });
    ASSERT_EQ(t->CreateChannelTimeline(8), kNoErr);
    ASSERT_EQ(t->CreateChannelTimeline(9), kNoErr);
    auto* grids = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(8));
    auto* colours = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(9));
    ASSERT_NE(grids, nullptr);
    ASSERT_NE(colours, nullptr);
    uint32_t map[256];
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = 0x01020304u * i;
    ASSERT_EQ(t->SetColorMap(map), kNoErr);
    bool created = false;
    const double t0 = 0.0, t1 = 2.0;
    // A key records what the terrain holds at this moment, so both first keys must be taken before
    // the grid and colours change below.
    ASSERT_EQ(grids->RecordValueAtKeyTime(&t0, &created), kNoErr);
    ASSERT_EQ(colours->RecordValueAtKeyTime(&t0, &created), kNoErr);
    // The second keys have another side and other colours.
    ASSERT_EQ(t->SetGridSide(16), kNoErr);
    Fill(*t, [](int32_t c, int32_t r) { return uint16_t(65535 - r * 300 - c); });
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = ~map[i];
    ASSERT_EQ(t->SetColorMap(map), kNoErr);
    ASSERT_EQ(grids->RecordValueAtKeyTime(&t1, &created), kNoErr);
    ASSERT_EQ(colours->RecordValueAtKeyTime(&t1, &created), kNoErr);
    ASSERT_EQ(grids->KeyCount(), 2u);
    auto* curve = new w3dCAccelEngine;
    ASSERT_EQ(curve->Reset(), kNoErr);
    // Reset leaves two points in the curve, so this one makes three, the count expected after
    // loading.
    ASSERT_TRUE(curve->AppendPoint({0.5f, 0.25f, STimeMap::kCurved}));
    grids->SetEaseEngine(curve);

    CFakeStore store;
    t->SetResourceId(41);
    ASSERT_EQ(t->AddResEntries(store), kNoErr);
    const int32_t gridId = t->channelResourceIds[1], colourId = t->channelResourceIds[2];
    ASSERT_NE(gridId, 0);
    ASSERT_NE(colourId, 0);
    // The keys keep their own sides: 8 x 8 cells take 128 bytes and 16 x 16 take 512, each after a
    // 60-byte key header. The ease block follows with 44 bytes and three points of 28, for 1036
    // bytes in total.
    EXPECT_EQ(store.entries.at({"HF_eHFMem", gridId}).size(), 148u + (60 + 2 * 64) + (60 + 2 * 256) + 44 + 3 * 28);
    EXPECT_EQ(store.entries.at({"HF_eGradient", colourId}).size(), 148u + 2 * (60 + 1024));

    std::unique_ptr<C3dHeightField> back(CreateHeightField(false));
    ASSERT_EQ(back->Load(store, 41), kNoErr);
    auto* gridsBack = back->Timelines().Timeline(8);
    auto* coloursBack = back->Timelines().Timeline(9);
    ASSERT_NE(gridsBack, nullptr);
    ASSERT_NE(coloursBack, nullptr);
    ASSERT_EQ(gridsBack->KeyCount(), 2u);
    ASSERT_EQ(coloursBack->KeyCount(), 2u);
    ASSERT_NE(gridsBack->GetAccelEngine(), nullptr);
    EXPECT_EQ(gridsBack->GetAccelEngine()->PointCount(), 3u);
    EXPECT_EQ(coloursBack->GetAccelEngine(), nullptr);
    // The times cover before the first key, on a key, between keys and after the last. Evaluate
    // writes its result into the terrain, so both terrains are evaluated before their memory is
    // compared.
    for (double when : {-1.0, 0.0, 0.5, 1.25, 2.0, 7.0}) {
        SCOPED_TRACE(when);
        int32_t evaluated = 0;
        for (C3dHeightField* h : {t.get(), back.get()}) {
            ASSERT_EQ(h->Timelines().Timeline(8)->Evaluate(&when, &evaluated), kNoErr);
            ASSERT_EQ(h->Timelines().Timeline(9)->Evaluate(&when, &evaluated), kNoErr);
        }
        EXPECT_EQ(HolderBytes(back->gridMemory), HolderBytes(t->gridMemory));
        EXPECT_EQ(HolderBytes(back->colorMapMemory), HolderBytes(t->colorMapMemory));
        // Between keys the blend takes the larger side, even where the fraction is 0.
        EXPECT_EQ(back->GridSide(), 16);
    }
    // Between the keys the grid is a blend at the larger side.
    const double mid = 1.0;
    int32_t evaluated = 0;
    ASSERT_EQ(gridsBack->Evaluate(&mid, &evaluated), kNoErr);
    EXPECT_EQ(back->GridSide(), 16);
    // Cell 0 is 0 in the first key and 65535 in the second; halfway between them integer division
    // gives 32767.
    EXPECT_EQ(Cells(*back)[0], uint16_t((0 + 65535) / 2));

    // A missing colour entry leaves channel 9 without keys; a damaged entry fails the load.
    {
        CFakeStore noColours = store;
        noColours.entries.erase({"HF_eGradient", colourId});
        std::unique_ptr<C3dHeightField> h(CreateHeightField(false));
        ASSERT_EQ(h->Load(noColours, 41), kNoErr);
        EXPECT_EQ(h->Timelines().Timeline(8)->KeyCount(), 2u);
        ASSERT_NE(h->Timelines().Timeline(9), nullptr);
        // A stored id whose entry is gone still creates the timeline, unlike an id of 0, which
        // creates none.
        EXPECT_EQ(h->Timelines().Timeline(9)->KeyCount(), 0u);
    }
    // Offsets count from the 148-byte entry header; a key has its data length at 44, its side at
    // 56 and its data from 60. The first key holds 128 data bytes: a side of 9 would need 162,
    // while a side of 1 fits but is odd. The ease block is found from the end, as it is the last
    // 44 + 3 x 28 bytes.
    struct Damage {
        const char* what;
        const char* type;
        std::function<void(std::vector<uint8_t>&)> apply;
    } damages[] = {
        {"grid entry cut in a key", "HF_eHFMem", [](std::vector<uint8_t>& b) { b.resize(148 + 60 + 100); }},
        {"grid side past its data", "HF_eHFMem", [](std::vector<uint8_t>& b) { PokeRecord(b, 148 + 56, int32_t(9)); }},
        {"odd grid side", "HF_eHFMem", [](std::vector<uint8_t>& b) { PokeRecord(b, 148 + 56, int32_t(1)); }},
        {"colour length past the end", "HF_eGradient",
         [](std::vector<uint8_t>& b) { PokeRecord(b, 148 + 44, int32_t(1 << 20)); }},
        {"colour entry of another version", "HF_eGradient", [](std::vector<uint8_t>& b) { PokeRecord(b, 0, int32_t(2)); }},
        {"ease block that is not one", "HF_eHFMem",
         [](std::vector<uint8_t>& b) { PokeRecord(b, uint32_t(b.size() - 44 - 3 * 28), int32_t(77)); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        CFakeStore damagedStore = store;
        // strcmp returns 0 for a match, so the grid entry takes the second branch and gets gridId.
        d.apply(damagedStore.entries.at({d.type, std::strcmp(d.type, "HF_eHFMem") ? colourId : gridId}));
        std::unique_ptr<C3dHeightField> h(CreateHeightField(false));
        EXPECT_EQ(h->Load(damagedStore, 41), kErrInvalidFormat);
    }

    ASSERT_EQ(t->RemoveResEntries(store, 41), kNoErr);
    EXPECT_EQ(store.entries.count({"HF_eHFMem", gridId}), 0u);
}

TEST_F(TerrainRecordTest, ColourKeysNeedAColourMapToBeStored)
{
    auto t = MakeTerrain(4, 100);
    ASSERT_EQ(t->CreateChannelTimeline(9), kNoErr);
    auto* colours = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(9));
    uint32_t map[256] = {};
    ASSERT_EQ(t->SetColorMap(map), kNoErr);
    bool created = false;
    const double t0 = 0.0;
    ASSERT_EQ(colours->RecordValueAtKeyTime(&t0, &created), kNoErr);
    // The key was recorded with a map, but the terrain itself no longer has one. The channel is
    // then saved with id 0 and no entry, and the removal below still succeeds.
    t->colorMapMemory.Release();
    CFakeStore store;
    t->SetResourceId(7);
    ASSERT_EQ(t->AddResEntries(store), kNoErr);
    EXPECT_EQ(t->channelResourceIds[2], 0);
    EXPECT_EQ(store.entries.count({"HF_eGradient", 1}), 0u);
    ASSERT_EQ(t->RemoveResEntries(store, 7), kNoErr);
}

TEST_F(TerrainRecordTest, AfterTheLastKeyTheGridIsSharedWithoutATextureAndCopiedWithOne)
{
    for (bool textured : {false, true}) {
        SCOPED_TRACE(textured);
        auto t = MakeTerrain(4, 1234);
        if (textured)
            t->texture = new C3dTexture();
        ASSERT_EQ(t->CreateChannelTimeline(8), kNoErr);
        bool created = false;
        const double t0 = 0.0, later = 3.0;
        ASSERT_EQ(t->Timelines().Timeline(8)->RecordValueAtKeyTime(&t0, &created), kNoErr);
        STerrainAnimatingHost host;
        // The host lives on the stack and sCurrent is global, so the old pointer must be back
        // before this pass ends. The evaluation is checked with EXPECT because a failing ASSERT
        // would return before the restore and leave a dangling pointer.
        C3dCompanionHost* saved = C3dCompanionHost::sCurrent;
        C3dCompanionHost::sCurrent = &host;
        // copyFlag belongs to a shared instance. A value of 7 that survives the call shows that
        // the evaluation puts back what it found; it is set to 0 afterwards so that later tests
        // are not affected.
        w3dCHFLerpEval::Instance().copyFlag = 7;
        uint8_t changed = 0;
        EXPECT_EQ(t->EvaluateAtTime(&later, &changed, -1), kNoErr);
        C3dCompanionHost::sCurrent = saved;
        EXPECT_EQ(w3dCHFLerpEval::Instance().copyFlag, 7);  // restored after the evaluation
        w3dCHFLerpEval::Instance().copyFlag = 0;
        auto* key = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(8))->KeyAt(0);
        // This compares block identity, not contents: without a texture the terrain and its key
        // hold the same block, with one the terrain has its own copy. The cells are equal either
        // way.
        EXPECT_EQ(t->gridMemory.Block() == key->value.Block(), !textured);
        EXPECT_EQ(Cells(*t), Grid16(16, 1234));
    }
}

TEST_F(TerrainRecordTest, TheTextureTravelsWithTheTerrain)
{
    auto t = MakeTerrain(8, 1000);
    t->texture = new C3dTexture();
    t->texture->data.blendAB = 77;
    t->texture->data.componentCount = 2;
    CFakeStore store;
    t->SetResourceId(41);
    ASSERT_EQ(t->AddResEntries(store), kNoErr);
    // The id is kept in a local because the second save assigns a new one to the terrain.
    const int32_t textureId = t->textureResourceId;
    ASSERT_NE(textureId, 0);
    EXPECT_EQ(t->texture->ResourceId(), textureId);
    ASSERT_EQ(store.entries.count({"C3dTexture", textureId}), 1u);

    std::unique_ptr<C3dHeightField> back(CreateHeightField(false));
    ASSERT_EQ(back->Load(store, 41), kNoErr);
    ASSERT_NE(back->texture, nullptr);
    EXPECT_EQ(back->textureResourceId, textureId);
    EXPECT_EQ(back->texture->data.blendAB, 77);
    EXPECT_EQ(back->texture->data.componentCount, 2);

    // Saving again into a store where the id is taken: the record names the id actually used.
    CFakeStore taken = store;
    // The copied store already has a texture under the old id, so this save must pick another and
    // write that one into the record; otherwise the load would find the earlier texture.
    t->SetResourceId(42);
    ASSERT_EQ(t->AddResEntries(taken), kNoErr);
    EXPECT_NE(t->textureResourceId, textureId);
    std::unique_ptr<C3dHeightField> again(CreateHeightField(false));
    ASSERT_EQ(again->Load(taken, 42), kNoErr);
    ASSERT_NE(again->texture, nullptr);
    EXPECT_EQ(again->textureResourceId, t->textureResourceId);

    // Removing the terrain's entries removes its texture's; a terrain saved without a texture
    // drops the one it had when it loads.
    ASSERT_EQ(back->RemoveResEntries(store, 41), kNoErr);
    EXPECT_EQ(store.entries.count({"C3dTexture", textureId}), 0u);
    // The terrain named again still holds a texture from its previous load, so loading this plain
    // one shows that old state is cleared, not just left unset.
    auto plain = MakeTerrain(8, 1000);
    plain->SetResourceId(43);
    ASSERT_EQ(plain->AddResEntries(taken), kNoErr);
    ASSERT_EQ(again->Load(taken, 43), kNoErr);
    EXPECT_EQ(again->texture, nullptr);
}

}  // namespace
