// The HDRI image's lighting preparation.

#include "quarn/light/HdriLighting.h"

#include <algorithm>
#include <cmath>

#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/light/Lights.h"
#include "quarn/math/34Matrix.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

constexpr double kHdriPatchHalfPi = 1.5707963267948966;
constexpr double kHdriPatchInvTwoPi = 0.159154943;

// The unit icosahedron: one vertex on each pole, two rings of five between.
void HdriIcosahedronVertices(C3dVector (&v)[12])
{
    const double deg = 0.017453292519943295;
    v[0] = C3dVector(0.0, 1.0, 0.0);
    for (int k = 0; k < 5; ++k) {
        // The lower ring is turned by 36 degrees, half a step, so its vertices sit between those
        // of the upper one. The rounded factors 0.894427 and 0.447214 keep each vertex at unit
        // length.
        const double upper = 72.0 * k * deg, lower = (36.0 + 72.0 * k) * deg;
        v[1 + k] = C3dVector(0.894427 * std::cos(upper), 0.447214, -0.894427 * std::sin(upper));
        v[6 + k] = C3dVector(0.894427 * std::cos(lower), -0.447214, -0.894427 * std::sin(lower));
    }
    v[11] = C3dVector(0.0, -1.0, 0.0);
}

// Each face as a corner and its two edge ends.
constexpr int kHdriIcosahedronFaces[20][3] = {
    {0, 1, 2},  {0, 2, 3},  {0, 3, 4},  {0, 4, 5},  {0, 5, 1},  {1, 10, 6}, {2, 6, 7},
    {3, 7, 8},  {4, 8, 9},  {5, 9, 10}, {6, 2, 1},  {7, 3, 2},  {8, 4, 3},  {9, 5, 4},
    {10, 1, 5}, {11, 7, 6}, {11, 8, 7}, {11, 9, 8}, {11, 10, 9}, {11, 6, 10}};

// The angular-map position of a unit direction (the centre of the map looks along +z).
void HdriAngularMapPoint(const C3dVector& p, double& u, double& v)
{
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    // On the z axis the division by r below would fail, so the point takes the middle of the map.
    if (r <= 0.0) {
        u = v = 0.5;
        return;
    }
    // The distance from the middle grows with the angle from +z: for (1, 0, 0) the angle is a
    // quarter turn, so a is 0.25 and the point lands at (0.75, 0.5). The clamp keeps acos valid
    // when rounding takes z past 1.
    const double a = std::acos(std::clamp(p.z, -1.0, 1.0)) * kHdriPatchInvTwoPi / r;
    u = a * p.x + 0.5;
    v = 0.5 - a * p.y;
}

} // namespace

void BuildIcosphereTriangles(std::vector<SHdriSamplePatch>& out)
{
    C3dVector vertices[12];
    HdriIcosahedronVertices(vertices);
    std::vector<SMeshBuilder> polygons;
    // Room for divisions squared polygons on each of the 20 faces.
    polygons.reserve(20 * kHdriPatchDivisions * kHdriPatchDivisions);
    for (const auto& face : kHdriIcosahedronFaces)
        TessellateQuad(vertices[face[0]], vertices[face[1]], vertices[face[2]], polygons, kHdriPatchDivisions);
    out.reserve(out.size() + polygons.size());
    for (const SMeshBuilder& polygon : polygons) {
        if (polygon.points.size() < 3)
            continue;
        SHdriSamplePatch patch;
        for (int i = 0; i < 3; ++i)
            patch.corners[i] = polygon.points[size_t(i)];
        out.push_back(patch);
    }
}

