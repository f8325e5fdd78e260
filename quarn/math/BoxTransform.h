#pragma once
// A box taken through an affine matrix: the axis-aligned box of its eight corners, each taken
// through the matrix as a point.

#include "quarn/math/34Matrix.h"
#include "quarn/math/BoundingBox.h"

SBoundingBox& TransformBounds(const SBoundingBox& box, SBoundingBox& out, const C34Matrix& m);
