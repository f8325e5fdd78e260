#pragma once
// CNullOptimizer: the flat list. It keeps every object added, bounded or not, in one table and
// tries them all in table order for every ray, each behind a box test.

#include "quarn/scene/Optimizer.h"

class CNullOptimizer : public CAbstractOptimizer {
public:
    CNullOptimizer();
    ~CNullOptimizer() override = default;

    bool AddObject(C3dObject* object) override;
    bool Reset() override;
    bool Build() override;
    bool Reserve(uint32_t count) override;
    bool NearestHitST(SRay& ray) override;
    bool NearestHitMT(SRay& ray) override;

    const COptimizerTable& Objects() const { return objects_; }

private:
    template <bool PerThread>
    bool NearestHit_(SRay& ray);

    COptimizerTable objects_;
};
