#pragma once

#include <memory>
// C3dTree: the scene object of a tree. Its geometry is a C3dTreeData that it shares with other
// trees; the scene file stores every tree data of a document once, in the record of the first
// tree. What is here is the least the scene code needs: the identity answers and the reading of
// the record with the shared tree data. Generation, ray tests and drawing grow this class.

#include <cstdint>

#include "garnet/kernel/GarnetGeometry.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dObject.h"

class C3dTreeData;
class C3dTreeDataTable;

class C3dTree : public C3dObject {
public:
    // Set once a tree record has read the scene's tree data.
    static bool sTreeDataLoaded;
    // Set by every writer of objects before it writes (a scene save among them): the tree data
    // still have to be written, in the first tree record of the write.
    static bool sTreeDataPending;

    ~C3dTree() override;

    uint32_t TypeCode() const override { return FourCC("tree"); }
    const char* ResourceTypeName() const override { return "C3dTree"; }

    // The object record, then the tree's part, in the record's byte order:
    //   [first tree of a document, or a tree stored on its own: int32 count, then count
    //    tree data records]
    //   int32 leaf material type code, int32 leaf material index, int32 tree data index.
    // The tree data go into the current document's table. 0; the object record's error; 6
    // without a current document; 8 for a part cut short or a bad count; 9 out of memory; a
    // tree data record's error (the data read so far stay in the table). An index outside the
    // table leaves the tree without tree data.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;

    // A new tree instance.
    C3dObject* NewInstanceObject() const override;
    C3dObject* CreatorCallback() const override;
    // The copy shares the tree data and takes the leaf material link and the spread; its
    // internal mesh is its own to generate.
    int32_t CopyValuesTo(C3dBase* other) const override;
    // The preview's skeleton lines, in a wireframe geometry of the tree's own.
    int32_t BuildPreviewObject(const CGarnetRenderStyle& style) override;
    // The internal triangle mesh of the generated tree (leaves and wood), which a tree instance
    // shows through its own mesh instance; null until the tree is generated. Not owned here.
    C3dObject* InternalMesh() const { return internalMesh_; }
    void SetInternalMesh(C3dObject* mesh) { internalMesh_ = mesh; }
    // Set when the skeleton changed; the preview's skeleton lines are built again and clear it.
    uint8_t skeletonChanged = 1;
    // The spread of the crown, among the generation's values (scene units; 0 before one).
    double spread = 0.0;

    C3dTreeData* TreeData() const { return treeData_; }
    // Takes data (one more user) and lets the old one go.
    void SetTreeData(C3dTreeData* data);
    const C3dObjectLink* LeafMaterialLink() const { return leafMaterialLink_; }

    // The table of the current document; null without one.
    static C3dTreeDataTable* CurrentTreeDataTable();

private:
    C3dTreeData* treeData_ = nullptr;
    C3dObject* internalMesh_ = nullptr;
    std::unique_ptr<CGarnetGeometry> previewGeometry_;
    C3dObjectLink* leafMaterialLink_ = nullptr;
};
