#pragma once
// CDragTranslation: turns mouse motion in a view into translation steps. The mouse ray through
// the pixel meets a drag plane through the grabbed point, facing along the view camera's
// viewing direction; the step is the move of that meeting point from the anchor. Axis keys and
// modifiers constrain the step to one axis of the world, of each object or of the view's camera,
// the direction along it coming from the horizontal mouse motion only; Caps Lock moves in whole
// half units. Handles that move a single point (vertex handles) fill the fields at mouse-down
// themselves, call SetAxisFromKeys and Track and apply the step on their own.

#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "quarn/edit/Translation.h"
#include "quarn/math/3dVector.h"

class C3dDraw;

// One axis key of the document window: it counts only when valid and with a key.
struct SAxisKeyBinding {
    bool valid = false;
    uint32_t key = 0;  // virtual-key code
};

class CDragTranslation : public CTranslation {
public:
    static constexpr uint32_t kAxisKeyCount = 4;
    // Axis modes: 0 free, 1-3 world X, Y, Z, 4-6 X, Y, Z of the chosen space.
    enum : int32_t { kFree = 0, kWorldX = 1, kWorldY = 2, kWorldZ = 3, kSpaceX = 4, kSpaceY = 5, kSpaceZ = 6 };
    // Spaces: world axes, each object's own axes, the axes of the view's camera.
    enum : int32_t { kWorldSpace = 0, kObjectSpace = 1, kCameraSpace = 2 };

    // Everything zero; the caller fills the fields (Begin does it for a handle).
    CDragTranslation() = default;
    // A drag in the view from the grabbed world point at the mouse pixel, the plane facing along
    // the normal (the view camera's viewing direction): axis mode 0, no reference object.
    CDragTranslation(C3dDraw* view, const C3dVector& grabbed, const C2iVector& mouse, const C3dVector& normal);
    ~CDragTranslation() override = default;

    // Sets the fields as the constructor with arguments does, the accumulated move and the steps
    // zeroed.
    void Begin(C3dDraw* view, const C3dVector& grabbed, const C2iVector& mouse, const C3dVector& normal);

    // The axis mode from the keys held: axis key 0 gives 4, key 1 or 2 gives 5, key 3 gives 6;
    // else Control and Option 1, Option alone 2, Control alone 3, neither 0. isKeyDown answers
    // whether a virtual key is held (the application's keyboard when null).
    void SetAxisFromKeys(const SAxisKeyBinding bindings[kAxisKeyCount], bool (*isKeyDown)(uint32_t) = nullptr);
    // Records the mouse pixel and computes the step (constrained) and the free step; moves
    // nothing. A mouse ray along the drag plane gives no step.
    void Track(const C2iVector& mouse);
    // The base pass, then the current mouse point becomes the previous one.
    int32_t ApplyToAll(bool skipCameras) override;
    // A path follower moves 0.005 of path parameter per pixel of horizontal motion; in object
    // space under an axis mode 4-6 each object moves along its own axis; then the translation.
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override;

    C3dVector anchor;
    C3dVector planeNormal;
    C3dDraw* view = nullptr;
    int32_t axisMode = kFree;
    int32_t space = kWorldSpace;            // the caller copies the document's manipulation space
    C3dObject* referenceObject = nullptr;   // the view's camera, whose axes space 2 uses
    C2iVector previousMouse;
    C2iVector currentMouse;
    C2iVector pointerAtMouseDown;           // screen position when the drag began, for the caller
    C3dVector freeStep;                     // the last step before any axis constraint

private:
    // The step as Track left it: in object space each object's step is measured from it, so
    // that one object's axis does not bend the next one's.
    C3dVector trackedStep_;
};
