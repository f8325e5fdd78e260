/*
 * Reads ISO 8211 files: a descriptive record that says how fields are laid out, then data records
 * cut up by those descriptions. Opening only checks the leader; Iso8211ReadDescriptive must
 * succeed before NextRecord agrees to load anything. It fills descs_ and, index for index, flat_
 * with the unrolled formats. NextRecord loads one record at a time and has Decompose turn its
 * fields into values. The read, back and peek calls then move one shared cursor, made of field_,
 * value_ and fieldStarted_, and the check calls report on whatever it stands on.
 */
#include "plugins/sdtsloader/Iso8211.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace {

constexpr size_t kIsoMaxFlatItems = 100000; // a format list unrolled to more items is refused
// Largest field in bytes that Decompose still splits when an array field has neither labels nor
// formats.
constexpr size_t kIsoMaxUnsizedField = 64000;

// The leading number of a leader item of that many characters; a field terminator may stand
// only in its last position, where it ends the item early.
bool IsoNumber(const char* text, int width, long& out)
{
    // Zero filled and longer than the widest item asked for, nine characters, so strtol always
    // finds an end. An item that is blank or holds no number gives 0 and still succeeds.
    char item[16] = {};
    for (int i = 0; i < width; ++i) {
        if (text[i] == kIso8211FieldTerminator) {
            if (i != width - 1)
                return false;
            break;
        }
        item[i] = text[i];
    }
    out = std::strtol(item, nullptr, 10);
    return true;
}

// Whether a tag reads as a number, and which.
bool IsoNumericTag(const std::string& tag, long& value)
{
    char* end = nullptr;
    value = std::strtol(tag.c_str(), &end, 10);
    // A leading number is enough: "0001" gives 1, while "DSID" is not numeric because strtol
    // consumed nothing.
    return end != tag.c_str();
}

// Splits at unit and field terminators; a trailing terminator ends the last item.
std::vector<std::string> IsoItems(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    // Tells whether characters followed the last terminator. With ; as terminator, "a;b" and
    // "a;b;" both give two items, while "a;;" gives "a" and an empty item.
    bool open = false;
    for (char c : text) {
        if (c == kIso8211UnitTerminator || c == kIso8211FieldTerminator) {
            items.push_back(item);
            item.clear();
            open = false;
        } else {
            item.push_back(c);
            open = true;
        }
    }
    if (open)
        items.push_back(item);
    return items;
}

// Empty parts are kept, so "a!!b" gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, which the label code relies on when it takes a
// remainder by a group's size.
std::vector<std::string> IsoSplit(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Declared ahead because items and item lists call each other for nested groups.
bool IsoParseItems(const std::string& s, size_t& pos, std::vector<Iso8211FormatItem>& out, int depth);

// Takes an optional repeat count, then either a group in parentheses or a type letter with an
// optional width or delimiter. "3A(2)" gives repeat 3, type A, width 2; "2(I,R)" gives repeat 2
// and two children, with no type set. On success pos stands just after the item.
bool IsoParseItem(const std::string& s, size_t& pos, Iso8211FormatItem& item, int depth)
{
    // Bounds the recursion here and also in the rendering and unrolling, which walk the same tree.
    if (depth > 64)
        return false;
    if (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        long repeat = 0;
        // The cap is applied at every digit, so a long run of digits cannot overflow the number.
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
            repeat = std::min<long>(repeat * 10 + (s[pos++] - '0'), 1000000);
        item.repeat = int(repeat);
    }
    if (pos >= s.size())
        return false;
    if (s[pos] == '(') {
        ++pos;
        if (!IsoParseItems(s, pos, item.children, depth + 1))
            return false;
        return pos < s.size() && s[pos++] == ')';
    }
    if (!std::isalpha(static_cast<unsigned char>(s[pos])))
        return false;
    item.type = s[pos++];
    if (pos < s.size() && s[pos] == '(') {
        ++pos;
        // A digit after the parenthesis starts a width; any other character except the closing one
        // is a delimiter. "A(5)" is five characters wide, "A(,)" ends at a comma, and "A()" sets
        // neither and ends at a unit terminator.
        if (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            long width = 0;
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])))
                width = std::min<long>(width * 10 + (s[pos++] - '0'), 1000000);
            item.width = int(width);
            item.hasWidth = true;
        } else if (pos < s.size() && s[pos] != ')') {
            item.delimiter = s[pos++];
            item.hasDelimiter = true;
        }
        if (pos >= s.size() || s[pos++] != ')')
            return false;
    }
    return true;
}

// Stops at the first item not followed by a comma and leaves the closing parenthesis to the
// caller. A trailing comma fails, since another item must follow it.
bool IsoParseItems(const std::string& s, size_t& pos, std::vector<Iso8211FormatItem>& out, int depth)
{
    for (;;) {
        Iso8211FormatItem item;
        if (!IsoParseItem(s, pos, item, depth))
            return false;
        out.push_back(std::move(item));
        if (pos < s.size() && s[pos] == ',') {
            ++pos;
            continue;
        }
        return true;
    }
}

