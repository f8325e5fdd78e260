// The light editor's session: opening on the selected lights, the apply step after every change,
// its own undo, the memory dots, "ok" and "cancel", the preview and the time-control events.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/scene/NeighbourKey.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/files/PhotoshopGradients.h"
#include "quarn/lightui/EditorControls.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/lightui/LightAction.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/skyui/SkyLabHelpers.h"

namespace {

// Dot 0 clears all attribute flags of a light and then sets this one again.
constexpr uint32_t kSessionLightOn = 0x100;
constexpr uint32_t kSessionTextureMode = 0x10000000;
constexpr int32_t kSessionIdleGrey = 168;

// Light types outside these five give false. The callers use the answer to decide whether a
// light's own timelines are keyed or searched, apart from its gel.
bool SessionIsShapeLight(const C3dObject* light)
{
    const uint32_t t = light->TypeCode();
    return light->FamilyCode() == FourCC("lght") &&
           (t == FourCC("cone") || t == FourCC("cube") || t == FourCC("cyln") || t == FourCC("pyrm") ||
            t == FourCC("sphr"));
}

// Null when the light has no material or has one of another class, so callers test the result
// before they touch the gel.
C3dMaterial* SessionGel(C3dObject* light) { return dynamic_cast<C3dMaterial*>(light->Material()); }

// The light's shape values cleared (dot 0).
// The strip's callbacks act on the editor made last.
int32_t LightEditorStripEvent(int32_t code)
{
    // The strip takes plain functions, which carry no editor pointer, so the editor is looked up
    // on each call. Without one the event is reported as kNoErr.
    CEditLight* editor = CEditLight::Current();
    return editor ? editor->TimeControlEvent(code) : kNoErr;
}

int32_t LightEditorStripTimeChanged(double time, bool playing)
{
    CEditLight* editor = CEditLight::Current();
    // The flag is turned round here: playing true becomes restart false, so the frames of a
    // running playback don't each start the raytrace again.
    return editor ? editor->TimeChanged(time, !playing) : kNoErr;
}

// The casts pick the falloff fields by beam class; a light of neither class passes through
// unchanged.
void SessionClearShape(C3dLight& light)
{
    if (auto* round = dynamic_cast<C3dRoundBeamLight*>(&light))
        round->falloff = 0.0;
    else if (auto* square = dynamic_cast<C3dSquareBeamLight*>(&light))
        square->falloffX = square->falloffY = 0.0f;
}

}  // namespace

// ---- Lights under edit ------------------------------------------------------------------------------

C3dLight* CEditLight::PreviewLight() const { return dynamic_cast<C3dLight*>(preview.Previewed()); }

int32_t CEditLight::EditedLight(int32_t index, C3dObject*& light) const
{
    return restore.LightAt(index, PreviewLight(), light);
}

// Gives the lights in the order of their restore entries, which LoadLights_ makes in selection
// order without the 'sunl' lights. The pointers come from those entries, so the list is empty once
// the entries are released.
std::vector<C3dObject*> CEditLight::EditedLights() const
{
    std::vector<C3dObject*> lights;
    for (uint32_t i = 0; i < restore.Count(); ++i)
        lights.push_back(restore.Entry(i).light);
    return lights;
}

// Puts the preview's own light in front of the edited ones, so that loops over this list keep the
// preview in step with the scene. Without a preview light the result equals EditedLights.
std::vector<C3dObject*> CEditLight::LightsWithPreview_() const
{
    std::vector<C3dObject*> lights = EditedLights();
    if (C3dLight* own = PreviewLight())
        lights.insert(lights.begin(), own);
    return lights;
}

// The options point at the members excluded_ and keyTime_ instead of copying them. Apply must
// therefore fill both before the options are used, and the options must not outlive the editor. A
// null keyTime means that no keys are wanted.
SLightStoreOptions CEditLight::StoreOptions_() const
{
    SLightStoreOptions options;
    options.excluded = &excluded_;
    if (document && document->AnimationMode())
        options.keyTime = &keyTime_;
    return options;
}

void CEditLight::RestartPreview_()
{
    // The counter goes up on each request, but the render starts again only when the shadow cache
    // could be reset.
    ++previewRestarts;
    if (preview.RaytracePreview().ResetShadowCache())
        preview.RaytracePreview().Restart(1);
}

