/*
 * Keeps the ordered list and each entry's back pointer to the table in step: insertion sets the
 * pointer, removal clears it without deleting the entry.
 */
#include "quarn/scene/TreeDataTable.h"

#include <algorithm>
#include <new>

#include "quarn/scene/3dTreeData.h"

C3dTreeDataTable::~C3dTreeDataTable()
{
    // The list is emptied and each back pointer cleared before the delete, so an entry's
    // destructor cannot disturb the vector being walked.
    std::vector<C3dTreeData*> left;
    left.swap(entries_);
    for (C3dTreeData* data : left) {
        data->table = nullptr;
        delete data;
    }
}

bool C3dTreeDataTable::InsertAt(uint32_t index, C3dTreeData* data)
{
    if (!data)
        return false;
    try {
        entries_.insert(entries_.begin() + std::min<size_t>(index, entries_.size()), data);
    } catch (const std::bad_alloc&) {
        return false;
    }
    data->table = this;
    return true;
}

C3dTreeData* C3dTreeDataTable::At(int32_t index) const
{
    if (index < 0 || size_t(index) >= entries_.size())
        return nullptr;
    return entries_[size_t(index)];
}

void C3dTreeDataTable::Remove(C3dTreeData* data)
{
    auto it = std::find(entries_.begin(), entries_.end(), data);
    if (it != entries_.end()) {
        entries_.erase(it);
        data->table = nullptr;
    }
}
