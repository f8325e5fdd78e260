#pragma once
// Reader of 3DMF files in their three forms (binary big-endian, binary little-endian, text):
// the stream, the records it hands out object by object, the tables of contents, labels and
// references. A stream is used by one thread; records are released with MfFreeObject.
//
// Index: result codes; records; stream operations.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- Result codes -----------------------------------------------------------------------------

enum EMfResult : int32_t {
    kMfOk = 0,
    kMfNoMoreObjects = 12000,
    kMfInvalidParameter = 12001,
    kMfOutOfMemory = 12002,
    kMfNoObjectsFound = 12003,
    kMfUnableToParse = 12004,
    kMfIncompleteObject = 12005,
    kMfTooManyLabels = 12006,
    kMfIllegalName = 12007,
    kMfUnquotedString = 12008,
    kMfOddHex = 12009,
    kMfIllegalEnumeration = 12010,
    kMfIllegalDataType = 12011,
    kMfWrongObjectType = 12012,
    kMfNotReference = 12013,
    kMfReferenceNotFound = 12014,
    kMfTooManyStorage = 12015,
    kMfIllegalUserType = 12016,
    kMfIndicesBelowZero = 12017,
    kMfTooManyIndices = 12018,
    kMfNoCorners = 12019,
    kMfNoEdges = 12020,
    kMfNoFaces = 12021,
    kMfOrderTooSmall = 12022,
    kMfTooFewPoints = 12023,
    kMfNoContours = 12024,
    kMfTooFewVertices = 12025,
    kMfZeroSize = 12026,
    kMfNotEnoughEndGroups = 12027,
    kMfTooManyEndGroups = 12028,
    kMfTooManyEndContainers = 12029,
    kMfContainedTooBig = 12030,
    kMfIllegalReferenceId = 12032,
    kMfOpenFailed = 12036,
    kMfReadEof = 12037,
    kMfReadFailed = 12038,
    kMfPartialReadEof = 12039,
    kMfPartialRead = 12040,
    kMfTellFailed = 12045,
    kMfSeekFailed = 12046,
    kMfCloseFailed = 12048,
    kMfUnsupportedFormat = 12051,
    kMfLastResult = 12053,
};

// The reader's description of a result code; "" for codes it does not have.
const char* MfResultText(int32_t code);