namespace {

// The preview renders at most this many ticks a heartbeat, so the editor stays responsive.
constexpr uint32_t kLightEditorPreviewTicks = 3;

} // namespace

int32_t CEditLight::RenderPreviewNow()
{
    // Blocks until nothing is pending, passing 0 ticks where ContinuePreview passes its limit of
    // 3. The element is redrawn before the result is tested, so a partly finished picture still
    // shows when a pass fails.
    C3dRaytracePreview& render = preview.RaytracePreview();
    while (render.renderPending) {
        const int32_t result = preview.RenderPreview(nullptr, previewRect, 0);
        if (auto* image = dynamic_cast<CImElement*>(previewElement_))
            image->ImChanged(false, false, true);
        if (result != kNoErr)
            return result;
    }
    return kNoErr;
}

int32_t CEditLight::ContinuePreview()
{
    // Nothing pending or no image yet is no error, so this can be called on each heartbeat.
    if (!preview.RaytracePreview().renderPending || !preview.Image())
        return kNoErr;
    const int32_t result = preview.RenderPreview(nullptr, previewRect, kLightEditorPreviewTicks);
    if (auto* image = dynamic_cast<CImElement*>(previewElement_))
        image->ImChanged(false, false, true);
    // A cancelled slice counts as success here, because the next call looks at renderPending again
    // and can go on. RenderPreviewNow hands the same status to its caller.
    return result == kStatusCancelled ? kNoErr : result;
}

void CEditLight::ReleaseRestore_()
{
    // Runs when an opening fails and at the end of Finish. There it has to come after
    // RestoreLights or HandOverTo, which still need the entries.
    restore.Clear(false);
}

// ---- The apply step and undo --------------------------------------------------------------------

int32_t CEditLight::Apply(C3dMaterial* material, bool takeSnapshot, bool clearDot)
{
    // The exclusion list is rebuilt from the combo's ticks before any light is stored, since
    // StoreOptions_ hands out a pointer to it and ApplySettings asks for those options once per
    // light. An item without an object stands for the background.
    excluded_.clear();
    for (const SExcludeItem& item : excludeItems)
        excluded_.push_back({item.object ? item.object->Name() : "Background", item.ticked});
    if (document)
        keyTime_ = document->CurrentKeyTime();
    const SLightStoreOptions options = StoreOptions_();
    const std::vector<C3dObject*> lights = LightsWithPreview_();
    for (C3dObject* object : lights) {
        auto* light = dynamic_cast<C3dLight*>(object);
        if (!light || light->TypeCode() == FourCC("sunl"))
            continue;
        // A gel material is stored first and the settings after it, so the settings are written to
        // a light that already has its new gel. A null material leaves the gels alone.
        if (material)
            if (int32_t err = StoreLightGelMaterial(*light, material, working))
                return err;
        // An error leaves before previous and snapshot are touched, so the undo state still
        // describes the last apply that got through this loop.
        if (int32_t err = ApplySettings(light))
            return err;
    }
    if (document && document->AnimationMode())
        document->Clock().ExtendDurationToCurrent();
    // The movie was made with the old settings, so it is marked stale before the preview starts
    // again.
    timeControls.SetNanoMovieValid(false);
    RestartPreview_();
    if (clearDot) {
        // The index is read before ClearCurrent because it is needed afterwards to redraw that
        // dot. It is negative when no dot is current.
        const int32_t current = dots.Current();
        dots.ClearCurrent();
        if (current >= 0)
            if (auto* image = dynamic_cast<CImElement*>(dotElements_[current]))
                image->SetImage(uint32_t(dots.State(current)), false, false, false, true);
    }
    // The snapshot takes previous, not working: previous still holds the settings from before this
    // change. It has to happen before previous is overwritten below. If the allocation fails, the
    // apply goes on and undo has nothing to go back to.
    if (takeSnapshot) {
        if (!snapshot)
            snapshot.reset(new (std::nothrow) SLightSettings);
        if (snapshot)
            CopyLightSettings(previous, *snapshot);
    }
    CopyLightSettings(working, previous);
    RefreshLightControls();
    // With one edited light the loop above has already stored everything. Several lights get this
    // further pass, which runs after previous has moved on, so an error here leaves the undo state
    // already updated.
    if (restore.Count() > 1)
        if (int32_t err = StoreSettingsToEditedLights(EditedLights(), working, options))
            return err;
    if (document)
        TellEditDialogObjectsChanged(false);
    return kNoErr;
}

