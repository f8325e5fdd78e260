/*
 * Turns an object's attributes into the bits that the history plug-ins put in the chunk. Values
 * are looked up by vertex id in the object's arrays or read at a byte offset inside the vertex or
 * face record, while object-wide data goes into headers. The texture plug-ins work in two phases:
 * Prepare feeds the coordinates to a quantizer and fixes its bit widths, and the header, vertex
 * and split writers then use those widths. Running a writer before Prepare would leave it without
 * its object or texture set.
 */
#include "plugins/terrainsaver/mesh/HistPlugIns.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yqk {

namespace {

uint32_t HistLowBits_(uint32_t v, int bits)
{
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. With 24 bits,
    // 0xFF123456 becomes 0x123456.
    return bits >= 32 ? v : v & ((uint32_t(1) << bits) - 1);
}

}  // namespace

// ===================================================================== colours and record values

void RGBPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    // A vertex without a colour writes 0 rather than nothing, so that every vertex takes the same
    // number of bits. The id must be the object's own, not the writer's.
    const uint32_t c = v->id >= 0 && v->id < object_.vertColors.count ? object_.vertColors[v->id] : 0;
    stream.WriteBits(HistLowBits_(c, bits_), bits_);
}

void VertRGBPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    uint32_t c;
    // memcpy reads the field without relying on the alignment or type of the bytes at that offset.
    memcpy(&c, reinterpret_cast<const uint8_t*>(v) + offset_, sizeof c);
    stream.WriteBits(HistLowBits_(c, 24), 24);
}

template <class T>
T FacePropPlugIn<T>::ValueOf_(const DuFace* f) const
{
    T value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(f) + offset_, sizeof value);
    return value;
}

template <class T>
void FacePropPlugIn<T>::WriteFace(BitStream& stream, DuFace* f)
{
    stream.WriteBits(uint32_t(ValueOf_(f)), int(sizeof(T)) * 8);
}

template <class T>
void FacePropPlugIn<T>::WriteSplitData(BitStream& stream, const SplitContext& c)
{
    // A split stores no value, just one bit telling whether the faces on the two sides agree.
    stream.WriteBit(ValueOf_(RefFace(c.across)) == ValueOf_(RefFace(c.partner)) ? 1 : 0);
}

// The member bodies are in this source file, so a value type used elsewhere needs its own
// instantiation here.
template class FacePropPlugIn<uint32_t>;

// ===================================================================== object data

void CTransformPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    WriteTransform(stream, object_.GetXForm());
}

bool DispSettingsPlugIn::HasSettings(const DuTrans& object)
{
    // Tests the same three flags that WriteHeader packs, so a registered plug-in has at least one
    // bit to write.
    return (object.Flags() & (kFlags[0] | kFlags[1] | kFlags[2])) != 0;
}

// ===================================================================== object records

void WriteTransform(BitStream& stream, const XForm& x)
{
    for (float f : {x.qx, x.qy, x.qz, x.qw, x.tx, x.ty, x.tz, x.scale})
        stream.WriteFloat(f);
}

void WriteMaterialParams(BitStream& stream, const MaterialParams* material)
{
    // A null material yields mask 0, so seven zero bits are written and the pointer is not touched
    // again. Bits 0 to 3 select the colours and 0x20 widens each from 24 to 32 bits: mask 0x03 is
    // followed by two 24-bit colours.
    const uint32_t m = material ? material->mask & 0x3F : 0;
    stream.WriteBits(m, 7);
    const int width = (m & 0x20) ? 32 : 24;
    for (int i = 0; i < 4; ++i)
        if (m & (1u << i))
            stream.WriteBits(HistLowBits_(material->colors[i], width), width);
    // Capped at 127, the largest value that fits in 7 bits; masking would turn 128 into 0.
    if (m & MaterialParams::kExponentPresent)
        stream.WriteBits(std::min<uint32_t>(material->exponent, 127), 7);
}

void WritePropertyStrings(BitStream& stream, const StringTable* table)
{
    // A null table is written just like an empty one, as a count of 0. Otherwise the count must
    // match the pairs that follow, since nothing marks their end.
    stream.WriteInt(table ? table->Count() : 0);
    if (!table)
        return;
    table->ForEach([&](HashNode* node) {
        const auto* e = reinterpret_cast<const StringTable::Entry*>(node);
        stream.WriteString(e->key, false);
        stream.WriteString(e->value, false);
    });
}

void DispSettingsPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    int32_t bits = 0;
    // Flag i of the table becomes bit i whatever its value in the object: the first and third set
    // give 5.
    for (int i = 0; i < 3; ++i)
        if (object_.Flags() & kFlags[i])
            bits |= 1 << i;
    stream.WriteInt(bits);
}

