#include "fulcrum/imaging/IxImRecord.h"

#include <cstring>
#include <ostream>

namespace {

uint32_t IxImRecordGet32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void IxImRecordPut32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

} // namespace

bool SIxImRecord::Read(const uint8_t* bytes, uint64_t available, SIxImRecord& record)
{
    if (!bytes || available < kSize)
        return false;
    record.identity = int32_t(IxImRecordGet32(bytes));
    std::memcpy(record.name, bytes + 4, kNameSize);
    record.name[kNameSize] = 0;
    record.flags = IxImRecordGet32(bytes + 36);
    return true;
}

void SIxImRecord::Write(uint8_t* bytes) const
{
    IxImRecordPut32(bytes, uint32_t(identity));
    std::memset(bytes + 4, 0, kNameSize);
    std::memcpy(bytes + 4, name, strnlen(name, kNameSize));
    IxImRecordPut32(bytes + 36, flags);
}

bool operator==(const SIxImRecord& a, const SIxImRecord& b)
{
    return a.identity == b.identity && a.flags == b.flags && std::strcmp(a.name, b.name) == 0;
}

std::ostream& operator<<(std::ostream& out, const SIxImRecord& record)
{
    return out << "SIxImRecord{identity " << record.identity << ", name \"" << record.name << "\", flags "
               << record.flags << "}";
}
