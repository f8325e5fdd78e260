#pragma once
// Reads ISO 8211 files (interchange levels 1 to 3): the data descriptive record with its field
// descriptions (tag, field controls, name, subfield labels, format controls), then the data
// records one at a time, handing out their fields and subfields in file order with label,
// format and value. Each open file has its own reader object, which closes the file.
//
// Record layout: a 24-character leader (record length, level or leader identifier, base address
// of the field area, the sizes of the directory entries' parts), a directory of (tag, length,
// position) entries ended by a field terminator, then the field area.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr char kIso8211FieldTerminator = 0x1E;
constexpr char kIso8211UnitTerminator = 0x1F;

// Statuses of the reading operations.
enum Iso8211Status : int {
    kIso8211Failed = 0,
    kIso8211InRecord = 1,
    kIso8211NewRecord = 2,
    kIso8211EndOfRecord = 3,
    kIso8211EndOfFile = 4,
    kIso8211EndOfField = 5,
    kIso8211NewField = 6,
};

// One item of a format list: a repeat count and a type letter with a width (bits for "B") or a
// delimiter, or a parenthesized group.
struct Iso8211FormatItem {
    int repeat = 1;
    char type = 0; // 0 for a group
    int width = 0;
    bool hasWidth = false;
    char delimiter = 0;
    bool hasDelimiter = false;
    std::vector<Iso8211FormatItem> children;
};

struct Iso8211FieldDesc {
    std::string tag;
    std::string controls;                       // six characters at levels 2 and 3
    std::string name;
    std::vector<std::vector<std::string>> labels; // groups of labels ("*" between groups, "!" within)
    std::vector<int> dimensions;                // fixed array dimensions: the count's lengths
    std::vector<Iso8211FormatItem> formats;
    bool hasFormats = false;
    char StructureCode() const { return controls.empty() ? 0 : controls[0]; }
};

class Iso8211File {
public:
    ~Iso8211File();
    Iso8211File(const Iso8211File&) = delete;
    Iso8211File& operator=(const Iso8211File&) = delete;

    // Opens the file for reading ("R" or "r") and reads the level, the inline code extension
    // indicator and the extended character set from the descriptive leader. Null when the file
    // does not open or its level is not 1 to 3.
    static std::unique_ptr<Iso8211File> Iso8211Open(const std::string& path, const char* mode, int* level,
                                                     char* extension, std::string* characterSet);

    // Each answers 1 or 0. Buffers receive at most their size; data that do not fit fail.
    int Iso8211ReadDescriptive(char* buffer, size_t size, int* status);
    int Iso8211ReadRecord(char* buffer, size_t size, size_t* length, int* status);
    int Iso8211ReadField(std::string* tag, char* leaderId, std::string* data, int* status);
    int Iso8211ReadSubfield(std::string* tag, char* leaderId, std::string* value, int* status);
    int Iso8211CheckSubfield(const std::string& tag, std::string* label, std::string* format) const;
    int Iso8211CheckField(std::string* tag, std::string* length, std::string* name, std::string* controls,
                          std::string* labels, std::string* formats) const;
    int Iso8211DescribeRecord(size_t* length, char* leaderId, std::string* text) const;
    int Iso8211BackRecord(int* status);
    int Iso8211BackField(int* status);
    int Iso8211BackSubfield(int* status);
    int Iso8211PeekSubfield(const std::string& tag, std::string* label, std::string* format, int* status);

    const std::vector<Iso8211FieldDesc>& Descriptions() const { return descs_; }

    // The parsers, for the tests.
    static bool ParseFormatList(const std::string& text, std::vector<Iso8211FormatItem>& out);
    static std::string FormatListText(const std::vector<Iso8211FormatItem>& items);

private:
    struct Value {
        std::string bytes;
        bool present = false;
        int format = -1; // the flat format item it was taken with; -1 none
        bool dimension = false;
    };
    struct Field {
        const Iso8211FieldDesc* desc = nullptr;
        std::string tag;
        std::string data;
        std::vector<Value> values;
        int dimensionCount = 0; // leading values that are the array's dimensions
    };
    struct Leader {
        long recordLength = 0;
        int level = 0;
        char id = 0;
        int fieldControlLength = 0;
        long base = 0;
        std::string characterSet;
        int lengthSize = 0, positionSize = 0, tagSize = 0;
    };
    struct Entry {
        std::string tag;
        long length = 0, position = 0;
    };
    struct FlatItem {
        char type;
        int width;
        bool hasWidth;
        char delimiter;
        bool hasDelimiter;
    };

    explicit Iso8211File(FILE* file) : file_(file) {}

    FILE* file_;
    bool described_ = false;
    Leader ddr_;
    std::vector<Iso8211FieldDesc> descs_;
    std::vector<std::vector<FlatItem>> flat_; // per description, its format list unrolled
    long descriptiveLength_ = 0;
    // The current record.
    Leader leader_;
    std::vector<Entry> directory_;
    bool reuse_ = false;
    bool haveRecord_ = false;
    bool endOfFile_ = false;
    long recordOffset_ = 0;
    std::vector<Field> fields_;
    size_t field_ = 0;  // the field read last
    long value_ = -1;   // the value read last in it; -1 before the first
    bool fieldStarted_ = false;
    std::vector<long> recordOffsets_;

    bool ReadLeader(Leader& l, bool descriptive);
    bool ReadDirectory(const Leader& l, std::vector<Entry>& out);
    bool ParseDescriptive();
    bool NextRecord();
    bool Decompose(Field& f);
    bool ExtractByFormat(Field& f, const std::vector<FlatItem>& items, size_t& at, bool withLabels, size_t rowWidth);
    bool DimensionsFromData(Field& f, size_t& at);
    const Iso8211FieldDesc* FindDesc(const std::string& tag) const;
    size_t RowWidth(const Iso8211FieldDesc& d) const;
    std::string LabelOf(const Field& f, size_t valueIndex) const;
    std::string FormatOf(const Field& f, size_t valueIndex) const;
    void TestEnd();
};
