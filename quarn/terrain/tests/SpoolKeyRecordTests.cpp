/*
 * Checks the byte layout that spool key timelines are encoded to and what the decoder accepts.
 * Keys are built in memory, encoded into one block, and decoded again either unchanged, with
 * header and record fields in the other byte order, or with one field damaged. The block is a
 * 148-byte header followed, for each key, by a 60-byte record and then its data. The word size
 * passed to both directions decides how the data bytes are swapped: 2 for grids, 4 for colours.
 */
#include "quarn/terrain/SpoolKeyRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

class SpoolKeyRecordTest : public PooledTest {
protected:
    // A key at t whose block holds the bytes, with user datum 3 = side.
    static std::unique_ptr<w3dCSpoolKey> Key(double t, const std::vector<uint8_t>& bytes, int32_t side)
    {
        auto key = std::make_unique<w3dCSpoolKey>();
        key->time = t;
        EXPECT_EQ(key->value.AllocateBlock(uint32_t(bytes.size())), kNoErr);
        key->value.SetGridSide(side);
        CSpoolMem* b = key->value.Block();
        // The block is held for as long as its bytes are accessed; Key releases it with true after
        // writing, Bytes with false after only reading.
        EXPECT_TRUE(b->Hold());
        std::memcpy(b->Get(), bytes.data(), bytes.size());
        (void)b->Release(true, false);
        return key;
    }
    static std::vector<uint8_t> Bytes(const w3dCSpoolKey& key)
    {
        CSpoolMem* b = key.value.Block();
        EXPECT_TRUE(b->Hold());
        std::vector<uint8_t> out(b->Get(), b->Get() + b->Size());
        (void)b->Release(false, false);
        return out;
    }
    template <class T>
    static void Poke(std::vector<uint8_t>& b, size_t at, T v)
    {
        // The type of v sets how many bytes are overwritten, so callers must pass exactly the
        // field's type. Copying bytes also avoids any alignment demand on the offset.
        std::memcpy(b.data() + at, &v, sizeof v);
    }
    static int32_t Decode(const std::vector<uint8_t>& b, uint32_t word,
                          std::vector<std::unique_ptr<w3dCSpoolKey>>& keys)
    {
        int32_t mode = 0;
        std::vector<uint8_t> ease;
        return DecodeSpoolKeyTimeline(b.data(), uint32_t(b.size()), word, keys, mode, ease);
    }
};

