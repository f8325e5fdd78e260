#include "fulcrum/core/ResEntry.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/QuarnDataFile.h"

#include <cstring>
#include <ostream>

namespace {

// Copies at most size - 1 characters and terminates.
void ResEntryCopyText(char* out, uint32_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text)
        std::strncpy(out, text, size - 1);
}

// Runs over the records in use of a table whose contents are in memory.
template <class T, class Visit>
void ForUsed(CSpoolDynTable<T>* table, Visit&& visit)
{
    if (!table || !table->Get())
        return;
    for (uint32_t i = 0; i < table->Used(); ++i)
        visit(*table->GetEntry(i));
}

// The messages around a read and a write swap the records; every other message is the
// dynamic table's. Records that were read are terminated.
template <class Table, class T>
bool TableStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    auto* table = static_cast<CSpoolDynTable<T>*>(block);
    switch (msg) {
    case CSpoolMem::kSmReadEpilogue:
        ForUsed(table, [](T& e) {
            e.Flip_();
            e.Terminate_();
        });
        return true;
    case CSpoolMem::kSmWritePrologue:
    case CSpoolMem::kSmWriteEpilogue:
        ForUsed(table, [](T& e) { e.Flip_(); });
        return true;
    case CSpoolMem::kSmRestorePersistent:
        return CSpoolDynTable<T>::StorageP(block, msg, param) && DataCoversUsed_(table);
    default:
        return CSpoolDynTable<T>::StorageP(block, msg, param);
    }
}

int32_t Compare(const char* a, const char* b, size_t n)
{
    const int r = std::strncmp(a, b, n);
    return (r > 0) - (r < 0);
}

} // namespace

// --- CTypeEntry ----------------------------------------------------------------------------

CTypeEntry::CTypeEntry() : CTypeEntry("", CSmRef()) {}

CTypeEntry::CTypeEntry(const char* type, const CSmRef& slots)
    : dataR_(slots.DataR()), persR_(slots.PersR()), reserved_{0, 0}
{
    ResEntryCopyText(type_, kTypeSize, type);
}

void CTypeEntry::SetType(const char* type)
{
    ResEntryCopyText(type_, kTypeSize, type);
}

void CTypeEntry::Flip_()
{
    dataR_ = ByteFlip_(dataR_);
    persR_ = ByteFlip_(persR_);
}

std::ostream& operator<<(std::ostream& out, const CTypeEntry& entry)
{
    return out << "{type \"" << entry.Type() << "\", slots " << entry.Reference() << "}";
}

// --- CResEntry -----------------------------------------------------------------------------

CResEntry::CResEntry() : CResEntry(0, "", CSmRef()) {}

CResEntry::CResEntry(int32_t identity, const char* name, const CSmRef& slots)
    : CResEntry(identity, name, slots.DataR(), slots.PersR())
{
}

CResEntry::CResEntry(int32_t identity, const char* name, uint32_t dataR, uint32_t persR)
    : identity_(identity), dataR_(dataR), persR_(persR), user_{0, 0, 0, 0}
{
    ResEntryCopyText(name_, kNameSize, name);
}

void CResEntry::SetName(const char* name)
{
    ResEntryCopyText(name_, kNameSize, name);
}

void CResEntry::Flip_()
{
    identity_ = ByteFlip_(identity_);
    dataR_ = ByteFlip_(dataR_);
    persR_ = ByteFlip_(persR_);
    for (int32_t& u : user_)
        u = ByteFlip_(u);
}

std::ostream& operator<<(std::ostream& out, const CResEntry& entry)
{
    return out << "{identity " << entry.Identity() << ", name \"" << entry.Name() << "\", slots "
               << entry.Reference() << ", user " << entry.User0() << " " << entry.User1() << " " << entry.User2()
               << " " << entry.User3() << "}";
}

// --- CKnownEntry ---------------------------------------------------------------------------

CKnownEntry::CKnownEntry(const char* type, CResTypeTable* table, CLinkIdTable* linkIds)
    : table_(table), linkIds_(linkIds)
{
    ResEntryCopyText(type_, CTypeEntry::kTypeSize, type);
}

