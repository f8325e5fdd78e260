#pragma once
// C3dObjectUI: the view-side companion of a scene object. The object forwards its view,
// notification, key-recording and evaluation operations to it, so that the object classes
// stay free of user-interface code and the behaviour can be replaced as a whole. This base
// spreads change notifications, records keys in animation mode and evaluates the object at a
// time; its handle operations do nothing. The application installs a companion with handles.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

class C3dObject;
class C3dDraw;
class CPixelCanvas;
class C2iVector;

class C3dObjectUI : public CBaseObject {
public:
    ~C3dObjectUI() override = default;

    virtual bool Attach(C3dObject* object);
    virtual void Detach() {}
    virtual int32_t ShowHandles() { return 0; }
    virtual int32_t HideHandles() { return 0; }
    // Spreads a change through the hierarchy and the tracking graph, once per serial.
    // what: 1 forces the change past the changed-object rule, 2 re-aims a tracking object,
    // 4 passes the change on to the trackers.
    virtual int32_t NotifyChanged(uint32_t serial, uint32_t what);
    // Tells the parent (and so every ancestor) that a member changed.
    virtual int32_t NotifyParent();
    // Releases every object that tracks this one; answers the object.
    virtual C3dObject* ReleaseTrackers();
    virtual bool IsSelectedInGroup() const;
    virtual bool IsVisible() const { return true; }
    virtual bool IsPickable() const;
    // Keys the channels that editing changed since the last recording, in the order position,
    // orientation, scale, shear, origin, path parameter; the first failure stops and keeps the
    // bits of its channel and the later ones.
    virtual int32_t AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force);
    virtual int32_t UpdateTrajectoryHandles() { return 0; }
    // Draws the position trajectory into the view as 3-D lines from key to key (curved
    // segments in 20 chords), each key's point taken from the parent's space to the world;
    // true. Nothing without a position channel of two keys or more.
    virtual bool DrawTrajectory2D(C3dDraw& view, bool drawHandles);
    // Draws the line from the object's origin point to its centre, through the view's current
    // matrix; 0.
    virtual int32_t DrawOrigin(C3dDraw& view);
    // Moves the object and its subtree to the time, in animation mode only.
    virtual int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel);
    // Called when the object's track target changes; a dropped target is keyed as an
    // orientation key at the current time in animation mode.
    virtual int32_t RecordOrientationKey(C3dObject* target);
    // 0x00RRGGBB.
    virtual uint32_t FamilyEntry() const { return 0; }
    virtual bool IsValid() const { return true; }
    virtual bool DrawTrajectoryKeys(CPixelCanvas& canvas);
    // The position trajectory in the preview: the chords of DrawTrajectory2D as one list of
    // kernel line ends in the family colour; true.
    virtual bool DrawTrajectory(C3dDraw& view, bool drawHandles);
    virtual void SetOriginHandlePoint(const C2iVector&) {}

    C3dObject* Object() const { return object_; }

protected:
    C3dObject* object_ = nullptr;
};

using C3dObjectUICreator = C3dObjectUI* (*)();
