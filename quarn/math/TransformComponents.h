#pragma once
// A transform taken apart: position, rotation, per-axis scale and three shears. The matrix is
// built back as M = diag(Scale) * H * R, H = rows (1, 0, 0), (ShearYX, 1, 0),
// (ShearZX, ShearZY, 1), R the rotation's matrix, with the translation set afterwards;
// C34Matrix::Decompose is its inverse. A mirror shows as three negative scale factors.

#include <ostream>

#include "quarn/math/3dLocation.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

struct STransformComponents {
    C3dLocation Position;  // only the position is part of the transform
    w3dCQuatL Rotation;
    C3dVector Scale;
    double ShearYX = 0.0;  // share of row X in row Y, relative to the Y scale
    double ShearZX = 0.0;  // share of row X in row Z, relative to the Z scale
    double ShearZY = 0.0;  // share of row Y in row Z, relative to the Z scale

    // Default position, zero scale and shears; the rotation is left as it was. The zero scale
    // means the record must be filled before it is built into a matrix.
    void Init();
};

std::ostream& operator<<(std::ostream& os, const STransformComponents& t);
