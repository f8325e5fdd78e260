// The working view's kept scene pixels (see DocWindowSceneLayer.h).

#include "quarn/shell/DocWindowSceneLayer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quarn/scene/3dObject.h"
#include "quarn/scene/3dBaseSys.h"

bool CDrawnSceneLayer::ViewOf_(const C3dDraw& draw, SView& view)
{
    // A link drag draws its band last: its drawing cannot be added to.
    if (draw.linkMarking || !draw.camera)
        return false;
    view.groundShadows = draw.groundShadows;
    view.view = draw.viewMatrix;
    view.cameraWorld = draw.camera->GetWorldMatrix();
    view.camera = draw.camera;
    view.focal = draw.focal;
    view.filmWidth = draw.filmWidth;
    view.filmHeight = draw.filmHeight;
    view.scaleX = draw.scaleX;
    view.scaleY = draw.scaleY;
    view.offsetX = draw.offsetX;
    view.offsetY = draw.offsetY;
    view.lineScale = draw.lineScale;
    view.depthCueStrength = draw.depthCueStrength;
    view.centreX = draw.centreX;
    view.centreY = draw.centreY;
    view.projectionBits = draw.projectionBits;
    view.backgroundColour = draw.backgroundColour;
    view.width = draw.width;
    view.height = draw.height;
    view.rowLength = draw.rowLength;
    view.normalDetail = draw.normalDetail;
    view.selectedDetail = draw.selectedDetail;
    view.orthographic = draw.orthographic;
    view.floatLines = draw.floatLines;
    view.groundClip = draw.groundClip;
    view.depthCue = draw.depthCue;
    view.showBelowGround = draw.showBelowGround;
    view.hideUndergroundShadows = draw.hideUndergroundShadows;
    view.handlesSuppressed = draw.handlesSuppressed;
    return true;
}

void CDrawnSceneLayer::ObjectOf_(C3dObject& object, SObject& kept)
{
    kept.object = &object;
    kept.flags = object.Flags();
    kept.attributes = object.AttributeFlags();
    kept.state = object.StateFlags();
    kept.family = object.FamilyEntry();
    kept.children = object.CountChildren(false);
    kept.visible = object.IsVisible();
    kept.locked = object.IsLocked(false);
    kept.selectedInGroup = object.IsSelectedInGroup();
    kept.world = object.GetWorldMatrix();
}

bool CDrawnSceneLayer::Keep(const C3dDraw& draw, C3dObjectSpoolTable& list, CImNavigator& target, uint32_t count)
{
    const uint32_t kept = std::min(count, list.Used());
    const int32_t width = target.TotalX(), height = target.TotalY();
    // With ground shadows, the added objects' shadows go under the kept objects' lines, which
    // the drawing marked.
    if (!target.IsValid() || !ViewOf_(draw, view_) || width <= 0 || height <= 0 ||
        (draw.groundShadows && linePixels_.size() != size_t(width) * size_t(height))) {
        Forget();
        return false;
    }
    valid_ = false;
    selected_ = false;
    try {
        objects_.resize(kept);
        pixels_.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        Forget();
        return false;
    }
    for (uint32_t i = 0; i < kept; ++i) {
        auto* object = dynamic_cast<C3dObject*>(*list[i]);
        if (!object) {
            Forget();
            return false;
        }
        ObjectOf_(*object, objects_[i]);
        selected_ = selected_ || (objects_[i].flags & C3dObject::kSelected) || objects_[i].selectedInGroup;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&pixels_[size_t(y) * size_t(width)], target.AtAbs(0, y), size_t(width) * sizeof(CImVector));
    range_ = draw.sceneRange;
    selectionRange_ = draw.selectionRange;
    selectedDrawn_ = draw.drawnSelectedCount;
    valid_ = true;
    return true;
}

uint32_t CDrawnSceneLayer::KeptObjects(const C3dDraw& draw, C3dObjectSpoolTable& list, CImNavigator& target) const
{
    SView view;
    if (!valid_ || objects_.empty() || !target.IsValid() ||
        size_t(target.TotalX()) * size_t(target.TotalY()) != pixels_.size() || target.TotalX() != view_.width ||
        !ViewOf_(draw, view) || !(view == view_))
        return 0;
    // The list's objects that the kept drawing drew first, in its order and unchanged.
    const uint32_t used = list.Used();
    SObject now;
    uint32_t first = 0;
    for (; first < objects_.size() && first < used; ++first) {
        auto* object = dynamic_cast<C3dObject*>(*list[first]);
        if (!object)
            return 0;
        ObjectOf_(*object, now);
        if (!(now == objects_[first]))
            break;
    }
    // The objects from there on are all drawn again, over the kept pixels, in the list's order:
    // each kept one after that point must still be among them, unchanged and not selected, so
    // that its lines are drawn over again alike.
    uint32_t at = first;
    for (uint32_t k = first; k < objects_.size(); ++k) {
        const SObject& kept = objects_[k];
        if ((kept.flags & C3dObject::kSelected) || kept.selectedInGroup)
            return 0;
        for (; at < used; ++at)
            if (*list[at] == kept.object)
                break;
        if (at == used)
            return 0;
        auto* object = dynamic_cast<C3dObject*>(*list[at]);
        if (!object)
            return 0;
        ObjectOf_(*object, now);
        if (!(now == kept))
            return 0;
        ++at;
    }
    return first;
}

void CDrawnSceneLayer::Restore(CImNavigator& target) const
{
    const int32_t width = view_.width;
    for (int32_t y = 0; y < target.TotalY(); ++y)
        std::memcpy(target.AtAbs(0, y), &pixels_[size_t(y) * size_t(width)], size_t(width) * sizeof(CImVector));
}

C3dDraw::SKeptScene CDrawnSceneLayer::Kept() const
{
    C3dDraw::SKeptScene kept;
    kept.range = range_;
    kept.selectionRange = selectionRange_;
    kept.selected = selected_;
    kept.selectedDrawn = selectedDrawn_;
    kept.pixels = pixels_.data();
    return kept;
}

void CDrawnSceneLayer::Forget()
{
    valid_ = false;
    selected_ = false;
    objects_.clear();
    pixels_.clear();
    linePixels_.clear();
}
