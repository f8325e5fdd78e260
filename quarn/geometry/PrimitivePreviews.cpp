// The preview objects of the primitives and meshes: the curved shapes at the render style's
// three counts in geometries shared by their class, the flat and angular shapes in one shared
// geometry each, the torus and the mesh in geometries of their own.

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/PreviewTessellators.h"

namespace {

// Fits the box tessellator to the one-argument form the fixed builder calls; the null box selects
// the cube with corners at +-0.5.
void PrimitivePreviewBox(CGarnetGeometry& geometry) { TessellatePreviewBox(nullptr, geometry); }
// The plane's local box: x and z from -10 to 10 at y = 0.
void PrimitivePreviewPlane(CGarnetGeometry& geometry)
{
    // The box never changes, which the plane tessellator relies on: it ignores the box once the
    // shared geometry is built.
    static const SBoundingBox kPlaneBox{C3dVector(-10, 0, -10), C3dVector(10, 0, 10)};
    TessellatePreviewPlane(geometry, kPlaneBox);
}

} // namespace

int32_t C3dSphere::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    // Takes the slots 0, 1 and 2 for the three levels; the cylinder's begin at 3, so a fourth
    // level would run into them.
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotSphere, &TessellatePreviewSphere);
}

int32_t C3dCylinder::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotCylinder, &TessellatePreviewCylinder);
}

int32_t C3dCone::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotCone, &TessellatePreviewCone);
}

int32_t C3dCircle::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotDisc, &TessellatePreviewDisc);
}

int32_t C3dPlane::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedFixedPreview(*this, style, kPreviewSlotPlane, &PrimitivePreviewPlane, kGarnetStyledGeometry, true);
}

int32_t C3dSquare::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedFixedPreview(*this, style, kPreviewSlotSquare, &TessellatePreviewSquare, kGarnetStyledGeometry, true);
}

int32_t C3dCube::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedFixedPreview(*this, style, kPreviewSlotCube, &PrimitivePreviewBox, kGarnetStyledGeometry, true);
}

int32_t C3dPyramid::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedFixedPreview(*this, style, kPreviewSlotPyramid, &TessellatePreviewPyramid, kGarnetStyledGeometry,
                                   true);
}

// The radii are part of the vertices here, not of the world matrix, so each torus keeps three
// geometries of its own.
int32_t C3dTorus::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    CGarnetObject* preview = EnsurePreviewObject(*this);
    if (!preview)
        return kErrOutOfMemory;
    const uint32_t counts[3] = {style.StaticDetail(), style.SelectDetail(), style.MotionDetail()};
    for (int i = 0; i < 3; ++i) {
        // Geometries made in an earlier call are used again; after a failure only the absent ones
        // are tried anew.
        if (!previewGeometries_[i])
            previewGeometries_[i].reset(new (std::nothrow) CGarnetGeometry);
        if (!previewGeometries_[i])
            return kErrOutOfMemory;
        TessellatePreviewTorus(*this, *previewGeometries_[i], counts[i]);
    }
    // Cleared only after the loop, because each of the three levels reads the mark. Clearing it
    // inside would leave the later levels with the old radii, and a return for lack of memory
    // keeps it set for the next call.
    ClearGeometryChanged();
    preview->SetGeometry(previewGeometries_[0].get(), previewGeometries_[1].get(), previewGeometries_[2].get());
    if (!style.Tracking())
        UpdatePreviewMaterial();
    return kNoErr;
}

int32_t C3dTriangleMesh::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    if (!EnsureOwnPreview(*this, previewGeometry_))
        return kErrOutOfMemory;
    CGarnetObject* preview = PreviewObject();
    // While the camera is dragged the triangles are left as they are. A change of the mesh keeps
    // its mark and is taken up by the first build after the drag.
    if (!style.Tracking())
        if (int32_t err = BuildMeshPreviewTriangles(*previewGeometry_, *this))
            return err;
    // One geometry stands for all three detail levels, since a mesh has no count to reduce.
    preview->SetGeometry(previewGeometry_.get(), previewGeometry_.get(), previewGeometry_.get());
    if (!style.Tracking())
        UpdatePreviewMaterial();
    return kNoErr;
}
