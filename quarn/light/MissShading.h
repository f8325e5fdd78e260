#pragma once
// The shading of rays that hit nothing: the light an escaped shadow ray brings back, and the
// background other rays see (the HDRI image, a visible cluster light or the sky) with the
// medium along the ray.

#include <cstdint>

#include "quarn/scene/ShadingServices.h"

class C3dHDRImage;
class C3dSky;
struct SRay;

// Sky flag (second word): the dome's first colour stays under an HDRI background.
constexpr uint32_t kKeepDomeUnderHdri = 0x4000;
// Environment flag: the HDRI background's look-ups follow the depth of field.
constexpr uint32_t kHdriDepthOfField = 0x2000000;

// Fills the ray's colour (or, for a shadow ray, its transmissions) with the medium's values:
// transmission and filter scale the colour weight, the fog is blended (or added) into the
// colour. threadIndexed selects the thread-indexed sky, image and cluster routines.
void ShadeMiss(SRay& ray, const SMediumFog& medium, bool threadIndexed);
void ShadeMissST(SRay& ray, const SMediumFog& medium);
void ShadeMissMT(SRay& ray, const SMediumFog& medium);

// The HDRI image along the ray (bent towards the ray's lens offset under depth of field) added
// to its colour, then the sky over it with the image's sky blend (with a black zenith unless
// the sky keeps its dome colour). The sky is not written. The ST form uses the single-thread
// texture state, the MT form the ray's thread's.
void AddHDRIBackground(SRay& ray, const C3dSky& sky, const C3dHDRImage& image, bool threadIndexed);
void AddHDRIBackgroundST(SRay& ray, const C3dSky& sky, const C3dHDRImage& image);
void AddHDRIBackgroundMT(SRay& ray, const C3dSky& sky, const C3dHDRImage& image);

// Installs the miss shading and the lighting (LightShading.h) into the render's shading
// services, and the volumetric light into the sky.
void InstallLightShadingServices();

// The sky's light added to a shadow ray that escaped the scene. Installed by the sky; empty:
// nothing.
extern void (*gEscapedShadowRay)(SRay& ray, const C3dSky& sky, bool threadIndexed);
