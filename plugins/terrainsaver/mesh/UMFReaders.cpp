/*
 * Decodes the attribute channels of a compressed mesh body back onto a mesh object. A factory
 * creates each reading plug and gives it the object; Begin then reads the channel's header, and
 * the vertex, face and level calls decode values that depend on it and on what was read before.
 * Grid values, coordinate lists, normals and smoothing ids grow as the stream advances, so the
 * calls must come in the order of writing. Face fields are consumed even where the object has no
 * slot for them, since skipping them would shift all that follows.
 */
#include "plugins/terrainsaver/mesh/UMFReaders.h"

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"
#include "plugins/terrainsaver/mesh/UMFCreaser.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace yqk {

namespace {

// The grid entry of a vertex, by its id, growing the table as vertices arrive.
uint32_t* UMFReadersGrid_(DynArray<uint32_t>& grid, const DuVertex* v, int32_t axes)
{
    // Ids stay below 1 << 24, so (id + 1) * axes fits 32 bits for the two or three axes in use. Id
    // 4 with three axes needs 15 entries and owns entries 12 to 14. The pointer returned holds
    // only until a later call grows the table.
    if (!v || v->id < 0 || v->id >= UMFHistory::kRingLimit)
        throw ErrorX("UMF Reader", "index range error");
    const int32_t need = (v->id + 1) * axes;
    if (grid.count < need) {
        const int32_t from = grid.count;
        grid.Resize(need);
        std::fill(grid.items + from, grid.items + need, 0u);
    }
    return grid.items + v->id * axes;
}

// The vertex's grid values: its own, or the differences to its parent's.
void UMFReadersDecode_(BitStream& stream, IntervalSetCoder* channels, int32_t axes, DynArray<uint32_t>& grid,
                       const DuVertex* parent, const DuVertex* vertex)
{
    uint32_t values[3] = {};
    for (int32_t i = 0; i < axes; ++i)
        values[i] = uint32_t(channels[(parent ? 0 : axes) + i].DecodeValue(stream));
    // The sum wraps in unsigned arithmetic: a difference of -3, held as 4294967293, added to a
    // parent value of 10 gives 7. The parent's values are added before the vertex's entry is
    // fetched, because that fetch may move the table.
    if (parent) {
        const uint32_t* p = UMFReadersGrid_(grid, parent, axes);
        for (int32_t i = 0; i < axes; ++i)
            values[i] += p[i];
    }
    uint32_t* g = UMFReadersGrid_(grid, vertex, axes);
    std::copy(values, values + axes, g);
}

// A curve block's points: a count that fits in what is left, then two 32-bit values each.
QualityCurve* UMFReadersCurve_(BitStream& stream)
{
    const int32_t n = stream.ReadInt();
    // Each point takes 64 bits, so 640 bits left admit at most 10 points; a damaged count cannot
    // grow the lists beyond what the stream can fill.
    if (n < 0 || n > stream.BitsLeft() / 64)
        throw ErrorX("UMF Reader", "bad bitstream length");
    auto curve = std::make_unique<QualityCurve>();
    for (int32_t i = 0; i < n; ++i) {
        curve->errors.Append(stream.ReadFloat());
        curve->levels.Append(int32_t(stream.Read32()));
    }
    return curve.release();
}

// Takes the curve over in either case: a history of type umfh gets it, otherwise it is freed on
// return. The history must therefore be attached before the curve header is read, or the curve is
// lost. The type test is what makes the static_cast valid.
void UMFReadersAttachCurve_(DuTrans* object, QualityCurve* curve)
{
    std::unique_ptr<QualityCurve> owned(curve);
    VirtHistory* history = object && object->Triang() ? object->Triang()->History() : nullptr;
    if (history && history->HistoryType() == FourCharCode("umfh"))
        static_cast<UMFHistory*>(history)->SetQualityCurve(owned.release(), false);
}

}  // namespace

