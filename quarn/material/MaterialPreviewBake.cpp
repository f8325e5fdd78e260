/*
 * Samples a material over a grid of each parametric face of an object and writes the results as
 * RGBA texels. For each texel it builds a hit from the surface point, runs the material's hit
 * evaluation on a copy of the constant values, and turns the shaded sample into bytes. Memory is
 * asked for first, and without texels the bake ends before the first evaluation.
 */
#include "quarn/material/MaterialPreviewBake.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/WindowsEnv.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/math/Clamp.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kPreviewBakeGamma = 0.625;

uint8_t PreviewBakeByte(float component)
{
    // The result is cut, not rounded: 0.5 gives 0.648 * 255 = 165.3, stored as 165. The clamp
    // comes first, since a negative base has no real power here.
    return uint8_t(std::pow(ClampDouble(component, 0.0, 1.0), kPreviewBakeGamma) * 255.0);
}

}  // namespace

void AllocPreviewTexture(uint32_t size, CGarnetTexture& texture, PreviewMemoryCheck memoryAvailable)
{
    if (!memoryAvailable)
        memoryAvailable = &CWindowsEnv::CheckAvailWindowsMemeory;
    if (memoryAvailable(size * 256))
        texture.AllocTexture(size, kPreviewBakeSide);
    else
        texture.AllocTexture(0, 0);
}

void BakePreviewTexture(C3dMaterial& material, CGarnetTexture& texture, C3dObject& object)
{
    BakePreviewTexture(material, texture, object, nullptr);
}

void BakePreviewTexture(C3dMaterial& material, CGarnetTexture& texture, C3dObject& object,
                        PreviewMemoryCheck memoryAvailable)
{
    SSurfaceSample constants;
    constants.ClearColors();
    material.PrepareFresnelTerms();
    constants.InitFromMaterial(material);
    const bool alphaFromTransOnly = (material.Flags() & C3dMaterial::kAlphaFromTransOnly) != 0;
    const bool alphaByBrightness = (material.Flags() & C3dMaterial::kAlphaByBrightness) != 0;

    // The faces lie side by side, so six faces need a texture 768 texels wide.
    const uint32_t faces = object.UVPatchCount();
    const uint32_t width = kPreviewBakeSide * faces;
    AllocPreviewTexture(width, texture, memoryAvailable);
    if (!texture.Texels())
        return;

    // With more than one processor the threaded path is used with slot 0, although this loop runs
    // on one thread.
    const bool threaded = GetProcessorCount() > 1;
    // The altitude of a point is its world height over 10.
    const SBoundingBox sceneBox{C3dVector(-10.0, -2.0, -10.0), C3dVector(10.0, 10.0, 10.0)};
    const C34Matrix& toWorld = object.GetWorldMatrix();

    for (uint32_t row = 0; row < kPreviewBakeSide; ++row) {
        // Coordinates run from 0 to 127/128; the far edge at 1 is not sampled.
        const double v = double(row) / kPreviewBakeSide;
        for (uint32_t column = 0; column < kPreviewBakeSide; ++column) {
            const double u = double(column) / kPreviewBakeSide;
            for (uint32_t face = 0; face < faces; ++face) {
                SHitPoint hit;
                object.UVToPoint(u, v, hit.objectPoint, int32_t(face));
                object.NormalAt(hit.normal, hit.objectPoint, int32_t(face));
                toWorld.TransformPoint(hit.objectPoint, hit.worldPoint);
                // The hit evaluation may bend this copy, so it must be set afresh for each texel.
                hit.shadingNormal = hit.normal;
                hit.u = u;
                hit.v = v;
                hit.tangentU = C3dVector(1.0, 0.0, 0.0);
                hit.tangentV = C3dVector(0.0, 0.0, -1.0);
                hit.object = &object;
                hit.threadIndex = 0;

                // Every texel starts from the constants: the textured rules work on the
                // sample's current values.
                SSurfaceSample s = constants;
                if (threaded)
                    material.EvaluateHitMT(hit, s, sceneBox);
                else
                    material.EvaluateHitST(hit, s, sceneBox);

                C3dColor colour = PreviewSurfaceColor(s);
                colour += PreviewTransmissionColor(s);
                colour += PreviewReflectionColor(s);
                uint8_t rgba[4] = {PreviewBakeByte(colour.r), PreviewBakeByte(colour.g), PreviewBakeByte(colour.b), 0};
                // Without the flag, full transparency still leaves 0.6, an alpha of 153.
                const double opacity = alphaFromTransOnly ? 1.0 - s.transparency : 1.0 - 0.4 * s.transparency;
                uint32_t alpha = uint32_t(ClampDouble(opacity, 0.0, 1.0) * 255.0);
                // The brightness can exceed one byte's worth; the scaled alpha is held to 255.
                if (alphaByBrightness)
                    alpha = std::min<uint32_t>(255, (uint32_t(rgba[0]) + rgba[1] + rgba[2]) * alpha / 255);
                rgba[3] = uint8_t(alpha);
                // Column 5 of face 2 lands at 5 + 128 * 2 = 261.
                texture.SetTexel(column + kPreviewBakeSide * face, row, rgba);
            }
        }
    }
}
