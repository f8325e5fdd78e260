#include "quarn/scene/CreateAction.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

CCreateAction::CCreateAction(C3dBaseSys* documentDatabase) : documentDatabase_(documentDatabase) {}

CCreateAction::~CCreateAction()
{
    if (!privateDatabase_)
        return;
    (void)privateDatabase_->RemoveAll(true, false);
    delete privateDatabase_;
}

bool CCreateAction::AddObject(C3dObject* object, bool withDescendants)
{
    if (!objects_.Grow(object, 1))
        return false;
    if (withDescendants)
        for (uint32_t i = 0; i < object->CountChildren(false); ++i)
            if (!AddObject(object->GetChild(i), true))
                return false;
    return true;
}

int32_t CCreateAction::Undo()
{
    if (undone_)
        return kNoErr;
    if (!privateDatabase_) {
        privateDatabase_ = NewOrNull_<C3dBaseSys>(0u, 100u);
        if (!privateDatabase_)
            return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < objects_.Used(); ++i) {
        C3dObject* o = *objects_[i];
        C3dObject::SetObjectFlags(C3dObject::kSelected, o, false);
        (void)C3dBaseSys::Reattach(o, o->Owner(), privateDatabase_);
    }
    undone_ = true;
    return kNoErr;
}

int32_t CCreateAction::Redo()
{
    if (!undone_)
        return kNoErr;
    if (!privateDatabase_ || !documentDatabase_)
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < objects_.Used(); ++i) {
        C3dObject* o = *objects_[i];
        (void)C3dBaseSys::Reattach(o, privateDatabase_, documentDatabase_);
        if (!o->Parent())
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    }
    undone_ = false;
    return kNoErr;
}