int32_t CEditLight::UndoEdit()
{
    if (!snapshot)
        return kNoErr;
    // Undo swaps two states. After changing A to B, snapshot is A and working is B. Here previous
    // becomes B and working becomes A; Apply then copies previous into the snapshot, which is now
    // B, and sets previous to A. A second undo therefore brings B back.
    CopyLightSettings(working, previous);
    CopyLightSettings(*snapshot, working);
    RefreshLightControls();
    return Apply(nullptr, true, false);
}

// ---- Memory dots ------------------------------------------------------------------------------------

int32_t CEditLight::DotClicked(int32_t dot, bool option)
{
    if (dot < 0 || dot >= CLightDots::kDots)
        return kNoErr;
    // A refused click beeps and ends here, before any dot is redrawn or any settings are touched.
    if (dots.Click(dot, option) == CLightDots::kBeep) {
        Beep();
        return kStatusHandled;
    }
    for (int32_t i = 0; i < CLightDots::kDots; ++i)
        if (auto* image = dynamic_cast<CImElement*>(dotElements_[i]))
            image->SetImage(uint32_t(dots.State(i)), false, false, false, true);
    // Dot 0 holds no stored settings; it resets the lights themselves. Defaults come first, then
    // all flags are cleared and the light-on flag is set again, so the order matters: clearing
    // last would leave the lights switched off.
    if (dot == 0) {
        const std::vector<C3dObject*> lights = LightsWithPreview_();
        for (C3dObject* object : lights) {
            auto* light = dynamic_cast<C3dLight*>(object);
            if (!light || light->TypeCode() == FourCC("sunl"))
                continue;
            C3dLight::SetDefaults(light);
            light->SetDefaults();
            C3dObject::SetStateFlags(~0u, light, false);
            C3dObject::SetAttributeFlag(~0u, light, false);
            C3dObject::SetAttributeFlag(kSessionLightOn, light, true);
            SessionClearShape(*light);
            if (C3dMaterial* gel = SessionGel(light)) {
                gel->SetFlag(0x4, true);
                gel->ValueChannel(kMatTrans).constantA = 0.5f;
                gel->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 1.0f, 1.0f);
            }
        }
        ResetDistanceGradient(working.gelGradient);
        // The working record is read back from a light that has just been reset: the preview's, or
        // the first edited one when there is no preview light. Without this step Apply would write
        // the old settings over the defaults.
        C3dObject* source = PreviewLight();
        if (!source && restore.Count() > 0)
            source = restore.Entry(0).light;
        // Result 1 is not a failure: the settings were loaded, but the softness may have to come
        // from another light, as LoadLights_ and EvaluateAt arrange.
        if (auto* light = dynamic_cast<C3dLight*>(source))
            if (int32_t err = LoadLightSettings(*light, working); err != kNoErr && err != 1)
                return err;
        RefreshLightControls();
        const int32_t err = Apply(nullptr, false, false);
        return err ? err : kStatusHandled;
    }
    // The other dots work as memories. The first click on an empty dot stores the working
    // settings, a later click loads them and applies them, and an option click empties the dot
    // without changing the lights.
    CLightDotItem& item = dotItems[dot];
    if (option) {
        item.stored = 0;
        return kStatusHandled;
    }
    if (item.stored) {
        if (int32_t err = CopyLightSettings(item.values, working))
            return err;
        RefreshLightControls();
        const int32_t err = Apply(nullptr, false, false);
        return err ? err : kStatusHandled;
    }
    if (int32_t err = CopyLightSettings(working, item.values))
        return err;
    item.stored = 1;
    return kStatusHandled;
}

// ---- Opening and finishing ----------------------------------------------------------------------------

