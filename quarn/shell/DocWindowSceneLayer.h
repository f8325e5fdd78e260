#pragma once
// The scene as the working view last drew it in full, before the selection's marks: its pixels
// and what its objects were, so that a drawing after objects were only added to the object list
// puts these pixels back and draws just the list from the first added object on.

#include <cstdint>
#include <vector>

#include "fulcrum/imaging/Image.h"
#include "quarn/math/34Matrix.h"
#include "quarn/scene/3dDraw.h"

class C3dObject;
class C3dObjectSpoolTable;

class CDrawnSceneLayer {
public:
    // Keeps the target's pixels and the drawing's objects (the list's first count, all when
    // count is past its end), view and depth ranges (with ground shadows the drawing has filled
    // LinePixels); false (and nothing kept) when there is no room or the drawing was not one
    // that can be added to.
    bool Keep(const C3dDraw& draw, C3dObjectSpoolTable& list, CImNavigator& target, uint32_t count = UINT32_MAX);
    // How many objects the kept drawing shows (0 when none is kept).
    uint32_t KeptCount() const { return valid_ ? uint32_t(objects_.size()) : 0; }
    // How many of the list's first objects the kept pixels show, each as it is now, under the
    // same view and settings of the drawing, where every other object it drew follows in the
    // list unchanged and unselected (the list is drawn again from there on); 0 when that
    // cannot be said.
    uint32_t KeptObjects(const C3dDraw& draw, C3dObjectSpoolTable& list, CImNavigator& target) const;
    // Puts the kept pixels back into the target (of the kept size).
    void Restore(CImNavigator& target) const;
    // What the drawing of the added objects needs of the kept one.
    C3dDraw::SKeptScene Kept() const;
    // With ground shadows, the kept drawing's objects' line pixels (C3dDraw::DrawScene).
    std::vector<uint8_t>& LinePixels() { return linePixels_; }
    void Forget();

private:
    // What the drawing of one object reads from it, beside its class's wire frames.
    struct SObject {
        const C3dObject* object = nullptr;
        uint32_t flags = 0, attributes = 0, state = 0, family = 0, children = 0;
        bool visible = false, locked = false, selectedInGroup = false;
        C34Matrix world;
        bool operator==(const SObject&) const = default;
    };
    // The drawing's view and the settings its lines depend on.
    struct SView {
        C34Matrix view;
        C34Matrix cameraWorld;
        const void* camera = nullptr;
        float focal = 0, filmWidth = 0, filmHeight = 0, scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
        float lineScale = 0, depthCueStrength = 0, centreX = 0, centreY = 0;
        uint32_t projectionBits = 0, backgroundColour = 0;
        int32_t width = 0, height = 0, rowLength = 0, normalDetail = 0, selectedDetail = 0;
        uint8_t orthographic = 0, floatLines = 0, groundClip = 0, depthCue = 0, showBelowGround = 0,
                hideUndergroundShadows = 0, handlesSuppressed = 0, groundShadows = 0;
        bool operator==(const SView&) const = default;
    };
    static bool ViewOf_(const C3dDraw& draw, SView& view);
    static void ObjectOf_(C3dObject& object, SObject& kept);

    bool valid_ = false;
    SView view_;
    SDepthRange range_, selectionRange_;
    bool selected_ = false;
    uint32_t selectedDrawn_ = 0;
    std::vector<uint8_t> linePixels_;
    std::vector<SObject> objects_;
    std::vector<CImVector> pixels_;
};
