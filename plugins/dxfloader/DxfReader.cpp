/*
 * Reads a DXF text file into a DxfDrawing in steps that build on one another: bytes are loaded in
 * blocks, cut into lines, turned into token numbers, and acted on by the section, table and entity
 * readers. The file is made of line pairs, a group code and its value, and a record ends where the
 * code 0 of the next one is consumed. Once the shared status holds a failure, lines read as
 * BADTAG, whose negative token ends the loops. Texts live in the drawing's pool, where equal texts
 * share one address.
 */
#include "plugins/dxfloader/DxfReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Pool and look-ups

const char* CDxfStringPool::InternString(const char* text)
{
    return text ? InternString(text, std::strlen(text)) : nullptr;
}

// Answers the same address for equal texts until the pool is freed, which is what lets the
// look-ups below compare names by pointer. An empty text gives null, so in the records null stands
// for "no name".
const char* CDxfStringPool::InternString(const char* text, size_t length)
{
    if (!text || length == 0)
        return nullptr;
    // Records in a row mostly name the same layer: the last text answered is tried first.
    if (length == lastLength_ && std::memcmp(text, last_, length) == 0)
        return last_;
    const auto found = texts_.find(std::string_view(text, length));
    if (found != texts_.end()) {
        last_ = found->data();
        lastLength_ = length;
        return last_;
    }
    char* copy;
    if (length + 1 > kBlockSize) {
        // A block of its own, kept before the block that small texts are filling.
        auto own = std::make_unique<char[]>(length + 1);
        copy = own.get();
        // blocks_.back() has to remain the block that used_ refers to, so the large text goes in
        // just before it.
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
    } else {
        if (used_ + length + 1 > kBlockSize) {
            blocks_.push_back(std::make_unique<char[]>(kBlockSize));
            used_ = 0;
        }
        copy = blocks_.back().get() + used_;
        used_ += length + 1;
    }
    std::memcpy(copy, text, length);
    copy[length] = 0;
    // The key refers to the pool's own copy and not to the caller's text, whose buffer is reused
    // by later lines.
    texts_.emplace(copy, length);
    last_ = copy;
    lastLength_ = length;
    return copy;
}

// Ends the life of the pointers handed out so far, so records that hold names must not be read for
// them afterwards. With lastLength_ at 0 the shortcut in InternString cannot match, because an
// empty text is turned away before it.
void CDxfStringPool::FreeStringPool()
{
    texts_.clear();
    blocks_.clear();
    // A full count without a block makes the next small text open one, since used_ + length + 1
    // then exceeds kBlockSize.
    used_ = kBlockSize;
    last_ = nullptr;
    lastLength_ = 0;
}

namespace {

// Until IndexNames has run, the records are searched in order by the address of their names, so
// the name must come from the same pool. Afterwards the index answers. Both ways give the first
// record of a repeated name, and null for a null or unknown one.
template <typename Record, typename Index>
const Record* DxfReaderFind(const Record* records, size_t count, bool indexed, const Index& index, const char* name)
{
    if (!name)
        return nullptr;
    if (indexed) {
        const auto it = index.find(name);
        return it == index.end() ? nullptr : it->second;
    }
    for (size_t i = 0; i < count; ++i)
        if (records[i].name == name)
            return &records[i];
    return nullptr;
}

template <typename Container, typename Index>
void DxfReaderIndex(const Container& records, Index& index)
{
    index.clear();
    for (const auto& r : records)
        if (r.name)
            index.emplace(r.name, &r); // emplace keeps the first record of a name
}

} // namespace

const DxfLayer* DxfDrawing::DxfFindLayer(const char* name) const
{
    return DxfReaderFind(layers.data(), layers.size(), indexed_, layerIndex_, name);
}

const DxfLineType* DxfDrawing::DxfFindLineType(const char* name) const
{
    return DxfReaderFind(lineTypes.data(), lineTypes.size(), indexed_, lineTypeIndex_, name);
}

const DxfTextStyle* DxfDrawing::FindTextStyle(const char* name) const
{
    return DxfReaderFind(styles.data(), styles.size(), indexed_, styleIndex_, name);
}

const DxfBlock* DxfDrawing::DxfFindBlock(const char* name) const
{
    if (!name)
        return nullptr;
    if (indexed_) {
        const auto it = blockIndex_.find(name);
        return it == blockIndex_.end() ? nullptr : it->second;
    }
    for (const DxfBlock& b : blocks)
        if (b.name == name)
            return &b;
    return nullptr;
}

// A null block means the drawing's own top-level list. The list takes the pointer, not the record,
// which stays in the drawing's store.
void DxfDrawing::DxfAppendEntity(DxfBlock* block, DxfEntityHeader* entity)
{
    entity->block = block;
    (block ? block->entities : entities).push_back(entity);
}

// A new record can move the others and leave the index with stale pointers, so look-ups go back to
// the search in order until IndexNames runs again. For the same reason the returned reference
// should not be kept past the next added layer.
DxfLayer& DxfDrawing::AddLayer()
{
    indexed_ = false;
    return layers.emplace_back();
}

DxfTextStyle& DxfDrawing::AddTextStyle()
{
    indexed_ = false;
    return styles.emplace_back();
}

void DxfDrawing::FreeTextStyles()
{
    styles.clear();
    styleIndex_.clear();
}

DxfBlock& DxfDrawing::AddBlock()
{
    indexed_ = false;
    return blocks.emplace_back();
}

void DxfDrawing::IndexNames()
{
    DxfReaderIndex(layers, layerIndex_);
    DxfReaderIndex(lineTypes, lineTypeIndex_);
    DxfReaderIndex(blocks, blockIndex_);
    DxfReaderIndex(styles, styleIndex_);
    indexed_ = true;
}

// ---------------------------------------------------------------------------------------------
// Lines and tokens

namespace {

// The token of each group code 0-999.
constexpr std::array<int16_t, 1000> kDxfCodeTokens = [] {
    std::array<int16_t, 1000> tokens{};
    for (int16_t& t : tokens)
        t = kDxfOtherText;
    // Codes and keywords share one numbering without overlap, so a single switch can tell the line
    // "2" (59) from the line "LAYER" (27). A code that is not listed keeps kDxfOtherText.
    constexpr int kCodes[][2] = {
        {0, 62},  {1, 31},  {2, 59},  {3, 52},  {4, 24},  {5, 85},  {6, 41},  {7, 35},  {8, 7},   {9, 30},
        {10, 48}, {11, 8},  {12, 54}, {13, 50}, {14, 87}, {15, 90}, {16, 93}, {20, 55}, {21, 56}, {22, 57},
        {23, 58}, {24, 88}, {25, 91}, {26, 94}, {30, 69}, {31, 51}, {32, 70}, {33, 71}, {34, 89}, {35, 92},
        {36, 95}, {38, 72}, {39, 73}, {40, 17}, {41, 18}, {42, 19}, {43, 20}, {44, 21}, {45, 22}, {49, 23},
        {50, 15}, {51, 16}, {52, 96}, {53, 97}, {62, 42}, {66, 43}, {67, 86}, {68, 99}, {69, 98}, {70, 36},
        {71, 37}, {72, 38}, {73, 39}, {74, 74}, {75, 75}, {210, 66}, {220, 67}, {230, 68}, {999, 100}};
    for (const auto& c : kCodes)
        tokens[size_t(c[0])] = int16_t(c[1]);
    return tokens;
}();

// The token of each keyword.
struct DxfReaderCodeTable {
    std::unordered_map<std::string_view, int> names;

