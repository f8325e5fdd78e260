#pragma once
// CAbstractOptimizer: an acceleration structure over the rendered objects. It is emptied,
// given the objects one by one and then built; every step answers whether it succeeded.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

class C3dObject;

class CAbstractOptimizer : public CBaseObject {
public:
    ~CAbstractOptimizer() override = default;
    virtual bool Reset() = 0;
    virtual bool Reserve(uint32_t count) = 0;
    virtual bool AddObject(C3dObject* object) = 0;
    virtual bool Build() = 0;
};