int32_t CEditLight::LoadLights_()
{
    w3dCAnimManager& clock = document->Clock();
    // The clock's time, duration and play range are kept before anything here can change them.
    // Finish puts the time back in both cases and the other three on cancel.
    savedTime = clock.AnimationTime();
    savedDuration = clock.Duration();
    savedPlayStart = clock.PlayRangeStart();
    savedPlayEnd = clock.PlayRangeEnd();
    softnessLocked = false;
    const C3dObjectTable* selection = document->Selection().list;
    bool first = true;
    for (uint32_t i = 0; selection && i < selection->Used(); ++i) {
        auto* light = dynamic_cast<C3dLight*>(*(*selection)[i]);
        if (!light || light->TypeCode() == FourCC("sunl"))
            continue;
        // The entry is made before the light is read or keyed, so it holds the light as it was
        // before the session.
        if (int32_t err = restore.AddRestoreEntry(light)) {
            // The copies made so far go with the failed opening.
            ReleaseRestore_();
            return err;
        }
        // The first usable light fills the working record; later ones can supply the softness
        // alone.
        if (first) {
            first = false;
            const int32_t loaded = LoadLightSettings(*light, working);
            if (loaded != kNoErr && loaded != 1) {
                ReleaseRestore_();
                return loaded;
            }
            softnessLocked = loaded == 1;
            CopyLightSettings(working, previous);
            RefreshLightControls();
        } else if (softnessLocked && light->TypeCode() != FourCC("sphr")) {
            softnessLocked = false;
            GetSoftnessFromLight(*light, working.softness);
        }
    }
    // Must follow the loop, because the softness can still change there. ApplySettings compares
    // against these values to decide which settings get a key.
    TakeStartingValues();
    SetPreviewQuality(previewQuality);
    // The strip steers the document's clock and keys the preview's light.
    timeControls.SetEventProc(&LightEditorStripEvent);
    timeControls.SetTimeChangedProc(&LightEditorStripTimeChanged);
    timeControls.SetClock(&clock);
    if (timeControls.IsSetUp())
        timeControls.Refresh(false, true);
    timeControls.SetActiveArea(true, previewRect, 0, this);
    timeControls.SetNanoPreview(preview.OwnImage());
    if (C3dLight* own = PreviewLight()) {
        if (int32_t err = timeControls.AddEntry(own, C3dLight::kFirstLightChannel, int32_t(own->ChannelCount()), true)) {
            ReleaseRestore_();
            return err;
        }
    } else {
        timeControls.ClearEntries();
    }
    // In animation mode the starting state is keyed before any edit can be applied. The restore
    // entries above were made earlier and hold the lights without these keys.
    if (document->AnimationMode()) {
        clock.ExtendDurationToCurrent();
        const double t = clock.AnimationTime();
        uint8_t changed = 0;
        if (C3dLight* own = PreviewLight())
            own->SetKeyAtTime(&t, &changed, -1);
        for (C3dObject* light : EditedLights())
            if (SessionIsShapeLight(light))
                light->SetKeyAtTime(&t, &changed, -1);
        if (timeControls.IsSetUp()) {
            timeControls.UpdatePlayHilite(false);
            timeControls.LayoutTimeline();
        }
    }
    return kNoErr;
}

int32_t CEditLight::Open(C3dDocument* doc)
{
    // Opening an editor that is already on screen does nothing and keeps its current document.
    if (Visible())
        return kNoErr;
    document = doc;
    if (!document)
        return kErrInvalidParameter;
    if (!IsSetup())
        if (int32_t err = Setup())
            return err;
    // The preview shows a copy of the first edited light.
    C3dObject* first = nullptr;
    if (const C3dObjectTable* selection = document->Selection().list)
        for (uint32_t i = 0; i < selection->Used() && !first; ++i) {
            C3dObject* o = *(*selection)[i];
            if (o->FamilyCode() == FourCC("lght") && o->TypeCode() != FourCC("sunl"))
                first = o;
        }
    // The old previewed object is let go before the new light is shown. SetPreviewShape is
    // followed by a copy of the channel timelines, so that the preview's light can be evaluated at
    // other times as the original can.
    preview.SetPreviewedObject(nullptr, false);
    if (first) {
        preview.SetPreviewShape(FourCC("plit"), first);
        if (C3dLight* own = PreviewLight())
            first->CopyChannelTimelines(own, C3dLight::kFirstLightChannel, own->ChannelCount() - 1);
        if (working.previewInScene)
            preview.SyncWithDocument(*document, false);
        else
            preview.RebuildScene();
        RestartPreview_();
        if (auto* light = dynamic_cast<C3dLight*>(first)) {
            C3dObjectSpoolTable& table = document->ObjectTable();
            // The table is held while its objects are collected. If it can't be held the loop
            // doesn't run, and the exclusion list is made from no objects.
            CHolder hold(&table, true, true);
            CDynTable<C3dObject*> objects;
            for (uint32_t i = 0; hold.IsHeld() && i < table.Used(); ++i)
                if (auto* object = dynamic_cast<C3dObject*>(*table[i]))
                    objects.Grow(object, 1);
            excludeItems = ExcludeComboItems(objects, *light);
            FillExcludeCombo();
        }
    }
    // Has to come after the preview is set up, since the strip's entry and the first key are made
    // for the preview's light. On an error the dialog isn't opened.
    if (int32_t err = LoadLights_())
        return err;
    // Gives undo a state to go back to before the first change: the settings as loaded from the
    // first light.
    if (!snapshot)
        snapshot.reset(new (std::nothrow) SLightSettings);
    if (snapshot)
        CopyLightSettings(previous, *snapshot);
    modal = true;
    OpenEditDialogModal(*this);
    return kStatusHandled;
}

