#pragma once
// CGarnetContext: the preview kernel's one drawing context, a process-wide singleton reached
// through Context(). It owns the kernel's light slots and the render style that decides how
// the preview is drawn, and it is the one place through which the preview changes drawing
// state. This form keeps the model-view matrix stack itself and collects the overlays it is
// asked to draw (each with the matrix in force), for the window's back end to put on screen.

#include <cstdint>
#include <memory>
#include <vector>

#include "garnet/kernel/GarnetVertex.h"
#include "garnet/kernel/KernelTypes.h"

class CGarnetGeometry;
class CGarnetLight;
class CGarnetMaterial;

// The context's record of the preview's look.
class CGarnetRenderStyle {
public:
    const CRGBAColor& GetWireColor() const { return wireColor_; }
    void SetWireColor(const CRGBAColor& c) { wireColor_ = c; }
    const CRGBAColor& GetBackGroundColor() const { return backgroundColor_; }
    void SetBackGroundColor(const CRGBAColor& c) { backgroundColor_ = c; }
    uint8_t GetGroundClip() const { return groundClip_; }
    void SetGroundClip(uint8_t on) { groundClip_ = on; }
    // Set while the camera is being dragged: objects draw their motion detail.
    uint8_t Tracking() const { return tracking_; }
    void SetTracking(uint8_t on) { tracking_ = on; }
    int32_t GetPolyMode() const { return polyMode_; }
    void SetPolyMode(int32_t mode) { polyMode_ = mode; }
    void SetDetails(uint32_t staticDetail, uint32_t selectDetail, uint32_t motionDetail)
    {
        staticDetail_ = staticDetail;
        selectDetail_ = selectDetail;
        motionDetail_ = motionDetail;
    }
    uint32_t StaticDetail() const { return staticDetail_; }
    uint32_t SelectDetail() const { return selectDetail_; }
    uint32_t MotionDetail() const { return motionDetail_; }
    // Materials are applied in the solid and the shaded-with-dark-wire modes only.
    bool NeedMaterial() const { return polyMode_ == 0 || polyMode_ == 6; }

private:
    CRGBAColor wireColor_{0.5f, 0.5f, 0.5f, 1.0f};
    CRGBAColor backgroundColor_{0.8f, 0.8f, 0.8f, 1.0f};
    uint8_t groundClip_ = 0;
    uint8_t tracking_ = 0;
    int32_t polyMode_ = 0;
    uint32_t staticDetail_ = 0;
    uint32_t selectDetail_ = 0;
    uint32_t motionDetail_ = 0;
};

// A box outline the context was asked to draw: its corners, colour and the model-view matrix
// in force at the time.
struct SGarnetBoxOverlay {
    float min[3] = {0.0f, 0.0f, 0.0f};
    float max[3] = {0.0f, 0.0f, 0.0f};
    CRGBAColor color;
    CMatrix modelView;
};

// Trajectory lines (vertex pairs) or trajectory key handles (points) the context was asked to
// draw, with their colour and the model-view matrix in force.
struct SGarnetVertexOverlay {
    GarnetVertexArray vertices;
    CRGBAColor color;
    CMatrix modelView;
};

// A scene object's geometry the context was asked to draw: the geometry, the object's material,
// the colour and the model-view matrix in force.
struct SGarnetGeometryDraw {
    const CGarnetGeometry* geometry = nullptr;
    const CGarnetMaterial* material = nullptr;
    CRGBAColor color;
    CMatrix modelView;
};

class CGarnetContext {
public:
    static constexpr uint32_t kLightCapacity = 8;

    // The singleton, made on the first call after start or Release; null when it cannot be
    // allocated.
    static CGarnetContext* Context();
    // Destroys the singleton (and the lights it owns).
    static void Release();
    static CGarnetContext* m_pGarnetContext;

    virtual ~CGarnetContext();
    CGarnetContext(const CGarnetContext&) = delete;
    CGarnetContext& operator=(const CGarnetContext&) = delete;

    // ---- Lights ----
    uint32_t LightCapacity() const { return lightCapacity_; }
    // The light of slot i, made on the first request and owned by the context; null for a slot
    // of 8 or more, or when it cannot be made.
    CGarnetLight* GetGarnetLight(uint32_t i);
    // Switches every existing light off; slots never asked for stay empty.
    void DisableAllLights();

    CGarnetRenderStyle& GetRenderStyle() { return renderStyle_; }
    const CGarnetRenderStyle& GetRenderStyle() const { return renderStyle_; }

    // ---- Model-view matrix ----
    virtual void ResetModelViewMatrix();
    // The current matrix becomes m followed by the current matrix (m acts first on points).
    virtual void MultModelViewMatrix(const CMatrix& m);
    virtual void PushMatrix();
    // Popping an empty stack leaves the matrix as it is.
    virtual void PopMatrix();
    const CMatrix& ModelViewMatrix() const { return modelView_; }
    uint32_t MatrixDepth() const { return uint32_t(matrixStack_.size()); }

    // ---- Overlays ----
    // The twelve edges of the box in the colour, under the current model-view matrix.
    virtual void DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color);
    const std::vector<SGarnetBoxOverlay>& BoxOverlays() const { return boxOverlays_; }
    // A trajectory's line ends, taken in pairs, and its key points, in the colour.
    virtual void DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color);
    virtual void DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color);
    // A scene object's geometry in the colour (with its material in the styles that use one),
    // under the current model-view matrix.
    virtual void DrawGeometry(const CGarnetGeometry& geometry, const CGarnetMaterial* material,
                              const CRGBAColor& color);
    const std::vector<SGarnetGeometryDraw>& GeometryDraws() const { return geometryDraws_; }
    const std::vector<SGarnetVertexOverlay>& TrajectoryLines() const { return trajectoryLines_; }
    const std::vector<SGarnetVertexOverlay>& TrajectoryHandles() const { return trajectoryHandles_; }
    // Forgets the overlays of the last frame.
    void ClearOverlays()
    {
        boxOverlays_.clear();
        trajectoryLines_.clear();
        trajectoryHandles_.clear();
        geometryDraws_.clear();
    }

protected:
    CGarnetContext() = default;

private:
    uint32_t lightCapacity_ = kLightCapacity;
    CGarnetRenderStyle renderStyle_;
    std::unique_ptr<CGarnetLight> lights_[kLightCapacity];
    CMatrix modelView_;
    std::vector<CMatrix> matrixStack_;
    std::vector<SGarnetBoxOverlay> boxOverlays_;
    std::vector<SGarnetVertexOverlay> trajectoryLines_;
    std::vector<SGarnetVertexOverlay> trajectoryHandles_;
    std::vector<SGarnetGeometryDraw> geometryDraws_;
};