    DxfReaderCodeTable()
    {
        static constexpr std::pair<const char*, int> kNames[] = {
            {"$EXTMIN", 80},  {"$EXTMAX", 81},  {"$LIMMIN", 82},   {"$LIMMAX", 83},  {"$LTSCALE", 78},
            {"$MENU", 79},    {"SECTION", 34},  {"ENDSEC", 10},    {"HEADER", 25},   {"TABLES", 47},
            {"BLOCKS", 5},    {"ENTITIES", 13}, {"TABLE", 46},     {"ENDTAB", 12},   {"LAYER", 27},
            {"LTYPE", 29},    {"STYLE", 45},    {"VIEW", 61},      {"BLOCK", 4},     {"ENDBLK", 9},
            {"EOF", 14},      {"EOFILE", 14},   {"3DFACE", 76},    {"3DLINE", 77},   {"ARC", 1},
            {"ATTDEF", 2},    {"ATTRIB", 3},    {"CIRCLE", 6},     {"DIMENSION", 65}, {"INSERT", 26},
            {"LINE", 28},     {"POINT", 32},    {"POLYLINE", 33},  {"VERTEX", 60},   {"SEQEND", 11},
            {"SHAPE", 40},    {"SOLID", 44},    {"TEXT", 49},      {"TRACE", 53},    {"VIEWPORT", 84},
            {"BADTAG", -1}};
        for (const auto& [name, token] : kNames)
            names.emplace(name, token);
    }
};

const DxfReaderCodeTable& DxfReaderCodes()
{
    static const DxfReaderCodeTable table;
    return table;
}

// White space as the "C" locale classes it.
inline bool DxfIsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// CR and LF end a line; the first test passes over every printing character.
inline bool DxfEndsLine(char c) { return static_cast<unsigned char>(c) <= '\r' && (c == '\n' || c == '\r'); }

// The count of decimal digits that the 8 bytes at p start with, and their value. A byte is a
// digit when its high half is 3 as it stands and after adding 6; a carry runs only from a byte
// that is no digit into the bytes after it, which are not counted.
inline int DxfLeadingDigits(const char* p, uint64_t& value)
{
    // The first character has to land in the lowest byte for the counting and shifting below, so
    // this relies on a little-endian machine.
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    // For '9' (0x39) both halves are 3, because 0x39 + 6 is 0x3F. For ':' (0x3A) the sum is 0x40,
    // so the second half is 4 and the byte is no digit.
    const uint64_t halves = (v & 0xF0F0F0F0F0F0F0F0u) | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4);
    const uint64_t others = halves ^ 0x3333333333333333u; // a zero byte for each digit
    const int count = others ? std::countr_zero(others) >> 3 : 8;
    // Leaving here also avoids a shift by 64 bits below, which the language leaves undefined.
    if (count == 0) {
        value = 0;
        return 0;
    }
    // The digits moved to the top, the bytes below them zero, and added up pairwise: 8 digits
    // with the first the most significant.
    uint64_t d = (v - 0x3030303030303030u) << (8 * (8 - count));
    // For "25" before a point, the top two bytes are 2 and 5, and this line leaves 2 * 10 + 5 = 25
    // in the lower of them. The next statement adds the four pairs with the weights 1000000,
    // 10000, 100 and 1.
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
    value = d;
    return count;
}

// The value of text that is a plain decimal up to its end ("-12.5", "3", "0.250000"): its digits
// as an integer up to 2^53 over a power of ten up to 1e22, both exact, so the one rounding of the
// division gives the correctly rounded value that from_chars gives. False for anything else
// (exponents, long mantissas, other characters), which the general conversion reads. The text
// ends in a zero byte, and 8 bytes can be read from every place up to it.
bool DxfReadPlainDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Digits beyond 19 may wrap the unsigned sum; such a text is refused by its count below.
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    // Takes digits in groups of up to eight and stops at a group that is cut short or once there
    // are too many. "123456789" adds 12345678 first, then 9 with a factor of 10.
    const auto run = [&](int& count) {
        for (;;) {
            uint64_t part;
            const int k = DxfLeadingDigits(p, part);
            mantissa = mantissa * kTens[k] + part;
            count += k;
            p += k;
            if (k < 8 || count > 19)
                return;
        }
    };
    // In "-12.5" this run gives 12; the second one makes it 125 with one fraction digit, and 125 /
    // 10 with the sign put back is -12.5.
    run(digits);
    if (*p == '.') {
        ++p;
        run(fraction);
        digits += fraction;
    }
    // Nineteen digits fit in 64 bits, so a count within that limit proves that the mantissa did
    // not wrap. Trailing blanks are refused here as well, as p then stops short of the end, and
    // the caller goes on to from_chars.
    if (p != end || digits == 0 || digits > 19 || mantissa > (uint64_t(1) << 53) || fraction > 22)
        return false;
    const double v = double(mantissa) / kPowers[fraction];
    value = negative ? -v : v;
    return true;
}

} // namespace

// Makes sure that an unread byte lies at begin_. False means the end of the file or a failure;
// status_ and ferror tell which. A reload overwrites the block, so pointers into it do not survive
// the call that needs one.
bool CDxfReader::FillBlock()
{
    if (begin_ < end_)
        return true;
    if (drained_)
        return false;
    if (!block_) {
        block_.reset(new (std::nothrow) char[kBlockSize]);
        if (!block_) {
            drained_ = true;
            status_ = kDxfOutOfMemory;
            return false;
        }
    }
    // fread answers fewer bytes than asked only at the end of the file or on an error.
    begin_ = 0;
    end_ = std::fread(block_.get(), 1, kBlockSize, file_);
    // A short read marks the file as drained and no further fread is tried. A length that is an
    // exact multiple of kBlockSize takes one more read, which brings 0 bytes and answers false.
    drained_ = end_ < kBlockSize;
    return end_ > 0;
}

