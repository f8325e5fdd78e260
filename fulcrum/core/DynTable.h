#pragma once
// Growable tables of fixed-size entries kept in one pool block, their growth parameters and
// the iterator that scans them.
//
// Entries are plain memory: the table moves them with raw byte moves and never runs their
// destructors. New positions filled from an entry are copy-constructed in place; SetEntry
// assigns over entries that are already there.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Growth parameters: entries allocated at construction and the least number of entries
// added when the table grows (0: the table cannot grow).
class CDynParms : public CBaseObject {
public:
    CDynParms(uint32_t prealloc = 0, uint32_t expandF = 0) : prealloc_(prealloc), expandF_(expandF) {}
    CDynParms(const CDynParms& other) : CBaseObject(), prealloc_(other.prealloc_), expandF_(other.expandF_) {}
    CDynParms& operator=(const CDynParms& other)
    {
        prealloc_ = other.prealloc_;
        expandF_ = other.expandF_;
        return *this;
    }

    uint32_t Prealloc() const { return prealloc_; }
    void SetPrealloc(uint32_t n) { prealloc_ = n; }
    uint32_t ExpandF() const { return expandF_; }
    void SetExpandF(uint32_t n) { expandF_ = n; }

private:
    uint32_t prealloc_;
    uint32_t expandF_;
};

// A position in a table scan.
class CIterator : public CBaseObject {
public:
    explicit CIterator(uint32_t index = 0) : index_(index) {}
    CIterator(const CIterator& other) : CBaseObject(), index_(other.index_) {}
    CIterator& operator=(const CIterator& other)
    {
        index_ = other.index_;
        return *this;
    }

    uint32_t Index() const { return index_; }
    void SetIndex(uint32_t i) { index_ = i; }

private:
    uint32_t index_;
};

// What every table of T entries in one run of memory does alike, the framework's own tables
// and the spooled ones: sorting, searching and stepping an iterator over the used entries.
template <class T>
class CTableRun_ {
public:
    using CompareProc = int32_t (*)(const T*, const T*);

    // Quicksort of the used entries; equal entries keep no particular order.
    static void Sort(T* data, uint32_t used, CompareProc compare)
    {
        if (used < 2)
            return;
        CompareProc outer = sortCompare_;
        sortCompare_ = compare;
        std::qsort(static_cast<void*>(data), used, sizeof(T), &SortTrampoline);
        sortCompare_ = outer;
    }
    static bool SearchForward(const T* data, uint32_t used, const T* key, CIterator& it, CompareProc compare)
    {
        for (uint32_t i = it.Index(); i < used; ++i) {
            if (compare(data + i, key) == 0) {
                it.SetIndex(i);
                return true;
            }
        }
        return false;
    }
    static bool SearchBackwards(const T* data, uint32_t used, const T* key, CIterator& it, CompareProc compare)
    {
        if (used == 0)
            return false;
        for (uint32_t i = std::min(it.Index(), used - 1) + 1; i-- > 0;) {
            if (compare(data + i, key) == 0) {
                it.SetIndex(i);
                return true;
            }
        }
        return false;
    }
    static bool Next(uint32_t used, CIterator& it)
    {
        if (uint64_t(it.Index()) + 1 >= used)
            return false;
        it.SetIndex(it.Index() + 1);
        return true;
    }
    static bool Previous(CIterator& it)
    {
        if (it.Index() == 0)
            return false;
        it.SetIndex(it.Index() - 1);
        return true;
    }
    static void Goto(uint32_t used, uint32_t i, CIterator& it) { it.SetIndex(i < used ? i : (used ? used - 1 : 0)); }

private:
    static int SortTrampoline(const void* a, const void* b)
    {
        const int32_t r = sortCompare_(static_cast<const T*>(a), static_cast<const T*>(b));
        return (r > 0) - (r < 0);
    }

    static thread_local CompareProc sortCompare_;
};

template <class T>
thread_local typename CTableRun_<T>::CompareProc CTableRun_<T>::sortCompare_ = nullptr;

template <class T>
class CDynTable : public CMemBlockT<T> {
public:
    // Negative, 0 or positive, like the run-time library's comparisons.
    using CompareProc = int32_t (*)(const T*, const T*);
    using Run = CTableRun_<T>;