// The reverse of the parser, recursing into groups. A repeat of 1 is left out, so "1A" comes back
// as "A".
void IsoRenderItems(const std::vector<Iso8211FormatItem>& items, std::string& out)
{
    for (size_t i = 0; i < items.size(); ++i) {
        const Iso8211FormatItem& it = items[i];
        if (i)
            out += ',';
        if (it.repeat != 1)
            out += std::to_string(it.repeat);
        // No type letter marks a group; its content is in the children.
        if (!it.type) {
            out += '(';
            IsoRenderItems(it.children, out);
            out += ')';
            continue;
        }
        out += it.type;
        if (it.hasWidth)
            out += "(" + std::to_string(it.width) + ")";
        else if (it.hasDelimiter)
            out += std::string("(") + it.delimiter + ")";
    }
}

} // namespace

// An empty or blank text is a valid, empty list, so callers test the list and not just the result.
// On failure the list is emptied, and no half-parsed formats remain.
bool Iso8211File::ParseFormatList(const std::string& text, std::vector<Iso8211FormatItem>& out)
{
    out.clear();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    std::string s = text.substr(start);
    if (s.empty())
        return true;
    if (s.front() != '(' || s.back() != ')')
        return false;
    // Parsing starts inside the outer parenthesis and has to stop exactly at the last character.
    // This refuses "(A),(B)", where it stops at the first closing parenthesis.
    size_t pos = 1;
    if (!IsoParseItems(s, pos, out, 0) || pos != s.size() - 1) {
        out.clear();
        return false;
    }
    return true;
}

std::string Iso8211File::FormatListText(const std::vector<Iso8211FormatItem>& items)
{
    if (items.empty())
        return {};
    std::string out = "(";
    IsoRenderItems(items, out);
    return out + ")";
}

Iso8211File::~Iso8211File()
{
    if (file_)
        std::fclose(file_);
}

std::unique_ptr<Iso8211File> Iso8211File::Iso8211Open(const std::string& path, const char* mode, int* level,
                                                         char* extension, std::string* characterSet)
{
    if (!mode || (std::strcmp(mode, "R") != 0 && std::strcmp(mode, "r") != 0))
        return nullptr;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    // The object owns the handle from here on, so each early return below closes the file through
    // the destructor.
    std::unique_ptr<Iso8211File> file(new Iso8211File(f));
    char leader[24];
    if (std::fread(leader, 1, sizeof(leader), f) != sizeof(leader) || leader[5] < '1' || leader[5] > '3')
        return nullptr;
    if (level)
        *level = leader[5] - '0';
    if (extension)
        *extension = leader[7];
    if (characterSet)
        characterSet->assign(leader + 17, 3);
    std::rewind(f);
    return file;
}

// Reads the 24 leader bytes and leaves the file at the directory. A data leader is compared with
// ddr_, so the descriptive leader must have been read first.
bool Iso8211File::ReadLeader(Leader& l, bool descriptive)
{
    char t[24];
    if (std::fread(t, 1, sizeof(t), file_) != sizeof(t))
        return false;
    l = Leader();
    if (!IsoNumber(t, 5, l.recordLength) || !IsoNumber(t + 12, 5, l.base))
        return false;
    // Stores the digit and reports whether it lies in the range; a character that is no digit
    // falls outside it.
    auto digit = [&](int at, int low, int high, int& out) {
        out = t[at] - '0';
        return out >= low && out <= high;
    };
    if (!digit(20, 1, 9, l.lengthSize) || !digit(21, 1, 9, l.positionSize) || !digit(23, 1, 7, l.tagSize))
        return false;
    l.id = t[6];
    if (descriptive) {
        long fcl = 0;
        if (!digit(5, 1, 3, l.level) || l.id != 'L' || !IsoNumber(t + 10, 2, fcl))
            return false;
        l.fieldControlLength = int(fcl);
        // Level 1 has no field controls, and levels 2 and 3 have six characters of them, the same
        // six that ParseDescriptive cuts from the front of each description.
        if (fcl != (l.level == 1 ? 0 : 6) || !std::isdigit(static_cast<unsigned char>(t[22])))
            return false;
        l.characterSet.assign(t + 17, 3);
    } else if ((l.id != 'D' && l.id != 'R') || l.tagSize != ddr_.tagSize) {
        return false;
    }
    // The field area starts after 24 leader bytes and at least the directory's terminator.
    return l.base >= 25;
}

// The entry count follows from the base address. With a tag size of 4, a length size of 3 and a
// position size of 4, an entry has 11 bytes; a base of 58 gives (58 - 25) / 11 = 3 entries, and
// the final seek skips 58 - 24 - 33 = 1 byte.
bool Iso8211File::ReadDirectory(const Leader& l, std::vector<Entry>& out)
{
    out.clear();
    const long entrySize = l.tagSize + l.lengthSize + l.positionSize;
    const long count = (l.base - 25) / entrySize;
    std::string buffer(size_t(entrySize), '\0');
    for (long i = 0; i < count; ++i) {
        if (std::fread(buffer.data(), 1, buffer.size(), file_) != buffer.size())
            return false;
        Entry e;
        e.tag = buffer.substr(0, size_t(l.tagSize));
        // Negative numbers are refused here, so later code can turn lengths and positions into
        // size_t and subtract them without checking the sign again.
        if (!IsoNumber(buffer.data() + l.tagSize, l.lengthSize, e.length) ||
            !IsoNumber(buffer.data() + l.tagSize + l.lengthSize, l.positionSize, e.position) || e.length < 0 ||
            e.position < 0)
            return false;
        out.push_back(std::move(e));
    }
    // The rest of the directory up to the field area, the terminator included.
    return std::fseek(file_, l.base - 24 - count * entrySize, SEEK_CUR) == 0;
}

