/*
 * Turns FBX text into the binary form in one forward pass, appending to a single output vector.
 * Next cuts the text into tokens; Node turns a key and what follows into a record, calling itself
 * for children, while Number, Array and Content write the values. Sizes and end offsets are
 * unknown when a record starts, so zeros are put there and patched later. The first error is kept
 * with its line number and stops the pass, leaving the output empty. A file is memory-mapped, and
 * pages already read are given back along the way.
 */
#include "platform/scenekit/FbxTextToBinary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace scenekit {

namespace {

// Deeper nesting than any file needs is refused: the binary reader descends one call per level.
constexpr int kFbxTextMaxDepth = 128;
// Converted text is given back in steps of this size.
constexpr size_t kFbxTextReleaseStep = size_t(32) << 20;

// Key is a word with ':' right behind it, Word any other bare text, numbers included. End stands
// for the end of the text and also for an error in it; error_ tells which it was.
enum class EFbxTextToken { End, Key, String, Word, Comma, Open, Close };

template <size_t N>
bool FbxTextIsOneOf(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(names, names + N, name) != names + N;
}

// The binary kind of an array by its node's name: indices as 32-bit integers, key times as 64-bit,
// key values as floats, visibility flags as bytes, every other array as doubles.
char FbxTextArrayKind(std::string_view node)
{
    // The match is exact and case-sensitive. A name in neither list falls through to doubles,
    // which hold every 32-bit integer exactly.
    static constexpr std::string_view kInts[] = {
        "PolygonVertexIndex", "Edges", "Materials", "NormalsIndex", "NormalsWIndex", "BinormalsIndex",
        "BinormalsWIndex", "TangentsIndex", "TangentsWIndex", "UVIndex", "ColorIndex", "Indexes",
        "PointsIndex", "KeyAttrFlags", "KeyAttrRefCount", "Smoothing", "TextureId", "PolygonGroup"};
    static constexpr std::string_view kFloats[] = {"KeyValueFloat", "KeyAttrDataFloat"};
    if (node == "KeyTime")
        return 'l';
    if (node == "Visibility")
        return 'b';
    return FbxTextIsOneOf(node, kInts) ? 'i' : FbxTextIsOneOf(node, kFloats) ? 'f' : 'd';
}

// The kind of a number of a "P" line by the property's type name.
char FbxTextPropertyKind(std::string_view type)
{
    // An unlisted or empty type gives 'D', so a 5 of type "double" is written as a floating-point
    // 5.
    static constexpr std::string_view kInts[] = {"bool", "Bool", "int", "Int", "enum", "Enum", "Integer"};
    static constexpr std::string_view kLongs[] = {"ULongLong", "KTime"};
    return FbxTextIsOneOf(type, kLongs) ? 'L' : FbxTextIsOneOf(type, kInts) ? 'I' : 'D';
}

// Nodes whose numbers are read as floating point even when the text writes them as integers.
bool FbxTextIsRealNode(std::string_view node)
{
    static constexpr std::string_view kReals[] = {"ModelUVTranslation", "ModelUVScaling", "DeformPercent", "Alphas",
                                                  "Link_DeformAcuracy"};
    return FbxTextIsOneOf(node, kReals);
}

int FbxTextBase64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Good for one conversion, as Convert starts from at_ and does not reset it. The text and the
// output vector are borrowed and must stay valid until Convert returns.
class CFbxTextConverter {
public:
    using ReleaseFunction = void (*)(void* context, const char* upTo);

    CFbxTextConverter(const char* text, size_t size, std::vector<char>& out)
        : begin_(text), at_(text), end_(text + size), out_(out)
    {
    }

    // To be called before Convert. Progress is measured from released_, which therefore starts at
    // the beginning of the text.
    void SetRelease(ReleaseFunction release, void* context)
    {
        release_ = release;
        releaseContext_ = context;
        released_ = begin_;
    }

