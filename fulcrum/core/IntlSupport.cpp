#include "fulcrum/core/IntlSupport.h"

#include "fulcrum/core/XPException.h"
#include "platform/TextCodec.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <new>
#include <string>

CIntlSupport::EIntlConstants CIntlSupport::language = CIntlSupport::kEuropean;
char CIntlSupport::radix = '.';
int32_t CIntlSupport::initcount = 0;
void* CIntlSupport::imewnd = nullptr;

namespace {

// Bytes 128..255 of Mac OS Roman to the same characters in Windows-1252; characters the
// other page lacks keep a chosen stand-in.
constexpr unsigned char kMacToWin[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0xAD, 0xC6, 0xD8,
    0xB0, 0xB1, 0xB2, 0xB3, 0xA5, 0xB5, 0xF0, 0xB7, 0xB8, 0xB9, 0xBA, 0xAA, 0xBA, 0xBD, 0xE6, 0x2C,
    0xBF, 0xA1, 0xAC, 0xB7, 0x83, 0xC5, 0xD0, 0x2C, 0xBB, 0x85, 0xCA, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0xA4, 0xFF, 0x9F, 0xA6, 0xDB, 0x8B, 0x9B, 0xDE, 0xDF,
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0xF0, 0xD2, 0xDA, 0xDB, 0xD9, 0xB9, 0x88, 0x98, 0xAF, 0xF9, 0xFA, 0xBA, 0xB8, 0xFD, 0xFE, 0xFF,
};

// Bytes 128..255 of Windows-1252 to Mac OS Roman.
constexpr unsigned char kWinToMac[128] = {
    0x80, 0x81, 0xE2, 0xC4, 0xE3, 0xC9, 0xA0, 0xE0, 0xF6, 0xE4, 0x8A, 0xDC, 0xCE, 0x8D, 0x8E, 0x8F,
    0x90, 0xD4, 0xD5, 0xD2, 0xD3, 0xA5, 0xD0, 0xD1, 0xF7, 0xAA, 0x9A, 0xDD, 0xCF, 0x9D, 0x9E, 0xD9,
    0xA0, 0xC1, 0xA2, 0xA3, 0xD7, 0xB4, 0xDA, 0xA4, 0xAC, 0xA9, 0xBB, 0xC7, 0xC2, 0xD0, 0xA8, 0xF8,
    0xA1, 0xB1, 0xB2, 0xB3, 0xAB, 0xB5, 0xA6, 0xC3, 0xFC, 0xF5, 0xBC, 0xC8, 0xBC, 0xBD, 0xBE, 0xC0,
    0xCB, 0xE7, 0xE5, 0xCC, 0x80, 0x81, 0xAE, 0x82, 0xE9, 0x83, 0xE6, 0xE8, 0xED, 0xEA, 0xEB, 0xEC,
    0xC6, 0x84, 0xF1, 0xEE, 0xEF, 0xCD, 0x85, 0xD7, 0xAF, 0xF4, 0xF2, 0xF3, 0x86, 0xDD, 0xDE, 0xA7,
    0x88, 0x87, 0x89, 0x8B, 0x8A, 0x8C, 0xBE, 0x8D, 0x8F, 0x8E, 0x90, 0x91, 0x93, 0x92, 0x94, 0x95,
    0xB6, 0x96, 0x98, 0x97, 0x99, 0x9B, 0x9A, 0xD6, 0xBF, 0x9D, 0x9C, 0x9E, 0x9F, 0xFD, 0xFE, 0xD8,
};

constexpr uint32_t kCodePageAnsi = 0;
constexpr uint32_t kCodePageMac = 2;
constexpr uint32_t kCodePageShiftJIS = 932;
constexpr uint32_t kCodePageUTF16 = 1200;
constexpr uint32_t kCodePageUTF8 = 65001;

const char* CharacterSetName(uint32_t codePage)
{
    switch (codePage) {
    case kCodePageAnsi:
        return platform::LocaleCodeset();
    case kCodePageShiftJIS:
        return "CP932";
    case kCodePageUTF16:
        return "UTF-16LE";
    case kCodePageUTF8:
        return "UTF-8";
    default:
        return "MACINTOSH";
    }
}

void MapBytes(char* dst, size_t dstSize, const char* src, const unsigned char* table)
{
    if (!src || !dst || dstSize == 0)
        return;
    size_t n = std::strlen(src);
    if (n >= dstSize)
        n = dstSize - 1;
    bool european = CIntlSupport::IsEuropean();
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(src[i]);
        dst[i] = char(european && c >= 128 ? table[c - 128] : c);
    }
    dst[n] = 0;
}

