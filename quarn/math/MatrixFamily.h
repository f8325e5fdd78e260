#pragma once
// The matrix family in one include: the 3x3, affine 3x4 and 4x4 matrices over double and
// float, packed and row-aligned, and the members C34Matrix shares with them.
//
// Nothing in the running program depends on the family; the scene's own transforms are
// C34Matrix values with the operations of 34Matrix.h, whose products apply their FIRST operand
// first, while every product of the family applies its SECOND operand first.

#include "quarn/math/33MatrixL.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/34MatrixAL.h"
#include "quarn/math/34MatrixAR.h"
#include "quarn/math/34MatrixR.h"
#include "quarn/math/44Matrix.h"