void OverallMatOPlugIn::FillHeader(BitStream& block)
{
    WriteMaterialParams(block, object_.Material());
}

void QualCurveOPlugIn::FillHeader(BitStream& block)
{
    const QualityCurve* curve = history_ ? history_->GetQualityCurve() : nullptr;
    // The shorter of the two arrays sets the count, so each entry has both an error and a level.
    const int32_t n = curve ? std::min(curve->errors.count, curve->levels.count) : 0;
    // Levels are stored in as many bits as the largest face count needs. Negative counts are
    // treated as 0, and a positive int needs at most 31 bits, which the 5-bit width field can
    // hold.
    const int a = BitLength(uint32_t(history_ ? std::max(history_->GetMaxFaces(), 0) : 0));
    block.WriteInt(n);
    block.WriteBits(uint32_t(a), 5);
    block.WriteBits(15, 5);
    const float f0 = n > 0 ? curve->errors[0] : 0.0f;
    block.WriteFloat(f0);
    // A first value of 0 gives no scale: every entry is written as 0.
    const float scale = f0 != 0.0f && std::isfinite(f0) ? 32767.0f / f0 : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        // Errors are stored relative to the first, which maps to 32767: with a first error of 4,
        // an error of 1 gives 8191.75 and is stored as 8191. Errors between 0 and the first fit
        // the 15 bits unchanged.
        const float product = curve->errors[i] * scale;
        // Converting a non-finite or huge float to an integer is undefined, so the product is
        // checked and clamped first.
        const int64_t v = std::isfinite(product) ? int64_t(std::clamp(product, -2e9f, 2e9f)) : 0;
        block.WriteBits(uint32_t(v) & 0x7FFF, 15);
        block.WriteBits(uint32_t(curve->levels[i]), a);
    }
}

void VarPropOPlugIn::FillHeader(BitStream& block)
{
    WritePropertyStrings(block, object_.Properties());
}

// ===================================================================== textures

void TxtQuantizer::Add(float u, float v)
{
    // The test is negated so that NaN, which fails every comparison, is rejected too. A rejected
    // point does not widen the range, yet Encode still accepts it later and pins it to an end of
    // the range.
    if (!(u >= -10000 && u <= 10000 && v >= -10000 && v <= 10000)) {
        STR() << "WARNING: bad texture coord: " << u << " " << v << endl;
        return;
    }
    minU = std::min(minU, u);
    minV = std::min(minV, v);
    maxU = std::max(maxU, u);
    maxV = std::max(maxV, v);
    ++added;
}

namespace {

// Bits and factor of one axis; both stay where the stream's integer code and 32-bit values reach.
void TxtAxis_(int32_t size, float range, int32_t precision, int32_t& bits, int32_t& factor)
{
    // The axis gets one cell per texel and precision step. Size 256, range 1 and precision 4 give
    // 1024 cells, which takes 11 bits, and a factor of 2047. A size of 0 gives 0 bits and factor
    // 0.
    const double cells = std::trunc(double(size) * double(range) * double(float(precision)));
    const uint64_t whole = cells > 0 ? uint64_t(std::min(cells, 2147483647.0)) : 0;
    bits = 0;
    for (uint64_t w = whole; w; w >>= 1)
        ++bits;
    bits = std::min(bits, 31);
    // Truncating the factor keeps the far end of the range within the top code: 11 bits over a
    // range of 3 give 682, and 3 * 682 = 2046.
    const double f = std::trunc((std::ldexp(1.0, bits) - 1) / double(range));
    factor = int32_t(std::min(f, 2147483647.0));
}

uint32_t TxtQuantise_(float value, float lo, float hi, int32_t bits, int32_t factor)
{
    const uint32_t top = bits >= 32 ? ~0u : (uint32_t(1) << bits) - 1;
    // NaN has to be caught here, since it would pass both range tests and its conversion to an
    // integer is undefined.
    if (std::isnan(value) || value < lo)
        return 0;
    if (value > hi)
        return top;
    // Adding 0.5 before truncating rounds to the nearest code, as value is not below lo: 0.5 with
    // lo 0 and factor 2047 gives 1024.
    const double q = std::trunc(double(value - lo) * factor + 0.5);
    return uint32_t(std::min(q, double(top)));
}

}  // namespace

