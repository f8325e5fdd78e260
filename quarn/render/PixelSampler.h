#pragma once
// The pixel sampler: shoots the primary rays of one pixel at the positions of the quality mode,
// has each shaded, weighs each colour by the reconstruction filter of its distance from the
// pixel centre and returns the weighted mean. It also names the object the pixel shows, for
// picking. Depth of field moves a ray's origin over the lens and aims it at the focal plane.
//
// Every operation exists as a single-thread form (ST) and a thread-indexed form (MT) that
// touches only the thread's own permutation, stacks and counters.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/ShadingOps.h"  // ClampColor

class C3dObject;
class C3dRaytraceParm;
struct C3dViewgrid;
struct SRay;

// Reconstruction filters f(distance from the pixel centre, radius).
double BoxFilter(double d, double r);
double QuadraticFilter(double d, double r);
double CubicBSplineFilter(double d, double r);
double CatmullRomFilter(double d, double r);
double MitchellNetravaliFilter(double d, double r);
double SineFilter(double d, double r);
// The filter of the parameters' filter type (2 quadratic, 3 cubic B-spline, 5 Catmull-Rom,
// 6 Mitchell-Netravali, 7 sine, anything else box) stored in the parameters.
void SelectFilter(C3dRaytraceParm& parameters);

// Sample i's position in the pixel (0..1 each way) by the quality mode, and its stratum (-1
// but in the stratified mode, which first reshuffles the permutation at i = 0).
void SampleOffsetST(C3dRaytraceParm& parameters, double& x, double& y, int32_t& stratum, int32_t i);
void SampleOffsetMT(C3dRaytraceParm& parameters, double& x, double& y, int32_t& stratum, int32_t i,
                    int32_t threadIndex);
// Every permutation back to the identity.
void InitStratifiedSamples(C3dRaytraceParm& parameters);
// In the stratified mode with 1 <= n x n <= 256: (n x n) / 2 exchanges of two random entries.
void ShuffleStrataST(C3dRaytraceParm& parameters);
void ShuffleStrataMT(C3dRaytraceParm& parameters, int32_t threadIndex);

// The unnormalised direction of the primary ray through screen point (u, v), each -0.5..0.5:
// from the origin (the eye) to the point of the view plane, which lies round the grid's
// view-plane centre; the panorama projection also sets the origin to the view position (the eye).
void CameraRayDirection(const C3dViewgrid& view, C3dVector& origin, C3dVector& direction, double u, double v);
// Moves the ray's origin over the lens disk of stratum k and aims it at the focal plane;
// nothing for k < 0 or a zero focal distance or aperture.
void ApplyDepthOfField(SRay& ray, int32_t stratum, double focalDistance, double aperture);

struct SPixelSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The colour of pixel (x, y) from the given number of samples; picked (when not null) gets the
// object sample 0 shows, when it or an enclosing group is selected.
void RenderPixelST(C3dColor& colour, C3dObject** picked, C3dRaytraceParm& parameters, const C3dVector& cameraOrigin,
                   const SPixelSize& size, int32_t x, int32_t y, int32_t samples);
void RenderPixelMT(const SPixelSize& size, C3dColor& colour, C3dObject** picked, C3dRaytraceParm& parameters,
                   const C3dVector& cameraOrigin, int32_t x, int32_t y, int32_t samples, int32_t threadIndex);

// RenderPixelMT of count pixels (xs[k], y) of one row, each colour (and picked object, when
// picked is not null) exactly as RenderPixelMT gives it. Where the render allows, the camera
// rays go through the acceleration structure in packets of eight (the pixels' samples in order),
// then each is shaded alone.
void RenderPixelsMT(const SPixelSize& size, C3dColor* colours, C3dObject** picked, C3dRaytraceParm& parameters,
                    const C3dVector& cameraOrigin, const int32_t* xs, int32_t count, int32_t y, int32_t samples,
                    int32_t threadIndex);
// Whether RenderPixelsMT may trace packets (on by default); answers the setting before. For
// tests and benchmarks that compare the two ways.
bool UsePrimaryRayPackets(bool on);

// Builds, shades and filters the primary ray through pixel position (px, py) (image pixels,
// fractions included): the part the pixel sampler and the antialiasing pass share. The ray
// is left with its colour clamped unless the parameters ask otherwise. The ray's record is
// built here from nothing: it may be the unbuilt ray of a URayRoom. flares false leaves the
// light flares out, for a run of rays of a render where no light shows one.
void TracePrimaryRay(SRay& ray, C3dRaytraceParm& parameters, const C3dVector& cameraOrigin, const SPixelSize& size,
                     double px, double py, int32_t stratum, int32_t threadIndex, bool threaded, bool flares = true);

// What a primary ray sees once it has its medium: the hit shading (ShadePrimaryRayST/MT, the
// default). Benchmarks and tests may put another shader here; FindNearestHitST/MT only find the
// nearest hit through the parameters' acceleration structure and leave the colour as it is.
using CPrimaryRayShader = void (*)(SRay& ray);
extern CPrimaryRayShader gShadePrimaryRayST;
extern CPrimaryRayShader gShadePrimaryRayMT;
void ShadePrimaryRayST(SRay& ray);
void ShadePrimaryRayMT(SRay& ray);
void FindNearestHitST(SRay& ray);
void FindNearestHitMT(SRay& ray);
