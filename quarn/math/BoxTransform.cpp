/*
 * Bounds a transformed box by taking all eight corners through the matrix.
 */
#include "quarn/math/BoxTransform.h"

SBoundingBox& TransformBounds(const SBoundingBox& box, SBoundingBox& out, const C34Matrix& m)
{
    SBoundingBox result;
    // Bits 0, 1 and 2 choose max for x, y and z: corner 5 is (max, min, max).
    for (int corner = 0; corner < 8; ++corner) {
        const C3dVector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        C3dVector q;
        m.TransformPoint(p, q);
        // Seeding from the first corner keeps the zero default out of the bounds.
        if (corner == 0)
            result.min = result.max = q;
        else
            ExtendBoundsByPoint(q, result);
    }
    // Stored last, so out may be box itself.
    out = result;
    return out;
}
