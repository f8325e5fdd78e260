/*
 * Turns the text of a VRML file into tokens, one per call of Next(), over a sliding buffer that
 * Fill() tops up from the file. Next() measures how far each pattern would reach from the current
 * position, takes the longest and leaves the token's value in text_, integer_ or float_, where a
 * later token overwrites it. A DEF, a USE and four of the field keywords set nameMode_, which
 * changes how the following characters are split until a name is read. Unknown nodes and field
 * declarations are passed over whole and reported as one token. The end of input, a failed
 * allocation, a stop asked for by the progress hook and an unknown character all set ended_, after
 * which Next() returns only the default token.
 */
#include "plugins/vrmlloader/VrmlScanner.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// The index of an entry is the kind number put into the NodeStart token, in a uint8_t, so the
// order here must agree with EVrmlKind and the count must stay within 256.
const char* const kVrmlNodeKeywords[kVrmlNodeKinds] = {
    "Separator", "Group", "Coordinate3", "IndexedFaceSet", "MatrixTransform", "Rotation", "Scale",
    "Translation", "Transform", "Material", "Boundary", "Portal", "Cell", "Cube", "Cylinder", "VisibilityTree",
    "Cone", "Sphere", "DirectionalLight", "PointLight", "SpotLight", "MaterialBinding", "NormalBinding",
    "Normal", "Texture2", "Texture2Transform", "TextureCoordinate2", "WWWAnchor", "ShapeHints",
    "TransformSeparator", "Switch", "LOD", "Info"};

// Next() compares the index found here with constants such as kFieldFields and kFieldCellA, so
// entries and constants must be moved together. An entry short of kVrmlFieldCount would be a null
// pointer, which the strlen of the keyword search cannot take.
const char* const kVrmlFieldKeywords[kVrmlFieldCount] = {
    "point", "coordIndex", "matrix", "rotation", "scaleFactor", "translation", "scaleOrientation", "center",
    "ambientColor", "diffuseColor", "specularColor", "emissiveColor", "shininess", "transparency", "cellA",
    "cellB", "through", "canSeeCell", "width", "height", "depth", "parts", "radius", "bottomRadius", "on",
    "intensity", "color", "direction", "location", "dropOffRate", "cutOffAngle", "materialIndex",
    "normalIndex", "textureCoordIndex", "value", "vertexOrdering", "shapeType", "faceType", "creaseAngle",
    "vector", "filename", "wrapS", "wrapT", "image", "renderCulling", "name", "description", "map",
    "whichChild", "range", "string", "fields"};

// Some entries begin with another one, as PER_PART_INDEXED does with PER_PART. The search keeps
// the longest match, so their relative order does not matter for that.
const char* const kVrmlValueKeywords[kVrmlValueCount] = {
    "SIDES", "TOP", "BOTTOM", "ALL", "FALSE", "TRUE", "DEFAULT", "OVERALL", "PER_PART", "PER_PART_INDEXED",
    "PER_FACE", "PER_FACE_INDEXED", "PER_VERTEX", "PER_VERTEX_INDEXED", "CLOCKWISE", "COUNTERCLOCKWISE",
    "UNKNOWN_ORDERING", "SOLID", "UNKNOWN_SHAPE_TYPE", "CONVEX", "UNKNOWN_FACE_TYPE", "REPEAT", "CLAMP", "ON",
    "OFF", "AUTO", "NONE", "POINT"};

constexpr size_t kScannerBufferSize = 16384;
constexpr size_t kScannerReadSize = 8192;

