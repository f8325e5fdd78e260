/*
 * Reads 3D metafiles, text or binary in either byte order, and hands out one object per call.
 * Opening a stream finds the form from the first four bytes and fills the lookup tables in
 * MfShared; MfReadObject then works on the innermost reference stream. MfReadOne loads a top-level
 * object into the stream's buffer, and the type's row parses its fields through the primitive
 * readers, which move pos towards end. In binary, a nested object narrows end and saves the old
 * one in ends until MfCloseObject restores it. Results are int32_t codes, with 0 for success.
 */
#include "plugins/mf3dloader/MfReader.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/mf3dloader/MfStreamInternal.h"

// Index: result texts; file I/O; primitives; object reading; opening and closing.

namespace {

// Objects nested in the fields of other objects (groups in groups) deeper than this are refused,
// so that a file cannot drive the reader's recursion as deep as it likes.
constexpr int kMfMaxNestedReads = 64;
// Offsets from 2^31 on cannot be reached.
constexpr uint64_t kMfSeekLimit = uint64_t(1) << 31;

} // namespace

// ---- Result texts -------------------------------------------------------------------------------

const char* MfResultText(int32_t code)
{
    // Indexed by code minus kMfNoMoreObjects, so the order must follow the result codes: 12007
    // minus 12000 picks entry 7, "Illegal object name."
    static const char* const texts[] = {
        "No more objects.", "Invalid parameter.", "Out of memory.", "No objects found.", "Unable to parse.",
        "Did not read entire object.", "Object has too many labels.", "Illegal object name.", "Unquoted string.",
        "Odd number of hex characters in raw data.", "Illegal enumeration.", "Illegal data type.",
        "Wrong object type.", "Not a reference object.", "Reference not found.", "Too many storage objects.",
        "Illegal user object type.", "Number of indices is less than zero.",
        "Number of indices is greater than the number of objects.", "Number of corners is zero.",
        "Number of edges is zero.", "Number of faces is zero.", "Order is too small.", "Too few points.",
        "Number of contours is zero.", "Too few vertices.", "Width or height is zero.", "Not enough end groups.",
        "Too many end groups.", "Too many end containers.", "Contained object is too big.", "Unable to write.",
        "Illegal reference ID.", "Two objects have the same reference ID.",
        "Two objects have the same reference name.", "Group type is not specified.", "Failed to open.",
        "Read failed, premature EOF.", "Read failed.", "Partial read, premature EOF.", "Partial read.",
        "Write failed, premature EOF.", "Write failed.", "Partial write, premature EOF.", "Partial write.",
        "Tell failed.", "Seek failed.", "Seek out of range.", "Close failed, premature EOF.",
        "Unsupported 64-bit unsigned integer.", "Unsupported 64-bit integer.", "Unsupported Metafile format.",
        "Newer Metafile format.", "Wrong unknown type format."};
    // Catches a code added without a text, or the reverse. It compares counts, not order, so two
    // swapped texts would still compile.
    static_assert(sizeof(texts) / sizeof(texts[0]) == kMfLastResult - kMfNoMoreObjects + 1);
    // 0 and codes outside the range give an empty string, not null, so the result can be printed
    // as it is.
    return code >= kMfNoMoreObjects && code <= kMfLastResult ? texts[code - kMfNoMoreObjects] : "";
}

// ---- File I/O -----------------------------------------------------------------------------------