TEST_F(SpoolKeyRecordTest, GridKeysRoundTripBigEndian)
{
    // Two side-2 grids, the first {0x0102, 0x0304, 0x0506, 0x0708}.
    auto a = Key(0.5, {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}, 2);
    auto b = Key(2.0, {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44}, 2);
    SetKeyModeFlags(*b, 1);
    std::vector<uint8_t> block;
    ASSERT_EQ(EncodeSpoolKeyTimeline({a.get(), b.get()}, 7, 2, block), kNoErr);
    // Two keys of 8 data bytes each give 148 + 68 + 68 = 284 bytes.
    ASSERT_EQ(block.size(), 148u + 60 + 8 + 60 + 8);
    // The data follows its record, words big-endian; the side at 56.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 208, block.begin() + 216),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    int32_t side = 0;
    std::memcpy(&side, block.data() + 148 + 56, 4);
    EXPECT_EQ(side, 2);

    // Read back, and read from the other byte order (header and records swapped, data as is).
    std::vector<uint8_t> foreign = block;
    for (size_t at : {0, 4, 8, 12, 16, 20})
        Poke(foreign, at, ByteFlip_(*reinterpret_cast<const int32_t*>(block.data() + at)));
    // The second record starts at 216, after the first one's 60 bytes and its 8 bytes of data.
    for (size_t r : {size_t(148), size_t(148 + 68)}) {
        double t;
        std::memcpy(&t, block.data() + r, 8);
        // The time is a double and is flipped as one 8-byte unit, not as two 32-bit words.
        Poke(foreign, r, ByteFlip_(t));
        for (size_t at : {8, 44, 56})
            Poke(foreign, r + at, ByteFlip_(*reinterpret_cast<const int32_t*>(block.data() + r + at)));
    }
    for (const std::vector<uint8_t>* stored : {&block, &foreign}) {
        std::vector<std::unique_ptr<w3dCSpoolKey>> keys;
        int32_t mode = 0;
        std::vector<uint8_t> ease;
        ASSERT_EQ(DecodeSpoolKeyTimeline(stored->data(), uint32_t(stored->size()), 2, keys, mode, ease), kNoErr);
        EXPECT_EQ(mode, 7);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0]->time, 0.5);
        EXPECT_EQ(keys[0]->value.GridSide(), 2);
        EXPECT_EQ(Bytes(*keys[0]), Bytes(*a));
        EXPECT_EQ(GetKeyframeMode(*keys[1]), 1);
        EXPECT_EQ(Bytes(*keys[1]), Bytes(*b));
    }

    // Colour keys swap 32-bit words.
    auto c = Key(1.0, {1, 2, 3, 4}, 0);
    ASSERT_EQ(EncodeSpoolKeyTimeline({c.get()}, 0, 4, block), kNoErr);
    // The comparison runs to the end of the block, so encoding must replace the 284 bytes left
    // from the grid keys with 212, not append to them.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 208, block.end()), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(SpoolKeyRecordTest, DamagedRecordsAreRefused)
{
    auto a = Key(0.5, std::vector<uint8_t>(8, 7), 2);
    std::vector<uint8_t> good;
    ASSERT_EQ(EncodeSpoolKeyTimeline({a.get()}, 0, 2, good), kNoErr);
    // Each case overwrites one 32-bit field of a valid 216-byte block. A data length of 12 would
    // end at 220, and side 3 needs 18 bytes where 8 exist. Side -2 squares to a size that fits, so
    // the sign matters by itself; 0x10000 squared is 2^32, which wraps to 0 in 32 bits.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"version 2", 0, 2},
        {"negative count", 8, -1},
        {"count past the end", 8, 2},
        {"huge count", 8, 0x7FFFFFFF},
        {"ease past the end", 16, 4},
        {"negative ease", 16, -4},
        {"data past the end", 148 + 44, 12},
        {"negative data length", 148 + 44, -8},
        {"odd data length", 148 + 44, 7},
        {"side larger than the data", 148 + 56, 3},
        {"side 0", 148 + 56, 0},
        {"negative side", 148 + 56, -2},
        {"side whose square overflows", 148 + 56, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        Poke(b, c.at, c.value);
        std::vector<std::unique_ptr<w3dCSpoolKey>> keys;
        EXPECT_EQ(Decode(b, 2, keys), kErrInvalidFormat);
        // A refused block must not leave partly decoded keys behind.
        EXPECT_TRUE(keys.empty());
    }
    std::vector<uint8_t> nan = good;
    // NaN compares false with every number, so a plain "less than 0" test would let it through.
    Poke(nan, 148, std::numeric_limits<double>::quiet_NaN());
    std::vector<std::unique_ptr<w3dCSpoolKey>> keys;
    EXPECT_EQ(Decode(nan, 2, keys), kErrInvalidFormat);
    // The cuts run from 0 to 215 bytes, ending inside the header, the record and the data; the
    // last is a single byte short.
    for (size_t cut = 0; cut < good.size(); cut += 5) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> b(good.begin(), good.begin() + long(cut));
        EXPECT_EQ(Decode(b, 2, keys), kErrInvalidFormat);
    }
    // Negative times read as 0.
    std::vector<uint8_t> early = good;
    Poke(early, 148, -3.0);
    ASSERT_EQ(Decode(early, 2, keys), kNoErr);
    EXPECT_EQ(keys.back()->time, 0.0);
}

}  // namespace