    explicit CDynTable(const CDynParms& parms = CDynParms(0, 32), CMemPool* pool = nullptr)
        : CMemBlockT<T>(pool ? pool : CMemPool::Objects(), parms.Prealloc(),
                        !(pool ? pool : CMemPool::Objects()) || !FitsBlock(parms.Prealloc())),
          expansion_(parms.ExpandF()),
          allocated_(parms.Prealloc())
    {
        if (!CMemBlock::IsValid())
            allocated_ = 0;
    }
    CDynTable(const CDynTable& other)
        : CMemBlockT<T>(other),
          expansion_(other.expansion_),
          allocated_(other.allocated_),
          used_(other.used_),
          scans_(other.scans_)
    {
    }
    CDynTable& operator=(const CDynTable& other)
    {
        if (this == &other)
            return *this;
        CMemBlock::operator=(other);
        expansion_ = other.expansion_;
        allocated_ = other.allocated_;
        used_ = other.used_;
        scans_ = other.scans_;
        return *this;
    }
    ~CDynTable() override = default;

    uint32_t Used() const { return used_; }
    uint32_t OutIndex() const { return used_; }
    uint32_t Allocated() const { return allocated_; }
    uint32_t Unused() const { return allocated_ - used_; }
    uint32_t Expansion() const { return expansion_; }
    void SetExpansion(uint32_t n) { expansion_ = n; }
    uint32_t EntrySize() const { return sizeof(T); }
    bool Scanning() const { return scans_ != 0; }

    T* Item_(uint32_t i) const { return Data() + i; }
    T* GetEntry(uint32_t i) const { return Data() + i; }
    T* operator[](uint32_t i) const { return Data() + i; }
    T* First() const { return Data(); }

    // Appends n entries, copies of entry when one is given; false (table unchanged) when the
    // table cannot grow.
    bool Grow(const T* entry, uint32_t n)
    {
        if (n == 0)
            return true;
        alignas(T) unsigned char saved[sizeof(T)];
        entry = KeepOutside(entry, saved);
        const uint32_t start = used_;
        if (!Reserve(n))
            return false;
        used_ += n;
        if (entry)
            Fill(start, n, *entry);
        return true;
    }
    bool Grow(const T& entry, uint32_t n) { return Grow(&entry, n); }
    bool GrowAll(const T* entry) { return Grow(entry, allocated_ - used_); }
    bool GrowAll(const T& entry) { return GrowAll(&entry); }

    bool Insert(uint32_t i, const T* entry, uint32_t n)
    {
        if (i >= used_)
            return Grow(entry, n);
        if (n == 0)
            return true;
        alignas(T) unsigned char saved[sizeof(T)];
        entry = KeepOutside(entry, saved);
        const uint32_t oldUsed = used_;
        if (!Grow(nullptr, n))
            return false;
        char* base = CMemBlock::Get();
        CMemPool::MemCopy(base + size_t(i + n) * sizeof(T), base + size_t(i) * sizeof(T),
                          size_t(oldUsed - i) * sizeof(T));
        if (entry)
            Fill(i, n, *entry);
        return true;
    }
    bool Insert(uint32_t i, const T& entry, uint32_t n) { return Insert(i, &entry, n); }

    bool Remove(uint32_t i, uint32_t n)
    {
        if (i >= used_)
            return true;
        n = std::min(n, used_ - i);
        char* base = CMemBlock::Get();
        CMemPool::MemCopy(base + size_t(i) * sizeof(T), base + size_t(i + n) * sizeof(T),
                          size_t(used_ - i - n) * sizeof(T));
        used_ -= n;
        return true;
    }
    bool RemoveAll()
    {
        used_ = 0;
        return true;
    }

    void SetEntry(uint32_t i, const T* entry, uint32_t n)
    {
        const uint64_t end = std::min<uint64_t>(uint64_t(i) + n, used_);
        for (uint64_t k = i; k < end; ++k)
            Data()[k] = *entry;
    }
    void SetEntry(uint32_t i, const T& entry, uint32_t n) { SetEntry(i, &entry, n); }
    void SetAllEntries(const T* entry) { SetEntry(0, entry, used_); }
    void SetAllEntries(const T& entry) { SetAllEntries(&entry); }

    bool SwapEntries(uint32_t i, uint32_t j)
    {
        alignas(T) unsigned char tmp[sizeof(T)];
        std::memcpy(tmp, static_cast<const void*>(Data() + i), sizeof(T));
        std::memcpy(static_cast<void*>(Data() + i), static_cast<const void*>(Data() + j), sizeof(T));
        std::memcpy(static_cast<void*>(Data() + j), tmp, sizeof(T));
        return true;
    }

    int32_t CompareEntries(uint32_t i, uint32_t j, CompareProc compare) const
    {
        return compare(Data() + i, Data() + j);
    }
    int32_t CompareEntries(const T* a, const T* b, CompareProc compare) const { return compare(a, b); }

    // Quicksort of the used entries; equal entries keep no particular order.
    bool Sort(CompareProc compare)
    {
        Run::Sort(Data(), used_, compare);
        return true;
    }

