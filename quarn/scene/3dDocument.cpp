/*
 * Holds a scene together: its database, clipboard, render image and buffer, clock, sky and the
 * spool tables that list its entities by kind. EngineInit creates the database and makes the
 * document current, after which RebuildSpools derives the tables from the database. Time changes,
 * key recording, picture registration and pasting then work through the object table, which they
 * hold while reading. An edit of the database therefore needs a RebuildSpools before the tables
 * reflect it, as Paste does. Most operations report an error code and stop at the first failure.
 */
#include "quarn/scene/3dDocument.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/3dObject.h"

// Shared by all documents; EvaluateAtCurrentTime reads bit 0x1 to leave out the sky and the sun.
uint32_t gEvaluationFlags = 0;

// Changes only the given bits: with flags 0x5, switching 0x1 off leaves 0x4.
void SetDisplayFlag(uint32_t bits, bool on)
{
    gEvaluationFlags = on ? gEvaluationFlags | bits : gEvaluationFlags & ~bits;
}
// Set by EngineInit and cleared by the destructor of the document it points to; null before and
// after, so users test it.
C3dDocument* C3dDocument::sCurrentDocument = nullptr;
// Optional callback; while it is null, RegisterScenePictures registers nothing.
C3dDocument::CPictureRegistrar C3dDocument::sRegisterMaterialPictures = nullptr;

namespace {
constexpr uint32_t kSkipSkyAndSun = 0x1;
constexpr int32_t kDocAllChannels = -1;
constexpr uint32_t kLastSkyChannel = 62;
const uint32_t kRenderOptionDefaults[C3dRaytraceParm::kOptionWords] = {1, 1, 4, 8, 1};

// Every object with a track target in the subtree, parents first, takes a new serial and
// aims again.
void NotifyTrackingObjects(C3dObject* object)
{
    if (object->TrackTarget())
        object->NotifyChanged(C3dObject::NextSerial(), 7);
    // Descends whether or not this object tracks something, since a child can have a target of its
    // own.
    for (uint32_t i = 0; i < object->CountChildren(false); ++i)
        NotifyTrackingObjects(object->GetChild(i));
}
} // namespace

// Half the processors, counting at most 8, so the result is between 1 and 4: 3 gives 1, 6 gives 3
// and 16 gives 4.
uint32_t DefaultRenderThreadCount(uint32_t processors)
{
    if (processors > 8)
        processors = 8;
    // A single processor still renders on one thread.
    return processors < 2 ? 1 : processors / 2;
}

C3dDocument::C3dDocument()
    : docSettings_(CSuCreation(C3dBaseSysCreation::DefaultSystem(), CDocSettings::kSize)),
      familySettings_(CSuCreation(C3dBaseSysCreation::DefaultSystem(), CFamSettings::kSize))
{
    clipboard_ = C3dDocument::CreateBaseSys(0, 100);
    // An invalid clipboard is dropped at once, so that the other methods need only test the
    // pointer for null.
    if (clipboard_ && !clipboard_->IsValid()) {
        delete clipboard_;
        clipboard_ = nullptr;
    }
    // The selection record refers back to its document from the start; its tables are attached
    // later, in EngineInit.
    selection_.document = this;
    selection_.typeSelector.document = this;
    // A document starts without recording keys; the time palette sets the mode it keeps.
    clock_.SetAnimationMode(false);
}

C3dDocument::~C3dDocument()
{
    // Nothing may outlive what it is registered in: the edit lists are emptied, the clipboard
    // lets its objects go and the undo history, whose actions hold objects, is cleared before
    // either database goes; the tree data table (a member) outlives both.
    topSelection_.RemoveAll();
    selectionTable_.RemoveAll();
    if (clipboard_)
        clipboard_->RemoveAll(true, false);
    undoManager_.ClearHistory();
    // Another document may have become current since, and its registration must stay.
    if (sCurrentDocument == this)
        sCurrentDocument = nullptr;
    if (C3dCompanionHost::sCurrent == this)
        C3dCompanionHost::sCurrent = nullptr;
    // Passing null makes the setters delete what the document owns.
    SetRenderImage(this, nullptr);
    SetRenderBuffer(this, nullptr);
    delete database_;
    database_ = nullptr;
    delete clipboard_;
    clipboard_ = nullptr;
    DeleteRenderOptimizers();
}

