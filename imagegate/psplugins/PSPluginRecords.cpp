#include "imagegate/psplugins/PSPluginRecords.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kPlugInCacheVersion = 2;
constexpr uint32_t kPlugInCacheHeader = 8;

void PSRecPut32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

uint32_t PSRecGet32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A stored text: at most size - 1 bytes of the field, terminated.
void PSRecGetText(const uint8_t* at, uint32_t field, char* out, uint32_t size)
{
    const uint32_t n = field < size ? field : size;
    uint32_t length = 0;
    while (length + 1 < n && at[length])
        ++length;
    std::memcpy(out, at, length);
    out[length] = 0;
}

int32_t PSRecCount(uint32_t stored)
{
    const int32_t n = int32_t(stored);
    return n < 0 ? 0 : n > sPSPluginRecord::kMaxTypes ? sPSPluginRecord::kMaxTypes : n;
}

// Four stored characters as a code, first character in the high byte.
uint32_t PSRecTextCode(const uint8_t* at, bool lower)
{
    char text[5] = {char(at[0]), char(at[1]), char(at[2]), char(at[3]), 0};
    if (lower)
        LowerText(text);
    return FourCharCode(text[0], text[1], text[2], text[3]);
}

} // namespace

void EncodePlugInRecord(const sPSPluginRecord& r, uint8_t* out)
{
    std::memset(out, 0, sPSPluginRecord::kStoredSize);
    std::memcpy(out, r.name, sizeof r.name - 1);
    // The file spec's path stands 8 bytes into its 268.
    std::memcpy(out + 64 + 8, r.path, sizeof r.path - 1);
    PSRecPut32(out + 332, r.kind);
    PSRecPut32(out + 336, r.compareStamp);
    PSRecPut32(out + 340, r.fileStamp);
    out[344] = uint8_t(r.legacyIndex);
    out[345] = uint8_t(r.legacyIndex >> 8);
    PSRecPut32(out + 348, r.legacyKind);
    PSRecPut32(out + 352, r.modes);
    out[356] = r.enabled;
    out[357] = r.inUse;
    PSRecPut32(out + 360, uint32_t(r.runsStarted));
    PSRecPut32(out + 364, uint32_t(r.runsSucceeded));
    std::memcpy(out + 384, r.entryName, sizeof r.entryName - 1);
    out[654] = r.readerActive;
    out[655] = r.writerActive;
    out[656] = r.canRead;
    out[657] = r.canWrite;
    PSRecPut32(out + 660, uint32_t(r.mostChannels));
    PSRecPut32(out + 664, r.writeType);
    PSRecPut32(out + 668, r.legacyValue);
    PSRecPut32(out + 672, r.writeExtension);
    PSRecPut32(out + 676, uint32_t(r.readTypeCount));
    PSRecPut32(out + 712, uint32_t(r.readExtensionCount));
    for (int32_t i = 0; i < sPSPluginRecord::kMaxTypes; ++i) {
        PSRecPut32(out + 680 + 4 * i, r.readTypes[i]);
        PSRecPut32(out + 716 + 4 * i, r.readExtensions[i]);
    }
}

void DecodePlugInRecord(const uint8_t* in, sPSPluginRecord& r)
{
    r = sPSPluginRecord();
    PSRecGetText(in, 64, r.name, sizeof r.name);
    PSRecGetText(in + 64 + 8, 260, r.path, sizeof r.path);
    r.kind = PSRecGet32(in + 332);
    r.compareStamp = PSRecGet32(in + 336);
    r.fileStamp = PSRecGet32(in + 340);
    r.legacyIndex = uint16_t(in[344] | in[345] << 8);
    r.legacyKind = PSRecGet32(in + 348);
    r.modes = PSRecGet32(in + 352);
    r.enabled = in[356];
    r.inUse = 0;
    r.runsStarted = int32_t(PSRecGet32(in + 360));
    r.runsSucceeded = int32_t(PSRecGet32(in + 364));
    PSRecGetText(in + 384, 256, r.entryName, sizeof r.entryName);
    r.readerActive = in[654];
    r.writerActive = in[655];
    r.canRead = in[656];
    r.canWrite = in[657];
    r.mostChannels = int32_t(PSRecGet32(in + 660));
    r.writeType = PSRecGet32(in + 664);
    r.legacyValue = PSRecGet32(in + 668);
    r.writeExtension = PSRecGet32(in + 672);
    r.readTypeCount = PSRecCount(PSRecGet32(in + 676));
    r.readExtensionCount = PSRecCount(PSRecGet32(in + 712));
    for (int32_t i = 0; i < sPSPluginRecord::kMaxTypes; ++i) {
        r.readTypes[i] = PSRecGet32(in + 680 + 4 * i);
        r.readExtensions[i] = PSRecGet32(in + 716 + 4 * i);
    }
}

