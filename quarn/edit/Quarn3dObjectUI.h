#pragma once
// CQuarn3dObjectUI: the application's view companion of every object but paths. It owns the
// object's grab handles (one per trajectory key, the origin handle, vertex handles) and
// registers their tables with the document window's handle manager while the object shows
// its handles. CQuarn3dPathUI, the companion of paths, adds one handle per path vertex;
// CQuarn3dPath, the application's path, draws its ribbon and those handles
// (Quarn3dPathDrawing.cpp).
// Detach before destruction: the tables do not delete the handles they still hold.

#include <cstdint>

#include "quarn/edit/GrabHandle.h"  // CVertexHandleTable
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/GrabHandleManager.h"
#include "quarn/scene/3dObjectUI.h"

class CQuarn3dObjectUI : public C3dObjectUI {
public:
    CQuarn3dObjectUI() = default;
    // Handles still listed (a companion deleted without Detach) go with it.
    ~CQuarn3dObjectUI() override;

    // Records the object in the origin handle and lists the handle; false when it cannot.
    bool Attach(C3dObject* object) override;
    void Detach() override;
    int32_t ShowHandles() override;
    int32_t HideHandles() override;
    C3dObject* ReleaseTrackers() override;
    int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force) override;
    // Rebuilds the key handles while the trajectory is shown, removes them otherwise.
    int32_t UpdateTrajectoryHandles() override;
    uint32_t FamilyEntry() const override;
    bool IsValid() const override;
    // Fills the square of every visible key handle, one pixel wider to the right and bottom.
    bool DrawTrajectoryKeys(CPixelCanvas& canvas) override;
    void SetOriginHandlePoint(const C2iVector& point) override;
    // Places the key handles in the view (unless it suppresses handles), filling the visible
    // ones, then draws the trajectory; false when the handles had to be rebuilt and could not.
    bool DrawTrajectory2D(C3dDraw& view, bool drawHandles) override;
    // The preview form: places the key handles the same way, marks them with the object's
    // trajectory lock and draws the visible keys of an unlocked trajectory as kernel handles
    // in blue, then the trajectory.
    bool DrawTrajectory(C3dDraw& view, bool drawHandles) override;
    // Draws the origin line, then places the origin handle at the object's projected frame
    // origin (unless the view suppresses handles); 0.
    int32_t DrawOrigin(C3dDraw& view) override;
    // Projects every drawn key into the view and stores its handle's square, behind-the-camera
    // flag and visibility, rebuilding the handles when their number no longer matches the keys;
    // with fill the visible squares are drawn into the view. False when the rebuild fails.
    bool PlaceKeyHandles(C3dDraw& view, bool fill);
    COriginHandle* GetOriginHandle() { return &originHandle_; }
    virtual int32_t BuildTrajectoryHandles();
    virtual int32_t ClearTrajectoryHandles();

    CVertexHandleTable& TrajectoryHandles() { return trajectoryHandles_; }
    CVertexHandleTable& OriginHandles() { return originHandles_; }
    CVertexHandleTable& VertexHandles() { return vertexHandles_; }

    // The creator that the application installs as the program-wide companion creator.
    static C3dObjectUI* Create();

protected:
    CVertexHandleTable trajectoryHandles_;
    CVertexHandleTable originHandles_;
    CVertexHandleTable vertexHandles_;
    COriginHandle originHandle_;
};

class CQuarn3dPathUI : public CQuarn3dObjectUI {
public:
    CQuarn3dPathUI() { originHandles_.notDrawn = true; }

    // The key handles, then one kind-2 handle per path vertex in the vertex handles.
    int32_t BuildTrajectoryHandles() override;
    // Deletes and removes the vertex handles first.
    int32_t ClearTrajectoryHandles() override;
    int32_t ClearPathEditState(int32_t) { return ClearPathEditState(); }
    int32_t ClearPathEditState();

    uint32_t editState[3] = {0, 0, 0};
};

// The application's path: its companion edits the path's vertices in the views.
class CQuarn3dPath : public C3dPath {
public:
    explicit CQuarn3dPath(C3dObjectUICreator companionCreator) : C3dPath(companionCreator) {}

    // Sets the first flag byte of the companion's second handle table, as the path companion's
    // construction does, then the path's defaults.
    void SetDefaults() override;

    // The ribbon and the vertex handles (when selected) in a 2-D view; false without drawing
    // for a hidden path or one without vertices.
    bool DrawWireframe(C3dDraw& draw, int32_t mode, bool fast, bool selected) override;
    // The ribbon in the OpenGL preview, as world lines in the path's colour (red when selected,
    // else its family's), and, with a view while selected, its vertex handles placed in the view
    // and their points drawn in blue. Nothing for a hidden path, one without vertices or one
    // without the application's path companion.
    void DrawPreviewPath(C3dDraw* view);
    // The overlay pass carries no view: the ribbon alone.
    void DrawOverlay(const CGarnetRenderStyle& style, int32_t pass) override;
};