size_t Utf16Length(const char* src)
{
    size_t units = 0;
    for (;; ++units) {
        char16_t unit;
        std::memcpy(&unit, src + 2 * units, 2);
        if (unit == 0)
            return units;
    }
}

// Runs a comparison between an initialisation and a termination of its own, so that the
// locale is set even when nothing else set it.
struct SIntlScope {
    SIntlScope() { CIntlSupport::Initialize(); }
    ~SIntlScope() { CIntlSupport::Terminate(); }
};

std::wstring LowerWide(const char* text)
{
    std::wstring wide;
    std::mbstate_t state{};
    const char* p = text;
    size_t left = std::strlen(text);
    while (left > 0) {
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, p, left, &state);
        if (n == size_t(-1) || n == size_t(-2)) { // an invalid byte compares as itself
            wc = wchar_t(static_cast<unsigned char>(*p));
            n = 1;
            state = {};
        } else if (n == 0) {
            break;
        }
        wide += wchar_t(std::towlower(wint_t(wc)));
        p += n;
        left -= n;
    }
    return wide;
}

bool IsLeadByte(char c)
{
    if (MB_CUR_MAX == 1)
        return false;
    std::mbstate_t state{};
    return std::mbrlen(&c, 1, &state) == size_t(-2);
}

} // namespace

void CIntlSupport::Initialize()
{
    if (initcount++ > 0)
        return;
    std::setlocale(LC_ALL, "");
    if (const std::lconv* conv = std::localeconv(); conv && conv->decimal_point && conv->decimal_point[0])
        radix = conv->decimal_point[0];
    // Numbers written into files and texts stay in the one portable form.
    std::setlocale(LC_NUMERIC, "C");
    imewnd = nullptr;
}

void CIntlSupport::Terminate()
{
    if (--initcount == 0)
        imewnd = nullptr;
}

bool CIntlSupport::IsInitialized()
{
    return (initcount & 0xFF) != 0;
}

int32_t CIntlSupport::CharSet()
{
    switch (language) {
    case kKanji:
        return 128;
    case kChinese:
        return 136;
    default:
        return 0;
    }
}

void CIntlSupport::CharMacToWin(char* dst, size_t dstSize, const char* src)
{
    MapBytes(dst, dstSize, src, kMacToWin);
}

void CIntlSupport::CharWinToMac(char* dst, size_t dstSize, const char* src)
{
    MapBytes(dst, dstSize, src, kWinToMac);
}

CIntlSupport::EEncoding CIntlSupport::ResolveEncoding(EEncoding encoding)
{
    if (encoding == kDefaultEncoding)
        return IsKanji() ? kShiftJIS : kMacRoman;
    return encoding;
}

CIntlSupport::EEncoding CIntlSupport::SystemEncoding()
{
    return IsKanji() ? kShiftJIS : kSystemANSI;
}

uint32_t CIntlSupport::MapEEncodingToWindowsEncoding(EEncoding encoding)
{
    switch (encoding) {
    case kUTF16:
        return kCodePageUTF16;
    case kUTF8:
        return kCodePageUTF8;
    case kShiftJIS:
        return kCodePageShiftJIS;
    case kSystemANSI:
        return kCodePageAnsi;
    default:
        return kCodePageMac;
    }
}