bool IsPlugInFileName(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot || dot[1] != '8' || (dot[2] != 'b' && dot[2] != 'B') || !dot[3])
        return false;
    switch (dot[3]) {
    case 'a': case 'A': case 'e': case 'E': case 'i': case 'I': case 'p': case 'P':
        return true;
    case 'f': case 'F':
        return CImageGate_Options::Get_Option_EnablePSFilterPlugins() != 0;
    default:
        return false;
    }
}

// ---- Property lists -------------------------------------------------------------------------

namespace {

struct SPSProperty {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// The properties of a list, each checked against the resource's end.
class CPSPropertyList {
public:
    CPSPropertyList(const uint8_t* resource, uint32_t size)
    {
        if (!resource || size < 2 + 8)
            return;
        const uint8_t* list = resource + 2;
        const uint32_t available = size - 2;
        if (PSRecGet32(list) != 0)
            return; // only version 0 is known
        const uint32_t count = PSRecGet32(list + 4);
        uint32_t at = 8;
        for (uint32_t i = 0; i < count && available - at >= 16; ++i) {
            const uint32_t key = PSRecGet32(list + at + 4);
            const uint32_t length = PSRecGet32(list + at + 12);
            at += 16;
            if (length > available - at)
                break; // a property running past the resource ends the list
            keys_.push_back(key);
            props_.push_back({list + at, length});
            const uint32_t padded = (length + 3) & ~3u;
            at += padded > available - at ? available - at : padded;
        }
        valid_ = true;
    }

    bool Valid() const { return valid_; }
    // The first property of the key; found is false without one.
    SPSProperty Find(uint32_t key, bool& found) const
    {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key) {
                found = true;
                return props_[i];
            }
        found = false;
        return {};
    }

private:
    std::vector<uint32_t> keys_;
    std::vector<SPSProperty> props_;
    bool valid_ = false;
};

// A property of at most four bytes as a little-endian number.
uint32_t PSPropSmall(const SPSProperty& p)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < p.length && i < 4; ++i)
        v |= uint32_t(p.data[i]) << (8 * i);
    return v;
}

void PSPropPascal(const SPSProperty& p, char* out, uint32_t size)
{
    uint32_t n = p.length ? p.data[0] : 0;
    if (n > p.length - (p.length ? 1 : 0))
        n = p.length ? p.length - 1 : 0;
    if (n >= size)
        n = size - 1;
    if (n)
        std::memcpy(out, p.data + 1, n);
    out[n] = 0;
}

} // namespace

