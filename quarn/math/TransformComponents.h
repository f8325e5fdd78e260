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

    // Copies the position (its last two float fields 0 in the target), the rotation with its
    // turn count but not the flip flag, the scale and the shears; answers the target.
    static STransformComponents& Copy(STransformComponents& target, const STransformComponents& source)
    {
        target.Position.CopyPosition(source.Position);
        target.Rotation.Assign(source.Rotation);
        target.Scale = source.Scale;
        target.ShearYX = source.ShearYX;
        target.ShearZX = source.ShearZX;
        target.ShearZY = source.ShearZY;
        return target;
    }
};

// The name the editing code gives an object's transform components.
struct CTransformation {
    using SComp = STransformComponents;
};

std::ostream& operator<<(std::ostream& os, const STransformComponents& t);
