// The document's own tree and grid for its renders, fitted to the optimizer resolution of its
// settings; the scene floor reaches them through its services, where InstallDocumentOptimizers
// puts them.

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "quarn/render/BspTree.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/render/Optimizers.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/RaytraceParm.h"

namespace {

// Tree limits per optimizer resolution: a node holding more than minObjects objects is split
// while its depth is below maxDepth (resolution 0: the root is never split).
struct SRenderTreeLimits {
    uint32_t minObjects;
    uint32_t maxDepth;
};
constexpr SRenderTreeLimits kRenderTreeLimits[3] = {{0xFFFFFFFFu, 0}, {3, 8}, {5, 10}};
constexpr int32_t kRenderGridCells[3] = {1, 20, 40};

int32_t RenderResolutionIndex(int32_t resolution)
{
    return resolution < 0 ? 0 : resolution > 2 ? 2 : resolution;
}

CAbstractOptimizer* DocumentOptimizer(CBSPTreeOptimizer*& bspOptimizer_, CGridOptimizer*& gridOptimizer_, uint32_t code,
                                      int32_t resolution)
{
    const int32_t r = RenderResolutionIndex(resolution);
    if (code == FourCC("bspT")) {
        if (!bspOptimizer_)
            bspOptimizer_ = new (std::nothrow) CBSPTreeOptimizer(5, 5);
        if (!bspOptimizer_ || !bspOptimizer_->IsValid())
            return nullptr;
        bspOptimizer_->SetLimits(kRenderTreeLimits[r].maxDepth, kRenderTreeLimits[r].minObjects);
        return bspOptimizer_;
    }
    if (code == FourCC("grid")) {
        if (!gridOptimizer_)
            gridOptimizer_ = new (std::nothrow) CGridOptimizer;
        if (!gridOptimizer_ || !gridOptimizer_->IsValid())
            return nullptr;
        gridOptimizer_->SetCounts(kRenderGridCells[r], kRenderGridCells[r], kRenderGridCells[r]);
        return gridOptimizer_;
    }
    return nullptr;
}

void DeleteDocumentOptimizers(C3dRaytraceParm& renderParms_, CBSPTreeOptimizer*& bspOptimizer_,
                              CGridOptimizer*& gridOptimizer_)
{
    if (renderParms_.Optimizer() == bspOptimizer_ || renderParms_.Optimizer() == gridOptimizer_)
        renderParms_.RestoreOwnOptimizer();
    delete bspOptimizer_;
    delete gridOptimizer_;
    bspOptimizer_ = nullptr;
    gridOptimizer_ = nullptr;
}

}  // namespace

void InstallDocumentOptimizers()
{
    SSceneFloorServices services = SceneFloorServices();
    services.documentOptimizer = &DocumentOptimizer;
    services.deleteDocumentOptimizers = &DeleteDocumentOptimizers;
    SetSceneFloorServices(services);
}
