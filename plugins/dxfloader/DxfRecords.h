#pragma once
// The records of one DXF import: the token vocabulary of group codes and names, the import
// status, the conversion settings, and the tables, blocks, text styles and entities read from a
// drawing. Texts are pooled: equal texts share one copy (compare them by pointer), an empty text
// is null, and the pool lives as long as the drawing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The token of a line. Group codes are recognised only in their exact form ("8", never "08").
enum DxfToken : int {
    kDxfBadTag = -1, // a failed read
    kDxfArc = 1,
    kDxfAttdef = 2,
    kDxfAttrib = 3,
    kDxfBlock = 4,
    kDxfBlocks = 5,
    kDxfCircle = 6,
    kDxfCode8 = 7,
    kDxfCode11 = 8,
    kDxfEndblk = 9,
    kDxfEndsec = 10,
    kDxfSeqend = 11,
    kDxfEndtab = 12,
    kDxfEntities = 13,
    kDxfEof = 14,
    kDxfCode50 = 15,
    kDxfCode51 = 16,
    kDxfCode40 = 17,
    kDxfCode41 = 18,
    kDxfCode42 = 19,
    kDxfCode43 = 20,
    kDxfCode44 = 21,
    kDxfCode45 = 22,
    kDxfCode49 = 23,
    kDxfCode4 = 24,
    kDxfHeader = 25,
    kDxfInsert = 26,
    kDxfLayer = 27,
    kDxfLine = 28,
    kDxfLtype = 29,
    kDxfCode9 = 30,
    kDxfCode1 = 31,
    kDxfPoint = 32,
    kDxfPolyline = 33,
    kDxfSection = 34,
    kDxfCode7 = 35,
    kDxfCode70 = 36,
    kDxfCode71 = 37,
    kDxfCode72 = 38,
    kDxfCode73 = 39,
    kDxfShape = 40,
    kDxfCode6 = 41,
    kDxfCode62 = 42,
    kDxfCode66 = 43,
    kDxfSolid = 44,
    kDxfStyle = 45,
    kDxfTable = 46,
    kDxfTables = 47,
    kDxfCode10 = 48,
    kDxfText = 49,
    kDxfCode13 = 50,
    kDxfCode31 = 51,
    kDxfCode3 = 52,
    kDxfTrace = 53,
    kDxfCode12 = 54,
    kDxfCode20 = 55,
    kDxfCode21 = 56,
    kDxfCode22 = 57,
    kDxfCode23 = 58,
    kDxfCode2 = 59,
    kDxfVertex = 60,
    kDxfView = 61,
    kDxfCode0 = 62,
    kDxfDimension = 65,
    kDxfCode210 = 66,
    kDxfCode220 = 67,
    kDxfCode230 = 68,
    kDxfCode30 = 69,
    kDxfCode32 = 70,
    kDxfCode33 = 71,
    kDxfCode38 = 72,
    kDxfCode39 = 73,
    kDxfCode74 = 74,
    kDxfCode75 = 75,
    kDxf3dFace = 76,
    kDxf3dLine = 77,
    kDxfLtscale = 78,
    kDxfMenu = 79,
    kDxfExtmin = 80,
    kDxfExtmax = 81,
    kDxfLimmin = 82,
    kDxfLimmax = 83,
    kDxfViewport = 84,
    kDxfCode5 = 85,
    kDxfCode67 = 86,
    kDxfCode14 = 87,
    kDxfCode24 = 88,
    kDxfCode34 = 89,
    kDxfCode15 = 90,
    kDxfCode25 = 91,
    kDxfCode35 = 92,
    kDxfCode16 = 93,
    kDxfCode26 = 94,
    kDxfCode36 = 95,
    kDxfCode52 = 96,
    kDxfCode53 = 97,
    kDxfCode69 = 98,
    kDxfCode68 = 99,
    kDxfCode999 = 100,
    kDxfOtherText = 101,
    kDxfEmptyLine = 102,
};

