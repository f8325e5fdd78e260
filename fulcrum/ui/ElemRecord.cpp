#include "fulcrum/ui/ElemRecord.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ResRecord.h"

#include <cstring>
#include <ostream>

namespace {

constexpr uint32_t kElemSignature = FourCC("elem");
constexpr uint32_t kElemVersion = FourCC("0100");

// Offsets of the fields.
enum : uint32_t {
    kName = 24,
    kClass = 56,
    kGroup = 88,
    kUserData = 120,
    kSetId = 136,
    kSetName = 140,
    kFile = 172,
    kLinkListId = 236,
    kLinkListName = 240,
    kLinkIndex = 272,
    kProcListId = 276,
    kProcListName = 280,
    kUnreadNumber = 312,
    kPositionerId = 348,
    kPositionerName = 352,
    kLocation = 384,
    kOptions = 400,
    kPositioning = 404,
    kScaling = 412,
    kOrigin = 420,
    kOriginMap = 428,
    kPhDeltaUpper = 436,
    kPhDeltaLower = 444,
    kRelativePriority = 452,
    kStates = 456,
    kWanted = 460,
    kLinkFlags = 464,
    kFlags = 468,
};

// The 32-bit numbers of the record, first offset and count of each run.
constexpr struct {
    uint32_t offset, count;
} kNumberRuns[] = {
    {kUserData, 5},                                          // user data words and the set's identity
    {kLinkListId, 1},   {kLinkIndex, 2},                     // link entry index and the procedure list's identity
    {kUnreadNumber, 1}, {kPositionerId, 1}, {kLocation, 18}, // location to relative priority
    {kWanted, 3},                                            // wanted mask, link flags, element flags
};

int32_t GetInt(const uint8_t* p)
{
    return int32_t(GetBig32(p));
}

// A text field read up to its terminator, at most size - 1 characters.
template <size_t N>
void ElemRecordGetText(const uint8_t* p, char (&text)[N])
{
    const size_t length = strnlen(reinterpret_cast<const char*>(p), N - 1);
    std::memcpy(text, p, length);
    text[length] = '\0';
}

template <size_t N>
void ElemRecordPutText(uint8_t* p, const char (&text)[N])
{
    std::memcpy(p, text, strnlen(text, N));
}

} // namespace

int32_t SElemRecord::Read(const uint8_t* bytes, uint32_t size, SElemRecord& r)
{
    if (!IsElementRecord(bytes, size, kSize, kElemSignature))
        return kErrInvalidFormat;
    r = SElemRecord();
    r.signature = kElemSignature;
    r.version = kElemVersion;
    ElemRecordGetText(bytes + kName, r.name);
    ElemRecordGetText(bytes + kClass, r.cls);
    ElemRecordGetText(bytes + kGroup, r.group);
    for (int i = 0; i < 4; ++i)
        r.userData[i] = GetInt(bytes + kUserData + 4 * i);
    r.setId = GetInt(bytes + kSetId);
    ElemRecordGetText(bytes + kSetName, r.setName);
    ElemRecordGetText(bytes + kFile, r.file);
    r.fileTooLong = strnlen(reinterpret_cast<const char*>(bytes + kFile), kFileSize) == kFileSize;
    r.linkListId = GetInt(bytes + kLinkListId);
    ElemRecordGetText(bytes + kLinkListName, r.linkListName);
    r.linkIndex = GetBig32(bytes + kLinkIndex);
    r.procListId = GetInt(bytes + kProcListId);
    ElemRecordGetText(bytes + kProcListName, r.procListName);
    r.positionerId = GetInt(bytes + kPositionerId);
    ElemRecordGetText(bytes + kPositionerName, r.positionerName);
    for (int i = 0; i < 4; ++i)
        r.location[i] = GetInt(bytes + kLocation + 4 * i);
    r.options = GetBig32(bytes + kOptions);
    for (int i = 0; i < 2; ++i) {
        r.positioning[i] = GetBigFloat(bytes + kPositioning + 4 * i);
        r.scaling[i] = GetBigFloat(bytes + kScaling + 4 * i);
        r.origin[i] = GetInt(bytes + kOrigin + 4 * i);
        r.originMap[i] = GetBigFloat(bytes + kOriginMap + 4 * i);
        r.phDeltaUpper[i] = GetInt(bytes + kPhDeltaUpper + 4 * i);
        r.phDeltaLower[i] = GetInt(bytes + kPhDeltaLower + 4 * i);
    }
    r.relativePriority = GetInt(bytes + kRelativePriority);
    std::memcpy(r.states, bytes + kStates, 4);
    r.wanted = GetBig32(bytes + kWanted);
    r.linkFlags = GetBig32(bytes + kLinkFlags);
    r.flags = GetBig32(bytes + kFlags);
    return kNoErr;
}

