/*
 * Maps menu identities to preset file names and back, and writes preset files into the program's
 * presets folder. Both savers build the complete content in memory first and then pass it to
 * WritePresetFile, which resolves the name through ResolvePresetFile before it opens anything, so
 * a refused name or a failed build touches no file. The name lookups share one table, where an
 * entry's index plus one is the number its identity spells. Reading a shape list works on bytes
 * the caller already holds and opens no file.
 */
#include "quarn/tree/TreePresetNames.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// The names of the listed presets, in identity order from '0001'; the leaf list adds one more.
constexpr const char* kPresetTreeNames[] = {
    "Acacia", "Apple", "Common Ash", "Mountain Ash", "Aspen", "Bamboo", "Baobab", "Basswood", "Beech", "Birch",
    "Cedar of Lebanon", "White Cedar", "Horse Chestnut", "Bald Cypress", "Italian Cypress", "Dogwood", "Elm",
    "Eucalyptus", "Fir Tree", "Douglas Fir", "Ginkgo", "Sweet Gum", "Hemlock", "Common Holly", "HornBeam",
    "Joshua Tree", "Common Juniper", "Common Lime", "Magnolia", "Mangrove", "Japanese Maple", "Norway Maple",
    "Silver Maple", "Sugar Maple", "Monkey Puzzle", "RedOak", "White Oak", "Russian Olive", "Coconut Palm",
    "Date Palm", "Papaya", "Austrian Pine", "Norfolk Island pine", "Scotts Pine", "White Pine", "American Plum",
    "Poplar", "Rhododendron", "Sassafras", "Seagrape", "Giant Sequoia", "Spruce", "Norway Spruce", "Sumac",
    "Sycamore", "Tamarack", "Tulip Tree", "Black Walnut", "Weeping Willow", "Yew"};
constexpr size_t kPresetTreeCount = sizeof kPresetTreeNames / sizeof kPresetTreeNames[0];

// Tree and leaf names of one species share an index, so both kinds of lookup use the same
// numbering; the extra leaf entry comes last to keep it that way.
struct SPresetFileTables {
    std::string tree[kPresetTreeCount];
    std::string leaf[kPresetTreeCount + 1];
    SPresetFileTables()
    {
        for (size_t i = 0; i < kPresetTreeCount; ++i) {
            tree[i] = std::string(kPresetTreeNames[i]) + ".tps";
            leaf[i] = std::string(kPresetTreeNames[i]) + ".lps";
        }
        leaf[kPresetTreeCount] = "User Leaf.lps";
    }
};

// Built on the first call and kept from then on, so the c_str() pointers the lookups hand out stay
// valid after they return.
const SPresetFileTables& PresetFileTables()
{
    static const SPresetFileTables tables;
    return tables;
}

// The position (from 1) of a four-character code written as four upper-case hexadecimal
// digits; 0 for any other code.
uint32_t PresetIdentityNumber(uint32_t identity)
{
    uint32_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((identity >> shift) & 0xFF);
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return 0;
        // Each digit moves the earlier ones up: '003C' gives 0, 0, 3, then 3 * 16 + 12 = 60, the
        // last tree.
        n = n * 16 + digit;
    }
    return n;
}

// The inverse of PresetIdentityNumber: 60 prints as "003C" and packs, first character highest, to
// 0x30303343. The mask holds the text to four digits.
uint32_t PresetIdentityOf(uint32_t number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(number & 0xFFFF));
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

// "presets/<name>" resolved below the program's folder; -120 for a name that is empty, holds a
// folder separator or is "." or "..".
int32_t ResolvePresetFile(const char* name, CFileSp& out)
{
    if (!name || !*name)
        return kErrInvalidPath;
    char converted[256];
    CIntlSupport::CharMacToWin(converted, sizeof converted, name);
    // The separator and dot tests look at the converted text because that is what enters the path.
    // A name of 256 bytes or more is refused, as it cannot fit the buffer with its terminator.
    if (std::strlen(name) >= sizeof converted || std::strpbrk(converted, "/\\") ||
        std::strcmp(converted, ".") == 0 || std::strcmp(converted, "..") == 0)
        return kErrInvalidPath;
    if (!HostPresent())
        return kErrInvalidPath;
    const std::string relative = std::string("presets\\") + converted;
    return HostResolve(EHostFolder::kProgram, relative.c_str(), out);
}