int32_t CEditLight::Finish(bool keep)
{
    // The modal state ends and the window is hidden before the lights are stored or restored.
    if (modal)
        EndModal();
    modal = false;
    Hide();
    snapshot.reset();
    int32_t result = kNoErr;
    if (document) {
        w3dCAnimManager& clock = document->Clock();
        if (keep) {
            // Brings several lights up to the final settings before the undo action is made. The
            // action then receives the restore entries, which describe the lights from before the
            // session.
            if (restore.Count() > 1)
                StoreSettingsToEditedLights(EditedLights(), working, StoreOptions_());
            if (document->AnimationMode())
                clock.ExtendDurationToCurrent();
            auto* action = new (std::nothrow) CLightAction(document);
            if (!action) {
                result = kErrOutOfMemory;
            } else if ((result = restore.HandOverTo(*action)) != kNoErr) {
                // The action was not posted, so it is deleted here. The error is returned at the
                // end, after the cleanup has run.
                delete action;
            } else {
                result = document->UndoManager().PostAction(action);
            }
            TellEditDialogObjectsChanged(false);
        } else {
            // Cancel puts back the lights first, then the duration and play range, and evaluates
            // the document last, so that the scene shows the restored keys.
            restore.RestoreLights();
            if (clock.Duration() != savedDuration)
                clock.SetDuration(savedDuration);
            clock.SetPlayStartTime(savedPlayStart);
            clock.SetPlayEndTime(savedPlayEnd);
            uint8_t changed = 0;
            C3dDocument::EvaluateAtCurrentTime(document, &changed);
        }
        // Applies to "ok" as well: moving through time inside the editor doesn't move the document
        // for good.
        if (clock.AnimationTime() != savedTime)
            document->SetTime(savedTime, true);
    }
    ReleaseRestore_();
    timeControls.ClearEntries();
    timeControls.SetNanoMovieValid(false);
    // The items hold object pointers, so they go with the session, and the combo is refilled from
    // the empty list.
    excludeItems.clear();
    FillExcludeCombo();
    // The preview waits for the next opening in plain grey.
    if (CImage* image = preview.OwnImage()) {
        CImNavigator pixels(image, nullptr, true, true);
        for (int32_t y = 0; pixels.IsValid() && y < pixels.TotalY(); ++y)
            for (int32_t x = 0; x < pixels.TotalX(); ++x)
                *pixels.AtAbs(x, y) = CImVector(uint8_t(kSessionIdleGrey), uint8_t(kSessionIdleGrey),
                                                uint8_t(kSessionIdleGrey));
    }
    return result;
}

// ---- The preview ---------------------------------------------------------------------------------

void CEditLight::SetPreviewQuality(uint32_t code)
{
    SkyLabSetPreviewQuality(previewQuality, preview, code);
    preview.RaytracePreview().renderPending = 1;  // the preview renders again at the new quality
}