// The import status: 0 while all is well; the first failure stops every reader and converter.
enum DxfStatus : int {
    kDxfOk = 0,
    kDxfCannotOpen = 1,
    kDxfReadError = 2,
    kDxfEndOfFile = 3,
    kDxfOutOfMemory = 4,
    kDxfCancelled = 8,
    kDxfHostMeshFailed = -1,
    kDxfHostTriangleFailed = -3,
};

// The conversion settings; the plug-in sets them to these values for every import.
struct DxfSettings {
    bool skipPoints = false;
    bool skipText = false;
    bool suppressLineSegments = false;
    bool includePaperSpace = false;
    const char* layerFilter = nullptr; // pooled; null: every layer
    bool twoSidedFaces = false;
    std::vector<std::string> shapeFontFolders; // where the text styles' shape fonts are looked for
    std::string progressText = "Processing entries";
};

struct DxfLayer {
    const char* name = nullptr;     // 2
    int32_t flags = 0;              // 70; bit 1: frozen
    int32_t colour = 1;             // 62
    bool on = true;                 // off for a negative colour or a frozen layer
    const char* lineType = nullptr; // 6
};

struct DxfLineType {
    const char* name = nullptr;        // 2
    const char* description = nullptr; // 3
    int32_t flags = 0;                 // 70
    int32_t alignment = 65;            // 72
    int32_t dashCount = 0;             // 73
    double patternLength = 0;          // 40
    std::vector<double> dashes;        // one per 49
};

struct DxfTextStyle {
    const char* name = nullptr;       // 2
    int32_t flags = 0;                // 70; 1: the style names a shape file; 4: vertical text
    int32_t generationFlags = 0;      // 71
    double widthFactor = 1;           // 41
    double fixedHeight = 0;           // 40
    double obliqueAngle = 0;          // 50, degrees
    double lastHeight = 0;            // 42
    const char* fontFile = nullptr;   // 3
    const char* bigFontFile = nullptr; // 4
};

struct DxfEntityHeader;

struct DxfBlock {
    const char* name = nullptr;                 // 2
    const char* text = nullptr;                 // 1
    int32_t flags = 0;                          // 70
    const DxfLayer* layer = nullptr;            // 8, looked up while the header is read
    const DxfLineType* lineType = nullptr;      // 6
    double base[3] = {0, 0, 0};                 // 10, 20, 30
    double elevation = 0;                       // 38
    double thickness = 0;                       // 39
    std::vector<DxfEntityHeader*> entities;
};

// The head of every entity record: the group codes that every entity reader reads.
struct DxfEntityHeader {
    int32_t kind = 0;                   // the token of the entity's name
    const char* handle = nullptr;       // 5
    const char* lineType = nullptr;     // 6
    double elevation = 0;               // 38
    double thickness = 0;               // 39
    int32_t colour = 256;               // 62; 256 by layer, 0 by block
    int32_t paperSpace = 0;             // 67
    const char* layer = nullptr;        // 8
    double extrusion[3] = {0, 0, 1};    // 210, 220, 230
    const DxfBlock* block = nullptr;    // the owning block; null at top level
};

// The record of the kinds without their own (3DLINE, LINE, ARC, CIRCLE, INSERT, ATTDEF, ATTRIB,
// DIMENSION): the head and the fields they share, each kind giving them its meaning.
struct DxfEntity : DxfEntityHeader {
    // Points (10-13 / 20-23 / 30-33): start and end of lines; centres and insertion points in
    // point 0.
    double point[4][3] = {};
    double value40 = 0;                 // radius
    double value41 = 0;                 // x scale
    double value42 = 0;                 // y scale
    double value43 = 0;                 // z scale
    double value44 = 0;                 // column spacing
    double value45 = 0;                 // row spacing
    double angle50 = 0;                 // rotation, start angle (degrees)
    double angle51 = 0;                 // end angle (degrees)
    int32_t follows = 0;                // 66: attributes follow
    int32_t flags = 0;                  // 70 (an INSERT's column count)
    int32_t int71 = 0;                  // an INSERT's row count
    int32_t int72 = 0, int73 = 0, int74 = 0; // read, not used
    const char* text = nullptr;         // 1: an attribute's value
    const char* name = nullptr;         // 2: block name
    double columnOffset = 0, rowOffset = 0; // an INSERT's array offsets, set while it is converted
    std::vector<DxfEntity*> children;   // an INSERT's attributes
};