bool ReadPlugInProperties(const uint8_t* resource, uint32_t size, sPSPluginRecord& record)
{
    record = sPSPluginRecord();
    const CPSPropertyList list(resource, size);
    if (!list.Valid())
        return false;
    bool found = false;
    const SPSProperty kind = list.Find(FourCharCode('k', 'i', 'n', 'd'), found);
    record.kind = found ? PSPropSmall(kind) : 0;
    if (!record.kind)
        return false;

    const SPSProperty name = list.Find(FourCharCode('n', 'a', 'm', 'e'), found);
    if (!found)
        return false;
    char plain[256], category[256] = {};
    PSPropPascal(name, plain, sizeof plain);
    if (!plain[0])
        return false;
    const SPSProperty catg = list.Find(FourCharCode('c', 'a', 't', 'g'), found);
    if (found)
        PSPropPascal(catg, category, sizeof category);
    // Category, mark and name, cut to the field.
    record.name[0] = 0;
    if (category[0]) {
        AppendText(category, record.name, sizeof record.name);
        AppendChar(kPlugInCategoryMark, record.name, sizeof record.name);
    }
    AppendText(plain, record.name, sizeof record.name);

    const SPSProperty entry = list.Find(FourCharCode('w', 'x', '8', '6'), found);
    if (!found || !entry.length)
        return false;
    const uint32_t entryLength = entry.length < sizeof record.entryName ? entry.length : sizeof record.entryName - 1;
    uint32_t n = 0;
    while (n < entryLength && entry.data[n])
        ++n;
    std::memcpy(record.entryName, entry.data, n);
    if (!record.entryName[0])
        return false;

    if (record.kind == kPlugInFormat) {
        const SPSProperty flags = list.Find(FourCharCode('f', 'm', 't', 'f'), found);
        const uint32_t f = found && flags.length <= 4 ? PSPropSmall(flags) : 0;
        record.canRead = record.readerActive = (f & 0x20) ? 1 : 0;
        record.canWrite = record.writerActive = (f & 0x10) ? 1 : 0;
        if (record.canRead) {
            const SPSProperty types = list.Find(FourCharCode('R', 'd', 'T', 'y'), found);
            for (uint32_t i = 0; found && i + 8 <= types.length && record.readTypeCount < sPSPluginRecord::kMaxTypes;
                 i += 8)
                record.readTypes[record.readTypeCount++] = PSRecGet32(types.data + i);
            const SPSProperty exts = list.Find(FourCharCode('R', 'd', 'E', 'x'), found);
            for (uint32_t i = 0;
                 found && i + 4 <= exts.length && record.readExtensionCount < sPSPluginRecord::kMaxTypes; i += 4)
                record.readExtensions[record.readExtensionCount++] = PSRecTextCode(exts.data + i, true);
        }
        if (record.canWrite) {
            const SPSProperty type = list.Find(FourCharCode('W', 'r', 'T', 'y'), found);
            record.writeType = found && type.length >= 8 ? PSRecGet32(type.data) : record.readTypes[0];
            const SPSProperty ext = list.Find(FourCharCode('W', 'r', 'E', 'x'), found);
            record.writeExtension = found && ext.length >= 4 ? PSRecTextCode(ext.data, false)
                                    : record.readExtensionCount ? record.readExtensions[0]
                                                                : record.writeType;
        }
        const SPSProperty channels = list.Find(FourCharCode('m', 'x', 'c', 'h'), found);
        if (found && channels.length <= 32 && channels.length >= 8)
            record.mostChannels = int16_t(channels.data[6] | channels.data[7] << 8);
    }

    const SPSProperty mode = list.Find(FourCharCode('m', 'o', 'd', 'e'), found);
    if (!found || mode.length > 4) {
        record.modes = kPlugInModeRGB;
        return true;
    }
    uint32_t modes = 0;
    for (uint32_t i = 0; i < mode.length; ++i)
        modes |= uint32_t(mode.data[i]) << (24 - 8 * i);
    record.modes = modes;
    if (record.kind == kPlugInExport)
        return (modes & kPlugInModeRGB) != 0;
    return (modes & kPlugInBasicModes) != 0;
}

// ---- Exclusion list ---------------------------------------------------------------------------

void CPlugInExclusions::Clear()
{
    text_.clear();
    items_.clear();
    loaded_ = false;
}

void CPlugInExclusions::Load(const char* path)
{
    Clear();
    const CFileSp spec(path);
    int64_t size = 0;
    if (!path || FileSize(spec, size) != kNoErr || size < 0 || size > (int64_t(1) << 24))
        return;
    std::vector<char> bytes(size_t(size) + 2);
    int64_t count = 0;
    if (FileReadHead(spec, bytes.data(), 0, uint64_t(size), count) != kNoErr)
        return;
    LoadText(bytes.data(), uint32_t(size));
}