bool CEditLight::ChooseLightOption(uint32_t code)
{
    bool changed = false;
    if (code == FourCC("prvq") || code == FourCC("nrmq")) {
        // Compared before SetPreviewQuality, which passes previewQuality on together with the new
        // code. Unknown codes match no branch and return false.
        changed = code != previewQuality;
        SetPreviewQuality(code);
    } else if (code == FourCC("rntr")) {
        changed = working.previewInScene == 1;
        working.previewInScene = 0;
        preview.RebuildScene();
    } else if (code == FourCC("rscn")) {
        // The scene is synchronised even when this mode was already on; the return value and the
        // restart depend on a real change alone.
        changed = working.previewInScene == 0;
        working.previewInScene = 1;
        if (document) {
            preview.SyncWithDocument(*document, false);
            bool moved = false;
            preview.UpdateView(document->Clock().AnimationTime(), moved, true);
        }
    }
    if (changed) {
        timeControls.SetNanoMovieValid(false);
        RestartPreview_();
    }
    return changed;
}

// ---- Time ----------------------------------------------------------------------------------------

int32_t CEditLight::EvaluateAt(double time, bool& changed)
{
    // Evaluates the preview's light, not the scene's, and loads the working record from it.
    // Without a preview light changed keeps the caller's value, so callers start it at false.
    C3dLight* own = PreviewLight();
    if (!own)
        return kNoErr;
    uint8_t c = 0;
    own->EvaluateAtTime(&time, &c, -1);
    changed = c != 0;
    if (working.previewInScene) {
        bool moved = false;
        preview.UpdateView(time, moved, true);
    }
    // Result 1 leaves the softness open, so it is read from the first edited light that is neither
    // 'sphr' nor 'sunl'. When LoadLights_ found no such light, softnessLocked is still true and
    // the search is skipped.
    if (LoadLightSettings(*own, working) == 1 && !softnessLocked)
        for (C3dObject* light : EditedLights())
            if (light->TypeCode() != FourCC("sphr") && light->TypeCode() != FourCC("sunl")) {
                GetSoftnessFromLight(*light, working.softness);
                break;
            }
    // Moving in time is no undo step: with previous brought along, the next snapshot holds the
    // values at this time and not those of an earlier one.
    CopyLightSettings(working, previous);
    RefreshLightControls();
    return kNoErr;
}

int32_t CEditLight::TimeChanged(double time, bool restart)
{
    bool changed = false;
    if (int32_t err = EvaluateAt(time, changed))
        return err;
    // A valid movie makes a fresh raytrace needless, so the preview is left alone then.
    if (restart && !timeControls.NanoMovieValid())
        RestartPreview_();
    // Beside the other windows (not modal) the time palette shows the new time too.
    if (!modal)
        if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink)
            link->RefreshLinkedTimePalette();
    return kNoErr;
}

double CEditLight::NeighbourKey_(bool next)
{
    // Needs a document, which TimeControlEvent has checked. Gels are searched beside their lights
    // because they carry keys of their own.
    const w3dCAnimManager& clock = document->Clock();
    const double t = clock.AnimationTime();
    std::vector<C3dAnimBase*> keyed;
    const std::vector<C3dObject*> lights = LightsWithPreview_();
    for (C3dObject* light : lights) {
        if (light->TypeCode() == FourCC("sunl"))
            continue;
        keyed.push_back(light);
        if (C3dMaterial* gel = SessionGel(light))
            keyed.push_back(gel);
    }
    return NeighbourKeyTime(keyed, t, clock.Duration(), next);
}

int32_t CEditLight::KeyEdited_(bool shift, bool add)
{
    const double t = document->Clock().AnimationTime();
    const std::vector<C3dObject*> lights = LightsWithPreview_();
    uint8_t changed = 0;
    // The duration is extended first, so that the new keys lie inside it.
    if (add)
        document->Clock().ExtendDurationToCurrent();
    for (C3dObject* light : lights) {
        if (light->TypeCode() == FourCC("sunl"))
            continue;
        C3dMaterial* gel = SessionGel(light);
        if (add) {
            light->SetKeyAtTime(&t, &changed, -1);
            if (SessionIsShapeLight(light))
                light->SetKeyAtTime(&t, &changed, -1);
            if (gel)
                gel->SetKeyAtTime(&t, &changed, -1);
            continue;
        }
        // With shift the timelines are deleted whole; without it the keys at the current time go.
        if (SessionIsShapeLight(light) && shift)
            light->DeleteAllTimelines(true);
        else if (SessionIsShapeLight(light))
            light->RemoveKeysAt(&t);
        if (gel && shift)
            gel->DeleteAllTimelines(true);
        else if (gel)
            gel->RemoveKeysAt(&t);
    }
    if (add)
        return kNoErr;
    // With a key gone, the value at this time can differ from what the controls show. EvaluateAt
    // loads the new value, and Apply stores it in the lights when the evaluation reports a change.
    bool evaluated = false;
    EvaluateAt(t, evaluated);
    return evaluated ? Apply(nullptr, true, false) : kNoErr;
}

