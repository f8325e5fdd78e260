#pragma once
// w3dCSpoolTableInfoT: a holder of a table that keys and a live value share instead of copying
// it. The table's user word 0 counts its holders: a table held once may be changed in place, a
// shared one is read-only until its holder makes it private. The last holder to let go deletes
// it. w3dCKeySpoolTableT is a key whose value is such a holder.
//
// Table is a class with a public userWords[4] array, Count(), Hold(), Release(bool),
// CopyFrom(const Table&) (contents and user words 1 and 3), SameContents(const Table&) and a
// public `vertices` vector.

#include <cstdint>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"

template <class Table>
class w3dCSpoolTableInfoT : public w3dCBase {
public:
    w3dCSpoolTableInfoT() = default;
    // A copy shares the table.
    w3dCSpoolTableInfoT(const w3dCSpoolTableInfoT& other) : w3dCBase(), tag(other.tag) { Attach(other.table_); }
    w3dCSpoolTableInfoT(w3dCSpoolTableInfoT&& other) noexcept : w3dCBase(), tag(other.tag), table_(other.table_)
    {
        other.table_ = nullptr;
    }
    ~w3dCSpoolTableInfoT() override { Release(); }

    // Shares the source's table (and takes its tag) unless both already hold the same one.
    w3dCSpoolTableInfoT& operator=(const w3dCSpoolTableInfoT& other)
    {
        if (table_ != other.table_) {
            Release();
            table_ = other.table_;
            Retain();
            tag = other.tag;
        }
        return *this;
    }

    Table* Get() const { return table_; }
    Table* operator->() const { return table_; }
    explicit operator bool() const { return table_ != nullptr; }
    uint32_t RefCount() const { return table_ ? table_->userWords[0] : 0; }
    bool IsShared() const { return RefCount() > 1; }

    void AddRef() { ++table_->userWords[0]; }
    // Never deletes the table.
    void DropRef()
    {
        if (table_->userWords[0])
            --table_->userWords[0];
    }
    void Retain()
    {
        if (table_)
            AddRef();
    }
    void Unretain()
    {
        if (table_)
            DropRef();
    }

    // Lets go of the table, deleting it when no holder is left.
    void Release()
    {
        if (table_) {
            DropRef();
            if (table_->userWords[0] == 0)
                delete table_;
        }
        table_ = nullptr;
    }

    // Holds the given table (or none); 0.
    int32_t Attach(Table* table)
    {
        if (table == table_)
            return kNoErr;
        Release();
        table_ = table;
        Retain();
        return kNoErr;
    }

    // Both empty, or tables of equal contents.
    bool TablesEqual(const w3dCSpoolTableInfoT& other) const
    {
        if (!table_ || !other.table_)
            return !table_ && !other.table_;
        if (table_ == other.table_)
            return true;
        return table_->SameContents(*other.table_);
    }

    // Makes the holder hold a private, empty table: its own table emptied in place, or a new
    // one when the table is shared or missing (the other holders keep theirs); 9 when memory
    // fails, the holder then empty.
    int32_t CreateVertexTable()
    {
        if (table_ && table_->userWords[0] <= 1) {
            table_->vertices.clear();
            return kNoErr;
        }
        if (table_) {
            DropRef();
            table_ = nullptr;
        }
        return NewTable_();
    }

    // Makes a shared table private by copying it (contents, user words 1 and 3); a table held
    // once, or none, is left as it is. 9 when memory fails, the shared table then kept.
    int32_t MakePrivate()
    {
        if (!IsShared())
            return kNoErr;
        Table* copy = new (std::nothrow) Table;
        if (!copy || !TryAllocatingChange([&] { copy->CopyFrom(*table_); })) {
            delete copy;
            return kErrOutOfMemory;
        }
        DropRef();
        table_ = copy;
        AddRef();
        return kNoErr;
    }

    // A private, empty table when there is none; 9 when memory fails.
    int32_t Ensure() { return table_ ? kNoErr : NewTable_(); }

    uint32_t tag = 0;

private:
    int32_t NewTable_()
    {
        table_ = new (std::nothrow) Table;
        if (!table_)
            return kErrOutOfMemory;
        AddRef();
        return kNoErr;
    }

    Table* table_ = nullptr;
};

// A key whose value is a shared table: copies share the table; the destructor lets it go.
template <class Holder>
struct w3dCKeySpoolTableT : w3dCKeyframeBase {
    Holder value;
};