void SElemRecord::Write(const SElemRecord& r, uint8_t (&bytes)[kSize])
{
    std::memset(bytes, 0, kSize);
    PutBig32(bytes, kElemSignature);
    PutBig32(bytes + 4, kElemVersion);
    ElemRecordPutText(bytes + kName, r.name);
    ElemRecordPutText(bytes + kClass, r.cls);
    ElemRecordPutText(bytes + kGroup, r.group);
    for (int i = 0; i < 4; ++i)
        PutBig32(bytes + kUserData + 4 * i, uint32_t(r.userData[i]));
    PutBig32(bytes + kSetId, uint32_t(r.setId));
    ElemRecordPutText(bytes + kSetName, r.setName);
    ElemRecordPutText(bytes + kFile, r.file);
    PutBig32(bytes + kLinkListId, uint32_t(r.linkListId));
    ElemRecordPutText(bytes + kLinkListName, r.linkListName);
    PutBig32(bytes + kLinkIndex, r.linkIndex);
    PutBig32(bytes + kProcListId, uint32_t(r.procListId));
    ElemRecordPutText(bytes + kProcListName, r.procListName);
    PutBig32(bytes + kPositionerId, uint32_t(r.positionerId));
    ElemRecordPutText(bytes + kPositionerName, r.positionerName);
    for (int i = 0; i < 4; ++i)
        PutBig32(bytes + kLocation + 4 * i, uint32_t(r.location[i]));
    PutBig32(bytes + kOptions, r.options);
    for (int i = 0; i < 2; ++i) {
        PutBigFloat(bytes + kPositioning + 4 * i, r.positioning[i]);
        PutBigFloat(bytes + kScaling + 4 * i, r.scaling[i]);
        PutBig32(bytes + kOrigin + 4 * i, uint32_t(r.origin[i]));
        PutBigFloat(bytes + kOriginMap + 4 * i, r.originMap[i]);
        PutBig32(bytes + kPhDeltaUpper + 4 * i, uint32_t(r.phDeltaUpper[i]));
        PutBig32(bytes + kPhDeltaLower + 4 * i, uint32_t(r.phDeltaLower[i]));
    }
    PutBig32(bytes + kRelativePriority, uint32_t(r.relativePriority));
    std::memcpy(bytes + kStates, r.states, 4);
    PutBig32(bytes + kWanted, r.wanted);
    PutBig32(bytes + kLinkFlags, r.linkFlags);
    PutBig32(bytes + kFlags, r.flags);
}

bool SElemRecord::Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error)
{
    if (message < 5 || message > 7)
        return true;
    if (!IsElementRecord(bytes, size, kSize, kElemSignature)) {
        error = kErrInvalidFormat;
        return false;
    }
    for (const auto& run : kNumberRuns)
        FlipRecordWords(bytes + run.offset, run.count);
    return true;
}

std::ostream& operator<<(std::ostream& out, const SElemRecord& r)
{
    out << "elem{name \"" << r.name << "\" class \"" << r.cls << "\" group \"" << r.group << "\" set " << r.setId
        << " \"" << r.setName << "\" file \"" << r.file << (r.fileTooLong ? "...\"" : "\"") << " link " << r.linkListId
        << " \"" << r.linkListName << "\" #" << r.linkIndex << " procs " << r.procListId << " \"" << r.procListName
        << "\" posi " << r.positionerId << " \"" << r.positionerName << "\" location " << r.location[0] << ","
        << r.location[1] << "," << r.location[2] << "," << r.location[3] << std::hex << " options 0x" << r.options
        << " wanted 0x" << r.wanted << " link flags 0x" << r.linkFlags << " flags 0x" << r.flags << std::dec
        << " priority " << r.relativePriority << "}";
    return out;
}
