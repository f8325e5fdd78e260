#pragma once
// C3dObjectUI: the view-side companion of a scene object. The object forwards its view and
// notification operations to it. This base gives the behaviour the object itself relies on:
// attaching, change notification (new serial, stale caches, passed to the children) and
// evaluation at a time; the handle operations answer their defaults.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"

class C3dObject;

class C3dObjectUI : public CBaseObject {
public:
    ~C3dObjectUI() override = default;

    virtual bool Attach(C3dObject* object);
    virtual void Detach() { object_ = nullptr; }
    virtual int32_t ShowHandles() { return 0; }
    virtual int32_t HideHandles() { return 0; }
    virtual bool IsVisible() const { return true; }
    // Whether the user may pick the object: not while main flag 0x4 or 0x10 is set.
    virtual bool IsPickable() const;
    // Rebuilds the handles of the object's position keys after a key changed.
    virtual int32_t UpdateTrajectoryHandles() { return 0; }
    // what: 1 pass on even when skipped, 2 re-aim at the track target, 4 tell the trackers.
    // A serial is acted on once.
    virtual int32_t NotifyChanged(uint32_t serial, uint32_t what);
    // Evaluates the object (the transform channels for channel -1 or 0-6, else the channel
    // alone); a change takes a new serial and is notified; then the children follow.
    virtual int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel);
    // Called with the object's new track target; the application records the orientation
    // reached by tracking when tracking is dropped in animation mode.
    virtual int32_t RecordOrientationKey(C3dObject*) { return 0; }

    C3dObject* Object() const { return object_; }

private:
    C3dObject* object_ = nullptr;
};

using C3dObjectUICreator = C3dObjectUI* (*)();
