#pragma once
// Light flares: a light whose state flags carry C3dLight::kShownAsFlare paints its flare material
// over every camera ray that passes within the flare's cone around the light, whatever the ray
// hit (nothing hides a flare). The cone's half-angle grows with the light's size.

struct SRay;
class C3dRaytraceParm;

// Lays the flares of the render's flare lights, in the order of its light list, onto the camera
// ray's colour. Changes nothing else; allocates nothing.
void AddLightFlares(SRay& ray);
// Whether any light of the render's light list shows a flare: where none does, AddLightFlares
// changes nothing, and a run of camera rays may leave it out.
bool RenderShowsLightFlares(C3dRaytraceParm& parameters);
// The half-angle of the flare of a light of the given size (its scaled extent's length), in
// radians, in single precision: about 6.1e-17 for a light without extent.
float FlareHalfAngle(double size);
