/*
 * Checks that four-character codes pack big-endian and turn back into the same bytes.
 */
#include "fulcrum/core/FcTypes.h"

#include <gtest/gtest.h>

TEST(FourCC, ReadsLettersBigEndianAndBack)
{
    static_assert(FourCC("tmsh") == 0x746d7368u);
    EXPECT_EQ(FourCC("VFil"), 0x5646696Cu);
    EXPECT_EQ(FourCCText(FourCC("V6CF")), "V6CF");
    EXPECT_EQ(FourCCText(0x80FF2041u), std::string("\x80\xFF A", 4));
}