// The general path, for lines that cross a block or run long. It takes at most size - 1
// characters, skipped blanks included, and stores a '\n' for the line end, so an empty line (one
// character stored) differs from the end of the file (none stored).
bool CDxfReader::DxfReadLine(char* buffer, int size)
{
    // Leading blanks are skipped but count toward the line's length.
    int n = 0;
    while (FillBlock()) {
        const char c = block_[begin_];
        // CR and LF are blanks to DxfIsBlank too. Without this test an empty line would be skipped
        // and the next line answered in its place, which would shift codes against values.
        if (c == '\r' || c == '\n' || !DxfIsBlank(c))
            break;
        ++begin_;
        ++position_;
        if (++n >= size - 1) {
            buffer[0] = 0;
            lineLength_ = 0;
            return true;
        }
    }
    int stored = 0;
    while (FillBlock()) {
        const char* text = block_.get() + begin_;
        // The bound leaves room for the terminating zero, and a line end found inside it proves
        // that the '\n' fits as well.
        const size_t scan = std::min(end_ - begin_, size_t(size - 1 - n));
        size_t i = 0;
        while (i < scan && !DxfEndsLine(text[i]))
            ++i;
        std::memcpy(buffer + stored, text, i);
        stored += int(i);
        n += int(i);
        begin_ += i;
        position_ += long(i);
        if (i < scan) {
            // CR, LF or CR LF ends the line.
            ++begin_;
            ++position_;
            // The CR may be the last byte of the block. It is read before FillBlock can overwrite
            // it, and an LF at the start of the next block is then taken with this line instead of
            // becoming an empty one.
            if (text[i] == '\r' && FillBlock() && block_[begin_] == '\n') {
                ++begin_;
                ++position_;
            }
            buffer[stored++] = '\n';
            buffer[stored] = 0;
            lineLength_ = size_t(stored);
            return true;
        }
        if (n >= size - 1) {
            buffer[stored] = 0; // a long line: the rest is the next line
            lineLength_ = size_t(stored);
            return true;
        }
    }
    buffer[stored] = 0;
    lineLength_ = size_t(stored);
    // FillBlock may have stored a failed allocation; the tests below must not replace it with a
    // read error or an end of file.
    if (status_ != 0)
        return false;
    if (ferror(file_)) {
        status_ = kDxfReadError;
        return false;
    }
    // A last line without a line end still counts; only the end itself fails.
    if (stored > 0)
        return true;
    status_ = kDxfEndOfFile;
    return false;
}

