/*
 * Reports a change of the document's current camera to the document window, then lets the base
 * class handle the change for every camera.
 */
#include "quarn/shell/Quarn3dCamera.h"

#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/DocWindow.h"

C3dObject* CQuarn3dCamera::CreatorCallback() const
{
    return NewValidEntity<CQuarn3dCamera>();
}

int32_t CQuarn3dCamera::NotifyChanged(uint32_t serial, uint32_t what)
{
    if (CDocWindow* window = CDocWindow::sDocWindow; window && window->Document().CurrentCamera() == this)
        window->MarkCurrentCameraChanged();
    return C3dCamera::NotifyChanged(serial, what);
}
