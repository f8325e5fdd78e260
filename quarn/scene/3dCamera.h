#pragma once
// C3dCamera: a scene camera. It is placed like any object; its view looks along the Z row of
// its world matrix. The lens is described by a view angle, a film scale (film width 0.00001 x
// scale), an aspect factor, a pan and a zoom per axis; its orientation is kept as pitch (about
// the turned X axis), yaw (about world Y) and roll, and rebuilt into the origin matrix from them.

#include "quarn/scene/3dObject.h"

struct C3dViewgrid;

class C3dCamera : public C3dObject {
public:
    static constexpr double kDefaultViewAngle = 1.0471975511965976;  // 60 degrees

    C3dCamera() = default;
    ~C3dCamera() override = default;

    uint32_t FamilyCode() const override { return FourCC("camr"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("camr") || C3dObject::IsFamily(code); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    const char* ResourceTypeName() const override { return "C3dCamera"; }
    C3dObject* CreatorCallback() const override;
    // Lens at its defaults: 60 degrees, film scale 1, aspect 1, no pan, zoom 1; no angles.
    void SetDefaults() override;
    // The object's values and then the lens and angles: a copy sees what this camera sees.
    int32_t CopyValuesTo(C3dBase* other) const override;

    // The rotation part of the origin matrix from yaw and pitch, keeping its translation:
    // rows X = (cos yaw, 0, -sin yaw), Y = (0, 1, 0), Z = (sin yaw, 0, cos yaw), then turned by
    // pitch about that X axis. Caches become stale.
    void UpdateOrientation();
    // Pitch and yaw take the fractions of a.x and a.y within one turn while the whole turns
    // they hold stay; a.z is ignored. Then UpdateOrientation.
    void SetAngles(const C3dVector& a);
    // Puts the eye at an offset measured along the camera's own axes (x along X, y along Y, z
    // along Z of the origin matrix): the translation of the origin matrix and of its components.
    // A camera turned about the world origin and moved back along its view axis so looks at
    // the point (0, offset.y, 0) of its turn.
    void SetOriginOffset(const C3dVector& offset);
    // Turns the camera to look at the point, keeping its world position (with moveFirst it is
    // first placed at the point): pitch and yaw from the direction, the roll kept; pending key
    // bit 0x80 set and the change notified. A point at the eye leaves the angles as they are.
    int32_t AimAt(const C3dVector& point, bool moveFirst);

    // The lens and axes for a viewport of the size (pixels). Film: 0.00001 x film scale high and
    // aspect x aspect factor times that wide; the focal distance puts that film width at 0.8 x
    // the view angle (at most 179 degrees); then the zoom widens the film and the pan is a
    // fraction of it. Axes are unit: up and forward the world matrix's Y and Z rows, right
    // = up x forward; eye its translation row.
    struct SViewParameters {
        C3dVector eye, right, up, forward;
        double focalDistance = 0.0;
        float filmWidth = 0.0f, filmHeight = 0.0f;
        float panX = 0.0f, panY = 0.0f;
    };
    void GetViewParameters(SViewParameters& out, int32_t viewportWidth, int32_t viewportHeight);

    double viewAngle = kDefaultViewAngle;
    double filmScale = 1.0;
    double aspectFactor = 1.0;
    double panX = 0.0;
    double panY = 0.0;
    double zoomX = 1.0;
    double zoomY = 1.0;
    double pitch = 0.0;
    double yaw = 0.0;
    double roll = 0.0;
    double furtherAngle = 0.0;
    // How the camera moves: 0 tracking, 1 centred on its target, 2 tripod, 3 free.
    int32_t cameraMode = 0;
};

// A new valid camera with its defaults, added to the database when one is given: of the class
// the database's creator table gives cameras, else a C3dCamera. 9 without memory, 13 when not
// valid (or the creator made none), 14 when the creator made no camera, or the database's error
// (the camera disposed of); out stays null on failure.
int32_t CreateCamera(C3dCamera*& out, C3dBaseSys* database);
// CreateCamera, then the name.
int32_t CreateNamedCamera(C3dCamera*& out, const char* name, C3dBaseSys* database);

// The view frame a render reads for the camera and an image of the size: axes, eye, view plane
// and pan from the lens computed with a film scale of 1 (the camera keeps its own), the camera's
// attribute flags as projection flags and width / height x aspect factor as panorama scale.
void FillViewgrid(C3dViewgrid& grid, C3dCamera& camera, int32_t width, int32_t height);
