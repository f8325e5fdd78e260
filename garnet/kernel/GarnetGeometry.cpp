#include "garnet/kernel/GarnetGeometry.h"

#include "garnet/kernel/GarnetContext.h"

void CGarnetGeometry::DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color,
                                   const CMatrix& m)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    context->PushMatrix();
    context->MultModelViewMatrix(m);
    context->DrawBoundBox(min, max, color);
    context->PopMatrix();
}

void CGarnetGeometry::DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    if (CGarnetContext* context = CGarnetContext::Context())
        context->DrawTrajectoryLine(vertices, color);
}

void CGarnetGeometry::DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    if (CGarnetContext* context = CGarnetContext::Context())
        context->DrawTrajectoryHandles(vertices, color);
}
