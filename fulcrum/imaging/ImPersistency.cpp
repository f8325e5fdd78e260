/*
 * Converts an image's geometry between a struct and the first 48 bytes of its big-endian record,
 * and judges whether that geometry can be used. Put and Get each carry the field offsets, so a
 * field moved in one must move in the other. Get tests the size and the two tags but not the
 * numbers, which a caller has to pass through Check.
 */
#include "fulcrum/imaging/ImPersistency.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"

#include <cstring>
#include <ostream>

namespace {

constexpr char kTag[] = "imge";
constexpr char kKind[] = "iv32";

} // namespace

void SImPersistency::Put(uint8_t* out) const
{
    std::memcpy(out, kTag, 4);
    std::memcpy(out + 4, kKind, 4);
    // The position in this array sets the offset: right, at k = 9, lands at byte 44.
    const uint32_t words[10] = {bytesPerUnit,     width,          bytesPerRow,      rows,
                                uint32_t(originX), uint32_t(originY), uint32_t(top), uint32_t(left),
                                uint32_t(bottom), uint32_t(right)};
    for (uint32_t k = 0; k < 10; ++k)
        PutBig32(out + 8 + 4 * k, words[k]);
}

int32_t SImPersistency::Get(const uint8_t* in, uint32_t size, SImPersistency& out)
{
    // The size test comes first so that the tag compares stay inside the buffer; on failure out is
    // left untouched.
    if (!in || size < kUsed || std::memcmp(in, kTag, 4) != 0 || std::memcmp(in + 4, kKind, 4) != 0)
        return kErrInvalidFormat;
    out.bytesPerUnit = GetBig32(in + 8);
    out.width = GetBig32(in + 12);
    out.bytesPerRow = GetBig32(in + 16);
    out.rows = GetBig32(in + 20);
    out.originX = int32_t(GetBig32(in + 24));
    out.originY = int32_t(GetBig32(in + 28));
    out.top = int32_t(GetBig32(in + 32));
    out.left = int32_t(GetBig32(in + 36));
    out.bottom = int32_t(GetBig32(in + 40));
    out.right = int32_t(GetBig32(in + 44));
    return kNoErr;
}

int32_t SImPersistency::Check() const
{
    // Widened before multiplying: a width of 0x40000000 gives 0x100000000 here, where 32 bits
    // would wrap to 0.
    const uint64_t packed = uint64_t(width) * 4;
    if (bytesPerUnit != 4 || width == 0 || (bytesPerRow != 0 && bytesPerRow < packed))
        return kErrInvalidParameter;
    // Grid coordinates are signed, and the block's size is a 32-bit count.
    if (width > INT32_MAX || rows > INT32_MAX || packed > UINT32_MAX || RowBytes() * rows >= UINT32_MAX)
        return kErrInvalidParameter;
    return kNoErr;
}

std::ostream& operator<<(std::ostream& out, const SImPersistency& r)
{
    return out << "{unit " << r.bytesPerUnit << " " << r.width << "x" << r.rows << " row " << r.bytesPerRow
               << " origin " << r.originX << "," << r.originY << " active " << r.top << "," << r.left << ","
               << r.bottom << "," << r.right << "}";
}