// The bytes as the whole content of the preset file (made with the type when missing).
int32_t WritePresetFile(const char* name, const char* type, const uint8_t* data, uint32_t size)
{
    CFileSp spec;
    if (const int32_t r = ResolvePresetFile(name, spec))
        return r;
    CFile file(spec);
    int32_t r = file.Open(CFile::kPermReadWrite);
    if (r == kErrFileNotFound) {
        if ((r = file.Create("Vld6", type)) != kNoErr)
            return r;
        r = file.Open(CFile::kPermReadWrite);
    }
    if (r != kNoErr)
        return r;
    // Write gets the count in a variable, which is compared with the size afterwards to catch a
    // short write that returned no error.
    uint32_t n = size;
    // Emptied first, so that shorter content leaves no tail of the old file behind.
    r = file.SetSize(0);
    if (r == kNoErr)
        r = file.Write(n, reinterpret_cast<const char*>(data));
    if (r == kNoErr && n != size)
        r = kErrDiskFull;
    // The file is closed even after a failed write, but the earlier error wins over the one from
    // closing.
    const int32_t closed = file.Close();
    return r != kNoErr ? r : closed;
}

// The type of v sets how many bytes are written, so callers cast to the stored type: a bare
// list.size() would take the width of size_t. The caller must have room for the field.
template <class T>
void PutPresetField(uint8_t*& at, T v)
{
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}

