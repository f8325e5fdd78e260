#pragma once
// The inside of a 3DMF stream, shared by the stream, the record readers and the reference
// tables. Not for the reader's callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/mf3dloader/MfReader.h"

// An enumeration or flag set of the format: names and values.
struct MfEnumName {
    const char* name;
    uint32_t value;
};
struct MfEnumTable {
    const MfEnumName* names;
    int count;
    bool flags; // a flag set: names joined by "|", numbers of known bits
};

struct MfObjectType;
using MfReadProc = int32_t (*)(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out);

// One row of the object type table.
struct MfObjectType {
    int32_t code;
    const char* name;
    MfReadProc read;
    const char* fields; // plain fields: f float, u unsigned, i signed, h 16-bit, b boolean,
                        // A.. an enumeration or flag set of kMfEnumTables
};

const MfObjectType* MfFindTypeByCode(int32_t code);
const MfObjectType* MfFindTypeByName(const std::string& name); // without regard to case
const MfObjectType& MfUnknownRow();
extern const MfEnumTable kMfEnumTables[];
extern const MfEnumTable& kMfBooleanEnum;

struct MfReferenceEntry {
    int32_t number;
    uint64_t offset;   // binary
    std::string label; // text
    bool matched = false;
};

struct MfLabelItem {
    uint64_t position;
    int32_t number; // 0 no label, -1 labelled but listed nowhere
    std::string label;
};

// The file and tables of a stream, shared with the reference streams that read the same file.
struct MfShared {
    MfIo io;
    bool open = false;
    int32_t form = kMfText;
    uint64_t length = 0;
    std::string path; // for file references relative to this one
    uint64_t device = 0, inode = 0;
    std::vector<MfReferenceEntry> references;
    std::unordered_map<uint64_t, int32_t> numberAtOffset; // binary: head position -> number
    std::vector<MfLabelItem> items;                       // text, ended by the end of the file
    std::unordered_map<uint32_t, uint64_t> positionOfNumber; // reference number -> object
    std::unordered_map<int32_t, std::string> labelOfNumber;  // text: reference number -> label
    uint32_t referenceSeed = 1;
    int32_t typeSeed = -1;
};

struct MfStream {
    std::shared_ptr<MfShared> shared;
    // The current top-level object's data (binary) or characters (text).
    std::vector<uint8_t> buffer;
    bool hasBuffer = false;
    size_t pos = 0, end = 0;
    std::vector<size_t> ends; // enclosing data ends
    int nestedReads = 0;      // objects read from inside another object's fields
    int containerDepth = 0;
    int groupDepth = 0;
    std::vector<std::pair<int32_t, std::string>> userTypes;
    int referenceNesting = 0; // 0 in a main stream
    bool ownsFile = true;     // false for a copy that reads its parent's file
    MfStream* child = nullptr;
    MfStream* parent = nullptr;
    uint64_t parentPosition = 0;
    int fileDepth = 0; // file references followed to reach this stream
    int referencesInARow = 0; // main stream: references resolved with no other object between
};

// ---- Read primitives (at the current position of the current object) -------------------------

[[nodiscard]] int32_t MfReadU16(MfStream& s, uint16_t& v);
[[nodiscard]] int32_t MfReadU32(MfStream& s, uint32_t& v);
[[nodiscard]] int32_t MfReadI32(MfStream& s, int32_t& v);
[[nodiscard]] int32_t MfReadF32(MfStream& s, float& v);
[[nodiscard]] int32_t MfReadPoint(MfStream& s, MfPoint3& p);
[[nodiscard]] int32_t MfReadString(MfStream& s, std::string& v);
[[nodiscard]] int32_t MfReadRaw(MfStream& s, uint64_t n, std::vector<uint8_t>& v);
[[nodiscard]] int32_t MfReadEnum(MfStream& s, const MfEnumTable& table, uint32_t& v);
[[nodiscard]] int32_t MfReadTypeCode(MfStream& s, int32_t& v);
[[nodiscard]] int32_t MfReadPosition(MfStream& s, MfPosition& v);
// Whether n more values of at least bytesEach bytes (binary) can still be in the object; a
// count that cannot is refused before anything is allocated for it.
bool MfRoomFor(const MfStream& s, uint64_t n, uint64_t bytesEach);
// Binary: the data of the current object has been read (the padding rule); text: ")" follows.
bool MfAtObjectEnd(const MfStream& s);
size_t MfBytesLeft(const MfStream& s);

// Reads one complete object nested in the current object's fields (head, fields, end).
[[nodiscard]] int32_t MfReadNestedObject(MfStream& s, std::unique_ptr<MfObject>& out);
// Reads the next top-level object of a stream as it stands, tables of contents included.
[[nodiscard]] int32_t MfReadRawObject(MfStream& s, std::unique_ptr<MfObject>& out);
[[nodiscard]] int32_t MfSeek(MfStream& s, uint64_t position);
[[nodiscard]] int32_t MfTell(MfStream& s, uint64_t& position);
void MfDropBuffer(MfStream& s);

// ---- Tables and references ---------------------------------------------------------------------

[[nodiscard]] int32_t MfBuildBinaryTables(MfStream& s);
[[nodiscard]] int32_t MfBuildTextTables(MfStream& s);
// Closes the innermost reference stream below s (s->child and below); 0 or 12027 or a close code.
[[nodiscard]] int32_t MfCloseReferenceStream(MfStream* parent);
