/*
 * Writes colours, texture coordinates and the quality curve as attribute plugs of a compressed
 * mesh. The vertex and face plugs work in two passes: the collecting pass stores values in
 * channels, and the writing pass puts out the channel tables in Begin and then codes the stored
 * values one by one. Both passes must therefore visit the same elements in the same order and with
 * the same parents. The quality curve needs no collecting and is written entirely in Begin. The
 * factories create a plug only if the settings or the object's data call for it, and pass its
 * ownership to the plug list.
 */
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace yqk {

namespace {

const char* const kUMFAttributeColorLabels[6] = {"rcoder",      "gcoder",      "bcoder",
                                                 "bare rcoder", "bare gcoder", "bare bcoder"};
const char* const kUMFAttributeTxtLabels[4] = {"txt xcoder", "txt ycoder", "txt bare xcoder", "txt bare ycoder"};

int32_t UMFAttributeComponent_(uint32_t color, int i)
{
    // For the word 0x00332211, component 1 is 0x22, or 34.
    return int32_t((color >> (8 * i)) & 0xFF);
}

// The bit length of the integer part of a non-negative extent in grid steps, at most 31 (what
// five bits can carry).
int32_t UMFAttributeBits_(double steps)
{
    // Written as a negation so that NaN also yields 0 bits.
    if (!(steps >= 1.0))
        return 0;
    // The value is capped before the cast, since converting a double beyond the range of uint32_t
    // is undefined. For instance, 1000.7 steps become 1000, which takes 10 bits.
    const uint32_t n = steps >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(steps);
    return std::min(BitLength(n), 31);
}

}  // namespace

// ===================================================================== texture grid

void UMFTxtQuantizer::Set(const float lo[2], const float hi[2], int32_t width, int32_t height, int32_t bitsPerTexel)
{
    // A box 0.5 wide on a texture 1024 wide with 2 bits per texel gives 1024 steps, hence 11 bits,
    // a top of 2047 and a scale of 4094.
    const double steps[2] = {double(bitsPerTexel) * (double(width) * double(hi[0] - lo[0])),
                             double(height) * double(hi[1] - lo[1]) * double(bitsPerTexel)};
    for (int i = 0; i < 2; ++i) {
        min[i] = lo[i];
        max[i] = hi[i];
        bits[i] = UMFAttributeBits_(steps[i]);
        top[i] = (1u << bits[i]) - 1;
        // FLT_MIN keeps a box without extent from dividing by zero; such an axis has 0 bits, so
        // its scale is 0.
        scale[i] = float(top[i]) / (hi[i] - lo[i] + FLT_MIN);
    }
}

uint32_t UMFTxtQuantizer::Quantize(int axis, float value) const
{
    // Rounds to the nearest grid value: with min 0 and scale 4094, 0.25 gives 1023.5 and lands on
    // 1024. Values below the box, and NaN, become 0.
    const double g = std::floor(double((value - min[axis]) * scale[axis]) + 0.5);
    if (!(g > 0.0))
        return 0;
    // The cap matters even inside the box, because float(top) can round up: at 31 bits it is
    // 2147483648, one more than top.
    return g >= double(top[axis]) ? top[axis] : uint32_t(g);
}

void UMFTxtQuantizer::Write(BitStream& stream) const
{
    stream.WriteFloat(min[0]);
    stream.WriteFloat(min[1]);
    stream.WriteFloat(max[0]);
    stream.WriteFloat(max[1]);
    stream.WriteBits(uint32_t(bits[0]), 5);
    stream.WriteBits(uint32_t(bits[1]), 5);
}

// ===================================================================== vertex colours

void UMFOVertexColorPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    if (collectPass_) {
        const int32_t n = object_ ? object_->coords.count : 0;
        // Values from an earlier run are dropped, so the same plug can collect again.
        for (ArithSymbolChannel& c : channels_) {
            c.values.count = 0;
            c.values.Grow(n);
            c.emitted = 0;
        }
        return;
    }
    for (int i = 0; i < 6; ++i) {
        channels_[i].statistics = verbose_;
        channels_[i].EncodeTable(stream, kUMFAttributeColorLabels[i]);
    }
}

void UMFOVertexColorPlug::WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex)
{
    // The parent decides the channel group, so a vertex that had a parent while collecting needs
    // one while writing too, or values would be taken from the wrong channels.
    const int first = parent ? 0 : 3;
    if (!collectPass_) {
        for (int i = first; i < first + 3; ++i)
            channels_[i].EmitNext(stream);
        return;
    }
    const uint32_t c = Color_(triang, vertex);
    const uint32_t p = parent ? Color_(triang, parent) : 0;
    // Differences run from -255 to 255: a red of 190 under a parent's 200 is stored as -10.
    for (int i = 0; i < 3; ++i)
        channels_[first + i].AddValue(UMFAttributeComponent_(c, i) - (parent ? UMFAttributeComponent_(p, i) : 0));
}