void CPlugInExclusions::LoadText(const char* text, uint32_t length)
{
    Clear();
    // The text and a line end behind it; lines are ended where they stand.
    text_.assign(text, text + length);
    text_.push_back('\n');
    text_.push_back(0);
    loaded_ = true;
    char* const begin = text_.data();
    const auto below = [](char c, char limit) { return int8_t(c) < int8_t(limit); };
    uint32_t at = 0;
    const uint32_t end = length + 1;
    while (at < end) {
        // Line ends and other characters below a blank before a line are skipped.
        while (at < end && below(begin[at], ' '))
            ++at;
        if (at >= end)
            break;
        const uint32_t start = at;
        while (at < end && begin[at] != '\r' && begin[at] != '\n')
            ++at;
        // The line end and the characters below "!" before it are cleared.
        uint32_t last = at;
        begin[at++] = 0;
        while (last > start && below(begin[last - 1], '!'))
            begin[--last] = 0;
        if (last == start)
            continue;
        SItem item;
        item.name = begin + start;
        if (begin[last - 1] == ']') {
            uint32_t value = 0;
            int32_t shift = 0, digits = 0;
            bool dot = false;
            uint32_t i = last - 1;
            while (i > start && begin[i - 1] != '[') {
                const char c = begin[--i];
                if (c >= '0' && c <= '9') {
                    if (shift < 32)
                        value |= uint32_t(c - '0') << shift;
                    shift += 4;
                    ++digits;
                } else if (c == '.' && !dot) {
                    value = (digits == 1 ? value << 4 : value) & 0xFF;
                    dot = true;
                    shift = 8;
                } else if (c == '<') {
                    item.less = true;
                } else if (c == '>') {
                    item.greater = true;
                } else if (c == '=') {
                    item.equal = true;
                } else if (c == '!') {
                    item.notEqual = true;
                }
            }
            if (i > start && begin[i - 1] == '[') {
                if (!dot)
                    value <<= 8;
                item.value = int32_t(value);
                item.hasValue = value > 0;
                // The name ends before the bracket and the blanks before it.
                uint32_t cut = i - 1;
                begin[cut] = 0;
                while (cut > start && begin[cut - 1] == ' ')
                    begin[--cut] = 0;
            } else {
                item = SItem();
                item.name = begin + start;
            }
        }
        items_.push_back(item);
    }
}

bool CPlugInExclusions::ExclusionListAllowsName(const char* fileName) const
{
    for (const SItem& item : items_)
        if (!item.hasValue && CompareNoCase(item.name, fileName) == 0)
            return false;
    return true;
}

bool CPlugInExclusions::ExclusionListAllows(const sPSPluginRecord& record) const
{
    char name[128];
    FileNameOfPath(record.path, name, sizeof name);
    const int32_t p = int32_t(record.compareStamp);
    for (const SItem& item : items_) {
        if (item.marker != kItemMarker)
            return false;
        if (CompareNoCase(item.name, name) != 0)
            continue;
        if (!item.hasValue)
            return false;
        const int32_t v = item.value;
        bool holds;
        if ((item.less && item.greater) || ((item.less || item.greater) && item.notEqual))
            holds = false; // contradictory flags never refuse
        else if (item.notEqual)
            holds = p != v;
        else if (item.less)
            holds = item.equal ? p <= v : p < v;
        else if (item.greater)
            holds = item.equal ? p >= v : p > v;
        else
            holds = p == v;
        if (holds)
            return false;
    }
    return true;
}

const char* PlugInDisplayName(const sPSPluginRecord& record)
{
    const uint32_t length = uint32_t(strnlen(record.name, sizeof record.name - 1));
    for (uint32_t i = 0; i < length; ++i) {
        if (CIntlSupport::CharByteType(record.name, i) == CIntlSupport::kLeadByte) {
            ++i;
            continue;
        }
        if (record.name[i] == kPlugInCategoryMark)
            return record.name + i + 1;
    }
    return record.name;
}

// ---- The table ----------------------------------------------------------------------------------