// Answers the next line without leading blanks and line end, and leaves its length in lineLength_.
// The pointer leads into the block or into line_, both of which later reads reuse, so a text to
// keep has to be interned before the next line is read.
const char* CDxfReader::ReadDxfLine()
{
    if (status_ == 0 && end_ - begin_ > size_t(kLineSize) + 8) {
        // The longest line, its CR LF and 8 bytes more lie in the block: a line that ends there is
        // answered in place, its line end overwritten by the terminating zero.
        char* start = block_.get() + begin_;
        // A line that reaches this limit is left to DxfReadLine, which starts over at begin_;
        // nothing has been moved or overwritten up to then.
        char* limit = start + (kLineSize - 1);
        char* p = start;
        while (p < limit && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f'))
            ++p;
        char* text = p;
        // 8 bytes at a time: the lowest byte below 14 is the first such byte of the 8 (a borrow
        // runs only from such a byte into the bytes after it); a CR or LF ends the line.
        while (p < limit) {
            uint64_t v;
            std::memcpy(&v, p, sizeof v);
            // A CR gives 13 - 14, which sets the high bit, while a space gives 32 - 14 and does
            // not. The ~v term clears bytes from 0x80 up, so the accented letters of 8-bit code
            // pages do not stop the scan.
            const uint64_t low = (v - 0x0E0E0E0E0E0E0E0Eu) & ~v & 0x8080808080808080u;
            if (low == 0) {
                p += 8;
                continue;
            }
            p += std::countr_zero(low) >> 3;
            // A tab or another control character below 14 stops the scan as well; it belongs to
            // the text and is stepped over.
            if (DxfEndsLine(*p))
                break;
            ++p;
        }
        if (p < limit) {
            char* stop = p;
            // p[1] still lies in the block thanks to the 8 spare bytes asked for above, so the LF
            // can be looked at without a reload.
            p += p[0] == '\r' && p[1] == '\n' ? 2 : 1;
            *stop = 0;
            lineLength_ = size_t(stop - text);
            begin_ += size_t(p - start);
            position_ += long(p - start);
            return text;
        }
    }
    // The answer after a failure is the keyword with the negative token, so token loops end by
    // themselves. The value readers test status_ instead, because to them this would be ordinary
    // text.
    if (status_ != 0 || !DxfReadLine(line_, kLineSize)) {
        lineLength_ = 6;
        return "BADTAG";
    }
    if (lineLength_ > 0 && line_[lineLength_ - 1] == '\n')
        line_[--lineLength_] = 0;
    return line_;
}

int CDxfReader::TokenizeLine(const char* text)
{
    return text ? TokenizeLine(text, std::strlen(text)) : kDxfBadTag;
}

// Judges a line by its text alone: the value "8" gives the same token as the group code 8. Callers
// therefore have to know whether a code or a value is due, and a single line too many or too few
// makes them misread what follows.
int CDxfReader::TokenizeLine(const char* text, size_t n)
{
    if (!text)
        return kDxfBadTag;
    while (n > 0 && DxfIsBlank(text[n - 1]))
        --n;
    if (n == 0)
        return kDxfEmptyLine;
    // A group code: one to three digits, no leading zero but for "0" itself.
    const unsigned d0 = unsigned(text[0] - '0');
    // A character below '0' wraps to a large unsigned number, so one comparison tests for a digit.
    // "62" picks entry 6 * 10 + 2, while "062" is no code and ends up as kDxfOtherText.
    if (d0 < 10 && n <= 3) {
        if (n == 1)
            return kDxfCodeTokens[d0];
        const unsigned d1 = unsigned(text[1] - '0');
        if (d0 != 0 && d1 < 10) {
            if (n == 2)
                return kDxfCodeTokens[d0 * 10 + d1];
            const unsigned d2 = unsigned(text[2] - '0');
            if (d2 < 10)
                return kDxfCodeTokens[d0 * 100 + d1 * 10 + d2];
        }
    }
    // Numbers and other values that start with a digit are no keyword, save "3DFACE" and "3DLINE".
    if (unsigned(text[0] - '0') < 10 && text[0] != '3')
        return kDxfOtherText;
    // Keywords match as a whole and with their letter case: "LINE" is found, "Line" is other text.
    const DxfReaderCodeTable& table = DxfReaderCodes();
    const auto it = table.names.find(std::string_view(text, n));
    return it == table.names.end() ? kDxfOtherText : it->second;
}

// Reads the line even when the value is not kept, so that the next line is a code again. Null can
// mean not wanted, empty or failed; a failure also shows in the status.
const char* CDxfReader::ReadStringValue(bool keep)
{
    const char* line = ReadDxfLine();
    if (status_ != 0 || !keep)
        return nullptr;
    try {
        return drawing_.pool.InternString(line, lineLength_);
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
        return nullptr;
    }
}

double CDxfReader::ReadRealValue()
{
    const char* line = ReadDxfLine();
    if (status_ != 0)
        return 0.0;
    // The leading number as the "C" locale's text-to-real conversion reads it; the exact
    // conversion of from_chars first, which is much faster on long fractions.
    const char* p = line;
    const char* end = line + lineLength_;
    while (p < end && DxfIsBlank(*p))
        ++p;
    // from_chars accepts no plus sign, so it is stepped over. In "+-5" it stays, because dropping
    // it would give -5 where strtod finds no number and answers 0.
    if (p + 1 < end && *p == '+' && p[1] != '-')
        ++p;
    double v = 0;
    if (DxfReadPlainDecimal(p, end, v))
        return v;
    const auto [ptr, error] = std::from_chars(p, end, v);
    // With "0x1F" from_chars stops after the 0, while strtod reads the hexadecimal 31, so a stop
    // at an x goes on to strtod. Values out of range and texts without a number take the same way.
    if (error == std::errc() && (ptr == end || (*ptr != 'x' && *ptr != 'X')))
        return v;
    return std::strtod(line, nullptr);
}

// Takes the leading integer: "12.7" gives 12, a text without digits gives 0, and "3000000000" is
// held at 2147483647.
int32_t CDxfReader::ReadIntValue()
{
    const char* line = ReadDxfLine();
    if (status_ != 0)
        return 0;
    const long v = std::strtol(line, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

void CDxfReader::SkipValue() { ReadDxfLine(); }

// ---------------------------------------------------------------------------------------------
// Sections

void CDxfReader::ReadDrawing()
{
    // On ENTITIES this stops just behind the section's name, so the entity list below starts with
    // a code line due, hence its false argument.
    DxfScanSections();
    if (status_ != 0)
        return;
    // The defaults come after the tables, so that an entry of the file wins and a default fills a
    // name that is still missing.
    DxfAddDefaultLineType();
    if (status_ == 0)
        DxfAddDefaultLayer();
    if (status_ == 0)
        EnsureStandardStyle();
    if (status_ == 0)
        DxfReadEntities(false, nullptr);
}

void CDxfReader::DxfScanSections()
{
    bool inSection = false;
    while (status_ == 0) {
        const int token = ReadToken();
        if (token < 0)
            return;
        if (!inSection) {
            // Outside a section the lines are taken in pairs, so that a value of "0" is not
            // mistaken for the code that opens one.
            if (token != kDxfCode0) {
                SkipValue();
                continue;
            }
            const int value = ReadToken();
            if (value == kDxfSection)
                inSection = true;
            else if (value == kDxfEof || value < 0)
                return;
            continue;
        }
        switch (token) {
        case kDxfHeader: DxfReadHeader(); inSection = false; break;
        case kDxfTables: ReadTablesSection(); inSection = false; break;
        case kDxfBlocks: DxfReadBlocks(); inSection = false; break;
        case kDxfEndsec: inSection = false; break;
        case kDxfEntities: return;
        default: break; // another section is passed over line by line
        }
    }
}

void CDxfReader::DxfReadHeader()
{
    // The extents and limits take no part in the conversion: the host sizes and places the model.
    while (status_ == 0) {
        const int code = ReadToken();
        if (code < 0)
            return;
        const int value = ReadToken();
        if (code == kDxfCode0 && value == kDxfEndsec)
            return;
    }
}

void CDxfReader::ReadTablesSection()
{
    enum { kA, kB, kC, kD } state = kA;
    while (status_ == 0) {
        const int token = ReadToken();
        if (token < 0)
            return;
        switch (state) {
        case kA:
            if (token == kDxfCode0)
                state = kB;
            else
                SkipValue();
            break;
        case kB:
            if (token == kDxfEndsec)
                return;
            state = token == kDxfTable ? kC : kA;
            break;
        case kC:
            if (token == kDxfEndsec)
                return;
            state = token == kDxfCode2 ? kD : kA;
            break;
        case kD:
            if (token == kDxfLayer)
                DxfReadLayerTable();
            else if (token == kDxfLtype)
                DxfReadLineTypeTable();
            else if (token == kDxfStyle)
                ReadStyleTable();
            else
                SkipTable();
            state = kA;
            break;
        }
    }
}

namespace {

// Judged when the entry is complete, since its colour and flags may come in either order. A colour
// of -7 or a flags value with bit 1 set turns the layer off, and the colour keeps its sign. Null,
// before the first entry, is ignored.
void DxfReaderCloseLayer(DxfLayer* layer)
{
    if (layer && (layer->colour < 0 || (layer->flags & 1)))
        layer->on = false;
}

} // namespace

void CDxfReader::DxfReadLayerTable()
{
    // Line by line: a line that is not one of the five codes is passed over by itself.
    bool haveEntry = false;
    while (status_ == 0) {
        const int token = ReadToken();
        if (token < 0)
            return;
        // Fetched anew on each turn, because AddLayer can move the records. It stays null until a
        // code 0 has opened an entry, so codes of the table itself, such as its own 70, are read
        // and dropped.
        DxfLayer* current = haveEntry ? &drawing_.layers.back() : nullptr;
        switch (token) {
        case kDxfCode2: {
            const char* name = ReadStringValue(true);
            if (current)
                current->name = name;
            break;
        }
        case kDxfCode62: {
            const int32_t v = ReadIntValue();
            if (current)
                current->colour = v;
            break;
        }
        case kDxfCode70: {
            const int32_t v = ReadIntValue();
            if (current)
                current->flags = v;
            break;
        }
        case kDxfCode6: {
            const char* name = ReadStringValue(true);
            if (current)
                current->lineType = name;
            break;
        }
        case kDxfCode0: {
            // A code 0 ends the entry before it, the last one included, so the layer is settled
            // before ENDTAB can return.
            DxfReaderCloseLayer(current);
            const int value = ReadToken();
            if (value < 0 || value == kDxfEndtab)
                return;
            try {
                drawing_.AddLayer();
                haveEntry = true;
            } catch (const std::bad_alloc&) {
                status_ = kDxfOutOfMemory;
            }
            break;
        }
        default: break;
        }
    }
}

// Follows the pattern of DxfReadLayerTable: a code 0 opens an entry, and codes before the first
// one are read without being stored. The dashes of a pattern arrive one for each code 49 and are
// kept in file order.
void CDxfReader::DxfReadLineTypeTable()
{
    bool haveEntry = false;
    while (status_ == 0) {
        const int token = ReadToken();
        if (token < 0)
            return;
        DxfLineType* current = haveEntry ? &drawing_.lineTypes.back() : nullptr;
        try {
            switch (token) {
            case kDxfCode0: {
                const int value = ReadToken();
                if (value < 0 || value == kDxfEndtab)
                    return;
                drawing_.lineTypes.emplace_back();
                haveEntry = true;
                break;
            }
            case kDxfCode2: {
                const char* v = ReadStringValue(true);
                if (current)
                    current->name = v;
                break;
            }
            case kDxfCode3: {
                const char* v = ReadStringValue(true);
                if (current)
                    current->description = v;
                break;
            }
            case kDxfCode70:
            case kDxfCode72:
            case kDxfCode73: {
                const int32_t v = ReadIntValue();
                if (current)
                    (token == kDxfCode70 ? current->flags : token == kDxfCode72 ? current->alignment : current->dashCount) = v;
                break;
            }
            case kDxfCode40: {
                const double v = ReadRealValue();
                if (current)
                    current->patternLength = v;
                break;
            }
            case kDxfCode49: {
                const double v = ReadRealValue();
                // Past 1024 dashes the values are still read, to keep the lines in step, but no
                // longer stored.
                if (current && current->dashes.size() < 1024)
                    current->dashes.push_back(v);
                break;
            }
            default: break;
            }
        } catch (const std::bad_alloc&) {
            status_ = kDxfOutOfMemory;
        }
    }
}

// Returns the token that ended the table: ENDTAB, or a bad tag after a failure. Its entries open
// and fill like those of the layer table.
int CDxfReader::ReadStyleTable()
{
    bool haveStyle = false;
    while (status_ == 0) {
        const int token = ReadToken();
        if (token < 0)
            return token;
        DxfTextStyle* s = haveStyle ? &drawing_.styles.back() : nullptr;
        switch (token) {
        case kDxfCode0: {
            const int value = ReadToken();
            if (value < 0 || value == kDxfEndtab)
                return value;
            try {
                drawing_.AddTextStyle();
                haveStyle = true;
            } catch (const std::bad_alloc&) {
                status_ = kDxfOutOfMemory;
            }
            break;
        }
        case kDxfCode2:
        case kDxfCode3:
        case kDxfCode4: {
            // Before the first style the text is read but kept out of the pool, since nothing
            // would refer to it.
            const char* v = ReadStringValue(s != nullptr);
            if (s)
                (token == kDxfCode2 ? s->name : token == kDxfCode3 ? s->fontFile : s->bigFontFile) = v;
            break;
        }
        case kDxfCode40:
        case kDxfCode41:
        case kDxfCode42:
        case kDxfCode50: {
            const double v = ReadRealValue();
            if (s)
                (token == kDxfCode40   ? s->fixedHeight
                 : token == kDxfCode41 ? s->widthFactor
                 : token == kDxfCode42 ? s->lastHeight
                                       : s->obliqueAngle) = v;
            break;
        }
        case kDxfCode70:
        case kDxfCode71: {
            const int32_t v = ReadIntValue();
            if (s)
                (token == kDxfCode70 ? s->flags : s->generationFlags) = v;
            break;
        }
        default: break; // dropped by itself: the next line is read as a code again
        }
    }
    return kDxfBadTag;
}

// Reads in pairs and accepts ENDTAB solely as the value of a code 0, so another value that spells
// ENDTAB does not end the table early.
int CDxfReader::SkipTable()
{
    while (status_ == 0) {
        const int code = ReadToken();
        if (code < 0)
            return code;
        const int value = ReadToken();
        if (value < 0)
            return value;
        if (code == kDxfCode0 && value == kDxfEndtab)
            return value;
    }
    return kDxfBadTag;
}

// For each BLOCK it reads the record's own pairs and leaves the entities that follow to
// DxfReadEntities. After an ENDBLK the loop passes over that record's pairs until the next code 0.
void CDxfReader::DxfReadBlocks()
{
    while (status_ == 0) {
        const int code = ListToken();
        if (code < 0)
            return;
        if (code != kDxfCode0) {
            SkipValue();
            continue;
        }
        const int value = ListToken();
        if (value == kDxfEndsec || value < 0)
            return;
        if (value != kDxfBlock)
            continue;
        DxfBlock* block = nullptr;
        try {
            // The pointer is used until the block's entity list has been read; no block is added
            // during that time, so it cannot be moved away.
            block = &drawing_.AddBlock();
        } catch (const std::bad_alloc&) {
            status_ = kDxfOutOfMemory;
            return;
        }
        for (;;) {
            const int c = ListToken();
            if (c < 0)
                return;
            // This code 0 already belongs to the block's first entity or to its ENDBLK. It is
            // consumed, so the list reader is told to start with a name.
            if (c == kDxfCode0)
                break;
            switch (c) {
            case kDxfCode2: block->name = ReadStringValue(true); break;
            case kDxfCode1: block->text = ReadStringValue(true); break;
            case kDxfCode70: block->flags = ReadIntValue(); break;
            case kDxfCode8: block->layer = drawing_.DxfFindLayer(ReadStringValue(true)); break;
            case kDxfCode6: block->lineType = drawing_.DxfFindLineType(ReadStringValue(true)); break;
            case kDxfCode10: block->base[0] = ReadRealValue(); break;
            case kDxfCode20: block->base[1] = ReadRealValue(); break;
            case kDxfCode30: block->base[2] = ReadRealValue(); break;
            case kDxfCode38: block->elevation = ReadRealValue(); break;
            case kDxfCode39: block->thickness = ReadRealValue(); break;
            default: SkipValue(); break;
            }
            if (status_ != 0)
                return;
        }
        // A block list that runs into the section's end closes the section as well.
        if (DxfReadEntities(true, block) == kDxfEndsec)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Entity lists and records

int CDxfReader::ListToken()
{
    // Used for the lines between records; the pairs inside one go through ReadToken without a
    // report.
    const int token = ReadToken();
    // Limits the calls to positions that are a multiple of 100 and to the last 100 bytes. In a
    // file of 5000 bytes, position 1200 reports and 1210 does not, while 4950 does.
    if (token >= 0 && progress && (position_ % 100 == 0 || fileLength - position_ < 100) &&
        progress(position_, fileLength))
        status_ = kDxfCancelled;
    // A cancel turns even a good token into a bad tag, so the caller stops before acting on it.
    return status_ == 0 ? token : kDxfBadTag;
}

// Reads one list, that of a block or, with a null owner, the drawing's, and returns the token that
// ended it. nameState says that an entity name is due. The record readers consume the code 0 of
// the next entity and leave it true; SEQEND and unknown kinds read no pairs, so they clear it and
// the loop skips to the next code 0.
int CDxfReader::DxfReadEntities(bool startWithName, DxfBlock* owner)
{
    DxfPolylineEntity* openPolyline = nullptr;
    DxfEntity* openInsert = nullptr;
    auto append = [&](DxfEntityHeader* e) { drawing_.DxfAppendEntity(owner, e); };
    auto appendRead = [&](DxfEntityHeader* e) {
        if (e)
            append(e);
    };
    bool nameState = startWithName;
    while (status_ == 0) {
        const int token = ListToken();
        if (token < 0)
            return token;
        if (!nameState) {
            if (token == kDxfCode0)
                nameState = true;
            else
                SkipValue();
            continue;
        }
        DxfEntity* e = nullptr;
        try {
            switch (token) {
            case kDxfEndblk:
            case kDxfEndsec: return token; // open references and polylines without SEQEND are dropped
            case kDxfSeqend:
                // The held entity enters the list here, with its vertices or attributes complete,
                // so its place is that of SEQEND and not of its own first line.
                if (openPolyline) {
                    append(openPolyline);
                    openPolyline = nullptr;
                } else if (openInsert) {
                    append(openInsert);
                    openInsert = nullptr;
                }
                nameState = false;
                break;
            case kDxfVertex:
                if (!ReadVertexEntity(openPolyline))
                    openPolyline = nullptr; // a failed vertex drops its polyline
                break;
            case kDxfAttrib:
                e = ReadEntityRecord(token);
                // An attribute without an open INSERT has still been read, which keeps the lines
                // in step, but it goes into no list.
                if (e && openInsert)
                    openInsert->children.push_back(e);
                break;
            case kDxfInsert:
                e = ReadEntityRecord(token);
                // With follows at 0 no attributes are announced and the reference is complete.
                // Otherwise it is held back so that the ATTRIB records up to SEQEND can join its
                // children.
                if (e && !e->follows)
                    append(e);
                else if (e)
                    openInsert = e;
                break;
            case kDxfPolyline:
                if (DxfPolylineEntity* p = ReadPolylineEntity()) {
                    if (!p->follows)
                        append(p);
                    else
                        openPolyline = p;
                }
                break;
            case kDxf3dLine:
            case kDxfLine:
            case kDxfArc:
            case kDxfCircle:
            case kDxfAttdef:
            case kDxfDimension:
                e = ReadEntityRecord(token);
                if (e)
                    append(e);
                break;
            case kDxfPoint: appendRead(ReadPointEntity()); break;
            case kDxfShape: appendRead(ReadShapeEntity()); break;
            case kDxf3dFace: appendRead(ReadFaceEntity()); break;
            case kDxfSolid: appendRead(ReadSolidEntity()); break;
            case kDxfTrace: appendRead(ReadTraceEntity()); break;
            case kDxfText: appendRead(ReadTextEntity()); break;
            case kDxfViewport: appendRead(ReadViewportEntity()); break;
            default: nameState = false; break; // an entity without a reader: its pairs are passed over
            }
        } catch (const std::bad_alloc&) {
            status_ = kDxfOutOfMemory;
        }
    }
    return kDxfBadTag;
}

// The lists keep the address of the record, so the arena must not move its elements as it grows. A
// record whose reading fails stays in the arena, but no list refers to it.
DxfEntity* CDxfReader::NewEntity(int kind)
{
    DxfEntity* e = nullptr;
    try {
        e = &drawing_.arena.emplace_back();
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
        return nullptr;
    }
    e->kind = kind;
    switch (kind) {
    case kDxfInsert:
        // A file may leave these codes out, and the value meant is then 1: a plain INSERT is one
        // unscaled copy. They are set before the pairs are read, so that a given code replaces
        // them.
        e->value41 = e->value42 = e->value43 = 1; // scales
        e->flags = 1;                              // columns
        e->int71 = 1;                              // rows
        break;
    default: break;
    }
    return e;
}

template <typename Record> Record* CDxfReader::NewRecord(DxfRecordStore<Record>& store, int kind)
{
    try {
        Record* r = &store.emplace_back();
        r->kind = kind;
        return r;
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
        return nullptr;
    }
}

// Reads pairs up to the code 0 of the next record and consumes it. The field function must either
// read exactly one value and answer true, or read nothing and answer false; anything else would
// shift codes against values.
template <typename Record, typename Field> bool CDxfReader::ReadRecordPairs(Record& record, Field field)
{
    for (;;) {
        const int token = ReadToken();
        if (token < 0)
            return false; // the status holds the failure; the record is not kept
        if (token == kDxfCode0)
            return true;
        // The common codes are tried first, so a field function does not get to see codes such as
        // 8 or 62. The value of a code that neither claims is skipped.
        if (!ReadHeaderPair(record, token) && !field(token))
            SkipValue();
        if (status_ != 0)
            return false;
    }
}

// Handles the codes that mean the same in each kind of record. False means that the code is not
// one of them and that no line was read, so the caller still has the value to deal with.
bool CDxfReader::ReadHeaderPair(DxfEntityHeader& e, int token)
{
    switch (token) {
    case kDxfCode5: e.handle = ReadStringValue(false); break; // no conversion uses a handle
    case kDxfCode6: e.lineType = ReadStringValue(true); break;
    case kDxfCode8: e.layer = ReadStringValue(true); break;
    case kDxfCode38: e.elevation = ReadRealValue(); break;
    case kDxfCode39: e.thickness = ReadRealValue(); break;
    case kDxfCode62: e.colour = ReadIntValue(); break;
    case kDxfCode67: e.paperSpace = ReadIntValue(); break;
    case kDxfCode210: e.extrusion[0] = ReadRealValue(); break;
    case kDxfCode220: e.extrusion[1] = ReadRealValue(); break;
    case kDxfCode230: e.extrusion[2] = ReadRealValue(); break;
    default: return false;
    }
    return true;
}

namespace {

// The point and axis that a coordinate code fills: 10-13, 20-23, 30-33 (point -1 for others).
struct DxfReaderCoordinate {
    int point, axis;
};

// The coordinate of each token (a table: the lists read one for each pair).
constexpr std::array<DxfReaderCoordinate, kDxfEmptyLine + 1> kDxfReaderCoordinates = [] {
    std::array<DxfReaderCoordinate, kDxfEmptyLine + 1> table{};
    for (DxfReaderCoordinate& c : table)
        c = {-1, 0};
    // The row is the point and the column the axis: code 21 gives point 1 and axis 1, the y of the
    // second point.
    constexpr int kTokens[4][3] = {{kDxfCode10, kDxfCode20, kDxfCode30},
                                   {kDxfCode11, kDxfCode21, kDxfCode31},
                                   {kDxfCode12, kDxfCode22, kDxfCode32},
                                   {kDxfCode13, kDxfCode23, kDxfCode33}};
    for (int point = 0; point < 4; ++point)
        for (int axis = 0; axis < 3; ++axis)
            table[size_t(kTokens[point][axis])] = {point, axis};
    return table;
}();

DxfReaderCoordinate DxfReaderCoordinateOf(int token)
{
    // The range test also catches negative tokens, which would otherwise index before the table.
    return token >= 0 && token <= kDxfEmptyLine ? kDxfReaderCoordinates[size_t(token)] : DxfReaderCoordinate{-1, 0};
}

// A fourth corner equal to the third or the first, in all three coordinates, leaves three.
int DxfReaderCornerCount(const double (*p)[3], int count)
{
    // The comparison is exact, without a tolerance. Corners A, B, C, C and A, B, C, A both count
    // as 3, while A, A, B, C keeps 4.
    const auto same = [&](int a, int b) { return p[a][0] == p[b][0] && p[a][1] == p[b][1] && p[a][2] == p[b][2]; };
    return count == 4 && (same(3, 2) || same(3, 0)) ? 3 : count;
}

} // namespace

// Reads the value of one pair into the record; false when the status was set.
bool CDxfReader::ReadEntityPair(DxfEntity& e, int token)
{
    if (ReadHeaderPair(e, token))
        return status_ == 0;
    const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
    if (c.point >= 0) {
        e.point[c.point][c.axis] = ReadRealValue();
        return status_ == 0;
    }
    // These fields are named after group codes because their meaning depends on the kind of
    // entity: code 70, for one, holds the columns of an INSERT, as NewEntity shows.
    switch (token) {
    case kDxfCode1: e.text = ReadStringValue(true); break;
    case kDxfCode2: e.name = ReadStringValue(true); break;
    case kDxfCode40: e.value40 = ReadRealValue(); break;
    case kDxfCode41: e.value41 = ReadRealValue(); break;
    case kDxfCode42: e.value42 = ReadRealValue(); break;
    case kDxfCode43: e.value43 = ReadRealValue(); break;
    case kDxfCode44: e.value44 = ReadRealValue(); break;
    case kDxfCode45: e.value45 = ReadRealValue(); break;
    case kDxfCode50: e.angle50 = ReadRealValue(); break;
    case kDxfCode51: e.angle51 = ReadRealValue(); break;
    case kDxfCode66: e.follows = ReadIntValue(); break;
    case kDxfCode70: e.flags = ReadIntValue(); break;
    case kDxfCode71: e.int71 = ReadIntValue(); break;
    case kDxfCode72: e.int72 = ReadIntValue(); break;
    case kDxfCode73: e.int73 = ReadIntValue(); break;
    case kDxfCode74: e.int74 = ReadIntValue(); break;
    default: SkipValue(); break;
    }
    return status_ == 0;
}

// Reads the kinds that share the general record, such as lines, arcs, circles and inserts. The
// code 0 behind the record is consumed, which is why the list reader goes on with a name.
DxfEntity* CDxfReader::ReadEntityRecord(int kind)
{
    DxfEntity* e = NewEntity(kind);
    if (!e)
        return nullptr;
    for (;;) {
        const int token = ReadToken();
        if (token < 0)
            return nullptr; // the status holds the failure; the record is not kept
        if (token == kDxfCode0)
            break;
        if (!ReadEntityPair(*e, token))
            return nullptr;
    }
    return e;
}

DxfPointEntity* CDxfReader::ReadPointEntity()
{
    DxfPointEntity* e = NewRecord(drawing_.points, kDxfPoint);
    const bool read = e && ReadRecordPairs(*e, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        if (c.point == 0)
            e->location[c.axis] = ReadRealValue();
        else if (token == kDxfCode50)
            e->xAxisAngle = ReadRealValue();
        else
            return false;
        return true;
    });
    return read ? e : nullptr;
}

DxfShapeEntity* CDxfReader::ReadShapeEntity()
{
    DxfShapeEntity* e = NewRecord(drawing_.shapes, kDxfShape);
    const bool read = e && ReadRecordPairs(*e, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        // Codes 10, 20 and 30 fold into one case, where c.axis picks x, y or z. ReadViewportEntity
        // does the same for its centre.
        switch (c.point == 0 ? kDxfCode10 : token) {
        case kDxfCode10: e->insertion[c.axis] = ReadRealValue(); break;
        case kDxfCode40: e->size = ReadRealValue(); break;
        case kDxfCode2: e->name = ReadStringValue(true); break;
        case kDxfCode50: e->rotation = ReadRealValue(); break;
        case kDxfCode41: e->xScale = ReadRealValue(); break;
        case kDxfCode51: e->oblique = ReadRealValue(); break;
        default: return false;
        }
        return true;
    });
    return read ? e : nullptr;
}

// Shared by 3DFACE, SOLID and TRACE, which differ in how the corners are counted: a trace has four
// from the start, the others get a fourth when the file names one.
DxfSolidEntity* CDxfReader::ReadCorners(int kind)
{
    DxfSolidEntity* e = NewRecord(drawing_.solids, kind);
    if (!e)
        return nullptr;
    if (kind == kDxfTrace)
        e->cornerCount = 4;
    const bool read = ReadRecordPairs(*e, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        if (c.point < 0)
            return false;
        e->corners[c.point][c.axis] = ReadRealValue();
        // Any one of the codes 13, 23 and 33 is enough for a fourth corner; coordinates that are
        // not given keep the record's initial value.
        if (c.point == 3)
            e->cornerCount = 4;
        return true;
    });
    if (!read)
        return nullptr;
    // This has to wait for the end of the record, since the coordinates may come in any order. A
    // trace keeps four corners even where two coincide.
    if (kind != kDxfTrace)
        e->cornerCount = DxfReaderCornerCount(e->corners, e->cornerCount);
    return e;
}

DxfSolidEntity* CDxfReader::ReadFaceEntity() { return ReadCorners(kDxf3dFace); }

DxfSolidEntity* CDxfReader::ReadSolidEntity() { return ReadCorners(kDxfSolid); }

DxfSolidEntity* CDxfReader::ReadTraceEntity() { return ReadCorners(kDxfTrace); }

DxfTextEntity* CDxfReader::ReadTextEntity()
{
    DxfTextEntity* e = NewRecord(drawing_.texts, kDxfText);
    if (!e)
        return nullptr;
    try {
        // Stands in for a missing code 7 and names the style that EnsureStandardStyle provides. It
        // is set before the pairs, so a code 7 replaces it; an empty value there leaves the style
        // null.
        e->style = drawing_.pool.InternString("STANDARD");
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
        return nullptr;
    }
    const bool read = ReadRecordPairs(*e, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        if (c.point == 0 || c.point == 1) {
            (c.point == 0 ? e->alignment : e->alignment2)[c.axis] = ReadRealValue();
            return true;
        }
        switch (token) {
        case kDxfCode40: e->height = ReadRealValue(); break;
        case kDxfCode1: e->value = ReadStringValue(true); break;
        case kDxfCode50: e->rotation = ReadRealValue(); break;
        case kDxfCode41: e->xScale = ReadRealValue(); break;
        case kDxfCode51: e->oblique = ReadRealValue(); break;
        case kDxfCode7: e->style = ReadStringValue(true); break;
        case kDxfCode71: e->generationFlags = ReadIntValue(); break;
        case kDxfCode72: e->horizontal = ReadIntValue(); break;
        case kDxfCode73: e->vertical = ReadIntValue(); break;
        default: return false;
        }
        return true;
    });
    return read ? e : nullptr;
}

// The same code differs in meaning from kind to kind: 41 is the height of a viewport, but the x
// scale of a text or shape.
DxfViewportEntity* CDxfReader::ReadViewportEntity()
{
    DxfViewportEntity* e = NewRecord(drawing_.viewports, kDxfViewport);
    const bool read = e && ReadRecordPairs(*e, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        switch (c.point == 0 ? kDxfCode10 : token) {
        case kDxfCode10: e->centre[c.axis] = ReadRealValue(); break;
        case kDxfCode40: e->width = ReadRealValue(); break;
        case kDxfCode41: e->height = ReadRealValue(); break;
        case kDxfCode68: e->status = ReadIntValue(); break;
        case kDxfCode69: e->identifier = ReadIntValue(); break;
        default: return false;
        }
        return true;
    });
    return read ? e : nullptr;
}