// These tests take the int that Peek gives, so the -1 of the end of input matches no range and
// ends every loop built on them.
bool ScannerDigit(int c) { return c >= '0' && c <= '9'; }
bool ScannerLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ScannerIdChar(int c) { return ScannerLetter(c) || ScannerDigit(c); }
bool ScannerHexDigit(int c) { return ScannerDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool ScannerBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character that may begin a name: printable but not blank, digit, quote, apostrophe, ";",
// backslash or brace, or any byte from 128 on.
bool ScannerNameStart(int c)
{
    if (c >= 128 && c <= 255)
        return true;
    // The end marker -1 and the zero byte are turned away here. The zero byte must not reach
    // strchr, which would find it as the terminator of its list.
    if (c <= ' ' || c > '~' || ScannerDigit(c))
        return false;
    return std::strchr("\"';\\{}", c) == nullptr;
}
// Digits may continue a name but not begin it, and "+" may begin one but not continue it: "a+b"
// gives the name "a" and stops before the "+".
bool ScannerNameChar(int c) { return c != '+' && (ScannerNameStart(c) || ScannerDigit(c)); }

// The longest keyword of the list that the identifier text starts with: its number, or -1.
int ScannerLongestKeyword(const char* const* list, int count, std::string_view id, size_t& length)
{
    int best = -1;
    length = 0;
    for (int k = 0; k < count; ++k) {
        const size_t n = std::strlen(list[k]);
        // The size test comes before memcmp so that no byte past the identifier is compared.
        // "PER_PARTS" matches PER_PART with length 8, and the "S" is left for the next token.
        if (n > length && n <= id.size() && std::memcmp(list[k], id.data(), n) == 0)
            best = k, length = n;
    }
    return best;
}

int ScannerExactKeyword(const char* const* list, int count, std::string_view id)
{
    // The whole identifier must match, so "Cubes {" is not taken for a Cube but goes the way of an
    // unknown node.
    for (int k = 0; k < count; ++k)
        if (id == list[k])
            return k;
    return -1;
}

} // namespace

const char* VrmlFieldKeyword(int field) { return field >= 0 && field < kVrmlFieldCount ? kVrmlFieldKeywords[field] : ""; }
const char* VrmlValueKeyword(int value) { return value >= 0 && value < kVrmlValueCount ? kVrmlValueKeywords[value] : ""; }
// A number outside the table gives "USE", so a node that has no keyword of its own still gets a
// printable name.
const char* VrmlNodeKeyword(int kind) { return kind >= 0 && kind < kVrmlNodeKinds ? kVrmlNodeKeywords[kind] : "USE"; }

CVrmlScanner::CVrmlScanner(FILE* file, ProgressHook hook, void* context)
    : file_(file), hook_(hook), context_(context)
{
    try {
        buffer_.resize(kScannerBufferSize);
    } catch (const std::bad_alloc&) {
        // With ended_ set from the start, Next() returns before it touches the empty buffer.
        outOfMemory_ = ended_ = true;
    }
}

