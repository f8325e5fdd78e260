#pragma once
// Lights that are copied (for undo and for the editor's cancel) need the material creator: the
// copies get their own materials.

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dObject.h"

class LightCopyTest : public PooledTest {
protected:
    LightCopyTest() { C3dObject::sMaterialCreator = &NewMaterial; }
    ~LightCopyTest() override { C3dObject::sMaterialCreator = nullptr; }

private:
    static C3dAnimBase* NewMaterial() { return new C3dMaterial; }
};
