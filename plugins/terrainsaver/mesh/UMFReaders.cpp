#include "plugins/terrainsaver/mesh/UMFReaders.h"

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"

#include <algorithm>
#include <memory>

namespace yqk {

namespace {

// The grid entry of a vertex, by its id, growing the table as vertices arrive.
uint32_t* UMFReadersGrid_(GrowArray<uint32_t>& grid, const DuVertex* v, int32_t axes)
{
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
void UMFReadersDecode_(BitStream& stream, IntervalSetCoder* channels, int32_t axes, GrowArray<uint32_t>& grid,
                       const DuVertex* parent, const DuVertex* vertex)
{
    uint32_t values[3] = {};
    for (int32_t i = 0; i < axes; ++i)
        values[i] = uint32_t(channels[(parent ? 0 : axes) + i].DecodeValue(stream));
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
    if (n < 0 || n > stream.BitsLeft() / 64)
        throw ErrorX("UMF Reader", "bad bitstream length");
    auto curve = std::make_unique<QualityCurve>();
    for (int32_t i = 0; i < n; ++i) {
        curve->errors.Append(stream.ReadFloat());
        curve->levels.Append(int32_t(stream.Read32()));
    }
    return curve.release();
}

void UMFReadersAttachCurve_(DuTrans* object, QualityCurve* curve)
{
    std::unique_ptr<QualityCurve> owned(curve);
    VirtHistory* history = object && object->Triang() ? object->Triang()->History() : nullptr;
    if (history && history->HistoryType() == FourCharCode("umfh"))
        static_cast<UMFHistory*>(history)->SetQualityCurve(owned.release(), false);
}

}  // namespace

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

// ===================================================================== factories

namespace {

void UMFReadersAdd_(std::vector<std::pair<std::string, UMFIPlug*>>& readers, const char* name, UMFICommonPlug* plug,
                    DuTrans* object)
{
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

void UMFPerObjectFactory::CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object)
{
    UMFReadersAdd_(readers, "ds", new UMFIDispSettingsPlug, object);
    UMFReadersAdd_(readers, "m", new UMFIOverallMatPlug, object);
    UMFReadersAdd_(readers, "xf", new UMFICTransformPlug, object);
    UMFReadersAdd_(readers, "vp", new UMFIVarPropPlug, object);
}

}  // namespace yqk
