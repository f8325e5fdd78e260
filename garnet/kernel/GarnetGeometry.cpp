#include "garnet/kernel/GarnetGeometry.h"

#include <algorithm>
#include <new>

#include "garnet/kernel/GarnetContext.h"

GarnetPrimitive::GarnetPrimitive(const GarnetPrimitive& other) : type_(other.type_), vertices_(other.vertices_)
{
    if (other.clipPlane_)
        SetClipPlane(other.clipPlane_.get());
}

GarnetPrimitive& GarnetPrimitive::operator=(const GarnetPrimitive& other)
{
    if (this != &other) {
        type_ = other.type_;
        vertices_ = other.vertices_;
        if (other.clipPlane_)
            SetClipPlane(other.clipPlane_.get());
        else
            clipPlane_.reset();
    }
    return *this;
}

int32_t GarnetPrimitive::AppendVertex(const GarnetVertex& vertex)
{
    try {
        vertices_.push_back(vertex);
    } catch (const std::bad_alloc&) {
        return 9;
    }
    return 0;
}

void GarnetPrimitive::SetClipPlane(const double plane[4])
{
    if (!clipPlane_)
        clipPlane_ = std::make_unique<double[]>(4);
    std::copy(plane, plane + 4, clipPlane_.get());
}

void CGarnetGeometry::InitPrimitiveArray(size_t n)
{
    Detach();
    primitives_.resize(n);
}

void CGarnetGeometry::Detach()
{
    primitives_.clear();
    dirty_ = true;
}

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
