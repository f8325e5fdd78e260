/*
 * Undo and redo are one swap between two databases, and the undone flag tells which side holds the
 * recorded objects; a call that finds them already on the wanted side succeeds without doing
 * anything. AddObject has to fill the table beforehand, and both directions walk it in that order.
 * The private database is made by the first undo and kept for later ones.
 */
#include "quarn/scene/CreateAction.h"

#include <new>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

CCreateAction::CCreateAction(C3dBaseSys* documentDatabase)
    : CUndoableAction(nullptr), documentDatabase_(documentDatabase)
{
    if (!objects_.IsValid())
        valid = 0;
}

CCreateAction::~CCreateAction()
{
    if (!privateDatabase_)
        return;
    privateDatabase_->RemoveAll(true, false);
    delete privateDatabase_;
}

bool CCreateAction::AddObject(C3dObject* object, bool withDescendants)
{
    if (!objects_.Grow(object, 1))
        return false;
    // Parents come before their children: P with children A and B, where A has a child C, is
    // recorded as P, A, C, B.
    if (withDescendants)
        for (uint32_t i = 0; i < object->CountChildren(false); ++i)
            if (!AddObject(object->GetChild(i), true))
                return false;
    return true;
}

int32_t CCreateAction::Undo()
{
    if (undone)
        return kNoErr;
    if (!privateDatabase_) {
        privateDatabase_ = CreatePrivateDatabase();
        if (!privateDatabase_)
            return kErrOutOfMemory;
    }
    // Reserved before the first move, so that noting an owner in the loop cannot throw halfway.
    std::vector<C3dBaseSys*> owners;
    try {
        owners.reserve(objects_.Used());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < objects_.Used(); ++i) {
        C3dObject* o = *objects_[i];
        owners.push_back(o->Owner());
        if (const int32_t err = C3dBaseSys::Reattach(o, o->Owner(), privateDatabase_)) {
            // Half a creation taken back would leave children in the scene under parents
            // that are not: the moved objects go back where they were.
            for (uint32_t k = i; k-- > 0;)
                if (owners[k])
                    C3dBaseSys::Reattach(*objects_[k], privateDatabase_, owners[k]);
            return err;
        }
    }
    // Done only after all moves succeeded, so a failed undo does not reach this step.
    for (uint32_t i = 0; i < objects_.Used(); ++i)
        C3dObject::SetObjectFlags(C3dObject::kSelected, *objects_[i], false);
    undone = 1;
    return kNoErr;
}

int32_t CCreateAction::Redo()
{
    if (!undone)
        return kNoErr;
    if (!privateDatabase_ || !documentDatabase_)
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < objects_.Used(); ++i) {
        C3dObject* o = *objects_[i];
        C3dBaseSys::Reattach(o, privateDatabase_, documentDatabase_);
        if (!o->Parent())
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    }
    undone = 0;
    return kNoErr;
}
