// The sky lab's previews: the heartbeat that draws the two cloud layer previews and renders the
// sky preview a slice at a time, the preview's restart and quality, and its options menu.

#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/light/Lights.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/3dTexture.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/EditSkyFog.h"
#include "quarn/skyui/SkyFogPresets.h"

namespace {

// The index is the layer number shared with layerTextures: 0 for stratus, 1 for cumulus.
// TakeChosenPreset matches flag bits 2 and 4 to the same order.
const char* const kEditSkyFogPreviewClouds[2] = {"cloud preview stratus", "cloud preview cumulus"};
// The sky preview renders at most this many ticks a heartbeat, so the lab stays responsive.
constexpr uint32_t kEditSkyFogPreviewTicks = 3;
constexpr int32_t kEditSkyFogOptionsMenu = 1221;

} // namespace

// Advances the previews a little and returns. What remains is kept in the elements' user data and
// the render's pending flag, so the next heartbeat picks it up there.
int32_t CEditSkyFog::Heartbeat(const CCFEntryParms* parms)
{
    if (PreHeartbeatCheck(parms))
        return kNoErr;
    // The layer previews: a coarse pass, then a fine one, from the lab's own textures.
    CImElement* elements[2] = {};
    CImage* images[2] = {};
    // Both entries are looked up before any drawing, because StepCloudPreview is handed the two
    // whole arrays and not just the current layer. A missing element leaves null in both.
    for (int32_t layer = 0; layer < 2; ++layer) {
        elements[layer] = dynamic_cast<CImElement*>(Find(kEditSkyFogPreviewClouds[layer]));
        images[layer] = elements[layer] ? elements[layer]->Image() : nullptr;
    }
    for (int32_t layer = 0; layer < 2; ++layer) {
        CImElement* element = elements[layer];
        // UserData0 is the layer's request for drawing and zero means there is none.
        // TakeChosenPreset raises one by setting it to 4 with UserData1 at 0.
        if (!element || !images[layer] || element->UserData0() == 0)
            continue;
        C3dTexture& texture = layerTextures[layer];
        // UserData1 at 0 marks a drawing that has not begun, so the texture is prepared before its
        // first rows are evaluated.
        if (element->UserData1() == 0)
            texture.PrepareEvaluation(false);
        const CPreviewBandProc band = [&texture](CImNavigator& image, int32_t row, int32_t step, bool) {
            C3dTexture::DrawPreviewST(texture, image, row, row, step, 3, 0);
        };
        StepCloudPreview(elements, images, layer, band, 1);
    }
    // The sky preview.
    if (!preview.RaytracePreview().renderPending || !preview.Image())
        return kNoErr;
    const int32_t result = preview.RenderPreview(nullptr, previewRect, kEditSkyFogPreviewTicks);
    // The element is told before the result is judged, so a slice that was cancelled or failed
    // still shows what it drew.
    if (auto* element = dynamic_cast<CImElement*>(Find("sky preview")))
        element->ImChanged(false, false, true);
    // A cancelled slice is no error for a heartbeat: while the render stays pending, the next one
    // carries on.
    return result == kStatusCancelled ? kNoErr : result;
}

// Runs the same slices as Heartbeat, but in a loop until nothing is pending, so the caller gets a
// finished frame. TimeControlEvent uses it for code 11.
int32_t CEditSkyFog::DrawWholePreview()
{
    C3dRaytracePreview& render = preview.RaytracePreview();
    if (!preview.Image())
        return kNoErr;
    // For a movie frame TimeChanged is called without a restart, so the frame at the new time has
    // to be started here.
    RestartPreview();
    CAppl* appl = appl_;
    while (render.renderPending) {
        const int32_t result = preview.RenderPreview(nullptr, previewRect, kEditSkyFogPreviewTicks);
        if (result != kNoErr && result != kStatusCancelled)
            return result;
        // Input ends the frame: the strip then stops recording.
        if (result == kStatusCancelled && appl && appl->InterruptionInQueue())
            return kStatusCancelled;
    }
    if (auto* element = dynamic_cast<CImElement*>(Find("sky preview")))
        element->ImChanged(false, false, true);
    return kNoErr;
}

