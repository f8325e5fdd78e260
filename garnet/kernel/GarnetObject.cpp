#include "garnet/kernel/GarnetObject.h"

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetMaterial.h"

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
    // Bracketed by an attribute push and pop, so that a texture bound here does not reach the
    // next object.
    context->PushAllAttributes();
    const bool withMaterial = context->GetRenderStyle().NeedMaterial() && material_;
    if (withMaterial) {
        context->SetMaterialState(*material_, kGarnetFrontAndBack);
        material_->AttachTexture();
    }
    context->PushMatrix();
    context->MultModelViewMatrix(transform_);
    context->SetColor(&color.r);
    CGarnetGeometry* geometry = GetGeometry(detail);
    if (geometry) {
        context->NoteObjectDraw(geometry, withMaterial ? material_ : nullptr, color);
        geometry->Draw(0);
    }
    context->PopMatrix();
    context->PopAttributes();
}