// Bit 0x40 ends the record at once and leaves default parameters. Otherwise bits 0 to 3 say which
// colours follow and bit 0x20 widens each from 24 to 32 bits: the mask 0x23 reads colours 0 and 1
// with 32 bits each, while 2 and 3 keep their defaults.
MaterialParams ReadMaterialParams(BitStream& stream)
{
    MaterialParams m;
    const uint32_t mask = stream.ReadBits(7);
    if (mask & 0x40)
        return m;
    m.mask = uint16_t(mask & 0x3F);
    const int width = (mask & 0x20) ? 32 : 24;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            m.colors[i] = stream.ReadBits(width);
    if (mask & MaterialParams::kExponentPresent)
        m.exponent = uint16_t(std::min<uint32_t>(stream.ReadBits(7), 128));
    return m;
}

// ===================================================================== coordinates

void UMFICoordPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    float lo[3], hi[3];
    int32_t bits[3];
    for (float& f : lo)
        f = stream.ReadFloat();
    for (float& f : hi)
        f = stream.ReadFloat();
    for (int32_t& b : bits)
        b = int32_t(stream.ReadBits(5));
    quantizer_.Set(lo, hi, bits);
    for (IntervalSetCoder& c : channels_)
        c.ReadHeader(stream);
    grid_.count = 0;
}

void UMFICoordPlug::ReadVertex(BitStream& stream, UMFTriang&, DuVertex* parent, DuVertex* vertex)
{
    UMFReadersDecode_(stream, channels_, 3, grid_, parent, vertex);
    const uint32_t* g = UMFReadersGrid_(grid_, vertex, 3);
    if (object_->coords.count <= vertex->id)
        object_->coords.Resize(vertex->id + 1);
    object_->coords[vertex->id] = {quantizer_.Position(0, g[0]), quantizer_.Position(1, g[1]),
                                   quantizer_.Position(2, g[2])};
}

// ===================================================================== face colours

void UMFIFaceColorPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    for (ArithChannelReader& c : channels_)
        c.ReadHeader(stream);
}

void UMFIFaceColorPlug::ReadFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    // Green and blue are stored as their distance below red: red 200 with differences 50 and -10
    // gives green 150 and blue 210, packed as 0xD296C8. All three channels are read before the
    // offset is tested, so an object without face colours keeps the stream in step.
    const int32_t red = channels_[0].ReadNext(stream);
    const int32_t green = red - channels_[1].ReadNext(stream);
    const int32_t blue = red - channels_[2].ReadNext(stream);
    if (object_->faceColorOffset)
        *RecordArea<uint32_t>(face, object_->faceColorOffset) =
            uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16;
}

// ===================================================================== texture coordinates

void UMFITxtPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    writeId_ = stream.ReadInt() - 1;
    float lo[2], hi[2];
    lo[0] = stream.ReadFloat();
    lo[1] = stream.ReadFloat();
    hi[0] = stream.ReadFloat();
    hi[1] = stream.ReadFloat();
    quantizer_ = UMFTxtQuantizer{};
    for (int i = 0; i < 2; ++i) {
        quantizer_.min[i] = lo[i];
        quantizer_.max[i] = hi[i];
        quantizer_.bits[i] = int32_t(stream.ReadBits(5));
        quantizer_.top[i] = (1u << quantizer_.bits[i]) - 1;
    }
    for (IntervalSetCoder& c : channels_)
        c.ReadHeader(stream);
    grid_.count = 0;
}

void UMFITxtPlug::ReadVertex(BitStream& stream, UMFTriang&, DuVertex* parent, DuVertex* vertex)
{
    UMFReadersDecode_(stream, channels_, 2, grid_, parent, vertex);
    const uint32_t* g = UMFReadersGrid_(grid_, vertex, 2);
    if (object_->txtCoords.count <= vertex->id)
        object_->txtCoords.Resize(vertex->id + 1);
    float uv[2];
    for (int i = 0; i < 2; ++i) {
        // Maps grid value 0 to min and top to max: with min 0, max 2 and top 255 the value 51
        // gives 0.4. Zero bits make top 0, where the division has to be avoided and min is the
        // answer.
        const uint32_t top = quantizer_.top[i];
        uv[i] = top ? quantizer_.min[i] + (quantizer_.max[i] - quantizer_.min[i]) * float(g[i]) / float(top)
                    : quantizer_.min[i];
    }
    object_->txtCoords[vertex->id] = {uv[0], uv[1]};
}

