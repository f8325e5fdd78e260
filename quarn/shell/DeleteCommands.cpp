#include "quarn/shell/DeleteCommands.h"

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/DeleteAction.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/CreateCommands.h"

namespace {

bool DeleteCmdInDatabase(const C3dDocument* document, const C3dObject* o)
{
    bool found = false;
    return document->Database() && document->Database()->Contains(o, found) == kNoErr && found;
}

bool DeleteCmdHasSelectedAncestor(const C3dObject* o)
{
    for (const C3dObject* p = o->Parent(); p; p = p->Parent())
        if (p->Flags() & C3dObject::kSelected)
            return true;
    return false;
}

bool DeleteCmdHasInstances(const C3dObject* o)
{
    return (o->StateFlags() & C3dObject::kHasInstances) && o->NextInstance();
}

}  // namespace

void DeleteMaster(C3dDocument* document, CDeleteAction* action, bool deleteInstances, C3dObject* master)
{
    if (!master || !DeleteCmdHasInstances(master))
        return;
    const bool keeps = action && action->IsValid();
    if (deleteInstances) {
        std::vector<C3dObject*> chain;
        for (C3dObject* p = master->NextInstance(); p; p = p->NextInstance())
            chain.push_back(p);
        for (C3dObject* instance : chain)
            document->DeleteObject(action, instance, true, 1);
    } else {
        C3dObject* heir = nullptr;
        C3dObject* before = master;
        for (C3dObject* p = master->NextInstance(); p; before = p, p = p->NextInstance())
            if (DeleteCmdInDatabase(document, p)) {
                heir = p;
                break;
            }
        if (!heir) {
            // Deleting the master deletes its children with it: nothing of it is left to walk.
            C3dObject::SetStateFlags(C3dObject::kHasInstances, master, false);
            document->DeleteObject(action, master, true, 1);
            return;
        }
        CopyTransformBlock(master->GetTransform(), heir->GetTransform());
        master->MarkDirty();
        C3dObject::SetObjectFlags(C3dObject::kSelected, master, false);
        master->NotifyChanged(C3dObject::NextSerial(), 6);
        before->SetNextInstance(heir->NextInstance());
        if (keeps)
            action->RecordChainSkip(before, heir);
        document->DeleteObject(action, heir, true, 1);
    }
    std::vector<C3dObject*> children;
    for (uint32_t i = 0; i < master->CountChildren(false); ++i)
        children.push_back(master->GetChild(i));
    for (C3dObject* child : children)
        document->DeleteObject(action, child, true, 1);
    if (!deleteInstances)
        return;
    if (keeps) {
        action->RecordObject(master, master->Parent(), false);
        master->ReleaseTrackers();
    } else {
        master->ReleaseTrackers();
        DisposeObject(master);
    }
}

int32_t DeleteSelection(CCreateCommandHost& host)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kNoErr;
    std::vector<C3dObject*> selected;
    if (const int32_t err = host.SelectedObjects(selected))
        return err;
    if (selected.empty())
        return kNoErr;
    auto* action = NewOrNull_<CDeleteAction>(document->Database(), document);
    if (!action || !action->IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    std::vector<C3dObject*> plain, masters;
    for (C3dObject* o : selected) {
        if (o->IsLocked(false) || DeleteCmdHasSelectedAncestor(o))
            continue;
        (DeleteCmdHasInstances(o) ? masters : plain).push_back(o);
    }
    int32_t answer = 0;
    if (!masters.empty()) {
        answer = host.AskDeleteMaster();
        if (answer == 0) {
            delete action;
            return kNoErr;
        }
    }
    auto masterListed = [&masters](const C3dObject* o) {
        for (const C3dObject* m : masters)
            if (o->InstanceMaster() == m)
                return true;
        return false;
    };
    for (C3dObject* o : plain) {
        if ((o->StateFlags() & C3dObject::kIsInstance) && masterListed(o))
            continue;
        o->HideHandles();
        document->DeleteObject(action, o, true, 1);
    }
    for (C3dObject* m : masters) {
        m->HideHandles();
        DeleteMaster(document, action, answer == 1, m);
    }
    host.MarkWindowChanged();
    document->RebuildSpools(true);
    host.RebuildSelection();
    return host.PostAction(action);
}