// The render starts over only when ResetShadowCache answers true, so shadows cached for the old
// sky are dropped before new pixels are made.
void CEditSkyFog::RestartPreview()
{
    C3dRaytracePreview& render = preview.RaytracePreview();
    if (render.ResetShadowCache())
        render.Restart(1);
}

// Only sets up the next render and does not start one; PreviewOptionsMenu restarts the preview
// itself when the code has changed. Any code but the coarse one starts with single pixels.
void CEditSkyFog::SetPreviewQuality(uint32_t code)
{
    previewQuality = code;
    C3dRaytracePreview& render = preview.RaytracePreview();
    // Progressive passes: the coarse preview starts with blocks of 4, the full one with pixels.
    render.mode = 1;
    render.startBlockSize = code == kSkyLabPreviewCoarse ? 4 : 1;
}

int32_t CEditSkyFog::PreviewOptionsMenu(const C2iVector& where)
{
    CResourceEnv* env = CUIHostCanvas::ResEnv();
    if (!env)
        return kNoErr;
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(env, kEditSkyFogOptionsMenu, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kNoErr;
    // The loaded menu is owned from here on, so every return below deletes it.
    const std::unique_ptr<CMenu> menu(loaded);
    // Ground, scene and quality are separate choices, so several items carry a check at once, for
    // example "shwg", "rntr" and the full quality.
    menu->SetFlag(CMenu::kIndependentChecks);
    // Read once before the menu opens: it decides the check mark and, after the choice, the value
    // to flip to.
    const bool groundShown = !preview.IsGroundHidden();
    // The first item with identity 0 ends the walk. Identity counts from 0 while CheckItem counts
    // from 1, hence position + 1 below.
    for (uint32_t position = 0;; ++position) {
        const uint32_t code = uint32_t(menu->Identity(position));
        if (code == 0)
            break;
        bool checked = false;
        if (code == FourCC("shwg")) {
            checked = groundShown;
            // The document's objects bring their own ground.
            menu->EnableItem(int32_t(code), !sceneMode);
        } else if (code == FourCC("rntr")) {
            checked = !sceneMode;
        } else if (code == FourCC("rscn")) {
            checked = sceneMode;
        } else if (code == kSkyLabPreviewFull || code == kSkyLabPreviewCoarse) {
            checked = code == previewQuality;
        }
        menu->CheckItem(position + 1, checked, nullptr, true);
    }
    const uint32_t chosen = uint32_t(TrackMenu(*menu, where));
    if (chosen == 0)
        return kStatusCancelled;
    bool restart = false;
    if (chosen == FourCC("shwg")) {
        preview.SetGroundShown(!groundShown);
        restart = true;
    } else if (chosen == FourCC("rntr")) {
        // Compared before sceneMode is overwritten: choosing the mode already in use rebuilds the
        // scene but asks for no restart.
        restart = sceneMode;
        sceneMode = false;
        preview.RebuildScene();
    } else if (chosen == FourCC("rscn")) {
        restart = !sceneMode;
        sceneMode = true;
        // Without a document only the mode changes. With one, its objects are synchronised first
        // and the view is then updated for the clock's current time.
        if (document) {
            preview.SyncWithDocument(*document, false);
            bool changed = false;
            preview.UpdateView(document->Clock().CurrentTime(), changed, true);
        }
    } else if (chosen == kSkyLabPreviewFull || chosen == kSkyLabPreviewCoarse) {
        // The comparison must come before SetPreviewQuality, which stores the new code in
        // previewQuality.
        restart = chosen != previewQuality;
        SetPreviewQuality(chosen);
    }
    // One restart after the branches, so the render begins with the changed ground, scene or
    // quality already in place.
    if (restart)
        RestartPreview();
    return kNoErr;
}

void CEditSkyFog::ShowButtonHighlight(const char* button, bool shown)
{
    CElement* element = Find(button);
    CElement* highlight = nullptr;
    if (element && element->FindByPathName("highlight", highlight) == kNoErr)
        if (auto* image = dynamic_cast<CImElement*>(highlight))
            image->SetImOpacity(shown ? 1.0f : 0.0f, true);
}

// The button's highlight stays on while the library is open; TakeChosenPreset turns it off, and a
// failed setup does so here.
int32_t CEditSkyFog::OpenPresetLibrary()
{
    CSkyFogPresets* library = CSkyFogPresets::Current();
    if (!library)
        return kStatusHandled;
    ShowButtonHighlight("sky preview presets", true);
    if (const int32_t err = library->Setup()) {
        ShowButtonHighlight("sky preview presets", false);
        return err;
    }
    if (previewSun)
        previewSun->SetName("sunlight");
    presetFlags = 0;
    library->BeginForLab("edit skyfog", presetFlags, labSky, previewSun, hdri);
    library->PlaceWindow(true);
    library->BeginModal(false);
    return kStatusHandled;
}

// Bit 1 of flags stands for the sky, 2 for cloud layer 0 and 4 for layer 1. With 5, the sky is
// loaded and only the cumulus preview is redrawn. presetFlags holds the value during the work and
// is cleared at the end.
int32_t CEditSkyFog::TakeChosenPreset(uint32_t flags)
{
    presetFlags = flags;
    ShowButtonHighlight("sky preview presets", false);
    for (int32_t layer = 0; layer < 2; ++layer)
        if (flags & (layer == 0 ? 2u : 4u))
            if (CElement* element = Find(kEditSkyFogPreviewClouds[layer])) {
                element->SetUserData0(4);
                element->SetUserData1(0);
            }
    if ((flags & 1u) && labSky && previewSun) {
        // LoadSky works from edited, so the lab sky is captured into it first; the second capture
        // picks up the state after loading for the controls refreshed below.
        CaptureLabSky();
        LoadSky(edited, labSky, previewSun, true, true);
        CaptureLabSky();
    }
    // In animation mode the preset becomes a key on both sky and sun at the same time. The
    // duration is extended first so that the key lies inside it.
    if (document && document->AnimationMode() && labSky && previewSun) {
        document->Clock().ExtendDurationToCurrent();
        const double t = document->Clock().AnimationTime();
        uint8_t added = 0;
        labSky->SetKeyAtTime(&t, &added, -1);
        previewSun->SetKeyAtTime(&t, &added, -1);
    }
    // The preset's HDRI image: in use when its render flag is set.
    C3dHDRImage* image = labSky ? labSky->HdrImage : nullptr;
    const bool holds = image && image->HasPixels();
    if (auto* name = dynamic_cast<CTxElement*>(Find("HDRI name text")))
        CUIHostCanvas::SetTxLocalString(name, holds && image->Name() ? image->Name() : "", true, -1);
    edited.hdriFlags[1] = image && image->TestFlags(C3dHDRImage::kRenderImage) ? 1 : 0;
    if (edited.hdriFlags[1]) {
        // Values are copied only between two different images, and only when the preset's image
        // has pixels.
        if (holds && hdri && hdri != image)
            C3dHDRImage::CopyValues(hdri, image);
        TakeHdriSettings();
    }
    // Only the render bit follows the preset; the other flags of the lab's image are kept.
    if (hdri)
        hdri->flags = edited.hdriFlags[1] ? hdri->flags | C3dHDRImage::kRenderImage
                                          : hdri->flags & ~uint32_t(C3dHDRImage::kRenderImage);
    RefreshControls();
    ApplyWorkingSettings(true, true);
    presetFlags = 0;
    return kStatusHandled;
}

int32_t CEditSkyFog::OpenMoonPictures()
{
    CPictTextures* library = CPictTextures::Current();
    if (!edited.moonPictureOn || !library)
        return kStatusHandled;
    if (const int32_t err = library->Setup())
        return err;
    if (palette)
        palette->DefaultMoonPicture();
    library->opener = "edit skyfog";
    library->FillGrid(nullptr);
    // A library that is already in front has its grid refilled but is not opened modally a second
    // time.
    if (!library->IsFrontWindow(false, false))
        OpenEditDialogModal(*library);
    return kStatusHandled;
}

// A null picture, or the one already held, leaves the lab sky's image alone, yet the working
// settings are still applied.
int32_t CEditSkyFog::SetMoonPicture(CPictureHolder* picture)
{
    // The lab sky holds the chosen picture; the commit gives it to the document's sky.
    if (picture && labSky && labSky->MoonImage != picture)
        labSky->SetMoonImage(picture);
    ApplyWorkingSettings(true, true);
    return kStatusHandled;
}
