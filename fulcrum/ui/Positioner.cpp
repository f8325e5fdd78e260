/*
 * Computes a rectangle from a container and a rule made of fractions, pixel offsets and an
 * alignment, and loads such rules from stored 'posi' records. A record is parsed into
 * SPositionerRecord, copied into a CPositioner by SetupFromRecord, and then applied by Position.
 * Integer rectangles are converted to float, placed by the same code and rounded back edge by
 * edge. The overloads taking a proposed rectangle first store its free components in the
 * positioner, so they change the result of later calls.
 */
#include "fulcrum/ui/Positioner.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ResRecord.h"

#include <cmath>
#include <cstring>
#include <new>
#include <ostream>

namespace {

constexpr uint32_t kPositionerSignature = FourCC("posi");
constexpr uint32_t kPositionerVersion = FourCC("0100");
constexpr uint32_t kFirstWord = 24;
// Ten floats and the flags: 24 + 11 x 4 = 68, the whole record.
constexpr uint32_t kWords = 11;

} // namespace

int32_t SPositionerRecord::Read(const uint8_t* bytes, uint32_t size, SPositionerRecord& record)
{
    if (!IsElementRecord(bytes, size, kSize, kPositionerSignature))
        return kErrInvalidFormat;
    record.signature = kPositionerSignature;
    record.version = kPositionerVersion;
    // The order of this list is the stored layout, two floats per entry, and must match the one in
    // Write.
    float* fields[] = {record.dPos, record.sPos, record.dSize, record.sSize, record.align};
    const uint8_t* p = bytes + kFirstWord;
    for (float* field : fields) {
        field[0] = GetBigFloat(p);
        field[1] = GetBigFloat(p + 4);
        p += 8;
    }
    record.flags = GetBig32(p);
    return 0;
}

void SPositionerRecord::Write(const SPositionerRecord& record, uint8_t (&bytes)[kSize])
{
    // Leaves bytes 8 to 23 zero, as nothing below writes them.
    std::memset(bytes, 0, kSize);
    PutBig32(bytes, kPositionerSignature);
    PutBig32(bytes + 4, kPositionerVersion);
    const float* fields[] = {record.dPos, record.sPos, record.dSize, record.sSize, record.align};
    uint8_t* p = bytes + kFirstWord;
    for (const float* field : fields) {
        PutBigFloat(p, field[0]);
        PutBigFloat(p + 4, field[1]);
        p += 8;
    }
    PutBig32(p, record.flags);
}

bool SPositionerRecord::Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error)
{
    // Other messages need no conversion and succeed with the bytes untouched.
    if (message < 5 || message > 7)
        return true;
    if (!IsElementRecord(bytes, size, kSize, kPositionerSignature)) {
        error = kErrInvalidFormat;
        return false;
    }
    // Swapping is its own inverse, so one call serves both directions: to big-endian before
    // writing and back to the machine's order after it. The signature lies before the swapped
    // words, so the check above works in either state.
    FlipRecordWords(bytes + kFirstWord, kWords);
    return true;
}

std::ostream& operator<<(std::ostream& out, const SPositionerRecord& r)
{
    // The switch back to decimal matters because std::hex would otherwise stay in force on the
    // caller's stream.
    return out << "posi{dPos " << r.dPos[0] << "," << r.dPos[1] << " sPos " << r.sPos[0] << "," << r.sPos[1]
               << " dSize " << r.dSize[0] << "," << r.dSize[1] << " sSize " << r.sSize[0] << "," << r.sSize[1]
               << " align " << r.align[0] << "," << r.align[1] << " flags 0x" << std::hex << r.flags << std::dec
               << "}";
}

CPositioner::CPositioner(const C2Vector& dPos, const C2iVector& sPos, const C2Vector& dSize, const C2iVector& sSize,
                         const C2Vector& align, bool fixXSize, bool fixYSize, bool fixXPos, bool fixYPos)
    : CPositioner(dPos, C2Vector_(sPos), dSize, C2Vector_(sSize), align, fixXSize, fixYSize, fixXPos, fixYPos)
{
}

CPositioner::CPositioner(const C2Vector& dPos, const C2Vector& sPos, const C2Vector& dSize, const C2Vector& sSize,
                         const C2Vector& align, bool fixXSize, bool fixYSize, bool fixXPos, bool fixYPos)
    : dPos_(dPos), sPos_(sPos), dSize_(dSize), sSize_(sSize), align_(align), fixXSize_(fixXSize),
      fixYSize_(fixYSize), fixXPos_(fixXPos), fixYPos_(fixYPos)
{
}

CRect CPositioner::Position(const CRect& container) const
{
    const float cx = container.left, cy = container.top;
    const float sx = container.right - container.left, sy = container.bottom - container.top;
    // Size comes first because alignment is a fraction of it. In a container from 0 to 200, dSize
    // 0.5 gives w = 100; with dPos 0.5 and align 0.5, x = 100 - 50 = 50, which centres the result.
    const float w = dSize_.x * sx + sSize_.x;
    const float h = dSize_.y * sy + sSize_.y;
    const float x = cx + dPos_.x * sx + sPos_.x - align_.x * w;
    const float y = cy + dPos_.y * sy + sPos_.y - align_.y * h;
    return CRect(y, x, y + h, x + w);
}

