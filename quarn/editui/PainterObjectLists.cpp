// The painter page's lists of painted objects: what OK commits as one undoable creation and
// grouping, what Cancel takes out again, and the taking back of one sample.

#include "quarn/editui/InstancingLab.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/GroupAction.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/Selection.h"

namespace {

// Counts the objects at every depth below the object, not the object itself. A group with two
// children, one of which has a child of its own, gives 3; DeleteSample adds 1 for the object.
uint32_t PainterListDescendants(C3dObject* object)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        n += 1 + PainterListDescendants(object->GetChild(i));
    return n;
}

// Searches the entries from first up to but not including last. A null object is never found, so
// an object without a parent counts as having its parent outside the range.
bool PainterListHolds(const std::vector<C3dObject*>& objects, size_t first, size_t last, const C3dObject* o)
{
    return o && std::find(objects.begin() + ptrdiff_t(first), objects.begin() + ptrdiff_t(last), o) !=
                    objects.begin() + ptrdiff_t(last);
}

// Takes every entry of the object out of a preview's table.
void PainterListForget(C3dObjectSpoolTable& table, const C3dObject* object)
{
    // Walks from the end so that a removal shifts just the entries already looked at. The table is
    // held anew for each entry, and an entry is read only if the hold succeeded.
    for (uint32_t i = table.Used(); i-- > 0;) {
        CHolder hold(&table);
        if (hold.IsHeld() && *table[i] == object)
            table.Remove(i, 1);
    }
}

// Empties a private database, deleting what nothing else holds.
void PainterListEmpty(C3dBaseSys* database)
{
    if (database)
        database->RemoveAll(true, false);
}

}  // namespace

// The result is null when the allocation fails or the new database is not valid, so callers must
// test it. Without a document the database is created directly with the same numbers.
C3dBaseSys* CPainterPage::NewPrivateDatabase_() const
{
    C3dDocument* document = Document_();
    C3dBaseSys* database = document ? document->CreateBaseSys(0, 100) : new (std::nothrow) C3dBaseSys(0u, 100u);
    if (database && !database->IsValid()) {
        delete database;
        database = nullptr;
    }
    return database;
}

void CPainterPage::HoldPaintGroup_(C3dGroup* group)
{
    // Holding the same group again must do nothing: releasing it first could drop the last
    // reference and dispose of the group about to be held.
    if (group == paintGroup)
        return;
    ReleasePaintGroup_();
    paintGroup = group;
    if (group)
        group->Reference();
}

// Clears the member before giving up the reference, so the page does not point at a group that may
// be disposed of here. A group that belongs to a database is left to that database, even with no
// references remaining.
void CPainterPage::ReleasePaintGroup_()
{
    C3dGroup* group = paintGroup;
    paintGroup = nullptr;
    if (!group)
        return;
    group->Unreference();
    if (!group->Owner() && group->ReferenceCount() < 1)
        DisposeObject(group);
}

// Swaps the document's own selection list back in. Clearing the flag makes a second call harmless,
// which matters because Finish calls this and then reaches it again through Reset.
void CPainterPage::RestoreSelectionList_()
{
    if (selectionSwapped_ && Document_())
        std::swap(undo.savedSelection, Document_()->Selection().list);
    selectionSwapped_ = false;
    undo.savedSelection = nullptr;
}

