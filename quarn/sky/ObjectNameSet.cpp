/*
 * Stores a set of object names as one resource block and reads it back. The block has a header of
 * four 32-bit fields, namely version, byte-order mark, name count and total size, followed by the
 * names, each ended by a zero byte. Both directions pass the block through the context, which the
 * writer fills before storing and the reader loads before checking.
 */
#include "quarn/sky/ObjectNameSet.h"

#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

void CObjectNameSet::CopyFrom(const CObjectNameSet& source)
{
    if (&source == this)
        return;
    names_ = source.names_;
}

int32_t WriteObjectNameSet(const CObjectNameSet& set, STimelineResWriter& context)
{
    uint64_t size = CObjectNameSet::kHeaderSize;
    for (const std::string& name : set.Names())
        size += name.size() + 1;
    // The total is stored in a signed 32-bit field, so a larger block could not be described.
    if (size > INT32_MAX)
        return kErrOutOfMemory;
    try {
        // The zero fill also supplies the terminators, as only the characters are copied: "sun"
        // and "moon" take 4 + 5 bytes.
        context.block.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint8_t* data = context.block.data();
    const uint32_t n = uint32_t(size);
    PutRecordField<int32_t>(data, n, 0, 1);
    PutRecordField<int32_t>(data, n, 4, 1);
    PutRecordField<int32_t>(data, n, 8, int32_t(set.Count()));
    PutRecordField<int32_t>(data, n, 12, int32_t(size));
    size_t at = CObjectNameSet::kHeaderSize;
    for (const std::string& name : set.Names()) {
        std::memcpy(data + at, name.data(), name.size());
        at += name.size() + 1;
    }
    return StoreResourceEntry(context);
}

int32_t ReadObjectNameSet(STimelineResWriter& context, CObjectNameSet& set)
{
    if (int32_t err = LoadResourceEntry(context))
        return err;
    const std::vector<uint8_t>& block = context.block;
    const uint32_t size = uint32_t(block.size());
    if (block.size() < CObjectNameSet::kHeaderSize)
        return kErrInvalidFormat;
    const uint8_t* data = block.data();
    int32_t order = 0, version = 0, count = 0, total = 0;
    GetRecordField(data, size, 4, false, order);
    // The mark is written as 1 and read here without swapping; any other value makes the remaining
    // fields be read as foreign order.
    const bool foreign = order != 1;
    GetRecordField(data, size, 0, foreign, version);
    GetRecordField(data, size, 8, foreign, count);
    GetRecordField(data, size, 12, foreign, total);
    if (version != 1 || total < 0 || uint32_t(total) != size || count < 0)
        return kErrInvalidFormat;

    // Every name must end inside the block before the set takes any of them.
    std::vector<std::string> names;
    uint32_t at = CObjectNameSet::kHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // Testing at against size first keeps size - at from wrapping. An overstated count fails
        // here, since each name uses up at least its zero byte.
        const void* end = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
        if (!end)
            return kErrInvalidFormat;
        const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - (data + at));
        try {
            names.emplace_back(reinterpret_cast<const char*>(data + at), length);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        at += length + 1;
    }
    // Names already in the set are not cleared first; the loaded ones are added to them.
    for (const std::string& name : names)
        set.Insert(name);
    return kNoErr;
}

std::ostream& operator<<(std::ostream& os, const CObjectNameSet& set)
{
    os << "names {";
    const char* sep = "";
    for (const std::string& name : set.Names()) {
        os << sep << '"' << name << '"';
        sep = ", ";
    }
    return os << "}";
}