int32_t CEditLight::TimeControlEvent(int32_t code)
{
    if (!document)
        return kNoErr;
    w3dCAnimManager& clock = document->Clock();
    switch (code) {
    case 0: return KeyEdited_(false, true);
    case 1: return KeyEdited_(ShiftDown(), false);
    case 4:
    // Code 4 goes to the next key and code 5 to the previous one.
    case 5: clock.SetAnimationTime(NeighbourKey_(code == 4)); return kNoErr;
    case 7:
        if (!timeControls.NanoMovieValid()) {
            dots.ClearCurrent();
            RestartPreview_();
        }
        return kNoErr;
    case 8: {
        const double t = clock.AnimationTime();
        // A question, not an action: kStatusHandled says that a key stands at the current time,
        // kNoErr that none was found.
        const std::vector<C3dObject*> lights = LightsWithPreview_();
        for (C3dObject* light : lights) {
            if (SessionIsShapeLight(light) && light->Timelines().HasKeyAt(&t))
                return kStatusHandled;
            if (C3dMaterial* gel = SessionGel(light); gel && gel->Timelines().HasKeyAt(&t))
                return kStatusHandled;
        }
        return kNoErr;
    }
    case 11: {
        bool changed = false;
        EvaluateAt(clock.AnimationTime(), changed);
        RestartPreview_();
        return RenderPreviewNow();
    }
    case 13:
    case 14:
        // The strip works on the preview light's timelines, so its channels up to 15 and its shape
        // timelines are copied to the edited lights here. Otherwise the scene would keep the old
        // keys.
        if (C3dLight* own = PreviewLight())
            for (C3dObject* object : EditedLights())
                if (auto* light = dynamic_cast<C3dLight*>(object); light && light->TypeCode() != FourCC("sunl")) {
                    own->CopyChannelTimelines(light, C3dLight::kFirstLightChannel, 15);
                    CopyShapeTimelines(*light, *own);
                }
        return kNoErr;
    default: return kNoErr;
    }
}

// ---- Gel and flare materials --------------------------------------------------------------------------

bool CEditLight::ChooseMaterialKind(int32_t kind)
{
    materialKind = kind;
    // True when the current settings use a gel or show the light as a flare.
    return working.useGel || working.visibleMode == FourCC("flar");
}

int32_t CEditLight::TakePictureTexture(CPictureHolder* picture)
{
    if (!working.GelMaterial())
        return kErrUnexpectedStatus;
    // Without a picture the current settings are applied again, and any error from that is
    // reported as kErrOutOfMemory.
    if (!picture)
        return Apply(nullptr, true, true) ? kErrOutOfMemory : kStatusHandled;
    auto* texture = NewValidEntity<CPictTexture>();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetPicture(picture);
    if (materialKind == 2) {
        // Kind 2 is the flare, whose mapping doesn't depend on the lights. For the gel, a cone
        // followed by a sphere ends with mode 13, and a cube after them leaves it at 13. With none
        // of these types the texture keeps the mode it was made with.
        texture->mapping.mode = 2;
    } else {
        // Light by light: the last cone, cylinder or sphere light decides.
        for (C3dObject* light : EditedLights()) {
            const uint32_t t = light->TypeCode();
            if (t == FourCC("cone") || t == FourCC("cyln"))
                texture->mapping.mode = 9;
            else if (t == FourCC("sphr"))
                texture->mapping.mode = 13;
        }
    }
    lastPictureMapping = texture->mapping.mode;
    // Until the material has taken the texture, a failure must delete it here. From then on the
    // material alone is disposed of.
    C3dMaterial* made = CreateMaterial();
    if (!made) {
        delete texture;
        return kErrOutOfMemory;
    }
    made->SetChannelTexture(kMatDiffuseC, 0, texture);
    made->SetChannelMode(kMatDiffuseC, int32_t(kSessionTextureMode));
    made->SetChannelTexture(kMatTrans, 0, texture);
    made->SetChannelMode(kMatTrans, int32_t(kSessionTextureMode));
    made->UpdateTexturedFlag();
    int32_t err = kNoErr;
    // The flare material is changed in the working record alone; the lights get it with the next
    // apply. The gel is applied at once.
    if (materialKind == 2) {
        err = working.FlareMaterial()->CopyFrom(*made);
        working.FlareMaterial()->ValueChannel(kMatTrans).constantA = 0.0f;
    } else {
        ApplyVisibleOptionsToMaterial(*made, working);
        err = working.GelMaterial()->CopyFrom(*made);
        working.useGel = 1;
        if (!err)
            err = Apply(working.GelMaterial(), true, true);
    }
    DisposeObject(made);
    if (err)
        return err;
    if (materialKind != 2) {
        SetElementLit(Find_("use gel button"), true, true);
        // The values are read again at the current time, with restart false because Apply has
        // already restarted the preview.
        if (document && document->AnimationMode())
            TimeChanged(document->Clock().AnimationTime(), false);
    }
    return kStatusHandled;
}