// ===================================================================== quality curves

void UMFIQualCurvePlug::ReadHeaderBody(BitStream& stream)
{
    std::unique_ptr<QualityCurve> curve(UMFReadersCurve_(stream));
    curve->params[0] = stream.ReadShortInt();
    curve->params[1] = stream.ReadShortInt();
    UMFReadersAttachCurve_(object_, curve.release());
}

// This form, read under the name qc, takes no params from the stream, so both are set to 96. Its
// errors are squared on loading: a stored 0.5 becomes 0.25.
void old::UMFIQualCurvePlug::ReadHeaderBody(BitStream& stream)
{
    std::unique_ptr<QualityCurve> curve(UMFReadersCurve_(stream));
    for (float& e : curve->errors)
        e *= e;
    curve->params[0] = curve->params[1] = 96;
    UMFReadersAttachCurve_(object_, curve.release());
}

// ===================================================================== per object

void UMFIDispSettingsPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    // Reverses UMFODispSettingsPlug::Settings: 10, for example, sets 0x20000 and kNormalsValid. A
    // clear bit leaves the object's flag as it was. The flags are fetched after DisableNormals so
    // that SetFlags does not undo what that call may have changed.
    const int32_t d = stream.ReadInt();
    if (d & 1)
        object_->DisableNormals(true);
    uint32_t flags = object_->Flags();
    if (d & 2)
        flags |= 0x20000;
    if (d & 4)
        flags |= 0x80000;
    if (d & 8)
        flags |= DuTrans::kNormalsValid;
    object_->SetFlags(flags);
}

void UMFIOverallMatPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    object_->SetMaterial(new MaterialParams(ReadMaterialParams(stream)));
}

void UMFICTransformPlug::ReadHeaderBody(BitStream& stream)
{
    XForm x;
    for (float* f : {&x.qx, &x.qy, &x.qz, &x.qw, &x.tx, &x.ty, &x.tz, &x.scale})
        *f = stream.ReadFloat();
    object_->SetXForm(x);
}

void UMFIVarPropPlug::ReadHeaderBody(BitStream& stream)
{
    const int32_t n = stream.ReadInt();
    // Each pair takes at least the two length integers.
    if (n < 0 || n > stream.BitsLeft() / 2)
        throw ErrorX("UMF Reader", "bad bitstream length");
    CharArray key, value;
    for (int32_t i = 0; i < n; ++i) {
        stream.ReadString(key, false);
        stream.ReadString(value, false);
        object_->SetProperty(key.Text(), value.Text());
    }
}

// ===================================================================== crease textures

void UMFICreaseTxtPlug::SetObject(DuTrans* object)
{
    UMFICommonPlug::SetObject(object);
    material_ = object->CreaseMat();
    if (!material_)
        throw ErrorX("Unknown", "no crease txts");
}

void UMFICreaseTxtPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    const int32_t n = stream.ReadInt();
    // Each row takes at least two bits, one for its material and one for its texture, so 100 bits
    // left admit at most 50 rows.
    if (n < 0 || n > stream.BitsLeft() / 2)
        throw ErrorX("UMF Reader", "bad bitstream length");
    material_->ResizeSlots(n);
    // ReadCorner_ appends to this list and takes its indices from the count, so a new body starts
    // it from empty.
    material_->coords.count = 0;
    rows_.clear();
    textureIds_.assign(size_t(n), -1);
    for (int32_t i = 0; i < n; ++i) {
        rows_.push_back(std::make_unique<Row>());
        Row& row = *rows_.back();
        if (stream.ReadBit())
            material_->SetSlotMaterial(i, ReadMaterialParams(stream));
        row.textured = stream.ReadBit() != 0;
        material_->slots[size_t(i)].hasTexture = row.textured;
        if (!row.textured)
            continue;
        textureIds_[size_t(i)] = stream.ReadInt();
        for (int a = 0; a < 2; ++a)
            row.quantizer.min[a] = stream.ReadFloat();
        for (int a = 0; a < 2; ++a)
            row.quantizer.max[a] = stream.ReadFloat();
        for (int a = 0; a < 2; ++a) {
            row.quantizer.bits[a] = int32_t(stream.ReadBits(5));
            row.quantizer.top[a] = (1u << row.quantizer.bits[a]) - 1;
        }
        for (IntervalSetCoder& c : row.channels)
            c.ReadHeader(stream);
    }
}