// Turns a failed construction into null, so callers test a pointer instead of catching.
C3dBaseSys* C3dDocument::CreateBaseSys(uint32_t preallocation, uint32_t expansion)
{
    try {
        return new C3dBaseSys(preallocation, expansion);
    } catch (...) {
        return nullptr;
    }
}

void C3dDocument::SetTitle(const char* text)
{
    // Longer text is cut to kTitleSize - 1 characters, which leaves room for the terminator; null
    // gives an empty title.
    const size_t n = text ? strnlen(text, kTitleSize - 1) : 0;
    std::memcpy(title_, text ? text : "", n);
    title_[n] = 0;
}

// The document owns the image and deletes the previous one. Setting the same image again must not
// delete it, hence the comparison.
void C3dDocument::SetRenderImage(C3dDocument* document, CImage* image)
{
    if (document->renderImage_ != image)
        delete document->renderImage_;
    document->renderImage_ = image;
    if (image)
        image->SetAlphaHoldsMarks(true);
}

// Takes ownership in the same way as SetRenderImage; null simply releases the buffer.
void C3dDocument::SetRenderBuffer(C3dDocument* document, SFloatColorBuffer* buffer)
{
    if (document->renderBuffer_ != buffer)
        delete document->renderBuffer_;
    document->renderBuffer_ = buffer;
}

void C3dDocument::ClearClipboard(C3dDocument* document)
{
    // Empties the clipboard but keeps it, so it can be filled again.
    if (document->clipboard_)
        document->clipboard_->RemoveAll(true, false);
}

int32_t C3dDocument::DefaultRenderParms()
{
    renderParms_.ResetProgress();
    envParm_.flags = kEnvironmentDefaults;
    // The size comes from the defaults array, whose length is kOptionWords, so the copy covers
    // that many words.
    std::memcpy(renderParms_.optionWords, kRenderOptionDefaults, sizeof kRenderOptionDefaults);
    gDefaultRenderThreadCount = DefaultRenderThreadCount(GetProcessorCount());
    renderParms_.SetEnvironment(&envParm_, &viewGrid_);
    // The render parameters point into this document's own members, so they must not be used after
    // it is gone.
    renderParms_.settings = &renderSettings_;
    renderParms_.ResetConstructionValues();
    return kNoErr;
}

// Creates what the constructor leaves out and connects the render parameters and the selection to
// the document's tables. It throws only when the selection record is not valid; a missing render
// image is tolerated, and the camera overlay then falls back to a fixed size.
bool C3dDocument::EngineInit()
{
    database_ = CreateBaseSys(0, 100);
    sCurrentDocument = this;
    C3dCompanionHost::sCurrent = this;
    DefaultRenderParms();
    renderParms_.SetTables(&objectTable_, &lightTable_, &flaggedLightTable_);

    CImage* image = nullptr;
    if (CSpoolSys* system = C3dBaseSysCreation::DefaultSystem()) {
        try {
            // Subscribed to the spool system, so that a purge keeps its pixels in the scratch file.
            const CImCreation creation(system, kRenderWidth, kRenderHeight);
            CImParms parms;
            image = new CImage(creation, parms);
        } catch (...) {
            image = nullptr;
        }
    }
    SFloatColorBuffer* buffer = nullptr;
    try {
        buffer = new SFloatColorBuffer;
        buffer->Allocate(kRenderWidth, kRenderHeight);
    } catch (...) {
        buffer = nullptr;
    }
    SetRenderImage(this, image);
    SetRenderBuffer(this, buffer);

    selection_.objectTable = &objectTable_;
    selection_.list = &selectionTable_;
    // Checked only after the object table and the list have been attached, since both belong to
    // the record.
    if (!SelectionRecordValid(selection_))
        throw std::runtime_error("Engine Initialization Failed.");
    selection_.typeSelector.objectTable = &objectTable_;
    selection_.typeSelector.cursor = 0;
    return true;
}

int32_t C3dDocument::InstallHeldOptimizer()
{
    renderParms_.SetOptimizer(heldOptimizer_);
    return kNoErr;
}