// A VERTEX is read even when no polyline is open, so that its lines are consumed; it then belongs
// to no list. Null means a failure.
DxfVertex* CDxfReader::ReadVertexEntity(DxfPolylineEntity* openPolyline)
{
    DxfVertex* v = NewRecord(drawing_.vertices, kDxfVertex);
    if (!v)
        return nullptr;
    if (openPolyline) {
        // The polyline's widths are the defaults of its vertices. With 0.5 and 0.5 there, a vertex
        // that gives just a code 41 of 0.2 runs from 0.5 to 0.2.
        v->startWidth = openPolyline->startWidth;
        v->endWidth = openPolyline->endWidth;
        try {
            // Listed before its pairs are read, so a failure below leaves a half-read vertex in
            // the polyline. That is why DxfReadEntities drops the whole polyline then.
            openPolyline->vertices.push_back(v);
        } catch (const std::bad_alloc&) {
            status_ = kDxfOutOfMemory;
            return nullptr;
        }
    }
    const bool read = ReadRecordPairs(*v, [&](int token) {
        const DxfReaderCoordinate c = DxfReaderCoordinateOf(token);
        if (c.point == 0) {
            v->location[c.axis] = ReadRealValue();
            return true;
        }
        switch (token) {
        case kDxfCode40: v->startWidth = ReadRealValue(); break;
        case kDxfCode41: v->endWidth = ReadRealValue(); break;
        case kDxfCode42: v->bulge = ReadRealValue(); break;
        case kDxfCode70: v->flags = ReadIntValue(); break;
        case kDxfCode71: v->corners[0] = ReadIntValue(); break;
        case kDxfCode72: v->corners[1] = ReadIntValue(); break;
        case kDxfCode73: v->corners[2] = ReadIntValue(); break;
        case kDxfCode74: v->corners[3] = ReadIntValue(); break;
        case kDxfCode50: v->tangent = ReadRealValue(); break;
        default: return false;
        }
        return true;
    });
    return read ? v : nullptr;
}