void CKnownEntry::SetType(const char* type)
{
    ResEntryCopyText(type_, CTypeEntry::kTypeSize, type);
}

// --- CMasterTable --------------------------------------------------------------------------

CMasterTable::CMasterTable(const CMasterTable&)
    : CSpoolDynTable<CTypeEntry>(CSdtCreation<CTypeEntry>(nullptr, CDynParms()))
{
    Fatality_(__FILE__, __LINE__, "Copy of a master table.");
}

CMasterTable& CMasterTable::operator=(const CMasterTable&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a master table.");
}

CMasterTable::~CMasterTable() = default;

bool CMasterTable::TypeSearch(const char* type, uint32_t& index) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (std::strcmp(GetEntry(i)->Type(), type) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

bool CMasterTable::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    return TableStorage<CMasterTable, CTypeEntry>(block, msg, param);
}

// --- CResTypeTable -------------------------------------------------------------------------

CResTypeTable::CResTypeTable(const CResTypeTable&)
    : CSpoolDynTable<CResEntry>(CSdtCreation<CResEntry>(nullptr, CDynParms()))
{
    Fatality_(__FILE__, __LINE__, "Copy of a resource type table.");
}

CResTypeTable& CResTypeTable::operator=(const CResTypeTable&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a resource type table.");
}

CResTypeTable::~CResTypeTable() = default;

template <class Match>
bool CResTypeTable::Scan_(Match&& match, uint32_t& index) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (match(*GetEntry(i))) {
            index = i;
            return true;
        }
    }
    return false;
}

namespace {

uint32_t ResIndexIdentityHash(int32_t identity)
{
    const uint32_t h = uint32_t(identity) * 0x9E3779B1u;
    return h ^ (h >> 15);
}

uint32_t ResIndexNameHash(const char* name)
{
    uint32_t h = 2166136261u;
    for (; *name; ++name)
        h = (h ^ uint8_t(*name)) * 16777619u;
    return h;
}

} // namespace

template <class Match>
void CResTypeTable::Enter_(std::vector<SIndexSlot_>& index, uint32_t hash, uint32_t record, Match&& match) const
{
    const uint32_t mask = uint32_t(index.size() - 1);
    uint32_t at = hash & mask;
    for (; index[at].record != kNoRecord_; at = (at + 1) & mask) {
        if (index[at].hash == hash && match(*GetEntry(index[at].record)))
            return;   // the first record of each key stays
    }
    index[at] = SIndexSlot_{hash, record};
}

void CResTypeTable::AddToIndex_(uint32_t from) const
{
    // At most half full, so that every probe ends at an empty slot.
    if (ids_.size() < 16 || uint64_t(Used()) * 2 > ids_.size()) {
        size_t size = 16;
        while (size < uint64_t(Used()) * 2)
            size *= 2;
        ids_.assign(size, SIndexSlot_{0, kNoRecord_});
        names_.assign(size, SIndexSlot_{0, kNoRecord_});
        from = 0;
    }
    for (uint32_t i = from; i < Used(); ++i) {
        const CResEntry& entry = *GetEntry(i);
        Enter_(ids_, ResIndexIdentityHash(entry.Identity()), i,
               [&](const CResEntry& other) { return other.Identity() == entry.Identity(); });
        Enter_(names_, ResIndexNameHash(entry.Name()), i,
               [&](const CResEntry& other) { return std::strcmp(other.Name(), entry.Name()) == 0; });
    }
    indexedUsed_ = Used();
}

bool CResTypeTable::Indexed_() const
{
    if (indexed_ && indexedUsed_ == Used())
        return true;
    if (Used() != 0 && !IsValid())
        return false;
    ids_.clear();
    names_.clear();
    AddToIndex_(0);
    indexed_ = true;
    return true;
}

