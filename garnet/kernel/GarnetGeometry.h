#pragma once
// CGarnetGeometry: the kernel's geometry. Its static overlay operations draw through the
// singleton context, each under a matrix of its own that leaves the context's as it was.

#include "garnet/kernel/GarnetVertex.h"
#include "garnet/kernel/KernelTypes.h"

class CGarnetGeometry {
public:
    // The box's twelve edges in the colour, under m; nothing without a context.
    static void DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color, const CMatrix& m);
    // A trajectory's line ends (in pairs) and its key points, forwarded to the context.
    static void DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color);
    static void DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color);
};
