#pragma once
// Texts of several languages and encodings: the current language, the locale's decimal
// separator, Mac OS Roman <-> Windows-1252 characters, re-encoding of whole texts,
// double-byte stepping, locale-aware comparison and the input-method editor.

#include "fulcrum/core/BaseRecord.h"

#include <cstddef>
#include <cstdint>

class CPlatformData;

class CIntlSupport : public CBaseObject {
public:
    enum EIntlConstants : int32_t { kEuropean = 0, kKanji = 1, kChinese = 2 };

    enum EEncoding : int32_t {
        kDefaultEncoding = 0, // Shift-JIS for the Kanji language, else Mac OS Roman
        kUTF16 = 1,           // char16_t text, little-endian
        kUTF8 = 2,
        kMacRoman = 3,
        kShiftJIS = 4,
        kSystemANSI = 5,      // the character set of the user's locale
    };

    static EIntlConstants language;
    static char radix;
    static int32_t initcount;
    static void* imewnd; // the input-method window; there is none here

    static void Initialize();
    static void Terminate();
    static bool IsInitialized();

    static void SetLanguage(EIntlConstants lang) { language = lang; }
    static bool IsEuropean() { return language == kEuropean; }
    static bool IsKanji() { return language == kKanji; }
    static bool IsChinese() { return language == kChinese; }
    // The character-set number of the language's fonts.
    static int32_t CharSet();

    static char Radix() { return radix; }
    // Each '.' of the text becomes the locale's decimal separator, and back.
    static void ConvertToIntlRadix(char* text) { ReplaceChar_(text, '.', radix); }
    static void ConvertFromIntlRadix(char* text) { ReplaceChar_(text, radix, '.'); }

    // Copies src into dst (at most dstSize bytes, always terminated) with the bytes from 128
    // on mapped between Mac OS Roman and Windows-1252 for the European language, unchanged
    // otherwise. dst may equal src; a null src does nothing.
    static void CharMacToWin(char* dst, size_t dstSize, const char* src);
    static void CharWinToMac(char* dst, size_t dstSize, const char* src);

    static EEncoding ResolveEncoding(EEncoding encoding);

    // Re-encodes src (terminated; UTF-16 texts as char16_t) into dst. dstSize is in bytes; 0 or
    // less means the caller's buffer holds the whole result. The result is terminated within
    // dstSize. Characters that cannot be converted become '?'. Throws CXPInvalidArgument for a
    // null dst; a null src is the empty text.
    static void ReEncodeString(char* dst, int32_t dstSize, EEncoding to, const char* src, EEncoding from);
    // From an encoding to the system's, and back, into dst of dstSize bytes.
    static void ConvertToSys(char* dst, int32_t dstSize, const char* src, EEncoding from);
    static void ConvertFromSys(char* dst, int32_t dstSize, const char* src, EEncoding to);

    static constexpr int32_t kSingleByte = 100;
    static constexpr int32_t kLeadByte = 101;
    static constexpr int32_t kTrailByte = 102;
    // Whether the byte at index is a lead byte, the trail byte of a pair, or a single byte in
    // the locale's multibyte character set.
    static int32_t CharByteType(const char* text, uint32_t index);
    static char* CharNextA(char* p) { return p + 1; }
    static char* CharPrevA(char* start, char* p) { return start < p ? p - 1 : nullptr; }

    // Locale collation order.
    static int32_t StrComp(const char* a, const char* b);
    static int32_t StrCompP(const char* a, const char* b);
    static bool StrEqual(const char* a, const char* b, bool caseSensitive, bool unused);
    static bool StrEqualP(const char* a, const char* b, bool caseSensitive, bool unused);

    // Input-method control. No input-method window exists here: the answers are those for a
    // window without one.
    static bool SetImeShowStatus(bool open);
    static bool ResolveIme(bool cancel);
    static bool SetImeFont(char* logfont);
    static int32_t DispatchImeMessage(CPlatformData& data);

private:
    // The system code page number that stands for an encoding.
    static uint32_t MapEEncodingToWindowsEncoding(EEncoding encoding);
    static EEncoding SystemEncoding();
    static void ReplaceChar_(char* text, char from, char to)
    {
        if (text && from != to)
            for (; *text; ++text)
                if (*text == from)
                    *text = to;
    }
};