void UMFOVColorPlug::SetObject(DuTrans* object)
{
    // The object must not be null, as its offset is read right after the base class has taken it.
    UMFOCommonPlug::SetObject(object);
    if (object->vertColorOffset == 0)
        throw ErrorX("Unknown", "no vcolors");
}

uint32_t UMFOVColorPlug::Color_(UMFTriang&, const DuVertex* vertex) const
{
    // The cast is there for RecordArea's parameter; the record is only read.
    return *RecordArea<uint32_t>(const_cast<DuVertex*>(vertex), object_->vertColorOffset);
}

void UMFOVertColorPlug::SetObject(DuTrans* object)
{
    UMFOCommonPlug::SetObject(object);
    if (object->vertColors.count == 0)
        throw ErrorX("Unknown", "no colors");
}

uint32_t UMFOVertColorPlug::Color_(UMFTriang& triang, const DuVertex* vertex) const
{
    // The array is indexed by the vertex's index in the object, not by its record, so a vertex
    // without a matching entry has to stop the writing.
    const int32_t index = triang.SavedVertexId(vertex);
    if (index < 0 || index >= object_->vertColors.count)
        throw ErrorX("Unknown", "index range error");
    return object_->vertColors[index];
}

void AddVertexColorPlugs(UMFPlugList& plugs, UMFOVColorPlug& inRecord, UMFOVertColorPlug& array,
                         const HistWriteSettings& settings, DuTrans* object)
{
    if (!object)
        return;
    // The two conditions are independent, so both plugs can be added. The list does not own them,
    // and the caller must keep them alive while it is in use.
    if (settings.vcolor && object->vertColorOffset != 0) {
        inRecord.SetVerbose(settings.statistics != 0);
        inRecord.SetObject(object);
        plugs.Add(&inRecord, "vc", false);
    }
    if (settings.colors && object->vertColors.count != 0) {
        array.SetVerbose(settings.statistics != 0);
        array.SetObject(object);
        plugs.Add(&array, "vc", false);
    }
}

// ===================================================================== face colours

void UMFOFaceColorPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    if (collectPass_) {
        for (ArithSymbolChannel& c : channels_) {
            c.values.count = 0;
            c.emitted = 0;
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        channels_[i].statistics = verbose_;
        channels_[i].EncodeTable(stream, kUMFAttributeColorLabels[i]);
    }
}

void UMFOFaceColorPlug::WriteFace(BitStream& stream, UMFTriang&, DuFace* face)
{
    if (!collectPass_) {
        for (ArithSymbolChannel& c : channels_)
            c.EmitNext(stream);
        return;
    }
    // Without an object or a colour offset, black is recorded, which keeps one value per face in
    // each channel.
    const uint32_t c = object_ && object_->faceColorOffset ? *RecordArea<uint32_t>(face, object_->faceColorOffset) : 0;
    const int32_t red = UMFAttributeComponent_(c, 0);
    channels_[0].AddValue(red);
    // Green and blue are taken relative to the red of the same face, not to a neighbour: (200,
    // 180, 190) becomes 200, 20, 10, and a grey gives two zeros.
    channels_[1].AddValue(red - UMFAttributeComponent_(c, 1));
    channels_[2].AddValue(red - UMFAttributeComponent_(c, 2));
}

// ===================================================================== texture coordinates

void UMFOTxtPlug::Setup(DuTrans* object, int32_t bitsPerTexel)
{
    SetObject(object);
    const TxtInfo* texture = object->GetTxtInfo();
    if (!texture)
        throw ErrorX("Unknown", "no txtinfo");
    if (object->txtCoords.count == 0)
        throw ErrorX("Unknown", "no plist");
    // The box starts inside out, so the first coordinate sets both of its sides; the check above
    // ensures there is one.
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (const Float2& t : object->txtCoords) {
        lo[0] = std::min(lo[0], t.u);
        lo[1] = std::min(lo[1], t.v);
        hi[0] = std::max(hi[0], t.u);
        hi[1] = std::max(hi[1], t.v);
    }
    // The grid is sized by the source picture, not by the padded one that may be stored.
    quantizer_.Set(lo, hi, texture->SourceWidth(), texture->SourceHeight(), bitsPerTexel);
    grid_.count = 0;
    grid_.Grow(object->txtCoords.count * 2);
    for (const Float2& t : object->txtCoords) {
        // u and v alternate, so vertex i occupies entries 2i and 2i + 1, as GridOf_ expects.
        grid_.Append(quantizer_.Quantize(0, t.u));
        grid_.Append(quantizer_.Quantize(1, t.v));
    }
}

void UMFOTxtPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    if (collectPass_) {
        for (IntervalTreeChannel& c : channels_) {
            c.values.count = 0;
            c.values.Grow(grid_.count / 2);
        }
        return;
    }
    const TxtInfo* texture = object_ ? object_->GetTxtInfo() : nullptr;
    // Shifted by one so that a missing or unnumbered texture is written as 0; a write id of 4
    // becomes 5. The id must be assigned before the writing pass begins.
    stream.WriteInt((texture ? texture->writeId : -1) + 1);
    quantizer_.Write(stream);
    for (int i = 0; i < 4; ++i) {
        channels_[i].statistics = verbose_ && i < 2;
        channels_[i].WriteTable(stream, kUMFAttributeTxtLabels[i]);
        // The read positions return to the start because WriteVertex takes the collected values
        // from the front.
        read_[i] = 0;
    }
}

const uint32_t* UMFOTxtPlug::GridOf_(UMFTriang& triang, const DuVertex* v) const
{
    const int32_t index = triang.SavedVertexId(v);
    if (index < 0 || index >= grid_.count / 2)
        throw ErrorX("Unknown", "index range error");
    return &grid_[index * 2];
}

void UMFOTxtPlug::WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex)
{
    const int first = parent ? 0 : 2;
    if (collectPass_) {
        const uint32_t* g = GridOf_(triang, vertex);
        const uint32_t* h = parent ? GridOf_(triang, parent) : nullptr;
        for (int i = 0; i < 2; ++i)
            channels_[first + i].Append(int32_t(h ? g[i] - h[i] : g[i]));
        return;
    }
    for (int i = first; i < first + 2; ++i) {
        IntervalTreeChannel& c = channels_[i];
        // A writing pass with more vertices than were collected for this channel ends here instead
        // of reading past the values.
        if (read_[i] >= c.values.count)
            throw ErrorX("Unknown", "index range error");
        c.Code(stream, c.values[read_[i]++]);
    }
}

// ===================================================================== quality curve

void UMFOQualCurvePlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    if (collectPass_)
        return;
    const QualityCurve* curve = history_ ? history_->GetQualityCurve() : nullptr;
    // A point needs both an error and a level, so the shorter array sets the count.
    const int32_t n = curve ? std::min(curve->errors.count, curve->levels.count) : 0;
    // The curve goes into a block of its own first, because its length in bits has to be written
    // ahead of its contents.
    MemBitStream block(1023);
    block.Reset(BitStream::kWrite);
    block.WriteInt(n);
    for (int32_t i = 0; i < n; ++i) {
        block.WriteFloat(curve->errors[i]);
        block.Write32(uint32_t(curve->levels[i]));
    }
    block.WriteShortInt(curve ? curve->params[0] : 0);
    block.WriteShortInt(curve ? curve->params[1] : 0);
    const int32_t bits = block.Position();
    stream.WriteInt(bits);
    stream.Put(block.Data(), 0, bits);
}

// ===================================================================== factories

void UMFQualCurveFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    VirtHistory* history = object && object->Triang() ? object->Triang()->History() : nullptr;
    // The type code is checked first, as the static_cast below verifies nothing.
    if (!history || history->HistoryType() != FourCharCode("umfh"))
        return;
    auto* umf = static_cast<UMFHistory*>(history);
    if (!umf->GetQualityCurve())
        return;
    auto* plug = new UMFOQualCurvePlug;
    plug->SetVerbose(settings.statistics != 0);
    plug->SetObject(object);
    plug->SetHistory(umf);
    plugs.Add(plug, "qc2", true);
}

void UMFFaceColorFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    // An offset of 0 means the face records have no colour word.
    if (!settings.fcolor || !object || object->faceColorOffset == 0)
        return;
    auto* plug = new UMFOFaceColorPlug;
    plug->SetVerbose(settings.statistics != 0);
    plug->SetObject(object);
    plugs.Add(plug, "fc", true);
}

void UMFTxtFactory::CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object)
{
    if (!settings.txt_coords || !object || object->txtCoords.count == 0)
        return;
    auto* plug = new UMFOTxtPlug;
    plug->SetVerbose(settings.statistics != 0);
    try {
        // Setup throws if the object has coordinates but no texture description. The list does not
        // own the plug yet at that point, so it is deleted here before the error travels on.
        plug->Setup(object, settings.tex_bits);
    } catch (...) {
        delete plug;
        throw;
    }
    plugs.Add(plug, "t", true);
}

}  // namespace yqk
