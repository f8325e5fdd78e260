#pragma once
// The records and tables of a resource environment.
//
// In the environment's composite file (all numbers big-endian, records stored as they lie in
// memory apart from the byte order):
//   CTypeEntry  32 bytes, one per type in the master table:
//     0  type (16)            NUL-terminated, at most 15 characters
//     16 data slot (4)        of the type's table
//     20 persistent slot (4)  of the type's table
//     24 reserved (8)         0
//   CResEntry   60 bytes, one per resource in its type's table:
//     0  identity (4, signed)
//     4  data slot (4)
//     8  persistent slot (4)
//     12 name (32)            NUL-terminated, at most 31 characters; empty for no name
//     44 user words 0..3 (4 each, signed)  free for the owner of the resource type
//
// In memory only (in the application's scratch environment): CKnownEntry, one per type whose
// table is loaded, and CSharedEntry, one per object shared between users.
//
// The tables' storage procedures swap the records they hold between host order and the file's
// order around every read and write, and terminate the texts they read, so that a damaged
// record never gives an unterminated type or name.

#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/SpoolTable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// For storage procedures, once a table's description is restored from its file: the data slot
// must hold every record in use, or the records past its end would be read from nothing
// (8, damaged data).
template <class T>
bool DataCoversUsed_(CSpoolDynTable<T>* table)
{
    CQuarnDataFile* file = table->file();
    if (file && uint64_t(file->EntrySize(table->SpoolFRef().DataR())) < uint64_t(table->Used()) * sizeof(T)) {
        table->setError(kErrDamagedData);
        return false;
    }
    return true;
}

class CTypeEntry {
public:
    static constexpr uint32_t kTypeSize = 16;

    CTypeEntry();
    CTypeEntry(const char* type, const CSmRef& slots);

    const char* Type() const { return type_; }
    CSmRef Reference() const { return CSmRef(dataR_, persR_); }
    // Cut to 15 characters.
    void SetType(const char* type);
    void SetReference(const CSmRef& slots)
    {
        dataR_ = slots.DataR();
        persR_ = slots.PersR();
    }
    // Swaps the two slot words.
    void Flip_();
    void Terminate_() { type_[kTypeSize - 1] = 0; }

private:
    char type_[kTypeSize];
    uint32_t dataR_;
    uint32_t persR_;
    uint32_t reserved_[2];
};
static_assert(sizeof(CTypeEntry) == 32, "a master record is stored as it lies");

class CResEntry {
public:
    static constexpr uint32_t kNameSize = 32;

    CResEntry();
    CResEntry(int32_t identity, const char* name, const CSmRef& slots);
    CResEntry(int32_t identity, const char* name, uint32_t dataR, uint32_t persR);

    int32_t Identity() const { return identity_; }
    CSmRef Reference() const { return CSmRef(dataR_, persR_); }
    const char* Name() const { return name_; }
    int32_t User0() const { return user_[0]; }
    int32_t User1() const { return user_[1]; }
    int32_t User2() const { return user_[2]; }
    int32_t User3() const { return user_[3]; }
    // which is 0 to 3.
    int32_t User(uint32_t which) const { return user_[which & 3]; }

    void SetIdentity(int32_t identity) { identity_ = identity; }
    void SetReference(const CSmRef& slots)
    {
        dataR_ = slots.DataR();
        persR_ = slots.PersR();
    }
    // Copies the text as it stands, cut to 31 characters.
    void SetName(const char* name);
    void SetUser0(int32_t v) { user_[0] = v; }
    void SetUser1(int32_t v) { user_[1] = v; }
    void SetUser2(int32_t v) { user_[2] = v; }
    void SetUser3(int32_t v) { user_[3] = v; }
    void SetUser(uint32_t which, int32_t v) { user_[which & 3] = v; }

    // Swaps the identity, both slots and the user words; the name stays.
    void Flip_();
    void Terminate_() { name_[kNameSize - 1] = 0; }

private:
    int32_t identity_;
    uint32_t dataR_;
    uint32_t persR_;
    char name_[kNameSize];
    int32_t user_[4];
};
static_assert(sizeof(CResEntry) == 60, "a type record is stored as it lies");

std::ostream& operator<<(std::ostream& out, const CTypeEntry& entry);
std::ostream& operator<<(std::ostream& out, const CResEntry& entry);

class CResTypeTable;
// The identities of a type's resources that are subscribed by a block.
using CLinkIdTable = CSpoolDynTable<int32_t>;

class CKnownEntry {
public:
    CKnownEntry() : CKnownEntry("", nullptr, nullptr) {}
    CKnownEntry(const char* type, CResTypeTable* table, CLinkIdTable* linkIds);

    const char* Type() const { return type_; }
    CResTypeTable* TypeTable() const { return table_; }
    CLinkIdTable* LinkIdTable() const { return linkIds_; }
    void SetType(const char* type);
    void SetTypeTable(CResTypeTable* table) { table_ = table; }
    void SetLinkIdTable(CLinkIdTable* linkIds) { linkIds_ = linkIds; }

private:
    char type_[CTypeEntry::kTypeSize];
    CResTypeTable* table_;
    CLinkIdTable* linkIds_;
};

