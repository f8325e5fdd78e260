#include "quarn/tree/3dTree.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/tree/3dTreeInstance.h"

bool C3dTree::sTreeDataLoaded = false;
bool C3dTree::sTreeDataPending = false;

C3dObject* C3dTree::NewInstanceObject() const { return NewValidEntity<C3dTreeInstance>(); }

C3dObject* C3dTree::CreatorCallback() const { return NewValidEntity<C3dTree>(); }

int32_t C3dTree::CopyValuesTo(C3dBase* other) const
{
    if (auto* target = dynamic_cast<C3dTree*>(other); target && target != this) {
        if (leafMaterialLink_) {
            auto* link = NewOrNull_<C3dObjectLink>();
            if (!link)
                return kErrOutOfMemory;
            *link = *leafMaterialLink_;
            delete target->leafMaterialLink_;
            target->leafMaterialLink_ = link;
        }
        target->SetTreeData(treeData_);
        target->spread = spread;
        target->skeletonChanged = 1;
    }
    return C3dObject::CopyValuesTo(other);
}

C3dTree::~C3dTree()
{
    SetTreeData(nullptr);
    delete leafMaterialLink_;
}

C3dTreeDataTable* C3dTree::CurrentTreeDataTable()
{
    C3dDocument* document = GetCurrentDocument();
    return document ? &document->TreeDataTable() : nullptr;
}

void C3dTree::SetTreeData(C3dTreeData* data)
{
    if (data == treeData_)
        return;
    if (data)
        ++data->users;
    C3dTreeData* old = treeData_;
    treeData_ = data;
    C3dTreeData::Release(old);
}

int32_t C3dTree::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    C3dTreeDataTable* table = CurrentTreeDataTable();
    if (!table)
        return kErrNotFound;

    if (!table->treeDataRead || C3dBaseSys::sStoringSingleTree) {
        int32_t count = 0;
        if (!GetRecordField(data, size, offset, foreign, count))
            return kErrDamagedData;
        // Every record takes at least its fixed parts, so the count is bounded by the bytes.
        if (count < 0 || uint64_t(count) * C3dTreeData::kMinimumRecordSize > uint64_t(size - offset - 4))
            return kErrDamagedData;
        offset += 4;
        for (int32_t i = 0; i < count; ++i) {
            C3dTreeData* treeData = NewOrNull_<C3dTreeData>();
            if (!treeData)
                return kErrOutOfMemory;
            if (!table->InsertAt(uint32_t(i), treeData)) {
                delete treeData;
                return kErrOutOfMemory;
            }
            if (int32_t err = treeData->ReadTreeData(data, size, offset, foreign))
                return err;
        }
        table->treeDataRead = 1;
        sTreeDataLoaded = true;
        C3dBaseSys::sStoringSingleTree = false;
    }

    int32_t words[3] = {0, 0, 0};
    for (int32_t i = 0; i < 3; ++i)
        if (!GetRecordField(data, size, offset + 4 * uint32_t(i), foreign, words[i]))
            return kErrDamagedData;
    auto* link = NewOrNull_<C3dObjectLink>();
    if (!link)
        return kErrOutOfMemory;
    link->materialCode = uint32_t(words[0]);
    link->materialIndex = words[1];
    delete leafMaterialLink_;
    leafMaterialLink_ = link;
    offset += 12;

    SetTreeData(table->At(words[2]));
    return kNoErr;
}
