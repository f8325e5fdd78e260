// The object type table of the 3DMF reader and the read operation of every type: geometry,
// file structure, attributes, styles, transforms, lights, cameras, storage and unknown types.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "plugins/mf3dloader/MfReader.h"
#include "plugins/mf3dloader/MfStreamInternal.h"

// Index: enumerations; read helpers; geometry; structure; attributes and the rest; the table.

// ---- Enumerations -------------------------------------------------------------------------------

namespace {

constexpr MfEnumName kMfBooleans[] = {{"False", 0}, {"True", 1}};
constexpr MfEnumName kMfHeaderFlags[] = {{"Normal", 0}, {"Stream", 1}, {"Database", 2}};
// The non-zero values are single bits, so states add up: Inline with DoNotPick is 1 + 16 = 17.
// Sets of this kind have the flags argument true in kMfEnumTables; a new name here needs the next
// free bit, not the next number.
constexpr MfEnumName kMfGroupStates[] = {{"None", 0},          {"Inline", 1},           {"DoNotDraw", 2},
                                         {"NoBoundingBox", 4}, {"NoBoundingSphere", 8}, {"DoNotPick", 16}};
constexpr MfEnumName kMfPickParts[] = {{"Object", 0}, {"Face", 1}, {"Edge", 2}, {"Vertex", 4}};
constexpr MfEnumName kMfCaps[] = {{"None", 0}, {"Bottom", 1}, {"Top", 2}};
constexpr MfEnumName kMfPacking[] = {{"Include", 0}, {"Exclude", 1}};
// These values are alternatives, not bits: Convex is 2 and cannot be combined with Concave, so the
// table entry has flags false.
constexpr MfEnumName kMfShapes[] = {{"Complex", 0}, {"Concave", 1}, {"Convex", 2}};
constexpr MfEnumName kMfFallOff[] = {{"None", 0}, {"Linear", 1}, {"Exponential", 2}, {"Cosine", 3}};
constexpr MfEnumName kMfPixelTypes[] = {{"RGB8", 0}, {"RGB16", 1}, {"RGB24", 2}, {"RGB32", 3}};
constexpr MfEnumName kMfEndian[] = {{"BigEndian", 0}, {"LittleEndian", 1}};
constexpr MfEnumName kMfBackfacing[] = {{"Both", 0}, {"Culled", 1}, {"Flipped", 2}};
constexpr MfEnumName kMfFill[] = {{"Filled", 0}, {"Edges", 1}, {"Points", 2}, {"Empty", 3}};
constexpr MfEnumName kMfInterpolation[] = {{"None", 0}, {"Vertex", 1}, {"Pixel", 2}};
constexpr MfEnumName kMfOrientation[] = {{"CounterClockwise", 0}, {"Clockwise", 1}};
constexpr MfEnumName kMfSubdivision[] = {{"Constant", 0}, {"WorldSpace", 1}, {"ScreenSpace", 2}};
constexpr MfEnumName kMfAxes[] = {{"X", 0}, {"Y", 1}, {"Z", 2}};
constexpr MfEnumName kMfBoundary[] = {{"Wrap", 0}, {"Clamp", 1}};

// The element count comes from sizeof, so names must be a real array; a pointer would compile and
// give a wrong count.
#define MF_ENUM(names, flags) {names, int(sizeof(names) / sizeof(names[0])), flags}

} // namespace

// Letters A.. in the field strings of the type table.
const MfEnumTable kMfEnumTables[] = {
    MF_ENUM(kMfBooleans, false),    MF_ENUM(kMfHeaderFlags, true),   MF_ENUM(kMfGroupStates, true),
    MF_ENUM(kMfPickParts, true),    MF_ENUM(kMfCaps, true),          MF_ENUM(kMfPacking, false),
    MF_ENUM(kMfShapes, false),      MF_ENUM(kMfFallOff, false),      MF_ENUM(kMfPixelTypes, false),
    MF_ENUM(kMfEndian, false),      MF_ENUM(kMfBackfacing, false),   MF_ENUM(kMfFill, false),
    MF_ENUM(kMfInterpolation, false), MF_ENUM(kMfOrientation, false), MF_ENUM(kMfSubdivision, false),
    MF_ENUM(kMfAxes, false),        MF_ENUM(kMfBoundary, false)};
// The same table as letter 'A'. The field letter 'b' reaches it through this name instead of the
// index.
const MfEnumTable& kMfBooleanEnum = kMfEnumTables[0];