// A number below n names a coordinate this row has used before; n itself announces a new one. With
// three known coordinates, 0 to 2 are repeats and 3 is new: it is decoded, appended to the shared
// list, at index 10 if that held 10, and becomes number 3 of the row. Numbers count per row,
// indices across all rows.
int32_t UMFICreaseTxtPlug::ReadCorner_(BitStream& stream, int32_t row)
{
    Row& r = *rows_[size_t(row)];
    const auto n = int32_t(r.coordinates.size());
    const int32_t number = stream.ReadBounded(n + 1);
    if (number < n)
        return r.coordinates[size_t(number)];
    float uv[2];
    for (int a = 0; a < 2; ++a) {
        const auto g = uint32_t(r.channels[a].DecodeValue(stream));
        const uint32_t top = r.quantizer.top[a];
        uv[a] = top ? r.quantizer.min[a] + (r.quantizer.max[a] - r.quantizer.min[a]) * float(g) / float(top)
                    : r.quantizer.min[a];
    }
    material_->coords.Append({uv[0], uv[1]});
    r.coordinates.push_back(material_->coords.count - 1);
    return material_->coords.count - 1;
}

void UMFICreaseTxtPlug::ReadFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    const auto rows = int32_t(rows_.size());
    if (rows == 0)
        throw ErrorX("UMF Reader", "index range error");
    const int32_t row = stream.ReadBounded(rows);
    int32_t* slot = material_->SlotIndex(face);
    if (slot)
        *slot = row;
    if (!rows_[size_t(row)]->textured)
        return;
    int32_t* corners = material_->CoordIndices(face);
    for (int k = 0; k < 3; ++k) {
        const int32_t c = ReadCorner_(stream, row);
        if (corners)
            corners[k] = c;
    }
}

void UMFICreaseTxtPlug::ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    // The new faces come first, since their corners add to the row lists by which the fan corners
    // are numbered.
    UMFIPlug::ReadLevel(stream, triang, level);
    for (DuFace* f : level.fanFaces) {
        const int32_t* slot = material_->SlotIndex(f);
        if (!slot || *slot < 0 || size_t(*slot) >= rows_.size() || !rows_[size_t(*slot)]->textured)
            continue;
        const int k = f->v[0] == level.newVertex ? 0 : f->v[1] == level.newVertex ? 1 : 2;
        const int32_t c = ReadCorner_(stream, *slot);
        if (int32_t* corners = material_->CoordIndices(f))
            corners[k] = c;
    }
}

// ===================================================================== crease normals

UMFICreaseNormPlug::UMFICreaseNormPlug() = default;
UMFICreaseNormPlug::~UMFICreaseNormPlug() = default;

void UMFICreaseNormPlug::Begin(BitStream& stream, UMFTriang& triang, const UMFHeader&)
{
    triang_ = triang.Triang();
    mode_ = int32_t(stream.ReadBits(4));
    if (mode_ > UMFOCreaseNormPlug::kModeExplicit)
        throw ErrorX("Unknown", "Unknown type of normals");
    DuCreaseNorm* normals = object_->CreaseNorms();
    if (!normals || !normals->HasNormalIndices())
        throw ErrorX("Unknown", "no crease normals");
    rebuilt_ = false;
    creaser_.reset();
    groupIds_.clear();
    normalOf_.clear();
    constexpr float kDegrees = 3.14159265f / 180.0f;
    // In this mode and the next the normals are computed, not stored. The stream gives tolerance
    // and angle in degrees, and the creaser gets the cosine of the angle, 0.5 for 60.
    if (mode_ == UMFOCreaseNormPlug::kModeAngle) {
        tolerance_ = stream.ReadFloat();
        angle_ = stream.ReadFloat();
        creaser_ = std::make_unique<UMFAngleCreaser>(std::cos(angle_ * kDegrees));
    } else if (mode_ == UMFOCreaseNormPlug::kModeSmoothGroups) {
        tolerance_ = stream.ReadFloat();
        // The lowest symbol is fixed at -1 before the header is read, because ReadFace takes a
        // negative symbol as the sign of a new id.
        groups_.minFixed = true;
        groups_.min = -1;
        groups_.ReadHeader(stream);
        if (normals->SmoothIdOffset() < 0)
            throw ErrorX("Unknown", "no smoothing ids");
        creaser_ = std::make_unique<UMFSmoothGroupCreaser>(normals->SmoothIdOffset());
    }
    if (creaser_) {
        normals->normals.count = 0;
        creaser_->SetupCreaser(&object_->coords, normals, triang_, tolerance_ * kDegrees);
    }
}

