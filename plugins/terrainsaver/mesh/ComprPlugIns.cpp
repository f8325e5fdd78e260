/*
 * Writes vertex data into a history chunk in two passes, because both plug-ins must see the whole
 * object before the chunk is written. Prepare first visits the vertices in chunk order, base
 * vertices before splits, and the Write methods then play back what it gathered. The first plug-in
 * codes elements into its own stream and later copies them out bit for bit; the second collects
 * integers, builds a Huffman code for them and encodes them through a cursor. Playback carries no
 * vertex ids, so the writer has to visit vertices in the same order as Prepare did.
 */
#include "plugins/terrainsaver/mesh/ComprPlugIns.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"

#include <algorithm>
#include <cmath>

namespace yqk {

namespace {

// Stands in for a missing position, and for the predictors wherever a decoded value is thrown
// away.
constexpr Float3 kComprOrigin = {0, 0, 0};

// The three vertices a split's new vertex is predicted from: the other two of the record face
// and the partner face's vertex opposite the shared edge.
void ComprSplitNeighbours_(DuRef record, DuVertex* out[3])
{
    // The links are followed as they stand at the call, so the history has to be at the level just
    // before this record's split.
    DuFace* f = RefFace(record);
    const int k = RefIndex(record);
    const DuRef partner = f->n[PrevCorner(k)];
    out[0] = f->v[NextCorner(k)];
    out[1] = f->v[PrevCorner(k)];
    out[2] = RefFace(partner)->v[RefIndex(partner)];
}

}  // namespace

// ===================================================================== compr1.0

void ComprPlugIn::SetEps(float value)
{
    eps = value;
    STR() << "eps = " << eps << "; " << endl;
}

// The midpoint is the prediction for the base vertices and is also written in the header, so it
// has to be set before Prepare and left alone until the chunk is written.
void ComprPlugIn::SetCentre(const Float3& lo, const Float3& hi)
{
    centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
}

void ComprPlugIn::Prepare(DuTrans& object)
{
    // While this flag is set, WriteHeader does nothing and the vertex callbacks encode instead of
    // copying.
    collect_ = true;
    coords_.Resize(0);
    coords_.Append(object.coords.items, object.coords.count);
    norms_.Resize(0);
    if (normals)
        norms_.Append(object.norms.items, object.norms.count);
    stream_.Reset(BitStream::kWrite);
    // The coder's step is 1 / q: a step above 1 cannot be had, so such objects get the step 1.
    const double q = eps > 0 ? std::trunc(1.0 / double(eps)) : 1.0;
    // The default eps is held as a float slightly above 0.0005, so its quotient of 1999.9999
    // truncates to 1999. A zero or negative eps gives 1, and the upper clamp keeps the quotient of
    // a tiny eps within int32.
    coder_.BeginEncode(stream_, int32_t(std::clamp(q, 1.0, double(INT32_MAX))));

    // A dry run of the real chunk writer fixes the element order: it calls back into WriteVertex
    // and WriteSplitData, while what the writer itself puts out goes to a null stream.
    HistOWriter pass;
    ComprCustomIO io;
    pass.SetMain(&io);
    pass.Register(this, ".");
    NullBitStream sink(512);
    sink.Reset(BitStream::kWrite);
    pass.Write(sink, *object.Triang());
    coder_.Finish();
    collect_ = false;
}

void ComprPlugIn::EncodeAt_(int32_t id, const Float3& p, const Float3& q, const Float3& r)
{
    // A vertex without an entry is coded as the origin, so that the numbers keep their order.
    Float3 spare = kComprOrigin;
    // The coder gets the entries of the plug-in's own lists, so the object's arrays stay as they
    // were, and later splits take their predictors from these same entries.
    Float3* point = Own_(coords_, id);
    coder_.EncodePosition(p, q, r, point ? *point : spare);
    if (normals) {
        Float3 spareNormal = {0, 0, 1};
        Float3* normal = Own_(norms_, id);
        // The normal follows its position directly, and CopyElement_ reads the pair back in that
        // order.
        coder_.EncodeNormal(normal ? *normal : spareNormal);
    }
}

void ComprPlugIn::CopyElement_(BitStream& stream)
{
    // Element lengths are not stored anywhere. Decoding moves the read position to the element's
    // end, and the difference gives the number of bits to copy, so the decoded values themselves
    // do not matter.
    const int32_t start = stream_.Position();
    Float3 ignored;
    coder_.DecodePosition(kComprOrigin, kComprOrigin, kComprOrigin, ignored);
    if (normals)
        coder_.DecodeNormal(ignored);
    stream.Put(stream_.Data(), start, stream_.Position() - start);
}

void ComprPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    if (collect_)
        return;
    stream.WriteFloat(centre.x);
    stream.WriteFloat(centre.y);
    stream.WriteFloat(centre.z);
    stream.WriteBit(normals ? 1 : 0);
    // Switching to reading and letting the coder take its own header leaves the position at the
    // first element. The bits passed so far are copied as the coder's header, and CopyElement_
    // carries on from there, so this call has to come before the vertices.
    stream_.Reset(BitStream::kRead);
    coder_.BeginDecode(stream_);
    stream.Put(stream_.Data(), 0, stream_.Position());
}

void ComprPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    // A base vertex has no split to predict from, so the centre serves as all three predictors.
    if (collect_)
        EncodeAt_(v->id, centre, centre, centre);
    else
        CopyElement_(stream);
}

void ComprPlugIn::WriteSplitData(BitStream& stream, const SplitContext& c)
{
    if (!collect_) {
        CopyElement_(stream);
        return;
    }
    // P = G.V[prev(j)], Q = F'.V[m], R = F.V[next(k)].
    const DuFace* g = RefFace(c.across);
    const int j = PrevCorner(RefIndex(c.across));
    const DuFace* partner = RefFace(c.partner);
    const int m = NextCorner(RefIndex(c.partner));
    const DuVertex* around[3] = {g->v[PrevCorner(j)], partner->v[m], RefFace(c.record)->v[NextCorner(RefIndex(c.record))]};
    Float3 points[3];
    for (int i = 0; i < 3; ++i) {
        // The lookup goes through OwnId because the split's vertices need not carry the ids that
        // coords_ is indexed by.
        const Float3* known = Own_(coords_, c.OwnId(around[i]));
        points[i] = known ? *known : kComprOrigin;
    }
    EncodeAt_(c.vertex->id, points[0], points[1], points[2]);
}

// ===================================================================== compr2.0

void Compr2OPlugIn::SetBounds(const Float3& lo, const Float3& hi)
{
    min = lo;
    max = hi;
    extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

void Compr2OPlugIn::Quantise_(const DuTrans& object)
{
    quantised_.Resize(0);
    quantised_.Resize(object.coords.count * 3);
    // Without bits or extent every coordinate quantises to 0.
    if (coordBits <= 0 || !(extent > 0))
        return;
    // With 12 bits and extent 1 the scale is 4095 and the offset 2048, so 0 becomes -2048, 0.5
    // becomes 0 and 1 becomes 2047. The largest side sets the one scale for all axes, which keeps
    // proportions.
    const double scale = (std::ldexp(1.0, coordBits) - 1) / double(extent);
    const int64_t offset = int64_t(1) << (coordBits - 1);
    const float lo[3] = {min.x, min.y, min.z};
    for (int32_t i = 0; i < object.coords.count; ++i) {
        const float c[3] = {object.coords[i].x, object.coords[i].y, object.coords[i].z};
        for (int a = 0; a < 3; ++a) {
            const double q = std::trunc(double(c[a] - lo[a]) * scale + 0.5);
            quantised_[i * 3 + a] = int32_t(std::clamp(q, -2e9, 2e9) - double(offset));
        }
    }
}

namespace {

void Compr2ColourValues_(const DuTrans& object, int32_t id, int bits, int32_t out[3])
{
    // An id without a colour counts as 0, so three values are still produced and the cursor stays
    // in step.
    const uint32_t c = id >= 0 && id < object.vertColors.count ? object.vertColors[id] : 0;
    int32_t q[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t channel = int32_t((c >> (8 * i)) & 0xFF);
        q[i] = (channel + (1 << (7 - bits))) >> (8 - bits);
    }
    // The first channel is kept and the others become differences from it, so greys give two
    // zeros. With 5 bits, channels 200, 100 and 0 quantise to 25, 13 and 0 and come out as 25, 12
    // and 25.
    out[0] = q[0];
    out[1] = q[0] - q[1];
    out[2] = q[0] - q[2];
}

}  // namespace

void Compr2OPlugIn::AppendColours_(const DuTrans& object, const int32_t* ids, int n, bool relative)
{
    int32_t own[3];
    Compr2ColourValues_(object, ids[0], colourBits, own);
    if (relative) {
        int64_t sum[3] = {0, 0, 0};
        for (int i = 1; i <= n; ++i) {
            int32_t v[3];
            Compr2ColourValues_(object, ids[i], colourBits, v);
            for (int a = 0; a < 3; ++a)
                sum[a] += v[a];
        }
        // The divisor is fixed at 3, so relative coding needs exactly three neighbours after the
        // own id. Division truncates towards zero: a sum of -4 gives -1.
        for (int a = 0; a < 3; ++a)
            own[a] -= int32_t(sum[a] / 3);
    }
    values_.Append(own, 3);
}

void Compr2OPlugIn::Prepare(DuTrans& object)
{
    object_ = &object;
    // Channels the object lacks are switched off before anything is gathered, since the header
    // flags and WriteVertex's value count both follow these fields. They stay off for later
    // objects.
    if (object.vertColors.count == 0)
        colours = false;
    if (object.norms.count == 0)
        normals = false;
    if (coordinates)
        Quantise_(object);
    coder_ = std::make_unique<HuffmanCoder>(coordBits > 8 ? 4 : 3);

    DuTriang& triang = *object.Triang();
    DuHistory* history = dynamic_cast<DuHistory*>(triang.GetDuHistory());
    const int level = history ? history->GetLevel() : 0;
    // Level 0 leaves just the base mesh in the vertex list; the splits are then replayed one by
    // one.
    if (history)
        history->SetLevel(0);
    values_.Resize(0);
    cursor_ = 0;
    const auto quantised = [&](int32_t id, int a) {
        return id >= 0 && id * 3 + a < quantised_.count ? quantised_[id * 3 + a] : 0;
    };
    try {
        DuVertex* v = triang.Vertices();
        for (int i = 0; i < triang.VertexCount() && v; ++i, v = v->next) {
            if (v->flags & kVertexVirtual)
                continue;
            if (coordinates)
                for (int a = 0; a < 3; ++a)
                    values_.Append(quantised(v->id, a));
            if (colours)
                AppendColours_(object, &v->id, 0, false);
        }
        const int nhist = history ? history->GetMaxLevel() : 0;
        for (int s = 0; s < nhist; ++s) {
            const DuRef record = history->Records()[s];
            DuVertex* around[3];
            ComprSplitNeighbours_(record, around);
            const int32_t ids[4] = {RefFace(record)->v[RefIndex(record)]->id, around[0]->id, around[1]->id, around[2]->id};
            if (coordinates)
                for (int a = 0; a < 3; ++a) {
                    // The prediction is the truncated mean of three quantised neighbours, in 64
                    // bits so that the sum cannot overflow. Neighbours 10, 11 and 13 give 11, and
                    // an own value of 12 is stored as 1.
                    const int64_t sum = int64_t(quantised(ids[1], a)) + quantised(ids[2], a) + quantised(ids[3], a);
                    values_.Append(int32_t(int64_t(quantised(ids[0], a)) - sum / 3));
                }
            if (colours)
                AppendColours_(object, ids, 3, true);
            // The level rises after the record has been read, so the next record finds its
            // neighbours in the mesh it splits.
            history->SetLevel(s + 1);
        }
    } catch (...) {
        // The caller's level is put back on failure too.
        if (history)
            history->SetLevel(level);
        throw;
    }
    coder_->Build(values_.items, values_.count);
    if (history)
        history->SetLevel(level);
}

void Compr2OPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    stream.WriteBit(coordinates ? 1 : 0);
    stream.WriteBit(normals ? 1 : 0);
    stream.WriteBit(colours ? 1 : 0);
    stream.WriteBit(0);
    if (coordinates) {
        // Five bits hold a count up to 31, and the three bits for colours one up to 7.
        stream.WriteBits(uint32_t(coordBits), 5);
        stream.WriteFloat(min.x);
        stream.WriteFloat(min.y);
        stream.WriteFloat(min.z);
        stream.WriteFloat(extent);
    }
    if (colours)
        stream.WriteBits(uint32_t(colourBits), 3);
    if (normals)
        stream.WriteBits(uint32_t(normalBits), 5);
    // The code table closes the header, ahead of the first encoded value.
    coder_->WriteHeader(stream);
}

void Compr2OPlugIn::WriteVertex(BitStream& stream, DuVertex* v)
{
    const int n = (coordinates ? 3 : 0) + (colours ? 3 : 0);
    for (int i = 0; i < n; ++i) {
        // Base vertices and splits draw on one list, and just Prepare rewinds the cursor, so a
        // second chunk needs a new Prepare.
        if (cursor_ >= values_.count)
            throw ErrorX("compr2.0", "more vertices than prepared");
        coder_->Encode(stream, values_[cursor_++]);
    }
    if (normals) {
        // Normals bypass the Huffman code: they are written at a fixed width straight from the
        // object given to Prepare, which must therefore still exist.
        const Float3 normal = v->id >= 0 && v->id < object_->norms.count ? object_->norms[v->id] : Float3{0, 0, 1};
        stream.WriteBits(OctaCode(normal, normalBits), normalBits);
    }
}

}  // namespace yqk