template <class Match, class KeyHash>
bool CResTypeTable::Find_(const std::vector<SIndexSlot_>& index, uint32_t hash, Match&& match, KeyHash&& hashOf,
                          uint32_t& found) const
{
    if (!Indexed_())
        return Scan_(match, found);
    const uint32_t mask = uint32_t(index.size() - 1);
    for (uint32_t at = hash & mask; index[at].record != kNoRecord_; at = (at + 1) & mask) {
        const SIndexSlot_ slot = index[at];
        if (slot.hash != hash)
            continue;
        if (slot.record < Used() && match(*GetEntry(slot.record))) {
            found = slot.record;
            return true;
        }
        // Another key of the same hash, or a record changed behind the index.
        if (slot.record >= Used() || hashOf(*GetEntry(slot.record)) != hash) {
            IndexChanged();
            return Scan_(match, found);
        }
    }
    return false;
}

bool CResTypeTable::IDSearch(int32_t identity, uint32_t& index) const
{
    return Find_(
        ids_, ResIndexIdentityHash(identity), [identity](const CResEntry& entry) { return entry.Identity() == identity; },
        [](const CResEntry& entry) { return ResIndexIdentityHash(entry.Identity()); }, index);
}

bool CResTypeTable::NameSearch(const char* name, uint32_t& index) const
{
    return Find_(
        names_, ResIndexNameHash(name), [name](const CResEntry& entry) { return std::strcmp(entry.Name(), name) == 0; },
        [](const CResEntry& entry) { return ResIndexNameHash(entry.Name()); }, index);
}

bool CResTypeTable::Grow(const CResEntry* entry, uint32_t n)
{
    const uint32_t from = Used();
    const bool grown = CSpoolDynTable<CResEntry>::Grow(entry, n);
    // Records added at the end leave every earlier first match as it was.
    if (indexed_ && indexedUsed_ == from)
        AddToIndex_(from);
    return grown;
}

bool CResTypeTable::Insert(uint32_t i, const CResEntry* entry, uint32_t n)
{
    IndexChanged();
    return CSpoolDynTable<CResEntry>::Insert(i, entry, n);
}

bool CResTypeTable::Remove(uint32_t i, uint32_t n)
{
    IndexChanged();
    return CSpoolDynTable<CResEntry>::Remove(i, n);
}

bool CResTypeTable::RemoveAll()
{
    IndexChanged();
    return CSpoolDynTable<CResEntry>::RemoveAll();
}

void CResTypeTable::SetEntry(uint32_t i, const CResEntry* entry, uint32_t n)
{
    IndexChanged();
    CSpoolDynTable<CResEntry>::SetEntry(i, entry, n);
}

bool CResTypeTable::SwapEntries(uint32_t i, uint32_t j)
{
    IndexChanged();
    return CSpoolDynTable<CResEntry>::SwapEntries(i, j);
}

bool CResTypeTable::Sort(CompareProc compare)
{
    IndexChanged();
    return CSpoolDynTable<CResEntry>::Sort(compare);
}

bool CResTypeTable::Swap(CResTypeTable& other)
{
    IndexChanged();
    other.IndexChanged();
    return CSpoolDynTable<CResEntry>::Swap(other);
}

bool CResTypeTable::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    // Records read from the file or a restored description may differ from the indexed ones.
    if (msg == kSmReadEpilogue || msg == kSmRestorePersistent)
        static_cast<CResTypeTable*>(block)->IndexChanged();
    return TableStorage<CResTypeTable, CResEntry>(block, msg, param);
}

// --- Sort procedures -----------------------------------------------------------------------

int32_t MtTypeSortP(const CTypeEntry* a, const CTypeEntry* b)
{
    return Compare(a->Type(), b->Type(), CTypeEntry::kTypeSize - 1);
}

int32_t KTtTypeSortP(const CKnownEntry* a, const CKnownEntry* b)
{
    return Compare(a->Type(), b->Type(), CTypeEntry::kTypeSize - 1);
}

int32_t TTtIdSortP(const CResEntry* a, const CResEntry* b)
{
    // The difference of two identities may not fit.
    return (a->Identity() > b->Identity()) - (a->Identity() < b->Identity());
}

int32_t TTtNameSortP(const CResEntry* a, const CResEntry* b)
{
    return Compare(a->Name(), b->Name(), CResEntry::kNameSize - 1);
}