// Four letters read big-endian.
constexpr int32_t MfCode(const char (&s)[5])
{
    return int32_t((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
                   uint32_t(uint8_t(s[3])));
}
constexpr int32_t kMfUnknownType = int32_t(0x80000000u);

enum EMfForm : int32_t { kMfBinaryLittle = 0, kMfBinaryBig = 1, kMfText = 2 };

// ---- Records ----------------------------------------------------------------------------------

struct MfReferenceInfo {
    int32_t number;    // the object's reference number
    std::string label; // its label (text form only)
};

struct MfObject {
    int32_t type = 0;                           // four-character code; kMfUnknownType for unknowns
    std::unique_ptr<MfReferenceInfo> reference; // set for a non-zero reference number
    virtual ~MfObject() = default;
};

struct MfPoint3 {
    float x, y, z;
};
struct MfPoint4 {
    float x, y, z, w;
};

// A file position: an offset in the binary forms, a label name in the text form.
struct MfPosition {
    int32_t form = 0;
    uint64_t offset = 0;
    std::string label;
};

// Box, Cone, Cylinder, Ellipsoid, Disk, Ellipse, Torus. Disk and Ellipse have no orientation
// (it stays zero); only Torus has a ratio. A null block: the object had no data.
struct MfQuadricData {
    MfPoint3 orientation{}, majorRadius{}, minorRadius{}, origin{};
    float ratio = 0;
};
struct MfQuadricObject : MfObject {
    std::unique_ptr<MfQuadricData> data;
};

// Point (1), Line (2), Triangle (3), Polygon and PolyLine (any, at least 3).
struct MfPointsObject : MfObject {
    std::vector<MfPoint3> points;
};

struct MfGeneralPolygonObject : MfObject {
    std::vector<std::vector<MfPoint3>> contours;
};

struct MfTriGridObject : MfObject {
    uint32_t rows = 0, columns = 0;
    std::vector<MfPoint3> points; // row by row
};

struct MfMeshFace {
    int32_t count = 0;  // corners as read; negative for a hole contour
    uint32_t first = 0; // its first vertex number in the mesh's index list
};
struct MfMeshObject : MfObject {
    std::vector<MfPoint3> vertices;
    uint32_t faceCount = 0, contourCount = 0;
    std::vector<MfMeshFace> faces;  // faces then contours, as in the file
    std::vector<uint32_t> indices; // the vertex numbers of all faces in turn, unchecked

    // The number of corners of a face and its vertex numbers.
    static uint32_t Corners(const MfMeshFace& f) { return f.count < 0 ? uint32_t(-int64_t(f.count)) : uint32_t(f.count); }
    const uint32_t* IndicesOf(const MfMeshFace& f) const { return indices.data() + f.first; }
};

// NURBCurve (points x, y, z, w) and NURBCurve2D (points x, y, w: z stays 0 there).
struct MfNurbCurveObject : MfObject {
    uint32_t order = 0;
    std::vector<MfPoint4> points;
    std::vector<float> knots; // order + point count
};

struct MfNurbPatchObject : MfObject {
    uint32_t uOrder = 0, vOrder = 0, columns = 0, rows = 0;
    std::vector<MfPoint4> points; // row by row
    std::vector<float> uKnots, vKnots;
};

struct MfMarkerObject : MfObject {
    MfPoint3 location{};
    uint32_t width = 0, height = 0, bytesPerRow = 0;
    int32_t xOffset = 0, yOffset = 0;
    std::vector<uint8_t> image;
};

struct MfHeaderObject : MfObject {
    uint16_t majorVersion = 0, minorVersion = 0;
    uint32_t flags = 0;
    uint32_t referenceSeed = 0; // the stream's seeds when the header was read
    int32_t typeSeed = 0;
    MfPosition tocPosition;
};

struct MfTocEntry {
    uint32_t number = 0;
    MfPosition position;
    int32_t type = 0;
};
struct MfTocObject : MfObject {
    MfPosition next;
    uint32_t referenceSeed = 0;
    int32_t typeSeed = 0;
    uint32_t entryType = 0, entrySize = 0;
    std::vector<MfTocEntry> entries;
};

struct MfBeginGroupObject : MfObject {
    std::unique_ptr<MfObject> group; // the group type object
    std::unique_ptr<MfObject> state; // a second nested object, or null
};

struct MfReferenceObject : MfObject {
    uint32_t number = 0; // 0: a whole file named by a following storage object
};

// FaceAttributeSetList, GeometryAttributeSetList, VertexAttributeSetList.
struct MfAttributeSetListObject : MfObject {
    uint32_t objectCount = 0;
    uint32_t packing = 0; // 0 include, 1 exclude
    std::vector<uint32_t> indices;
};

struct MfMeshCorner {
    uint32_t vertex = 0;
    std::vector<uint32_t> faces;
};
struct MfMeshCornersObject : MfObject {
    std::vector<MfMeshCorner> corners;
};

struct MfMeshEdgesObject : MfObject {
    std::vector<uint32_t> vertexPairs; // two per edge
};

// UnixPath, MacintoshPath, CString.
struct MfStringObject : MfObject {
    std::string text;
};

union MfValue {
    float f;
    uint32_t u;
    int32_t i;
};

// Objects of plain fields (attributes, styles, transforms, lights, cameras, ...), in file order:
// floats, counts, enumerations, flags and booleans as the type's table gives them.
struct MfFieldsObject : MfObject {
    std::vector<MfValue> values;
};

// Fields followed by raw bytes: PixmapTexture, ImageMask, Unicode, UnknownBinary.
struct MfDataObject : MfObject {
    std::vector<MfValue> values;
    std::vector<uint8_t> bytes;
};

// A type the reader's table lacks (type kMfUnknownType).
struct MfUnknownObject : MfObject {
    int32_t foundType = 0; // a user type's code or the code found in a binary file; 0 in text
    std::string name;      // the declared or written name; empty for an undeclared binary type
    int32_t form = 0;
    std::vector<uint8_t> data; // binary: the whole data; text: the body up to the first ")"
};

// ---- Stream operations ------------------------------------------------------------------------

// The I/O a stream reads through. Every operation answers 0 or a result code of the reader.
struct MfIo {
    void* context = nullptr;
    int32_t (*open)(void* context) = nullptr;
    // Reads up to size bytes; *got is what was read.
    int32_t (*read)(void* context, void* buffer, size_t size, size_t* got, bool* atEnd) = nullptr;
    int32_t (*tell)(void* context, uint64_t* position) = nullptr;
    int32_t (*seek)(void* context, uint64_t position) = nullptr;
    int32_t (*length)(void* context, uint64_t* length) = nullptr;
    int32_t (*close)(void* context) = nullptr;
    void (*release)(void* context) = nullptr; // frees the context after close
};

struct MfStream;

[[nodiscard]] int32_t MfOpenFile(const char* path, MfStream** out);
[[nodiscard]] int32_t MfOpenStream(const MfIo& io, MfStream** out);
// 0 with a record (null for a type declaration), 12000 at the end, else a failure (null).
[[nodiscard]] int32_t MfReadObject(MfStream* s, MfObject** out);
int32_t MfFreeObject(MfObject* o);
[[nodiscard]] int32_t MfResolveReference(MfStream* s, const MfObject* reference, const MfObject* storage);
int32_t MfClose(MfStream* s);

// The main file's form, read position and length.
int32_t MfStreamForm(const MfStream* s);
[[nodiscard]] int32_t MfStreamPosition(MfStream* s, uint64_t* position);
uint64_t MfStreamLength(const MfStream* s);
