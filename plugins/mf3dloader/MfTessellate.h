#pragma once
// Turns 3DMF geometry records into the vertices and polygons of a polygon accumulator, under
// the current group's transform and colours: flat and meshed geometry is copied, analytic
// geometry and NURB curves and patches are sampled at fixed densities. Positions are stored
// transformed and with z negated. Every conversion answers 0 or 10002 (out of memory, the
// accumulator then cleared).

#include <cstdint>
#include <vector>

#include "plugins/mf3dloader/MfReader.h"

// Colour attributes of a polygon; components are value x 255 (specular control as is).
struct PackedColorAttributes {
    enum : uint8_t { kDiffuse = 1, kSpecular = 2, kSpecularControl = 4, kTransparency = 8, kAmbient = 16 };
    uint8_t diffuse[3];
    uint8_t specular[3];
    uint8_t specularControl;
    uint8_t transparency[3];
    uint8_t ambient;
    uint8_t present; // the bits above
};
static_assert(sizeof(PackedColorAttributes) == 12);

struct VertexAttributeValues {
    enum : int32_t { kUV = 1, kNormal = 2 };
    float u, v;
    float nx, ny, nz;
    int32_t flags; // the bits above
};
static_assert(sizeof(VertexAttributeValues) == 24);

struct AccumVertex {
    float x, y, z; // transformed, z negated
    float u, v;
    float nx, ny, nz;
    uint8_t flags; // VertexAttributeValues bits
};

struct AccumPolygon {
    int32_t first = 0; // its corners in the accumulator's corner list
    int32_t count = 0; // 0: an empty slot, never emitted
    PackedColorAttributes colours{};
};

struct PolygonAccumulator {
    std::vector<AccumVertex> vertices;
    std::vector<AccumPolygon> polygons;
    std::vector<int32_t> corners; // vertex numbers of every polygon in turn

    const int32_t* CornersOf(const AccumPolygon& p) const { return corners.data() + p.first; }
};

struct GroupFrame {
    GroupFrame* parent = nullptr;
    PackedColorAttributes colours{};
    float transform[16]; // row-major; points are row vectors, row 3 the translation
    char name[256];
};

// The attribute set being read.
struct AttributeSetValues {
    float diffuse[3], specular[3], specularControl, transparency[3];
    float surfaceUV[2], shadingUV[2], surfaceTangent[6], normal[3], ambient;
    uint8_t highlight;
    bool hasDiffuse, hasSpecular, hasSpecularControl, hasTransparency, hasSurfaceUV, hasShadingUV,
        hasSurfaceTangent, hasNormal, hasAmbient, hasHighlight;
};

// Reserves n vertices and m polygons (zeroed); 10002 with the accumulator cleared on failure.
[[nodiscard]] int32_t GrowAccumulator(PolygonAccumulator& a, int64_t n, int64_t m);
void ClearAccumulator(PolygonAccumulator& a);

void SetIdentity(float m[16]);
void TransformPoint(const GroupFrame* group, float& x, float& y, float& z);
void TransformNormal(const GroupFrame* group, float& x, float& y, float& z);
void MultiplyMatrix4(float a[16], const float b[16]);
void ApplyTranslate(GroupFrame& group, const MfFieldsObject& translate);
void ApplyScale(GroupFrame& group, const MfFieldsObject& scale);

void SetDiffuseColor(AttributeSetValues* set, const MfFieldsObject& colour);
void SetSpecularColor(AttributeSetValues* set, const MfFieldsObject& colour);
void SetTransparencyColor(AttributeSetValues* set, const MfFieldsObject& colour);
void SetSpecularControl(AttributeSetValues* set, const MfFieldsObject& value);
void SetAmbientCoefficient(AttributeSetValues* set, const MfFieldsObject& value);
void MergeVertexAttributes(AccumVertex& vertex, const VertexAttributeValues& values);

// Conversions of one geometry record into the accumulator under the group.
[[nodiscard]] int32_t ConvertPoints(const MfPointsObject& o, const GroupFrame* g, PolygonAccumulator& a);
[[nodiscard]] int32_t ConvertGeneralPolygon(const MfGeneralPolygonObject& o, const GroupFrame* g, PolygonAccumulator& a);
[[nodiscard]] int32_t ConvertTriGrid(const MfTriGridObject& o, const GroupFrame* g, PolygonAccumulator& a);
[[nodiscard]] int32_t ConvertMesh(const MfMeshObject& o, const GroupFrame* g, PolygonAccumulator& a);
// Box, Ellipse, Disk, Cone, Cylinder, Ellipsoid (Torus adds nothing).
[[nodiscard]] int32_t ConvertQuadric(const MfQuadricObject& o, const GroupFrame* g, PolygonAccumulator& a);
[[nodiscard]] int32_t ConvertNurbCurve(const MfNurbCurveObject& o, const GroupFrame* g, PolygonAccumulator& a);
[[nodiscard]] int32_t ConvertNurbPatch(const MfNurbPatchObject& o, const GroupFrame* g, PolygonAccumulator& a);
// The cap polygons of the container's cylinder or cone (rootType), from the Caps flags.
[[nodiscard]] int32_t ConvertCaps(uint32_t flags, int32_t rootType, const GroupFrame* g, PolygonAccumulator& a);

// NURBS evaluation (double precision). Control points are taken as already weighted.
int FindKnotSpan(double u, const double* knots, int n, int k);
void BasisFunctions(double u, int span, const double* knots, int k, double* out);
void BasisDerivatives(double u, int span, const double* knots, int k, double* out);