void TxtQuantizer::Finish(int32_t width, int32_t height, int32_t precision)
{
    // With no accepted point there is no range to scale, so each axis falls back to one bit and
    // factor 1.
    if (added == 0) {
        bu = bv = 1;
        fu = fv = 1;
        return;
    }
    // The lower limit avoids a division by zero when all points share one coordinate.
    const float ru = std::max(maxU - minU, 0.01f);
    const float rv = std::max(maxV - minV, 0.01f);
    TxtAxis_(width, ru, precision, bu, fu);
    TxtAxis_(height, rv, precision, bv, fv);
}

void TxtQuantizer::Encode(float u, float v, uint32_t& qu, uint32_t& qv) const
{
    qu = TxtQuantise_(u, minU, maxU, bu, fu);
    qv = TxtQuantise_(v, minV, maxV, bv, fv);
}

void TxtQuantizer::WriteHeader(BitStream& stream) const
{
    // Minimum and factor are enough to invert a code, as minU + qu / fu, so the maxima are not
    // written. The bit counts tell how wide each code in the pairs is.
    stream.WriteFloat(minU);
    stream.WriteFloat(minV);
    for (int32_t v : {bu, bv, fu, fv})
        stream.WriteInt(v);
}

void TxtQuantizer::WritePair(BitStream& stream, float u, float v) const
{
    uint32_t qu, qv;
    Encode(u, v, qu, qv);
    stream.WriteBits(qu, bu);
    stream.WriteBits(qv, bv);
}

void TxtIDPlugIn::FillHeader(BitStream& block)
{
    const TxtInfo* texture = object_.GetTxtInfo();
    // Ids are shifted by one so that 0 can mean no texture chunk: id 0 is written as 1.
    block.WriteInt(texture && texture->writeId >= 0 ? texture->writeId + 1 : 0);
}

void TxtInfoPlugIn::Prepare(const DuTrans& object, int32_t precision)
{
    object_ = &object;
    const DuTriang* triang = object.Triang();
    const DuVertex* v = triang ? triang->Vertices() : nullptr;
    // Virtual vertices and ids outside the coordinate array are left out, so they cannot stretch
    // the range.
    for (int i = 0; triang && i < triang->VertexCount() && v; ++i, v = v->next)
        if (!(v->flags & kVertexVirtual) && v->id >= 0 && v->id < object.txtCoords.count)
            quantizer_.Add(object.txtCoords[v->id].u, object.txtCoords[v->id].v);
    const TxtInfo* texture = object.GetTxtInfo();
    quantizer_.Finish(texture ? texture->SourceWidth() : 0, texture ? texture->SourceHeight() : 0, precision);
}

void TxtInfoPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    // Relies on the caller registering this plug-in only when the object has a texture with a
    // chunk id. The id is written unshifted, unlike in TxtIDPlugIn.
    stream.WriteInt(object_->GetTxtInfo()->writeId);
    quantizer_.WriteHeader(stream);
}

void TxtInfoPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    const bool known = v->id >= 0 && v->id < object_->txtCoords.count;
    const Float2 t = known ? object_->txtCoords[v->id] : Float2{0, 0};
    quantizer_.WritePair(stream, t.u, t.v);
}

// ===================================================================== multiple textures

int32_t MultiTxtPlugIn::FaceTexture_(DuFace* f) const
{
    const int32_t* t = set_->FaceTexture(f);
    return t ? *t : -1;
}

int32_t MultiTxtPlugIn::SecondTexture_(DuVertex* v) const
{
    const int32_t* t = set_->VertexTexture(v);
    return t ? *t : -1;
}

