/*
 * Checks CIntlSupport's character tables, its conversion between encodings, its byte types and its
 * comparisons. The language is static state that decides the default encoding and whether the
 * tables apply, so the fixture puts it back to European after each test. Texts beyond ASCII are
 * mostly written as byte escapes, which keeps the expected results independent of the encoding of
 * the source. Sizes passed with a destination are in bytes and include the terminator.
 */
#include "fulcrum/core/IntlSupport.h"

#include "fulcrum/core/XPException.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Shows a text as hexadecimal bytes, so that a failed comparison prints readable values for bytes
// above 0x7F.
std::string Hex(const char* text)
{
    std::string out;
    // Two digits, a space and the terminator fill the four bytes exactly. The cast to unsigned
    // char below keeps it so: a negative char would print as eight digits and be cut.
    char byte[4];
    for (const char* p = text; *p; ++p) {
        std::snprintf(byte, sizeof byte, "%02X ", unsigned(static_cast<unsigned char>(*p)));
        out += byte;
    }
    return out;
}

class IntlSupport : public testing::Test {
protected:
    void TearDown() override { CIntlSupport::SetLanguage(CIntlSupport::kEuropean); }
};

} // namespace

TEST_F(IntlSupport, MacRomanAndWindowsCharactersMapThroughTheirTables)
{
    // Each input goes through both tables separately; the third column is not the way back from
    // the second. The round trip takes two rows: 0x8E gives 0xE9 in the first, and 0xE9 gives 0x8E
    // in the sixth.
    struct SCase {
        const char* in;
        const char* macToWin;
        const char* winToMac;
    } cases[] = {
        {"\x8E", "\xE9", "\x8E"}, {"\x85", "\xD6", "\xC9"}, {"\xD0", "\x96", "\xC6"},
        {"\xA5", "\x95", "\xB4"}, {"\xBF", "\x2C", "\xC0"}, {"\xE9", "\xC8", "\x8E"},
        {"\x80", "\xC4", "\x80"}, {"\xA4", "\xA7", "\xD7"}, {"plain", "plain", "plain"},
    };
    char out[16];
    for (const SCase& c : cases) {
        CIntlSupport::CharMacToWin(out, sizeof out, c.in);
        EXPECT_EQ(Hex(out), Hex(c.macToWin)) << "Mac to Windows of " << Hex(c.in);
        CIntlSupport::CharWinToMac(out, sizeof out, c.in);
        EXPECT_EQ(Hex(out), Hex(c.winToMac)) << "Windows to Mac of " << Hex(c.in);
    }

    char inPlace[] = "caf\x8E";
    CIntlSupport::CharMacToWin(inPlace, sizeof inPlace, inPlace);
    EXPECT_STREQ(inPlace, "caf\xE9");

    char small[4] = "xyz";
    CIntlSupport::CharMacToWin(small, sizeof small, "abcdef"); // cut, terminated
    EXPECT_STREQ(small, "abc");
    // A null source leaves the destination as it was, here still the cut text.
    CIntlSupport::CharMacToWin(small, sizeof small, nullptr);
    EXPECT_STREQ(small, "abc");

    CIntlSupport::SetLanguage(CIntlSupport::kKanji);
    // Under kKanji the bytes pass unchanged. Shift-JIS uses bytes such as 0x8E as the first half
    // of a two-byte character, which a single-byte table would break.
    CIntlSupport::CharMacToWin(out, sizeof out, "\x8E\x85");
    EXPECT_STREQ(out, "\x8E\x85");
}

