#pragma once
// A current document stand-in for the companion tests: installed for its lifetime, with an
// animation mode, a clock time, evaluation flags, a handle manager and a family table that
// the test sets.

#include <cstring>

#include "quarn/scene/CompanionHost.h"

class CTestCompanionHost : public C3dCompanionHost {
public:
    explicit CTestCompanionHost(bool animating = true) : animating(animating)
    {
        std::memset(&families, 0, sizeof families);
        saved_ = sCurrent;
        sCurrent = this;
    }
    ~CTestCompanionHost() override { sCurrent = saved_; }

    bool AnimationMode() const override { return animating; }
    double CurrentKeyTime() const override { return time; }
    uint32_t EvaluationFlags() const override { return evaluationFlags; }
    CGrabHandleManager* HandleManager() override { return manager; }
    const SFamilyTable* FamilyTable() const override { return &families; }

    bool animating;
    double time = 0.0;
    uint32_t evaluationFlags = 0;
    CGrabHandleManager* manager = nullptr;
    SFamilyTable families;

private:
    C3dCompanionHost* saved_;
};
