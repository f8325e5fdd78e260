#pragma once
// A terrain editor whose keys, pointer and clock are scripted by the test: the pointer sits
// at the press point, then follows a list of positions while the button is down.

#include <set>
#include <vector>

#include <cmath>

#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrainui/TerrainEditor.h"

class CScriptedTerrainEditor : public CTerrainEditor {
public:
    using CTerrainEditor::CTerrainEditor;
    void Script(const C2iVector& press, std::vector<C2iVector> track)
    {
        pointer = press;
        track_ = std::move(track);
        next_ = 0;
    }
    bool KeyHeld(EEditorKey key) const override { return keys.count(key) != 0; }
    C2iVector PointerLocation() const override { return pointer; }
    bool TrackPointer(C2iVector& out) override
    {
        if (next_ >= track_.size())
            return false;
        out = pointer = track_[next_++];
        tick += ticksPerMove;
        return true;
    }
    void MovePointer(const C2iVector& to) override { pointer = to; }
    void HidePointer(bool hide) override { hidden = hide; }
    uint32_t CurrentTick() const override { return tick; }
    // Menus answer the scripted choice; what each showed checked is kept.
    int32_t TrackEditorMenu(CMenu& menu) override
    {
        shownChecks.clear();
        for (uint32_t n = 1; menu.Identity(n - 1) != 0; ++n)
            if (menu.ItemChecked(n))
                shownChecks.push_back(uint32_t(menu.Identity(n - 1)));
        ++menusShown;
        return int32_t(menuChoice);
    }
    void Redraw3DPreview(C3dHeightField* terrain, bool full) override
    {
        CTerrainEditor::Redraw3DPreview(terrain, full);
        drawnSides.push_back(terrain ? terrain->GridSide() : 0);
    }

    // The rendered preview: prepared at a size (or refused), stepped by rows; with realRender
    // the editor's own render runs after the notes are taken.
    bool PrepareRaytracePreview(const C2iVector& size) override
    {
        preparedSizes.push_back(size);
        return realRender ? CTerrainEditor::PrepareRaytracePreview(size) : prepareSucceeds;
    }
    int32_t StepRaytracePreview(int32_t step, const CiRect& area) override
    {
        steps.push_back(step);
        return realRender ? CTerrainEditor::StepRaytracePreview(step, area) : stepRow;
    }
    void DrawPreviewScene() override { ++scenesDrawn; }
    // What the document window was asked to bring up to date, in order.
    void RefreshDocumentWindow(uint32_t parts) override { documentRefreshes.push_back(parts); }
    // The full-size view: interrupted after framesToShow frames; each frame's size is kept.
    bool InterruptWaiting() override { return int32_t(fullSizeFrames.size()) >= framesToShow; }
    void ShowFullSizeFrame(CImage* frame, const CiRect& view) override
    {
        fullSizeFrames.push_back(C2iVector(view.Width(), view.Height()));
        CHolder hold(frame);
        lastFrameCentre = hold.IsHeld() ? frame->Get()[frame->UnitsPerRow() * frame->TotalRows() / 2].Get() : 0;
        frameYaws.push_back(view3D.yaw);
        frameTimes.push_back(document ? document->Clock().AnimationTime() : -1.0);
    }

    int32_t framesToShow = 0;
    std::vector<C2iVector> fullSizeFrames;
    std::vector<double> frameYaws;
    std::vector<double> frameTimes;
    uint32_t lastFrameCentre = 0;
    std::vector<C2iVector> preparedSizes;
    bool prepareSucceeds = true;
    bool realRender = false;
    std::vector<int32_t> steps;
    int32_t stepRow = 0;
    int32_t scenesDrawn = 0;
    std::vector<uint32_t> documentRefreshes;
    std::set<EEditorKey> keys;
    C2iVector pointer;
    bool hidden = false;
    uint32_t tick = 1000;
    uint32_t ticksPerMove = 0;
    uint32_t menuChoice = 0;
    int32_t menusShown = 0;
    std::vector<uint32_t> shownChecks;
    std::vector<int32_t> drawnSides;

private:
    std::vector<C2iVector> track_;
    size_t next_ = 0;
};

// Puts the preview scene's view camera above and before the terrain, turned to the centre of
// the terrain's top (the scene's own framing does not face it).
inline void AimPreviewCameraAtTerrain(C3dCamera& camera, C3dHeightField& terrain)
{
    const SBoundingBox& box = terrain.WorldBounds();
    const C3dVector centre(GetBoxCenter(box).x, box.max.y, GetBoxCenter(box).z);
    const double across = box.max.x - box.min.x;
    const C3dVector eye(centre.x, box.max.y + 0.5 * across, box.min.z - 0.9 * across);
    C3dVector d(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
    d.Normalize();
    camera.yaw = std::atan2(d.x, d.z);
    camera.pitch = -std::asin(d.y);
    camera.UpdateOrientation();
    // The eye is the world position, wherever the camera's frame stands.
    (void)camera.SetPosition(eye, true);
}
