// The sky lab's loading of a sky, its closing with "ok" or "cancel", and its memory dots.

#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/EditSkyFog.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/skyui/SkyApply.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPresetsDefault.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSpheres.h"
#include "quarn/skyui/SkyLabSunMoon.h"
#include "quarn/sky/SkySettings.h"

namespace {

// The position is the cloud layer's number, the same index as in CloudTextures, layerTextures and
// loadedTextures.
const char* const kEditSkyFogLoadPreviews[2] = {"cloud preview stratus", "cloud preview cumulus"};

// The HDRI image's name, or "Not set" without one.
void EditSkyFogLoadShowHdriName(CEditSkyFog& lab, const C3dHDRImage* image)
{
    auto* text = dynamic_cast<CTxElement*>(lab.Find("HDRI name text"));
    if (!text)
        return;
    // A missing image and an empty name end in the same text, because the name is tested for both
    // null and zero length.
    const char* name = image ? image->Name() : nullptr;
    CUIHostCanvas::SetTxLocalString(text, name && *name ? name : "Not set", true, -1);
}

} // namespace

// Takes up a sky as the lab's working state. With keepSnapshot false the lab is being opened, and
// everything a later cancel needs is recorded as well: clock, settings, image, textures, keys and
// sun values. With it true a preset is taken up while the lab is open, and those records stay as
// they were.
void CEditSkyFog::LoadSky(const SSkySettings& settings, C3dSky* sky, C3dSunLight* sunLight,
                          [[maybe_unused]] bool redrawTime,
                          bool keepSnapshot)
{
    if (document && !keepSnapshot) {
        w3dCAnimManager& clock = document->Clock();
        loadedClock = {clock.AnimationTime(), clock.KeyDuration(), clock.RangeFirst(), clock.RangeLast()};
    }
    if (!keepSnapshot)
        snapshot = settings;
    edited = settings;
    previous = settings;

    // The sun and moon displays from the settings; the moon phase ball is undragged again.
    SkyLabSunSphereRamps(*this);
    SkyLabBuildPhaseTable(*this);
    SkyLabMoonPhaseDirection(*this, moonPhaseDirection);
    moonPhaseDirectionChanged = 0;

    // A preset taken up while the lab is open keeps the action made at the opening, so that
    // "ok" still posts one step back to the sky from before the lab.
    if (!keepSnapshot || !pendingAction) {
        // The allocation does not throw; a null action is allowed, and CloseLab then commits
        // without posting an undo step.
        delete pendingAction;
        pendingAction = document ? new (std::nothrow) CSkyAction(palette, document) : nullptr;
    }

    // From here on documentSky and documentSun are the targets of commit and cancel, so they are
    // set only at the opening, never for a preset.
    if (sky && !keepSnapshot) {
        documentSky = sky;
        documentSun = sunLight;
        // The image for the cancel is created once and reused. If it cannot be created, the
        // pointer stays null and CloseLab leaves the document's image out of its restoring.
        if (sky->HdrImage && (loadedHdri || CreateHDRImageInto(loadedHdri) == kNoErr))
            C3dHDRImage::CopyValues(loadedHdri, sky->HdrImage);
        for (int32_t layer = 0; layer < 2; ++layer)
            if (sky->CloudTextures[layer])
                sky->CloudTextures[layer]->CopyValuesTo(&loadedTextures[layer]);
        ForgetLoadedKeys_();
        loadedSkyKeys = new (std::nothrow) C3dSky;
        // A copy that stopped halfway would restore only some of the keys, so it is thrown away.
        // Null then means that there is nothing to put back.
        if (loadedSkyKeys && sky->CopyTimelinesTo(loadedSkyKeys) != kNoErr)
            ForgetLoadedKeys_();
        if (sunLight) {
            loadedSunKeys = new (std::nothrow) C3dSunLight;
            if (loadedSunKeys && sunLight->CopyTimelinesTo(loadedSunKeys) != kNoErr) {
                delete loadedSunKeys;
                loadedSunKeys = nullptr;
            }
            loadedSun[0] = sunLight->intensity;
            loadedSun[1] = sunLight->specularIntensity;
            loadedSun[2] = sunLight->softShadow;
        }
    }
    // The HDRI settings from the image: its angles in radians become the shown degrees.
    if (!hdri)
        (void)CreateHDRImageInto(hdri);
    if (sky && sky->HdrImage && hdri && hdri != sky->HdrImage)
        C3dHDRImage::CopyValues(hdri, sky->HdrImage);
    // Overwrites the HDRI fields that came with the settings by those of the image, so the image
    // has to be filled before this call.
    TakeHdriSettings();
    if (sunLight) {
        // The sun light holds fractions and the sliders percentages: a softShadow of 0.25 becomes
        // 25.
        edited.shadowSoftness = float(sunLight->softShadow * 100.0);
        edited.sunDiffuse = float(sunLight->intensity * 100.0);
        edited.sunSpecular = float(sunLight->specularIntensity * 100.0);
    }
    // The image and the sun light have changed `edited` since it was first copied. Copying it
    // again keeps those changes from looking like edits of the user, and the snapshot gets the
    // same values for a cancel.
    previous = edited;
    if (!keepSnapshot)
        snapshot = edited;

    for (int32_t layer = 0; layer < 2; ++layer) {
        // The sky may already point at the lab's own texture, in which case there is nothing to
        // copy.
        if (sky && sky->CloudTextures[layer] && sky->CloudTextures[layer] != &layerTextures[layer])
            sky->CloudTextures[layer]->CopyValuesTo(&layerTextures[layer]);
        if (CElement* preview = Find(kEditSkyFogLoadPreviews[layer])) {
            preview->SetUserData0(4);
            preview->SetUserData1(0);
        }
    }
    EditSkyFogLoadShowHdriName(*this, hdri && hdri->HasPixels() ? hdri : nullptr);
    if (labSky && sky && labSky != sky) {
        C3dSky::CopySettings(labSky, sky);
        // The lab sky is pointed at the lab's own textures after the copy, whatever CopySettings
        // left there, so that work on the layers does not write into the document's textures.
        for (int32_t layer = 0; layer < 2; ++layer)
            labSky->CloudTextures[layer] = &layerTextures[layer];
    }
    if (previewSun && sunLight && previewSun != sunLight) {
        sunLight->CopyValuesTo(previewSun);
        previewSun->SetName("sunlight");
    }
    preview.SetSky(labSky);
    // The strip keys and evaluates the lab's own sky and sun light.
    timeControls.SetEventProc(&SkyLabKeyCommand);
    timeControls.SetTimeChangedProc(&SkyLabTimeChanged);
    timeControls.SetClock(document ? &document->Clock() : nullptr);
    // The entries are cleared first, because this method runs again for each preset and would
    // otherwise add the same sky and sun light twice.
    timeControls.ClearEntries();
    (void)timeControls.AddEntry(labSky, 0, 0, false);
    (void)timeControls.AddEntry(previewSun, 0, 0, false);
    timeControls.SetActiveArea(true, previewRect, 0, this);
    // "play" records the preview movie from the sky preview, frame by frame.
    timeControls.SetNanoPreview(preview.Image());
    // The controls are filled only now that settings, image and textures are all in place.
    // FillObjectCombo likewise needs the image, whose set decides the ticks.
    RefreshControls();
    SelectTab(0);
    FillObjectCombo();
}