// Gives the byte i places after pos_, or -1 when the input ends before it. It may move or
// reallocate the buffer, so a pointer or view into it must be taken again after any Peek that can
// get here.
int CVrmlScanner::Fill(size_t i)
{
    // A loop, since one read may bring fewer bytes than are needed to reach pos_ + i.
    while (pos_ + i >= end_) {
        if (eof_ || ended_ || !file_)
            return -1;
        // Drops the bytes already consumed. With pos_ 16000 and end_ 16384, the last 384 bytes
        // move to the front, base_ grows by 16000 and pos_ becomes 0, so base_ + pos_ still names
        // the same place in the file.
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            base_ += int64_t(pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        if (end_ == buffer_.size()) {
            // One token longer than the buffer: the buffer doubles.
            try {
                buffer_.resize(buffer_.size() * 2);
            } catch (const std::bad_alloc&) {
                outOfMemory_ = ended_ = true;
                return -1;
            }
        }
        const size_t room = std::min(kScannerReadSize, buffer_.size() - end_);
        const size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
        if (got == 0)
            eof_ = true; // a read error counts as the end of the file
        end_ += got;
    }
    // The cast keeps bytes from 128 on positive, so none of them can be mistaken for the -1 of the
    // end.
    return static_cast<unsigned char>(buffer_[pos_ + i]);
}

// The hook asks for a stop by returning true. That sticks in ended_, and the caller must then
// return the default token at once.
bool CVrmlScanner::Progress()
{
    if (hook_ && hook_(context_, Position()))
        ended_ = true;
    return !ended_;
}

SVrmlToken CVrmlScanner::Stop()
{
    ended_ = true;
    return {};
}

// Length of blanks and line ends from `from` followed by "{", counting the brace; 0 without it.
size_t CVrmlScanner::BlanksThenBrace(size_t from)
{
    // Only looks ahead and leaves pos_ alone. For "Cube  {" with from 4 the brace stands at 6 and
    // the result is 7, the length of the whole node start.
    size_t i = from;
    while (ScannerBlank(Peek(i)))
        ++i;
    return Peek(i) == '{' ? i + 1 : 0;
}

// Expects the opening quote to be consumed already. Characters are consumed one by one, so a long
// text does not make the buffer grow.
SVrmlToken CVrmlScanner::ReadString()
{
    try {
        text_.clear();
        int previous = 0;
        for (;;) {
            const int c = Peek(0);
            if (c < 0)
                return Stop(); // the end of the file inside a quoted text
            ++pos_;
            if (c == '"') {
                if (previous != '\\')
                    return {EVrmlToken::STRING, 0};
                // The backslash before this quote is already the last character of text_, so
                // back() is valid and the quote replaces it: a\"b becomes a"b. Backslashes before
                // other characters stay in the text.
                text_.back() = '"';
            } else {
                text_.push_back(char(c));
            }
            previous = c;
        }
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        return Stop();
    }
}

// Skips a node body from after its brace to its matching brace (node), or up to and including
// the next "]" (field declarations).
SVrmlToken CVrmlScanner::SkipUntil(bool node)
{
    // Starts at 1 for the brace that the caller has consumed, so the matching brace brings it to
    // 0.
    int depth = 1;
    for (;;) {
        const int c = Peek(0);
        if (c < 0)
            return Stop();
        ++pos_;
        if ((c == '\n' || c == '\r') && !Progress())
            return {};
        if (node) {
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            if (depth == 0)
                return {EVrmlToken::SKIPPED_NODE, 0};
        } else if (c == ']') {
            return {EVrmlToken::FIELD_DECLARATIONS, 0};
        }
    }
}

// The length of the float that starts here with c: digits, a point, digits and an exponent
// that has digits, each part optional.
size_t CVrmlScanner::FloatLength_(int c)
{
    size_t n = c == '-' ? 1 : 0;
    while (ScannerDigit(Peek(n)))
        ++n;
    if (Peek(n) == '.')
        ++n;
    while (ScannerDigit(Peek(n)))
        ++n;
    if (Peek(n) == 'e' || Peek(n) == 'E') {
        // The exponent is tried with a separate index and taken only if digits follow: "1e+" has
        // length 1, while "1e+5" has length 4.
        size_t e = n + 1;
        if (Peek(e) == '+' || Peek(e) == '-')
            ++e;
        if (ScannerDigit(Peek(e))) {
            while (ScannerDigit(Peek(e)))
                ++e;
            n = e;
        }
    }
    return n;
}

// The integer of the n characters at text in the radix (a sign before decimals, "0" before
// octals, "0x" before hexadecimals), saturated at 64 bits and kept to its low 32.
SVrmlToken CVrmlScanner::IntegerToken_(const char* text, size_t n, unsigned radix)
{
    const bool negative = text[0] == '-';
    // Skips the sign or prefix: "017" starts at index 1 and gives 1 * 8 + 7 = 15, "0xFF" starts at
    // 2 and gives 15 * 16 + 15 = 255.
    const size_t first = radix == 16 ? 2 : radix == 8 ? 1 : negative ? 1 : 0;
    uint64_t value = 0;
    for (size_t i = first; i < n; ++i) {
        const int d = text[i];
        const unsigned digit = ScannerDigit(d) ? unsigned(d - '0') : unsigned((d | 0x20) - 'a' + 10);
        // Up to UINT64_MAX >> 4, multiplying by at most 16 and adding a digit cannot overflow.
        // Beyond it the value sticks at the maximum, whose low 32 bits read as -1.
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : value * radix + digit;
    }
    integer_ = int32_t(uint32_t(negative ? 0 - value : value));
    pos_ += n;
    return {EVrmlToken::INTEGER, 0};
}

// The float of the n characters at text.
SVrmlToken CVrmlScanner::FloatToken_(const char* text, size_t n)
{
    // from_chars works on the buffer directly, which has no terminating zero. It also reports
    // numbers out of range, such as "1e999", which strtod below turns into infinity.
    const auto parsed = std::from_chars(text, text + n, float_);
    if (parsed.ec != std::errc() || parsed.ptr != text + n) {
        // "-", ".", "5." and such: the C library's reading of the same text.
        char copy[64];
        std::string longer;
        const char* z = copy;
        // strtod needs a terminated text. Up to 63 characters fit the local array with their zero,
        // and only longer ones need an allocation.
        if (n < sizeof(copy)) {
            std::memcpy(copy, text, n);
            copy[n] = 0;
        } else {
            try {
                longer.assign(text, n);
            } catch (const std::bad_alloc&) {
                outOfMemory_ = true;
                return Stop();
            }
            z = longer.c_str();
        }
        float_ = std::strtod(z, nullptr);
    }
    pos_ += n;
    return {EVrmlToken::FLOAT, 0};
}

SVrmlToken CVrmlScanner::Next()
{
    for (;;) {
        if (ended_)
            return {};
        const int c = Peek(0);
        if (c < 0)
            return Stop();
        if (c == ' ' || c == '\t') {
            ++pos_;
            continue;
        }
        if (c == '\n' || c == '\r') {
            ++pos_;
            // A "\r\n" pair counts as one line end, with one call of the hook.
            if (c == '\r' && Peek(0) == '\n')
                ++pos_;
            if (!Progress())
                return {};
            continue;
        }

        // Candidate lengths of the patterns, in order of precedence; the longest wins.
        enum { kDef, kUse, kName, kNodeStart, kFieldKw, kValueKw, kSkipped, kZero, kDecimal, kOctal, kHex, kFloat,
               kQuote, kComment, kPunct, kOther, kCandidates };
        size_t length[kCandidates] = {};
        int keyword[kCandidates] = {};
        size_t idLength = 0;
        if (ScannerLetter(c)) {
            while (ScannerIdChar(Peek(idLength)))
                ++idLength;
            const std::string_view id(buffer_.data() + pos_, idLength);
            // Only the first three letters are tested, so "DEFAULT" also qualifies here, but
            // outside name mode its value keyword of length 7 beats the 3.
            if (id.substr(0, 3) == "DEF")
                length[kDef] = 3;
            if (id.substr(0, 3) == "USE")
                length[kUse] = 3;
            if (const size_t brace = BlanksThenBrace(idLength)) {
                const std::string_view whole(buffer_.data() + pos_, idLength); // Peek may have moved it
                keyword[kNodeStart] = ScannerExactKeyword(kVrmlNodeKeywords, kVrmlNodeKinds, whole);
                if (keyword[kNodeStart] >= 0)
                    length[kNodeStart] = brace;
                // Set for known nodes as well. The equal length then goes to kNodeStart, which
                // stands earlier in the enum, so only unknown names are skipped.
                length[kSkipped] = brace;
            }
            // In name mode a word such as "point" must come out as a name, so field and value
            // keywords are not looked for.
            if (!nameMode_) {
                const std::string_view whole(buffer_.data() + pos_, idLength);
                keyword[kFieldKw] = ScannerLongestKeyword(kVrmlFieldKeywords, kVrmlFieldCount, whole, length[kFieldKw]);
                keyword[kValueKw] = ScannerLongestKeyword(kVrmlValueKeywords, kVrmlValueCount, whole, length[kValueKw]);
            }
        }
        if (nameMode_ && ScannerNameStart(c)) {
            size_t n = 1;
            while (ScannerNameChar(Peek(n)))
                ++n;
            length[kName] = n;
        }
        // A lone zero, octals and hexadecimals are measured apart. "08" fits none of them beyond
        // its first digit, so the float pattern wins with length 2 and gives 8.
        if (c == '0') {
            length[kZero] = 1;
            if (Peek(1) >= '1' && Peek(1) <= '7') {
                size_t n = 2;
                while (Peek(n) >= '0' && Peek(n) <= '7')
                    ++n;
                length[kOctal] = n;
            }
            if (Peek(1) == 'x' && ScannerHexDigit(Peek(2))) {
                size_t n = 3;
                while (ScannerHexDigit(Peek(n)))
                    ++n;
                length[kHex] = n;
            }
        }
        {
            size_t n = c == '-' ? 1 : 0;
            if (Peek(n) >= '1' && Peek(n) <= '9') {
                ++n;
                while (ScannerDigit(Peek(n)))
                    ++n;
                length[kDecimal] = n;
            }
        }
        length[kFloat] = FloatLength_(c);
        if (c == '"')
            length[kQuote] = 1;
        if (c == '#') {
            size_t n = 1;
            while (Peek(n) >= 0 && Peek(n) != '\n' && Peek(n) != '\r')
                ++n;
            length[kComment] = n;
        }
        // In name mode commas and square brackets may be part of a name, so they are not
        // punctuation there. Braces cannot be, and keep their meaning.
        if (c == '{' || c == '}' || (!nameMode_ && (c == ',' || c == '[' || c == ']')))
            length[kPunct] = 1;
        length[kOther] = 1;

        // The strict comparison leaves ties to the earlier pattern: "12" is 2 long as decimal and
        // as float and becomes an integer, while "12.5" is 4 long as float only. kOther is always
        // 1, so some pattern always wins.
        int best = 0;
        for (int k = 1; k < kCandidates; ++k)
            if (length[k] > length[best])
                best = k;
        // Taken after the last Peek of the measuring, since any of them may have moved the bytes.
        const char* text = buffer_.data() + pos_;
        const size_t n = length[best];
        switch (best) {
        case kDef:
        case kUse:
            pos_ += n;
            nameMode_ = true;
            return {best == kDef ? EVrmlToken::Def : EVrmlToken::Use, 0};
        case kName:
            try {
                text_.assign(text, n);
            } catch (const std::bad_alloc&) {
                outOfMemory_ = true;
                return Stop();
            }
            pos_ += n;
            nameMode_ = false;
            return {EVrmlToken::NAME, 0};
        case kNodeStart:
            pos_ += n;
            return {EVrmlToken::NodeStart, uint8_t(keyword[kNodeStart])};
        case kFieldKw: {
            pos_ += n;
            const int field = keyword[kFieldKw];
            // The declarations are skipped up to their closing bracket and come out as one token,
            // not as a Field.
            if (field == kFieldFields)
                return SkipUntil(false);
            // The values of these fields are read as names, so the mode must change before the
            // next token is measured.
            if (field == kFieldCellA || field == kFieldCellB || field == kFieldThrough || field == kFieldCanSeeCell)
                nameMode_ = true;
            return {EVrmlToken::Field, uint8_t(field)};
        }
        case kValueKw:
            pos_ += n;
            return {EVrmlToken::Value, uint8_t(keyword[kValueKw])};
        case kSkipped: {
            // Line ends between the name and its brace are reported like those of the body.
            bool goOn = true;
            // The bound leaves out the brace itself, which is the last of the n characters.
            for (size_t i = idLength; goOn && i + 1 < n; ++i)
                if (text[i] == '\n' || text[i] == '\r')
                    goOn = Progress();
            if (!goOn)
                return {};
            pos_ += n;
            return SkipUntil(true);
        }
        case kZero:
        case kDecimal:
        case kOctal:
        case kHex:
            return IntegerToken_(text, n, best == kHex ? 16 : best == kOctal ? 8 : 10);
        case kFloat:
            return FloatToken_(text, n);
        case kQuote:
            ++pos_;
            return ReadString();
        case kComment:
            // The line end is not part of the comment, so the next round consumes it and reports
            // progress again.
            pos_ += n;
            if (!Progress())
                return {};
            continue;
        case kPunct:
            ++pos_;
            switch (c) {
            case '{': return {EVrmlToken::OpenBrace, 0};
            case '}': return {EVrmlToken::CloseBrace, 0};
            case ',': return {EVrmlToken::Comma, 0};
            case '[': return {EVrmlToken::OpenBracket, 0};
            default: return {EVrmlToken::CloseBracket, 0};
            }
        // A word that is no keyword and has no brace after it also ends up here, since only kOther
        // matches it.
        default:
            // A character that begins no token: the rest of the file is not read.
            return Stop();
        }
    }
}
