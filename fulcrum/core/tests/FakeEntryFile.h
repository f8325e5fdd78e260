#pragma once
// An entry file held in memory for the spooled-memory tests: it can answer version 5 or 6,
// refuse writes or reads on demand and count what it was asked. It stands on an open empty
// disk file, since a file object is open only with a handle.

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/QuarnDataFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

class CFakeEntryFile : public CQuarnDataFile {
public:
    CFakeEntryFile(const std::string& path, char version, bool readOnly = false)
        : CQuarnDataFile(CFileSp(path.c_str()), version)
    {
        (void)CFile::Create();
        (void)CFile::Open(readOnly ? kPermRead : kPermReadWrite);
    }

    int32_t failWrites = 0;
    int32_t failReads = 0;
    int reads = 0;
    int writes = 0;
    std::map<uint32_t, std::string> slots;

    int32_t UseEntry(uint32_t slot) override
    {
        if (slots.count(slot))
            return kErrDamagedComposite;
        slots[slot];
        return kNoErr;
    }
    int32_t UseFreeEntry(uint32_t& slot) override
    {
        slot = 0;
        while (slots.count(slot))
            ++slot;
        return UseEntry(slot);
    }
    int32_t FreeEntry(uint32_t slot) override { return slots.erase(slot) ? kNoErr : kErrDamagedComposite; }
    int32_t AllocateEntry(uint32_t slot, uint32_t size) override
    {
        auto it = slots.find(slot);
        if (it == slots.end())
            return kErrDamagedComposite;
        if (it->second.size() != size)
            it->second.assign(size, '\0');
        return kNoErr;
    }
    int32_t ReadEntry(uint32_t slot, CMemBlock& block) override
    {
        ++reads;
        auto it = slots.find(slot);
        if (failReads)
            return failReads;
        if (it == slots.end() || block.Size() < it->second.size())
            return kErrBufferSize;
        std::memcpy(block.Get(), it->second.data(), it->second.size());
        return kNoErr;
    }
    int32_t ReadEntryPartial(uint32_t slot, CMemBlock& block, uint32_t offset, uint32_t count) override
    {
        ++reads;
        auto it = slots.find(slot);
        if (failReads)
            return failReads;
        if (it == slots.end() || block.Size() < count || uint64_t(offset) + count > it->second.size())
            return kErrGeneric;
        std::memcpy(block.Get(), it->second.data() + offset, count);
        return kNoErr;
    }
    int32_t WriteEntry(uint32_t slot, const CMemBlock& block) override
    {
        ++writes;
        auto it = slots.find(slot);
        if (failWrites)
            return failWrites;
        if (it == slots.end() || block.Size() < it->second.size())
            return kErrBufferSize;
        std::memcpy(it->second.data(), block.Get(), it->second.size());
        return kNoErr;
    }
    uint8_t EntryIsUsed(uint32_t slot) override { return slots.count(slot) ? 1 : 0; }
    uint32_t EntrySize(uint32_t slot) override
    {
        auto it = slots.find(slot);
        return it == slots.end() ? 0 : uint32_t(it->second.size());
    }
};