// The pointers become null after the deletion, so a second call does nothing and the null tests in
// CloseLab hold.
void CEditSkyFog::ForgetLoadedKeys_()
{
    delete loadedSkyKeys;
    loadedSkyKeys = nullptr;
    delete loadedSunKeys;
    loadedSunKeys = nullptr;
}

// Ownership depends on the result: after kNoErr the caller must let go of the action, and after an
// error it still has to delete it, as CloseLab does.
int32_t CEditSkyFog::PostPendingAction(CSkyAction& action)
{
    if (!document || !action.IsValid())
        return kErrFailedCreation;
    return document->UndoManager().PostAction(&action);
}

// Ends the lab either by committing the working state or by putting back what LoadSky recorded.
// Both ways then release the pixels and the recorded copies, close the window and send the update
// to the palettes.
int32_t CEditSkyFog::CloseLab(bool ok)
{
    SkyLabReleaseSnapshot(*this);
    // The ticks are written into the image first, so that a commit carries them along.
    StoreHdriObjectSet();
    if (ok) {
        if (pendingAction) {
            // When the action cannot be posted, the method returns before the commit and the lab
            // stays open with its settings intact.
            if (const int32_t err = PostPendingAction(*pendingAction)) {
                delete pendingAction;
                pendingAction = nullptr;
                return err;
            }
            pendingAction = nullptr;
        }
        CommitToDocument();
    } else {
        // Every handled message already went into the document: put back what the lab found.
        const SSkySettings committed = CurrentSkySettings();
        // `committed` has to be read before this line, since ApplySkySettings needs the settings
        // being replaced as its previous ones.
        SetCurrentSkySettings(snapshot);
        edited = snapshot;
        previous = snapshot;
        if (documentSky && documentSun)
            ApplySkySettings(*documentSky, snapshot, committed, *documentSun, SSkyApplyContext());
        if (documentSky) {
            if (documentSky->HdrImage && loadedHdri)
                C3dHDRImage::CopyValues(documentSky->HdrImage, loadedHdri);
            for (int32_t layer = 0; layer < 2; ++layer)
                if (C3dTexture* texture = documentSky->CloudTextures[layer])
                    loadedTextures[layer].CopyValuesTo(texture);
        }
        if (documentSun) {
            // These exact values and the copies of the image and textures come after
            // ApplySkySettings, so they have the last word over values derived from the settings.
            documentSun->intensity = loadedSun[0];
            documentSun->specularIntensity = loadedSun[1];
            documentSun->softShadow = loadedSun[2];
        }
        // The keys the commits carried into the document go again.
        if (documentSky && loadedSkyKeys)
            loadedSkyKeys->CopyTimelinesTo(documentSky);
        if (documentSun && loadedSunKeys)
            loadedSunKeys->CopyTimelinesTo(documentSun);
        if (document) {
            // Duration and play range only where they differ from those at opening.
            w3dCAnimManager& clock = document->Clock();
            if (clock.KeyDuration() != loadedClock.duration)
                clock.SetKeyDuration(loadedClock.duration);
            if (clock.RangeFirst() != loadedClock.first || clock.RangeLast() != loadedClock.last)
                clock.SetWorkingRange(loadedClock.first, loadedClock.last);
        }
        // After a cancel the action was never posted, so it still belongs to the lab and is
        // deleted here.
        delete pendingAction;
        pendingAction = nullptr;
    }
    // The two working images only lose their pixels and can be used at the next opening.
    // loadedHdri is deleted, and LoadSky creates it again.
    if (hdri)
        hdri->ReleasePixels();
    if (hdriBackup)
        hdriBackup->ReleasePixels();
    delete loadedHdri;
    loadedHdri = nullptr;
    ForgetLoadedKeys_();
    hdriObjects.clear();
    if (CMenu* menu = objectCombo.Menu())
        menu->RemoveAll();
    CSkyChangeHost* host = palette ? palette->host : nullptr;
    // Only an accepted sky is reported to the host, whereas the palette update below goes out
    // after a cancel as well.
    if (ok && host) {
        if (host->PreviewVisible())
            host->SetRedrawFlags(0x10);
        host->NotifyObjectInfoChanged(4);
    }
    if (Modality())
        EndModal();
    Hide(IsFrontWindow(false, false));
    // The palettes follow the sky as it now is.
    if (CUICmFunction* commands = UICmF()) {
        CUIMessage update(CUIMessage::kUIMsgNotify, "update palettes", "", "CTimeRoom", CUIMessage::kMsgGlobal);
        commands->SendUIMessage(&update);
    }
    return kStatusHandled;
}