TEST_F(IntlSupport, LanguageDecidesDefaultEncodingAndCharacterSet)
{
    // Only kDefaultEncoding depends on the language; a named encoding resolves to itself.
    EXPECT_EQ(CIntlSupport::ResolveEncoding(CIntlSupport::kDefaultEncoding), CIntlSupport::kMacRoman);
    EXPECT_EQ(CIntlSupport::ResolveEncoding(CIntlSupport::kUTF8), CIntlSupport::kUTF8);
    EXPECT_EQ(CIntlSupport::CharSet(), 0);
    CIntlSupport::SetLanguage(CIntlSupport::kKanji);
    EXPECT_EQ(CIntlSupport::ResolveEncoding(CIntlSupport::kDefaultEncoding), CIntlSupport::kShiftJIS);
    EXPECT_EQ(CIntlSupport::CharSet(), 128);
    CIntlSupport::SetLanguage(CIntlSupport::kChinese);
    EXPECT_EQ(CIntlSupport::CharSet(), 136);
    EXPECT_TRUE(CIntlSupport::IsChinese());
}

TEST_F(IntlSupport, ReEncodingBetweenEncodings)
{
    using E = CIntlSupport;
    char out[64];
    // The text grows: 0x8E becomes two bytes and 0xA5 three, so a destination as long as the
    // source would not do.
    E::ReEncodeString(out, sizeof out, E::kUTF8, "caf\x8E \xA5", E::kMacRoman);
    EXPECT_STREQ(out, "caf\xC3\xA9 \xE2\x80\xA2");
    char back[64];
    E::ReEncodeString(back, sizeof back, E::kMacRoman, out, E::kUTF8);
    EXPECT_STREQ(back, "caf\x8E \xA5");

    E::ReEncodeString(out, sizeof out, E::kShiftJIS, "\xE6\x97\xA5", E::kUTF8); // the sun character
    EXPECT_STREQ(out, "\x93\xFA");

    // The default source encoding resolves to Mac Roman here, so 0x8E is read as U+00E9. The
    // result is in host byte order and ends with a whole 16-bit zero, which the comparison
    // includes.
    E::ReEncodeString(out, sizeof out, E::kUTF16, "a\x8E", E::kDefaultEncoding);
    const char16_t expected16[] = {u'a', u'\u00E9', 0};
    EXPECT_EQ(std::memcmp(out, expected16, sizeof expected16), 0);
    E::ReEncodeString(back, sizeof back, E::kUTF8, out, E::kUTF16);
    EXPECT_STREQ(back, "a\xC3\xA9");

    // A character the target lacks becomes '?', and the rest goes on.
    E::ReEncodeString(out, sizeof out, E::kMacRoman, "x\xE4\xB8\x80y", E::kUTF8);
    EXPECT_STREQ(out, "x?y");
    E::ReEncodeString(out, sizeof out, E::kMacRoman, "x\xFFy", E::kUTF8); // malformed input
    EXPECT_STREQ(out, "x?y");
}

TEST_F(IntlSupport, ReEncodingStaysInsideTheDestination)
{
    using E = CIntlSupport;
    char out[8];
    std::memset(out, 'Z', sizeof out);
    // Two characters take 4 bytes and the terminator the fifth. The third character is dropped
    // whole, never split, and the 'Z' behind the limit shows that nothing was written past it.
    E::ReEncodeString(out, 5, E::kUTF8, "\x8E\x8E\x8E", E::kMacRoman); // 6 bytes would be needed
    EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(out[5], 'Z');

    std::memset(out, 'Z', sizeof out);
    E::ReEncodeString(out, 4, E::kMacRoman, "abcdef", E::kMacRoman); // copies are terminated too
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], 'Z');

    std::memset(out, 'Z', sizeof out);
    // A second unit would need 6 bytes with its terminator. The odd fifth byte cannot hold a unit
    // and stays untouched.
    E::ReEncodeString(out, 5, E::kUTF16, "abc", E::kUTF8); // one unit and the terminator
    const char16_t expected16[] = {u'a', 0};
    EXPECT_EQ(std::memcmp(out, expected16, 4), 0);
    EXPECT_EQ(out[4], 'Z');

    char same[] = "unchanged";
    // With size 0 not even a terminator is written.
    E::ReEncodeString(same, 0, E::kMacRoman, same, E::kMacRoman);
    EXPECT_STREQ(same, "unchanged");
    char inPlace[16] = "\x8E!";
    // The first character grows from one byte to two, so writing the result straight over the
    // source would destroy the '!' before it is read.
    E::ReEncodeString(inPlace, sizeof inPlace, E::kUTF8, inPlace, E::kMacRoman);
    EXPECT_STREQ(inPlace, "\xC3\xA9!");

    // Unlike CharMacToWin, a null source empties the destination here; only a null destination
    // throws.
    E::ReEncodeString(out, sizeof out, E::kUTF8, nullptr, E::kMacRoman);
    EXPECT_STREQ(out, "");
    EXPECT_THROW(E::ReEncodeString(nullptr, 8, E::kUTF8, "a", E::kMacRoman), CXPInvalidArgument);
}

