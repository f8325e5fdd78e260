#include "garnet/kernel/GarnetObject.h"

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"

void CGarnetObject::UpdateGeometryAttribute()
{
    const eGeometryType type = booleanAttribute_ == 2 || booleanAttribute_ == 3 ? kGarnetWireframeGeometry
                                                                                : kGarnetStyledGeometry;
    for (CGarnetGeometry* geometry : geometries_)
        if (geometry)
            geometry->SetGeometryType(type);
}

void CGarnetObject::GarnetRender(eGeometryDetail detail, const CRGBAColor& color)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    const CGarnetMaterial* material = context->GetRenderStyle().NeedMaterial() ? material_ : nullptr;
    context->PushMatrix();
    context->MultModelViewMatrix(transform_);
    if (const CGarnetGeometry* geometry = GetGeometry(detail))
        context->DrawGeometry(*geometry, material, color);
    context->PopMatrix();
}
