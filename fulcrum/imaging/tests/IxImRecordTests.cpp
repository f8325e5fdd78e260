#include "fulcrum/imaging/IxImRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(IxImRecordTest, RoundTripsBigEndian)
{
    SIxImRecord record;
    record.identity = -2;
    std::strcpy(record.name, "Sun button");
    record.flags = SIxImRecord::kNamesImage | SIxImRecord::kByName | SIxImRecord::kShared;
    uint8_t bytes[SIxImRecord::kSize];
    record.Write(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\xFF\xFF\xFF\xFE", 4));
    EXPECT_EQ(bytes[39], 7);
    SIxImRecord back;
    ASSERT_TRUE(SIxImRecord::Read(bytes, sizeof bytes, back));
    EXPECT_EQ(back, record);
    EXPECT_TRUE(back.Shared());
    EXPECT_FALSE(back.Local());
}

TEST(IxImRecordTest, ShortInputAndFullNamesAreSafe)
{
    uint8_t bytes[SIxImRecord::kSize + 1];
    std::memset(bytes, 'n', sizeof bytes);
    SIxImRecord record;
    EXPECT_FALSE(SIxImRecord::Read(bytes, SIxImRecord::kSize - 1, record));
    ASSERT_TRUE(SIxImRecord::Read(bytes, SIxImRecord::kSize, record));
    EXPECT_EQ(std::string(record.name), std::string(32, 'n')) << "a name that fills its field ends there";
}
