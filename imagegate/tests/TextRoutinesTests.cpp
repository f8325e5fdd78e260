/*
 * Exercises the C string helpers: bounded copies and appends, case-blind comparisons, character
 * searches, name numbering and a record sort. Buffer sizes passed to the copying calls include the
 * terminator, and text that does not fit is cut, except by InsertText, which refuses it whole.
 * Several checks run on the buffer left by the call before them, so their order matters.
 */
#include "imagegate/util/TextRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextRoutines, CopiesAndAppendsStayInsideTheirBuffers)
{
    char buffer[8];
    CopyText("abcdef", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    // Five bytes hold four characters and the terminator, so only "d" fits after "abc"; 1 reports
    // the cut.
    EXPECT_EQ(AppendText("def", buffer, 5), 1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(AppendText("", buffer, 5), 0);
    CopyText(nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(AppendChar('x', buffer, 2), 0);
    EXPECT_EQ(AppendChar('y', buffer, 2), 1);
    EXPECT_STREQ(buffer, "x");
    // Overlapping copy: the text moves down onto itself.
    char overlap[] = "123456";
    // Source and destination share storage, so the copy must read each character before
    // overwriting it.
    CopyText(overlap + 2, overlap, sizeof overlap);
    EXPECT_STREQ(overlap, "3456");

    EXPECT_EQ(TextLength(nullptr), 0);
    EXPECT_EQ(TextLength("abc"), 3);
    EXPECT_EQ(TextLength(std::string(40000, 'a').c_str()), 0) << "32767 characters or more count as none";

    uint8_t pstring[256];
    // The first byte holds the length, so a size of 4 leaves room for three characters.
    EXPECT_EQ(TextToPString("hello", pstring, 4), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pstring + 1), pstring[0]), "hel");
    // One length byte cannot count beyond 255, whatever size is passed; the array has exactly the
    // 256 bytes this needs.
    EXPECT_EQ(TextToPString(std::string(300, 'z').c_str(), pstring, 1000), 255);
    PStringToText(pstring, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "zzzzzzz");
    CopyText("ab", buffer, sizeof buffer);
    TextToPString("cdefgh", pstring, 256);
    EXPECT_EQ(AppendPStringToText(pstring, buffer, 6), 1);
    EXPECT_STREQ(buffer, "abcde");

    char path[16] = "a/b/";
    TrimTrailingBackslash(path);
    EXPECT_STREQ(path, "a/b");
    EXPECT_EQ(InsertText(path, 8, "XY", 1), 0);
    EXPECT_STREQ(path, "aXY/b");
    // "aXY/b" plus three characters and the terminator needs 9 bytes, so the text stays unchanged.
    EXPECT_EQ(InsertText(path, 8, "ZZZ", 0), 1);
    EXPECT_STREQ(path, "aXY/b");
}

TEST(TextRoutines, ComparisonsFoldAsciiLettersOnly)
{
    // A null on either side gives 1, so that result does not say which text is greater.
    const struct {
        const char* a;
        const char* b;
        int16_t expected;
    } cases[] = {
        {"Image", "IMAGE", 0}, {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {nullptr, "a", 1},
        {"a", nullptr, 1},     {"\xE9", "\xC9", 1}, {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    const std::string long1(600, 'q');
    EXPECT_EQ(CompareNoCase(long1.c_str(), long1.c_str()), -1) << "equal over 512 characters";

    // Texts that end before the count is reached do not count as equal here, unlike in
    // HasPrefixNoCase below.
    EXPECT_EQ(CompareNoCaseN("ab", "ab", 3), 1);
    EXPECT_EQ(CompareNoCaseN("abX", "ABx", 3), 0);
    EXPECT_EQ(CompareNoCaseN("abc", "abd", 2), 0);

    EXPECT_TRUE(SamePathNoCase("/A/B/", "/a/b"));
    EXPECT_TRUE(SamePathNoCase("C:\\A\\", "c:\\a"));
    // Only one trailing separator is ignored.
    EXPECT_FALSE(SamePathNoCase("/a/b//", "/a/b"));
    EXPECT_FALSE(SamePathNoCase(nullptr, "/a"));
    EXPECT_TRUE(HasPrefixNoCase("IMG", "img_001.jpg", 3));
    EXPECT_TRUE(HasPrefixNoCase("ab", "AB", 5)) << "both end together";
    EXPECT_FALSE(HasPrefixNoCase("abc", "ab", 3));
    EXPECT_TRUE(HasSuffixNoCase("x/Photos.LNK", ".lnk", '.'));
    EXPECT_FALSE(HasSuffixNoCase("x/Photos.lnk2", ".lnk", '.'));
    EXPECT_FALSE(HasSuffixNoCase("a.jpeg", ".jpeg", '.')) << "at most four characters are compared";

    EXPECT_EQ(FourCharCode('8', 'B', 'P', 'S'), 0x38425053u);
    // Four characters and the terminator.
    char code[5];
    FourCharCodeToText(FourCharCode('J', 'P', 'E', 'G'), code);
    EXPECT_STREQ(code, "JPEG");
    EXPECT_EQ(TextToFourCharCode("zOLk"), 0x7A4F4C6Bu);
    EXPECT_EQ(LowerFourCharCode(FourCharCode('J', 'P', '9', 'G')), FourCharCode('j', 'p', '9', 'g'));
    char text[] = "MiXed 1";
    UpperText(text);
    EXPECT_STREQ(text, "MIXED 1");
    LowerText(text);
    EXPECT_STREQ(text, "mixed 1");
}

TEST(TextRoutines, SearchesFindSingleCharactersWithinTheirBounds)
{
    EXPECT_EQ(FindCharForward("/abc", '/', 1), 0);
    EXPECT_EQ(FindCharForward("abc/", '/', 3), -1) << "past the count";
    EXPECT_EQ(FindCharForward("ab", '/', 100), -1) << "stops at the terminator";
    EXPECT_EQ(FindCharBackward("a.b.c", '.', 5), 3);
    EXPECT_EQ(FindCharBackward("abc", '.', 3), -1);
    const char* name = "pic.tar.gz";
    // The result points at the last dot itself, or at the terminator when there is none.
    EXPECT_EQ(ExtensionStart(name, '.'), name + 7);
    EXPECT_EQ(ExtensionStart("pic", '.')[0], 0);
    char cut[] = "pic.tar.gz";
    CutAtLastChar(cut, '.');
    EXPECT_STREQ(cut, "pic.tar");
    const char* cursor = "   x";
    SkipChar(cursor, ' ');
    EXPECT_STREQ(cursor, "x");
    // The first step moves from "x" to the terminator, where the second reports -2.
    EXPECT_EQ(StepChar(cursor), 0);
    EXPECT_EQ(StepChar(cursor), -2);
    char out[8] = "#######";
    SanitizeText("a\tb\x7F", out);
    // Tab and 0x7F become spaces; only the four converted characters are compared.
    EXPECT_EQ(std::string(out, 4), "a b ");
}

TEST(TextRoutines, NameNumbersCountUpWithTheirCarry)
{
    // A carry out of the digits overwrites the character before them, so 999 takes the "e" of
    // "Image" and the length stays the same. In "99.jpg" nothing precedes the digits and the carry
    // is lost. A name without digits gets 001, but "Pic001.jpg" needs 11 bytes, so with a size of
    // 10 the last letter becomes 0 instead.
    const struct {
        const char* in;
        const char* out;
        int32_t size;
    } cases[] = {
        {"Image5.bmp", "Image6.bmp", 64},   {"Image009.bmp", "Image010.bmp", 64}, {"Image999.bmp", "Imag1000.bmp", 64},
        {"99.jpg", "00.jpg", 64},           {"x.jp2", "x.jp3", 64},               {"Image.bmp", "Image001.bmp", 64},
        {"Image", "Image001", 64},          {"Pic.jpg", "Pi0.jpg", 10},
    };
    for (const auto& c : cases) {
        char name[64];
        CopyText(c.in, name, sizeof name);
        IncrementNameNumber(name, c.size);
        EXPECT_STREQ(name, c.out) << c.in;
    }
}

namespace {

int16_t TextRoutinesCompareInts(const void* a, const void* b)
{
    // Records arrive as untyped pointers, so the values are copied out without assuming alignment.
    // Comparing them instead of subtracting avoids overflow.
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

TEST(TextRoutines, HeapSortOrdersRecordsAscending)
{
    int32_t small[] = {3, 1, 2};
    HeapSortRecords(small, 3, 4, TextRoutinesCompareInts);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 2);
    EXPECT_EQ(small[2], 3);

    int32_t many[97];
    // 97 is prime, so multiplying by 37 visits each remainder once: the values are -40 to 56,
    // shuffled and without duplicates.
    for (int i = 0; i < 97; ++i)
        many[i] = (i * 37) % 97 - 40;
    HeapSortRecords(many, 97, 4, TextRoutinesCompareInts);
    for (int i = 1; i < 97; ++i)
        EXPECT_LE(many[i - 1], many[i]) << i;
    int32_t one[] = {5};
    HeapSortRecords(one, 1, 4, TextRoutinesCompareInts);
    EXPECT_EQ(one[0], 5);
}