    bool Convert(std::string* error)
    {
        // Record offsets count from the start of the vector, so it must begin empty.
        out_.clear();
        // Numbers take fewer bytes than their text: half the text is room enough for most files.
        out_.reserve(size_t(end_ - begin_) / 2 + 4096);
        static constexpr char kMagic[] = "Kaydara FBX Binary  ";
        out_.insert(out_.end(), kMagic, kMagic + sizeof kMagic); // with its NUL
        out_.push_back(0x1a);
        out_.push_back(0x00);
        Put32(kFbxBinaryVersion);
        bool ok = true;
        while (ok) {
            const EFbxTextToken token = Next();
            if (token == EFbxTextToken::End)
                break;
            if (token != EFbxTextToken::Key)
                ok = Fail(token == EFbxTextToken::Close ? "a closing brace without its opening one"
                                                        : "a value outside any node");
            else
                ok = Node(std::string_view(), 0);
        }
        // Next reports a broken token as End, which leaves the loop just as the real end does;
        // error_ tells the two apart.
        if (!error_.empty())
            ok = false;
        // The footer adds at most 188 bytes (13 + 16 + 4 + 15 + 4 + 120 + 16), well within the 512
        // kept free here.
        if (ok && out_.size() > std::numeric_limits<uint32_t>::max() - 512)
            ok = Fail("the binary form would exceed 4 GB");
        if (!ok) {
            if (error)
                *error = error_;
            out_.clear();
            out_.shrink_to_fit();
            return false;
        }
        Footer();
        return true;
    }

private:
    // ---- text ----