namespace {

// The table a database entity goes to, or -1: cameras, objects, lights, flagged lights. A light
// is listed in the lights, the flagged lights when flagged, and the objects.
enum EDocumentTable : int { kCameraList, kObjectList, kLightList, kFlaggedList, kDocumentLists };

// Walks the entities the document's tables list, in their order: each with the tables it goes
// to (a bit per table); the scene camera closes the objects.
template <class Visit>
bool ForEachListedEntity(C3dBaseSys& database, C3dBase* sceneCamera, Visit&& visit)
{
    // Entities of other families get no table bit and are passed over.
    const uint32_t objectFamily = FourCC("3dob"), cameraFamily = FourCC("camr"), lightFamily = FourCC("lght");
    for (uint32_t i = 0; i < database.Count(); ++i) {
        C3dBase* entity = database.GetEntry(i)->entity;
        const uint32_t family = entity->FamilyCode();
        unsigned lists = 0;
        if (family == objectFamily) {
            lists = 1u << kObjectList;
        } else if (family == cameraFamily) {
            lists = 1u << kCameraList;
        } else if (family == lightFamily) {
            const auto* light = dynamic_cast<const C3dObject*>(entity);
            // A plain light yields bits 2 and 1 (value 6), a flagged one bit 3 as well (value 14).
            lists = 1u << kLightList | 1u << kObjectList;
            if (light && (light->StateFlags() & C3dObject::kFlaggedLight))
                lists |= 1u << kFlaggedList;
        }
        // A visitor that returns false ends the walk, and the caller sees false.
        if (lists && !visit(entity, lists))
            return false;
    }
    // Visited last and for the object table only, so it closes that table, not the camera table.
    return visit(sceneCamera, 1u << kObjectList);
}

} // namespace

// Works in three stages: compare each table with the database, fill new copies of those that
// differ, and exchange them. The optimizer, if asked for, is rebuilt even when no table changed,
// and the type selector restarts at the end.
int32_t C3dDocument::RebuildSpools(bool rebuildOptimizer)
{
    if (!database_)
        return kErrOutOfMemory;
    // In the order of EDocumentTable, because the bits of stale and lists index this array.
    C3dBaseSpoolTable* const mine[kDocumentLists] = {&cameraTable_, &objectTable_, &lightTable_, &flaggedLightTable_};
    C3dBase* const sceneCamera = static_cast<C3dBase*>(SceneCamera());
    // A table that already lists what it would be filled with stays as it is: filling one anew
    // takes new slots of the spool file and writes them, and gives the old ones back.
    unsigned stale = 0;
    {
        CHolder holdDatabase(database_);
        if (!holdDatabase.IsHeld())
            return kErrOutOfMemory;
        CHolder holds[kDocumentLists] = {CHolder(mine[0]), CHolder(mine[1]), CHolder(mine[2]), CHolder(mine[3])};
        uint32_t at[kDocumentLists] = {};
        for (int t = 0; t < kDocumentLists; ++t)
            if (!holds[t].IsHeld())
                stale |= 1u << t;
        // at[t] counts the entries that matched so far. The first mismatch marks the table stale
        // and it is not compared further; the walk itself continues for the other tables.
        ForEachListedEntity(*database_, sceneCamera, [&](C3dBase* entity, unsigned lists) {
            for (int t = 0; t < kDocumentLists; ++t)
                if ((lists >> t & 1u) && !(stale >> t & 1u)) {
                    // The count is checked first, so an entity beyond the table's end marks it
                    // stale without reading past it.
                    if (at[t] < mine[t]->Used() && *mine[t]->Item_(at[t]) == entity)
                        ++at[t];
                    else
                        stale |= 1u << t;
                }
            return true;
        });
        // Catches leftovers at the end: if a camera table lists C1 and C2 and C2 has left the
        // database, one entry matched but two are used.
        for (int t = 0; t < kDocumentLists; ++t)
            if (at[t] != mine[t]->Used())
                stale |= 1u << t;
    }
    if (stale) {
        // The stale tables are filled aside and exchanged whole, so that a failure leaves each
        // of them with its earlier contents rather than half a rebuild.
        C3dCameraSpoolTable cameras;
        C3dObjectSpoolTable objects;
        C3dLightSpoolTable lights;
        C3dLightSpoolTable flagged;
        C3dBaseSpoolTable* const fresh[kDocumentLists] = {&cameras, &objects, &lights, &flagged};
        {
            // Optional, so that only the stale tables are held. The enclosing block ends the holds
            // before the tables are exchanged.
            std::optional<CHolder> holds[kDocumentLists];
            for (int t = 0; t < kDocumentLists; ++t)
                if (stale >> t & 1u) {
                    holds[t].emplace(fresh[t], true, true);
                    if (!holds[t]->IsHeld())
                        return kErrOutOfMemory;
                }
            CHolder holdDatabase(database_);
            if (!holdDatabase.IsHeld())
                return kErrOutOfMemory;
            const bool filled = ForEachListedEntity(*database_, sceneCamera, [&](C3dBase* entity, unsigned lists) {
                for (int t = 0; t < kDocumentLists; ++t)
                    if ((lists & stale) >> t & 1u)
                        if (!fresh[t]->Grow(entity, 1))
                            return false;
                return true;
            });
            if (!filled)
                return kErrOutOfMemory;
        }
        // If an exchange fails, those already made are reversed. When table 3 fails, tables 2, 1
        // and 0 are swapped back as far as they were stale, so the four keep agreeing with one
        // another.
        for (int i = 0; i < kDocumentLists; ++i)
            if ((stale >> i & 1u) && !mine[i]->Swap(*fresh[i])) {
                while (i-- > 0)
                    if (stale >> i & 1u)
                        mine[i]->Swap(*fresh[i]);
                return kErrOutOfMemory;
            }
    }
    // Comes after the exchange; if it fails, the tables keep their new contents.
    if (rebuildOptimizer && !renderParms_.RebuildOptimizer())
        return kErrOutOfMemory;
    return selection_.typeSelector.Restart();
}

