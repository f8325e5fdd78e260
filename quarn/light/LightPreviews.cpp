// The lights in the views and the OpenGL preview: the wireframe tables of the parallel, distant
// and cluster lights, the sun symbol, and the preview objects of every light with a shape (drawn
// as wireframes, except the parallel light's beam, which takes the render style).

#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/PreviewTessellators.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/sky/3dSky.h"

namespace {

// Gives lights their preview objects and wireframes. Lights of one fixed form hand a slot and a
// tessellator to BuildSharedFixedPreview, while the cluster and parallel lights keep geometry of
// their own, because their shape can change. Wireframes of those two pick a table by the same
// shape code as the preview, so both views agree. The sun draws no body, only a mark towards it or
// towards the point opposite.
constexpr uint32_t kLightPreviewCount = 6;
constexpr uint32_t kSunColour = 0xA0A000;
constexpr uint32_t kAntiSunColour = 0x0000A0;
constexpr uint32_t kSunRelativeToCamera = 0x200;  // SkyFlags

// These wrappers fix the count, or the box's bounds, so that each tessellator fits the
// one-argument function pointer the helpers take.
void LightPreviewSphere(CGarnetGeometry& g) { TessellatePreviewSphere(g, kLightPreviewCount); }
void LightPreviewCone(CGarnetGeometry& g) { TessellatePreviewCone(g, kLightPreviewCount); }
void LightPreviewCylinder(CGarnetGeometry& g) { TessellatePreviewCylinder(g, kLightPreviewCount); }
void LightPreviewBox(CGarnetGeometry& g) { TessellatePreviewBox(nullptr, g); }

int32_t LightSharedPreview(C3dObject& light, const CGarnetRenderStyle& style, int32_t slot,
                           void (*tessellate)(CGarnetGeometry&))
{
    // The wireframe type is fixed here, whatever render style comes in.
    return BuildSharedFixedPreview(light, style, slot, tessellate, kGarnetWireframeGeometry, false);
}

// A light's own geometry of one of two shapes; a change of the shape builds it again (the two
// shapes share a key).
int32_t LightOwnPreview(C3dObject& light, std::unique_ptr<CGarnetGeometry>& geometry, uint32_t& builtShape,
                        uint32_t shape, bool curved, void (*curve)(CGarnetGeometry&))
{
    if (!EnsureOwnPreview(light, geometry))
        return kErrOutOfMemory;
    CGarnetObject* preview = light.PreviewObject();
    // Resetting the detail level makes the tessellator see stale geometry. Without it, a light
    // switched from round to square would keep its old form.
    if (shape != builtShape) {
        geometry->SetDetailLevel(~0u);
        builtShape = shape;
    }
    static const SBoundingBox kUnitBox{C3dVector(-1, -1, -1), C3dVector(1, 1, 1)};
    if (curved)
        curve(*geometry);
    else
        TessellatePreviewBox(&kUnitBox, *geometry);
    preview->SetGeometry(geometry.get(), geometry.get(), geometry.get());
    return kNoErr;
}

// The symbol in one direction: a cross and its diagonals about the projected point.
void LightSunMark(C3dDraw& draw, const C3dVector& at, int32_t size, uint32_t colour)
{
    int32_t x = 0, y = 0;
    draw.ProjectPoint(at, x, y);
    draw.currentColour = colour;
    // 0.7 is close to the cosine of 45 degrees, so the diagonals are about as long as the cross.
    // Size 24 gives 16.8, cut to 16, and an arm of about 22.6.
    const double s = size, d = int32_t(0.7 * size);
    draw.DrawLine2D(x - s, y, x + s, y);
    draw.DrawLine2D(x, y - s, x, y + s);
    draw.DrawLine2D(x - d, y - d, x + d, y + d);
    draw.DrawLine2D(x - d, y + d, x + d, y - d);
}

} // namespace

int32_t C3dPyramidLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return LightSharedPreview(*this, style, kPreviewSlotPyramidLight, &TessellatePreviewPyramid);
}

int32_t C3dCubeLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return LightSharedPreview(*this, style, kPreviewSlotCubeLight, &LightPreviewBox);
}

int32_t C3dCylinderLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return LightSharedPreview(*this, style, kPreviewSlotCylinderLight, &LightPreviewCylinder);
}

