/*
 * Answers ray and point tests on a placed copy of a tree by handing them to the master tree, while
 * the hit results stay in the instance. The nearest-hit and inside tests look the master up
 * through MasterTree at every call, so a missing or non-tree master ends as a miss or as false.
 * Nearest hits go to hitCache_, where entry 0 serves the single-threaded path and entry 1 + thread
 * a render thread.
 */
#include "quarn/tree/3dTreeInstance.h"

#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/PrimitiveRays.h"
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
    // Emptied along with its records because SetMaster and the destructor both come here, and a
    // pointer left behind would be deleted twice.
    leafInstances_.RemoveAll();
}

void C3dTreeInstance::SetMaster(C3dObject* master)
{
    C3dInstance::SetMaster(master);
    auto* tree = dynamic_cast<C3dTree*>(master);
    if (!tree)
        return;
    delete subInstance_;
    // Cleared first, since a tree without an internal mesh leaves the pointer as it is here, and
    // the destructor deletes it.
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

// ---- Ray tests: the master's walk with the instance as its context ----------------------------

C3dTree* C3dTreeInstance::MasterTree() const
{
    C3dObject* master = InstanceMaster();
    return master && master != this ? dynamic_cast<C3dTree*>(master) : nullptr;
}

bool C3dTreeInstance::IntersectNearest(SRay& ray)
{
    C3dTree* tree = MasterTree();
    if (!tree) {
        MissRay(*this, ray, -1, true);
        return false;
    }
    return tree->Nearest_(*this, hitCache_, ray, -1);
}

bool C3dTreeInstance::IntersectNearestMT(SRay& ray)
{
    C3dTree* tree = MasterTree();
    // threadIndex picks the cache entry, so a ray without a slot leaves before it is used, with no
    // MissRay call.
    if (!ray.HasThreadSlot())
        return false;
    if (!tree) {
        MissRay(*this, ray, ray.threadIndex, true);
        return false;
    }
    return tree->Nearest_(*this, hitCache_, ray, ray.threadIndex);
}

bool C3dTreeInstance::IntersectAll(SRay& ray)
{
    TakeRayIntoObjectSpace(*this, ray);
    return true;
}

bool C3dTreeInstance::IntersectAllMT(SRay& ray)
{
    TakeRayIntoObjectSpace(*this, ray);
    return true;
}

bool C3dTreeInstance::IsInside(const C3dVector& p)
{
    C3dTree* tree = MasterTree();
    if (!tree)
        return false;
    C3dVector local, world;
    // The tree expects a world point, so p goes into the instance's space and out through the
    // master's matrix. With the instance only shifted by 10 along x and the master at the origin,
    // (12, 0, 0) is tested as (2, 0, 0).
    GetInverseWorldMatrix().TransformPoint(p, local);
    tree->GetWorldMatrix().TransformPoint(local, world);
    return tree->IsInside(world);
}

bool C3dTreeInstance::IsInsideMT(const C3dVector& p, int32_t thread)
{
    C3dTree* tree = MasterTree();
    if (!tree)
        return false;
    C3dVector local, world;
    GetInverseWorldMatrix().TransformPoint(p, local);
    tree->GetWorldMatrix().TransformPoint(local, world);
    return tree->IsInsideMT(world, thread);
}

const double* C3dTreeInstance::DeferredHitDistanceMT(int32_t thread) const
{
    // Thread 0 maps to entry 1; thread -1 gives null, not the single-threaded entry 0.
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &hitCache_[1 + thread].distance : nullptr;
}

double* C3dTreeInstance::SavedHitDistanceMT(int32_t thread)
{
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &hitCache_[1 + thread].distance : nullptr;
}