// Reads the polyline's own pairs but not its vertices, which are records of their own; follows
// tells the list reader to hold the polyline open for them.
DxfPolylineEntity* CDxfReader::ReadPolylineEntity()
{
    DxfPolylineEntity* e = NewRecord(drawing_.polylines, kDxfPolyline);
    const bool read = e && ReadRecordPairs(*e, [&](int token) {
        switch (token) {
        case kDxfCode66: e->follows = ReadIntValue(); break;
        case kDxfCode70: e->flags = ReadIntValue(); break;
        // Of the polyline's own point just the z is used, as the elevation. Codes 10 and 20 are
        // refused below, and ReadRecordPairs skips their values.
        case kDxfCode30: e->elevationZ = ReadRealValue(); break;
        case kDxfCode40: e->startWidth = ReadRealValue(); break;
        case kDxfCode41: e->endWidth = ReadRealValue(); break;
        case kDxfCode71: e->meshM = ReadIntValue(); break;
        case kDxfCode72: e->meshN = ReadIntValue(); break;
        case kDxfCode73: e->densityM = ReadIntValue(); break;
        case kDxfCode74: e->densityN = ReadIntValue(); break;
        case kDxfCode75: e->surfaceType = ReadIntValue(); break;
        default: return false;
        }
        return true;
    });
    return read ? e : nullptr;
}