bool MultiTxtPlugIn::Prepare(const DuTrans& object, int32_t precision)
{
    set_ = object.TxtCoordSet();
    const DuTriang* triang = object.Triang();
    if (!set_ || !triang)
        return false;
    // The header names each texture by its chunk id, so a single texture without one rules out the
    // whole set.
    for (const refptr<TxtInfo>& texture : set_->textures)
        if (!texture.get() || texture->writeId < 0)
            return false;
    const int32_t count = int32_t(set_->textures.size());
    // Indices are stored plus one, with 0 for none, so the width must hold values up to count.
    indexBits_ = BitLength(uint32_t(count + 1));
    quantizers_.assign(size_t(count), TxtQuantizer());
    first_.Resize(0);
    first_.Resize(triang->MaxVertexIdPlusOne());
    for (int32_t& t : first_)
        t = -1;
    DuFace* f = triang->Faces();
    for (int i = 0; i < triang->FaceCount() && f; ++i, f = f->next) {
        if (f->flags & kFaceVirtual)
            continue;
        const int32_t t = FaceTexture_(f);
        // A vertex's first texture is that of a face which does not use its second one; the last
        // such face visited wins. With second texture 2 and faces using 0 and 2, the first becomes
        // 0.
        for (DuVertex* v : f->v)
            if (SecondTexture_(v) != t && v->id >= 0 && v->id < first_.count)
                first_[v->id] = t;
    }
    DuVertex* v = triang->Vertices();
    for (int i = 0; i < triang->VertexCount() && v; ++i, v = v->next) {
        if (v->flags & kVertexVirtual)
            continue;
        const int32_t firstTexture = FirstTexture_(v->id);
        if (firstTexture >= 0 && firstTexture < count) {
            // Each texture has its own quantizer, so a vertex on a seam adds its base pair to one
            // and its second pair to another.
            const Float2 p = Pair_(set_->baseCoords, v->id);
            quantizers_[size_t(firstTexture)].Add(p.u, p.v);
        }
        const int32_t second = SecondTexture_(v);
        if (second >= 0 && second < count) {
            const Float2 p = Pair_(set_->secondCoords, v->id);
            quantizers_[size_t(second)].Add(p.u, p.v);
        }
    }
    // Finish must follow the last Add, because it derives bits and factors from the final range.
    for (int32_t t = 0; t < count; ++t) {
        const TxtInfo* texture = set_->textures[size_t(t)].get();
        quantizers_[size_t(t)].Finish(texture->SourceWidth(), texture->SourceHeight(), precision);
    }
    return true;
}

void MultiTxtPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    stream.WriteInt(int32_t(set_->textures.size()));
    for (const refptr<TxtInfo>& texture : set_->textures)
        stream.WriteInt(texture->writeId);
    // Quantizers follow in texture order, so the same index selects both a chunk id and its
    // quantizer.
    for (const TxtQuantizer& q : quantizers_)
        q.WriteHeader(stream);
}

void MultiTxtPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    const int32_t count = int32_t(quantizers_.size());
    const int32_t firstTexture = FirstTexture_(v->id);
    const bool hasFirst = firstTexture >= 0 && firstTexture < count;
    stream.WriteBits(uint32_t(hasFirst ? firstTexture + 1 : 0), indexBits_);
    // Index 0 ends the vertex's data: neither a pair nor the second-texture bit follows.
    if (!hasFirst)
        return;
    const Float2 p = Pair_(set_->baseCoords, v->id);
    quantizers_[size_t(firstTexture)].WritePair(stream, p.u, p.v);
    const int32_t second = SecondTexture_(v);
    const bool hasSecond = second >= 0 && second < count;
    stream.WriteBit(hasSecond ? 1 : 0);
    if (hasSecond) {
        // The bit before it already says that a second texture exists, so this index is not
        // shifted. First 0 and second 2 are written as 1, pair, bit 1, 2, pair.
        stream.WriteBits(uint32_t(second), indexBits_);
        const Float2 q = Pair_(set_->secondCoords, v->id);
        quantizers_[size_t(second)].WritePair(stream, q.u, q.v);
    }
}

void MultiTxtPlugIn::WriteFace(BitStream& stream, DuFace* f)
{
    const int32_t t = FaceTexture_(f);
    stream.WriteBits(uint32_t(t >= 0 && t < int32_t(quantizers_.size()) ? t + 1 : 0), indexBits_);
}

void MultiTxtPlugIn::WritePairFor_(BitStream& stream, DuVertex* v, int32_t t) const
{
    if (t < 0 || t >= int32_t(quantizers_.size()))
        return;
    // A vertex on a seam has two coordinate pairs; the second belongs to its second texture, and
    // the base pair serves any other.
    const Float2 p = SecondTexture_(v) == t ? Pair_(set_->secondCoords, v->id) : Pair_(set_->baseCoords, v->id);
    quantizers_[size_t(t)].WritePair(stream, p.u, p.v);
}

void MultiTxtPlugIn::WriteSplitData(BitStream& stream, const SplitContext& c)
{
    DuFace* partner = RefFace(c.partner);
    DuFace* record = RefFace(c.record);
    stream.WriteBit(FaceTexture_(RefFace(c.across)) == FaceTexture_(partner) ? 1 : 0);
    const int32_t tPartner = FaceTexture_(partner);
    // A virtual record face counts as having no texture, so it asks for no pair.
    const int32_t tRecord = (record->flags & kFaceVirtual) ? -1 : FaceTexture_(record);
    if (tPartner >= 0)
        WritePairFor_(stream, c.vertex, tPartner);
    // The new vertex gets one pair per distinct texture: partner 1 and record 1 write one pair,
    // partner 1 and record 0 write two, the partner's first.
    if (tRecord >= 0 && tRecord != tPartner)
        WritePairFor_(stream, c.vertex, tRecord);
}

}  // namespace yqk