    // The next token; a key's, a string's or a word's text is in text_.
    EFbxTextToken Next()
    {
        for (;;) {
            while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\r' || *at_ == '\n')) {
                if (*at_ == '\n')
                    ++line_;
                ++at_;
            }
            if (at_ < end_ && *at_ == ';') {
                while (at_ < end_ && *at_ != '\n')
                    ++at_;
                continue;
            }
            break;
        }
        // This runs before the new token is read, so a text_ view from an earlier token may point
        // into the part given back. What is needed for longer has to be copied, as Node does with
        // its name.
        if (release_ && size_t(at_ - released_) >= kFbxTextReleaseStep) {
            release_(releaseContext_, at_);
            released_ = at_;
        }
        if (at_ >= end_)
            return EFbxTextToken::End;
        const char c = *at_;
        if (c == ',' || c == '{' || c == '}') {
            ++at_;
            return c == ',' ? EFbxTextToken::Comma : c == '{' ? EFbxTextToken::Open : EFbxTextToken::Close;
        }
        if (c == '"') {
            const char* start = ++at_;
            // There is no escape for a quote: the next one ends the text. The text may run over
            // several lines, hence the count of line breaks below.
            const void* close = std::memchr(at_, '"', size_t(end_ - at_));
            if (!close) {
                at_ = end_;
                text_ = std::string_view();
                return Fail("a text without its closing quote"), EFbxTextToken::End;
            }
            at_ = static_cast<const char*>(close);
            text_ = std::string_view(start, size_t(at_ - start));
            line_ += int(std::count(text_.begin(), text_.end(), '\n'));
            ++at_;
            return EFbxTextToken::String;
        }
        const char* start = at_;
        // '*' is no separator, so the count of an array, such as "*12", comes out as one word.
        while (at_ < end_) {
            const char d = *at_;
            if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == ',' || d == '{' || d == '}' || d == ';' ||
                d == '"' || d == ':')
                break;
            ++at_;
        }
        text_ = std::string_view(start, size_t(at_ - start));
        if (text_.empty()) // a lone ':'
            return Fail("a key without a name"), EFbxTextToken::End;
        if (at_ < end_ && *at_ == ':') {
            ++at_;
            return EFbxTextToken::Key;
        }
        return EFbxTextToken::Word;
    }

    // Looks at the next token without taking it (the position and line are put back).
    EFbxTextToken Peek()
    {
        const char* at = at_;
        const int line = line_;
        const EFbxTextToken token = Next();
        // After an error the position is not put back. The token is then End, so the caller has to
        // look at error_ before trusting it. text_ keeps the peeked token's text in either case.
        if (error_.empty()) {
            at_ = at;
            line_ = line;
        }
        return token;
    }

    bool Fail(const char* what)
    {
        // Only the first message is kept, since later ones merely follow from it. The result is
        // always false, so callers can return it directly.
        if (error_.empty())
            error_ = std::string(what) + " (line " + std::to_string(line_) + ")";
        return false;
    }

    // ---- binary ----

    void Put32(uint32_t v)
    {
        // Lowest byte first, whatever the machine's own order: 300 (0x12c) becomes 2c 01 00 00.
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out_.insert(out_.end(), b, b + 4);
    }
    void Put64(uint64_t v)
    {
        Put32(uint32_t(v));
        Put32(uint32_t(v >> 32));
    }
    void Patch32(size_t at, uint32_t v)
    {
        // The place is an index, since a pointer into the vector would go stale when it grows. The
        // four bytes must have been written before.
        out_[at] = char(v);
        out_[at + 1] = char(v >> 8);
        out_[at + 2] = char(v >> 16);
        out_[at + 3] = char(v >> 24);
    }
    template <class T>
    void PutRaw(T v)
    {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        out_.insert(out_.end(), b, b + sizeof(T));
    }

    // The footer after the last record: the null record, a footer code, padding to 16 bytes, the
    // version, and the closing magic.
    void Footer()
    {
        // A null record is a record header of zeros: three 32-bit fields and a name length byte,
        // 13 bytes.
        out_.insert(out_.end(), 13, '\0');
        static constexpr unsigned char kFooterCode[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                          0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
        static constexpr unsigned char kClosing[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                       0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
        out_.insert(out_.end(), kFooterCode, kFooterCode + 16);
        out_.insert(out_.end(), 4, '\0');
        // Gives 0 to 15 bytes: a size of 100 leaves 4 over, so 12 are added; a multiple of 16 adds
        // none.
        out_.insert(out_.end(), (16 - out_.size() % 16) % 16, '\0');
        Put32(kFbxBinaryVersion);
        out_.insert(out_.end(), 120, '\0');
        out_.insert(out_.end(), kClosing, kClosing + 16);
    }

    // ---- numbers ----

    static bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

    // The whole text as an integer or a double (a leading '+' allowed).
    template <class T>
    static bool ParseAll(std::string_view text, T& value)
    {
        const char* first = text.data();
        const char* last = first + text.size();
        // from_chars takes no leading '+', so it is stepped over. Leftover characters or a value
        // out of range count as failure: "12abc" and "1e999" are both refused.
        if (first < last && *first == '+')
            ++first;
        const auto [end, ec] = std::from_chars(first, last, value);
        return ec == std::errc() && end == last;
    }
    static bool ParseInteger(std::string_view text, int64_t& value) { return ParseAll(text, value); }
    static bool ParseDouble(std::string_view text, double& value) { return ParseAll(text, value); }

    static bool LooksIntegral(std::string_view text)
    {
        return text.find_first_of(".eEnNiI") == std::string_view::npos;
    }

    // Writes a scalar number as the kind asks ('I', 'L' or 'D'; 0 for the text's own form).
    bool Number(std::string_view text, char kind)
    {
        int64_t integer = 0;
        // Without a given kind the value picks its own: 5 gives 'I', 3000000000 gives 'L', and 5.0
        // or an integer beyond 64 bits gives 'D'.
        if (kind == 0) {
            if (!LooksIntegral(text) || !ParseInteger(text, integer))
                kind = 'D';
            else
                kind = integer >= std::numeric_limits<int32_t>::min() && integer <= std::numeric_limits<int32_t>::max()
                           ? 'I'
                           : 'L';
        }
        if (kind == 'D') {
            double value = 0;
            if (!ParseDouble(text, value))
                return Fail("a value that is not a number");
            out_.push_back('D');
            PutRaw(value);
            return true;
        }
        // An integer kind also accepts a number in floating-point form, cut toward zero: "1e3"
        // gives 1000 and "2.7" gives 2. The bound lies just under 2^63 (about 9.223e18), from
        // where on the cast to int64_t would be undefined.
        if (!ParseInteger(text, integer)) {
            double value = 0;
            if (!ParseDouble(text, value) || !std::isfinite(value) || std::fabs(value) > 9.2e18)
                return Fail("a value that is not an integer");
            integer = int64_t(value);
        }
        if (kind == 'I') {
            if (integer < std::numeric_limits<int32_t>::min() || integer > std::numeric_limits<int32_t>::max())
                return Fail("an integer too large for its kind");
            out_.push_back('I');
            Put32(uint32_t(int32_t(integer)));
        } else {
            out_.push_back('L');
            Put64(uint64_t(integer));
        }
        return true;
    }

    // ---- nodes ----

    // "*N { a: v, v, ... }" after its "*N" word, written as one array property of the kind.
    bool Array(char kind)
    {
        uint64_t count = 0;
        {
            const std::string_view digits = text_.substr(1);
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
            if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
                return Fail("an array count that is not a number");
        }
        const size_t stride = kind == 'd' || kind == 'l' ? 8 : kind == 'b' ? 1 : 4;
        // Keeps count * stride within the 32-bit length field: 8-byte values may number up to
        // 536870911.
        if (count > std::numeric_limits<uint32_t>::max() / stride)
            return Fail("an array count too large");
        if (Next() != EFbxTextToken::Open)
            return Fail("an array without its values");
        // The braces may be empty, without an "a:". That passes only for a count of 0, through the
        // comparison at the end.
        EFbxTextToken token = Next();
        if (token == EFbxTextToken::Key && text_ == "a")
            token = Next();
        else if (token != EFbxTextToken::Close)
            return Fail("an array without its values");
        out_.push_back(kind);
        // The header is written from the declared count before any value is seen and is not
        // patched afterwards, so a surplus and a shortfall both have to be errors.
        Put32(uint32_t(count));
        Put32(0); // not compressed
        Put32(uint32_t(count * stride));
        uint64_t written = 0;
        for (;; token = Next()) {
            if (token == EFbxTextToken::Comma)
                continue;
            if (token == EFbxTextToken::Close)
                break;
            if (token != EFbxTextToken::Word)
                return Fail(token == EFbxTextToken::End ? "an array cut short" : "an array value that is not a number");
            if (++written > count)
                return Fail("an array with more values than its count");
            if (kind == 'd' || kind == 'f') {
                double value = 0;
                if (!ParseDouble(text_, value))
                    return Fail("an array value that is not a number");
                if (kind == 'd')
                    PutRaw(value);
                else
                    PutRaw(float(value));
            } else {
                int64_t value = 0;
                if (!ParseInteger(text_, value))
                    return Fail("an array value that is not an integer");
                if (kind == 'l')
                    PutRaw(value);
                else if (kind == 'b')
                    out_.push_back(char(value != 0));
                else if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                    return Fail("an array value too large for its kind");
                else
                    PutRaw(int32_t(value));
            }
        }
        if (written != count)
            return Fail("an array with fewer values than its count");
        return true;
    }

    // Appends the base64 text's bytes to the raw property begun at rawAt.
    bool Content(std::string_view text)
    {
        // Each call starts with no bits held, so a quoted piece must be made of whole groups; bits
        // left at its end are dropped. For "TWFu" the count of held bits reaches 6, 12, 10 and 8,
        // and the last three each release a byte: 0x4d, 0x61, 0x6e.
        uint32_t bits = 0;
        int held = 0;
        for (const char c : text) {
            if (c == '=')
                break;
            const int v = FbxTextBase64Value(static_cast<unsigned char>(c));
            if (v < 0) {
                if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
                    continue;
                return Fail("embedded content that is not base64");
            }
            bits = (bits << 6) | uint32_t(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out_.push_back(char(bits >> held));
            }
        }
        return true;
    }

    // A node after its key (in text_): its properties, then its children when a brace follows.
    bool Node(std::string_view parent, int depth)
    {
        // Top-level nodes have depth 0, so 129 levels pass. The limit also bounds the recursion of
        // this function.
        if (depth > kFbxTextMaxDepth)
            return Fail("nodes nested too deeply");
        const std::string_view name = text_;
        if (name.size() > 255)
            return Fail("a node name longer than 255 characters");
        // The three fields sit at record, record + 4 and record + 8, where the patches below find
        // them. The name's length takes one byte, hence the limit of 255.
        const size_t record = out_.size();
        Put32(0); // end offset
        Put32(0); // property count
        Put32(0); // property list length
        out_.push_back(char(name.size()));
        out_.insert(out_.end(), name.begin(), name.end());
        // The name stays readable while the node is converted: the text is given back only behind.
        const std::string nodeName(name);
        const bool isProperty = nodeName == "P";
        // Numbers in these nodes are written as 64-bit whatever their size; picked by value, an id
        // of 0 would become 'I'.
        const bool ids = nodeName == "C" || parent == "Connections" || nodeName == "Node" || nodeName == "RootNode";
        const bool isContent = nodeName == "Content";
        const bool reals = FbxTextIsRealNode(nodeName);
        const size_t properties = out_.size();
        uint32_t count = 0;
        std::string propertyType;
        // 0 means no raw property yet. It cannot be a real position, because the file header is
        // already in the output.
        size_t rawAt = 0;
        bool children = false;
        for (;;) {
            // Only looked at: a key here starts the next node and a closing brace ends the parent,
            // so both must be left for the caller to take.
            const EFbxTextToken token = Peek();
            if (!error_.empty())
                return false;
            if (token == EFbxTextToken::Comma) {
                Next();
                continue;
            }
            if (token == EFbxTextToken::Open) {
                Next();
                children = true;
                break;
            }
            if (token != EFbxTextToken::String && token != EFbxTextToken::Word)
                break;
            Next();
            if (token == EFbxTextToken::String) {
                // All quoted pieces of the node go into one raw property, counted once. An empty
                // text gives a raw property of length 0.
                if (isContent) {
                    if (rawAt == 0) {
                        rawAt = out_.size();
                        out_.push_back('R');
                        Put32(0);
                        ++count;
                    }
                    if (!Content(text_))
                        return false;
                    continue;
                }
                // The second value of a "P" line is its type and decides how the numbers after it
                // are written: with "int" there, a later 5 becomes 'I'.
                if (isProperty && count == 1)
                    propertyType = std::string(text_);
                out_.push_back('S');
                Put32(uint32_t(text_.size()));
                out_.insert(out_.end(), text_.begin(), text_.end());
            } else if (text_[0] == '*') {
                if (!Array(FbxTextArrayKind(nodeName)))
                    return false;
            } else if (IsNumberStart(text_[0])) {
                // Directly inside "Objects" just the first value of a node is forced to 64-bit;
                // later numbers go by the rules below. DeformPercent, a real node, writes 100 as a
                // double.
                char kind = 0;
                if (isProperty)
                    kind = FbxTextPropertyKind(propertyType);
                else if (ids || (count == 0 && parent == "Objects"))
                    kind = 'L';
                else if (reals)
                    kind = 'D';
                if (!Number(text_, kind))
                    return false;
            } else if (text_.size() == 1) {
                // A flag such as "Y" or "T".
                out_.push_back('C');
                out_.push_back(text_[0]);
            } else {
                out_.push_back('S');
                Put32(uint32_t(text_.size()));
                out_.insert(out_.end(), text_.begin(), text_.end());
            }
            ++count;
        }
        // The raw length leaves out the type byte and the 4-byte length field itself, hence the 5.
        if (rawAt != 0)
            Patch32(rawAt + 1, uint32_t(out_.size() - rawAt - 5));
        // A node "Count" starting at byte 27 with the value 5 has its properties at 27 + 13 + 5 =
        // 45. The list is 5 bytes long ('I' and 32 bits), and the end offset becomes 50.
        Patch32(record + 4, count);
        Patch32(record + 8, uint32_t(out_.size() - properties));
        if (children) {
            for (;;) {
                const EFbxTextToken token = Next();
                if (token == EFbxTextToken::Close)
                    break;
                // End may also come from an error inside Next; Fail then keeps that earlier
                // message.
                if (token == EFbxTextToken::End)
                    return Fail(error_.empty() ? "a node without its closing brace" : "");
                if (token != EFbxTextToken::Key)
                    return Fail("a value outside any node");
                if (!Node(nodeName, depth + 1))
                    return false;
            }
            // The null record closes the list of children, and is written for empty braces too.
            out_.insert(out_.end(), 13, '\0');
        }
        // In a larger output the 32-bit sizes patched above could have wrapped, so such a node is
        // refused here.
        if (out_.size() > std::numeric_limits<uint32_t>::max() - 512)
            return Fail("the binary form would exceed 4 GB");
        Patch32(record, uint32_t(out_.size()));
        return true;
    }

    const char* begin_;
    const char* at_;
    const char* end_;
    std::vector<char>& out_;
    std::string_view text_;
    std::string error_;
    int line_ = 1;
    ReleaseFunction release_ = nullptr;
    void* releaseContext_ = nullptr;
    const char* released_ = nullptr;
};

struct SFbxTextMapping {
    const char* base;
};

void FbxTextReleaseMapped(void* context, const char* upTo)
{
    auto* mapping = static_cast<SFbxTextMapping*>(context);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded down to whole pages, so the page still being read stays: with 4096-byte pages, 10000
    // bytes read release 8192. The range starts at the base each time. Should released text be
    // touched again, the system reads it back from the file.
    const size_t bytes = size_t(upTo - mapping->base) / page * page;
    if (bytes > 0)
        madvise(const_cast<char*>(mapping->base), bytes, MADV_DONTNEED);
}

} // namespace

