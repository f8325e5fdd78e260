/*
 * A deletion is noted as object records, re-links and chain skips, and undo and redo replay those
 * notes in opposite orders. Undo brings the entities back first, restores parents and trackers,
 * then reverses re-links and skips from the newest to the oldest. Redo repeats skips and re-links
 * from the oldest on, then detaches the objects and moves them away. A re-link or skip is passed
 * over when the current parent or chain neighbour no longer matches the note.
 */
#include "quarn/scene/DeleteAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

CDeleteAction::CDeleteAction(C3dBaseSys* documentDatabase, C3dDocument* document)
    : CUndoableAction(document), privateDatabase_(CreatePrivateDatabase()), documentDatabase_(documentDatabase)
{
    if (!privateDatabase_)
        valid = 0;
}

CDeleteAction::~CDeleteAction()
{
    if (!privateDatabase_)
        return;
    privateDatabase_->RemoveAll(true, false);
    delete privateDatabase_;
}

bool CDeleteAction::RecordObject(C3dObject* object, C3dObject* parent, bool onPath)
{
    if (!object || !object->IsValid() || !privateDatabase_)
        return false;
    SSavedObjectInfo info;
    info.object = object;
    info.parent = parent;
    info.wasSelected = (object->Flags() & C3dObject::kSelected) ? 1 : 0;
    info.onPath = onPath ? 1 : 0;
    // The memory first: an object taken out of the scene without its record could not come
    // back under its parent.
    try {
        info.trackers.reserve(object->TrackerCount());
        // Grown by hand so that the push_back after the move needs no allocation: the first record
        // reserves 32 places, and the 33rd finds them full and reserves 64.
        if (records_.size() == records_.capacity())
            records_.reserve(records_.empty() ? 32 : 2 * records_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 0; i < object->TrackerCount(); ++i)
        info.trackers.push_back(object->GetTracker(i));
    C3dBaseSys::Reattach(object, object->Owner(), privateDatabase_);
    records_.push_back(std::move(info));
    return true;
}

// Call this after the move: the new parent is read from the object itself.
void CDeleteAction::RecordRelink(C3dObject* object, C3dObject* from, bool onPath)
{
    relinks_.push_back({object, from, object->Parent(), uint8_t(onPath ? 1 : 0)});
}

void CDeleteAction::MarkModified_()
{
    if (Document())
        Document()->SetModified(1);
}

int32_t CDeleteAction::Undo()
{
    if (undone || !privateDatabase_)
        return kNoErr;
    // Counts down, so that an entity leaving the table cannot shift those still to be visited.
    for (uint32_t i = privateDatabase_->Count(); i-- > 0;)
        if (C3dBase* e = privateDatabase_->Entity(i))
            C3dBaseSys::Reattach(e, privateDatabase_, documentDatabase_);
    int32_t result = kNoErr;
    for (const SSavedObjectInfo& r : records_) {
        if (r.parent) {
            if (!r.object->Parent())
                if (const int32_t err = r.object->LinkToParent(r.parent, true, r.onPath))
                    return err;
            // The hidden attribute is cleared for group members even when the object already had a
            // parent and no link was made.
            if (dynamic_cast<C3dGroup*>(r.parent))
                C3dObject::SetAttributeFlag(C3dObject::kHidden, r.object, false);
        }
        // Runs after the loop that returned all entities, so a tracker deleted together with its
        // target is back in the document too.
        for (C3dObject* tracker : r.trackers)
            if (const int32_t err = tracker->SetTrackTarget(r.object))
                return err;
        C3dObject::SetObjectFlags(C3dObject::kSelected, r.object, r.wasSelected != 0);
    }
    // The objects lifted to other parents go back, the last move first.
    for (auto it = relinks_.rbegin(); it != relinks_.rend(); ++it)
        if (it->object->Parent() == it->to && it->from)
            result = it->object->LinkToParent(it->from, true, it->onPath);
    // The newest skip must be undone first. In a chain a, b, c, d with b and then c skipped, a
    // points to d; c also points to d, so a is set to c, and only then does a match b's successor
    // and get set to b.
    for (auto it = chainSkips_.rbegin(); it != chainSkips_.rend(); ++it)
        if (it->before->NextInstance() == it->instance->NextInstance()) {
            it->before->SetNextInstance(it->instance);
        }
    MarkModified_();
    if (Document())
        RebuildSelection(Document()->Selection());
    undone = 1;
    return result;
}

int32_t CDeleteAction::Redo()
{
    if (!undone || !privateDatabase_)
        return kNoErr;
    // A group that was the only object recorded hands the selection to its children. This must
    // precede the re-links below, which can move those children to another parent.
    if (records_.size() == 1 && Document())
        if (auto* group = dynamic_cast<C3dGroup*>(records_[0].object))
            for (uint32_t i = 0; i < group->CountChildren(false); ++i)
                SelectObject(Document()->Selection(), group->GetChild(i), i == 0);
    for (const SChainSkip& c : chainSkips_)
        if (c.before->NextInstance() == c.instance)
            c.before->SetNextInstance(c.instance->NextInstance());
    for (const SRelink& l : relinks_)
        if (l.object->Parent() == l.from)
            l.object->LinkToParent(l.to, true, l.onPath);
    // Deleted objects leave their parents, as the deletion took them out of them: a parent
    // in the scene must not keep a child that the action may delete.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->parent && it->object->Parent() == it->parent)
            it->object->LinkToParent(nullptr, false, false);
    // By now the objects are detached from their recorded parents, so only ownership is left to
    // change.
    for (const SSavedObjectInfo& r : records_)
        C3dBaseSys::Reattach(r.object, r.object->Owner(), privateDatabase_);
    MarkModified_();
    // Nor may the selection keep them.
    if (Document())
        RebuildSelection(Document()->Selection());
    undone = 0;
    return kNoErr;
}