// The clock moves first and stays at t even if the table cannot be held or the evaluation fails.
// With evaluate false the objects keep their previous state.
int32_t C3dDocument::SetTime(double t, bool evaluate)
{
    clock_.SetAnimationTime(t);
    CHolder holder(&objectTable_);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    return evaluate ? EvaluateAtCurrentTime(this, nullptr) : kNoErr;
}

// Evaluates sky and sun, then the objects, and lastly makes tracking objects aim again. The first
// error ends it, leaving what was evaluated before it at the new time.
int32_t C3dDocument::EvaluateAtCurrentTime(C3dDocument* document, uint8_t* changed)
{
    uint8_t ignored = 0;
    // Callers that do not need the change flag pass null; the local byte then receives it.
    if (!changed)
        changed = &ignored;
    const double t = document->clock_.AnimationTime();
    if (!(gEvaluationFlags & kSkipSkyAndSun))
        for (C3dAnimBase* e : {document->sky_, document->sunLight_})
            if (e)
                if (int32_t err = e->EvaluateAtTime(&t, changed, kDocAllChannels))
                    return err;
    C3dObjectSpoolTable& table = document->objectTable_;
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    bool anyTracking = false;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (!o)
            continue;
        // Objects with a parent are not evaluated from this loop, apart from the scene camera.
        if (o == document->SceneCamera() || !o->Parent()) {
            o->SetPreviewStale(1);
            if (int32_t err = o->EvaluateAtTime(&t, changed, kDocAllChannels))
                return err;
        }
        // Checked for children too, since a tracking child needs the second pass although it was
        // skipped above.
        anyTracking = anyTracking || o->TrackTarget();
    }
    // A separate pass, because a target may come later in the table than the object aiming at it;
    // by now all the evaluated objects are at the new time. Starting from the roots lets the
    // recursion reach children without visiting them twice.
    if (anyTracking)
        for (uint32_t i = 0; i < table.Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && !o->Parent())
                NotifyTrackingObjects(o);
    return kNoErr;
}

int32_t C3dDocument::RecordSkyKeys(uint8_t* changed)
{
    *changed = 0;
    // Without automatic keying or a sky nothing is recorded, and *changed has already been
    // cleared.
    if (!AutoKey() || !sky_)
        return kNoErr;
    const double t = clock_.AnimationTime();
    return sky_->RecordKeys(&t, changed, true);
}

int32_t C3dDocument::RecordKeysAtCurrentTime(uint8_t* changed)
{
    // Leaves *changed untouched when automatic keying is off, so callers should initialise it.
    if (!AutoKey())
        return kNoErr;
    *changed = 0;
    const double t = clock_.AnimationTime();
    // Must precede the loop, because RecordSkyKeys clears *changed before setting it.
    if (int32_t err = RecordSkyKeys(changed))
        return err;
    CHolder holder(&objectTable_);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < objectTable_.Used(); ++i) {
        C3dBase* entity = *objectTable_[i];
        auto* o = dynamic_cast<C3dAnimBase*>(entity);
        if (!o)
            continue;
        // Each object reports into its own byte, which is then merged, so an unchanged object
        // cannot wipe out an earlier change.
        uint8_t c = 0;
        const int32_t err = o->RecordKeys(&t, &c, true);
        *changed |= c;
        // Tested after the merge, so *changed also covers the object that failed.
        if (err)
            return err;
    }
    return kNoErr;
}

