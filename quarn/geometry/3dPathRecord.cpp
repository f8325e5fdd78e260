// The path's part of the object record: a 64-byte header (60 in version 1) and 100 bytes per
// vertex, every field written one by one in the machine's order.

#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/RecordBytes.h"

namespace {

// Goes through memcpy because a field's offset need not suit its type's alignment, such as the
// double at header byte 12. The argument's type sets how many bytes are written, so it is part of
// the format: a wider type would run into the next field.
template <class T>
void PathPutField(uint8_t* at, T v, bool reversed)
{
    if (reversed)
        v = ByteFlip_(v);
    std::memcpy(at, &v, sizeof v);
}

template <class T>
T PathGetField(const uint8_t* at, bool reversed)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return reversed ? ByteFlip_(v) : v;
}

void PathPutVector(uint8_t* at, const C3dVector& v, bool reversed)
{
    PathPutField(at, v.x, reversed);
    PathPutField(at + 8, v.y, reversed);
    PathPutField(at + 16, v.z, reversed);
}

C3dVector PathGetVector(const uint8_t* at, bool reversed)
{
    return C3dVector(PathGetField<double>(at, reversed), PathGetField<double>(at + 8, reversed),
                     PathGetField<double>(at + 16, reversed));
}

} // namespace

// Fills exactly 100 bytes: the position 0 to 23, six 4-byte location fields 24 to 47, the two
// handles 48 to 95, flags 96 to 99. Restore reads the same offsets with the same types, so the two
// must change together.
void CPathVertex::Store(uint8_t out[kRecordBytes], bool reversed) const
{
    PathPutVector(out, location.position, reversed);
    PathPutField(out + 24, location.tension, reversed);
    PathPutField(out + 28, location.continuity, reversed);
    PathPutField(out + 32, location.bias, reversed);
    PathPutField(out + 36, location.fourth, reversed);
    PathPutField(out + 40, location.twist, reversed);
    PathPutField(out + 44, location.sixth, reversed);
    PathPutVector(out + 48, inHandle, reversed);
    PathPutVector(out + 72, outHandle, reversed);
    PathPutField(out + 96, flags, reversed);
}

void CPathVertex::Restore(const uint8_t in[kRecordBytes], bool reversed)
{
    location.position = PathGetVector(in, reversed);
    location.tension = PathGetField<float>(in + 24, reversed);
    location.continuity = PathGetField<float>(in + 28, reversed);
    location.bias = PathGetField<float>(in + 32, reversed);
    location.fourth = PathGetField<float>(in + 36, reversed);
    location.twist = PathGetField<float>(in + 40, reversed);
    location.sixth = PathGetField<uint32_t>(in + 44, reversed);
    inHandle = PathGetVector(in + 48, reversed);
    outHandle = PathGetVector(in + 72, reversed);
    flags = PathGetField<uint32_t>(in + 96, reversed);
}

// Must agree with what WriteRecord emits: three vertices add 64 + 300 = 364 bytes to the base
// part.
uint32_t C3dPath::PersistentSize() const
{
    return C3dObject::PersistentSize() + kPathHeaderSize + CPathVertex::kRecordBytes * VertexCount();
}

int32_t C3dPath::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    const uint32_t n = VertexCount();
    // Computed in 64 bits so that a large count cannot wrap to a small need. The test below rules
    // out offset > size first, because the unsigned size - offset would otherwise wrap to a huge
    // remainder.
    const uint64_t need = kPathHeaderSize + uint64_t(CPathVertex::kRecordBytes) * n;
    if (offset > size || size - offset < need)
        return kErrBufferSize;
    uint8_t* h = data + offset;
    std::memset(h, 0, kPathHeaderSize);
    PathPutField(h, int32_t(2), false);
    PathPutField(h + 4, pathFlags, false);
    PathPutField(h + 8, n, false);
    PathPutVector(h + 12, bounds.min, false);
    PathPutVector(h + 36, bounds.max, false);
    PathPutField(h + 60, vertexTimelineResId, false);
    offset += kPathHeaderSize;
    for (uint32_t i = 0; i < n; ++i, offset += CPathVertex::kRecordBytes)
        vertices->vertices[i].Store(data + offset, false);
    return kNoErr;
}

int32_t C3dPath::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    // The base call moves offset past its own part, but the byte order is judged from the start of
    // the record, so that position is kept.
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool reversed = RecordIsForeign(data + start);
    // The 60 bytes of version 1 are the least either version has and are enough to read the
    // version; only then is it known whether 64 are needed.
    if (offset > size || size - offset < kPathHeaderSizeV1)
        return kErrDamagedData;
    const uint8_t* h = data + offset;
    const int32_t version = PathGetField<int32_t>(h, reversed);
    if (version != 1 && version != 2)
        return kErrOutOfMemory;
    const uint32_t headerSize = version == 2 ? kPathHeaderSize : kPathHeaderSizeV1;
    if (size - offset < headerSize)
        return kErrDamagedData;
    // The check divides the bytes left instead of multiplying the count, which could overflow: 250
    // bytes after the header hold 250 / 100 = 2 vertices, so a count of 3 is refused.
    const uint32_t n = PathGetField<uint32_t>(h + 8, reversed);
    // The count must fit in the bytes that remain before anything is allocated for it.
    if ((size - offset - headerSize) / CPathVertex::kRecordBytes < n)
        return kErrDamagedData;
    pathFlags = PathGetField<uint32_t>(h + 4, reversed);
    bounds.min = PathGetVector(h + 12, reversed);
    bounds.max = PathGetVector(h + 36, reversed);
    vertexTimelineResId = version == 2 ? PathGetField<uint32_t>(h + 60, reversed) : 0;
    offset += headerSize;

    CPathVertexTable* table = Table_(true);
    if (!table)
        return kErrOutOfMemory;
    try {
        table->vertices.resize(n);
    } catch (...) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < n; ++i, offset += CPathVertex::kRecordBytes)
        table->vertices[i].Restore(data + offset, reversed);
    // Segments count from 0, so -1 matches none and current cannot pass for a segment of the
    // replaced vertices.
    current.index = -1;
    return kNoErr;
}
