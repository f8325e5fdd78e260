#pragma once
// Reads an ASCII DXF drawing as pairs of a group-code line and a value line: the lines and their
// tokens, the values, the sections (HEADER, TABLES, BLOCKS, ENTITIES), the LAYER, LTYPE and STYLE
// tables, the blocks and the entity lists, into a DxfDrawing. The first failure sets the status
// and every reader stops at once.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "plugins/dxfloader/DxfRecords.h"

class CDxfReader {
public:
    // Lines are at most this long; the rest of a longer line is read as the next line.
    static constexpr int kLineSize = 256;
    // The file is read in blocks of this many bytes.
    static constexpr size_t kBlockSize = 256 * 1024;

    CDxfReader(FILE* file, DxfDrawing& drawing, int& status) : file_(file), drawing_(drawing), status_(status) {}

    // Called while entity lists are read with the file position and length; true cancels.
    std::function<bool(long position, long length)> progress;
    long fileLength = 0;

    // Reads one line of at most size - 1 characters into buffer, leading blanks other than CR and
    // LF skipped; CR, LF and CR LF end it and are stored as one newline. False at the end of the
    // file (status 3), on a read error (status 2) or when the reader's block cannot be had
    // (status 4). The file is read in blocks of its own: a caller reads it through the reader only.
    bool DxfReadLine(char* buffer, int size);
    // The next line without its newline, in a buffer that the next read overwrites; "BADTAG"
    // when the read fails.
    const char* ReadDxfLine();
    // The token of a line: trailing white space removed, then the exact keyword, 102 for an empty
    // line, 101 for any other text, -1 for "BADTAG".
    static int TokenizeLine(const char* text);
    static int TokenizeLine(const char* text, size_t length);
    int ReadToken()
    {
        const char* line = ReadDxfLine();
        return TokenizeLine(line, lineLength_);
    }

    // Value lines. Each gives an empty value when the status is already set.
    const char* ReadStringValue(bool keep);
    double ReadRealValue();
    int32_t ReadIntValue();
    void SkipValue();

    // The whole drawing: sections up to ENTITIES, the default layer, line type and style, then the
    // entities section into the top-level list.
    void ReadDrawing();
    void DxfScanSections();
    void DxfReadHeader();
    void ReadTablesSection();
    void DxfReadLayerTable();
    void DxfReadLineTypeTable();
    int ReadStyleTable();
    int SkipTable();
    void DxfReadBlocks();
    // Reads an entity list up to ENDBLK or ENDSEC into the block's list (null: the top level);
    // answers the token that ended it.
    int DxfReadEntities(bool startWithName, DxfBlock* owner);

    // Entity readers, called right after the entity's name: they read the entity's pairs up to
    // and including the next "0" and answer the record, or null on a failure.
    // The kinds that share the DxfEntity record (3DLINE, LINE, ARC, CIRCLE, INSERT, ...).
    DxfEntity* ReadEntityRecord(int kind);
    DxfPointEntity* ReadPointEntity();
    DxfShapeEntity* ReadShapeEntity();
    DxfSolidEntity* ReadFaceEntity();
    DxfSolidEntity* ReadSolidEntity();
    DxfSolidEntity* ReadTraceEntity();
    DxfTextEntity* ReadTextEntity();
    DxfViewportEntity* ReadViewportEntity();
    // A VERTEX joins the open polyline (null: it belongs to no list). On a failure the open
    // polyline is dropped as well.
    DxfVertex* ReadVertexEntity(DxfPolylineEntity* openPolyline);
    DxfPolylineEntity* ReadPolylineEntity();

    void DxfAddDefaultLayer();
    void DxfAddDefaultLineType();
    void EnsureStandardStyle();

private:
    // The bytes [begin_, end_) of block_ are not read yet.
    FILE* file_;
    DxfDrawing& drawing_;
    int& status_;
    std::unique_ptr<char[]> block_;
    size_t begin_ = 0, end_ = 0;
    bool drained_ = false; // the file gave its last byte (or failed)
    long position_ = 0;
    char line_[kLineSize + 8] = {}; // 8 bytes beyond the longest line, for reading numbers 8 bytes at a time
    size_t lineLength_ = 0; // of the text ReadDxfLine answered last

    // Refills the block once it is used up; false when no byte is left (or the block cannot be had).
    bool FillBlock();
    int ListToken(); // a line read by an entity list reader, which reports progress
    DxfEntity* NewEntity(int kind);
    template <typename Record> Record* NewRecord(DxfRecordStore<Record>& store, int kind);
    // Reads the pairs of a record up to and including the next "0": the head's codes, then the
    // codes that field (token) reads; any other value is dropped. False on a failure.
    template <typename Record, typename Field> bool ReadRecordPairs(Record& record, Field field);
    // Reads the value of a head code into the record; false for a code the head does not have.
    bool ReadHeaderPair(DxfEntityHeader& e, int token);
    bool ReadEntityPair(DxfEntity& e, int token);
    DxfSolidEntity* ReadCorners(int kind);
};

// Opens the drawing at path (status 1 when it cannot be opened), reads it whole (ReadDrawing)
// with the progress procedure, and closes it; a failure sets status.
void DxfReadFile(const char* path, DxfDrawing& drawing, int& status,
                 const std::function<bool(long position, long length)>& progress);

// Answers whether the file holds a "0"/"SECTION" pair among its first 10 pairs.
bool DxfProbeFile(const char* path);
