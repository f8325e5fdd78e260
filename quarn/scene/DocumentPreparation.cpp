// Making a document whole after it was opened or made: its fixed cast of cameras, its current
// camera, its tables and its selection.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"

const char* const C3dDocument::kDotCameraNames[kNamedCameras] = {"dot0", "dot1", "dot2", "dot3",
                                                                "dot4", "dot5", "dot6", "dot7"};

namespace {
// A camera the stored file chose as its current one.
constexpr uint32_t kPreparedCurrentCamera = 0x20000000;
constexpr uint32_t kDotCameraAttribute = 0x80000;

C3dObject* FindPreparedCamera(C3dBaseSys* database, const char* name)
{
    C3dBase* found = nullptr;
    if (database->FindByName(name, FourCC("camr"), FourCC("base"), found))
        return nullptr;
    return dynamic_cast<C3dObject*>(found);
}
} // namespace

int32_t C3dDocument::PrepareDocument(bool olderFormat, bool merging)
{
    (void)olderFormat;
    (void)merging;
    if (!database_)
        return kErrUnexpectedStatus;
    C3dObject* flagged = nullptr;
    for (uint32_t i = 0; i < kNamedCameras; ++i) {
        if (C3dObject* camera = FindPreparedCamera(database_, kStandardCameraNames[i])) {
            standardCameras_[i] = camera;
            if (camera->Flags() & kPreparedCurrentCamera) {
                C3dObject::SetObjectFlags(kPreparedCurrentCamera, camera, false);
                flagged = camera;
            }
            continue;
        }
        C3dCamera* made = nullptr;
        const int32_t err = CreateNamedCamera(made, kStandardCameraNames[i], database_);
        if (err || !made) {
            // Without a perspective camera the document cannot be shown; the others may be
            // missing.
            if (i == 0)
                return err ? err : kErrFailedCreation;
            continue;
        }
        standardCameras_[i] = made;
        if (int32_t setUp = SetUpStandardCamera(int32_t(i)))
            return setUp;
        if (i == 0)
            currentCamera_ = made;
    }
    for (uint32_t i = 0; i < kNamedCameras; ++i) {
        if (C3dObject* camera = FindPreparedCamera(database_, kDotCameraNames[i])) {
            C3dObject::SetAttributeFlag(kDotCameraAttribute, camera,
                                        C3dObject::TestAttributeFlag(camera, kDotCameraAttribute));
            dotCameras_[i] = camera;
            continue;
        }
        C3dCamera* made = nullptr;
        if (int32_t err = CreateNamedCamera(made, kDotCameraNames[i], database_))
            return err;
        dotCameras_[i] = made;
    }
    currentCamera_ = flagged ? flagged : standardCameras_[kNamedCameras - 1];
    if (int32_t err = RebuildSpools(false))
        return err;
    return RebuildSelection(selection_);
}
