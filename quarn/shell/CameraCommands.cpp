#include "quarn/shell/CameraCommands.h"

#include "quarn/scene/3dCamera.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/CreateCommands.h"

int32_t ResetDirectorCamera(CCreateCommandHost& host, C3dCamera* camera)
{
    camera->viewAngle = double(1.0471973419189453f);
    camera->filmScale = 1.0;
    camera->aspectFactor = 1.0;
    C3dObject::SetObjectFlags(0xFFFFFFFFu, camera, false);
    C3dObject::SetObjectFlags(0x8022004u, camera, true);
    C3dObject::SetAttributeFlag(0xFFFFFFFFu, camera, false);
    C3dObject::SetAttributeFlag(0x404001u, camera, true);
    camera->SetFamily(23);
    C3dObjectTransform& t = camera->GetTransform();
    t.Reset();
    camera->pitch = 0.0;
    camera->yaw = -0.7853981633973;
    camera->roll = 0.0;
    camera->UpdateOrientation();
    t.validBits = 0;
    camera->SetOriginOffset(C3dVector(0.0, 3.0, -14.1421));
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, camera, true);
    camera->SetName("director");
    (void)camera->NotifyChanged(C3dObject::NextSerial(), 6);
    return host.RefreshCameraViews();
}
