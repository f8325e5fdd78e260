#pragma once
// Preparing an HDRI image to light the scene: the image's orientation, a dense set of samples
// over the sphere (one per small patch of a subdivided icosahedron), their reduction to the
// image's light samples, and the document's HDRI light bound to the image. User-interface
// thread only: it writes the program-wide HDRI orientation.

#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"

class C3dHDRImage;

// A small patch of the sphere: its three corners, its centre (the normalised sum of the
// corners) and the angular-map coordinates of the corners and then the centre.
struct SHdriSamplePatch {
    C3dVector corners[3];
    C3dVector centre;
    double u[4] = {0.0, 0.0, 0.0, 0.0};
    double v[4] = {0.0, 0.0, 0.0, 0.0};
};

// The divisions of each icosahedron face.
constexpr int32_t kHdriPatchDivisions = 20;
// Patches whose centre lies further down the z axis than this are never sampled.
constexpr double kHdriLowestPatchZ = -0.9;

// The icosahedron's 20 faces, each subdivided, all into out (corners only).
void BuildIcosphereTriangles(std::vector<SHdriSamplePatch>& out);
// The icosphere's patches with their centres and angular-map coordinates, those facing down
// the z axis left out.
void BuildHdriSampleTriangles(std::vector<SHdriSamplePatch>& out);
// One dense sample per patch: its centre's direction and the mean of the image's colour at its
// corners and centre, divided by the sample count and doubled. Replaces the image's samples.
void BuildHdriSamples(C3dHDRImage& image);
// The median-cut depth of the light-sample extraction: 4, or with the image's use-quality
// flag 4 + the nearest whole step of 12 above 4 in its quality x 100 (12 at quality 1).
int32_t HdriSampleQuality(const C3dHDRImage& image);
// Orients the image, samples it densely, extracts its light samples, makes the current
// document's HDRI light when it has none and binds it to the image with the image's shadow
// settings; then marks the image prepared.
void PrepareHdriLighting(C3dHDRImage* image, bool useQuality);