CiRect CPositioner::Position(const CiRect& container) const
{
    // Each edge is rounded on its own, so the width may differ from the rounded width: edges 10.5
    // and 20.4 become 11 and 20, although 9.9 lies between them.
    return CiRect_(Position(CRect_(container)));
}

CRect CPositioner::Position(const CRect& container, const CRect& proposed)
{
    const float sx = proposed.right - proposed.left, sy = proposed.bottom - proposed.top;
    // The anchor is the point of the proposed rectangle that alignment refers to. If the width is
    // fixed at 40, align is 1 and the proposal spans 0 to 100, the anchor is 100 and the result
    // spans 60 to 100, keeping the right edge.
    const float ax = proposed.left + sx * align_.x, ay = proposed.top + sy * align_.y;
    // A free component becomes a pure pixel value; its fraction is zeroed and no longer follows
    // the container in later calls.
    if (!fixXPos_)
        dPos_.x = 0, sPos_.x = ax;
    if (!fixYPos_)
        dPos_.y = 0, sPos_.y = ay;
    if (!fixXSize_)
        dSize_.x = 0, sSize_.x = sx;
    if (!fixYSize_)
        dSize_.y = 0, sSize_.y = sy;
    return Position(container);
}

CiRect CPositioner::Position(const CiRect& container, const CiRect& proposed)
{
    return CiRect_(Position(CRect_(container), CRect_(proposed)));
}

void CPositioner::SetupFromRecord(const SPositionerRecord& r)
{
    dPos_ = C2Vector(r.dPos[0], r.dPos[1]);
    sPos_ = C2Vector(r.sPos[0], r.sPos[1]);
    dSize_ = C2Vector(r.dSize[0], r.dSize[1]);
    sSize_ = C2Vector(r.sSize[0], r.sSize[1]);
    align_ = C2Vector(r.align[0], r.align[1]);
    fixXSize_ = (r.flags & SPositionerRecord::kFixXSize) != 0;
    fixYSize_ = (r.flags & SPositionerRecord::kFixYSize) != 0;
    fixXPos_ = (r.flags & SPositionerRecord::kFixXPos) != 0;
    fixYPos_ = (r.flags & SPositionerRecord::kFixYPos) != 0;
}

CRect CPositioner::CRect_(const CiRect& r)
{
    return CRect(float(r.top), float(r.left), float(r.bottom), float(r.right));
}

C2Vector CPositioner::C2Vector_(const C2iVector& v)
{
    return C2Vector(float(v.x), float(v.y));
}

namespace {

// Halves upward through a single-precision offset, as stored layouts were computed.
int32_t RoundHalfUp(float v)
{
    // The offset makes ordinary negative values positive, so truncation acts as rounding down:
    // -2.5 becomes 1048574, and then -2. Floats of this size are 0.125 apart, so values slightly
    // under a half can also go up: 2.45 becomes 1048579 and gives 3.
    const float shifted = v + 1048576.5f;
    // Only NaN differs from itself; it is caught before the conversion to an integer.
    if (!(shifted == shifted))
        return 0;
    return CMath::trunc32_(std::trunc(double(shifted)) - 1048576.0);
}

} // namespace

CiRect CPositioner::CiRect_(const CRect& r)
{
    return CiRect(RoundHalfUp(r.top), RoundHalfUp(r.left), RoundHalfUp(r.bottom), RoundHalfUp(r.right));
}

C2iVector CPositioner::C2iVector_(const C2Vector& v)
{
    return C2iVector(RoundHalfUp(v.x), RoundHalfUp(v.y));
}

int32_t CPositioner::SetupFromRes(CResourceEnv& env, int32_t identity, const char* name)
{
    std::vector<uint8_t> bytes;
    if (const int32_t error = ReadResRecord(env, "posi", identity, name, bytes))
        return error;
    // Parsed into a local record, so a failed read leaves the positioner with its former values.
    SPositionerRecord record;
    if (const int32_t error = SPositionerRecord::Read(bytes.data(), uint32_t(bytes.size()), record))
        return error;
    SetupFromRecord(record);
    return kNoErr;
}

namespace {

int32_t PositionerNewFromRes(CPositioner*& positioner, CResourceEnv& env, int32_t identity, const char* name)
{
    try {
        positioner = new CPositioner;
    } catch (const std::bad_alloc&) {
        positioner = nullptr;
        return kErrOutOfMemory;
    }
    // On failure the new object is deleted and the caller's pointer set to null, so there is
    // nothing for the caller to free.
    if (const int32_t error = positioner->SetupFromRes(env, identity, name)) {
        delete positioner;
        positioner = nullptr;
        return error;
    }
    return kNoErr;
}

} // namespace

int32_t CPositioner::CreateFromRes(CPositioner*& positioner, CResourceEnv& env, int32_t identity)
{
    return PositionerNewFromRes(positioner, env, identity, nullptr);
}

int32_t CPositioner::CreateFromRes(CPositioner*& positioner, CResourceEnv& env, const char* name)
{
    return PositionerNewFromRes(positioner, env, 0, name);
}