// Returns a pointer into descs_, or null for an unknown tag. Decompose and FormatOf subtract
// descs_.data() from it to find the matching entry of flat_, so descs_ must not change while
// fields hold such pointers.
const Iso8211FieldDesc* Iso8211File::FindDesc(const std::string& tag) const
{
    for (const Iso8211FieldDesc& d : descs_)
        if (d.tag == tag)
            return &d;
    return nullptr;
}

// Builds descs_ and flat_ from the start of the file. described_ is set only at the very end, so
// after a failure the next call parses everything again.
bool Iso8211File::ParseDescriptive()
{
    std::rewind(file_);
    descs_.clear();
    flat_.clear();
    if (!ReadLeader(ddr_, true) || !ReadDirectory(ddr_, directory_))
        return false;
    long fileSize = 0;
    {
        // The file size is measured once and the position put back, so that the loop can compare
        // each length with what is left.
        const long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        fileSize = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
    }
    long consumed = ddr_.base;
    for (const Entry& e : directory_) {
        // Checked before the string is allocated, so a wrong length in the directory cannot ask
        // for more memory than the file has bytes.
        if (e.length > fileSize - std::ftell(file_))
            return false;
        std::string text(size_t(e.length), '\0');
        if (std::fread(text.data(), 1, text.size(), file_) != text.size())
            return false;
        consumed += e.length;
        Iso8211FieldDesc d;
        d.tag = e.tag;
        long number = 0;
        const bool numeric = IsoNumericTag(e.tag, number);
        // Level 1 carries no controls. These stay empty, and Decompose takes that as the sign to
        // keep a field whole.
        if (ddr_.level == 1) {
            d.name = text;
        } else {
            if (text.size() < 6)
                return false;
            d.controls = text.substr(0, 6);
            const std::string rest = text.substr(6);
            const std::vector<std::string> items = IsoItems(rest);
            auto item = [&](size_t i) { return i < items.size() ? items[i] : std::string(); };
            if (numeric && number == 0) {
                d.name = item(0); // the file title; the tag pairs are not needed
            } else if (numeric && number == 2) {
                d.name = rest;
            } else if (d.StructureCode() == '0') {
                // An elementary field has no labels, so its format list is the second item and not
                // the third. A description that is empty or only a terminator is accepted and
                // leaves name and formats empty.
                if (!(rest.empty() || rest == std::string(1, kIso8211FieldTerminator))) {
                    d.name = item(0);
                    if (!item(1).empty()) {
                        if (!ParseFormatList(item(1), d.formats))
                            return false;
                        d.hasFormats = !d.formats.empty();
                    }
                }
            } else {
                d.name = item(0);
                const std::string labels = item(1);
                // For an array field, a label item of only digits and commas gives fixed
                // dimensions instead of names. "2,3,4" means two dimensions of lengths 3 and 4.
                const bool dims = d.StructureCode() == '2' && !labels.empty() &&
                                  labels.find_first_not_of("0123456789,") == std::string::npos;
                if (dims) {
                    for (const std::string& part : IsoSplit(labels, ','))
                        d.dimensions.push_back(std::atoi(part.c_str()));
                    // The first number must be at least 2 and match how many lengths follow:
                    // "2,3,4" passes, "2,3" fails. It is then dropped, so dimensions holds only
                    // the lengths.
                    if (d.dimensions.empty() || d.dimensions[0] <= 1 ||
                        d.dimensions.size() != size_t(d.dimensions[0]) + 1)
                        return false;
                    d.dimensions.erase(d.dimensions.begin());
                } else if (!labels.empty()) {
                    // A star separates the label groups and an exclamation mark the names in a
                    // group: "A!B*C!D" gives {A, B} and {C, D}.
                    for (const std::string& group : IsoSplit(labels, '*'))
                        d.labels.push_back(IsoSplit(group, '!'));
                }
                if (!ParseFormatList(item(2), d.formats))
                    return false;
                d.hasFormats = !d.formats.empty();
            }
        }
        descs_.push_back(std::move(d));
    }
    if (ddr_.level < 3) {
        // Below level 3, tags must be unique, control tags 0 to 9 must come first in rising order,
        // and tag 1 must be among them.
        std::set<std::string> seen;
        bool pastControls = false, haveOne = false;
        long last = -1;
        for (const Iso8211FieldDesc& d : descs_) {
            if (!seen.insert(d.tag).second)
                return false;
            long n = 0;
            const bool control = IsoNumericTag(d.tag, n) && n >= 0 && n <= 9;
            if (control) {
                if (pastControls || n <= last)
                    return false;
                last = n;
                haveOne |= n == 1;
            } else {
                pastControls = true;
            }
        }
        if (!haveOne)
            return false;
    }
    // Each description's format list unrolled, so that taking items cycles through one list.
    for (const Iso8211FieldDesc& d : descs_) {
        std::vector<FlatItem> flat;
        // Writes out repeats and groups in reading order, so "(A,2(I,R))" becomes A, I, R, I, R. A
        // repeat of 0 adds nothing.
        struct Unroll {
            static bool Run(const std::vector<Iso8211FormatItem>& items, std::vector<FlatItem>& out)
            {
                for (const Iso8211FormatItem& it : items)
                    for (int r = 0; r < it.repeat; ++r) {
                        if (out.size() > kIsoMaxFlatItems)
                            return false;
                        if (!it.type) {
                            if (!Run(it.children, out))
                                return false;
                        } else {
                            out.push_back({it.type, it.width, it.hasWidth, it.delimiter, it.hasDelimiter});
                        }
                    }
                return true;
            }
        };
        if (!Unroll::Run(d.formats, flat))
            return false;
        // Pushed for descriptions without formats too, as an empty list, because flat_ is looked
        // up by the index in descs_.
        flat_.push_back(std::move(flat));
    }
    // A record length of 0 in the leader is replaced by the base address plus the lengths of the
    // fields read. The first data record is found at this offset.
    descriptiveLength_ = ddr_.recordLength > 0 ? ddr_.recordLength : consumed;
    described_ = true;
    return true;
}