// Ends the page's work. Cancel takes the uncommitted objects out; OK posts them to the undo
// manager, provided there are samples and a document. Both then go through the same clean-up of
// previews, selection and views. The selection list is restored first because the rebuild near the
// end works on the document's own list.
int32_t CPainterPage::Finish(bool cancel)
{
    C3dDocument* document = Document_();
    int32_t result = kNoErr;
    RestoreSelectionList_();
    if (cancel) {
        pending.clear();
        stroking = buttonDown = false;
        moving = nullptr;
        Cancel(false);
        Reset();
    } else if (!samples.empty() && document) {
        // A stroke still in progress is closed first, before the painted objects are gathered for
        // the action.
        if (stroking)
            EndStroke();
        std::unique_ptr<CCreateAction> create(new (std::nothrow) CCreateAction(document->Database()));
        bool recorded = create && create->valid;
        const std::vector<C3dObject*>& objects = painting.objects;
        // Starts at keptCount because the entries before it were committed earlier. The first
        // object that cannot be added stops the loop through the recorded flag.
        for (size_t i = painting.keptCount; recorded && i < objects.size(); ++i) {
            // A painted object's descendants follow it in the table: recorded with it.
            C3dObject* o = objects[i];
            // With a painted group and its two children in the table, only the group is added
            // here; adding the children too would record them twice.
            if (o && !PainterListHolds(objects, painting.keptCount, objects.size(), o->Parent()))
                recorded = create->AddObject(o, true);
        }
        if (!recorded) {
            result = kErrOutOfMemory;
        } else {
            // The action is handed over to the undo manager, hence the release from the unique
            // pointer.
            result = document->UndoManager().PostAction(create.release());
            // The grouping is posted after the creation, so that undoing in reverse order
            // dissolves the group before the objects go. A paint group that belongs to no database
            // is not recorded.
            if (result == kNoErr && paintGroup && paintGroup->Owner()) {
                auto* group = new (std::nothrow) CGroupAction(paintGroup, document);
                result = group ? document->UndoManager().PostAction(group) : int32_t(kErrOutOfMemory);
            }
        }
        // The document holds what was painted now.
        painting.objects.clear();
        painting.keptCount = painting.furtherKept = 0;
        Reset();
    }
    samples.clear();
    topView.SetPreviewedObject(nullptr, false);
    renderPreview.SetPreviewedObject(nullptr, false);
    surface = nullptr;
    shown.clear();
    if (document) {
        RebuildSelection(document->Selection());
        document->SetModified(1);
    }
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->SceneChanged();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoAttributes, false);
        link->InvalidateViews(false, true);
    }
    return result;
}

// Drops the stroke history and empties both private databases, but keeps the databases themselves:
// RemovePainted creates one only when its pointer is null.
void CPainterPage::Reset()
{
    RestoreSelectionList_();
    undo.current.clear();
    undo.other.clear();
    undo.currentCount = undo.otherCount = 0;
    strokeCount = 0;
    // The page is done with its paint group: one emptied into either database goes with it.
    ReleasePaintGroup_();
    PainterListEmpty(ownDatabase);
    PainterListEmpty(painting.removed);
}

// Moves everything in the scratch database into the document. On an error the entities not yet
// moved stay in the scratch database.
int32_t CPainterPage::CommitScratch()
{
    C3dDocument* document = Document_();
    C3dBaseSys* scratch = painting.removed;
    if (!document || !scratch)
        return kNoErr;
    while (scratch->Count() > 0) {
        // Takes entry 0 each time because Reattach removes the entity from the scratch database;
        // the loop ends through that shrinking count.
        C3dBase* entity = scratch->Entity(0);
        if (!entity)
            return kErrOutOfMemory;
        if (const int32_t err = C3dBaseSys::Reattach(entity, scratch, document->Database()))
            return err;
    }
    return kNoErr;
}

// Takes count entries from start out of the painted list. With keep set, or without a document,
// only the list entries go and the objects stay where they are. Otherwise the objects leave the
// document for a private database. A range outside the list returns false and changes nothing.
bool CPainterPage::RemovePainted(int32_t start, int32_t count, bool keep)
{
    std::vector<C3dObject*>& objects = painting.objects;
    if (start < 0 || count < 0 || size_t(start) + size_t(count) > objects.size())
        return false;
    C3dDocument* document = Document_();
    const size_t first = size_t(start), last = first + size_t(count);
    if (!keep && document) {
        if (!painting.removed)
            painting.removed = NewPrivateDatabase_();
        if (!ownDatabase)
            ownDatabase = NewPrivateDatabase_();
        // Both databases must exist before the first object is touched, so a failure here leaves
        // the objects and the list as they were.
        if (!painting.removed || !ownDatabase)
            return false;
        C3dBaseSys* database = document->Database();
        for (size_t i = first; i < last; ++i) {
            C3dObject* o = objects[i];
            if (!o)
                continue;
            // Descendants taken out with their painted parent stay linked to it.
            C3dObject* parent = o->Parent();
            // Only a parent that stays behind needs unlinking. If it still has children, it is
            // marked dirty and, when it is a group, its cached bounds are invalidated because a
            // member has gone.
            if (parent && !PainterListHolds(objects, first, last, parent)) {
                o->LinkToParent(nullptr, true, false);
                if (parent->CountChildren(false) > 0) {
                    parent->MarkDirty();
                    if (auto* group = dynamic_cast<C3dGroup*>(parent)) {
                        group->SetMembersComplete(false);
                        group->InvalidateWorldBounds();
                        group->InvalidateLocalBounds();
                    }
                } else if (!PainterListHolds(objects, 0, objects.size(), parent)) {
                    // An emptied group leaves the document; the scratch database keeps it
                    // until the page is reset.
                    if (parent->Parent())
                        parent->LinkToParent(nullptr, true, false);
                    if (parent->Owner())
                        C3dBaseSys::Reattach(parent, parent->Owner(), painting.removed);
                }
            }
            // Committed entries and those painted since go to different databases. The test relies
            // on the original positions, so keptCount must not be lowered until the loop is over.
            C3dBaseSys* to = i < painting.keptCount ? ownDatabase : painting.removed;
            C3dBaseSys::Reattach(o, o->Owner() ? o->Owner() : database, to);
            // Both previews must drop the object as well, or they would keep listing one that has
            // left the document.
            PainterListForget(topView.ObjectTable(), o);
            PainterListForget(renderPreview.ObjectTable(), o);
        }
    }
    if (!keep && document)
        document->SetModified(1);
    // The part of the range that lies below keptCount. With keptCount 5 and a range from 3 to 8,
    // this is min(5, 8) - 3 = 2, and keptCount becomes 3.
    const size_t committedCut = first < painting.keptCount ? std::min<size_t>(painting.keptCount, last) - first : 0;
    objects.erase(objects.begin() + ptrdiff_t(first), objects.begin() + ptrdiff_t(last));
    painting.keptCount -= uint32_t(committedCut);
    return true;
}

