#pragma once
// The tessellators of the OpenGL preview: each fills a kernel geometry with the primitives of one
// unit shape (quad strips, polygons, quads, triangles or lines of white vertices with normals
// and texture coordinates). A geometry remembers, as its detail level, the count it was built
// with (or a fixed key for shapes without one), and a call with the same count returns at once:
// the preview calls them for every object on every frame. The unit shapes are placed by each
// object's world matrix.

#include <cstdint>
#include <memory>

#include "garnet/kernel/GarnetGeometry.h"
#include "quarn/math/BoundingBox.h"

class CGarnetGeometry;
class C3dTorus;
class C3dTriangleMesh;

// Fixed keys of the shapes without a count.
constexpr uint32_t kPreviewPlaneKey = 8;
constexpr uint32_t kPreviewSquareKey = 2;
constexpr uint32_t kPreviewPyramidKey = 4;
constexpr uint32_t kPreviewBoxKey = 6;

// Radius 1: (n + 1)^2 vertices in n quad strips, from the top pole down.
void TessellatePreviewSphere(CGarnetGeometry& geometry, uint32_t n);
// Radius 1, y from -1 to 1: the side as one quad strip, then the bottom and the top polygons.
void TessellatePreviewCylinder(CGarnetGeometry& geometry, uint32_t n);
// Base radius 1 at y = -1, apex at y = 1: n quad strips from the base up, then the base polygon.
void TessellatePreviewCone(CGarnetGeometry& geometry, uint32_t n);
// Radius 1 in the plane y = 0: n rings of quad strips facing down, then the same facing up.
void TessellatePreviewDisc(CGarnetGeometry& geometry, uint32_t n);
// Radius 0.5, with a repeated column as the texture seam half way round.
void TessellatePreviewBlob(CGarnetGeometry& geometry, uint32_t n);
// The torus of the object's radii; built again when the count or the radii changed.
void TessellatePreviewTorus(C3dTorus& torus, CGarnetGeometry& geometry, uint32_t n);
// A 9 x 9 grid over the box's x and z at y = 0 (the plane's box), as 16 quad strips.
void TessellatePreviewPlane(CGarnetGeometry& geometry, const SBoundingBox& box);
// The square |x|, |z| <= 1 as one quads primitive, both faces.
void TessellatePreviewSquare(CGarnetGeometry& geometry);
// The square pyramid of base y = -0.5 and apex (0, 0.5, 0): 4 bands per side, then the base.
void TessellatePreviewPyramid(CGarnetGeometry& geometry);
// The box's six faces as one quads primitive (the cube's box, corners at +-0.5, without one).
void TessellatePreviewBox(const SBoundingBox* box, CGarnetGeometry& geometry);
// The mesh's triangles, when it changed (its mark cleared); 9 when a vertex cannot be added.
int32_t BuildMeshPreviewTriangles(CGarnetGeometry& geometry, C3dTriangleMesh& mesh);

// The shared geometry slots of the classes (the preview window's release deletes them).
enum EPreviewGeometrySlot : int32_t {
    kPreviewSlotSphere = 0,    // 3 detail levels each from here
    kPreviewSlotCylinder = 3,
    kPreviewSlotCone = 6,
    kPreviewSlotDisc = 9,
    kPreviewSlotBlob = 12,
    kPreviewSlotPlane = 15,
    kPreviewSlotSquare = 16,
    kPreviewSlotCube = 17,
    kPreviewSlotPyramid = 18,
    kPreviewSlotSphereLight = 19,  // the distant and the sphere lights
    kPreviewSlotConeLight = 20,
    kPreviewSlotCylinderLight = 21,
    kPreviewSlotPyramidLight = 22,
    kPreviewSlotCubeLight = 23,
};
// The shared geometry of a slot, made on first use; null past the slots or without memory.
CGarnetGeometry* SharedPreviewGeometry(int32_t slot);

class C3dObject;
class CGarnetObject;
class CGarnetRenderStyle;

// The object's kernel object, made on its first build; null without memory.
CGarnetObject* EnsurePreviewObject(C3dObject& object);
// The kernel object and a geometry the object keeps of its own, both made on first use; false
// without memory.
bool EnsureOwnPreview(C3dObject& object, std::unique_ptr<CGarnetGeometry>& geometry);

// The builder of a curved shape shared by its class: the three shared geometries from the slot
// on, tessellated at the style's static, select and motion counts, given to the kernel object;
// the material refreshed unless the camera is being dragged. 0, or 9 without memory.
int32_t BuildSharedCurvedPreview(C3dObject& object, const CGarnetRenderStyle& style, int32_t slot,
                                 void (*tessellate)(CGarnetGeometry&, uint32_t));
// The builder of a shape of one shared geometry (used at all three detail levels): built by the
// function, of the type, the material refreshed when asked and the camera is not dragged.
int32_t BuildSharedFixedPreview(C3dObject& object, const CGarnetRenderStyle& style, int32_t slot,
                                void (*tessellate)(CGarnetGeometry&), eGeometryType type, bool refreshMaterial);
