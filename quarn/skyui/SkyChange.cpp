/*
 * Carries sky edits from the program-wide current settings into the document and keeps the undo
 * chain in step. SkyChanged runs in one of two directions: capture reads the sky into the current
 * settings, otherwise the current settings are applied to the sky. Either way the previous
 * settings end up equal to the current ones, which is what the next comparison relies on, and the
 * pending action ends up holding the present state.
 */
#include "quarn/skyui/SkyChange.h"

#include <cstdio>
#include <new>

#include "quarn/light/Lights.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyApply.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/skyui/SkyFogPresetsDefault.h"
#include "quarn/sky/StarField.h"

// What a settings capture takes of the sun light.
SSkySunValues SkyChangeSunValues(const C3dSunLight& sun)
{
    SSkySunValues v;
    v.direction = sun.sunVector;
    v.colour = sun.color;
    v.secondColour = sun.haloColor;
    v.azimuth = sun.sunValueA;
    v.altitude = sun.sunValueB;
    v.objectFlags = sun.AttributeFlags();
    v.radius = sun.softShadow;
    return v;
}

namespace {

// Bit value 1 is the upper layer and 2 the lower, so 3 means both; it stays 0 until an applied
// change finds a layer on.
int32_t gRememberedCloudLayers = 0;


void PostSkyRenderRequest(CSkyFogPalette& palette, bool renderRequest)
{
    if (palette.autoRender && renderRequest && palette.host)
        palette.host->DispatchUIMessage(1, "clear & render button", "doc window");
}

// The pending action goes to the undo ring (commit) or away; an invalid one stays.
void SettlePendingSkyAction(CSkyFogPalette& palette, C3dDocument& document, bool commitUndo)
{
    CSkyAction* pending = palette.pendingAction;
    if (!pending || !pending->IsValid())
        return;
    // The palette lets go of the action first, so its destructor cannot delete one that has been
    // posted. SkyChanged sees the null pointer and makes a new action for the new state.
    palette.pendingAction = nullptr;
    if (commitUndo)
        document.UndoManager().PostAction(pending);
    else
        delete pending;
}

void ApplySkyActionSettings(CSkyAction& action)
{
    // An undone or redone state is applied without commitUndo, so the pending action is deleted
    // instead of being posted as a further undo step.
    if (action.Window)
        RefreshSkyFromSettings(static_cast<CSkyFogPalette*>(action.Window), false);
}

} // namespace

CSkyFogPalette::~CSkyFogPalette()
{
    delete pendingAction;
    CPictureHolder::DropUse(defaultMoon_);
}

CPictureHolder* CSkyFogPalette::DefaultMoonPicture()
{
    // A failed attempt leaves the pointer null, so the next call tries again.
    if (!defaultMoon_) {
        defaultMoon_ = MakeMoonPicture();
        if (defaultMoon_)
            std::snprintf(defaultMoon_->name, sizeof defaultMoon_->name, "%s", "Default Moon Texture");
    }
    return defaultMoon_;
}

int32_t& RememberedCloudLayers()
{
    return gRememberedCloudLayers;
}

void SkyChanged(CSkyFogPalette* palette, bool capture, bool refreshControls, bool commitUndo, bool unmarkDot,
                bool renderRequest)
{
    // Without a palette, a host, a sky or a sun light nothing is touched, not even the pending
    // action.
    if (!palette || !palette->host)
        return;
    CSkyChangeHost& host = *palette->host;
    C3dDocument* document = host.Document();
    C3dSky* sky = document ? dynamic_cast<C3dSky*>(document->Sky()) : nullptr;
    C3dSunLight* sun = document ? dynamic_cast<C3dSunLight*>(document->SunLight()) : nullptr;
    if (!sky || !sun)
        return;

    if (capture) {
        uint8_t sunColourChanged = 0;
        CurrentSkySettings().FillFromSky(*sky, SkyChangeSunValues(*sun), sunColourChanged);
        // The globe's colour tables depend on the sun colour, so they are rebuilt before the
        // controls are redrawn.
        if (sunColourChanged)
            palette->BuildSunColorTables();
        // Makes both snapshots equal to the sky, so that the next application writes only what is
        // edited from here on.
        PreviousSkySettings() = CurrentSkySettings();
        if (refreshControls) {
            palette->UpdateControls();
            PostSkyRenderRequest(*palette, renderRequest);
        }
    } else {
        SettlePendingSkyAction(*palette, *document, commitUndo);
        const SSkySettings& previous = PreviousSkySettings();
        // Taken from the state before this change, and only if a layer was on. Switching both
        // layers off therefore still remembers them: upper and lower on gives 3.
        if (previous.upperLayerOn || previous.lowerLayerOn)
            gRememberedCloudLayers = (previous.upperLayerOn ? 1 : 0) | (previous.lowerLayerOn ? 2 : 0);
        if (unmarkDot)
            palette->UnmarkMemoryDot();

        // A render reads the sky and the sun light: it stops before they are written and starts
        // again through the render request.
        host.StopRender();
        SSkyApplyContext context;
        context.clock = &document->Clock();
        context.recordKeys = document->AnimationMode();
        context.dots = &palette->dots;
        if (ApplySkySettings(*sky, CurrentSkySettings(), PreviousSkySettings(), *sun, context))
            host.NotifyKeyAdded();
        PreviousSkySettings() = CurrentSkySettings();
        host.InvalidateViews(1, 0);
        host.NotifyObjectInfoChanged(5);
        PostSkyRenderRequest(*palette, renderRequest);
    }

    if (!sky->MoonImage)
        if (CPictureHolder* moon = palette->DefaultMoonPicture())
            sky->SetMoonImage(moon);

    // Null here means that the old action was settled above or that none existed yet. An action
    // that is still pending, as after a capture, is brought up to date instead.
    if (!palette->pendingAction) {
        palette->pendingAction = new (std::nothrow) CSkyAction(palette, document);
        if (palette->pendingAction && host.PreviewVisible())
            host.RenderPreviewSky(*sky);
    } else {
        palette->pendingAction->Settings = CurrentSkySettings();
        palette->pendingAction->CaptureTime();
    }
    host.SetRedrawFlags(0x10);
}

void RefreshSkyFromSettings(CSkyFogPalette* palette, bool commitUndo)
{
    SkyChanged(palette, false, true, commitUndo, false, true);
    if (palette)
        palette->UpdateControls();
}

void SetStarCatalogLocation(CSkyFogPalette* palette, bool suppressRender)
{
    if (!palette)
        return;
    const uint8_t autoRender = palette->autoRender;
    // SkyChanged asks for a render only while this switch is on, so it is lowered for the call and
    // put back right after.
    if (suppressRender)
        palette->autoRender = 0;
    SkyChanged(palette, true, true, true, true, true);
    palette->autoRender = autoRender;
    std::string path = palette->host ? palette->host->DataFolder() : std::string();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "starcat.dat";
    SetStarfieldResourceLocation(path.c_str());
}

void InstallSkyChangeServices()
{
    SetSkyActionApplyProc(&ApplySkyActionSettings);
    SetSkyFogRestoreDefaultProc(&RestoreDefaultSky);
}
