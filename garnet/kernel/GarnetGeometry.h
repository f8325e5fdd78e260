#pragma once
// GarnetPrimitive and CGarnetGeometry: what the preview draws of an object. A geometry is a list
// of primitives, each an OpenGL primitive over its own vertices, optionally cut by a clip plane,
// and draws itself through a display list that it compiles again only when the render style's
// polygon mode or its own geometry type changed, or when asked to: moving the camera replays
// the list. Editing primitives does not mark the list stale; refill with InitPrimitiveArray or
// draw with force. The static overlay operations draw through the singleton context, each under
// a matrix of its own that leaves the context's as it was.

#include <cstdint>
#include <memory>
#include <vector>

#include "garnet/kernel/GarnetVertex.h"
#include "garnet/kernel/KernelTypes.h"

enum ePrimitiveType : int32_t {
    kGarnetPoints = 0,
    kGarnetLines = 1,
    kGarnetLineStrip = 2,
    kGarnetTriangles = 3,
    kGarnetTriangleFan = 4,
    kGarnetTriangleStrip = 5,
    kGarnetPolygon = 6,
    kGarnetQuadStrip = 7,
    kGarnetQuads = 8,
};

class GarnetPrimitive {
public:
    GarnetPrimitive() = default;
    // Copies own their clip plane.
    GarnetPrimitive(const GarnetPrimitive& other);
    GarnetPrimitive& operator=(const GarnetPrimitive& other);
    GarnetPrimitive(GarnetPrimitive&&) noexcept = default;
    GarnetPrimitive& operator=(GarnetPrimitive&&) noexcept = default;
    ~GarnetPrimitive() = default;

    void SetPrimitiveType(ePrimitiveType type) { type_ = type; }
    ePrimitiveType GetPrimitiveType() const { return type_; }
    // Appends a copy; 9 when the vertex array cannot grow, the primitive then unchanged.
    int32_t AppendVertex(const GarnetVertex& vertex);
    const GarnetVertexArray& Vertices() const { return vertices_; }
    // Points with a*x + b*y + c*z + d >= 0 remain.
    void SetClipPlane(const double plane[4]);
    // The plane equation, or null when the primitive has none.
    const double* ClipPlane() const { return clipPlane_.get(); }
    // Draws the vertices as the primitive type through the context, cut by the clip plane (as
    // plane 1; plane 0 is the camera's ground clip) when there is one.
    void Draw() const;

private:
    void DrawPrimitive() const;

    ePrimitiveType type_ = kGarnetTriangles;
    GarnetVertexArray vertices_;
    std::unique_ptr<double[]> clipPlane_;
};

// How a geometry is drawn: 1 always as an unlit wireframe, 2 in the render style's look.
enum eGeometryType : int32_t {
    kGarnetWireframeGeometry = 1,
    kGarnetStyledGeometry = 2,
};

class CGarnetGeometry {
public:
    CGarnetGeometry() = default;
    // Deletes the display list; the context must be current.
    virtual ~CGarnetGeometry();
    CGarnetGeometry(const CGarnetGeometry&) = delete;
    CGarnetGeometry& operator=(const CGarnetGeometry&) = delete;

    // Primitive i. An index at or past PrimitiveCount() gets an empty spare primitive that is
    // not drawn (what a caller writes into it is dropped at its next such use).
    GarnetPrimitive& GetPrimitive(size_t i);
    const GarnetPrimitive& GetPrimitive(size_t i) const;
    size_t PrimitiveCount() const { return primitives_.size(); }
    void AppendPrimitive(const GarnetPrimitive& primitive) { primitives_.push_back(primitive); }
    // Drops every primitive, then makes n default ones (triangles, no vertices, no plane).
    void InitPrimitiveArray(size_t n);
    // Drops every primitive and the display list.
    void Detach();

    uint32_t GetDetailLevel() const { return detailLevel_; }
    void SetDetailLevel(uint32_t level) { detailLevel_ = level; }
    eGeometryType GetGeometryType() const { return geometryType_; }
    // A different type marks the geometry for rebuilding.
    void SetGeometryType(eGeometryType type)
    {
        if (type != geometryType_)
            dirty_ = true;
        geometryType_ = type;
    }
    bool IsDirty() const { return dirty_; }
    // Calls the display list, compiling it first when there is none, the polygon mode or the
    // geometry type changed since, or force is set.
    void Draw(unsigned char force);
    uint32_t DisplayList() const { return displayList_; }
    // How many times a list was compiled; the display-list cache is judged by it.
    uint32_t CompileCount() const { return compileCount_; }

    // The box's twelve edges in the colour, under m; nothing without a context.
    static void DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color, const CMatrix& m);
    // A trajectory's line ends (in pairs) and its key points, forwarded to the context.
    static void DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color);
    static void DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color);
    // An object's trajectory is drawn between these, under the object's matrix.
    static void BeginRenderPath(const CMatrix& m);
    static void EndRenderPath();

protected:
    // Type 1: an unlit wireframe; type 2: in the render style's polygon mode; else nothing.
    void DrawGeometry() const;
    void DrawPrimitives() const;

private:
    std::vector<GarnetPrimitive> primitives_;
    GarnetPrimitive spare_;
    uint32_t detailLevel_ = 0;
    uint32_t displayList_ = 0;
    int32_t compiledPolyMode_ = -1;
    eGeometryType geometryType_ = kGarnetStyledGeometry;
    bool dirty_ = true;
    uint32_t compileCount_ = 0;
};