// Runs the creaser over the whole mesh once per body. The first StartLevel triggers it, before
// RebuildSplitNormals works on single levels; End covers a body without levels, and rebuilt_ keeps
// later calls from repeating it.
void UMFICreaseNormPlug::RebuildAll_()
{
    if (creaser_ && !rebuilt_)
        creaser_->RebuildAllNormals();
    rebuilt_ = true;
}

void UMFICreaseNormPlug::StartLevel(BitStream&, UMFTriang&)
{
    RebuildAll_();  // the base mesh is complete before the first level
}

void UMFICreaseNormPlug::End(BitStream&)
{
    RebuildAll_();
}

// Works like ReadCorner_, but with one number range for the whole body: after two normals, 0 and 1
// repeat them and 2 is followed by the three floats of a third.
int32_t UMFICreaseNormPlug::ReadNormal_(BitStream& stream)
{
    const auto n = int32_t(normalOf_.size());
    const int32_t number = stream.ReadBounded(n + 1);
    if (number < n)
        return normalOf_[size_t(number)];
    Float3 normal;
    normal.x = stream.ReadFloat();
    normal.y = stream.ReadFloat();
    normal.z = stream.ReadFloat();
    DynArray<Float3>& normals = object_->CreaseNorms()->normals;
    normals.Append(normal);
    normalOf_.push_back(normals.count - 1);
    return normals.count - 1;
}

void UMFICreaseNormPlug::ReadFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    DuCreaseNorm* normals = object_->CreaseNorms();
    if (mode_ == UMFOCreaseNormPlug::kModeSmoothGroups) {
        const int32_t symbol = groups_.ReadNext(stream);
        uint32_t id;
        // A new id arrives in full and gets the next number; later faces name it by that number.
        // After two ids, symbol 1 means the second.
        if (symbol < 0) {
            id = stream.ReadBits(32);
            groupIds_.push_back(id);
        } else {
            if (size_t(symbol) >= groupIds_.size())
                throw ErrorX("UMF Reader", "index range error");
            id = groupIds_[size_t(symbol)];
        }
        if (int32_t* slot = normals->SmoothId(face))
            *slot = int32_t(id);
    } else if (mode_ == UMFOCreaseNormPlug::kModeExplicit) {
        int32_t* indices = normals->NormalIndices(face);
        for (int k = 0; k < 3; ++k)
            indices[k] = ReadNormal_(stream);
    }
}