// Works on text already in memory, which needs no closing NUL, as reading is bounded by size. No
// release function is set.
bool FbxTextToBinary(const char* text, size_t size, std::vector<char>& out, std::string* error)
{
    CFbxTextConverter converter(text, size, out);
    return converter.Convert(error);
}

bool FbxTextFileToBinary(const std::string& path, std::vector<char>& out, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = "the file cannot be opened";
        return false;
    }
    struct stat st {};
    // Opening a directory for reading can succeed too, so the kind is checked; the size is
    // meaningful for mapping only with a regular file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (error)
            *error = "the file cannot be read";
        return false;
    }
    const size_t size = size_t(st.st_size);
    // mmap refuses a length of 0. An empty file still converts, to a header and footer without
    // nodes.
    if (size == 0) {
        close(fd);
        return FbxTextToBinary("", 0, out, error);
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed, so no later path has to close it.
    close(fd);
    if (mapped == MAP_FAILED) {
        if (error)
            *error = "the file cannot be read";
        return false;
    }
    madvise(mapped, size, MADV_SEQUENTIAL);
    // Handed to the converter by address, so it must live until Convert returns.
    SFbxTextMapping mapping{static_cast<const char*>(mapped)};
    CFbxTextConverter converter(mapping.base, size, out);
    converter.SetRelease(&FbxTextReleaseMapped, &mapping);
    const bool ok = converter.Convert(error);
    // Nothing handed back points into the mapping: the output and the error text are copies.
    munmap(mapped, size);
    return ok;
}

} // namespace scenekit
