#pragma once
// The sky's table of sky records, the program's clipboard of such a table, and the sky's
// tables of colour sets. A sky record is a set of sky values with a grid of 32-bit pixels;
// every record owns its grid, so copies never share one.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"

struct SSkyRecord {
    // Allocates a grid of count pixels (null when it cannot); tests replace it.
    using CPixelAllocator = uint32_t* (*)(uint64_t count);
    static CPixelAllocator sAllocatePixels;

    uint32_t code = 0;
    double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;  // width x height, row by row; owned

    SSkyRecord() = default;
    SSkyRecord(const SSkyRecord& other) { CopyFrom(other); }
    SSkyRecord& operator=(const SSkyRecord& other)
    {
        CopyFrom(other);
        return *this;
    }
    ~SSkyRecord() { FreePixels(); }

    // Takes the source's values and a copy of its grid; nothing when both are the same record.
    // false when the new grid cannot be allocated: the values are copied and the grid is then
    // empty (0 x 0).
    bool CopyFrom(const SSkyRecord& source);
    void FreePixels();
    // width x height when both are positive and a grid exists, else 0.
    uint64_t PixelCount() const;
};

struct SSkyRecordTable {
    int32_t count = 0;
    uint16_t field = 0;
    SSkyRecord* records = nullptr;  // count records; owned

    SSkyRecordTable() = default;
    SSkyRecordTable(const SSkyRecordTable&) = delete;
    SSkyRecordTable& operator=(const SSkyRecordTable&) = delete;
    ~SSkyRecordTable() { Empty(); }

    // Frees the records and sets the count to 0.
    void Empty();
    // A fresh array of n empty records, replacing the old one; false when it cannot be made.
    bool Allocate(int32_t n);
};

// The program's sky record clipboard.
SSkyRecordTable& SkyRecordClipboard();

// Copies a table into the clipboard and answers the clipboard. An empty table, one without
// records or null empties it; the clipboard itself is left alone. A clipboard of another
// count is emptied and takes the table's count first. When a record array cannot be had, the
// clipboard ends up empty.
SSkyRecordTable* CopySkyRecordsToClipboard(const SSkyRecordTable* table);

// Makes target a copy of source: its count, its 16-bit field and each record. false, with an
// empty target, when the records cannot be allocated.
bool CopySkyRecordTable(SSkyRecordTable& target, const SSkyRecordTable& source);

// A colour set of the sky's colour tables: two parts, each a colour and sixteen colours.
struct SSkyColorSet {
    struct SPart {
        CImVector color;
        CImVector colors[16];
    };
    SPart parts[2];
};