// Takes out everything painted since the last commit: with 10 objects and keptCount 4, entries 4
// to 9. With keep set, the paint group stays held for further painting.
void CPainterPage::Cancel(bool keep)
{
    const int32_t kept = int32_t(painting.keptCount);
    RemovePainted(kept, int32_t(painting.objects.size()) - kept, false);
    if (keep || !paintGroup)
        return;
    C3dDocument* document = Document_();
    // RemovePainted may already have moved the emptied group to the scratch database; the owner
    // test then skips it. A group that still has children stays in the document.
    if (paintGroup->CountChildren(false) == 0 && document && paintGroup->Owner() == document->Database()) {
        if (!painting.removed)
            painting.removed = NewPrivateDatabase_();
        if (painting.removed) {
            if (paintGroup->Parent())
                paintGroup->LinkToParent(nullptr, true, false);
            C3dBaseSys::Reattach(paintGroup, paintGroup->Owner(), painting.removed);
        }
    }
    // A group moved above now belongs to the scratch database, so this gives up the page's
    // reference without disposing of the group; Reset deletes it later.
    ReleasePaintGroup_();
}

// Brings the paint group into the document, then under groupParent if there is one. An empty group
// is not attached, and that is not an error.
int32_t CPainterPage::AttachGroup()
{
    C3dDocument* document = Document_();
    if (!paintGroup || !document || paintGroup->CountChildren(false) == 0)
        return kNoErr;
    paintGroup->SetMembersComplete(true);
    paintGroup->SetLoading(false);
    // A group that already belongs to a database is moved; one without an owner is added for the
    // first time. If either fails the page lets go of the group, which disposes of it when nothing
    // else owns or references it.
    const int32_t added = paintGroup->Owner() ? C3dBaseSys::Reattach(paintGroup, paintGroup->Owner(), document->Database())
                                              : AddToBaseSystem(document->Database(), paintGroup);
    if (added != kNoErr) {
        ReleasePaintGroup_();
        return added;
    }
    return groupParent ? paintGroup->LinkToParent(groupParent, true, false) : int32_t(kNoErr);
}

void CPainterPage::DeleteSample(int32_t index)
{
    if (index < 0 || size_t(index) >= samples.size())
        return;
    C3dObject* object = samples[size_t(index)].object;
    if (!object)
        return;
    // Counted while the object is still linked to its children, since the removal below needs the
    // full length of its run in the table.
    const int32_t span = int32_t(PainterListDescendants(object)) + 1;
    const int32_t former = samples[size_t(index)].instance;
    // Later samples start further on in the table, so their positions drop by the removed length.
    // Deleting a sample at 4 with two descendants has span 3, and the next sample moves from 7 to
    // 4.
    for (size_t j = size_t(index) + 1; j < samples.size(); ++j)
        samples[j].instance -= span;
    samples.erase(samples.begin() + index);
    strokeCount = std::max(strokeCount - 1, 0);
    // The sample's object is entry former of the table, followed by its descendants.
    RemovePainted(former, span, false);
    if (paintGroup) {
        paintGroup->MarkDirty();
        paintGroup->InvalidateWorldBounds();
        paintGroup->InvalidateLocalBounds();
    }
    AfterChange_();
}