// Sets the normal indices at the corners of x. One bit tells whether a single normal covers the
// whole ring; otherwise the ring is cut into groups, each given by its step count from the
// previous start and a normal.
void UMFICreaseNormPlug::ReadRing_(BitStream& stream, UMFTriang& triang, DuVertex* x)
{
    DuCreaseNorm* normals = object_->CreaseNorms();
    // Fills from the first reference up to, but not including, the second. The end is tested after
    // the step, so two equal references cover the full ring; the step limit stops a walk whose
    // links do not lead back.
    const auto set = [&](DuRef from, DuRef to, int32_t value) {
        DuRef r = from;
        for (int32_t steps = 0;; ++steps) {
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            normals->NormalIndices(RefFace(r))[NextCorner(RefIndex(r))] = value;
            r = UMFHistory::NextInRing(r);
            if (r == to)
                return;
        }
    };
    const DuRef first = triang.GetFirst(x);
    if (stream.ReadBit()) {
        const int32_t value = ReadNormal_(stream);
        if (first)
            set(first, first, value);
        return;
    }
    // In a ring of 6, step counts 1 and 3 start groups at positions 1 and 4: the first normal
    // covers 1 to 3, the second 4, 5 and 0.
    const int32_t ring = UMFHistory::RingSize(first);
    const int32_t groups = stream.ReadBounded(ring + 1);
    std::vector<std::pair<DuRef, int32_t>> starts;
    DuRef at = first;
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t steps = stream.ReadBounded(ring); steps > 0; --steps)
            at = UMFHistory::NextInRing(at);
        starts.emplace_back(at, ReadNormal_(stream));
    }
    // Runs after all starts are known, because each group ends where the next begins and the last
    // ends at the first.
    for (size_t g = 0; g < starts.size(); ++g)
        set(starts[g].first, starts[(g + 1) % starts.size()].first, starts[g].second);
}

void UMFICreaseNormPlug::ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    UMFIPlug::ReadLevel(stream, triang, level);
    if (creaser_) {
        DynArray<uintptr_t> updates;
        const DuRef a = triang.GetFirst(level.newVertex);
        // Takes this level's faces off the current count: 100 faces with 2 new ones give 98.
        const int32_t threshold = triang.Triang()->FaceCount() - int32_t(level.newFaces.size());
        creaser_->RebuildSplitNormals(updates, a, threshold);
        return;
    }
    if (mode_ != UMFOCreaseNormPlug::kModeExplicit || !stream.ReadBit())
        return;
    if (stream.ReadBit())
        ReadRing_(stream, triang, level.newVertex);
    const std::vector<DuVertex*>& ring = level.ringVertices;
    // Other vertices are named by their position in ringVertices, so that list must be filled, in
    // the writer's order, before this call.
    const int32_t others = stream.ReadBounded(int32_t(ring.size()) + 1);
    for (int32_t i = 0; i < others; ++i) {
        if (ring.empty())
            throw ErrorX("UMF Reader", "index range error");
        ReadRing_(stream, triang, ring[size_t(stream.ReadBounded(int32_t(ring.size())))]);
    }
}

// ===================================================================== factories

namespace {

void UMFReadersAdd_(std::vector<std::pair<std::string, UMFIPlug*>>& readers, const char* name, UMFICommonPlug* plug,
                    DuTrans* object)
{
    // Holds the plug until SetObject has accepted the object; if that throws, the plug is deleted
    // and nothing is added.
    std::unique_ptr<UMFICommonPlug> owned(plug);
    owned->SetObject(object);
    readers.emplace_back(name, owned.release());
}

}  // namespace

void UMFCoordFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "c", new UMFICoordPlug, object);
}

void UMFQualCurveFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "qc2", new UMFIQualCurvePlug, object);
    UMFReadersAdd_(readers, "qc", new old::UMFIQualCurvePlug, object);
}

void UMFFaceColorFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "fc", new UMFIFaceColorPlug, object);
}

void UMFTxtFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "t", new UMFITxtPlug, object);
}

void UMFCreaseTxtFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    // Throws unless the object already has its DuCreaseMat, as the plug's SetObject asks for it at
    // once.
    UMFReadersAdd_(readers, "T", new UMFICreaseTxtPlug, object);
}

void UMFCreaseNormFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "aN", new UMFICreaseNormPlug, object);
}

void UMFPerObjectFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    // Unlike CreateWriters, this adds all four whatever the object holds, because the data they
    // are for is still in the stream.
    UMFReadersAdd_(readers, "ds", new UMFIDispSettingsPlug, object);
    UMFReadersAdd_(readers, "m", new UMFIOverallMatPlug, object);
    UMFReadersAdd_(readers, "xf", new UMFICTransformPlug, object);
    UMFReadersAdd_(readers, "vp", new UMFIVarPropPlug, object);
}

}  // namespace yqk
