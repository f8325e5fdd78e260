#include "quarn/shell/PersisFile.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"

namespace {
constexpr const char* kPersisAtomType = "pers";
constexpr const char* kPersisAtomName = "remembered places";
const std::string kPersisNoEntry;
} // namespace

CPersisFile::CPersisFile()
{
    CAppl* appl = CAppl::appl_;
    if (!appl)
        return;
    CMemBlock* block = nullptr;
    if (appl->PersAtom(nullptr, kPersisAtomType, kPersisAtomName, block) != kNoErr || !block)
        return;
    std::unique_ptr<CMemBlock> own(block);
    // Each entry must end inside the atom; a damaged atom loads nothing.
    const char* at = block->Get();
    const char* const end = at + block->Size();
    std::string read[kEntries];
    try {
        for (uint32_t i = 0; i < kEntries; ++i) {
            const void* zero = at < end ? std::memchr(at, 0, size_t(end - at)) : nullptr;
            if (!zero)
                return;
            read[i].assign(at, static_cast<const char*>(zero));
            at = static_cast<const char*>(zero) + 1;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    for (uint32_t i = 0; i < kEntries; ++i)
        entries_[i].swap(read[i]);
    loaded_ = true;
}

const std::string& CPersisFile::Entry(uint32_t index) const
{
    return index < kEntries ? entries_[index] : kPersisNoEntry;
}

bool CPersisFile::SetEntry(uint32_t index, const char* path)
{
    if (index >= kEntries || !path || std::strlen(path) > kMaxPathBytes)
        return true;
    try {
        entries_[index] = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPersisFile::Save() const
{
    CAppl* appl = CAppl::appl_;
    if (!appl)
        return false;
    uint32_t size = 0;
    for (const std::string& entry : entries_)
        size += uint32_t(entry.size()) + 1;
    CMemBlock block(size, CMemPool::Data(), false);
    if (!block.IsValid())
        return false;
    char* at = block.Get();
    for (const std::string& entry : entries_) {
        std::memcpy(at, entry.c_str(), entry.size() + 1);
        at += entry.size() + 1;
    }
    return appl->PersAdd(nullptr, kPersisAtomType, kPersisAtomName, block) == kNoErr;
}
