/*
 * Forwards a light's stored values to the context, stopping after the on/off switch when the light
 * is off.
 */
#include "garnet/kernel/GarnetLight.h"

#include "garnet/kernel/GarnetContext.h"

void CGarnetLight::GarnetRender()
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    const auto index = uint32_t(index_);
    // Sent before the early return, so that a light turned off is still disabled.
    context->EnableLight(index, state_);
    if (!state_)
        return;
    context->PushMatrix();
    if (spot_) {
        position_[3] = 1.0f;
        context->SetSpotLight(index, position_, direction_, cutoff_, exponent_, attenuation_);
    } else {
        position_[3] = 0.0f;
        context->SetInfiniteLightPos(index, position_);
    }
    context->SetLightColor(index, &ambient_.r, &diffuse_.r, &specular_.r);
    context->PopMatrix();
}
