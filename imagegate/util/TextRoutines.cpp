/*
 * Provides bounded copying, comparing, searching and editing of byte texts, conversions to
 * length-prefixed strings and four-character codes, and an in-place heap sort. Nothing is
 * allocated and no state is kept: callers bring the buffers and their sizes. The appending calls
 * all end in AppendText, which does the cutting and terminating, and the comparisons share one
 * upper-case fold. Null handling differs from routine to routine, so check the one you call.
 */
#include "imagegate/util/TextRoutines.h"

#include <cstring>

namespace {

// Folds by plain ranges rather than by locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char TextRoutinesUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool TextRoutinesIsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

// ==== Lengths, copies and appends ===================================================================

int32_t TextLength(const char* text)
{
    if (!text)
        return 0;
    constexpr int32_t kLongest = 32767;
    // The search stops after 32767 bytes, so the longest length reported is 32766; with no
    // terminator found by then the answer is 0, as for an empty text.
    const void* end = std::memchr(text, 0, kLongest);
    return end ? int32_t(static_cast<const char*>(end) - text) : 0;
}

void CopyText(const char* source, char* destination, int32_t size)
{
    if (!destination || size <= 0)
        return;
    if (!source) {
        destination[0] = 0;
        return;
    }
    // One byte is held back for the terminator: with size 5, "abcdef" becomes "abcd".
    const size_t n = strnlen(source, size_t(size) - 1);
    std::memmove(destination, source, n);
    destination[n] = 0;
}

int32_t AppendText(const char* source, char* destination, int32_t size)
{
    if (!destination || size <= 0 || !source)
        return 0;
    // The bounded count also copes with a destination that lacks a terminator: room becomes 0 and
    // the last byte is set to 0. With size 8, "abcde" plus "xyz" has room for 2, giving "abcdexy"
    // and the result 1.
    const size_t used = strnlen(destination, size_t(size) - 1);
    const size_t room = size_t(size) - 1 - used;
    const size_t wanted = std::strlen(source);
    const size_t n = wanted < room ? wanted : room;
    std::memmove(destination + used, source, n);
    destination[used + n] = 0;
    return n < wanted ? 1 : 0;
}

int32_t AppendChar(char c, char* destination, int32_t size)
{
    const char text[2] = {c, 0};
    return AppendText(text, destination, size);
}

int32_t AppendPStringToText(const uint8_t* pstring, char* destination, int32_t size)
{
    // A length byte counts at most 255, so 256 bytes hold any such string with its terminator and
    // only AppendText can cut.
    char text[256];
    PStringToText(pstring, text, sizeof text);
    return AppendText(text, destination, size);
}

int32_t TextToPString(const char* text, uint8_t* destination, int32_t size)
{
    if (!destination || size <= 0)
        return 0;
    // The length byte takes one place of the buffer and cannot count past 255: size 32 leaves 31
    // characters, size 1000 leaves 255.
    const int32_t most = (size < 256 ? size : 256) - 1;
    int32_t n = text ? int32_t(strnlen(text, size_t(most))) : 0;
    destination[0] = uint8_t(n);
    if (n > 0)
        std::memmove(destination + 1, text, size_t(n));
    return n;
}

void PStringToText(const uint8_t* pstring, char* destination, int32_t size)
{
    if (!destination || size <= 0)
        return;
    // The stored length is cut to what fits beside the terminator; a null string gives an empty
    // text.
    const int32_t n = pstring ? (pstring[0] < size - 1 ? pstring[0] : size - 1) : 0;
    if (n > 0)
        std::memmove(destination, pstring + 1, size_t(n));
    destination[n] = 0;
}

// ==== Letters and codes =============================================================================

char LowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void UpperText(char* text)
{
    for (; text && *text; ++text)
        *text = TextRoutinesUpper(*text);
}

void LowerText(char* text)
{
    for (; text && *text; ++text)
        *text = LowerChar(*text);
}

uint32_t LowerFourCharCode(uint32_t code)
{
    uint32_t out = 0;
    // Each byte is folded in its own place, so the code for "JPEG" becomes the code for "jpeg".
    for (int shift = 24; shift >= 0; shift -= 8)
        out |= uint32_t(uint8_t(LowerChar(char(code >> shift)))) << shift;
    return out;
}

void FourCharCodeToText(uint32_t code, char* text)
{
    for (int i = 0; i < 4; ++i)
        text[i] = char(code >> (24 - 8 * i));
    text[4] = 0;
}

uint32_t TextToFourCharCode(const char* text)
{
    uint32_t code = 0;
    // Four bytes are read without looking for a terminator, so the text must have four readable
    // ones. The unsigned cast keeps a byte above 127 from spreading its sign over the letters
    // already shifted in.
    for (int i = 0; i < 4; ++i)
        code = code << 8 | uint8_t(text[i]);
    return code;
}

// ==== Comparisons ===================================================================================

int16_t CompareNoCase(const char* a, const char* b)
{
    // A null gives 1 on whichever side it stands, so swapping the arguments does not reverse the
    // answer.
    if (!a || !b)
        return 1;
    for (int32_t i = 0; i < 512; ++i) {
        // The explicit sign fixes the order on every platform: bytes from 128 up are negative and
        // sort before ASCII. Folding to upper case also puts '_' (95) after the letters, which end
        // at 90.
        const signed char ca = static_cast<signed char>(TextRoutinesUpper(a[i]));
        const signed char cb = static_cast<signed char>(TextRoutinesUpper(b[i]));
        if (ca == 0 && cb == 0)
            return 0;
        if (ca == 0)
            return -1;
        if (cb == 0)
            return 1;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return -1;
}

int16_t CompareNoCaseN(const char* a, const char* b, int32_t n)
{
    if (!a || !b)
        return 1;
    for (int32_t i = 0; i < n; ++i) {
        // Both texts ending together before n is no match either: "ab" against "ab" gives 0 for n
        // = 2 but 1 for n = 3.
        if (a[i] == 0 || b[i] == 0)
            return 1;
        const signed char ca = static_cast<signed char>(TextRoutinesUpper(a[i]));
        const signed char cb = static_cast<signed char>(TextRoutinesUpper(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

bool SamePathNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    int32_t i = 0;
    for (; i < 1024; ++i) {
        if (TextRoutinesUpper(a[i]) != TextRoutinesUpper(b[i]))
            break;
        if (a[i] == 0)
            return true;
    }
    if (i == 1024)
        return true;
    // One side may go on by a single final separator.
    const char* longer = a[i] ? a : b;
    // For "C:\Dir\" and "c:\dir" the loop breaks at 6, where the longer has its separator and then
    // its end, so they match. If neither text ends at i, the test for the shorter fails. Inside
    // the paths '/' and '\' count as different.
    const char* shorter = a[i] ? b : a;
    return shorter[i] == 0 && TextRoutinesIsSeparator(longer[i]) && longer[i + 1] == 0;
}

bool HasPrefixNoCase(const char* prefix, const char* text, int32_t n)
{
    if (!prefix || !text)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        // Only a common end stops early with a match. If the prefix alone ends, its terminator
        // differs from the text's character, so n should not exceed the prefix length: "ab" and
        // "abc" match for 2, not for 3.
        if (prefix[i] == 0 && text[i] == 0)
            return true;
        if (TextRoutinesUpper(prefix[i]) != TextRoutinesUpper(text[i]))
            return false;
    }
    return true;
}

bool HasSuffixNoCase(const char* text, const char* suffix, char stop)
{
    if (!text || !suffix)
        return false;
    int32_t i = int32_t(std::strlen(text)) - 1;
    int32_t j = int32_t(std::strlen(suffix)) - 1;
    // "a.LNK" against ".lnk" matches K, N and L and reaches the point on the fourth step. With
    // ".jpeg" the point would be the fifth character, so the answer is false.
    for (int32_t step = 0; step < 4 && i >= 0 && j >= 0; ++step, --i, --j) {
        if (TextRoutinesUpper(text[i]) != TextRoutinesUpper(suffix[j]))
            return false;
        if (text[i] == stop)
            return true;
    }
    return false;
}

// ==== Editing =======================================================================================

int32_t InsertText(char* text, int32_t size, const char* insert, int32_t position)
{
    const int32_t length = int32_t(std::strlen(text));
    const int32_t added = int32_t(std::strlen(insert));
    // Reaching size already fails because the terminator needs a byte: "abc" plus "001" takes a
    // size of at least 7.
    if (length + added >= size)
        return 1;
    position = position < 0 ? 0 : position > length ? length : position;
    // The tail moves right first, its terminator included, to open the gap; writing the insert
    // before that would overwrite it.
    std::memmove(text + position + added, text + position, size_t(length - position) + 1);
    std::memcpy(text + position, insert, size_t(added));
    return 0;
}

void TrimTrailingBackslash(char* text)
{
    const size_t n = std::strlen(text);
    if (n > 0 && TextRoutinesIsSeparator(text[n - 1]))
        text[n - 1] = 0;
}

// ==== Searching =====================================================================================

int32_t FindCharForward(const char* text, char c, int32_t count)
{
    // The terminator ends the search before it is compared, so looking for 0 gives -1.
    for (int32_t i = 0; text && i < count && text[i]; ++i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

int32_t FindCharBackward(const char* text, char c, int32_t length)
{
    // Terminators do not stop this search, so length must lie within the readable bytes.
    for (int32_t i = length - 1; text && i >= 0; --i) {
        if (text[i] == c)
            return i;
    }
    return -1;
}

const char* FindLastChar(const char* text, char c)
{
    return text ? std::strrchr(text, c) : nullptr;
}

const char* ExtensionStart(const char* text, char c)
{
    const char* last = FindLastChar(text, c);
    return last ? last : text + std::strlen(text);
}

void CutAtLastChar(char* text, char c)
{
    // The character found goes too: "a.b.c" cut at '.' leaves "a.b".
    if (char* last = text ? std::strrchr(text, c) : nullptr)
        *last = 0;
}

int32_t StepChar(const char*& cursor)
{
    if (*cursor == 0)
        return -2;
    ++cursor;
    return 0;
}

void SkipChar(const char*& cursor, char c)
{
    // Without the test for c != 0, a cursor on the terminator would run past the end of the text.
    for (int32_t i = 0; i < 512 && *cursor == c && c != 0; ++i)
        ++cursor;
}

void SanitizeText(const char* text, char* output)
{
    for (int32_t i = 0; i < 1024 && text[i]; ++i) {
        // Taken as unsigned so that UTF-8 bytes from 128 up are not mistaken for control bytes
        // below 32.
        const uint8_t b = uint8_t(text[i]);
        output[i] = (b < 32 || b == 127) ? ' ' : text[i];
    }
}

void IncrementNameNumber(char* name, int32_t size)
{
    const int32_t length = int32_t(std::strlen(name));
    int32_t at = length - 1;
    // Finds the last digit anywhere in the name, the extension included: "clip.mp4" becomes
    // "clip.mp5".
    while (at >= 0 && !(name[at] >= '0' && name[at] <= '9'))
        --at;
    if (at >= 0) {
        // The carry runs left through the digits; a non-digit before them becomes "1".
        while (at >= 0) {
            if (name[at] == '9') {
                name[at--] = '0';
                continue;
            }
            // The length never grows here: "a199.bmp" becomes "a200.bmp", while in "Image9.bmp"
            // the carry replaces the 'e' and gives "Imag10.bmp". A name of nines only, such as
            // "99", turns to "00".
            if (name[at] >= '0' && name[at] <= '8')
                ++name[at];
            else
                name[at] = '1';
            break;
        }
        return;
    }
    const char* dot = std::strrchr(name, '.');
    const int32_t position = dot ? int32_t(dot - name) : length;
    // "photo.bmp" becomes "photo001.bmp". In a buffer of 10 that does not fit, so the letter
    // before the point is replaced, giving "phot0.bmp", and the next call has a digit to count.
    if (InsertText(name, size, "001", position) != 0 && position > 0)
        name[position - 1] = '0';
}

// ==== Sorting =======================================================================================

namespace {

// Swapping byte by byte needs no buffer of record size and no alignment, so records of any length
// work.
void TextRoutinesSwap(uint8_t* a, uint8_t* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

} // namespace

// Builds a heap with the greatest record at the root, then repeatedly moves the root behind the
// shrinking heap. Records move as raw bytes, so they must not hold pointers into themselves, and
// compare must order them consistently.
void HeapSortRecords(void* base, int32_t count, int32_t recordSize, RecordCompareProc compare)
{
    if (count < 2 || recordSize <= 0)
        return;
    uint8_t* records = static_cast<uint8_t*>(base);
    // Record i counted from 1, as the heap's child rule (2i, 2i + 1) wants.
    auto at = [&](int64_t i) { return records + (i - 1) * recordSize; };
    // The 64-bit indices keep 2 * parent and the byte offsets from overflowing with large counts.
    auto before = [&](int64_t a, int64_t b) { return compare(at(a), at(b)) < 0; };
    auto siftDown = [&](int64_t parent, int64_t heapSize) {
        for (;;) {
            int64_t child = 2 * parent;
            if (child > heapSize)
                return;
            // Picks the greater child; the first test keeps child + 1 inside the heap when a
            // parent has only one.
            if (child < heapSize && before(child, child + 1))
                ++child;
            if (!before(parent, child))
                return;
            TextRoutinesSwap(at(parent), at(child), recordSize);
            parent = child;
        }
    };
    // Records past count / 2 have no children, so with 7 records only 3, 2 and 1 are sifted,
    // children before parents.
    for (int64_t i = count / 2; i >= 1; --i)
        siftDown(i, count);
    // The greatest record takes its final place at last and leaves the heap; only the new root can
    // then break the heap order, so one sift restores it.
    for (int64_t last = count; last > 1; --last) {
        TextRoutinesSwap(at(1), at(last), recordSize);
        siftDown(1, last - 1);
    }
}
