#include "quarn/tree/3dTreeInstance.h"

#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/tree/3dTree.h"

C3dTreeInstance::C3dTreeInstance(uint32_t processors) : C3dInstance(processors) {}

C3dTreeInstance::~C3dTreeInstance()
{
    DeleteLeafInstances_();
    delete subInstance_;
}

C3dObject* C3dTreeInstance::CreatorCallback() const { return NewValidEntity<C3dTreeInstance>(); }

void C3dTreeInstance::DeleteLeafInstances_()
{
    for (uint32_t i = 0; i < leafInstances_.Used(); ++i)
        delete *leafInstances_[i];
    (void)leafInstances_.RemoveAll();
}

void C3dTreeInstance::SetMaster(C3dObject* master)
{
    C3dInstance::SetMaster(master);
    auto* tree = dynamic_cast<C3dTree*>(master);
    if (!tree)
        return;
    delete subInstance_;
    subInstance_ = nullptr;
    if (C3dObject* mesh = tree->InternalMesh()) {
        subInstance_ = new (std::nothrow) C3dTriangleMeshInstance(renderThreads_);
        if (subInstance_) {
            SetStateFlags(kIsInstance, subInstance_, true);
            subInstance_->SetMaster(mesh);
            subInstance_->SetMaterial(mesh->Material());
            CopyTransformBlock(subInstance_->GetTransform(), mesh->GetTransform());
            subInstance_->SetFamily(mesh->GetFamily());
        }
    }
    DeleteLeafInstances_();
}