// Turns a press on a memory dot into a notification. The second parameter carries the dot's number
// from its user data and the third is 1 while the option key is held.
int32_t SkyLabDotProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return kNoErr;
    hit = element;
    CEditSkyFog* lab = CEditSkyFog::Current();
    CUIMessage message(CUIMessage::kUIMsgNotify, element, point, point, CUIMessage::kMsgLocal);
    message.SetPar2(int32_t(element->UserData0()));
    message.SetPar3(lab && lab->OptionKeyHeld() ? 1 : 0);
    return element->Notification(message, element);
}

// Sky dots 1 to 5 use table entries 0 to 4 and HDRI dots 1 to 5 use entries 5 to 9, so both rows
// share one table. Numbers outside 1 to 5 are ignored.
int32_t CEditSkyFog::RecallSkyMemory(int32_t dot, bool clear)
{
    return dot < 1 || dot > 5 ? kStatusHandled : RecallMemory(dot - 1, clear, true);
}

int32_t CEditSkyFog::RecallHdriMemory(int32_t dot, bool clear)
{
    return dot < 1 || dot > 5 ? kStatusHandled : RecallMemory(dot + 4, clear, false);
}

// One click has three meanings: it clears the entry when asked to, stores the current settings in
// an empty entry, or recalls a filled one. An entry holds the complete settings, so an HDRI dot
// brings back the whole sky too; skyDot only decides whether the sun displays are redrawn.
int32_t CEditSkyFog::RecallMemory(int32_t index, bool clear, bool skyDot)
{
    CViewDotTable& table = MemoryTable();
    while (table.Items.size() <= size_t(index))
        if (!table.AppendFive())
            return kStatusHandled;
    // The reference is taken after the table has grown, because growing may move the items.
    CViewDotItem& entry = table.Items[size_t(index)];
    if (clear) {
        // Only the mark is cleared. The old contents stay behind it until the next store
        // overwrites them.
        entry.HasValue = 0;
        return kNoErr;
    }
    if (!entry.HasValue) {
        entry.SetSettings(edited);
        if (hdri)
            entry.SetHDRImage(hdri);
        entry.HasValue = 1;
        return kNoErr;
    }
    edited = entry.Settings;
    if (hdri) {
        // The recalled settings decide, not the previous ones: if the HDRI was not in use when the
        // entry was stored, the lab's image goes back to its defaults.
        if (edited.hdriFlags[1])
            entry.CopyHDRImageTo(hdri);
        else
            hdri->SetDefaults();
    }
    previewResetPending[0] = previewResetPending[1] = 1;
    RefreshControls();
    ApplyWorkingSettings(false, true);
    SkyLabShowCloudColors(*this, 0, layerTextures[0].data);
    SkyLabShowCloudColors(*this, 1, layerTextures[1].data);
    if (skyDot) {
        SkyLabSunSphereRamps(*this);
        SkyLabDrawSphere(*this, kSkyLabSunSphere, true);
        SkyLabDrawSphere(*this, kSkyLabCelestialSphere, true);
        SkyLabShowSunAngles(*this, true, true);
    }
    SkyLabDrawSphere(*this, kSkyLabHdriSphere, true);
    SkyLabShowHdriAngles(*this, true, true);
    return kNoErr;
}

// Reads the lab sky and preview sun back into the working settings, the opposite direction of an
// apply. FillFromSky demands a place for its change mark, which is not used here.
void CEditSkyFog::CaptureLabSky()
{
    if (!labSky || !previewSun)
        return;
    uint8_t changed = 0;
    edited.FillFromSky(*labSky, SkyChangeSunValues(*previewSun), changed);
    // The capture gives the image's angles in radians; the lab shows degrees.
    TakeHdriSettings();
    SkyLabSunSphereRamps(*this);
}

// The order matters: the image, sky and sun get their defaults first, CaptureLabSky then reads
// them into `edited`, and only after that can the controls be refreshed and the settings applied.
// Without a lab sky or preview sun the capture does nothing and `edited` stays as it was.
void CEditSkyFog::LoadDefaultSky()
{
    if (hdri)
        hdri->SetDefaults();
    if (labSky && previewSun)
        ApplyDefaultSkyToDocument(labSky, previewSun);
    CaptureLabSky();
    previewResetPending[0] = previewResetPending[1] = 1;
    RefreshControls();
    ApplyWorkingSettings(false, true);
}
