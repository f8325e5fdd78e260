#pragma once
// CQuarn3dCamera: the camera the program makes (the document's creator table answers cameras
// with it, so the standard cameras and every camera read from a scene are of this class). It
// is a scene camera that tells the document window when the window's current camera changes.

#include "quarn/scene/3dCamera.h"

class CQuarn3dCamera : public C3dCamera {
public:
    CQuarn3dCamera() = default;
    ~CQuarn3dCamera() override = default;

    C3dObject* CreatorCallback() const override;
    // When this is the current camera of the program's document window, the window's
    // current-camera change flag is set and its view set up again; then the object's change.
    int32_t NotifyChanged(uint32_t serial, uint32_t what) override;
};