// Looks one byte ahead for the next record. The end of the file, 0x1A or '^' in that place ends
// the data; any other byte is pushed back, so the file position stays at the start of the next
// leader.
void Iso8211File::TestEnd()
{
    const int c = std::fgetc(file_);
    if (c == EOF || c == 0x1A || c == '^')
        endOfFile_ = true;
    else
        std::ungetc(c, file_);
}

// Parses the descriptions once; a later call only moves to the first data record again. The buffer
// is optional and receives the raw descriptive record, and one that is too small makes the call
// fail.
int Iso8211File::Iso8211ReadDescriptive(char* buffer, size_t size, int* status)
{
    if (status)
        *status = kIso8211Failed;
    if (!described_ && !ParseDescriptive())
        return 0;
    if (buffer) {
        if (size_t(descriptiveLength_) > size)
            return 0;
        std::rewind(file_);
        if (std::fread(buffer, 1, size_t(descriptiveLength_), file_) != size_t(descriptiveLength_))
            return 0;
    }
    // Needed whether or not the buffer was filled, since parsing may have left the file elsewhere.
    if (std::fseek(file_, descriptiveLength_, SEEK_SET) != 0)
        return 0;
    // Drops the current record. With reuse_ cleared, the next record must bring its own leader.
    haveRecord_ = false;
    reuse_ = false;
    endOfFile_ = false;
    fields_.clear();
    TestEnd();
    if (status)
        *status = endOfFile_ ? kIso8211EndOfFile : kIso8211EndOfRecord;
    return 1;
}

// The number of values in one labelled row. "A!B" gives 2; a first group with a single name leaves
// the width to the second group, so "*X!Y" also gives 2.
size_t Iso8211File::RowWidth(const Iso8211FieldDesc& d) const
{
    if (d.labels.empty())
        return 1;
    if (d.labels[0].size() > 1)
        return d.labels[0].size();
    if (d.labels.size() == 1)
        return 1;
    return std::max<size_t>(1, d.labels[1].size());
}

// Reads the array's shape from the front of the data: a count from 2 to 64, then that many
// lengths, each ended by a unit terminator. With ; for that terminator, "2;3;4;" gives three
// values and a dimensionCount of 3, and at is left on the first element. LabelOf and FormatOf use
// dimensionCount to tell these values from the array's own.
bool Iso8211File::DimensionsFromData(Field& f, size_t& at)
{
    auto number = [&](long& out) {
        const size_t end = f.data.find(kIso8211UnitTerminator, at);
        if (end == std::string::npos)
            return false;
        out = std::strtol(f.data.substr(at, end - at).c_str(), nullptr, 10);
        at = end + 1;
        return true;
    };
    long count = 0;
    if (!number(count) || count <= 1 || count > 64)
        return false;
    f.values.push_back({std::to_string(count), true, -1, true});
    for (long i = 0; i < count; ++i) {
        long length = 0;
        if (!number(length))
            return false;
        f.values.push_back({std::to_string(length), true, -1, true});
    }
    f.dimensionCount = int(count) + 1;
    return true;
}

