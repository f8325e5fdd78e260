#include "quarn/scene/GrabHandleManager.h"

#include "fulcrum/core/ResultCodes.h"

CGrabHandleTable::~CGrabHandleTable()
{
    if (manager_)
        (void)manager_->RemoveTable(this);
}

CGrabHandleManager::~CGrabHandleManager()
{
    for (uint32_t i = 0; i < tables_.Used(); ++i)
        (*tables_[i])->manager_ = nullptr;
}

int32_t CGrabHandleManager::AddTable(CGrabHandleTable* table)
{
    if (!table)
        return kErrInvalidParameter;
    if (table->manager_ == this)
        return kNoErr;
    if (table->manager_)
        (void)table->manager_->RemoveTable(table);
    if (!tables_.Grow(table, 1))
        return kErrOutOfMemory;
    table->manager_ = this;
    return kNoErr;
}

int32_t CGrabHandleManager::RemoveTable(CGrabHandleTable* table)
{
    if (!table)
        return kErrInvalidParameter;
    for (uint32_t i = 0; i < tables_.Used(); ++i) {
        if (*tables_[i] != table)
            continue;
        if (!tables_.Remove(i, 1))
            return kErrGeneric;
        break;
    }
    if (table->manager_ == this)
        table->manager_ = nullptr;
    return kNoErr;
}

bool CGrabHandleManager::Holds(const CGrabHandleTable* table) const
{
    for (uint32_t i = 0; i < tables_.Used(); ++i)
        if (*tables_[i] == table)
            return true;
    return false;
}
