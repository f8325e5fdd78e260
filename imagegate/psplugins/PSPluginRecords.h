#pragma once
// The registry's records of compatible image plug-ins: one fixed record per plug-in, read from
// a plug-in's property list, checked against the exclusion list, kept once per name and kind,
// and stored in the cache file "psplugindata.dat" so that a later run skips the scan.
//
// The cache file: two 32-bit little-endian integers, version 2 and the record count, then the
// records, 1008 bytes each, written field by field (integers little-endian, four-character
// codes as 32-bit integers). Run-time fields (handles, progress, the saved folder) are written
// as zero and ignored when read.

#include <cstdint>
#include <vector>

class CProgress;

// Plug-in kinds and the format plug-ins' subkinds.
enum ePlugintype : uint32_t {
    kPlugInAcquire = 0x3842414D, // '8BAM'
    kPlugInExport = 0x3842454D,  // '8BEM'
    kPlugInFilter = 0x3842464D,  // '8BFM'
    kPlugInFormat = 0x38424946,  // '8BIF'
};
enum ePluginsubtype : uint32_t {
    kPlugInAnySubtype = 0,
    kPlugInReads = 0x52656164, // 'Read'
    kPlugInSaves = 0x53617665, // 'Save'
};

// Supported image modes, bit 31 downwards in the published order.
constexpr uint32_t kPlugInModeBitmap = 1u << 31;
constexpr uint32_t kPlugInModeGray = 1u << 30;
constexpr uint32_t kPlugInModeIndexed = 1u << 29;
constexpr uint32_t kPlugInModeRGB = 1u << 28;
constexpr uint32_t kPlugInBasicModes = kPlugInModeBitmap | kPlugInModeGray | kPlugInModeIndexed | kPlugInModeRGB;

// Separates a display name's category from its name.
constexpr char kPlugInCategoryMark = char(0xA5);

struct sPSPluginRecord {
    static constexpr uint32_t kStoredSize = 1008;
    static constexpr uint32_t kNameSize = 64;
    static constexpr uint32_t kPathSize = 260;
    static constexpr uint32_t kEntrySize = 256;
    static constexpr int32_t kMaxTypes = 8;

    char name[kNameSize] = {};  // category, the mark and the name; or the name alone
    char path[kPathSize] = {};  // the plug-in file
    uint32_t kind = 0;
    uint32_t compareStamp = 0;  // the stamp the exclusion list and the duplicate rule compare
    uint32_t fileStamp = 0;     // the file's last write as a packed DOS date
    uint16_t legacyIndex = 0;   // 1-based order of a legacy resource; 0 for property lists
    uint32_t legacyKind = 0;
    uint32_t modes = 0;
    uint8_t enabled = 0;
    uint8_t inUse = 0;
    int32_t runsStarted = 0;
    int32_t runsSucceeded = 0;
    char entryName[kEntrySize] = {};
    uint8_t readerActive = 0;
    uint8_t writerActive = 0;
    uint8_t canRead = 0;
    uint8_t canWrite = 0;
    int32_t mostChannels = 3;   // most channels written in RGB
    uint32_t writeType = 0;
    uint32_t legacyValue = 0;   // kept, not used
    uint32_t writeExtension = 0;
    int32_t readTypeCount = 0;
    uint32_t readTypes[kMaxTypes] = {};
    int32_t readExtensionCount = 0;
    uint32_t readExtensions[kMaxTypes] = {}; // four characters, letters lowered, first in the high byte

    // Run-time state, never stored.
    void* parameters = nullptr;
    void* module = nullptr;
    void* entry = nullptr;
    CProgress* progress = nullptr;  // the run's progress indicator
    float progressThreshold = 0.0f; // fraction at which it next moves
    uint8_t progressAllowed = 0;    // held back during the prepare and start calls
    uint8_t cancelled = 0;          // the user cancelled the run
};

// The display name after its category mark (the whole name without one). The walk steps over
// double-byte characters, so a mark byte inside one is no mark.
const char* PlugInDisplayName(const sPSPluginRecord& record);

// The record's stored bytes (kStoredSize), and back: a stored record's texts are cut at their
// fields and its counts kept within 0..8.
void EncodePlugInRecord(const sPSPluginRecord& record, uint8_t* out);
void DecodePlugInRecord(const uint8_t* in, sPSPluginRecord& record);

// A file the scan looks at: its extension starts with ".8b" and one of a, e, i, p, or f while
// filter plug-ins are enabled (any letter case).
bool IsPlugInFileName(const char* name);

// Reads a plug-in property list (the resource's bytes; the list begins 2 bytes in) into a
// fresh record: kind, display name, entry point, modes and, for format plug-ins, what they read
// and write. False when the record is dropped: the list is damaged, lacks kind, name or entry
// point, or declares modes the kind cannot use.
bool ReadPlugInProperties(const uint8_t* resource, uint32_t size, sPSPluginRecord& record);

// ---- Exclusion list ---------------------------------------------------------------------------

constexpr const char* kPlugInExclusionFile = "pspluginexceptionswindows.txt";
constexpr const char* kPlugInCacheFile = "psplugindata.dat";

// The plug-in files the registry leaves out, one a line: a file name, optionally followed by a
// bracket that limits the exclusion to a range of the comparison stamp ([<2.5], [!6], [>=2.05]).
class CPlugInExclusions {
public:
    static constexpr uint32_t kItemMarker = 0x123456;
    struct SItem {
        const char* name = nullptr; // into the list's text
        int32_t value = 0;
        bool hasValue = false, less = false, greater = false, notEqual = false, equal = false;
        uint32_t marker = kItemMarker;
    };

    // Replaces the list by the file's lines; a missing or unreadable file leaves it empty.
    void Load(const char* path);
    // Replaces the list by the lines of the text.
    void LoadText(const char* text, uint32_t length);
    void Clear();
    bool IsLoaded() const { return loaded_; }
    const std::vector<SItem>& Items() const { return items_; }

    // Refused only by an item of the same name (any case) without a value.
    bool ExclusionListAllowsName(const char* fileName) const;
    // Refused by the first item of the record's file name whose range holds its comparison stamp.
    bool ExclusionListAllows(const sPSPluginRecord& record) const;

private:
    std::vector<char> text_;
    std::vector<SItem> items_;
    bool loaded_ = false;
};

// ---- The table ----------------------------------------------------------------------------------

class CPlugInTable {
public:
    // Enables the record, dates it from its file (when it has one) and adds it unless its modes,
    // the exclusions or a record of the same kind and name refuse it: 0 (added, put in the place
    // of an older record, or dropped for a newer one), 1 when excluded, 2 for unsupported modes.
    int32_t AddPlugInRecord(sPSPluginRecord record, const CPlugInExclusions& exclusions);

    std::vector<sPSPluginRecord>& Records() { return records_; }
    const std::vector<sPSPluginRecord>& Records() const { return records_; }
    void Clear() { records_.clear(); }

    // Writes the cache into folder ("psplugindata.dat", the folder made when missing); nothing
    // for an empty table. 0, or the file layer's code.
    [[nodiscard]] int32_t WriteCache(const char* folder) const;
    // Reads the cache of folder: 0 with the table replaced; 1 when the cache must be rebuilt (it
    // is missing, older than the exclusion list, of another version, or damaged), the table then
    // unchanged.
    [[nodiscard]] int32_t ReadCache(const char* folder);

private:
    std::vector<sPSPluginRecord> records_;
};