void CDxfReader::DxfAddDefaultLayer()
{
    // Interned before the search, because the look-up goes by the pool's address for the name.
    const char* name = drawing_.pool.InternString("0");
    if (drawing_.DxfFindLayer(name))
        return;
    try {
        DxfLayer& l = drawing_.AddLayer();
        l.name = name;
        l.colour = 7;
        l.lineType = drawing_.pool.InternString("CONTINUOUS");
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

// Adds the line type that the default layer names, unless the table has brought it; a second
// record of the same name would not be found anyway.
void CDxfReader::DxfAddDefaultLineType()
{
    try {
        const char* name = drawing_.pool.InternString("CONTINUOUS");
        if (drawing_.DxfFindLineType(name))
            return;
        DxfLineType& t = drawing_.lineTypes.emplace_back();
        t.name = name;
        t.description = drawing_.pool.InternString("Solid line");
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

// The match is by exact text, letter case included: a style called "Standard" does not count, and
// "STANDARD" is added beside it.
void CDxfReader::EnsureStandardStyle()
{
    try {
        const char* name = drawing_.pool.InternString("STANDARD");
        if (drawing_.FindTextStyle(name))
            return;
        DxfTextStyle& s = drawing_.AddTextStyle();
        s.name = name;
        s.fontFile = drawing_.pool.InternString("TXT");
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

// Opens, reads and closes the file; the outcome is in the status. After a failure the drawing
// keeps what was read up to then, so the status has to be checked before it is used. An empty
// progress function turns reporting off.
void DxfReadFile(const char* path, DxfDrawing& drawing, int& status,
                 const std::function<bool(long position, long length)>& progress)
{
    FILE* stream = path ? std::fopen(path, "rb") : nullptr;
    if (!stream) {
        status = kDxfCannotOpen;
        return;
    }
    // Serves to scale the progress, so a length of 0, where the end cannot be sought, does not
    // stop the reading.
    long length = 0;
    if (std::fseek(stream, 0, SEEK_END) == 0)
        length = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    CDxfReader reader(stream, drawing, status);
    reader.fileLength = length;
    reader.progress = progress;
    // Catches allocations that are not handled on the spot, such as the interning in
    // DxfAddDefaultLayer, so that the file is closed on that path too.
    try {
        reader.ReadDrawing();
    } catch (const std::bad_alloc&) {
        status = kDxfOutOfMemory;
    }
    std::fclose(stream);
}

// ---------------------------------------------------------------------------------------------
// Probe

bool DxfProbeFile(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    // The probe borrows the reader's line and token code with a drawing and a status of its own,
    // so nothing of it reaches the import.
    DxfDrawing drawing;
    int status = 0;
    CDxfReader reader(file, drawing, status);
    bool found = false;
    // Other pairs, such as comments with code 999, may stand before the first section, so up to
    // ten pairs are tried.
    for (int pair = 0; pair < 10 && !found; ++pair) {
        int code = reader.ReadToken();
        // Empty lines are passed over before a code and before a value, so that they do not put
        // the two out of step.
        while (code == kDxfEmptyLine)
            code = reader.ReadToken();
        if (code < 0)
            break;
        int value = reader.ReadToken();
        while (value == kDxfEmptyLine)
            value = reader.ReadToken();
        if (value < 0)
            break;
        found = code == kDxfCode0 && value == kDxfSection;
    }
    std::fclose(file);
    return found;
}
