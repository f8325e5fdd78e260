#pragma once
// What the scene floor takes from the floors above it: the creators of the base entity types
// and the tree data's leaf mesh sets, elements and stored record (tree/), the optimizers and the document's own tree and grid (render/), a sample's constants
// from a material, the picture list a scene file is read into and the noise tables a render
// reads (material/).
// Each higher floor installs its part at start-up (quarn/Startup.cpp, compiled into every
// program that links the floors); a part left empty answers as its comment says.

#include <cstdint>

#include "quarn/scene/3dBaseSys.h"

class CAbstractOptimizer;
class CBSPTreeOptimizer;
class CGridOptimizer;
class C3dTinyObject;
class C3dTreeData;
class CLeafMeshSet;
class C3dMaterial;
class C3dRaytraceParm;
struct SSurfaceSample;

struct SSceneFloorServices {
    // The creator of a base entity type, or null (empty: null).
    C3dBaseSys::CCreator (*baseCreatorForType)(uint32_t family, uint32_t type) = nullptr;
    // One reference more (hold) or one less on a leaf mesh set, the last one deleting it (empty:
    // the set is neither counted nor deleted).
    void (*holdLeafMeshSet)(CLeafMeshSet* set, bool hold) = nullptr;
    // The bytes a leaf mesh set's record takes (empty: a tree data counts the empty shape's).
    uint64_t (*leafMeshSetRecordSize)(const CLeafMeshSet* set) = nullptr;
    // A tree data's element learns its index among the elements (empty: nothing).
    void (*treeElementIndexed)(C3dTinyObject* element, int32_t index) = nullptr;
    // C3dTreeData::WriteTreeData and ReadTreeData (empty: false, and 8 for a damaged record).
    bool (*writeTreeData)(const C3dTreeData& tree, uint8_t* data, uint32_t size, uint32_t& offset) = nullptr;
    int32_t (*readTreeData)(C3dTreeData& tree, const uint8_t* data, uint32_t size, uint32_t& offset,
                            bool swap) = nullptr;
    // A new optimizer of a four-character code (CreateOptimizer); null when out of memory
    // (empty: null).
    CAbstractOptimizer* (*createOptimizer)(uint32_t code) = nullptr;
    // The document's own tree ('bspT') or grid ('grid') for a render, made when missing and
    // fitted to the optimizer resolution (0..2); null for another code or when it cannot be
    // made (empty: null).
    CAbstractOptimizer* (*documentOptimizer)(CBSPTreeOptimizer*& tree, CGridOptimizer*& grid, uint32_t code,
                                             int32_t resolution) = nullptr;
    // Deletes the document's own tree and grid, the render parameters given back their own
    // optimizer first when they use one of them (empty: nothing deleted; none was made).
    void (*deleteDocumentOptimizers)(C3dRaytraceParm& parms, CBSPTreeOptimizer*& tree, CGridOptimizer*& grid) = nullptr;
    // The material's flags, shading word and constant values into the sample (empty: the
    // sample unchanged).
    void (*fillSampleFromMaterial)(SSurfaceSample& sample, const C3dMaterial& material) = nullptr;
    // Sets the noise state up unless it holds its values already (empty: nothing).
    void (*ensureNoiseState)() = nullptr;
    // The document's picture list while a file is read (material/PictureListSwap.h): kept is the
    // list put aside (a CPictTexture::CImageList). Empty: nothing is put aside, 0 answered.
    int32_t (*setPictureListAside)(void*& kept) = nullptr;
    void (*restorePictureList)(void* kept) = nullptr;
    int32_t (*settlePictureList)(void* kept, bool merge) = nullptr;
};

// The installed services. Installing is for start-up: they are read without a lock.
const SSceneFloorServices& SceneFloorServices();
void SetSceneFloorServices(const SSceneFloorServices& services);

// held takes set in place of the set it held, one reference more on the new one and one less on
// the old one through holdLeafMeshSet (the tree data's leaf shape, the tree parameters' set).
void ReplaceLeafMeshSet(CLeafMeshSet*& held, CLeafMeshSet* set);
