#include "quarn/scene/3dCamera.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"

C3dObject* C3dCamera::CreatorCallback() const
{
    return NewValidEntity<C3dCamera>();
}

void C3dCamera::SetDefaults()
{
    viewAngle = kDefaultViewAngle;
    filmScale = aspectFactor = zoomX = zoomY = 1.0;
    panX = panY = pitch = yaw = roll = furtherAngle = 0.0;
}

int32_t C3dCamera::CopyValuesTo(C3dBase* other) const
{
    if (int32_t err = C3dObject::CopyValuesTo(other))
        return err;
    auto* target = dynamic_cast<C3dCamera*>(other);
    if (!target)
        return kNoErr;
    target->viewAngle = viewAngle;
    target->filmScale = filmScale;
    target->aspectFactor = aspectFactor;
    target->panX = panX;
    target->panY = panY;
    target->zoomX = zoomX;
    target->zoomY = zoomY;
    target->pitch = pitch;
    target->yaw = yaw;
    target->roll = roll;
    target->furtherAngle = furtherAngle;
    return kNoErr;
}

void C3dCamera::UpdateOrientation()
{
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double x[3] = {cy, 0.0, -sy};
    const double y[3] = {0.0, 1.0, 0.0};
    const double z[3] = {sy, 0.0, cy};
    C34Matrix& o = GetTransform().originMatrix;
    for (int k = 0; k < 3; ++k) {
        o.m[0][k] = x[k];
        o.m[1][k] = cp * y[k] + sp * z[k];
        o.m[2][k] = -sp * y[k] + cp * z[k];
    }
    GetTransform().validBits = 0;
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

void C3dCamera::SetOriginOffset(const C3dVector& offset)
{
    C3dObjectTransform& t = GetTransform();
    C34Matrix& o = t.originMatrix;
    C3dVector at;
    at.x = offset.x * o.m[0][0] + offset.y * o.m[1][0] + offset.z * o.m[2][0];
    at.y = offset.x * o.m[0][1] + offset.y * o.m[1][1] + offset.z * o.m[2][1];
    at.z = offset.x * o.m[0][2] + offset.y * o.m[1][2] + offset.z * o.m[2][2];
    o.m[3][0] = at.x;
    o.m[3][1] = at.y;
    o.m[3][2] = at.z;
    t.originComponents.Position.position = at;
    t.validBits = 0;
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

void C3dCamera::SetAngles(const C3dVector& a)
{
    constexpr double kTurn = 6.283185307179586;
    yaw = kTurn * std::trunc(yaw / kTurn) + std::fmod(a.y, kTurn);
    pitch = kTurn * std::trunc(pitch / kTurn) + std::fmod(a.x, kTurn);
    UpdateOrientation();
}

int32_t C3dCamera::AimAt(const C3dVector& point, bool moveFirst)
{
    if (moveFirst)
        if (int32_t err = PlaceAtWorldPosition(point, false, false))
            return err;
    // The orientation lives in the origin matrix's rotation: turning it leaves the eye (the
    // world matrix's translation row) where it is.
    const C34Matrix& w = GetWorldMatrix();
    const C3dVector eye(w.m[3][0], w.m[3][1], w.m[3][2]);
    const C3dVector d = point - eye;
    const double across = std::sqrt(d.x * d.x + d.z * d.z);
    if (across > 0.0 || d.y != 0.0) {
        // The view axis is (cos pitch sin yaw, -sin pitch, cos pitch cos yaw).
        pitch = std::atan2(-d.y, across);
        if (across > 0.0)
            yaw = std::atan2(d.x, d.z);
        UpdateOrientation();
    }
    SetPendingKeyFlags(PendingKeyFlags() | 0x80);
    return NotifyChanged(NextSerial(), 6);
}

int32_t CreateCamera(C3dCamera*& out, C3dBaseSys* database)
{
    out = nullptr;
    // The database's own camera class when its creator table names one.
    const C3dBaseSys::CCreator creator = database ? database->CreatorForType(FourCC("camr"), FourCC("base")) : nullptr;
    if (creator) {
        C3dBase* made = creator();
        if (!made)
            return kErrFailedCreation;
        auto* camera = dynamic_cast<C3dCamera*>(made);
        if (!camera) {
            DisposeObject(made);
            return kErrUnexpectedType;
        }
        if (int32_t err = AddToBaseSystem(database, camera)) {
            DisposeObject(camera);
            return err;
        }
        out = camera;
        return kNoErr;
    }
    if (int32_t err = NewEntityInDatabase(out, database))
        return err;
    out->SetDefaults();
    return kNoErr;
}

int32_t CreateNamedCamera(C3dCamera*& out, const char* name, C3dBaseSys* database)
{
    const int32_t err = CreateCamera(out, database);
    if (out && name)
        out->SetName(name);
    return err;
}

void C3dCamera::GetViewParameters(SViewParameters& out, int32_t viewportWidth, int32_t viewportHeight)
{
    constexpr double kMaxEffectiveAngle = 3.12413936107;  // 179 degrees
    const double s = filmScale * 0.00001;
    const double aspect = viewportHeight ? double(viewportWidth) / double(viewportHeight) : 1.0;
    const float width = float(aspect * aspectFactor * s);
    const float height = float(s);
    double angle = viewAngle * 0.8;
    if (angle > kMaxEffectiveAngle)
        angle = kMaxEffectiveAngle;
    out.focalDistance = (width / 2.0) / std::tan(angle / 2.0);
    out.filmWidth = float(width * zoomX);
    out.filmHeight = float(height * zoomY);
    const C34Matrix& w = GetWorldMatrix();
    out.up = C3dVector(w.m[1][0], w.m[1][1], w.m[1][2]);
    out.forward = C3dVector(w.m[2][0], w.m[2][1], w.m[2][2]);
    C3dVector::Cross(out.forward, out.right, out.up);  // up x forward
    out.up.Normalize();
    out.forward.Normalize();
    out.right.Normalize();
    out.panX = float(panX * out.filmWidth);
    out.panY = float(panY * out.filmHeight);
    out.eye = C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]);
}

void FillViewgrid(C3dViewgrid& grid, C3dCamera& camera, int32_t width, int32_t height)
{
    // The grid is computed for a film scale of 1; the camera keeps its own.
    const double filmScale = camera.filmScale;
    camera.filmScale = 1.0;
    C3dCamera::SViewParameters v;
    camera.GetViewParameters(v, width, height);
    camera.filmScale = filmScale;

    const C3dVector* rows[3] = {&v.right, &v.up, &v.forward};
    for (int r = 0; r < 3; ++r) {
        grid.frame.m[r][0] = rows[r]->x;
        grid.frame.m[r][1] = rows[r]->y;
        grid.frame.m[r][2] = rows[r]->z;
    }
    grid.frame.m[3][0] = v.eye.x;
    grid.frame.m[3][1] = v.eye.y;
    grid.frame.m[3][2] = v.eye.z;
    grid.right = v.right;
    grid.up = v.up;
    grid.viewPlaneCentre = C3dVector(v.eye.x + v.focalDistance * v.forward.x, v.eye.y + v.focalDistance * v.forward.y,
                                     v.eye.z + v.focalDistance * v.forward.z);
    grid.eyeDistance = v.focalDistance;
    grid.viewPlaneWidth = v.filmWidth;
    grid.viewPlaneHeight = v.filmHeight;
    grid.horizontalOffset = v.panX;
    grid.verticalOffset = v.panY;
    grid.projectionFlags = int32_t(camera.AttributeFlags());
    grid.panoramaScale = height ? double(width) / double(height) * camera.aspectFactor : camera.aspectFactor;
}