// Takes values by cycling through the unrolled formats until the data or the field ends. With two
// items, five values get the format indexes 0, 1, 0, 1, 0. Returns false when the data does not
// fit the format; an empty item list succeeds with no values added.
bool Iso8211File::ExtractByFormat(Field& f, const std::vector<FlatItem>& items, size_t& at, bool withLabels,
                                   size_t rowWidth)
{
    const std::string& data = f.data;
    const size_t size = data.size();
    if (items.empty())
        return true;
    size_t k = 0, inRow = 0;
    size_t bit = 0; // bits of data[at] already taken by packed bit fields
    while (at < size) {
        const size_t index = k++ % items.size();
        const FlatItem& it = items[index];
        Value v;
        v.format = int(index);
        bool ranIntoTerminator = false;
        if (it.type == 'B' && it.hasWidth) {
            const size_t bits = size_t(it.width);
            const size_t bytes = (bits + 7) / 8;
            // Rounds up to the last byte touched. After a B(4) at the start, a B(12) needs (0 + 4
            // + 12 + 7) / 8 = 2 bytes of data.
            if ((at * 8 + bit + bits + 7) / 8 > size || bits == 0)
                return false;
            v.bytes.assign(bytes, '\0');
            // Copies bit by bit, highest first, because a value may start within a byte. The
            // result is left-aligned: the four bits 1010 become the byte 0xA0.
            for (size_t b = 0; b < bits; ++b) {
                const size_t from = at * 8 + bit + b;
                if (static_cast<unsigned char>(data[from / 8]) & (0x80 >> (from % 8)))
                    v.bytes[b / 8] = char(static_cast<unsigned char>(v.bytes[b / 8]) | (0x80 >> (b % 8)));
            }
            const size_t end = at * 8 + bit + bits;
            at = end / 8;
            bit = end % 8;
            v.present = true;
        } else {
            if (bit) {
                ++at; // a text value starts at a whole byte
                bit = 0;
                // Only the unused rest of a byte was left, which ends the field without an error.
                if (at >= size)
                    break;
            }
            if (it.type == 'B') {
                // A digit n, n digits of the bit length, then its bytes.
                const int n = data[at] - '0';
                // For "216" and two data bytes, n is 2, the bit length 16 and the byte count 2, so
                // five bytes are taken. The value keeps its length prefix.
                if (n < 0 || n > 9 || at + 1 + size_t(n) > size)
                    return false;
                const long bits = std::strtol(data.substr(at + 1, size_t(n)).c_str(), nullptr, 10);
                const size_t bytes = size_t((bits + 7) / 8);
                if (bits < 0 || at + 1 + size_t(n) + bytes > size)
                    return false;
                v.bytes = data.substr(at, 1 + size_t(n) + bytes);
                at += 1 + size_t(n) + bytes;
                v.present = true;
            } else if (it.hasWidth) {
                const size_t w = size_t(it.width);
                if (w == 0)
                    return false;
                // A field terminator may cut a fixed-width value short by exactly one character.
                // With width 5 at offset 10, a terminator at 14 gives four characters and ends the
                // field, one at 12 is an error, and one at 15 or later leaves the value whole.
                const size_t terminator = data.find(kIso8211FieldTerminator, at);
                if (terminator != std::string::npos && terminator < at + w - 1)
                    return false;
                if (terminator == at + w - 1) {
                    v.bytes = data.substr(at, w - 1);
                    ranIntoTerminator = true;
                } else {
                    if (at + w > size)
                        return false;
                    v.bytes = data.substr(at, w);
                }
                at += w;
            } else {
                // Without its own delimiter a value ends at a unit terminator. A field terminator
                // also stops it and ends the field, and a value that meets neither runs to the end
                // of the data.
                const char delimiter = it.hasDelimiter ? it.delimiter : kIso8211UnitTerminator;
                size_t end = at;
                while (end < size && data[end] != delimiter && data[end] != kIso8211FieldTerminator)
                    ++end;
                v.bytes = data.substr(at, end - at);
                ranIntoTerminator = end < size && data[end] == kIso8211FieldTerminator;
                at = end < size ? end + 1 : end;
            }
            // An empty text value is still stored, marked as not present, so the values after it
            // keep their place in the format cycle.
            v.present = !v.bytes.empty();
        }
        f.values.push_back(std::move(v));
        ++inRow;
        if (ranIntoTerminator || at >= size)
            break;
        // With labels, the closing terminator is looked for only after a complete row; without
        // them, after every value.
        if (!withLabels || inRow % rowWidth == 0) {
            // Binary data can contain the terminator's byte value, so after a bit field the
            // content proves nothing. Only the very last byte of the field, reached on a byte
            // boundary, is taken as the terminator.
            const bool bitField = it.type == 'B';
            if (bitField ? (at == size - 1 && bit == 0) : data[at] == kIso8211FieldTerminator) {
                ++at;
                break;
            }
        }
    }
    return true;
}

// Chooses how to split by what the description offers: formats first, then labels, then plain
// terminators. A false result makes NextRecord reject the whole record.
bool Iso8211File::Decompose(Field& f)
{
    const Iso8211FieldDesc* d = f.desc;
    f.values.clear();
    f.dimensionCount = 0;
    const std::string& data = f.data;
    if (!d || d->controls.empty()) {
        // Without a description or controls the field becomes one value, less its last byte, the
        // terminator. Format -1 means that no format item applies.
        f.values.push_back({data.empty() ? std::string() : data.substr(0, data.size() - 1), data.size() > 1, -1, false});
        return true;
    }
    const std::vector<FlatItem>& items = flat_[size_t(d - descs_.data())];
    const char code = d->StructureCode();
    size_t at = 0;
    auto splitValues = [&](size_t from, size_t to) {
        std::string item;
        for (size_t i = from; i < to; ++i) {
            const char c = data[i];
            if (c == kIso8211UnitTerminator || c == kIso8211FieldTerminator) {
                if (!item.empty())
                    f.values.push_back({item, true, -1, false});
                item.clear();
            } else {
                item.push_back(c);
            }
        }
        if (!item.empty())
            f.values.push_back({item, true, -1, false});
    };
    const bool labels = !d->labels.empty();
    if (d->hasFormats && !labels) {
        // An array whose description names no dimensions carries them at the front of its data,
        // and they must be read before the elements.
        if (code == '2' && d->dimensions.empty() && !DimensionsFromData(f, at))
            return false;
        return ExtractByFormat(f, items, at, false, 1);
    }
    if (d->hasFormats)
        return ExtractByFormat(f, items, at, true, RowWidth(*d));
    if (labels) {
        size_t end = data.find(kIso8211FieldTerminator);
        splitValues(0, end == std::string::npos ? data.size() : end);
        return true;
    }
    if (code == '2') {
        if (d->dimensions.empty() && !DimensionsFromData(f, at))
            return false;
        if (data.size() > kIsoMaxUnsizedField)
            return false;
    }
    splitValues(at, data.size());
    return true;
}