int32_t CPlugInTable::AddPlugInRecord(sPSPluginRecord record, const CPlugInExclusions& exclusions)
{
    record.enabled = 1;
    if (record.path[0]) {
        uint32_t stamp = 0;
        if (FileModDosDate(CFileSp(record.path), stamp) == kNoErr)
            record.fileStamp = stamp;
    }
    record.compareStamp = record.fileStamp;
    if (!record.modes)
        record.modes = kPlugInModeRGB;
    if (!(record.modes & kPlugInBasicModes))
        return 2;
    if (record.kind == kPlugInFormat && record.canWrite && !(record.modes & kPlugInModeRGB))
        record.canWrite = record.writerActive = 0;
    if (!exclusions.ExclusionListAllows(record))
        return 1;
    char clean[sPSPluginRecord::kNameSize] = {};
    SanitizeText(record.name, clean);
    std::memcpy(record.name, clean, sizeof clean);
    record.name[sizeof record.name - 1] = 0;
    // One record per kind and name: the newer file's.
    for (sPSPluginRecord& other : records_) {
        if (!other.enabled || other.kind != record.kind || CompareNoCase(other.name, record.name) != 0)
            continue;
        if (record.compareStamp > other.compareStamp)
            other = record;
        return kNoErr;
    }
    records_.push_back(record);
    return kNoErr;
}

namespace {

void PSRecCachePath(const char* folder, char* out, int32_t size)
{
    CopyText(folder, out, size);
    AppendPathPart(kPlugInCacheFile, out, size);
}

} // namespace

int32_t CPlugInTable::WriteCache(const char* folder) const
{
    if (records_.empty())
        return kNoErr;
    char path[CFileSp::kMaxPath + 1];
    PSRecCachePath(folder, path, sizeof path);
    std::vector<uint8_t> bytes(kPlugInCacheHeader + records_.size() * sPSPluginRecord::kStoredSize);
    PSRecPut32(bytes.data(), kPlugInCacheVersion);
    PSRecPut32(bytes.data() + 4, uint32_t(records_.size()));
    for (size_t i = 0; i < records_.size(); ++i)
        EncodePlugInRecord(records_[i], bytes.data() + kPlugInCacheHeader + i * sPSPluginRecord::kStoredSize);
    int64_t position = 0;
    return FileWriteAt(CFileSp(path), 0, 0, bytes.data(), position, int64_t(bytes.size()), false);
}

int32_t CPlugInTable::ReadCache(const char* folder)
{
    char path[CFileSp::kMaxPath + 1], exclusions[CFileSp::kMaxPath + 1];
    PSRecCachePath(folder, path, sizeof path);
    CopyText(folder, exclusions, sizeof exclusions);
    AppendPathPart(kPlugInExclusionFile, exclusions, sizeof exclusions);
    const CFileSp cache(path);
    int64_t size = 0;
    if (FileSize(cache, size) != kNoErr || size < int64_t(kPlugInCacheHeader))
        return 1;
    // A cache older than the exclusion list is rebuilt; a missing list does not matter.
    std::time_t cacheTime = 0, listTime = 0;
    if (FileModTime(cache, cacheTime) != kNoErr)
        return 1;
    if (FileModTime(CFileSp(exclusions), listTime) == kNoErr && listTime > cacheTime)
        return 1;
    std::vector<uint8_t> bytes(size_t(size) + 1);
    int64_t count = 0;
    if (FileReadHead(cache, bytes.data(), 0, uint64_t(size), count) != kNoErr)
        return 1;
    if (int32_t(PSRecGet32(bytes.data())) != kPlugInCacheVersion)
        return 1;
    const uint32_t records = PSRecGet32(bytes.data() + 4);
    if (uint64_t(records) * sPSPluginRecord::kStoredSize > uint64_t(size) - kPlugInCacheHeader)
        return 1; // the count promises more records than the file holds
    std::vector<sPSPluginRecord> read(records);
    for (uint32_t i = 0; i < records; ++i)
        DecodePlugInRecord(bytes.data() + kPlugInCacheHeader + size_t(i) * sPSPluginRecord::kStoredSize, read[i]);
    records_.swap(read);
    return kNoErr;
}
