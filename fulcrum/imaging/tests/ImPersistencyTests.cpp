/*
 * Checks the stored form of an image header and the rules for accepting one. A sample record is
 * written to bytes, compared at fixed offsets and read back; damaged bytes must be refused by Get,
 * and impossible geometries by Check. Get answers 2 for a foreign record and Check 16 for a bad
 * geometry, with 0 for success in both.
 */
#include "fulcrum/imaging/ImPersistency.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const SImPersistency kSample{4, 640, 2560, 480, -3, 7, 1, 2, 470, 630};

std::string Stored(const SImPersistency& record)
{
    std::string bytes(SImPersistency::kSize, '\0');
    record.Put(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

TEST(ImPersistency, RecordIsTwoTagsAndTenBigEndianWords)
{
    const std::string bytes = Stored(kSample);
    EXPECT_EQ(bytes.substr(0, 8), "imgeiv32");
    // The explicit length keeps the embedded NULs. The words are 4 and 0x280 = 640.
    EXPECT_EQ(bytes.substr(8, 8), std::string("\0\0\0\x04\0\0\x02\x80", 8));
    EXPECT_EQ(bytes.substr(24, 8), std::string("\xFF\xFF\xFF\xFD\0\0\0\x07", 8));
    // Two four-byte tags and ten words take 8 + 40 = 48 bytes; the rest up to 80 must be zero.
    EXPECT_EQ(bytes.substr(48), std::string(32, '\0'));

    SImPersistency back{};
    ASSERT_EQ(SImPersistency::Get(reinterpret_cast<const uint8_t*>(bytes.data()), 80, back), 0);
    EXPECT_EQ(Stored(back), bytes) << back;
    EXPECT_EQ(back.Check(), 0);
}

TEST(ImPersistency, ForeignOrShortRecordsAreNotImages)
{
    std::string bytes = Stored(kSample);
    SImPersistency out{};
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(SImPersistency::Get(in, 47, out), 2);
    EXPECT_EQ(SImPersistency::Get(nullptr, 80, out), 2);
    bytes[4] = 'x';
    EXPECT_EQ(SImPersistency::Get(in, 80, out), 2);
    // Assigning may move the string's buffer, so the pointer is taken afresh below instead of
    // reusing in.
    bytes = Stored(kSample);
    bytes[0] = 'I';
    EXPECT_EQ(SImPersistency::Get(reinterpret_cast<const uint8_t*>(bytes.data()), 80, out), 2);
}

TEST(ImPersistency, OnlyGeometriesAnImageCanHoldAreAccepted)
{
    struct SCase {
        const char* what;
        uint32_t unit, width, bytesPerRow, rows;
        int32_t expected;
    };
    // A bytesPerRow of 0 is accepted and stands for packed rows. The limits need more than 32
    // bits: 4 * 0x40000001 is 0x100000004, which would wrap to 4 and match the given row, while 4
    // * 0x3FFFFFFF = 0xFFFFFFFC still fits.
    const SCase cases[] = {
        {"packed", 4, 640, 0, 480, 0},
        {"padded", 4, 3, 16, 2, 0},
        {"no rows", 4, 3, 0, 0, 0},
        {"two bytes a pixel", 2, 640, 0, 480, 16},
        {"no width", 4, 0, 0, 480, 16},
        {"rows too short", 4, 640, 2556, 480, 16},
        {"4 x width wraps to a short row", 4, 0x40000001u, 4, 1, 16},
        {"rows x bytes wrap", 4, 65536, 0, 65536, 16},
        {"just below 4 GiB", 4, 0x3FFFFFFFu, 0, 1, 0},
        {"rows beyond grid coordinates", 4, 1, 0, 0x80000000u, 16},
    };
    for (const SCase& c : cases) {
        SImPersistency record = kSample;
        record.bytesPerUnit = c.unit;
        record.width = c.width;
        record.bytesPerRow = c.bytesPerRow;
        record.rows = c.rows;
        EXPECT_EQ(record.Check(), c.expected) << c.what;
    }
}

} // namespace
