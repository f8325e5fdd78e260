// Velocity preset records: read back as written and from the other byte order; damaged records
// (a wrong format, every cut length, an absurd point count, a slot index out of bounds) are
// refused with 2; a slot beyond the table grows it with empty entries.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/anim/VelocityPreset.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

// Builds an undamaged record for the tests to read or to spoil. By the offsets written here and in
// the damage table below, the format word is at 0, the point count at 8, the flags at 12 and the
// slot at 16; the points follow the header.
std::vector<uint8_t> VelocityPresetRecord(uint32_t flags, int32_t slot)
{
    w3dCAccelEngine curve;
    // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a vector.
    EXPECT_EQ(curve.Reset(), 0);
    EXPECT_GE(curve.AddPoint(0.4, 0.7), 0);
    std::vector<uint8_t> block(kEaseBlockHeaderSize + curve.PointCount() * kEasePointRecordSize, 0);
    stored_timeline::PutEaseBlock(block.data(), curve);
    // Written after PutEaseBlock, so these two words stand whatever it left in the header.
    stored_timeline::Put(block.data() + 12, flags);
    stored_timeline::Put(block.data() + 16, slot);
    return block;
}

// Every header word and point field in the other byte order.
std::vector<uint8_t> VelocityPresetSwapped(std::vector<uint8_t> block)
{
    // The word is copied out and back with memcpy, since reading the byte buffer through a
    // uint32_t pointer would break the aliasing rules.
    auto swap32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, block.data() + at, 4);
        v = ByteFlip_(v);
        std::memcpy(block.data() + at, &v, 4);
    };
    // Five words, at 0, 4, 8, 12 and 16, so the slot is the last one swapped.
    for (size_t at = 0; at < 20; at += 4)
        swap32(at);
    // Each point has three 4-byte fields to swap; the stride is the record size, so bytes beyond
    // those twelve would stay as they are.
    for (size_t p = kEaseBlockHeaderSize; p < block.size(); p += kEasePointRecordSize)
        for (size_t at = 0; at < 12; at += 4)
            swap32(p + at);
    return block;
}

class VelocityPresetTest : public PooledTest {};

} // namespace

TEST_F(VelocityPresetTest, RecordsReadBackInEitherByteOrder)
{
    const std::vector<uint8_t> record = VelocityPresetRecord(1, 3);
    for (const std::vector<uint8_t>& bytes : {record, VelocityPresetSwapped(record)}) {
        w3dCAccelEngine curve;  // fresh: the points are appended
        uint32_t flags = 0;
        int32_t slot = -1;
        ASSERT_EQ(ReadVelocityPreset(bytes.data(), uint32_t(bytes.size()), curve, flags, slot), 0);
        EXPECT_EQ(flags, 1u);
        EXPECT_EQ(slot, 3);
        // ASSERT, because Point(1) below needs the point to exist. The one added point at 0.4 is
        // expected in the middle of three.
        ASSERT_EQ(curve.PointCount(), 3u);
        EXPECT_FLOAT_EQ(curve.Point(1).x, 0.4f);
        EXPECT_FLOAT_EQ(curve.Point(1).y, 0.7f);
        EXPECT_EQ(curve.CachedSegment(), -1);
    }
}

TEST_F(VelocityPresetTest, DamagedRecordsAreRefusedWithTwo)
{
    const std::vector<uint8_t> record = VelocityPresetRecord(1, 2);
    // One curve serves all the refused reads, so a point taken by any of them would still be there
    // at the count check. The last read also relies on it being empty: points are appended, and
    // exactly 3 are expected.
    w3dCAccelEngine curve;
    uint32_t flags = 0;
    int32_t slot = 0;
    for (uint32_t cut = 0; cut < record.size(); ++cut) {
        std::vector<uint8_t> shorter(record.begin(), record.begin() + cut);
        EXPECT_EQ(ReadVelocityPreset(shorter.data(), cut, curve, flags, slot), 2) << "cut at " << cut;
    }
    EXPECT_EQ(curve.PointCount(), 0u) << "nothing taken from a refused record";
    EXPECT_EQ(ReadVelocityPreset(nullptr, 100, curve, flags, slot), 2);
    // Each case overwrites one word of a good record, so a refusal can only come from that word.
    const struct {
        size_t at;
        int32_t value;
        const char* what;
    } damages[] = {{0, 2, "format 2"}, {8, -1, "2^32 - 1 points"}, {8, 0x7FFFFFFF, "an absurd count"},
                   {16, -1, "a negative slot"}, {16, kMaxVelocityPresetSlot + 1, "a slot past the bound"}};
    for (const auto& d : damages) {
        std::vector<uint8_t> bad = record;
        stored_timeline::Put(bad.data() + d.at, d.value);
        EXPECT_EQ(ReadVelocityPreset(bad.data(), uint32_t(bad.size()), curve, flags, slot), 2) << d.what;
    }
    // A longer record than its points is read.
    std::vector<uint8_t> longer = record;
    // Ten zero bytes after the last point: the size may exceed what the point count needs, but not
    // fall short of it.
    longer.resize(record.size() + 10, 0);
    EXPECT_EQ(ReadVelocityPreset(longer.data(), uint32_t(longer.size()), curve, flags, slot), 0);
    EXPECT_EQ(curve.PointCount(), 3u);
}

TEST_F(VelocityPresetTest, ASlotBeyondTheTableGrowsItWithEmptyEntries)
{
    CVelocityPresetTable table;
    ResetVelocityPresets(table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].curve, nullptr);
    EXPECT_EQ(table[0].flags, 3u) << "the straight curve, filled and protected";
    const std::vector<uint8_t> record = VelocityPresetRecord(1, 4);
    // Slot 4 in a table of one entry: the size goes to 5, with entries 1 to 3 as empty filler. The
    // record's flags are 1, and the last argument, true, is what makes them 3 in the table.
    ASSERT_EQ(AddVelocityPreset(table, record.data(), uint32_t(record.size()), true), 0);
    ASSERT_EQ(table.size(), 5u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(table[i].curve, nullptr);
        EXPECT_EQ(table[i].flags, 0u);
    }
    ASSERT_NE(table[4].curve, nullptr);
    EXPECT_EQ(table[4].flags, 3u) << "a factory preset is protected";
    std::vector<uint8_t> bad = record;
    stored_timeline::Put(bad.data(), int32_t(7));
    EXPECT_EQ(AddVelocityPreset(table, bad.data(), uint32_t(bad.size()), false), 2);
    EXPECT_EQ(table.size(), 5u) << "a refused record changes nothing";

    // A second preset for a filled slot goes in before it, the later ones moving up: none is
    // lost.
    const w3dCAccelEngine* first = table[4].curve.get();
    // The same record again, now with false, so its flags stay 1.
    ASSERT_EQ(AddVelocityPreset(table, record.data(), uint32_t(record.size()), false), 0);
    ASSERT_EQ(table.size(), 6u);
    // The pointer itself is compared: the earlier preset must be the same curve object one place
    // up, not a copy of it.
    EXPECT_EQ(table[5].curve.get(), first);
    ASSERT_NE(table[4].curve, nullptr);
    EXPECT_EQ(table[4].flags, 1u) << "the user's preset";
}