TEST_F(IntlSupport, ByteTypesFollowTheLocaleCharacterSet)
{
    // The two middle bytes are one character in UTF-8 and two in the C locale, in which a program
    // starts.
    char text[] = "a\xC3\xA9z";
    EXPECT_EQ(CIntlSupport::CharByteType(text, 1), CIntlSupport::kSingleByte); // C locale: single bytes
    EXPECT_EQ(CIntlSupport::CharPrevA(text, text), nullptr);
    EXPECT_EQ(CIntlSupport::CharPrevA(text, text + 2), text + 1);
    EXPECT_EQ(CIntlSupport::CharNextA(text), text + 1);

    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned. The locale
    // belongs to the whole process, so it is put back at the end; the skip below needs no
    // restoring, since a failed setlocale changes nothing.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no UTF-8 locale";
    EXPECT_EQ(CIntlSupport::CharByteType(text, 0), CIntlSupport::kSingleByte);
    EXPECT_EQ(CIntlSupport::CharByteType(text, 1), CIntlSupport::kLeadByte);
    EXPECT_EQ(CIntlSupport::CharByteType(text, 2), CIntlSupport::kTrailByte);
    EXPECT_EQ(CIntlSupport::CharByteType(text, 3), CIntlSupport::kSingleByte);
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(IntlSupport, ComparisonsAndInitialisationCount)
{
    EXPECT_TRUE(CIntlSupport::StrEqual("abc", "ABC", false, false));
    EXPECT_FALSE(CIntlSupport::StrEqual("abc", "ABC", true, false));
    EXPECT_TRUE(CIntlSupport::StrEqualP("Same", "same", false, false));
    EXPECT_LT(CIntlSupport::StrComp("abc", "abd"), 0);
    EXPECT_EQ(CIntlSupport::StrCompP("abc", "abc"), 0);
    EXPECT_FALSE(CIntlSupport::IsInitialized());

    CIntlSupport::Initialize();
    CIntlSupport::Initialize();
    // Calls are counted: after two Initialize calls, the first Terminate must leave the support in
    // place and the second ends it.
    CIntlSupport::Terminate();
    EXPECT_TRUE(CIntlSupport::IsInitialized());
    CIntlSupport::Terminate();
    EXPECT_FALSE(CIntlSupport::IsInitialized());
    EXPECT_NE(CIntlSupport::Radix(), 0);

    char number[16];
    // snprintf takes its decimal point from the locale, so a locale with a decimal comma left set
    // would give "1,5".
    std::snprintf(number, sizeof number, "%.1f", 1.5); // numbers keep the portable form
    EXPECT_STREQ(number, "1.5");
}

TEST_F(IntlSupport, WithoutAnInputMethodTheAnswersAreThoseOfNoWindow)
{
    EXPECT_TRUE(CIntlSupport::SetImeShowStatus(true));
    EXPECT_FALSE(CIntlSupport::ResolveIme(false));
    char logfont[60] = {};
    EXPECT_TRUE(CIntlSupport::SetImeFont(logfont));
}
