/*
 * Checks how CXPUUID converts to and from text, compares, and makes new identifiers. Sample
 * supplies one fixed identifier to most tests, and Text wraps ToText so that the returned length
 * is compared with the string on each call. The two conversion tests run tables of style number
 * and text through FromText.
 */
#include "fulcrum/core/XPUUID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The bytes run 01, 23 up to ef twice in reading order, so a swapped field or byte shows in the
// text. The leading zero of Data1 shows whether a style pads its numbers.
CXPUUID Sample()
{
    CXPUUID id;
    id.Data1 = 0x01234567;
    id.Data2 = 0x89AB;
    id.Data3 = 0xCDEF;
    const uint8_t d4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(id.Data4, d4, 8);
    return id;
}

std::string Text(const CXPUUID& id, int32_t style)
{
    char buffer[128];
    const int32_t n = id.ToText(buffer, sizeof buffer, style);
    EXPECT_EQ(size_t(n), std::strlen(buffer));
    return buffer;
}

} // namespace

TEST(XPUUID, EveryStyleWritesItsFormAndReadsBackTheSameIdentifier)
{
    const CXPUUID id = Sample();
    struct Case {
        int32_t style;
        const char* text;
    };
    // Styles 0 and 2 drop leading zeros (0x01234567 becomes 0x1234567), the others pad to full
    // width; 9 gives the same text as 1.
    const Case cases[] = {
        {3, "01234567-89ab-cdef-0123-456789abcdef"},
        {1, "0123456789abcdef0123456789abcdef"},
        {9, "0123456789abcdef0123456789abcdef"},
        {0, "0x1234567, 0x89ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
        {2, "{ 0x1234567, 0x89ab, 0xcdef, { 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef } }"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(id, c.style), c.text) << c.style;
        CXPUUID back;
        EXPECT_TRUE(back.FromText(c.text, c.style)) << c.style;
        EXPECT_EQ(back, id) << c.style;
    }
    CXPUUID upper;
    EXPECT_TRUE(upper.FromText("01234567-89AB-CDEF-0123-456789ABCDEF", 3));
    EXPECT_EQ(upper, id);
}

TEST(XPUUID, MalformedTextIsRefusedAndLeavesTheIdentifierClear)
{
    struct Case {
        int32_t style;
        const char* text;
    };
    // The rows break the digit count, a separator, a hex digit, the number of values, the braces
    // or a range: 0x189ab does not fit the 16 bits of Data2.
    const Case cases[] = {
        {3, "01234567-89ab-cdef-0123-456789abcde"},
        {3, "01234567-89ab-cdef-0123-456789abcdef0"},
        {3, "01234567-89ab-cdef-0123+456789abcdef"},
        {3, "0123456g-89ab-cdef-0123-456789abcdef"},
        {3, ""},
        {1, "0123456789abcdef0123456789abcde"},
        {1, "0123456789abcdef0123456789abcdefff"},
        {0, "0x1234567, 0x89ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd"},
        {0, "0x1234567, 0x189ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
        {0, "0x1234567, 0x89ab, 0xcdef, 0x100, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
        {0, "0x123456789, 0x89ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
        {0, "0x1234567, 0x, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
        {0, "0x1234567, 0x89ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x1"},
        {2, "{ 0x1234567, 0x89ab, 0xcdef, { 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef }"},
        {2, "0x1234567, 0x89ab, 0xcdef, 0x1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef"},
    };
    for (const Case& c : cases) {
        // Starts from a filled identifier, so IsNull afterwards proves that the failed FromText
        // cleared it.
        CXPUUID id = Sample();
        EXPECT_FALSE(id.FromText(c.text, c.style)) << c.style << " " << c.text;
        EXPECT_TRUE(id.IsNull()) << c.text;
    }
    CXPUUID id = Sample();
    EXPECT_FALSE(id.FromText(nullptr, 3));
    EXPECT_TRUE(id.FromText("{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xa,0xb}}", 2)) << "spaces are optional";
    EXPECT_EQ(id.Data4[7], 0xB);
}

TEST(XPUUID, ASmallBufferIsTerminatedAndTheFullLengthReported)
{
    // Nine characters and the terminator fill the buffer, yet the result is the whole length: 32
    // digits plus 4 dashes.
    char buffer[10];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Sample().ToText(buffer, sizeof buffer, 3), 36);
    EXPECT_STREQ(buffer, "01234567-");
    EXPECT_EQ(Sample().ToText(nullptr, 0, 3), 36);
}

TEST(XPUUID, IdentifiersOrderByTheirBytesInMemory)
{
    // Compared as numbers the order would be the reverse, since 0x100 is above 1.
    CXPUUID low, high;
    low.Data1 = 0x00000100;  // bytes 00 01 00 00
    high.Data1 = 0x00000001; // bytes 01 00 00 00
    EXPECT_LT(low, high);
    EXPECT_NE(low, high);
    high = low;
    EXPECT_EQ(low, high);
    EXPECT_GE(low, high);
    EXPECT_TRUE(CXPUUID().IsNull());
    EXPECT_FALSE(low.IsNull());
}

TEST(XPUUID, CreatedIdentifiersAreRandomVersionFour)
{
    CXPUUID a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.IsNull());
    // The version is the top four bits of Data3, the variant the top two bits of Data4[0].
    // Character 14 of the text follows 8 digits, a dash, 4 digits and a dash, so it is the version
    // digit.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(Text(a, 3)[14], '4');
}