// Loads the next record and puts the cursor before its first value. haveRecord_ stays false until
// every field has been split, so a failure part way leaves no current record.
bool Iso8211File::NextRecord()
{
    if (!described_ || endOfFile_)
        return false;
    fields_.clear();
    haveRecord_ = false;
    recordOffset_ = std::ftell(file_);
    // Kept for Iso8211BackRecord, which removes the entry again when it steps back.
    recordOffsets_.push_back(recordOffset_);
    // After a leader with the id 'R', the records that follow are field areas only and are read
    // with the same leader and directory.
    if (!reuse_) {
        if (!ReadLeader(leader_, false) || !ReadDirectory(leader_, directory_))
            return false;
        reuse_ = leader_.id == 'R';
        // A record without fields holds nothing to read, at every level.
        if (directory_.empty())
            return false;
        // Below level 3, the first field must have tag number 1 and each tag a description. At
        // level 3 an undescribed field is allowed and becomes a single value.
        if (ddr_.level < 3) {
            long n = 0;
            if (directory_.empty() || !IsoNumericTag(directory_[0].tag, n) || n != 1)
                return false;
            for (const Entry& e : directory_)
                if (!FindDesc(e.tag))
                    return false;
        }
        // A length of 0 is worked out from the last directory entry: base 58, position 40 and
        // length 10 give 108.
        if (leader_.recordLength == 0 && !directory_.empty())
            leader_.recordLength = leader_.base + directory_.back().position + directory_.back().length;
    }
    const long area = leader_.recordLength - leader_.base;
    if (area < 0)
        return false;
    const long here = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    const long fileSize = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    // As with the descriptions, the size is checked before memory is allocated for it.
    if (area > fileSize - here)
        return false;
    std::string bytes(size_t(area), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        return false;
    for (const Entry& e : directory_) {
        // The position is tested first, so area - e.position cannot be negative in the second
        // test.
        if (e.position > area || e.length > area - e.position)
            return false;
        Field f;
        f.tag = e.tag;
        f.desc = FindDesc(e.tag);
        f.data = bytes.substr(size_t(e.position), size_t(e.length));
        if (!Decompose(f))
            return false;
        fields_.push_back(std::move(f));
    }
    haveRecord_ = true;
    field_ = 0;
    // -1 stands before the first value, so the next subfield read moves to value 0.
    value_ = -1;
    fieldStarted_ = false;
    // Looking ahead now lets the read calls report the end of the file along with the last value
    // instead of one call later.
    TestEnd();
    return true;
}

// Returns the field data of the next record joined together, without leader and directory. The
// cursor stays before the first field, so field and subfield reads then walk this same record. The
// record is loaded before the buffer is measured, so when the buffer is too small the call returns
// 0 with the record already current.
int Iso8211File::Iso8211ReadRecord(char* buffer, size_t size, size_t* length, int* status)
{
    if (status)
        *status = endOfFile_ ? kIso8211EndOfFile : kIso8211Failed;
    if (!NextRecord())
        return 0;
    size_t n = 0;
    for (const Field& f : fields_)
        n += f.data.size();
    if (buffer) {
        if (n > size)
            return 0;
        size_t at = 0;
        for (const Field& f : fields_) {
            std::memcpy(buffer + at, f.data.data(), f.data.size());
            at += f.data.size();
        }
    }
    if (length)
        *length = n;
    if (status)
        *status = endOfFile_ ? kIso8211EndOfFile : kIso8211InRecord;
    return 1;
}

int Iso8211File::Iso8211ReadField(std::string* tag, char* leaderId, std::string* data, int* status)
{
    if (status)
        *status = kIso8211Failed;
    bool newRecord = false;
    // fieldStarted_ tells whether the current field was already handed out. If so, the one after
    // it is wanted: with three fields and field_ at 2, a started field leads to the next record
    // and an unstarted one is returned now.
    if (!haveRecord_ || (fieldStarted_ ? field_ + 1 : field_) >= fields_.size()) {
        if (!NextRecord()) {
            if (status && endOfFile_)
                *status = kIso8211EndOfFile;
            return 0;
        }
        newRecord = true;
    } else if (fieldStarted_) {
        ++field_;
    }
    if (field_ >= fields_.size())
        return 0;
    fieldStarted_ = true;
    const Field& f = fields_[field_];
    // The whole field counts as read, so a subfield read after this goes on to the next field.
    value_ = long(f.values.size()) - 1;
    if (tag)
        *tag = f.tag;
    if (leaderId)
        *leaderId = leader_.id;
    if (data) {
        data->clear();
        for (const Value& v : f.values)
            *data += v.bytes + kIso8211UnitTerminator;
        *data += kIso8211FieldTerminator;
    }
    if (status) {
        // The end of a record outranks its start, so a record with a single field reports
        // kIso8211EndOfRecord or kIso8211EndOfFile, not kIso8211NewRecord.
        const bool last = field_ + 1 >= fields_.size();
        *status = last ? (endOfFile_ ? kIso8211EndOfFile : kIso8211EndOfRecord)
                       : newRecord ? kIso8211NewRecord : kIso8211InRecord;
    }
    return 1;
}

int Iso8211File::Iso8211ReadSubfield(std::string* tag, char* leaderId, std::string* value, int* status)
{
    if (status)
        *status = kIso8211Failed;
    bool newRecord = false, newField = false;
    // Loops because a field can have no values; such fields are passed over, into the next record
    // if need be.
    for (;;) {
        if (!haveRecord_ || field_ >= fields_.size()) {
            if (!NextRecord()) {
                if (status && endOfFile_)
                    *status = kIso8211EndOfFile;
                return 0;
            }
            newRecord = newField = true;
        }
        // True for a field just entered and after Iso8211BackField, and in both cases reading
        // begins at its first value.
        if (!fieldStarted_) {
            fieldStarted_ = true;
            value_ = -1;
            newField = true;
        }
        if (value_ + 1 < long(fields_[field_].values.size())) {
            ++value_;
            break;
        }
        ++field_;
        fieldStarted_ = false;
    }
    const Field& f = fields_[field_];
    const Value& v = f.values[size_t(value_)];
    if (tag)
        *tag = f.tag;
    if (leaderId)
        *leaderId = leader_.id;
    if (value)
        *value = v.bytes;
    if (status) {
        const bool lastOfField = value_ + 1 >= long(f.values.size());
        bool lastOfRecord = lastOfField;
        // Later fields without values would be passed over anyway, so they do not keep this value
        // from being the last of the record.
        for (size_t i = field_ + 1; i < fields_.size() && lastOfRecord; ++i)
            lastOfRecord = fields_[i].values.empty();
        // The end of the file comes first, then the start of a record, which a caller needs to
        // take the record's description.
        *status = lastOfRecord && endOfFile_ ? kIso8211EndOfFile
                  : newRecord                ? kIso8211NewRecord
                  : lastOfRecord             ? kIso8211EndOfRecord
                  : newField                 ? kIso8211NewField
                  : lastOfField              ? kIso8211EndOfField
                                             : kIso8211InRecord;
    }
    return 1;
}

// Works the label out from the value's position alone. The dimension numbers at the front have
// fixed names, and a single label group repeats for as many rows as there are.
std::string Iso8211File::LabelOf(const Field& f, size_t index) const
{
    if (index < size_t(f.dimensionCount))
        return index == 0 ? "NUMBER OF DIMENSIONS" : "DIMENSION LENGTH";
    if (!f.desc || f.desc->labels.empty())
        return {};
    size_t e = index - size_t(f.dimensionCount);
    const auto& groups = f.desc->labels;
    if (groups.size() == 1)
        return groups[0][e % groups[0].size()];
    std::vector<std::string> parts(groups.size());
    // Several groups act like the digits of a counter, the last one changing fastest. For {A, B}
    // and {C, D}, value 2 takes C with 2 % 2 = 0, carries 2 / 2 = 1 and takes B, giving "B!C".
    for (size_t g = groups.size(); g-- > 0;) {
        const size_t n = std::max<size_t>(1, groups[g].size());
        parts[g] = groups[g][e % n];
        e /= n;
    }
    std::string label;
    for (size_t g = 0; g < parts.size(); ++g)
        label += (g ? "!" : "") + parts[g];
    return label;
}

std::string Iso8211File::FormatOf(const Field& f, size_t index) const
{
    if (index < size_t(f.dimensionCount))
        return "I";
    const Value& v = f.values[index];
    if (!f.desc || v.format < 0)
        return {};
    // The format index refers to the unrolled list, so no repeat count appears: each value of
    // "3A(2)" reports "A(2)".
    const FlatItem& it = flat_[size_t(f.desc - descs_.data())][size_t(v.format)];
    std::string text(1, it.type);
    if (it.hasWidth)
        text += "(" + std::to_string(it.width) + ")";
    else if (it.hasDelimiter)
        text += std::string("(") + it.delimiter + ")";
    return text;
}

// Describes the value the cursor stands on without moving it. Returns 0 before the first value of
// a field has been read; after Iso8211ReadField it describes that field's last value.
int Iso8211File::Iso8211CheckSubfield(const std::string&, std::string* label, std::string* format) const
{
    if (!haveRecord_ || field_ >= fields_.size() || value_ < 0 ||
        size_t(value_) >= fields_[field_].values.size())
        return 0;
    if (label)
        *label = LabelOf(fields_[field_], size_t(value_));
    if (format)
        *format = FormatOf(fields_[field_], size_t(value_));
    return 1;
}

namespace {

// Joins the labels with the separators they were split at, so the text matches the description.
std::string IsoLabelsText(const Iso8211FieldDesc& d)
{
    std::string text;
    for (size_t g = 0; g < d.labels.size(); ++g) {
        if (g)
            text += '*';
        for (size_t i = 0; i < d.labels[g].size(); ++i)
            text += (i ? "!" : "") + d.labels[g][i];
    }
    return text;
}

} // namespace

// Needs only a loaded record: before any field read it reports on the first field. The length
// counts the raw bytes of the field, terminators included.
int Iso8211File::Iso8211CheckField(std::string* tag, std::string* length, std::string* name, std::string* controls,
                                    std::string* labels, std::string* formats) const
{
    if (!haveRecord_ || field_ >= fields_.size())
        return 0;
    const Field& f = fields_[field_];
    if (tag)
        *tag = f.tag;
    if (length)
        *length = std::to_string(f.data.size());
    // Stands in for a missing description, so an undescribed field still gives its tag and length.
    const Iso8211FieldDesc empty;
    const Iso8211FieldDesc& d = f.desc ? *f.desc : empty;
    if (name)
        *name = d.name;
    if (controls)
        *controls = d.controls;
    if (labels)
        *labels = IsoLabelsText(d);
    if (formats)
        *formats = FormatListText(d.formats);
    return 1;
}

// Adds one line for each different described tag in the record. The lines are appended to text, so
// the caller decides whether it starts out empty.
int Iso8211File::Iso8211DescribeRecord(size_t* length, char* leaderId, std::string* text) const
{
    if (!haveRecord_)
        return 0;
    if (length)
        *length = size_t(leader_.recordLength);
    if (leaderId)
        *leaderId = leader_.id;
    if (text) {
        std::set<std::string> seen;
        for (const Field& f : fields_) {
            if (!seen.insert(f.tag).second || !f.desc)
                continue;
            *text += f.tag + " " + f.desc->controls + " " + f.desc->name + " " + IsoLabelsText(*f.desc) + " " +
                     FormatListText(f.desc->formats) + "\n";
        }
    }
    return 1;
}

// Goes back to the start of the current record, so the next read loads it again. It drops that
// record, so a second call in a row returns 0 and earlier records cannot be reached this way.
int Iso8211File::Iso8211BackRecord(int* status)
{
    if (status)
        *status = kIso8211Failed;
    if (!haveRecord_ || std::fseek(file_, recordOffset_, SEEK_SET) != 0)
        return 0;
    // NextRecord adds this offset again when the record is reread.
    if (!recordOffsets_.empty())
        recordOffsets_.pop_back();
    // The record that carried the reused leader reads its leader again.
    if (reuse_ && recordOffsets_.empty())
        reuse_ = false;
    haveRecord_ = false;
    // The look-ahead after the record may have set this, and NextRecord would then refuse to read
    // the record again.
    endOfFile_ = false;
    fields_.clear();
    if (status)
        *status = kIso8211NewRecord;
    return 1;
}

// Makes the current field unread, so the next field or subfield read starts it over; it does not
// go to the field before.
int Iso8211File::Iso8211BackField(int* status)
{
    if (status)
        *status = kIso8211Failed;
    if (!haveRecord_ || field_ >= fields_.size())
        return 0;
    fieldStarted_ = false;
    value_ = -1;
    if (status)
        *status = kIso8211NewField;
    return 1;
}

// The next subfield read returns the current value once more. From the first value the cursor goes
// to -1; a further call returns 0, so it cannot reach into the previous field.
int Iso8211File::Iso8211BackSubfield(int* status)
{
    if (status)
        *status = kIso8211Failed;
    if (!haveRecord_ || field_ >= fields_.size() || value_ < 0)
        return 0;
    --value_;
    if (status)
        *status = kIso8211InRecord;
    return 1;
}

int Iso8211File::Iso8211PeekSubfield(const std::string& tag, std::string* label, std::string* format, int* status)
{
    // The whole reading position is kept and put back, also when the peek crossed a record.
    const long position = std::ftell(file_);
    // A full copy is needed, because crossing into another record clears fields_. The copied
    // fields still point into descs_, which reading does not change.
    const auto fields = fields_;
    const Leader leader = leader_;
    const auto directory = directory_;
    const bool reuse = reuse_, haveRecord = haveRecord_, endOfFile = endOfFile_, started = fieldStarted_;
    const size_t field = field_;
    const long value = value_, recordOffset = recordOffset_;
    // Reading can only append offsets, so the old count is enough to restore the list.
    const size_t offsets = recordOffsets_.size();
    // The check describes the peeked value because the cursor still stands on it, so it must run
    // before anything is put back. The status is the one an ordinary subfield read would have
    // given.
    const int ok = Iso8211ReadSubfield(nullptr, nullptr, nullptr, status) && Iso8211CheckSubfield(tag, label, format);
    std::fseek(file_, position, SEEK_SET);
    fields_ = fields;
    leader_ = leader;
    directory_ = directory;
    reuse_ = reuse, haveRecord_ = haveRecord, endOfFile_ = endOfFile, fieldStarted_ = started;
    field_ = field, value_ = value, recordOffset_ = recordOffset;
    recordOffsets_.resize(offsets);
    return ok;
}