// POINT.
struct DxfPointEntity : DxfEntityHeader {
    double location[3] = {0, 0, 0}; // 10, 20, 30; world coordinates
    double xAxisAngle = 0;          // 50, kept
};

// SHAPE.
struct DxfShapeEntity : DxfEntityHeader {
    double insertion[3] = {0, 0, 0}; // 10, 20, 30
    double size = 0;                 // 40
    const char* name = nullptr;      // 2
    double rotation = 0;             // 50, degrees
    double xScale = 1;               // 41
    double oblique = 0;              // 51, degrees
};

// SOLID, TRACE and 3DFACE (a SOLID and a TRACE store their last two corners crosswise).
struct DxfSolidEntity : DxfEntityHeader {
    double corners[4][3] = {};       // 10-13 / 20-23 / 30-33
    int32_t cornerCount = 3;         // 3 or 4; a TRACE always has 4
};

// TEXT.
struct DxfTextEntity : DxfEntityHeader {
    double alignment[3] = {0, 0, 0};  // 10, 20, 30
    double height = 0;                // 40
    const char* value = nullptr;      // 1
    double rotation = 0;              // 50, degrees
    double xScale = 1;                // 41
    double oblique = 0;               // 51, degrees
    const char* style = nullptr;      // 7; "STANDARD" when the entity names none
    int32_t generationFlags = 0;      // 71; 2 mirrored in X, 4 upside down
    int32_t horizontal = 0;           // 72, kept
    int32_t vertical = 0;             // 73, kept
    double alignment2[3] = {0, 0, 0}; // 11, 21, 31, kept
};

// VIEWPORT; read so that its pairs stay aligned, it draws nothing.
struct DxfViewportEntity : DxfEntityHeader {
    double centre[3] = {0, 0, 0}; // 10, 20, 30
    double width = 0;             // 40
    double height = 0;            // 41
    int32_t status = 0;           // 68
    int32_t identifier = 0;       // 69
};

// VERTEX: one point of the POLYLINE that is open when it is read.
struct DxfVertex : DxfEntityHeader {
    double location[3] = {0, 0, 0}; // 10, 20, 30
    double startWidth = 0;          // 40; the polyline's default start width
    double endWidth = 0;            // 41; the polyline's default end width
    double bulge = 0;               // 42
    int32_t flags = 0;              // 70; 16 spline frame, 64 mesh position, 128 polyface face
    int32_t corners[4] = {};        // 71-74: a polyface face's vertex numbers, from 1
    double tangent = 0;             // 50, curve-fit tangent direction
};

// POLYLINE and its vertices.
struct DxfPolylineEntity : DxfEntityHeader {
    int32_t follows = 0;            // 66: vertices follow
    int32_t flags = 0;              // 70; 1 closed (in M), 8 3-D, 16 polygon mesh, 32 closed in N, 64 polyface
    double elevationZ = 0;          // 30, read and not used: the head's 38 is the elevation
    double startWidth = 0;          // 40, the vertices' default
    double endWidth = 0;            // 41, the vertices' default
    int32_t meshM = 0, meshN = 0;   // 71, 72
    int32_t densityM = 0, densityN = 0; // 73, 74
    int32_t surfaceType = 0;        // 75
    std::vector<DxfVertex*> vertices; // first to last; its size is the vertex count
};