class CSharedEntry {
public:
    CSharedEntry(CSubscriber* subscriber = nullptr, uint32_t users = 0) : subscriber_(subscriber), users_(users) {}

    CSubscriber* Subscriber() const { return subscriber_; }
    uint32_t Users() const { return users_; }
    void SetSubscriber(CSubscriber* subscriber) { subscriber_ = subscriber; }
    void SetUsers(uint32_t users) { users_ = users; }
    void AddUser() { ++users_; }
    void RemoveUser() { --users_; }

private:
    CSubscriber* subscriber_;
    uint32_t users_;
};

using CKnownTable = CSpoolDynTable<CKnownEntry>;
using CSharedTable = CSpoolDynTable<CSharedEntry>;

// The master table: one record per type. The caller holds it around the search.
class CMasterTable : public CSpoolDynTable<CTypeEntry> {
public:
    explicit CMasterTable(const CSdtCreation<CTypeEntry>& creation) : CSpoolDynTable<CTypeEntry>(creation) {}
    CMasterTable(const CMasterTable&);
    CMasterTable& operator=(const CMasterTable&);
    ~CMasterTable() override;

    void Subscribed(bool on) { SetSubscribed_(on); }
    // The first record whose type is exactly type.
    bool TypeSearch(const char* type, uint32_t& index) const;

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);
};

// A type's table: one record per resource. The caller holds it around the searches.
//
// Beside the records the table keeps, in memory only, an index of the first record of each
// identity and of each name, so that a look-up does not scan: open-addressed tables of a key's
// hash and its record, whose keys are read from the records themselves. The table's own changes (growing,
// removing, setting, sorting, reading from the file) keep or drop it; a caller that changes
// a record's identity or name through its address calls IndexChanged. A change of the count
// that bypasses the table is noticed too, and a hit is always checked against its record.
class CResTypeTable : public CSpoolDynTable<CResEntry> {
public:
    explicit CResTypeTable(const CSdtCreation<CResEntry>& creation) : CSpoolDynTable<CResEntry>(creation) {}
    CResTypeTable(const CResTypeTable&);
    CResTypeTable& operator=(const CResTypeTable&);
    ~CResTypeTable() override;

    void Subscribed(bool on) { SetSubscribed_(on); }
    // The first record of the identity.
    bool IDSearch(int32_t identity, uint32_t& index) const;
    // The first record whose name is exactly name.
    bool NameSearch(const char* name, uint32_t& index) const;
    // The index is built again at the next look-up.
    void IndexChanged() const { indexed_ = false; }

    // The table's changes, keeping the index right.
    bool Grow(const CResEntry* entry, uint32_t n);
    bool Grow(const CResEntry& entry, uint32_t n) { return Grow(&entry, n); }
    bool Insert(uint32_t i, const CResEntry* entry, uint32_t n);
    bool Insert(uint32_t i, const CResEntry& entry, uint32_t n) { return Insert(i, &entry, n); }
    bool Remove(uint32_t i, uint32_t n);
    bool RemoveAll();
    void SetEntry(uint32_t i, const CResEntry* entry, uint32_t n);
    void SetEntry(uint32_t i, const CResEntry& entry, uint32_t n) { SetEntry(i, &entry, n); }
    bool SwapEntries(uint32_t i, uint32_t j);
    bool Sort(CompareProc compare);
    bool Swap(CResTypeTable& other);

    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);

private:
    // Builds the index when it is stale; false when the records cannot be read.
    bool Indexed_() const;
    void AddToIndex_(uint32_t from) const;
    // The first record at or after from that answers match, by scanning.
    template <class Match>
    bool Scan_(Match&& match, uint32_t& index) const;
    struct SIndexSlot_ {
        uint32_t hash;
        uint32_t record;   // kNoRecord_ for an empty slot
    };
    static constexpr uint32_t kNoRecord_ = 0xFFFFFFFFu;
    // Enters record under hash unless an earlier record answers match.
    template <class Match>
    void Enter_(std::vector<SIndexSlot_>& index, uint32_t hash, uint32_t record, Match&& match) const;
    // The index's record for hash that answers match; a scan when there is no index, or when
    // a record under that hash no longer has it (hashOf: it changed behind the index).
    template <class Match, class KeyHash>
    bool Find_(const std::vector<SIndexSlot_>& index, uint32_t hash, Match&& match, KeyHash&& hashOf,
               uint32_t& found) const;

    mutable std::vector<SIndexSlot_> ids_;
    mutable std::vector<SIndexSlot_> names_;
    mutable bool indexed_ = false;
    mutable uint32_t indexedUsed_ = 0;
};

// Comparisons for callers that sort these tables.
int32_t MtTypeSortP(const CTypeEntry* a, const CTypeEntry* b);
int32_t KTtTypeSortP(const CKnownEntry* a, const CKnownEntry* b);
int32_t TTtIdSortP(const CResEntry* a, const CResEntry* b);
int32_t TTtNameSortP(const CResEntry* a, const CResEntry* b);
