#pragma once
// A test object whose geometry is a fixed box: its local bounds, and its world bounds through
// its world matrix.

#include "quarn/math/BoundingBox.h"
#include "quarn/scene/tests/ObjectFixtures.h"

class CBoxTestObject : public CTestObject {
public:
    explicit CBoxTestObject(const SBoundingBox& b, const char (&type)[5] = "sphr") : CTestObject(type), box(b) {}
    const SBoundingBox& LocalBounds() override { return box; }
    void ExtendBounds(SBoundingBox& out, const C34Matrix& m) const override
    {
        for (int i = 0; i < 8; ++i) {
            const C3dVector corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                   (i & 4) ? box.max.z : box.min.z);
            C3dVector w;
            m.TransformPoint(corner, w);
            ExtendBoundsByPoint(w, out);
        }
    }
    SBoundingBox box;
};
