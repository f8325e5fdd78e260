#pragma once
// CGarnetMaterial: the preview kernel's material, made from a scene material for the
// interactive views and owned by it; the owner deletes it through its destructor.

#include "garnet/kernel/Referenced.h"

class CGarnetMaterial : public CReferenced {
public:
    CGarnetMaterial() = default;
    ~CGarnetMaterial() override = default;
    CGarnetMaterial(const CGarnetMaterial&) = delete;
    CGarnetMaterial& operator=(const CGarnetMaterial&) = delete;
};