void CIntlSupport::ReEncodeString(char* dst, int32_t dstSize, EEncoding to, const char* src, EEncoding from)
{
    if (!dst)
        throw CXPInvalidArgument("");
    static const char16_t kEmpty[1] = {0};
    if (!src)
        src = reinterpret_cast<const char*>(kEmpty);
    to = ResolveEncoding(to);
    from = ResolveEncoding(from);
    if (to == from && dst == src)
        return;

    size_t srcBytes = from == kUTF16 ? 2 * Utf16Length(src) : std::strlen(src);
    size_t terminator = to == kUTF16 ? 2 : 1;
    size_t limit;
    if (dstSize > 0)
        limit = size_t(dstSize);
    else if (to == from)
        limit = srcBytes + terminator;
    else
        limit = size_t(std::numeric_limits<int32_t>::max());
    if (limit < terminator) {
        if (limit > 0)
            dst[0] = 0;
        return;
    }
    size_t room = limit - terminator;
    if (to == kUTF16)
        room &= ~size_t(1);

    size_t written;
    if (to == from) {
        written = srcBytes < room ? srcBytes : room;
        std::memmove(dst, src, written);
    } else {
        std::string copy;
        try {
            if (dst == src) { // converted in place: read from a copy
                copy.assign(src, srcBytes);
                src = copy.data();
            }
            written = platform::ConvertText(CharacterSetName(MapEEncodingToWindowsEncoding(from)),
                                            CharacterSetName(MapEEncodingToWindowsEncoding(to)), src, srcBytes,
                                            dst, room, from == kUTF16 ? 2 : 1);
        } catch (const std::bad_alloc&) {
            written = 0;
        }
    }
    std::memset(dst + written, 0, terminator);
}

void CIntlSupport::ConvertToSys(char* dst, int32_t dstSize, const char* src, EEncoding from)
{
    ReEncodeString(dst, dstSize, SystemEncoding(), src, from);
}

void CIntlSupport::ConvertFromSys(char* dst, int32_t dstSize, const char* src, EEncoding to)
{
    ReEncodeString(dst, dstSize, to, src, SystemEncoding());
}

int32_t CIntlSupport::CharByteType(const char* text, uint32_t index)
{
    if (!text)
        return kSingleByte;
    if (IsLeadByte(text[index]))
        return kLeadByte;
    if (index > 0 && IsLeadByte(text[index - 1])) {
        std::mbstate_t state{};
        size_t n = std::mbrlen(text + index - 1, 2, &state);
        if (n == 2)
            return kTrailByte;
    }
    return kSingleByte;
}

int32_t CIntlSupport::StrComp(const char* a, const char* b)
{
    SIntlScope scope;
    return std::strcoll(a ? a : "", b ? b : "");
}

int32_t CIntlSupport::StrCompP(const char* a, const char* b)
{
    SIntlScope scope;
    return StrComp(a, b);
}

bool CIntlSupport::StrEqual(const char* a, const char* b, bool caseSensitive, bool)
{
    SIntlScope scope;
    a = a ? a : "";
    b = b ? b : "";
    if (caseSensitive)
        return std::strcoll(a, b) == 0;
    return std::wcscoll(LowerWide(a).c_str(), LowerWide(b).c_str()) == 0;
}

bool CIntlSupport::StrEqualP(const char* a, const char* b, bool caseSensitive, bool unused)
{
    SIntlScope scope;
    return StrEqual(a, b, caseSensitive, unused);
}

bool CIntlSupport::SetImeShowStatus(bool)
{
    return true;
}

bool CIntlSupport::ResolveIme(bool)
{
    return false;
}

bool CIntlSupport::SetImeFont(char*)
{
    return true;
}

int32_t CIntlSupport::DispatchImeMessage(CPlatformData&)
{
    return 0;
}
