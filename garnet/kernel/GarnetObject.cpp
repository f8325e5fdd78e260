#include "garnet/kernel/GarnetObject.h"

#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetTexture.h"

void CGarnetObject::UpdateGeometryAttribute()
{
    const bool wire = booleanAttribute_ == kGarnetBooleanNegative || booleanAttribute_ == kGarnetBooleanIntersecting;
    const eGeometryType type = wire ? kGarnetWireframeGeometry : kGarnetStyledGeometry;
    for (CGarnetGeometry* geometry : geometries_)
        if (geometry)
            geometry->SetGeometryType(type);
}

void CGarnetObject::GarnetRender(eGeometryDetail detail, const CRGBAColor& color)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    // The transparent pass would test every fragment of an opaque object and keep none.
    if (context->RenderPass() == CGarnetContext::kTransparentRenderPass && DrawsOnlyOpaque(color))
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

bool CGarnetObject::DrawsOnlyOpaque(const CRGBAColor& color) const
{
    CGarnetContext* context = CGarnetContext::m_pGarnetContext;
    // Only a material the style applies sets the lit alpha; without one it is whatever the
    // frame left, which the kernel does not know.
    if (!context || !material_ || !context->GetRenderStyle().NeedMaterial())
        return false;
    if (color.a < 1.0f || material_->GetDiffuse().a < 1.0f)
        return false;
    if (const CGarnetTexture* texture = material_->Texture())
        return texture->IsOpaque();
    return !context->Texture2DEnabled();
}