    bool Search(const T* key, uint32_t& index, CompareProc compare)
    {
        if (used_ == 0)
            return false;
        ++scans_;
        CIterator it(0);
        const bool found = SearchForward(key, it, compare);
        if (found)
            index = it.Index();
        --scans_;
        return found;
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

    // Shrinks the block to the used entries; the bytes given back.
    uint32_t Optimize()
    {
        const uint32_t oldSize = this->Size();
        const uint32_t wanted = used_ * uint32_t(sizeof(T));
        if (wanted != oldSize && CMemBlock::IsValid())
            CMemBlock::Resize(wanted, true);
        allocated_ = used_;
        return oldSize - this->Size();
    }

    bool Swap(CDynTable& other)
    {
        CMemBlock::Swap(other);
        std::swap(expansion_, other.expansion_);
        std::swap(allocated_, other.allocated_);
        std::swap(used_, other.used_);
        std::swap(scans_, other.scans_);
        return true;
    }

    // A table manages its own block size: resizing or swapping the bare block is an error.
    bool Resize(uint32_t, bool) { Fatality_(__FILE__, __LINE__, "Resize of a dynamic table's block."); }
    bool Swap(CMemBlock&) { Fatality_(__FILE__, __LINE__, "Swap of a dynamic table's block."); }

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

    // Comparison procedures for Sort and the searches.
    static int32_t MemSortP(const T* a, const T* b) { return CMemPool::MemCompare(a, b, sizeof(T)); }
    // Signed and unsigned order of the entries' first 32-bit words: -1, 0 or +1.
    static int32_t Int32SortP(const T* a, const T* b)
    {
        const int32_t x = FirstWord<int32_t>(a), y = FirstWord<int32_t>(b);
        return (x > y) - (x < y);
    }
    static int32_t UInt32SortP(const T* a, const T* b)
    {
        const uint32_t x = FirstWord<uint32_t>(a), y = FirstWord<uint32_t>(b);
        return (x > y) - (x < y);
    }

protected:
    // Nesting of scans in progress; raised by the chains that walk a table.
    void RaiseScans() { ++scans_; }
    void LowerScans()
    {
        if (scans_ > 0)
            --scans_;
    }

private:
    T* Data() const { return CMemBlockT<T>::Get(); }

    static bool FitsBlock(uint64_t count) { return count * sizeof(T) <= UINT32_MAX; }

    template <class W>
    static W FirstWord(const T* entry)
    {
        static_assert(sizeof(T) >= sizeof(W), "entries hold at least one 32-bit word");
        W w;
        std::memcpy(&w, static_cast<const void*>(entry), sizeof(W));
        return w;
    }

    // Room for n more entries, growing by at least the expansion step. The allocated count
    // grows by the step, the memory by doubling: a table grown a step at a time is not copied
    // whole at every step.
    bool Reserve(uint32_t n)
    {
        const uint64_t need = uint64_t(used_) + n;
        if (need <= allocated_)
            return true;
        if (expansion_ == 0 || !CMemBlock::IsValid())
            return false;
        const uint64_t extra = std::max<uint64_t>(expansion_, need - allocated_);
        const uint64_t count = allocated_ + extra;
        if (count > UINT32_MAX || !FitsBlock(count))
            return false;
        const uint64_t room = std::max<uint64_t>(count, 2 * uint64_t(allocated_));
        if (count * sizeof(T) > CMemBlock::Capacity() && FitsBlock(room))
            CMemBlock::Reserve(uint32_t(room * sizeof(T)));   // without it, the exact size
        if (!CMemBlock::Resize(uint32_t(count * sizeof(T)), true))
            return false;
        allocated_ = uint32_t(count);
        return true;
    }

    // An entry that lives in this table's block is copied aside before the block moves.
    const T* KeepOutside(const T* entry, unsigned char* saved) const
    {
        if (!entry)
            return entry;
        const char* p = reinterpret_cast<const char*>(entry);
        const char* begin = reinterpret_cast<const char*>(Data());
        if (p < begin || p >= begin + size_t(allocated_) * sizeof(T))
            return entry;
        std::memcpy(saved, p, sizeof(T));
        return reinterpret_cast<const T*>(saved);
    }

    void Fill(uint32_t from, uint32_t n, const T& entry)
    {
        for (uint32_t k = 0; k < n; ++k)
            ::new (static_cast<void*>(Data() + from + k)) T(entry);
    }

    uint32_t expansion_ = 0;
    uint32_t allocated_ = 0;
    uint32_t used_ = 0;
    uint32_t scans_ = 0;
};