// stat follows links, so a link to a folder counts as one.
bool IsPresetFolder(const CFileSp& spec)
{
    struct stat st {};
    return stat(spec.Path(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int32_t SaveShapePresetFile(const char* name, const std::vector<STreeShapeEntry>& list)
{
    // Counted in 64 bits so that a long list cannot wrap; two entries take 8 + 2 * 88 = 184 bytes.
    // The limit below also keeps the entry count within its int32 field.
    const uint64_t size = 8 + uint64_t(kTreeShapeEntrySize) * list.size();
    if (size > 0x7FFFFFFF)
        return kErrOutOfMemory;
    uint8_t* data = new (std::nothrow) uint8_t[size_t(size)]();
    if (!data)
        return kErrOutOfMemory;
    uint8_t* at = data;
    PutPresetField(at, int32_t(1));
    PutPresetField(at, int32_t(list.size()));
    for (const STreeShapeEntry& e : list) {
        // This order must match the indices ReadShapePresetBytes takes from v: both end heights
        // first, then the two inner points.
        for (double v : {e.curve.p[0].y, e.curve.p[3].y, e.curve.p[1].x, e.curve.p[1].y, e.curve.p[2].x,
                         e.curve.p[2].y})
            PutPresetField(at, v);
        // The name with its terminator; the rest of the field stays zero, so equal lists give
        // equal files.
        std::memcpy(at, e.name, strnlen(e.name, STreeShapeEntry::kNameSize - 1));
        at += STreeShapeEntry::kNameSize;
    }
    const int32_t r = WritePresetFile(name, "tshp", data, uint32_t(size));
    delete[] data;
    return r;
}

// The name after the first 48 bytes is single characters and needs no swap.
void FlipShapeEntry(uint8_t* entry)
{
    for (int i = 0; i < 6; ++i) {
        double v;
        std::memcpy(&v, entry + 8 * i, sizeof v);
        v = ByteFlip_(v);
        std::memcpy(entry + 8 * i, &v, sizeof v);
    }
}

int32_t ReadShapePresetBytes(const uint8_t* data, uint32_t size, std::vector<STreeShapeEntry>& out)
{
    // Cleared before any check, so every failure returns an empty list.
    out.clear();
    if (!data || size < 8)
        return kErrDamagedMedia;
    int32_t mark, count;
    std::memcpy(&mark, data, 4);
    std::memcpy(&count, data + 4, 4);
    // A file from a machine of the other byte order shows its 1 as 0x01000000, which swaps back to
    // 1; any other mark is refused.
    const bool foreign = mark != 1;
    if (foreign && ByteFlip_(mark) != 1)
        return kErrDamagedMedia;
    if (foreign)
        count = ByteFlip_(count);
    // Checked before the list is sized, so a damaged count cannot ask for more entries than the
    // bytes hold. Bytes after the last entry are ignored.
    if (count < 0 || uint64_t(count) * kTreeShapeEntrySize > size - 8)
        return kErrDamagedMedia;
    try {
        out.resize(size_t(count));
    } catch (...) {
        return kErrOutOfMemory;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t entry[kTreeShapeEntrySize];
        // Copied out so that swapping leaves the caller's bytes alone and their alignment does not
        // matter.
        std::memcpy(entry, data + 8 + uint64_t(i) * kTreeShapeEntrySize, sizeof entry);
        if (foreign)
            FlipShapeEntry(entry);
        double v[6];
        std::memcpy(v, entry, sizeof v);
        STreeShapeEntry& e = out[size_t(i)];
        // The coordinates the file omits come back as zero: x of both end points and z of all
        // four.
        STreeCurve::FromPoints(C3dVector(0, v[0], 0), C3dVector(v[2], v[3], 0), C3dVector(v[4], v[5], 0),
                               C3dVector(0, v[1], 0), e.curve);
        std::memcpy(e.name, entry + 48, STreeShapeEntry::kNameSize);
        e.name[STreeShapeEntry::kNameSize - 1] = 0;
    }
    return kNoErr;
}

int32_t SaveLeafPresetFile(const char* name, const CLeafMeshSet* set)
{
    if (!set)
        return kErrInvalidParameter;
    const uint64_t size = set->RecordSize();
    if (size > 0x7FFFFFFF)
        return kErrOutOfMemory;
    uint8_t* data = new (std::nothrow) uint8_t[size_t(size)]();
    if (!data)
        return kErrOutOfMemory;
    uint32_t offset = 0;
    // RecordSize fixed the buffer, and WriteRecord must fit it; if it fails, the preset file is
    // not opened.
    int32_t r = set->WriteRecord(data, uint32_t(size), offset) ? kNoErr : kErrInvalidSize;
    if (r == kNoErr)
        r = WritePresetFile(name, "lpre", data, uint32_t(size));
    delete[] data;
    return r;
}

const char* TreePresetFileByIdentity(uint32_t identity)
{
    const uint32_t n = PresetIdentityNumber(identity);
    return n >= 1 && n <= kPresetTreeCount ? PresetFileTables().tree[n - 1].c_str() : nullptr;
}

const char* LeafPresetFileByIdentity(uint32_t identity)
{
    const uint32_t n = PresetIdentityNumber(identity);
    // One more than for trees: '003D' is 61 and gives "User Leaf.lps", while the tree lookup
    // returns null for it.
    return n >= 1 && n <= kPresetTreeCount + 1 ? PresetFileTables().leaf[n - 1].c_str() : nullptr;
}

uint32_t TreePresetIdentityByFile(const char* name)
{
    if (!name)
        return 0;
    const SPresetFileTables& t = PresetFileTables();
    // The match is exact, with extension and letter case: "Yew.tps" is found, "yew.tps" is not.
    for (size_t i = 0; i < kPresetTreeCount; ++i)
        if (t.tree[i] == name)
            return PresetIdentityOf(uint32_t(i + 1));
    return 0;
}

uint32_t LeafPresetIdentityByFile(const char* name)
{
    if (!name)
        return 0;
    const SPresetFileTables& t = PresetFileTables();
    for (size_t i = 0; i <= kPresetTreeCount; ++i)
        if (t.leaf[i] == name)
            return PresetIdentityOf(uint32_t(i + 1));
    return 0;
}

int32_t FindTreePresetFolder(CFileSp& out)
{
    CFileSp presets, trees;
    bool found = HostResolve(EHostFolder::kProgram, "Presets", presets) == kNoErr && IsPresetFolder(presets);
    if (found) {
        std::string path = presets.Path();
        if (!path.empty() && path.back() != '/')
            path += '/';
        found = trees.Set((path + "Trees").c_str()) == kNoErr && IsPresetFolder(trees);
    }
    if (!found) {
        HostTell(kErrInvalidPath);
        return 1;
    }
    // Set only on success; after a failure the caller's value is unchanged.
    out = trees;
    return 0;
}
