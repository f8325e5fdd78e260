#pragma once
// Pieces of hit shading: the reflected and refracted directions about the shading normal, the
// colour filter a child applies before it reaches its parent, the gloss of blurred
// reflections and refractions, and the grey values of the distance and altitude render modes.

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

struct SRay;

// R = D - 2 (D . N) N.
C3dVector ReflectDirection(const SRay& ray);
// The direction refracted with relative index r into out; false for a total internal
// reflection, which leaves out the ray's direction.
bool RefractDirection(const SRay& ray, double r, C3dVector& out);
// The ray's colour times its colour filter, per component.
void ApplyRayFilter(SRay& ray);
// Gloss of blurred rays from the sample's specular exponent colour: with m the mean of its
// components (factor 0.333333), tan(0.5235987755982988 ^ (12 - 12 m)) x 100.
double GlossFromExponent(const C3dColor& specularExponent);
// Distance mode: the hit's camera-space depth across the view box, white without a hit. A box
// without depth (or height, for altitude) gives 0 rather than a division by zero.
void DistanceShade(SRay& ray);
// Altitude mode: the hit's height across the scene box, black without a hit.
void AltitudeShade(SRay& ray);