int32_t C3dDocument::ResetSky()
{
    if (!sky_)
        return kNoErr;
    // The defaults go in first, so that the keys set below at time 0 record them.
    sky_->SetDefaults();
    sky_->SetName("current sky");
    if (AutoKey()) {
        clock_.ExtendDurationToCurrent();
        const double t0 = 0.0;
        uint8_t changed = 0;
        sky_->SetKeysInRange(&t0, &changed, 0, kLastSkyChannel);
    }
    return kNoErr;
}

int32_t C3dDocument::RegisterScenePictures(C3dDocument* document)
{
    C3dObjectSpoolTable& table = document->objectTable_;
    CHolder holder(&table);
    // Held before the callback is looked at, so a table that cannot be held is reported even when
    // there is nothing to call.
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    if (!sRegisterMaterialPictures)
        return kNoErr;
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && o->Material())
            if (int32_t err = sRegisterMaterialPictures(o->Material()))
                return err;
    return kNoErr;
}

// Copies the clipboard's top-level objects and lights into the database, records them in one undo
// action and selects the copies. An empty clipboard is not an error and leaves the selection
// alone.
int32_t C3dDocument::Paste()
{
    if (!clipboard_)
        return kErrOutOfMemory;
    if (clipboard_->Count() == 0)
        return kNoErr;
    auto* action = NewOrNull_<CCreateAction>(database_);
    if (!action || !action->IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    // A paste that fails takes back the copies it made: nothing stays in the scene without
    // the undo record that would remove it.
    auto fail = [action]() {
        // Undo must run before the delete, as the action holds the record of the copies made so
        // far.
        action->Undo();
        delete action;
        return kErrOutOfMemory;
    };
    ClearSelection(selection_);
    C3dObjectTable copies(clipboard_->Count() ? clipboard_->Count() : 1);
    if (!copies.IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    {
        CHolder holder(clipboard_, true, true);
        if (!holder.IsHeld())
            return fail();
        const uint32_t objectFamily = FourCC("3dob"), lightFamily = FourCC("lght");
        for (uint32_t i = 0; i < clipboard_->Count(); ++i) {
            C3dBase* entity = clipboard_->GetEntry(i)->entity;
            if (!entity)
                return fail();
            const uint32_t family = entity->FamilyCode();
            auto* source = dynamic_cast<C3dObject*>(entity);
            // Cameras and other families are skipped, and so are entries with a parent, which
            // would otherwise be pasted a second time as separate roots.
            if ((family != objectFamily && family != lightFamily) || !source || source->Parent())
                continue;
            // An instance on the clipboard is pasted as an instance, anything else as a full
            // duplicate.
            C3dObject* copy = (source->StateFlags() & C3dObject::kIsInstance)
                                  ? source->CreateInstance(database_, true)
                                  : source->Duplicate(database_, true, true, true, true, false);
            if (!copy)
                return fail();
            if (!action->AddObject(copy, true)) {
                // The part of it that the action did record goes with it; the rest here.
                fail();
                if (copy->Owner())
                    copy->Owner()->Remove(copy, true, false);
                return kErrOutOfMemory;
            }
            copy->NotifyChanged(C3dObject::NextSerial(), 6);
            C3dObject::SetStateFlags(C3dObject::kCopiedStateBit, copy, false);
            if (!copies.Grow(copy, 1))
                return fail();
        }
    }
    // Posted before the tables are rebuilt, so the copies already have their undo record should
    // one of the later steps fail.
    if (int32_t err = undoManager_.PostAction(action))
        return err;
    // The object table has to list the copies before their pictures are registered and they are
    // selected.
    if (int32_t err = RebuildSpools(true))
        return err;
    if (int32_t err = RegisterScenePictures(this))
        return err;
    for (uint32_t i = 0; i < copies.Used(); ++i) {
        C3dObject* copy = *copies[i];
        // Cleared first, so that SelectObject starts from an unselected copy whatever flags it
        // carries.
        C3dObject::SetObjectFlags(C3dObject::kSelected, copy, false);
        SelectObject(selection_, copy, false);
    }
    return RebuildSelection(selection_);
}

// May return null, before any EngineInit or after the current document has been destroyed.
C3dDocument* GetCurrentDocument()
{
    return C3dDocument::sCurrentDocument;
}