namespace {

// The context behind the stdio callbacks. It is allocated in MfOpenFile and deleted by
// MfFileRelease; file is null while the file is closed, and path stays so that it can be opened
// again.
struct MfFileContext {
    std::string path;
    FILE* file = nullptr;
};

// MfOpenStream calls this twice with a close in between, so it must work again on the same context
// and start at offset 0 each time.
int32_t MfFileOpen(void* context)
{
    auto* c = static_cast<MfFileContext*>(context);
    // Only regular files: a device or a pipe would never end or never answer.
    struct stat info {};
    if (::stat(c->path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return kMfOpenFailed;
    // Binary mode keeps offsets equal to byte counts, which the seeks and the item positions of
    // text files rely on.
    c->file = std::fopen(c->path.c_str(), "rb");
    return c->file ? 0 : kMfOpenFailed;
}

// A short read is an error even though some bytes arrived. Asking for 8 bytes where 3 remain gives
// *got = 3 and kMfPartialReadEof; with none left it is kMfReadEof, which MfLoadTopLevel takes as
// the regular end of a binary file.
int32_t MfFileRead(void* context, void* buffer, size_t size, size_t* got, bool* atEnd)
{
    auto* c = static_cast<MfFileContext*>(context);
    *got = std::fread(buffer, 1, size, c->file);
    *atEnd = std::feof(c->file) != 0;
    if (*got == size)
        return 0;
    if (*got == 0)
        return *atEnd ? kMfReadEof : kMfReadFailed;
    return *atEnd ? kMfPartialReadEof : kMfPartialRead;
}

int32_t MfFileTell(void* context, uint64_t* position)
{
    const long p = std::ftell(static_cast<MfFileContext*>(context)->file);
    if (p < 0)
        return kMfTellFailed;
    *position = uint64_t(p);
    return 0;
}

int32_t MfFileSeek(void* context, uint64_t position)
{
    // The position is passed to fseek as a long, which has 32 bits on some platforms; the largest
    // position let through, 2^31 - 1, still fits there.
    if (position >= kMfSeekLimit)
        return kMfSeekFailed;
    return std::fseek(static_cast<MfFileContext*>(context)->file, long(position), SEEK_SET) == 0 ? 0 : kMfSeekFailed;
}

// Measures by seeking to the end, then goes back to where the file stood, so a caller in the
// middle of reading keeps its place.
int32_t MfFileLength(void* context, uint64_t* length)
{
    auto* c = static_cast<MfFileContext*>(context);
    const long here = std::ftell(c->file);
    if (here < 0 || std::fseek(c->file, 0, SEEK_END) != 0)
        return kMfSeekFailed;
    const long size = std::ftell(c->file);
    if (size < 0 || std::fseek(c->file, here, SEEK_SET) != 0)
        return kMfSeekFailed;
    *length = uint64_t(size);
    return 0;
}

int32_t MfFileClose(void* context)
{
    auto* c = static_cast<MfFileContext*>(context);
    // A context that was never opened, or is closed already, counts as a success. Clearing the
    // pointer afterwards matters because a FILE must not be touched again once fclose has run,
    // even if fclose failed.
    const int result = c->file ? std::fclose(c->file) : 0;
    c->file = nullptr;
    return result == 0 ? 0 : kMfCloseFailed;
}

void MfFileRelease(void* context) { delete static_cast<MfFileContext*>(context); }

// Fills the whole buffer or returns the callback's code; the count is dropped, so the read
// callback has to report a short read as non-zero.
int32_t MfReadExactly(MfShared& shared, void* buffer, size_t size)
{
    size_t got = 0;
    bool atEnd = false;
    // An object without data needs no read. Skipping the call also keeps the possibly null data
    // pointer of an empty vector away from the callback.
    return size == 0 ? 0 : shared.io.read(shared.io.context, buffer, size, &got, &atEnd);
}

} // namespace

int32_t MfSeek(MfStream& s, uint64_t position)
{
    return s.shared->io.seek(s.shared->io.context, position);
}

int32_t MfTell(MfStream& s, uint64_t& position) { return s.shared->io.tell(s.shared->io.context, &position); }

void MfDropBuffer(MfStream& s)
{
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity of
    // the largest object read so far.
    std::vector<uint8_t>().swap(s.buffer);
    // hasBuffer is what tells MfReadOne whether to go on inside loaded data or to load the next
    // object, so it has to change together with pos, end and ends.
    s.hasBuffer = false;
    s.pos = s.end = 0;
    s.ends.clear();
}

// ---- Primitives ---------------------------------------------------------------------------------

namespace {

bool MfIsText(const MfStream& s) { return s.shared->form == kMfText; }

// Returns 0 at the end of the data. A zero byte in the data looks the same, so loops that must
// tell the two apart compare pos with end themselves.
char MfPeek(const MfStream& s) { return s.pos < s.end ? char(s.buffer[s.pos]) : 0; }

// Skips white space and "#" comments (to the end of the line).
void MfSkipSpace(MfStream& s)
{
    // Stops on the first character of the next token or at end. The line break that finishes a
    // comment is left for the next round, which skips it as white space.
    while (s.pos < s.end) {
        const char c = char(s.buffer[s.pos]);
        if (c == '#') {
            while (s.pos < s.end && s.buffer[s.pos] != '\n' && s.buffer[s.pos] != '\r')
                ++s.pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++s.pos;
        } else {
            break;
        }
    }
}

int32_t MfTakeBytes(MfStream& s, void* out, size_t n)
{
    // Relies on pos <= end. Comparing n with the difference avoids the overflow that pos + n could
    // have, and on failure nothing is consumed.
    if (s.end - s.pos < n)
        return kMfUnableToParse;
    std::memcpy(out, s.buffer.data() + s.pos, n);
    s.pos += n;
    return 0;
}

int32_t MfBinaryWord(MfStream& s, uint32_t& v)
{
    uint8_t b[4];
    if (int32_t r = MfTakeBytes(s, b, 4))
        return r;
    // Built by shifts, so the result does not depend on the host's byte order: 00 00 00 08 in a
    // big-endian file and 08 00 00 00 in a little-endian one both give 8.
    v = s.shared->form == kMfBinaryBig ? (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]
                                       : (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
    return 0;
}

// A text number token: digits as from_chars takes them, after an optional "+".
template <typename T>
int32_t MfTextNumber(MfStream& s, T& v)
{
    const char* first = reinterpret_cast<const char*>(s.buffer.data()) + s.pos;
    const char* last = reinterpret_cast<const char*>(s.buffer.data()) + s.end;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (first < last && *first == '+')
        ++first;
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>) {
        r = std::from_chars(first, last, v, std::chars_format::general);
    } else if constexpr (std::is_unsigned_v<T>) {
        // Like the C runtime's unsigned conversions, a minus sign wraps.
        int64_t wide = 0;
        // Reading through a signed 64-bit value lets the minus sign in: "-1" read into a uint32_t
        // becomes 4294967295.
        r = std::from_chars(first, last, wide);
        if (r.ec == std::errc())
            v = T(wide);
    } else {
        int64_t wide = 0;
        r = std::from_chars(first, last, wide);
        if (r.ec == std::errc())
            v = T(wide);
    }
    if (r.ec != std::errc() || r.ptr == first)
        return kMfUnableToParse;
    // pos moves only on success. The white space after the token is skipped as well, so that the
    // next reader finds its token or the ")" directly at pos; the other text readers keep the same
    // convention.
    s.pos = size_t(reinterpret_cast<const uint8_t*>(r.ptr) - s.buffer.data());
    MfSkipSpace(s);
    return 0;
}

// Letters, digits and underscores.
std::string MfTextWord(MfStream& s)
{
    std::string word;
    while (s.pos < s.end && (std::isalnum(s.buffer[s.pos]) || s.buffer[s.pos] == '_'))
        word.push_back(char(s.buffer[s.pos++]));
    // Empty when the current character does not belong to a word; pos has not moved then.
    return word;
}

// Compares without regard to case. The casts are needed because tolower is undefined for negative
// char values other than EOF.
bool MfSameText(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads one value, given as a number or as a name from the table. v is written only when the value
// is accepted, but after a failure pos may already be past the token.
int32_t MfTextEnumValue(MfStream& s, const MfEnumTable& table, uint32_t& v)
{
    const char c = MfPeek(s);
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
        uint32_t n = 0;
        if (MfTextNumber(s, n) != 0)
            return kMfIllegalEnumeration;
        if (table.flags) {
            // A flag number may combine several names, so it is checked against the union of their
            // bits: with names worth 1, 2 and 4, 5 passes and 8 is refused. 0 passes as well,
            // having no unknown bit.
            uint32_t known = 0;
            for (int i = 0; i < table.count; ++i)
                known |= table.names[i].value;
            if (n & ~known)
                return kMfIllegalEnumeration;
        } else {
            // Without flags the number must equal one of the table's values exactly.
            bool found = false;
            for (int i = 0; i < table.count; ++i)
                found |= table.names[i].value == n;
            if (!found)
                return kMfIllegalEnumeration;
        }
        v = n;
        return 0;
    }
    const std::string word = MfTextWord(s);
    for (int i = 0; i < table.count; ++i)
        if (MfSameText(word, table.names[i].name)) {
            v = table.names[i].value;
            MfSkipSpace(s);
            return 0;
        }
    return kMfIllegalEnumeration;
}

} // namespace

size_t MfBytesLeft(const MfStream& s) { return s.end - s.pos; }

// Tells whether n values can still fit in the current object, so that a count taken from the file
// can be checked before memory is reserved for it. Dividing the bytes left, instead of multiplying
// n, keeps a huge count from overflowing.
bool MfRoomFor(const MfStream& s, uint64_t n, uint64_t bytesEach)
{
    // A text value takes at least one character and a separator.
    const uint64_t each = MfIsText(s) ? 2 : bytesEach;
    // The last text value needs no separator, hence the extra one: "1 2 3" has 5 characters, and 5
    // / 2 + 1 gives 3. In binary, 16 bytes at 4 each allow 4 values. A size of 0 sets no limit.
    return each == 0 || n <= MfBytesLeft(s) / each + (MfIsText(s) ? 1 : 0);
}

// Looks without consuming. Field readers can use it to detect optional trailing data, and
// MfCloseObject uses it as the end check.
bool MfAtObjectEnd(const MfStream& s)
{
    if (MfIsText(s))
        return MfPeek(s) == ')';
    if (s.pos == s.end)
        return true;
    // Up to three padding bytes before an end on a multiple of 4 count as the end. With end 12,
    // pos 9 rounds up to 12 and is at the end, while pos 8 stays 8 and still has a word to read.
    return s.end % 4 == 0 && ((s.pos + 3) & ~size_t(3)) == s.end;
}

// Takes exactly two bytes in binary. No padding is skipped, so consecutive 16-bit values are read
// packed.
int32_t MfReadU16(MfStream& s, uint16_t& v)
{
    if (MfIsText(s))
        return MfTextNumber(s, v);
    uint8_t b[2];
    if (int32_t r = MfTakeBytes(s, b, 2))
        return r;
    v = s.shared->form == kMfBinaryBig ? uint16_t((b[0] << 8) | b[1]) : uint16_t((b[1] << 8) | b[0]);
    return 0;
}

int32_t MfReadU32(MfStream& s, uint32_t& v) { return MfIsText(s) ? MfTextNumber(s, v) : MfBinaryWord(s, v); }

int32_t MfReadI32(MfStream& s, int32_t& v)
{
    if (MfIsText(s))
        return MfTextNumber(s, v);
    uint32_t u = 0;
    const int32_t r = MfBinaryWord(s, u);
    // After a failed binary read u is still 0, so v becomes 0; a failed text read leaves v as it
    // was.
    v = int32_t(u);
    return r;
}

int32_t MfReadF32(MfStream& s, float& v)
{
    if (MfIsText(s))
        return MfTextNumber(s, v);
    uint32_t u = 0;
    const int32_t r = MfBinaryWord(s, u);
    // Copies the bit pattern: the word has already been put in host order, and converting it as a
    // number would give a different value.
    std::memcpy(&v, &u, 4);
    return r;
}

int32_t MfReadPoint(MfStream& s, MfPoint3& p)
{
    if (int32_t r = MfReadF32(s, p.x))
        return r;
    if (int32_t r = MfReadF32(s, p.y))
        return r;
    return MfReadF32(s, p.z);
}

// Binary strings end with a zero byte, text strings stand in double quotes with backslash escapes.
// v is cleared first, so after an error it holds no old content, though it may hold part of a text
// string.
int32_t MfReadString(MfStream& s, std::string& v)
{
    v.clear();
    if (!MfIsText(s)) {
        if (s.pos >= s.end)
            return kMfUnableToParse;
        const uint8_t* begin = s.buffer.data() + s.pos;
        // The search stops at the end of the current object, so an unterminated string cannot run
        // on into the data of the enclosing one.
        const void* zero = std::memchr(begin, 0, s.end - s.pos);
        if (!zero)
            return kMfUnableToParse;
        const size_t n = size_t(static_cast<const uint8_t*>(zero) - begin);
        v.assign(reinterpret_cast<const char*>(begin), n);
        // Steps over the terminator too: "ab" and its zero move pos by 3. Padding is not skipped
        // here; at the end of an object MfAtObjectEnd allows for it.
        s.pos += n + 1;
        return 0;
    }
    if (MfPeek(s) != '"')
        return kMfUnquotedString;
    ++s.pos;
    while (s.pos < s.end && s.buffer[s.pos] != '"') {
        char c = char(s.buffer[s.pos++]);
        if (c == '\\' && s.pos < s.end) {
            c = char(s.buffer[s.pos++]);
            switch (c) {
            case 'a': c = '\a'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'v': c = '\v'; break;
            default: break;
            }
        }
        v.push_back(c);
    }
    // The data ran out before the closing quote.
    if (s.pos >= s.end)
        return kMfUnableToParse;
    ++s.pos;
    MfSkipSpace(s);
    return 0;
}

// Reads n bytes of raw data. The length comes from the caller and is compared with the data left
// before any memory is taken for it.
int32_t MfReadRaw(MfStream& s, uint64_t n, std::vector<uint8_t>& v)
{
    v.clear();
    if (!MfIsText(s)) {
        if (n > s.end - s.pos)
            return kMfUnableToParse;
        v.assign(s.buffer.data() + s.pos, s.buffer.data() + s.pos + n);
        s.pos += size_t(n);
        // Raw data is padded to a multiple of 4, but the padding may be missing at the end of an
        // object. Five bytes from pos 0 leave pos at 8, or at end if that comes first.
        const size_t padded = (s.pos + 3) & ~size_t(3);
        s.pos = padded < s.end ? padded : s.end;
        return 0;
    }
    // Two hexadecimal digits a byte, in "0x" tokens.
    if (n > MfBytesLeft(s) / 2)
        return kMfUnableToParse;
    v.reserve(size_t(n));
    // The bytes may be spread over several tokens: for n = 3, "0x0102 0x03" is complete. With n =
    // 0 no token is expected at all.
    while (v.size() < n) {
        if (s.end - s.pos < 2 || s.buffer[s.pos] != '0' || (s.buffer[s.pos + 1] != 'x' && s.buffer[s.pos + 1] != 'X'))
            return kMfUnableToParse;
        s.pos += 2;
        size_t digits = 0;
        // Holds the first digit of a pair until the second arrives, with -1 for none: "4f" gives 4
        // << 4 | 15, which is 79.
        int high = -1;
        while (s.pos < s.end && std::isxdigit(s.buffer[s.pos])) {
            const int c = s.buffer[s.pos++];
            const int d = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
            if (high < 0) {
                high = d;
            } else {
                // Digits beyond n bytes in the last token are consumed but not stored, so pos
                // still ends up behind the whole token.
                if (v.size() < n)
                    v.push_back(uint8_t(high << 4 | d));
                high = -1;
            }
            ++digits;
        }
        if (digits == 0)
            return kMfUnableToParse;
        // Pairs do not continue across tokens, so each token needs an even number of digits.
        if (digits % 2)
            return kMfOddHex;
        MfSkipSpace(s);
    }
    return 0;
}

int32_t MfReadEnum(MfStream& s, const MfEnumTable& table, uint32_t& v)
{
    // In binary the word is passed on as stored and the table is not consulted; callers have to
    // expect values that it does not list.
    if (!MfIsText(s))
        return MfBinaryWord(s, v);
    if (!table.flags)
        return MfTextEnumValue(s, table, v);
    // Flag names are joined by "|": names worth 1 and 4 give 5. v is set only after the last one
    // has been read, so an error halfway leaves it unchanged.
    uint32_t all = 0;
    for (;;) {
        uint32_t one = 0;
        if (int32_t r = MfTextEnumValue(s, table, one))
            return r;
        all |= one;
        if (MfPeek(s) != '|')
            break;
        ++s.pos;
        MfSkipSpace(s);
    }
    v = all;
    return 0;
}

// A position is a 64-bit offset in binary files and a label followed by ">" in text files; form
// records which of the two members counts.
int32_t MfReadPosition(MfStream& s, MfPosition& v)
{
    v.form = s.shared->form;
    if (!MfIsText(s)) {
        uint32_t a = 0, b = 0;
        if (int32_t r = MfBinaryWord(s, a))
            return r;
        if (int32_t r = MfBinaryWord(s, b))
            return r;
        // Little-endian files store the low word first.
        v.offset = s.shared->form == kMfBinaryBig ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
        return 0;
    }
    v.label.clear();
    // White space or a parenthesis also stops the label, so a missing ">" is reported here and
    // does not swallow the fields that follow.
    while (s.pos < s.end && s.buffer[s.pos] != '>' && !std::isspace(s.buffer[s.pos]) && s.buffer[s.pos] != ')' &&
           s.buffer[s.pos] != '(')
        v.label.push_back(char(s.buffer[s.pos++]));
    if (MfPeek(s) != '>')
        return kMfUnableToParse;
    ++s.pos;
    MfSkipSpace(s);
    return 0;
}

// ---- Object reading -----------------------------------------------------------------------------

namespace {

// The pointer belongs to the entry in userTypes and is good only until that list changes. Null
// means that the type was not declared.
const char* MfUserTypeName(const MfStream& s, int32_t code)
{
    for (const auto& [c, name] : s.userTypes)
        if (c == code)
            return name.c_str();
    return nullptr;
}

// The type name of a text object head; 12007 past 1023 characters.
int32_t MfTextTypeName(MfStream& s, std::string& name)
{
    name.clear();
    while (s.pos < s.end && !std::isspace(s.buffer[s.pos]) && s.buffer[s.pos] != '(' && s.buffer[s.pos] != ')') {
        if (name.size() == 1023)
            return kMfIllegalName;
        name.push_back(char(s.buffer[s.pos++]));
    }
    return name.empty() ? kMfUnableToParse : 0;
}

// The head and the fields of one object at the current position (nested: inside the current
// data), up to but not including its end check.
int32_t MfReadHeadAndFields(MfStream& s, bool nested, [[maybe_unused]] int32_t number, std::unique_ptr<MfObject>& out)
{
    const MfObjectType* row = nullptr;
    int32_t foundType = 0;
    std::string name;
    if (!MfIsText(s)) {
        uint32_t type = 0, size = 0;
        if (nested) {
            if (int32_t r = MfBinaryWord(s, type))
                return r;
            if (int32_t r = MfBinaryWord(s, size))
                return r;
            // Checked before end is narrowed: a nested object has to lie within the one around it.
            if (size > s.end - s.pos)
                return kMfContainedTooBig;
            // From here on the field readers see only this object. With pos at 16 after the head
            // and a size of 12, end becomes 28; MfCloseObject brings the old end back.
            s.ends.push_back(s.end);
            s.end = s.pos + size;
        }
        foundType = int32_t(type);
        if (nested) {
            row = MfFindTypeByCode(foundType);
        } else {
            // The head of a top-level object was read by the caller into the first 8 bytes.
            return kMfInvalidParameter;
        }
    } else {
        MfSkipSpace(s);
        // A label before the type name.
        std::string token;
        if (int32_t r = MfTextTypeName(s, token))
            return r;
        // A token ending in ":" is a label, not the type, and is dropped here; MfReadOne takes
        // labels from labelOfNumber. A second label in a row is refused. back() is valid because
        // MfTextTypeName fails on an empty name.
        if (!token.empty() && token.back() == ':') {
            MfSkipSpace(s);
            if (int32_t r = MfTextTypeName(s, token))
                return r;
            if (token.back() == ':')
                return kMfTooManyLabels;
        }
        name = token;
        MfSkipSpace(s);
        if (MfPeek(s) != '(')
            return kMfUnableToParse;
        ++s.pos;
        MfSkipSpace(s);
        // Built-in names take precedence over types declared in the file. If neither matches,
        // foundType stays 0 and the object is read as unknown under its name.
        row = MfFindTypeByName(name);
        if (!row)
            for (const auto& [code, declared] : s.userTypes)
                if (MfSameText(name, declared.c_str()))
                    foundType = code;
    }
    // The row's reader may succeed and leave out empty; MfReadOne treats that as a type
    // declaration.
    if (row)
        return row->read(s, *row, out);
    // An unknown type is not an error: its data is kept in an MfUnknownObject with the type code
    // or name found, so reading can go on behind it.
    std::unique_ptr<MfObject> unknown;
    if (int32_t r = MfUnknownRow().read(s, MfUnknownRow(), unknown))
        return r;
    auto* u = static_cast<MfUnknownObject*>(unknown.get());
    u->foundType = foundType;
    if (MfIsText(s)) {
        u->name = name;
    } else if (const char* declared = MfUserTypeName(s, foundType)) {
        u->name = declared;
    }
    out = std::move(unknown);
    return 0;
}

// The end check of an object that is not a container start: all data read (binary) or ")"
// (text); then the enclosing end comes back or the buffer goes.
int32_t MfCloseObject(MfStream& s)
{
    // Unread fields make this fail, so a reader that stops early shows up here and does not shift
    // the objects after it.
    if (!MfAtObjectEnd(s))
        return MfIsText(s) ? kMfUnableToParse : kMfIncompleteObject;
    if (MfIsText(s)) {
        ++s.pos;
        MfSkipSpace(s);
        // While a nested read is running, the outer object's reader still works on this buffer, so
        // it must not go yet.
        if (s.pos >= s.end && s.nestedReads == 0)
            MfDropBuffer(s);
        return 0;
    }
    // Skips the padding that MfAtObjectEnd tolerated. After a nested object ending at 28 inside
    // one ending at 40, pos is 28 and end is 40 again.
    s.pos = s.end;
    if (!s.ends.empty()) {
        s.end = s.ends.back();
        s.ends.pop_back();
    } else if (s.nestedReads == 0) {
        MfDropBuffer(s);
    }
    return 0;
}

// Loads the next top-level object into the buffer: binary its head and data, text the
// characters of its item. 12000 when there is none.
int32_t MfLoadTopLevel(MfStream& s, int32_t& type, int32_t& number)
{
    // Must be called without a buffer in use, since it overwrites it. Afterwards the file stands
    // behind the loaded object, which is where the next call starts looking.
    MfShared& shared = *s.shared;
    uint64_t position = 0;
    if (int32_t r = MfTell(s, position))
        return r;
    number = 0;
    if (shared.form != kMfText) {
        uint8_t head[8];
        size_t got = 0;
        bool atEnd = false;
        const int32_t r = shared.io.read(shared.io.context, head, 8, &got, &atEnd);
        // Only a file that ends exactly between two objects is finished; one to seven bytes of a
        // head are reported as a partial read.
        if (r == kMfReadEof)
            return kMfNoMoreObjects;
        if (r)
            return r;
        auto word = [&](int at) {
            return shared.form == kMfBinaryBig
                       ? (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) | head[at + 3]
                       : (uint32_t(head[at + 3]) << 24) | (uint32_t(head[at + 2]) << 16) | (uint32_t(head[at + 1]) << 8) | head[at];
        };
        type = int32_t(word(0));
        const uint32_t size = word(4);
        // The size comes from the file: never more than the file still holds.
        if (position + 8 > shared.length || size > shared.length - position - 8)
            return kMfPartialReadEof;
        s.buffer.resize(size);
        if (int32_t rr = MfReadExactly(shared, s.buffer.data(), size))
            return rr;
        s.hasBuffer = true;
        s.pos = 0;
        s.end = size;
        s.ends.clear();
        // Reference numbers are looked up by the offset of the object's head, not of its data.
        if (auto it = shared.numberAtOffset.find(position); it != shared.numberAtOffset.end())
            number = it->second;
        return 0;
    }
    // Text: the first item at or after the position.
    const auto& items = shared.items;
    // Finds the first item at or after position. The last entry only marks where the item before
    // it ends: with positions 0, 40 and 90, position 10 selects the characters 40 to 89, and 41
    // leads to the last entry, so nothing is left.
    size_t lo = 0, hi = items.empty() ? 0 : items.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (items[mid].position < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (items.size() < 2 || lo + 1 >= items.size())
        return kMfNoMoreObjects;
    const uint64_t from = items[lo].position, to = items[lo + 1].position;
    // The position may lie before the item found, so the file has to be moved to its start.
    if (int32_t r = MfSeek(s, from))
        return r;
    s.buffer.resize(size_t(to - from));
    if (int32_t r = MfReadExactly(shared, s.buffer.data(), s.buffer.size()))
        return r;
    s.hasBuffer = true;
    s.pos = 0;
    s.end = s.buffer.size();
    s.ends.clear();
    number = items[lo].number;
    // The type of a text object is known only once MfReadHeadAndFields has read its name.
    type = 0;
    return 0;
}

// One object of this stream (no reference streams): steps of container ends, heads, fields,
// reference information and the end check. keepToc hands tables of contents out too.
int32_t MfReadOne(MfStream& s, std::unique_ptr<MfObject>& out, bool keepToc)
{
    // A second round happens only when a table of contents is skipped.
    for (;;) {
        out.reset();
        // A text container leaves its buffer behind when its opening is read; once used up, it has
        // to go so that the next item is loaded.
        if (s.hasBuffer && MfIsText(s) && s.pos >= s.end)
            MfDropBuffer(s);
        if (s.hasBuffer) {
            // With a buffer still loaded, being at its end means that the innermost open container
            // is finished. The file has no object for this, so an "endc" object is made up to tell
            // the caller.
            if (MfAtObjectEnd(s)) {
                if (s.containerDepth == 0)
                    return kMfTooManyEndContainers;
                --s.containerDepth;
                if (int32_t r = MfCloseObject(s))
                    return r;
                auto end = std::make_unique<MfObject>();
                end->type = MfCode("endc");
                out = std::move(end);
                return 0;
            }
            // What remains of a text item after an object can only be the ")" of containers around
            // it; further objects come as items of their own.
            if (MfIsText(s))
                return kMfUnableToParse;
        }
        int32_t number = 0;
        int32_t result = 0;
        // A buffer left over in binary is the inside of an open container, so the next object is
        // nested and brings its own head.
        if (s.hasBuffer) {
            result = MfReadHeadAndFields(s, true, 0, out);
        } else {
            int32_t type = 0;
            if (int32_t r = MfLoadTopLevel(s, type, number))
                return r;
            if (!MfIsText(s)) {
                // The loaded buffer is the object's data; its head is already known.
                const MfObjectType* row = MfFindTypeByCode(type);
                if (row) {
                    result = row->read(s, *row, out);
                } else {
                    result = MfUnknownRow().read(s, MfUnknownRow(), out);
                    if (result == 0) {
                        auto* u = static_cast<MfUnknownObject*>(out.get());
                        u->foundType = type;
                        if (const char* declared = MfUserTypeName(s, type))
                            u->name = declared;
                    }
                }
            } else {
                result = MfReadHeadAndFields(s, false, number, out);
            }
        }
        if (result)
            return result;
        // Success without an object means that a type declaration was read; the caller gets 0 and
        // a null object.
        const bool declaration = !out;
        const int32_t type = declaration ? MfCode("type") : out->type;
        // A container stays open, with its end still saved in ends when nested, and the objects
        // inside are returned by the following calls. Its end check runs when "endc" is made up
        // above.
        if (type != MfCode("cntr")) {
            if (int32_t r = MfCloseObject(s))
                return r;
        } else {
            ++s.containerDepth;
        }
        // Groups are closed by an object of their own in the file, so they are counted separately
        // from containers.
        if (type == MfCode("bgng")) {
            ++s.groupDepth;
        } else if (type == MfCode("endg")) {
            if (s.groupDepth == 0)
                return kMfTooManyEndGroups;
            --s.groupDepth;
        }
        if (type == MfCode("toc ") && !keepToc)
            continue;
        // 0 means that the tables have no reference number for the object. Objects nested in a
        // loaded buffer keep 0 too, since the number comes from MfLoadTopLevel.
        if (!declaration && number != 0 && type != MfCode("toc ")) {
            auto info = std::make_unique<MfReferenceInfo>();
            info->number = number;
            if (MfIsText(s) && number > 0)
                if (const auto it = s.shared->labelOfNumber.find(number); it != s.shared->labelOfNumber.end())
                    info->label = it->second;
            out->reference = std::move(info);
        }
        return 0;
    }
}

} // namespace

// For field readers whose data contains whole objects. Reads the object including its end check,
// and hands out nothing on failure.
int32_t MfReadNestedObject(MfStream& s, std::unique_ptr<MfObject>& out)
{
    if (s.nestedReads >= kMfMaxNestedReads)
        return kMfUnableToParse;
    // Besides limiting the depth, the count stops MfCloseObject from dropping the buffer, so it
    // has to be raised before the read and lowered again on errors too.
    ++s.nestedReads;
    int32_t r = MfReadHeadAndFields(s, true, 0, out);
    if (r == 0 && out)
        r = MfCloseObject(s);
    --s.nestedReads;
    if (r)
        out.reset();
    return r;
}

// Reads from this stream alone, without going into reference streams, and returns tables of
// contents. Unlike MfReadObject it lets std::bad_alloc through to the caller.
int32_t MfReadRawObject(MfStream& s, std::unique_ptr<MfObject>& out) { return MfReadOne(s, out, true); }

// Returns the next object, taken from the innermost open reference stream. The caller owns *out
// and frees it with MfFreeObject; *out may be null on success, after a type declaration.
int32_t MfReadObject(MfStream* s, MfObject** out)
{
    if (!out)
        return kMfInvalidParameter;
    *out = nullptr;
    if (!s)
        return kMfInvalidParameter;
    try {
        for (;;) {
            MfStream* r = s;
            while (r->child)
                r = r->child;
            std::unique_ptr<MfObject> object;
            int32_t result = MfReadOne(*r, object, false);
            // Any object other than a reference ends a run of references; the count is kept on the
            // stream the caller holds, not on the child.
            if (result == 0 && object && object->type != MfCode("rfrn"))
                s->referencesInARow = 0;
            if (!r->parent) {
                if (result == 0)
                    *out = object.release();
                return result;
            }
            if (result == kMfNoMoreObjects) {
                // The referenced file is done: reading goes on in the parent.
                if (int32_t c = MfCloseReferenceStream(r->parent))
                    return c;
                continue;
            }
            if (result)
                return result;
            // Tracks how deep reading is in groups and containers of the referenced file.
            if (object) {
                const int32_t type = object->type;
                if (type == MfCode("bgng") || type == MfCode("cntr"))
                    ++r->referenceNesting;
                else if (type == MfCode("endg") || type == MfCode("endc"))
                    --r->referenceNesting;
            }
            // At 1 or below the referenced object is complete. From a count of 1, a single object
            // leaves it at 1 and the child closes at once, while a "bgng" raises it to 2 and keeps
            // the child open until its "endg".
            if (r->referenceNesting <= 1)
                if (int32_t c = MfCloseReferenceStream(r->parent))
                    return c;
            *out = object.release();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        // Exceptions stop here and become a result code; an object already read is freed by its
        // unique_ptr.
        return kMfOutOfMemory;
    }
}

int32_t MfFreeObject(MfObject* o)
{
    delete o;
    return 0;
}

// ---- Opening and closing ------------------------------------------------------------------------

int32_t MfOpenStream(const MfIo& io, MfStream** out)
{
    // release is the one optional callback. When the arguments are refused the context stays with
    // the caller; on later failures it is released here, and on success the stream holds it until
    // MfClose.
    if (!out || !io.open || !io.read || !io.tell || !io.seek || !io.length || !io.close)
        return kMfInvalidParameter;
    *out = nullptr;
    auto release = [&io] {
        if (io.release)
            io.release(io.context);
    };
    MfStream* s = new (std::nothrow) MfStream;
    if (!s) {
        release();
        return kMfOutOfMemory;
    }
    try {
        s->shared = std::make_shared<MfShared>();
    } catch (const std::bad_alloc&) {
        delete s;
        release();
        return kMfOutOfMemory;
    }
    MfShared& shared = *s->shared;
    shared.io = io;
    // Undoes what has been done so far. shared is a reference into s, so s has to be deleted last.
    auto fail = [&](int32_t code) {
        if (shared.open)
            shared.io.close(shared.io.context);
        shared.open = false;
        release();
        shared.io.release = nullptr;
        delete s;
        return code;
    };
    if (int32_t r = io.open(io.context))
        return fail(r);
    shared.open = true;
    char magic[4];
    if (int32_t r = MfReadExactly(shared, magic, 4))
        return fail(r);
    // The first object's type code is "3DMF"; a little-endian file stores it low byte first, as
    // "FMD3". Anything else is taken as text.
    shared.form = std::memcmp(magic, "FMD3", 4) == 0 ? kMfBinaryLittle : std::memcmp(magic, "3DMF", 4) == 0 ? kMfBinaryBig : kMfText;
    // Reading starts again at offset 0.
    shared.io.close(shared.io.context);
    // Has to be cleared before opening again: if that fails, fail must not close the file a second
    // time.
    shared.open = false;
    if (int32_t r = io.open(io.context))
        return fail(r);
    shared.open = true;
    // Needed before objects are loaded, as MfLoadTopLevel checks sizes against it.
    if (int32_t r = io.length(io.context, &shared.length))
        return fail(r);
    try {
        if (int32_t r = shared.form == kMfText ? MfBuildTextTables(*s) : MfBuildBinaryTables(*s))
            return fail(r);
    } catch (const std::bad_alloc&) {
        return fail(kMfOutOfMemory);
    }
    // Building the tables uses the same stream, so buffer, depths and declared types go back to
    // their starting state before the caller reads.
    MfDropBuffer(*s);
    s->containerDepth = s->groupDepth = 0;
    s->userTypes.clear();
    *out = s;
    return 0;
}

int32_t MfOpenFile(const char* path, MfStream** out)
{
    if (!path || !out)
        return kMfInvalidParameter;
    auto* context = new (std::nothrow) MfFileContext;
    if (!context)
        return kMfOutOfMemory;
    context->path = path;
    MfIo io;
    io.context = context;
    io.open = MfFileOpen;
    io.read = MfFileRead;
    io.tell = MfFileTell;
    io.seek = MfFileSeek;
    io.length = MfFileLength;
    io.close = MfFileClose;
    io.release = MfFileRelease;
    struct stat info {};
    const bool known = ::stat(path, &info) == 0;
    // The context now belongs to MfOpenStream, which releases it if opening fails, so it must not
    // be deleted here.
    const int32_t r = MfOpenStream(io, out);
    if (r == 0) {
        (*out)->shared->path = path;
        if (known) {
            (*out)->shared->device = uint64_t(info.st_dev);
            (*out)->shared->inode = uint64_t(info.st_ino);
        }
    }
    return r;
}

// Frees the stream whatever the result, so s is gone even after an error. The first error is the
// one returned, and the cleanup continues past it.
int32_t MfClose(MfStream* s)
{
    if (!s)
        return kMfInvalidParameter;
    int32_t result = 0;
    s->userTypes.clear();
    s->groupDepth = 0;
    // The child goes first, while the stream it hangs on is still whole.
    if (s->child)
        if (int32_t r = MfCloseReferenceStream(s); r && !result)
            result = r;
    // A buffer still loaded means that the caller stopped inside a container or an object that was
    // not read to its end.
    if (s->hasBuffer && !result)
        result = kMfNotEnoughEndGroups;
    MfDropBuffer(*s);
    // Streams can share one MfShared; only the one marked as owner closes the file and releases
    // the context.
    if (s->ownsFile && s->shared) {
        MfShared& shared = *s->shared;
        if (shared.open) {
            if (int32_t r = shared.io.close(shared.io.context); r && !result)
                result = r;
            shared.open = false;
        }
        if (shared.io.release) {
            shared.io.release(shared.io.context);
            shared.io.release = nullptr;
        }
    }
    delete s;
    return result;
}

int32_t MfStreamForm(const MfStream* s) { return s ? s->shared->form : -1; }

// Gives the file position, which is behind the object in the buffer and not at the place reached
// inside it.
int32_t MfStreamPosition(MfStream* s, uint64_t* position)
{
    if (!s || !position)
        return kMfInvalidParameter;
    return MfTell(*s, *position);
}

uint64_t MfStreamLength(const MfStream* s) { return s ? s->shared->length : 0; }
