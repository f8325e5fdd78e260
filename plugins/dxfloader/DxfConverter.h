#pragma once
// Turns the entities of a read drawing into host triangle meshes: the walk over an entity list
// (layer and paper-space filtering, progress, block references), the coordinate transforms, the
// converters of every drawable kind, and the face buffers that are emitted into one mesh per
// layer and colour after every entity.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/PolygonTriangulator.h"
#include "plugins/dxfloader/DxfRecords.h"
#include "plugins/dxfloader/DxfShapeFont.h"
#include "quarn/files/PluginAbi.h"

// The 256 colours of a drawing's colour numbers, as 0xRRGGBB.
uint32_t DxfPalette(int index);

// A straight segment to draw: its end points, the neighbours that mitre a wide band, the widths,
// the owner whose colour, layer, thickness and extrusion apply, and the enclosing insert.
struct DxfSegment {
    double previous[3] = {}, start[3] = {}, end[3] = {}, next[3] = {};
    bool hasPrevious = false, hasNext = false;
    double previousWidth = 0, startWidth = 0, endWidth = 0, nextWidth = 0;
    const DxfEntityHeader* owner = nullptr;
    const DxfEntity* insert = nullptr;
};

class CDxfConverter {
public:
    CDxfConverter(const PluginHostTable* host, PluginDoc doc, const DxfDrawing& drawing, const DxfSettings& settings,
                  int& status);
    ~CDxfConverter();
    CDxfConverter(const CDxfConverter&) = delete;
    CDxfConverter& operator=(const CDxfConverter&) = delete;

    // Converts a list in order; the top-level list (no insert) reports progress. Failures travel
    // in the status. Always 0.
    int ConvertEntityList(const std::vector<DxfEntityHeader*>& list, const DxfEntity* insert);

    // The arbitrary-axis rule: object coordinates of the entity to world coordinates.
    static void OcsToWcs(const DxfEntityHeader* entity, double p[3]);
    // A point of a block into the coordinates of the insert R (base point, array offsets, scales,
    // rotation, insertion point).
    void DxfBlockTransform(const DxfEntity* insert, double p[3]) const;
    // The entity's own transform, then the insert's.
    void DxfEntityToWorld(const DxfEntityHeader* entity, const DxfEntity* insert, double p[3]) const;
    int DxfEntityColour(const DxfEntityHeader* entity) const;

    // The face buffers. A vertex is stored in host order (x, z, y).
    int DxfAddVertex(double x, double y, double z);
    void DxfAddCorner(int vertex);
    void DxfEndFace(int colour, const char* layer);
    void DxfReverseFace(size_t start);
    void MarkPolygonTwoSided();
    size_t FaceStreamPosition() const { return faces_.size(); }
    // Sends every buffered face of 3 or more corners to the host and empties the buffers.
    int32_t DxfEmitFaces();

    void ConvertPoint(const DxfPointEntity* e, const DxfEntity* insert);
    void ConvertSolid(const DxfSolidEntity* e, const DxfEntity* insert);
    void ConvertTrace(const DxfSolidEntity* e, const DxfEntity* insert) { ConvertSolid(e, insert); }
    void DxfConvert3dFace(const DxfSolidEntity* e, const DxfEntity* insert);
    void DxfConvertLine(const DxfEntity* e, const DxfEntity* insert);
    void DxfConvert3dLine(const DxfEntity* e, const DxfEntity* insert);
    void DxfConvertArc(const DxfEntity* e, const DxfEntity* insert);
    void DxfConvertCircle(const DxfEntity* e, const DxfEntity* insert);
    void DxfConvertPolyline(const DxfPolylineEntity* e, const DxfEntity* insert);
    void DxfConvertInsert(const DxfEntity* r, const DxfEntity* outer);
    void ConvertText(const DxfTextEntity* e, const DxfEntity* insert);
    void ConvertShape(const DxfShapeEntity* e, const DxfEntity* insert);

    void DxfWideSegment(const DxfSegment& s);
    void DxfThinSegment(const DxfSegment& s);

private:
    struct PolylinePoint {
        double p[3];
        double startWidth, endWidth;
    };

    const PluginHostTable* host_;
    PluginDoc doc_;
    const DxfDrawing& drawing_;
    const DxfSettings& settings_;
    int& status_;
    std::vector<float> vx_, vy_, vz_;
    std::vector<int32_t> faces_;          // corners, end mark (-1, -2), colour, layer slot
    std::vector<const char*> faceLayers_; // the layer names the face stream refers to
    std::unique_ptr<PolygonTriangulator> triangulator_;
    std::map<std::pair<const char*, uint32_t>, PluginObject> meshes_;
    std::vector<const DxfBlock*> openBlocks_; // blocks being drawn, outermost first
    long long insertBudget_;                  // block entities still to be drawn
    std::unique_ptr<CDxfShapeFonts> fonts_;

    void DispatchEntity(const DxfEntityHeader* e, const DxfEntity* insert);
    void AddFacePoints(const std::vector<PolylinePoint>& points, double dz, const DxfEntityHeader* e,
                       const DxfEntity* insert, bool reverse, int colour);
    bool DxfExpandPolyline(const DxfPolylineEntity* e, std::vector<PolylinePoint>& out);
    void DxfConvertPolyline2d(const DxfPolylineEntity* e, const DxfEntity* insert);
    void DxfConvertPolyline3d(const DxfPolylineEntity* e, const DxfEntity* insert);
    void DxfConvertPolygonMesh(const DxfPolylineEntity* e, const DxfEntity* insert);
    void DxfConvertPolyfaceMesh(const DxfPolylineEntity* e, const DxfEntity* insert);
    void WalkBlock(const DxfBlock* block, DxfEntity& reference);
    // Places font-unit strokes at the point, turned by the rotation and slanted by the oblique
    // angle (degrees), as wall segments of the entity.
    void PlaceStrokes(const ShapeRequest& request, const DxfEntityHeader* e, const double at[3], double rotation,
                      double oblique, const DxfEntity* insert, double scale, double xScale, bool mirrorX,
                      bool mirrorY);
    int32_t EmitFace(const int32_t* corners, int count, int colour, const char* layer);
    int32_t MeshFor(int colour, const char* layer, PluginObject* mesh);
};
