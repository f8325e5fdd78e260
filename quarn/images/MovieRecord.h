#pragma once
// PluginMovieRecord: the record the movie code hands to a movie plug-in with every movie
// selector, and the selectors themselves. Host and plug-ins are built together from this
// header on a 64-bit machine: every integer field is 32 bits wide and the two pointers are real
// pointer members, so the field order is the contract. The record begins with the fields every
// file-type query carries (PluginFileTypeHead), so a plug-in answers the host's format queries
// with the same head.
//
// The network job keeps a copy of the record in a file; that copy goes through
// WriteMovieRecordWire / ReadMovieRecordWire, the 1168-byte layout below (little-endian, the
// two pointer words written as 0 and never read back):
//
//   offset size  field
//      0   260   movie file name (zero-terminated)
//    260   260   type name (not used by the movie code)
//    520    32   extension the plug-in wants; digits stand for frame-number digits
//    552     4   format number (stays 0)
//    556   268   destination: two words of 0, then at 564 the full path (260 bytes)
//    824     4   -
//    828     4   plug-in settings block (pointer: 0 on the wire)
//    832     4   -
//    836   260   compression text
//   1096     1   replaced: the location chooser's file was deleted
//   1097    15   -
//   1112     4   resolution, float, 72.0
//   1116     4   bits per pixel, 32
//   1120     4   width, pixels per row
//   1124     4   height, rows
//   1128     4   row bytes
//   1132     4   first row, 0
//   1136     4   row count
//   1140     4   pixels (pointer: 0 on the wire)
//   1144     8   -
//   1152     4   frames per second, float
//   1156     4   frame index within the movie
//   1160     4   frame number of the animation
//   1164     4   frames of the animation

#include <cstddef>
#include <cstdint>
#include <ostream>

// The movie selectors, sent with a PluginMovieRecord. Only 0 from a plug-in counts as success.
enum class EMovieSelector : uint32_t {
    kPlugMovieOptions = 9,   // the plug-in's own options dialog
    kPlugMovieSettings = 10, // extension, compression text, settings block, frames per second
    kPlugBeginExport = 15,   // open the movie at the destination
    kPlugExportObject = 16,  // one frame
    kPlugEndExport = 17,     // finish and close the movie
};
// The format queries a movie plug-in answers with a PluginFileTypeHead: the number of its file
// types (into typeIndex), and file type typeIndex (description into path, type name, extension).
enum class EMovieFormatQuery : uint32_t { kPlugCountFormats = 2, kPlugGetFormat = 3 };
// The entry every movie plug-in exports: (selector, host table or null, record) -> 0 or a code.
using MoviePlugInEntry = int32_t (*)(uint32_t selector, void* hostTable, void* record);
#define QUARN_MOVIE_PLUGIN_ENTRY_NAME "VLEXPORTMOVIEPLUGINENTRY"

// The head of every file-type record.
struct PluginFileTypeHead {
    char path[260];      // description, name or full path, by selector
    char typeName[260];
    char extension[32];  // with its dot
    int32_t typeIndex;   // or the number of file types
};

// A file as the framework names files: two words of 0 here, then the path.
struct SMovieFileSpec {
    int16_t volume;      // 0
    int16_t unused;      // 0
    int32_t folder;      // 0
    char path[260];      // full path, zero-terminated
};

struct PluginMovieRecord {
    char movieFileName[260];   // without folder, with the plug-in's extension
    char typeName[260];        // not used by the movie code
    char extension[32];        // the plug-in's, set in kPlugMovieSettings
    int32_t formatNumber;      // stays 0
    SMovieFileSpec destination;
    int32_t reserved824;
    void* settings;            // the plug-in's block from the host's allocation service
    int32_t reserved832;
    char compressionText[260]; // shown by the make-movie dialog
    uint8_t replaced;          // 1 once an existing file of the name was deleted
    uint8_t reserved1097[15];
    float resolution;          // dots per inch, 72
    int32_t bitsPerPixel;      // 32
    int32_t width;             // pixels per row of the frame image
    int32_t height;            // rows of the frame image
    int32_t rowBytes;          // from one row to the next
    int32_t firstRow;          // 0
    int32_t rowCount;          // the frame image's height
    uint32_t* pixels;          // top row, 0xAARRGGBB; null outside a run
    uint8_t reserved1144[8];
    float framesPerSecond;     // the animation's rate; a plug-in may change it in kPlugMovieSettings
    int32_t frameIndex;        // within the movie, 0 for the first
    int32_t frameNumber;       // of the animation; at kPlugBeginExport the range's first
    int32_t animationFrames;   // duration x rate + 0.0005, truncated
};

static_assert(sizeof(void*) == 8, "the movie record is laid out for 64-bit pointers");
static_assert(offsetof(PluginMovieRecord, typeName) == offsetof(PluginFileTypeHead, typeName));
static_assert(offsetof(PluginMovieRecord, extension) == offsetof(PluginFileTypeHead, extension));
static_assert(offsetof(PluginMovieRecord, formatNumber) == offsetof(PluginFileTypeHead, typeIndex));
static_assert(sizeof(SMovieFileSpec) == 268);

constexpr uint32_t kMovieRecordWireSize = 1168;

// The record in the wire layout; pointer words are written as 0.
void WriteMovieRecordWire(const PluginMovieRecord& record, uint8_t (&out)[kMovieRecordWireSize]);
// Reads a wire copy: 0, or 2 when fewer than 1168 bytes are given or a count is negative or a
// frame size cannot be a picture (row bytes below width x 4, sizes above 65535). The texts are
// terminated within their fields; the pointers come back null.
[[nodiscard]] int32_t ReadMovieRecordWire(const uint8_t* data, size_t size, PluginMovieRecord& out);

std::ostream& operator<<(std::ostream& out, const PluginMovieRecord& record);

// False when either is null or their lengths differ; else true when, position by position, a
// digit in the pattern meets any digit in the text and any other character meets itself.
bool MatchesWithDigits(const char* pattern, const char* text);
// A plug-in's extension put on a movie file name of size bytes: appended when it is longer than
// the name; written over the name's tail when that tail matches it with digits (a numbered
// frame name keeps its length); else appended. Cut at the buffer's size.
void ApplyMovieExtension(char* name, size_t size, const char* extension);
