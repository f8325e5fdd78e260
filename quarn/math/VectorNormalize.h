#pragma once
// Division and normalisation of a C3dVector with the tolerances that tessellation and the mesh
// booleans rely on; apart from the other vector operations so that code drawing wireframes (whose
// edge type differs from the point edges there) can use them too.

#include "quarn/math/3dVector.h"

// out = v / s; the zero vector when |s| < 1e-7.
C3dVector& DivideVector(C3dVector& out, const C3dVector& v, double s);
// In place to unit length; below 1e-9 retried after scaling by 1e7, and the zero vector when
// still too short.
void NormalizeVector(C3dVector& v);
