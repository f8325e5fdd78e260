#pragma once
// C3dInstance: a scene object that shows its master's geometry under its own transform without
// copying it. It refers to its master and never owns it; the shape questions that do not depend
// on the placement (bounds in object space, closedness, volume, primitive count, the wireframe
// drawn through the view's matrix) are answered by the master.

#include "quarn/scene/3dObject.h"

class C3dInstance : public C3dObject {
public:
    C3dInstance() = default;
    ~C3dInstance() override = default;

    C3dObject* InstanceMaster() const override { return master_; }
    void SetMaster(C3dObject* master) override { master_ = master; }
    // The resource id of the master as a stored instance names it, until the master is found
    // (0: none).
    int32_t StoredMasterId() const { return storedMasterId_; }
    void SetStoredMasterId(int32_t id) { storedMasterId_ = id; }

    const SBoundingBox& LocalBounds() override;
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override;
    bool IsClosed() const override { return master_ ? master_->IsClosed() : false; }
    bool HasVolume() const override { return master_ ? master_->HasVolume() : false; }
    bool CanTakePartInBoolean() const override { return master_ ? master_->CanTakePartInBoolean() : false; }
    uint32_t PrimitiveCount() const override { return master_ ? master_->PrimitiveCount() : 0; }
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;

protected:
    C3dObject* master_ = nullptr;
    int32_t storedMasterId_ = 0;
};
