#pragma once
// C3dTreeDataTable: a document's tree data, in the order the scene file indexes them, and the
// mark that the scene's tree data have been read. The data belong to the trees that use them;
// the table deletes only what is still listed when it goes.

#include <cstdint>
#include <vector>

class C3dTreeData;

class C3dTreeDataTable {
public:
    C3dTreeDataTable() = default;
    C3dTreeDataTable(const C3dTreeDataTable&) = delete;
    C3dTreeDataTable& operator=(const C3dTreeDataTable&) = delete;
    ~C3dTreeDataTable();

    // Inserts at index (appends at or past the end); false when the table cannot grow.
    bool InsertAt(uint32_t index, C3dTreeData* data);
    // The data at index; null outside the table.
    C3dTreeData* At(int32_t index) const;
    void Remove(C3dTreeData* data);
    uint32_t Count() const { return uint32_t(entries_.size()); }

    uint8_t treeDataRead = 0;

private:
    std::vector<C3dTreeData*> entries_;
};