int32_t CEditLight::TakeMaterialResult(bool fromComposer)
{
    C3dMaterial* target = materialKind == 2 ? working.FlareMaterial() : working.GelMaterial();
    if (!target)
        return kErrUnexpectedStatus;
    // The composer's result sits in the first light's gel, so it is copied into the working record
    // first. If there is no such light or gel, nothing is changed and the call counts as handled.
    if (fromComposer) {
        C3dObject* first = nullptr;
        if (restore.LightAt(0, PreviewLight(), first) != kNoErr || !first)
            return kStatusHandled;
        C3dMaterial* edited = SessionGel(first);
        if (!edited)
            return kStatusHandled;
        if (int32_t err = target->CopyFrom(*edited))
            return err;
    }
    if (materialKind == 2) {
        working.visibleMode = FourCC("flar");
        const int32_t err = Apply(nullptr, true, true);
        return err ? err : kStatusHandled;
    }
    ApplyVisibleOptionsToMaterial(*target, working);
    // "use gel" goes on with the new gel, so that the lights take both in one apply.
    working.useGel = 1;
    if (int32_t err = Apply(target, true, true))
        return err;
    SetElementLit(Find_("use gel button"), true, true);
    if (document && document->AnimationMode())
        TimeChanged(document->Clock().AnimationTime(), false);
    return kStatusHandled;
}

CEditLight::CGradientFileChooser CEditLight::sGradientFileChooser = nullptr;

int32_t CEditLight::LoadGelGradientFile()
{
    std::string filter = TextListFilter(ResEnv(), "grad file filter");
    // The length is given because the text contains NULs: 20 characters and two NULs make 22.
    // Without it the string would end at the first NUL.
    if (filter.empty())
        filter.assign("PS Gradients (*.grd)\0\0", 22);
    CFileSp chosen;
    // With no chooser installed the answer is "cancelled", which ends quietly with kNoErr.
    const int32_t answer = sGradientFileChooser ? sGradientFileChooser(filter.c_str(), UICmF(), chosen) : kStatusCancelled;
    if (answer == kStatusCancelled)
        return kNoErr;
    if (answer)
        return answer;
    std::vector<C3dGradient*> table;
    if (int32_t err = ReadPhotoshopGradients(table, chosen))
        return err;
    if (table.empty())
        return kErrInvalidFormat;
    // Of several gradients in the file the first is taken. The table is freed right afterwards,
    // whatever the result, so nothing may keep a pointer into it.
    const int32_t result = TakeGelGradient(table.front());
    FreeGradientTable(table);
    return result;
}

int32_t CEditLight::TakeGelGradient(const C3dGradient* gradient)
{
    if (!gradient)
        return kStatusHandled;
    // The working gradient is set before the bar is drawn, since the bar shows the working
    // record's gradient and not the one passed in. A missing bar or image skips the drawing but
    // not the apply.
    SetGelGradient(working.gelGradient, *gradient);
    if (auto* bar = dynamic_cast<CImElement*>(Find_("gradient bar")); bar && bar->Image()) {
        DrawGelPreview(bar->Image(), working.gelGradient);
        bar->Invalidated(true);
    }
    const int32_t err = Apply(nullptr, true, true);
    return err ? err : kStatusHandled;
}