namespace {

// These references pick tables by position, just as the field letters do: 'C' is 2, 'J' is 9, 'Q'
// is 16. Inserting or moving a row of kMfEnumTables shifts both the indices here and the meaning
// of the letters in kMfTypeRows, so new tables belong at the end.
const MfEnumTable& kMfFlagsOfHeader = kMfEnumTables[1];
const MfEnumTable& kMfPackingEnum = kMfEnumTables[5];
const MfEnumTable& kMfPixelEnum = kMfEnumTables[8];
const MfEnumTable& kMfEndianEnum = kMfEnumTables[9];
const MfEnumTable& kMfSubdivisionEnum = kMfEnumTables[14];

// ---- Read helpers -------------------------------------------------------------------------------

template <typename T>
std::unique_ptr<T> MfMake(const MfObjectType& row)
{
    // One read function often serves several rows, so the code copied from the row is what tells a
    // Disk from a Box, or a Polygon from a PolyLine, once the record is handed out.
    auto o = std::make_unique<T>();
    o->type = row.code;
    return o;
}

// Reads n points of three floats each. On failure the vector may hold a partly read list; the
// callers here put their record into out only after everything succeeded, so such a list is
// dropped with the record.
int32_t MfReadPoints(MfStream& s, uint64_t n, std::vector<MfPoint3>& points)
{
    // The room test has to stay ahead of the resize, because n often comes straight from the file
    // and decides how much memory is taken.
    if (!MfRoomFor(s, n * 3, 4))
        return kMfUnableToParse;
    points.resize(size_t(n));
    for (auto& p : points)
        if (int32_t r = MfReadPoint(s, p))
            return r;
    return 0;
}

// Reads rational points with or without a z. With withZ false the file holds three floats per
// point, and the third one is the weight: 1 2 5 becomes x 1, y 2, z 0, w 5.
int32_t MfReadPoints4(MfStream& s, uint64_t n, std::vector<MfPoint4>& points, bool withZ)
{
    if (!MfRoomFor(s, n * (withZ ? 4 : 3), 4))
        return kMfUnableToParse;
    points.resize(size_t(n));
    for (auto& p : points) {
        // Clearing the point is what defines z when the file has none, since nothing below writes
        // it in that case.
        p = {};
        if (int32_t r = MfReadF32(s, p.x))
            return r;
        if (int32_t r = MfReadF32(s, p.y))
            return r;
        if (withZ)
            if (int32_t r = MfReadF32(s, p.z))
                return r;
        if (int32_t r = MfReadF32(s, p.w))
            return r;
    }
    return 0;
}

// Knot lists come through here. The values are taken in file order, with no test that they are
// non-decreasing.
int32_t MfReadFloats(MfStream& s, uint64_t n, std::vector<float>& values)
{
    if (!MfRoomFor(s, n, 4))
        return kMfUnableToParse;
    values.resize(size_t(n));
    for (auto& v : values)
        if (int32_t r = MfReadF32(s, v))
            return r;
    return 0;
}

// Index lists come through here. The numbers are stored as read; whether they fit the mesh or list
// they refer to is left to the code that uses them.
int32_t MfReadWords(MfStream& s, uint64_t n, std::vector<uint32_t>& values)
{
    if (!MfRoomFor(s, n, 4))
        return kMfUnableToParse;
    values.resize(size_t(n));
    for (auto& v : values)
        if (int32_t r = MfReadU32(s, v))
            return r;
    return 0;
}

// Plain fields by the row's field letters.
int32_t MfReadFieldList(MfStream& s, const char* fields, std::vector<MfValue>& values)
{
    // Each letter adds one value, so a letter's place in the string is the index of its value. An
    // empty or null string adds nothing and succeeds, which is how types without data are read.
    for (const char* f = fields; f && *f; ++f) {
        MfValue v{};
        int32_t r = 0;
        switch (*f) {
        case 'f': r = MfReadF32(s, v.f); break;
        case 'u': r = MfReadU32(s, v.u); break;
        case 'i': r = MfReadI32(s, v.i); break;
        case 'h': {
            uint16_t h = 0;
            r = MfReadU16(s, h);
            v.u = h;
            break;
        }
        case 'b': r = MfReadEnum(s, kMfBooleanEnum, v.u); break;
        // Every other character is taken as a capital letter and turned into a table index without
        // a range test, so the strings in the type table must stay within 'A' to 'Q'. 'N' minus
        // 'A' is 13, the orientation names.
        default: r = MfReadEnum(s, kMfEnumTables[*f - 'A'], v.u); break;
        }
        if (r)
            return r;
        values.push_back(v);
    }
    return 0;
}

// The general reader for types made of plain fields. The record carries no layout of its own: to
// interpret values, a consumer must know the field string that belongs to the record's type.
int32_t MfReadFields(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfFieldsObject>(row);
    if (int32_t r = MfReadFieldList(s, row.fields, o->values))
        return r;
    out = std::move(o);
    return 0;
}

// ---- Geometry -----------------------------------------------------------------------------------

int32_t MfReadQuadric(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfQuadricObject>(row);
    // Disk and Ellipse have three points in the file, the others here start with an extra
    // orientation point. A Cone thus takes 12 floats, a Disk 9 and a Torus 13 with its ratio.
    const bool oriented = row.code != MfCode("disk") && row.code != MfCode("elps");
    MfPoint3 first{};
    // Kept because a failed point read may already have moved past some of the bytes. Going back
    // leaves them in view of the end check, so a cut-off object does not pass as an empty one.
    const size_t start = s.pos;
    if (MfReadPoint(s, first) != 0) {
        // No data at all: the end check decides whether the object really was empty.
        s.pos = start;
        // data stays null here, so consumers must test it before use. Only a failure in the first
        // point leads here; from the second point on, a failure is an error of the whole object.
        out = std::move(o);
        return 0;
    }
    auto data = std::make_unique<MfQuadricData>();
    // The first point had to be read before its role mattered: it is the orientation for oriented
    // types and the major radius for the flat ones.
    if (oriented) {
        data->orientation = first;
        if (int32_t r = MfReadPoint(s, data->majorRadius))
            return r;
    } else {
        data->majorRadius = first;
    }
    if (int32_t r = MfReadPoint(s, data->minorRadius))
        return r;
    if (int32_t r = MfReadPoint(s, data->origin))
        return r;
    if (row.code == MfCode("tors"))
        if (int32_t r = MfReadF32(s, data->ratio))
            return r;
    o->data = std::move(data);
    out = std::move(o);
    return 0;
}

// The number of points comes from the type code, not from the file. Anything other than a point or
// a line reads three, so a further row using this function needs its own case.
int32_t MfReadFixedPoints(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfPointsObject>(row);
    const uint64_t n = row.code == MfCode("pnt ") ? 1 : row.code == MfCode("line") ? 2 : 3;
    if (int32_t r = MfReadPoints(s, n, o->points))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadPolygon(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfPointsObject>(row);
    uint32_t n = 0;
    if (int32_t r = MfReadU32(s, n))
        return r;
    // The count is checked before any point is read, so a count of 2 gives the vertex error even
    // if the data is also cut short.
    if (n < 3)
        return kMfTooFewVertices;
    if (int32_t r = MfReadPoints(s, n, o->points))
        return r;
    out = std::move(o);
    return 0;
}

// Reads a contour count, then for each contour its own point count and points. A single contour
// with fewer than three points fails the whole object.
int32_t MfReadGeneralPolygon(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfGeneralPolygonObject>(row);
    uint32_t contours = 0;
    if (int32_t r = MfReadU32(s, contours))
        return r;
    if (contours == 0)
        return kMfNoContours;
    // Each contour is reckoned at 4 bytes, the size of its own point count, to bound the number of
    // vectors before they are created. The points get their own room test in MfReadPoints.
    if (!MfRoomFor(s, contours, 4))
        return kMfUnableToParse;
    o->contours.resize(contours);
    for (auto& contour : o->contours) {
        uint32_t n = 0;
        if (int32_t r = MfReadU32(s, n))
            return r;
        if (n < 3)
            return kMfTooFewVertices;
        if (int32_t r = MfReadPoints(s, n, contour))
            return r;
    }
    out = std::move(o);
    return 0;
}

int32_t MfReadTriGrid(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfTriGridObject>(row);
    if (int32_t r = MfReadU32(s, o->rows))
        return r;
    if (int32_t r = MfReadU32(s, o->columns))
        return r;
    // A grid needs two rows and two columns to enclose a single cell, so smaller ones are refused
    // before the points are read.
    if (o->rows < 2 || o->columns < 2)
        return kMfTooFewVertices;
    // Widened before multiplying: 65536 rows by 65536 columns would be 0 in 32 bits.
    if (int32_t r = MfReadPoints(s, uint64_t(o->rows) * o->columns, o->points))
        return r;
    out = std::move(o);
    return 0;
}

// Reads the vertices, the two counts, then one list in which the faces come first and the contours
// follow. All corner numbers go into one shared index list, and each face keeps only its count and
// its start there.
int32_t MfReadMesh(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfMeshObject>(row);
    uint32_t n = 0;
    if (int32_t r = MfReadU32(s, n))
        return r;
    if (n < 3)
        return kMfTooFewVertices;
    if (int32_t r = MfReadPoints(s, n, o->vertices))
        return r;
    if (int32_t r = MfReadU32(s, o->faceCount))
        return r;
    if (int32_t r = MfReadU32(s, o->contourCount))
        return r;
    // Added in 64 bits, since two 32-bit counts can exceed 32 bits: 4294967295 faces and 1 contour
    // would otherwise add up to 0.
    const uint64_t entries = uint64_t(o->faceCount) + o->contourCount;
    if (!MfRoomFor(s, entries, 4))
        return kMfUnableToParse;
    o->faces.resize(size_t(entries));
    for (auto& face : o->faces) {
        if (int32_t r = MfReadI32(s, face.count))
            return r;
        // The sign only marks a hole contour, so sizes are tested on the magnitude: a count of -4
        // means four corner numbers follow. The signed value stays in face.count for consumers to
        // tell the two apart.
        const uint32_t corners = MfMeshObject::Corners(face);
        if (corners < 3)
            return kMfTooFewVertices;
        if (!MfRoomFor(s, corners, 4))
            return kMfUnableToParse;
        // Must be taken before this face's numbers are appended. For counts 3, -4 and 3 the starts
        // are 0, 3 and 7.
        face.first = uint32_t(o->indices.size());
        for (uint32_t i = 0; i < corners; ++i) {
            uint32_t index = 0;
            if (int32_t r = MfReadU32(s, index))
                return r;
            o->indices.push_back(index);
        }
    }
    out = std::move(o);
    return 0;
}

// Serves both curve types. The order must be at least 2 and so must the point count, but the two
// are not compared with each other.
int32_t MfReadNurbCurve(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfNurbCurveObject>(row);
    uint32_t n = 0;
    if (int32_t r = MfReadU32(s, o->order))
        return r;
    if (o->order < 2)
        return kMfOrderTooSmall;
    if (int32_t r = MfReadU32(s, n))
        return r;
    if (n < 2)
        return kMfTooFewPoints;
    // Only NURBCurve stores a z; NURBCurve2D goes through the same call with three floats per
    // point.
    if (int32_t r = MfReadPoints4(s, n, o->points, row.code == MfCode("nrbc")))
        return r;
    // The knot count is not stored in the file but follows from the rest: order 4 with 6 points
    // means 10 knots. The points must be read first, since the knots come after them.
    if (int32_t r = MfReadFloats(s, uint64_t(o->order) + n, o->knots))
        return r;
    out = std::move(o);
    return 0;
}

// The file gives both orders, then rows before columns, while the record declares columns first;
// swapping the two reads would still give the right number of points but the wrong knot counts.
int32_t MfReadNurbPatch(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfNurbPatchObject>(row);
    if (int32_t r = MfReadU32(s, o->uOrder))
        return r;
    if (int32_t r = MfReadU32(s, o->vOrder))
        return r;
    if (o->uOrder < 2 || o->vOrder < 2)
        return kMfOrderTooSmall;
    if (int32_t r = MfReadU32(s, o->rows))
        return r;
    if (int32_t r = MfReadU32(s, o->columns))
        return r;
    if (o->rows < 2 || o->columns < 2)
        return kMfTooFewPoints;
    if (int32_t r = MfReadPoints4(s, uint64_t(o->rows) * o->columns, o->points, true))
        return r;
    // The u direction runs along the columns and v along the rows. With orders 3 and 4, 5 rows and
    // 7 columns there are 35 points, 10 u knots and 9 v knots.
    if (int32_t r = MfReadFloats(s, uint64_t(o->uOrder) + o->columns, o->uKnots))
        return r;
    if (int32_t r = MfReadFloats(s, uint64_t(o->vOrder) + o->rows, o->vKnots))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadMarker(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfMarkerObject>(row);
    if (int32_t r = MfReadPoint(s, o->location))
        return r;
    if (int32_t r = MfReadU32(s, o->width))
        return r;
    if (int32_t r = MfReadU32(s, o->height))
        return r;
    if (int32_t r = MfReadU32(s, o->bytesPerRow))
        return r;
    if (int32_t r = MfReadI32(s, o->xOffset))
        return r;
    if (int32_t r = MfReadI32(s, o->yOffset))
        return r;
    // The image size depends on the row length in bytes, not on width: 16 rows of 4 bytes give 64
    // bytes. Width is not compared with the row length, so a consumer reading pixels must do that
    // itself.
    const uint64_t size = uint64_t(o->height) * o->bytesPerRow;
    if (size == 0)
        return kMfZeroSize;
    if (int32_t r = MfReadRaw(s, size, o->image))
        return r;
    out = std::move(o);
    return 0;
}

// ---- Structure ----------------------------------------------------------------------------------

int32_t MfReadHeader(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfHeaderObject>(row);
    if (int32_t r = MfReadU16(s, o->majorVersion))
        return r;
    if (int32_t r = MfReadU16(s, o->minorVersion))
        return r;
    if (int32_t r = MfReadEnum(s, kMfFlagsOfHeader, o->flags))
        return r;
    if (int32_t r = MfReadPosition(s, o->tocPosition))
        return r;
    // Tested after all fields are read, so a header that is cut short reports its read error and
    // not an unsupported version. The minor version is not judged.
    if (o->majorVersion == 0)
        return kMfUnsupportedFormat;
    o->referenceSeed = s.shared->referenceSeed;
    o->typeSeed = s.shared->typeSeed;
    out = std::move(o);
    return 0;
}

// Reads one table of contents. next gives the position of a further table; this function only
// records it and does not follow it.
int32_t MfReadToc(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfTocObject>(row);
    uint32_t count = 0;
    if (int32_t r = MfReadPosition(s, o->next))
        return r;
    if (int32_t r = MfReadU32(s, o->referenceSeed))
        return r;
    if (int32_t r = MfReadI32(s, o->typeSeed))
        return r;
    if (int32_t r = MfReadU32(s, o->entryType))
        return r;
    if (int32_t r = MfReadU32(s, o->entrySize))
        return r;
    if (int32_t r = MfReadU32(s, count))
        return r;
    // An entry is reckoned at 12 bytes without its type code, because the code is there only when
    // entryType is not 0.
    if (!MfRoomFor(s, count, 12))
        return kMfUnableToParse;
    o->entries.resize(count);
    for (auto& entry : o->entries) {
        if (int32_t r = MfReadU32(s, entry.number))
            return r;
        // Entry numbers must lie below the seed that this same table has just given: a seed of 5
        // admits 0 to 4, and a seed of 0 admits no entries. The seed therefore has to be read
        // before the entries.
        if (entry.number >= o->referenceSeed)
            return kMfIllegalReferenceId;
        if (int32_t r = MfReadPosition(s, entry.position))
            return r;
        // With entryType 0 the entries carry no type, and entry.type keeps its 0.
        if (o->entryType != 0)
            if (int32_t r = MfReadTypeCode(s, entry.type))
                return r;
    }
    out = std::move(o);
    return 0;
}

// Records a user type in the stream instead of producing an object. MfReadTypeCode later looks the
// name up in userTypes, so a declaration has to come before its use by name.
int32_t MfReadTypeDeclaration(MfStream& s, const MfObjectType&, std::unique_ptr<MfObject>& out)
{
    int32_t code = 0;
    std::string name;
    if (int32_t r = MfReadI32(s, code))
        return r;
    if (int32_t r = MfReadString(s, name))
        return r;
    // User types have negative codes. The codes in the type table begin with an ASCII letter or
    // digit and are therefore positive, so the two ranges cannot meet.
    if (code >= 0)
        return kMfIllegalUserType;
    // Only a repeated code is refused; a repeated name is accepted.
    for (const auto& [declared, unused] : s.userTypes)
        if (declared == code)
            return kMfIllegalUserType;
    s.userTypes.emplace_back(code, name);
    // INT32_MIN has no smaller neighbour and code - 1 would overflow, so in that case the seed
    // takes the code itself.
    if (code < s.shared->typeSeed)
        s.shared->typeSeed = code > INT32_MIN ? code - 1 : code;
    // Success without a record: a caller has to test the pointer as well as the result.
    out.reset();
    return 0;
}

int32_t MfReadBeginGroup(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfBeginGroupObject>(row);
    if (int32_t r = MfReadNestedObject(s, o->group))
        return r;
    // The second nested object is optional, and the end of the data is the only sign of its
    // absence. state then stays null.
    if (!MfAtObjectEnd(s))
        if (int32_t r = MfReadNestedObject(s, o->state))
            return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadReference(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfReferenceObject>(row);
    if (int32_t r = MfReadU32(s, o->number))
        return r;
    out = std::move(o);
    return 0;
}

// ---- Attributes and the rest --------------------------------------------------------------------

int32_t MfReadAttributeSetList(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfAttributeSetListObject>(row);
    uint32_t count = 0;
    if (int32_t r = MfReadU32(s, o->objectCount))
        return r;
    if (int32_t r = MfReadEnum(s, kMfPackingEnum, o->packing))
        return r;
    if (int32_t r = MfReadU32(s, count))
        return r;
    // More indices than objects cannot be right for a list that names each object at most once.
    // The single values are not tested, so repeats and numbers beyond objectCount can still be in
    // the list.
    if (count > o->objectCount)
        return kMfTooManyIndices;
    if (int32_t r = MfReadWords(s, count, o->indices))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadMeshCorners(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfMeshCornersObject>(row);
    uint32_t count = 0;
    if (int32_t r = MfReadU32(s, count))
        return r;
    if (count == 0)
        return kMfNoCorners;
    // The smallest size of a corner is 8 bytes: its vertex number and its face count, 4 each. The
    // face numbers are tested separately in MfReadWords.
    if (!MfRoomFor(s, count, 8))
        return kMfUnableToParse;
    o->corners.resize(count);
    for (auto& corner : o->corners) {
        uint32_t faces = 0;
        if (int32_t r = MfReadU32(s, corner.vertex))
            return r;
        if (int32_t r = MfReadU32(s, faces))
            return r;
        if (faces == 0)
            return kMfNoFaces;
        if (int32_t r = MfReadWords(s, faces, corner.faces))
            return r;
    }
    out = std::move(o);
    return 0;
}

// Reads a count of edges, not of numbers: 5 edges are followed by 10 vertex numbers, with edge i
// at 2i and 2i + 1.
int32_t MfReadMeshEdges(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfMeshEdgesObject>(row);
    uint32_t count = 0;
    if (int32_t r = MfReadU32(s, count))
        return r;
    if (count == 0)
        return kMfNoEdges;
    // The doubling is done in 64 bits, as 2147483648 edges would give 0 in 32.
    if (int32_t r = MfReadWords(s, uint64_t(count) * 2, o->vertexPairs))
        return r;
    out = std::move(o);
    return 0;
}

// The record ends up with seven values: the four counts at 0 to 3, then pixel type, bit order and
// byte order at 4 to 6.
int32_t MfReadPixmap(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfDataObject>(row);
    if (int32_t r = MfReadFieldList(s, "uuuu", o->values))
        return r;
    MfValue pixelType{}, bitOrder{}, byteOrder{};
    if (int32_t r = MfReadEnum(s, kMfPixelEnum, pixelType.u))
        return r;
    if (int32_t r = MfReadEnum(s, kMfEndianEnum, bitOrder.u))
        return r;
    if (int32_t r = MfReadEnum(s, kMfEndianEnum, byteOrder.u))
        return r;
    o->values.insert(o->values.end(), {pixelType, bitOrder, byteOrder});
    // The second and third counts alone give the number of bytes: 64 and 256 mean 16384. The first
    // and fourth take no part, nor does the pixel type, so their agreement with the data is not
    // established here.
    const uint64_t size = uint64_t(o->values[1].u) * o->values[2].u;
    if (size == 0)
        return kMfZeroSize;
    if (int32_t r = MfReadRaw(s, size, o->bytes))
        return r;
    out = std::move(o);
    return 0;
}

// Sized like the pixmap by the second and third counts, but without a refusal of a zero product,
// so consumers must be ready for an empty byte list.
int32_t MfReadImageMask(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfDataObject>(row);
    if (int32_t r = MfReadFieldList(s, "uuu", o->values))
        return r;
    if (int32_t r = MfReadRaw(s, uint64_t(o->values[1].u) * o->values[2].u, o->bytes))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadClearColor(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfFieldsObject>(row);
    // Some binary objects carry a fourth float. It has to be detected before reading, while all 16
    // bytes are still left; the text form is always read as three.
    const bool fourth = s.shared->form != kMfText && MfBytesLeft(s) == 16;
    if (int32_t r = MfReadFieldList(s, "fff", o->values))
        return r;
    // The extra float is read only to move past it, so that the data is used up. The record has
    // three values either way.
    if (fourth) {
        float unused = 0;
        if (int32_t r = MfReadF32(s, unused))
            return r;
    }
    out = std::move(o);
    return 0;
}

int32_t MfReadSubdivision(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfFieldsObject>(row);
    MfValue method{};
    if (int32_t r = MfReadEnum(s, kMfSubdivisionEnum, method.u))
        return r;
    o->values.push_back(method);
    // Constant is followed by two counts, the other two methods by one float. Consumers must look
    // at values[0].u first: it decides whether two unsigned values or one float come next, and
    // reading the wrong union member gives nonsense.
    if (int32_t r = MfReadFieldList(s, method.u == 0 ? "uu" : "f", o->values))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadStringObject(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfStringObject>(row);
    if (int32_t r = MfReadString(s, o->text))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadUnicode(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfDataObject>(row);
    if (int32_t r = MfReadFieldList(s, "u", o->values))
        return r;
    if (int32_t r = MfReadRaw(s, o->values[0].u, o->bytes))
        return r;
    out = std::move(o);
    return 0;
}

int32_t MfReadUnknownBinary(MfStream& s, const MfObjectType& row, std::unique_ptr<MfObject>& out)
{
    auto o = MfMake<MfDataObject>(row);
    // 'J' is the table of byte orders, so the values are a signed number, the byte count and the
    // byte order. The count at index 1 sizes the raw data that follows.
    if (int32_t r = MfReadFieldList(s, "iuJ", o->values))
        return r;
    if (int32_t r = MfReadRaw(s, o->values[1].u, o->bytes))
        return r;
    out = std::move(o);
    return 0;
}

// Keeps the data of a type the table lacks as plain bytes, so reading can go on behind it.
// foundType and name are not set here and stay 0 and empty unless the caller fills them in.
int32_t MfReadUnknown(MfStream& s, const MfObjectType&, std::unique_ptr<MfObject>& out)
{
    auto o = std::make_unique<MfUnknownObject>();
    o->type = kMfUnknownType;
    o->form = s.shared->form;
    // In the binary forms, and in text without a closing parenthesis, everything up to the end of
    // the buffered data is taken.
    size_t stop = s.end;
    if (s.shared->form == kMfText)
        for (size_t i = s.pos; i < s.end; ++i)
            if (s.buffer[i] == ')') {
                stop = i;
                break;
            }
    o->data.assign(s.buffer.begin() + std::ptrdiff_t(s.pos), s.buffer.begin() + std::ptrdiff_t(stop));
    // The data counts as read from here on. In text the position rests on the parenthesis itself,
    // which is not consumed.
    s.pos = stop;
    out = std::move(o);
    return 0;
}

// ---- The table ----------------------------------------------------------------------------------

constexpr const char* kMf16 = "ffffffffffffffff";

// Each row gives the type code, the name used in text, the read function and the field letters.
// Codes shorter than four letters are padded with a space, as in "box ". Only MfReadFields looks
// at the letters: "" is a type without data, "Pf" an axis followed by a float. Rows with a
// function of their own have nullptr.
const MfObjectType kMfTypeRows[] = {
    // Geometry.
    {MfCode("box "), "Box", MfReadQuadric, nullptr},
    {MfCode("cone"), "Cone", MfReadQuadric, nullptr},
    {MfCode("cyln"), "Cylinder", MfReadQuadric, nullptr},
    {MfCode("elpd"), "Ellipsoid", MfReadQuadric, nullptr},
    {MfCode("disk"), "Disk", MfReadQuadric, nullptr},
    {MfCode("elps"), "Ellipse", MfReadQuadric, nullptr},
    {MfCode("tors"), "Torus", MfReadQuadric, nullptr},
    {MfCode("pnt "), "Point", MfReadFixedPoints, nullptr},
    {MfCode("line"), "Line", MfReadFixedPoints, nullptr},
    {MfCode("trng"), "Triangle", MfReadFixedPoints, nullptr},
    {MfCode("plyg"), "Polygon", MfReadPolygon, nullptr},
    {MfCode("plyl"), "PolyLine", MfReadPolygon, nullptr},
    {MfCode("gpgn"), "GeneralPolygon", MfReadGeneralPolygon, nullptr},
    {MfCode("trig"), "TriGrid", MfReadTriGrid, nullptr},
    {MfCode("mesh"), "Mesh", MfReadMesh, nullptr},
    {MfCode("nrbc"), "NURBCurve", MfReadNurbCurve, nullptr},
    {MfCode("nrbp"), "NURBPatch", MfReadNurbPatch, nullptr},
    {MfCode("mrkr"), "Marker", MfReadMarker, nullptr},
    // File structure and groups.
    {MfCode("3DMF"), "3DMetafile", MfReadHeader, nullptr},
    {MfCode("toc "), "TableOfContents", MfReadToc, nullptr},
    {MfCode("type"), "Type", MfReadTypeDeclaration, nullptr},
    {MfCode("cntr"), "Container", MfReadFields, ""},
    {MfCode("bgng"), "BeginGroup", MfReadBeginGroup, nullptr},
    {MfCode("endg"), "EndGroup", MfReadFields, ""},
    {MfCode("rfrn"), "Reference", MfReadReference, nullptr},
    {MfCode("grop"), "Group", MfReadFields, ""},
    {MfCode("dspg"), "DisplayGroup", MfReadFields, ""},
    {MfCode("iopx"), "IOProxyDisplayGroup", MfReadFields, ""},
    {MfCode("ordg"), "OrderedDisplayGroup", MfReadFields, ""},
    {MfCode("info"), "InfoGroup", MfReadFields, ""},
    {MfCode("lghg"), "LightGroup", MfReadFields, ""},
    {MfCode("dgst"), "DisplayGroupState", MfReadFields, "C"},
    // Attribute sets and attributes.
    {MfCode("attr"), "AttributeSet", MfReadFields, ""},
    {MfCode("tcas"), "TopCapAttributeSet", MfReadFields, ""},
    {MfCode("bcas"), "BottomCapAttributeSet", MfReadFields, ""},
    {MfCode("fcas"), "FaceCapAttributeSet", MfReadFields, ""},
    {MfCode("fasl"), "FaceAttributeSetList", MfReadAttributeSetList, nullptr},
    {MfCode("gasl"), "GeometryAttributeSetList", MfReadAttributeSetList, nullptr},
    {MfCode("vasl"), "VertexAttributeSetList", MfReadAttributeSetList, nullptr},
    {MfCode("kdif"), "DiffuseColor", MfReadFields, "fff"},
    {MfCode("kspc"), "SpecularColor", MfReadFields, "fff"},
    {MfCode("kxpr"), "TransparencyColor", MfReadFields, "fff"},
    {MfCode("nrml"), "Normal", MfReadFields, "fff"},
    {MfCode("camb"), "AmbientCoefficient", MfReadFields, "f"},
    {MfCode("cspc"), "SpecularControl", MfReadFields, "f"},
    {MfCode("hlst"), "HighlightState", MfReadFields, "b"},
    {MfCode("shuv"), "ShadingUV", MfReadFields, "ff"},
    {MfCode("sruv"), "SurfaceUV", MfReadFields, "ff"},
    {MfCode("srtn"), "SurfaceTangent", MfReadFields, "ffffff"},
    {MfCode("caps"), "Caps", MfReadFields, "E"},
    {MfCode("gplh"), "GeneralPolygonHint", MfReadFields, "G"},
    {MfCode("crnr"), "MeshCorners", MfReadMeshCorners, nullptr},
    {MfCode("edge"), "MeshEdges", MfReadMeshEdges, nullptr},
    {MfCode("nb2c"), "NURBCurve2D", MfReadNurbCurve, nullptr},
    {MfCode("trmc"), "TrimCurves", MfReadFields, ""},
    // Shaders, styles and transforms.
    {MfCode("lmil"), "LambertIllumination", MfReadFields, ""},
    {MfCode("phil"), "PhongIllumination", MfReadFields, ""},
    {MfCode("txsu"), "TextureShader", MfReadFields, ""},
    {MfCode("shdr"), "ShaderData", MfReadFields, "QQ"},
    {MfCode("sdxf"), "ShaderTransform", MfReadFields, kMf16},
    {MfCode("sduv"), "ShaderUVTransform", MfReadFields, "fffffffff"},
    {MfCode("txpm"), "PixmapTexture", MfReadPixmap, nullptr},
    {MfCode("bckf"), "BackfacingStyle", MfReadFields, "K"},
    {MfCode("fist"), "FillStyle", MfReadFields, "L"},
    {MfCode("intp"), "InterpolationStyle", MfReadFields, "M"},
    {MfCode("ornt"), "OrientationStyle", MfReadFields, "N"},
    {MfCode("pkid"), "PickIDStyle", MfReadFields, "u"},
    {MfCode("pkpt"), "PickPartsStyle", MfReadFields, "D"},
    {MfCode("rcsh"), "ReceiveShadowsStyle", MfReadFields, "b"},
    {MfCode("sbdv"), "SubdivisionStyle", MfReadSubdivision, nullptr},
    {MfCode("high"), "HighlightStyle", MfReadFields, ""},
    {MfCode("mtrx"), "Matrix", MfReadFields, kMf16},
    {MfCode("qtrn"), "Quaternion", MfReadFields, "ffff"},
    {MfCode("rott"), "Rotate", MfReadFields, "Pf"},
    {MfCode("rtaa"), "RotateAboutAxis", MfReadFields, "fffffff"},
    {MfCode("rtap"), "RotateAboutPoint", MfReadFields, "Pffff"},
    {MfCode("scal"), "Scale", MfReadFields, "fff"},
    {MfCode("trns"), "Translate", MfReadFields, "fff"},
    // Lights, cameras, renderers and view objects.
    {MfCode("ambn"), "AmbientLight", MfReadFields, ""},
    {MfCode("lght"), "LightData", MfReadFields, "bffff"},
    {MfCode("drct"), "DirectionalLight", MfReadFields, "fffb"},
    {MfCode("pntl"), "PointLight", MfReadFields, "ffffffb"},
    {MfCode("spot"), "SpotLight", MfReadFields, "ffffffbfffffH"},
    {MfCode("cmpl"), "CameraPlacement", MfReadFields, "fffffffff"},
    {MfCode("cmrg"), "CameraRange", MfReadFields, "ff"},
    {MfCode("cmvp"), "CameraViewPort", MfReadFields, "ffff"},
    {MfCode("orth"), "OrthographicCamera", MfReadFields, "ffff"},
    {MfCode("vana"), "ViewAngleAspectCamera", MfReadFields, "ff"},
    {MfCode("vwpl"), "ViewPlaneCamera", MfReadFields, "fffff"},
    {MfCode("ctwn"), "InteractiveRenderer", MfReadFields, ""},
    {MfCode("gnrr"), "GenericRenderer", MfReadFields, ""},
    {MfCode("wrfr"), "WireFrame", MfReadFields, ""},
    {MfCode("zbuf"), "ZBuffer", MfReadFields, ""},
    {MfCode("vwhn"), "ViewHints", MfReadFields, ""},
    {MfCode("imcc"), "ImageClearColor", MfReadClearColor, nullptr},
    {MfCode("imdm"), "ImageDimensions", MfReadFields, "uu"},
    {MfCode("immk"), "ImageMask", MfReadImageMask, nullptr},
    // Storage, strings and raw data.
    {MfCode("unix"), "UnixPath", MfReadStringObject, nullptr},
    {MfCode("alis"), "MacintoshPath", MfReadStringObject, nullptr},
    {MfCode("strc"), "CString", MfReadStringObject, nullptr},
    {MfCode("uncd"), "Unicode", MfReadUnicode, nullptr},
    {MfCode("ukbn"), "UnknownBinary", MfReadUnknownBinary, nullptr},
};

// Kept out of kMfTypeRows so that no lookup returns it: a file that really holds this value as a
// type code gets null from MfFindTypeByCode like any other unknown code.
const MfObjectType kMfUnknownTypeRow = {kMfUnknownType, "", MfReadUnknown, nullptr};

std::string MfLower(const std::string& text)
{
    std::string lower = text;
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

// Returns null for a code without a row, user types included; the caller then has to turn to
// MfUnknownRow.
const MfObjectType* MfFindTypeByCode(int32_t code)
{
    // Built on the first call and kept. The map points into the static table, so the rows returned
    // stay valid for the whole run and are not to be freed. If two rows shared a code, emplace
    // would keep the first.
    static const std::unordered_map<int32_t, const MfObjectType*> byCode = [] {
        std::unordered_map<int32_t, const MfObjectType*> map;
        for (const MfObjectType& row : kMfTypeRows)
            map.emplace(row.code, &row);
        return map;
    }();
    const auto it = byCode.find(code);
    return it == byCode.end() ? nullptr : it->second;
}

// Names match without regard to case, because both the keys and the name asked for are lowered:
// "TRIGRID" finds the TriGrid row.
const MfObjectType* MfFindTypeByName(const std::string& name)
{
    static const std::unordered_map<std::string, const MfObjectType*> byName = [] {
        std::unordered_map<std::string, const MfObjectType*> map;
        for (const MfObjectType& row : kMfTypeRows)
            map.emplace(MfLower(row.name), &row);
        return map;
    }();
    const auto it = byName.find(MfLower(name));
    return it == byName.end() ? nullptr : it->second;
}

const MfObjectType& MfUnknownRow() { return kMfUnknownTypeRow; }

// Reads a type as a number in the binary forms and as a name in text. A name that is neither in
// the table nor declared is no failure: the result is 0 with v set to 0.
int32_t MfReadTypeCode(MfStream& s, int32_t& v)
{
    if (s.shared->form != kMfText)
        return MfReadI32(s, v);
    std::string name;
    // The name ends at a blank or either parenthesis. Leading blanks are not skipped, so the
    // position must already be on the first letter, or the name is empty and the read fails.
    while (s.pos < s.end && !std::isspace(s.buffer[s.pos]) && s.buffer[s.pos] != ')' && s.buffer[s.pos] != '(')
        name.push_back(char(s.buffer[s.pos++]));
    if (name.empty())
        return kMfUnableToParse;
    // Blanks behind the name are passed over, which leaves the position on the next item or at the
    // end.
    while (s.pos < s.end && std::isspace(s.buffer[s.pos]))
        ++s.pos;
    v = 0;
    // The built-in types come first, so a user type declared with one of their names is never
    // found by it.
    if (const MfObjectType* row = MfFindTypeByName(name)) {
        v = row->code;
    } else {
        // There is no early exit, so if a name was declared twice the later declaration wins: with
        // -5 and then -7 under one name, v is -7.
        for (const auto& [code, declared] : s.userTypes)
            if (MfLower(declared) == MfLower(name))
                v = code;
    }
    return 0;
}