void BuildHdriSampleTriangles(std::vector<SHdriSamplePatch>& out)
{
    std::vector<SHdriSamplePatch> all;
    BuildIcosphereTriangles(all);
    out.reserve(out.size() + all.size());
    for (SHdriSamplePatch& patch : all) {
        const C3dVector* c = patch.corners;
        // The sum needs no division by 3, because normalizing removes its length.
        patch.centre = C3dVector(c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z);
        patch.centre.Normalize();
        // Low patches are dropped, so the number of samples is known only after this loop.
        if (patch.centre.z < kHdriLowestPatchZ)
            continue;
        for (int i = 0; i < 3; ++i)
            HdriAngularMapPoint(c[i], patch.u[i], patch.v[i]);
        // Slot 3 holds the centre, after the three corners.
        HdriAngularMapPoint(patch.centre, patch.u[3], patch.v[3]);
        out.push_back(patch);
    }
}

// Replaces the image's samples with one per patch, keeping both arrays and lightSampleCount at the
// same size n.
void BuildHdriSamples(C3dHDRImage& image)
{
    std::vector<SHdriSamplePatch> patches;
    BuildHdriSampleTriangles(patches);
    const size_t n = patches.size();
    image.lightDirections.assign(n, C3dVector());
    image.lightColors.assign(n, C3dColor());
    image.lightSampleCount = int32_t(n);
    if (n == 0)
        return;
    // The 0.25 averages the four look-ups of a patch and 2 / n shares the light among the patches.
    // With 100 patches the scale is 0.005: four look-ups of 1 give 0.02, and all patches together
    // 2.
    const double scale = 0.25 / double(n) * 2.0;
    for (size_t i = 0; i < n; ++i) {
        const SHdriSamplePatch& patch = patches[i];
        const C3dVector* points[4] = {&patch.corners[0], &patch.corners[1], &patch.corners[2], &patch.centre};
        double r = 0.0, g = 0.0, b = 0.0;
        for (const C3dVector* p : points) {
            C3dColor c;
            image.LookupDirection(*p, c, true, false);
            r += c.r;
            g += c.g;
            b += c.b;
        }
        image.lightDirections[i] = patch.centre;
        image.lightColors[i] = C3dColor(float(r * scale), float(g * scale), float(b * scale));
    }
}

// Gives 4 without quality, otherwise 4 plus one step for each 12 points of quality above 4,
// rounded to the nearest. Quality 0.5 gives 4 + 4 = 8 and quality 1 gives 4 + 8 = 12; anything up
// to 0.04 stays at 4.
int32_t HdriSampleQuality(const C3dHDRImage& image)
{
    if (!image.preparedWithQuality)
        return 4;
    const double q = std::max(image.quality * 100.0, 4.0);
    return 4 + int32_t(std::trunc((q - 4.0) / 12.0 + 0.5));
}

void PrepareHdriLighting(C3dHDRImage* image, bool useQuality)
{
    if (!image)
        return;
    // The image's frame: its angles (a, b, c) turn it by (pi/2 - b, a, c).
    C34Matrix orientation;
    orientation.SetEulerAnglesXYZ(
        C3dVector(kHdriPatchHalfPi - image->orientation[1], image->orientation[0], image->orientation[2]));
    // The rotation is copied into shared state before the samples are built, so each preparation
    // overwrites the last image's.
    SHdriOrientation& global = HdriOrientation();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            global.m[r][c] = orientation.m[r][c];

    // Has to be set before HdriSampleQuality, which reads it.
    image->preparedWithQuality = useQuality ? 1 : 0;
    BuildHdriSamples(*image);
    image->ExtractLightSamples(double(HdriSampleQuality(*image)));

    // Without a current document only the image is prepared.
    if (C3dDocument* document = GetCurrentDocument()) {
        document->CreateHdriLightForSky(document->Database(), image);
        // The cast also covers a document whose light is missing or of another class.
        if (auto* light = dynamic_cast<C3dHDRILight*>(document->HdriLight())) {
            light->SetHDRImage(image);
            // The fade is the complement of the intensity: 0.7 gives 0.3, and an image that casts
            // no shadows gives 1.
            light->shadowFade = image->castShadows ? 1.0 - double(image->shadowIntensity) : 1.0;
            light->softShadow = double(image->shadowSoftness);
        }
    }
    // Set last; SetupPreviewLight reads it to avoid preparing the image again.
    image->lightingPrepared = 1;
}
