#pragma once
// Spool tables: a spooled one-dimensional array of fixed-size units (CSpoolTable, typed as
// CSpoolTableT<T>) and the growable form CSpoolDynTable<T>, which offers the operations of
// CDynTable<T> on spooled storage and keeps a persistent description so that it survives in
// its file. The table operations work on the contents in memory: the caller holds the table
// around them. CStScanner walks a table under its own hold.
//
// Persistent description of a CSpoolDynTable<T>, 32 bytes, big-endian:
//   0  bytes per unit (4)      must be sizeof(T) when read back
//   4  allocated entries (4)   the table's total units
//   8  expansion step (4)
//   12 used entries (4)        not above allocated
//   16 zero (16)

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/SmScanner.h"
#include "fulcrum/core/Subscriber.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class CiRange;

// The byte count of units x bytesPerUnit; 0xFFFFFFFF (which no pool gives) when it overflows.
inline uint32_t SpoolBytes_(uint64_t units, uint64_t bytesPerUnit)
{
    const uint64_t bytes = units * bytesPerUnit;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

class CStCreation : public CSuCreation {
public:
    CStCreation(CSpoolSys* system, uint32_t bytesPerUnit, uint32_t totalUnits)
        : CSuCreation(system, 0), bytesPerUnit_(bytesPerUnit), totalUnits_(totalUnits)
    {
        UpdateSize();
    }

    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    void SetBytesPerUnit(uint32_t n)
    {
        bytesPerUnit_ = n;
        UpdateSize();
    }
    uint32_t TotalUnits() const { return totalUnits_; }
    void SetTotalUnits(uint32_t n)
    {
        totalUnits_ = n;
        UpdateSize();
    }

protected:
    void UpdateSize() { SetSize(SpoolBytes_(totalUnits_, bytesPerUnit_)); }

private:
    uint32_t bytesPerUnit_;
    uint32_t totalUnits_;
};

template <class T>
class CStCreationT : public CStCreation {
public:
    CStCreationT(CSpoolSys* system, uint32_t totalUnits) : CStCreation(system, sizeof(T), totalUnits) {}
};

template <class T>
class CSdtCreation : public CStCreationT<T> {
public:
    CSdtCreation(CSpoolSys* system, const CDynParms& parms)
        : CStCreationT<T>(system, parms.Prealloc()), parms_(parms)
    {
    }

    const CDynParms& DynParms() const { return parms_; }
    void SetDynParms(const CDynParms& parms)
    {
        parms_ = parms;
        this->SetTotalUnits(parms.Prealloc());
    }

private:
    CDynParms parms_;
};

template <class T>
class CSpoolDynTable;

template <class T>
class CSdtParms : public CSuParms {
public:
    CSdtParms(bool restore = false, const CResRef& ref = CResRef(), const CSmRef& slots = CSmRef(),
              CSpoolMem::StorageProcT storage = nullptr, CCFProc member = nullptr,
              int32_t priority = kDefaultPriority)
        : CSuParms(restore, ref, slots, storage ? storage : &CSpoolDynTable<T>::StorageP, member, priority)
    {
    }
};

class CSpoolTable : public CSubscriber {
public:
    explicit CSpoolTable(const CStCreation& creation);
    CSpoolTable(const CStCreation& creation, CSuParms& parms);
    CSpoolTable(const CSpoolTable&);
    CSpoolTable& operator=(const CSpoolTable&);
    ~CSpoolTable() override;

    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    uint32_t TotalUnits() const { return totalUnits_; }

    // Resizes the block to bytesPerUnit x totalUnits bytes; both are kept on success. Memory
    // for roomUnits units may be taken at once (see CSpoolMem::Resize).
    bool Resize(uint32_t bytesPerUnit, uint32_t totalUnits, bool keep, bool sizeOnly, uint32_t roomUnits = 0);
    // A table's size follows its units.
    bool Resize(uint32_t, bool, bool);
    bool Swap(CSpoolTable& other);

protected:
    void SetGeometry_(uint32_t bytesPerUnit, uint32_t totalUnits)
    {
        bytesPerUnit_ = bytesPerUnit;
        totalUnits_ = totalUnits;
    }

private:
    uint32_t bytesPerUnit_;
    uint32_t totalUnits_;
};

template <class T>
class CSpoolTableT : public CSpoolTable {
public:
    explicit CSpoolTableT(const CStCreationT<T>& creation) : CSpoolTable(creation) {}
    CSpoolTableT(const CStCreationT<T>& creation, CSuParms& parms) : CSpoolTable(creation, parms) {}

    // The contents; valid while held.
    T* Get() const { return reinterpret_cast<T*>(CSpoolMem::Get()); }
    T& operator[](uint32_t i) const { return Get()[i]; }

    using CSpoolTable::Resize;
    bool Resize(uint32_t totalUnits, bool keep, bool sizeOnly)
    {
        return CSpoolTable::Resize(uint32_t(sizeof(T)), totalUnits, keep, sizeOnly);
    }
    bool Resize(uint32_t totalUnits, bool keep, bool sizeOnly, uint32_t roomUnits)
    {
        return CSpoolTable::Resize(uint32_t(sizeof(T)), totalUnits, keep, sizeOnly, roomUnits);
    }
};

template <class T>
class CSpoolDynTable : public CSpoolTableT<T> {
public:
    using CompareProc = int32_t (*)(const T*, const T*);
    using Run = CTableRun_<T>;
    static constexpr uint32_t kPersistentSize = 32;

    explicit CSpoolDynTable(const CSdtCreation<T>& creation)
        : CSpoolTableT<T>(creation), expansion_(creation.DynParms().ExpandF())
    {
    }
    CSpoolDynTable(const CSdtCreation<T>& creation, const CSdtParms<T>& parms)
        : CSpoolTableT<T>(creation, Mutable(parms)), expansion_(creation.DynParms().ExpandF())
    {
    }
    // The description is written while the table is whole.
    ~CSpoolDynTable() override { this->Retire_(); }

    uint32_t Used() const { return used_; }
    uint32_t OutIndex() const { return used_; }
    uint32_t Allocated() const { return this->TotalUnits(); }
    uint32_t Unused() const { return Allocated() - used_; }
    uint32_t Expansion() const { return expansion_; }
    void SetExpansion(uint32_t n) { expansion_ = n; }
    uint32_t EntrySize() const { return sizeof(T); }
    bool Scanning() const { return scans_ != 0; }

    T* Item_(uint32_t i) const { return Data() + i; }
    T* GetEntry(uint32_t i) const { return Data() + i; }
    T* operator[](uint32_t i) const { return Data() + i; }
    T* First() const { return Data(); }

    // Appends n entries, copies of entry when one is given.
    bool Grow(const T* entry, uint32_t n)
    {
        if (n == 0)
            return true;
        unsigned char saved[sizeof(T)];
        entry = KeepOutside(entry, saved);
        const uint32_t start = used_;
        if (!Reserve(n))
            return false;
        used_ += n;
        if (entry)
            Fill(start, n, entry);
        return true;
    }
    bool Grow(const T& entry, uint32_t n) { return Grow(&entry, n); }
    bool GrowAll(const T* entry) { return Grow(entry, Unused()); }
    bool GrowAll(const T& entry) { return GrowAll(&entry); }

    bool Insert(uint32_t i, const T* entry, uint32_t n)
    {
        if (i >= used_)
            return Grow(entry, n);
        if (n == 0)
            return true;
        unsigned char saved[sizeof(T)];
        entry = KeepOutside(entry, saved);
        const uint32_t oldUsed = used_;
        if (!Grow(nullptr, n))
            return false;
        char* base = Bytes();
        std::memmove(base + size_t(i + n) * sizeof(T), base + size_t(i) * sizeof(T), size_t(oldUsed - i) * sizeof(T));
        if (entry)
            Fill(i, n, entry);
        return true;
    }
    bool Insert(uint32_t i, const T& entry, uint32_t n) { return Insert(i, &entry, n); }

    // False for an index at or past the end.
    bool Remove(uint32_t i, uint32_t n)
    {
        if (i >= used_)
            return false;
        n = std::min(n, used_ - i);
        char* base = Bytes();
        std::memmove(base + size_t(i) * sizeof(T), base + size_t(i + n) * sizeof(T), size_t(used_ - i - n) * sizeof(T));
        used_ -= n;
        return true;
    }
    bool RemoveAll()
    {
        used_ = 0;
        return true;
    }

    // Entries are copied bytewise.
    void SetEntry(uint32_t i, const T* entry, uint32_t n)
    {
        if (i < used_)
            Fill(i, std::min(n, used_ - i), entry);
    }
    void SetEntry(uint32_t i, const T& entry, uint32_t n) { SetEntry(i, &entry, n); }
    void SetAllEntries(const T* entry) { SetEntry(0, entry, used_); }
    void SetAllEntries(const T& entry) { SetAllEntries(&entry); }

    bool SwapEntries(uint32_t i, uint32_t j)
    {
        unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, Data() + i, sizeof(T));
        std::memmove(static_cast<void*>(Data() + i), Data() + j, sizeof(T));
        std::memcpy(static_cast<void*>(Data() + j), tmp, sizeof(T));
        return true;
    }
    int32_t CompareEntries(uint32_t i, uint32_t j, CompareProc compare) const
    {
        return compare(Data() + i, Data() + j);
    }
    int32_t CompareEntries(const T* a, const T* b, CompareProc compare) const { return compare(a, b); }

    bool Sort(CompareProc compare)
    {
        Run::Sort(Data(), used_, compare);
        return true;
    }

    bool Search(const T* key, uint32_t& index, CompareProc compare)
    {
        CIterator it(0);
        if (!SearchForward(key, it, compare))
            return false;
        index = it.Index();
        return true;
    }
    bool Search(const T& key, uint32_t& index, CompareProc compare) { return Search(&key, index, compare); }
    bool SearchForward(const T* key, CIterator& it, CompareProc compare) const
    {
        return Run::SearchForward(Data(), used_, key, it, compare);
    }
    bool SearchForward(const T& key, CIterator& it, CompareProc compare) const
    {
        return SearchForward(&key, it, compare);
    }
    bool SearchBackwards(const T* key, CIterator& it, CompareProc compare) const
    {
        return Run::SearchBackwards(Data(), used_, key, it, compare);
    }
    bool SearchBackwards(const T& key, CIterator& it, CompareProc compare) const
    {
        return SearchBackwards(&key, it, compare);
    }

    bool BeginScan(CIterator& it)
    {
        if (used_ == 0)
            return false;
        it.SetIndex(0);
        ++scans_;
        return true;
    }
    void EndScan(CIterator&)
    {
        if (scans_ > 0)
            --scans_;
    }
    bool Next(CIterator& it) const { return Run::Next(used_, it); }
    bool Previous(CIterator& it) const { return Run::Previous(it); }
    bool Goto(uint32_t i, CIterator& it) const
    {
        Run::Goto(used_, i, it);
        return true;
    }
    T* Current(const CIterator& it) const { return Data() + it.Index(); }
    uint32_t CurrentIndex(const CIterator& it) const { return it.Index(); }

    // Shrinks the block to the used entries; the bytes given back.
    uint32_t Optimize()
    {
        const uint32_t oldSize = this->Size();
        if (!CSpoolTableT<T>::Resize(used_, true, false))
            return 0;
        return oldSize - this->Size();
    }

    bool Swap(CSpoolDynTable& other)
    {
        if (!CSpoolTable::Swap(other))
            return false;
        std::swap(expansion_, other.expansion_);
        std::swap(used_, other.used_);
        std::swap(scans_, other.scans_);
        return true;
    }
    // The counts would no longer match the storage.
    bool Swap(CSpoolTable&) { Fatality_(__FILE__, __LINE__, "Exchange of a dynamic spool table with a bare table."); }
    bool Resize(uint32_t, uint32_t, bool, bool) { Fatality_(__FILE__, __LINE__, "Resize of a dynamic spool table."); }

    static int32_t MemSortP(const T* a, const T* b) { return CDynTable<T>::MemSortP(a, b); }
    static int32_t Int32SortP(const T* a, const T* b) { return CDynTable<T>::Int32SortP(a, b); }
    static int32_t UInt32SortP(const T* a, const T* b) { return CDynTable<T>::UInt32SortP(a, b); }

    // Restores and preserves the description; everything else as any spooled block.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
    {
        switch (msg) {
        case CSpoolMem::kSmRestorePersistent:
            return static_cast<CSpoolDynTable*>(block)->SpRestore_(static_cast<CMemBlock*>(param));
        case CSpoolMem::kSmPreservePersistent:
            return static_cast<CSpoolDynTable*>(block)->SpPreserve_(static_cast<CMemBlock*>(param));
        case CSpoolMem::kSmPersistentSize:
            if (!param)
                return false;
            *static_cast<uint32_t*>(param) = kPersistentSize;
            return true;
        default:
            return CSpoolMem::StorageP(block, msg, param);
        }
    }

protected:
    bool SpPreserve_(CMemBlock* block)
    {
        if (!block || block->Size() < kPersistentSize)
            return false;
        uint8_t* out = reinterpret_cast<uint8_t*>(block->Get());
        std::memset(out, 0, kPersistentSize);
        Put32(out, uint32_t(sizeof(T)));
        Put32(out + 4, Allocated());
        Put32(out + 8, expansion_);
        Put32(out + 12, used_);
        return true;
    }
    bool SpRestore_(CMemBlock* block)
    {
        if (!block || block->Size() < kPersistentSize) {
            this->setError(kErrInvalidFormat);
            return false;
        }
        const uint8_t* in = reinterpret_cast<const uint8_t*>(block->Get());
        const uint32_t bytesPerUnit = Get32(in), allocated = Get32(in + 4), expansion = Get32(in + 8),
                       used = Get32(in + 12);
        if (bytesPerUnit != sizeof(T) || used > allocated || uint64_t(allocated) * sizeof(T) > 0xFFFFFFFFu) {
            this->setError(kErrInvalidParameter);
            return false;
        }
        if (!Holdable_(allocated)) { // more records than were ever stored: damaged, as a short read
            this->setError(kErrDamagedData);
            return false;
        }
        if (!CSpoolMem::Resize(uint32_t(allocated * sizeof(T)), false, true))
            return false;
        this->SetGeometry_(uint32_t(sizeof(T)), allocated);
        expansion_ = expansion;
        used_ = used;
        return true;
    }
    bool SpPersistency_(uint32_t& size)
    {
        size = kPersistentSize;
        return true;
    }

private:
    // The table is no larger than its data slot or, for a table not written yet, than its file:
    // a header never sizes memory the file cannot fill.
    bool Holdable_(uint32_t allocated)
    {
        CQuarnDataFile* file = this->SpoolF();
        if (!file)
            return true;
        const uint64_t stored = file->EntrySize(this->SpoolFRef().DataR());
        uint32_t fileSize = 0;
        if (file->GetSize(fileSize) != kNoErr)
            fileSize = 0;
        return uint64_t(allocated) * sizeof(T) <= std::max<uint64_t>(stored, fileSize);
    }
    static CSuParms& Mutable(const CSdtParms<T>& parms) { return const_cast<CSdtParms<T>&>(parms); }
    static void Put32(uint8_t* out, uint32_t v)
    {
        out[0] = uint8_t(v >> 24), out[1] = uint8_t(v >> 16), out[2] = uint8_t(v >> 8), out[3] = uint8_t(v);
    }
    static uint32_t Get32(const uint8_t* in)
    {
        return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
    }

    T* Data() const { return reinterpret_cast<T*>(CSpoolMem::Get()); }
    char* Bytes() const { return CSpoolMem::Get(); }

    // Room for n more entries, growing by at least the expansion step; the block is resized
    // with its contents kept. The allocated count (which the file stores, with the block's
    // bytes) grows by the step, but the memory doubles, so that a table grown one entry at a
    // time is not copied whole at every step.
    bool Reserve(uint32_t n)
    {
        const uint64_t need = uint64_t(used_) + n;
        if (need <= Allocated())
            return true;
        if (expansion_ == 0)
            return false;
        const uint64_t count = Allocated() + std::max<uint64_t>(expansion_, need - Allocated());
        if (count * sizeof(T) > 0xFFFFFFFFu)
            return false;
        const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(count, 2 * uint64_t(Allocated())),
                                                 0xFFFFFFFFu / sizeof(T));
        return CSpoolTableT<T>::Resize(uint32_t(count), true, false, uint32_t(room));
    }

    // An entry inside this table's block is copied aside before the block moves.
    const T* KeepOutside(const T* entry, unsigned char* saved) const
    {
        const char* p = reinterpret_cast<const char*>(entry);
        const char* begin = Bytes();
        if (!entry || !begin || p < begin || p >= begin + size_t(Allocated()) * sizeof(T))
            return entry;
        std::memcpy(saved, p, sizeof(T));
        return reinterpret_cast<const T*>(saved);
    }

    void Fill(uint32_t from, uint32_t n, const T* entry)
    {
        for (uint32_t k = 0; k < n; ++k)
            std::memcpy(static_cast<void*>(Data() + from + k), entry, sizeof(T));
    }

    uint32_t expansion_ = 0;
    uint32_t used_ = 0;
    uint32_t scans_ = 0;
};

class CStScanner : public CSmScanner {
public:
    CStScanner(CSpoolTable* table, const CiRange* range = nullptr, bool changed = false, bool write = false,
               CHolder::ErrorProcT errorProc = nullptr)
        : CSmScanner(table, table ? table->BytesPerUnit() : 0, range, changed, write, errorProc), table_(table)
    {
    }
    CSpoolTable* SpoolTable() const { return table_; }

private:
    CSpoolTable* table_;
};

template <class T>
class CStScannerT : public CStScanner {
public:
    CStScannerT(CSpoolTableT<T>* table, const CiRange* range = nullptr, bool changed = false, bool write = false,
                CHolder::ErrorProcT errorProc = nullptr)
        : CStScanner(table, range, changed, write, errorProc)
    {
    }
    CSpoolTableT<T>* SpoolTableT() const { return static_cast<CSpoolTableT<T>*>(SpoolTable()); }
    T* At() const { return reinterpret_cast<T*>(CScanner::At()); }
};
