#pragma once
// Tables of grab handles and the document window's handle manager. A table is registered
// with at most one manager, which hit-tests and draws the handles of its tables; the table
// remembers that manager and leaves it when destroyed. Tables never delete their handles:
// the view companions that own the handles do.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
class CGrabHandle;
class CGrabHandleManager;

class CGrabHandleTable : public CDynTable<CGrabHandle*> {
public:
    CGrabHandleTable() : CDynTable<CGrabHandle*>(CDynParms(0, 32)) {}
    ~CGrabHandleTable() override;
    CGrabHandleTable(const CGrabHandleTable&) = delete;
    CGrabHandleTable& operator=(const CGrabHandleTable&) = delete;

    CGrabHandleManager* Manager() const { return manager_; }
    bool IsRegistered() const { return manager_ != nullptr; }
    CGrabHandle* Handle(uint32_t i) const { return *(*this)[i]; }
    // Appends; false when the table cannot grow.
    bool Append(CGrabHandle* handle) { return Grow(handle, 1); }

    uint8_t options[2] = {0, 0};

private:
    friend class CGrabHandleManager;
    CGrabHandleManager* manager_ = nullptr;
};

// The handle table of a view companion; the companion deletes its handles through it.
class CGrabHandleManager : public CBaseObject {
public:
    CGrabHandleManager() : tables_(CDynParms(0, 8)) {}
    ~CGrabHandleManager() override;

    // Appends the table to the manager's list and remembers the manager in it; 9 when the list
    // cannot grow. A table registered elsewhere leaves that manager first.
    int32_t AddTable(CGrabHandleTable* table);
    // Removes the table from the list when it is there and clears its manager; 0, or 1 when
    // the list cannot be changed.
    int32_t RemoveTable(CGrabHandleTable* table);
    uint32_t TableCount() const { return tables_.Used(); }
    bool Holds(const CGrabHandleTable* table) const;

private:
    CDynTable<CGrabHandleTable*> tables_;
};
