/*
 * Frames named chunks in a bit stream and writes the bodies of the simple ones. WritePlug puts out
 * the name and a zero length, lets the plug write its body and patches the length from how far the
 * stream moved; containers call it for their children, so frames nest. The stream stays held from
 * the header on so that the length can still be patched. The bounding sphere needs its steps in
 * order: add all objects, finish the centre, then measure distances from it.
 */
#include "plugins/terrainsaver/mesh/Plugs.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <cfloat>
#include <cmath>

namespace yqk {

// ===================================================================== framing

PlugHeader WritePlugHeader(BitStream& stream, ZFOPlug& plug)
{
    PlugHeader header;
    header.savedHold = stream.Hold();
    const char* name = plug.Name();
    // Checked before the hold flag is touched, so this throw leaves the stream as it was.
    if (!name || !*name)
        throw ErrorX("Empty plug name");
    stream.SetHold(true);
    try {
        stream.WriteString(name, true);
        // The position of the zero length is kept so that the real one can overwrite it once the
        // body is written.
        header.placeholder = stream.AbsolutePosition();
        stream.Write32(0);
    } catch (...) {
        stream.SetHold(header.savedHold);
        throw;
    }
    return header;
}

void FinishPlugHeader(BitStream& stream, const PlugHeader& header, int64_t bodyBits)
{
    // The length counts bits, so a body ends just short of 256 MiB.
    if (bodyBits < 0 || bodyBits > INT32_MAX)
        throw BitStreamX("BitStream", "bad bitstream length");
    stream.PatchBits(header.placeholder, uint32_t(bodyBits), 32);
    stream.SetHold(header.savedHold);
}

void WritePlugBody(BitStream& stream, ZFOPlug& plug, const PlugHeader& header)
{
    try {
        const int64_t start = stream.AbsolutePosition();
        plug.WriteBody(stream);
        const int64_t bits = stream.AbsolutePosition() - start;
        // The body may have changed the flag; the hold is set again before the patch reaches back
        // to the placeholder.
        stream.SetHold(true);
        if (bits < 0 || bits > INT32_MAX)
            throw BitStreamX("BitStream", "bad bitstream length");
        // The length is measured before Align and leaves the padding out: 13 bits begun on a byte
        // boundary store 13 but occupy 2 bytes.
        stream.PatchBits(header.placeholder, uint32_t(bits), 32);
        stream.Align();
    } catch (...) {
        stream.SetHold(header.savedHold);
        throw;
    }
    stream.SetHold(header.savedHold);
}

void WritePlug(BitStream& stream, ZFOPlug& plug)
{
    // The header call is an argument, so it is complete before the body starts.
    WritePlugBody(stream, plug, WritePlugHeader(stream, plug));
}

// ===================================================================== container plugs

void ZFOVersPlug::WriteBody(BitStream& stream)
{
    stream.WriteInt(first_);
    stream.WriteInt(second_);
    // The child must not be null and must live until this write.
    WritePlug(stream, *child_);
}

void ZFOGroupPlug::WriteBody(BitStream& stream)
{
    stream.WriteInt(int32_t(children_.size()));
    for (ZFOPlug* child : children_)
        WritePlug(stream, *child);
}

// The box starts inverted, so the first point merged by minimum and maximum sets both ends.
ZFOBBoxPlug::ZFOBBoxPlug() : ZFOPlug("bbox"), box{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX} {}

void ZFOBBoxPlug::WriteBody(BitStream& stream)
{
    for (float value : box)
        stream.WriteFloat(value);
}

// ===================================================================== bounding sphere

namespace {

// The coordinates of a face's corners, or false when a vertex id does not index the array.
bool FaceCorners_(const DuFace* f, const DynArray<Float3>& coords, const Float3* p[3])
{
    for (int k = 0; k < 3; ++k) {
        // A missing vertex counts as id -1 and is refused by the same test.
        const int32_t id = f->v[k] ? f->v[k]->id : -1;
        if (id < 0 || id >= coords.count)
            return false;
        p[k] = &coords[id];
    }
    return true;
}

}  // namespace

void BoundingSphere::AddObject(const DuTrans& object)
{
    const DuTriang* triang = object.Triang();
    if (!triang)
        return;
    for (const DuFace* f = triang->Faces(); f; f = f->next) {
        const Float3* p[3];
        if ((f->flags & kFaceVirtual) || !FaceCorners_(f, object.coords, p))
            continue;
        const double e1[3] = {p[1]->x - p[0]->x, p[1]->y - p[0]->y, p[1]->z - p[0]->z};
        const double e2[3] = {p[2]->x - p[0]->x, p[2]->y - p[0]->y, p[2]->z - p[0]->z};
        const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product's length is twice the area, and the corner sums below are three times
        // the centroid. Finish divides by 3 x weight, which cancels both factors: corners (0,0,0),
        // (1,0,0), (0,1,0) give w = 1, sum x = 1 and centre x = 1/3.
        const double w = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        weight += w;
        sum[0] += w * (double(p[0]->x) + p[1]->x + p[2]->x);
        sum[1] += w * (double(p[0]->y) + p[1]->y + p[2]->y);
        sum[2] += w * (double(p[0]->z) + p[1]->z + p[2]->z);
    }
}

void BoundingSphere::Finish()
{
    // Without any area the centre stays at the origin, and the radius is then measured from there.
    if (weight <= 0.0)
        return;
    for (int i = 0; i < 3; ++i)
        centre[i] = float(sum[i] / (3.0 * weight));
}

void BoundingSphere::AddDistances(const DuTrans& object)
{
    // Runs over all coordinates, including those no face uses. Squares are compared, so a single
    // root in Compute is enough.
    for (const Float3& p : object.coords) {
        const float d[3] = {p.x - centre[0], p.y - centre[1], p.z - centre[2]};
        const float r = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (r > radiusSquared)
            radiusSquared = r;
    }
}

void ZFOBSpherePlug::Compute(const std::vector<DuTrans*>& objects)
{
    // Fresh sums let Compute be called again. An empty list gives the origin with radius 0 and
    // still sets valid.
    BoundingSphere sphereSums;
    for (const DuTrans* object : objects)
        sphereSums.AddObject(*object);
    sphereSums.Finish();
    for (const DuTrans* object : objects)
        sphereSums.AddDistances(*object);
    sphere[0] = sphereSums.centre[0];
    sphere[1] = sphereSums.centre[1];
    sphere[2] = sphereSums.centre[2];
    sphere[3] = std::sqrt(sphereSums.radiusSquared);
    valid = true;
}

void ZFOBSpherePlug::WriteBody(BitStream& stream)
{
    for (float value : sphere)
        stream.WriteFloat(value);
}

}  // namespace yqk
