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

bool CResTypeTable::IDSearch(int32_t identity, uint32_t& index) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (GetEntry(i)->Identity() == identity) {
            index = i;
            return true;
        }
    }
    return false;
}

bool CResTypeTable::NameSearch(const char* name, uint32_t& index) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (std::strcmp(GetEntry(i)->Name(), name) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

bool CResTypeTable::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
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