// The string pool: texts by content, each one copy whose address never changes.
class CDxfStringPool {
public:
    // Null for a null or empty text; otherwise the pooled copy.
    const char* InternString(const char* text);
    const char* InternString(const char* text, size_t length);
    void FreeStringPool();

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    std::unordered_set<std::string_view> texts_; // views into the blocks
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlockSize;                  // bytes taken of the last block
    const char* last_ = nullptr;                // the text answered last, and its length
    size_t lastLength_ = 0;
};

// Records that keep their addresses while more are added: kept in blocks that grow from 64 to
// 4,096 records, made one at a time in place, released together.
template <typename Record> class DxfRecordStore {
    static_assert(alignof(Record) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    DxfRecordStore() = default;
    DxfRecordStore(const DxfRecordStore&) = delete;
    DxfRecordStore& operator=(const DxfRecordStore&) = delete;
    ~DxfRecordStore()
    {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const size_t made = b + 1 == blocks_.size() ? used_ : BlockSize(b);
            for (size_t i = 0; i < made; ++i)
                std::launder(reinterpret_cast<Record*>(blocks_[b].get() + i * sizeof(Record)))->~Record();
        }
    }
    // A new record, default made; throws std::bad_alloc as the standard containers do.
    Record& emplace_back()
    {
        if (blocks_.empty() || used_ == BlockSize(blocks_.size() - 1)) {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.emplace_back(new std::byte[BlockSize(blocks_.size()) * sizeof(Record)]);
            used_ = 0;
        }
        Record* record = new (blocks_.back().get() + used_ * sizeof(Record)) Record();
        ++used_;
        return *record;
    }

private:
    static size_t BlockSize(size_t block) { return size_t(64) << (block < 6 ? block : 6); }
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    size_t used_ = 0; // records made in the last block
};

// Everything read from one drawing.
struct DxfDrawing {
    CDxfStringPool pool;
    std::vector<DxfLayer> layers;
    std::vector<DxfLineType> lineTypes;
    std::vector<DxfTextStyle> styles;
    std::deque<DxfBlock> blocks;
    std::vector<DxfEntityHeader*> entities; // the top-level list
    // Every entity read, also those dropped from the lists, by record type.
    DxfRecordStore<DxfEntity> arena;
    DxfRecordStore<DxfPointEntity> points;
    DxfRecordStore<DxfShapeEntity> shapes;
    DxfRecordStore<DxfSolidEntity> solids;
    DxfRecordStore<DxfTextEntity> texts;
    DxfRecordStore<DxfViewportEntity> viewports;
    DxfRecordStore<DxfPolylineEntity> polylines;
    DxfRecordStore<DxfVertex> vertices;

    // The first record of exactly that (pooled) name, or null.
    const DxfLayer* DxfFindLayer(const char* name) const;
    const DxfLineType* DxfFindLineType(const char* name) const;
    const DxfBlock* DxfFindBlock(const char* name) const;
    const DxfTextStyle* FindTextStyle(const char* name) const;

    // The entity belongs to the block and ends its list (null: the top-level list).
    void DxfAppendEntity(DxfBlock* block, DxfEntityHeader* entity);

    DxfLayer& AddLayer();
    DxfTextStyle& AddTextStyle();
    // Empties the text style list (the end of every import).
    void FreeTextStyles();
    DxfBlock& AddBlock();
    // Indexes the names once the drawing is read, so that the conversion's look-ups take constant
    // time; until then (and after any record is added) they walk the lists.
    void IndexNames();

private:
    bool indexed_ = false;
    std::unordered_map<const char*, const DxfLayer*> layerIndex_;
    std::unordered_map<const char*, const DxfLineType*> lineTypeIndex_;
    std::unordered_map<const char*, const DxfBlock*> blockIndex_;
    std::unordered_map<const char*, const DxfTextStyle*> styleIndex_;
};