int32_t C3dConeLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return LightSharedPreview(*this, style, kPreviewSlotConeLight, &LightPreviewCone);
}

int32_t C3dSphereLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return LightSharedPreview(*this, style, kPreviewSlotSphereLight, &LightPreviewSphere);
}

int32_t C3dDistantLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    // Same slot and tessellator as C3dSphereLight, so the two must change together; a different
    // form here would need its own slot.
    return LightSharedPreview(*this, style, kPreviewSlotSphereLight, &LightPreviewSphere);
}

int32_t C3dClusterLight::BuildPreviewObject(const CGarnetRenderStyle&)
{
    const int32_t err = LightOwnPreview(*this, previewGeometry, previewShape, clusterShape,
                                        clusterShape == FourCC("sphr"), &LightPreviewSphere);
    // Set only on success, as the geometry may not exist after a failure. The parallel light
    // leaves the type alone, which lets its beam follow the render style.
    if (!err)
        previewGeometry->SetGeometryType(kGarnetWireframeGeometry);
    return err;
}

int32_t C3dParallelLight::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    // Any shape code other than the round one becomes a box, matching the table choice in
    // DrawWireframe.
    if (int32_t err = LightOwnPreview(*this, previewGeometry, previewShape, shape, shape == FourCC("roun"),
                                      &LightPreviewCylinder))
        return err;
    // The material is not refreshed while the style reports tracking.
    if (!style.Tracking())
        UpdatePreviewMaterial();
    return kNoErr;
}

bool C3dParallelLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gParallelLightTables[shape == FourCC("roun") ? 0 : 1]);
}

bool C3dDistantLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gDistantLightTables);
}

bool C3dClusterLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gClusterLightTables[clusterShape == FourCC("sphr") ? 0 : 1]);
}

bool C3dSunLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    const C3dDocument* document = C3dDocument::sCurrentDocument;
    C3dObject* camera = draw.camera;
    // Having nothing to draw still returns true: no camera, one without perspective, no document,
    // or the symbol switched off.
    if (!camera || !(camera->AttributeFlags() & C3dCamera::kPerspective) || !document || !document->SunSymbolShown())
        return true;
    // Row 2 of the world matrix is the camera's z axis and row 3 its position. Normalising the
    // axis removes the camera's scale.
    const C34Matrix& w = camera->GetWorldMatrix();
    C3dVector axis(w.m[2][0], w.m[2][1], w.m[2][2]);
    axis.Normalize();
    C3dVector sun = sunVector;
    sun.Normalize();
    // With this flag the sun vector is given in the camera's space, so it is turned into world
    // space before being compared with the world axis.
    if (const auto* sky = dynamic_cast<const C3dSky*>(document->Sky()); sky && (sky->SkyFlags & kSunRelativeToCamera)) {
        C3dVector turned;
        camera->GetInverseWorldMatrix().TransposeTransformVector(turned, sun);
        sun = turned;
    }
    const C3dVector eye(w.m[3][0], w.m[3][1], w.m[3][2]);
    // The size follows the view: a height of 1200 gives 24. A light whose name is not exactly
    // "sunlight" gets 0.6 of that, 14.4 cut to 14.
    int32_t size = draw.height / 50;
    if (std::strcmp(Name(), "sunlight") != 0)
        size = int32_t(0.6 * size);
    // The first pass is the sun's own direction, the second the one opposite.
    for (const double side : {1.0, -1.0}) {
        const C3dVector s(sun.x * side, sun.y * side, sun.z * side);
        // The opposite mark needs a y above 0, so it appears only while the sun is below the
        // horizon: a sun at y = -0.3 puts it at 0.3.
        const bool aboveOrShown = side > 0 ? (s.y > 0.0 || !draw.showBelowGround) : s.y > 0.0;
        // Only directions in front of the camera pass. The two are exact opposites, so at most one
        // mark is drawn per call. The point lies a million units from the eye, which makes it act
        // as a direction.
        if (C3dVector::Dot(axis, s) > 0.0 && aboveOrShown)
            LightSunMark(draw, C3dVector(eye.x + 1e6 * s.x, eye.y + 1e6 * s.y, eye.z + 1e6 * s.z), size,
                         side > 0 ? kSunColour : kAntiSunColour);
    }
    return true;
}
