/*
 * Keeps three holders of the HDRI values in step: the working settings in `edited`, the lab's
 * image `hdri`, and the controls of the HDRI tab. Clicks enter through HandleHdriTab, which
 * changes a setting and, where one exists, the matching image field, and then usually ends in
 * RefreshAndApplyHdri_ to redraw the tab and pass the settings on. TakeHdriSettings and
 * GiveHdriSettings convert between image units and slider units, so a factor changed in one must
 * change in the other. The image may be null almost anywhere here, and hdriFlags[1] says whether
 * it is in use. The list of objects to include or exclude lives in hdriObjects and is written into
 * the image by StoreHdriObjectSet.
 */
#include "quarn/skyui/EditSkyFog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/skyui/ProgressWindow.h"
#include "quarn/skyui/RenderSkyRes.h"
#include "quarn/skyui/SkyApply.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSpheres.h"
#include "quarn/skyui/SkyLabValueControls.h"

namespace {

// Multiplying degrees by this gives radians, and dividing radians by it gives degrees. The image
// stores its orientation in radians while the tab shows degrees, so 90 shown degrees are stored as
// about 1.5708.
constexpr double kEditSkyFogHdriRadians = 3.14159265358979323846 / 180.0;

// Bits of the HDRI image's flag word and of the lab's HDRI flags.
constexpr uint32_t kHdriImageInUse = 0x2, kHdriImageBackground = 0x4, kHdriImageFromInside = 0x8;
// The mask 0x1f0 covers bits 4 to 8. The tone map and specularity bits lie inside it, and the
// three image bits 0x2, 0x4 and 0x8 lie outside, so labFlags can be exchanged with the image
// without touching those three.
constexpr int32_t kHdriToneMap = 0x10, kHdriCompatSpecularity = 0x20, kHdriOwnFlags = 0x1f0;

// RefreshHdriTab pairs these names by position with its `states` array, whose size also bounds the
// loop. Both hold twelve entries; a new check has to be added to both at the same position.
const char* const kEditSkyFogHdriChecks[] = {
    "HDRI check background image", "HDRI check tone map", "HDRI check compat specularity",
    "HDRI check specular map",     "HDRI check light from inside", "HDRI check cast shadows",
    "HDRI check none",             "HDRI check linear",  "HDRI check squared",
    "HDRI check exclude",          "HDRI check include", "HDRI check sky dome",
};

// Accepts a null image and then does nothing, so the handlers can change a setting without testing
// for an image first.
void EditSkyFogHdriFlag(C3dHDRImage* image, uint32_t bit, bool on)
{
    if (image)
        SetFlagBits(bit, image->flags, on);
}

} // namespace

void CEditSkyFog::ReportError(const char* text)
{
    if (CAppl* appl = appl_)
        appl->NotifyError(text);
}

void CEditSkyFog::TakeHdriSettings()
{
    if (!hdri)
        return;
    const C3dHDRImage& image = *hdri;
    SSkySettings& s = edited;
    SkyLabSetHdriX(*this, float(image.orientation[0] / kEditSkyFogHdriRadians));
    SkyLabSetHdriY(*this, float(image.orientation[1] / kEditSkyFogHdriRadians));
    SkyLabSetHdriZ(*this, float(image.orientation[2] / kEditSkyFogHdriRadians));
    s.hdriQuality = float(image.quality * 100.0);
    s.hdriSaturation = image.saturation * 100.0f;
    s.hdriBackgroundDof = image.backgroundDof * 100.0f;
    s.hdriCastShadows = image.castShadows;
    s.hdriShadowIntensity = image.shadowIntensity * 100.0f;
    s.hdriShadowSoftness = image.shadowSoftness * 100.0f;
    // The exponent is not read from the image; each take puts it back to 1.
    s.hdriPhongExponent = 1.0f;
    s.hdriEffect = float(image.effect * 10.0);
    s.hdriIntensity = float(image.intensity * 5.0);
    s.hdriRadius = float(image.RadiusSliderValue());
    s.hdriFalloffMode = image.falloffMode;
    // Index 1 holds "in use" and index 0 holds "background", the reverse of the order of their
    // bits in the image.
    s.hdriFlags[1] = image.TestFlags(kHdriImageInUse) ? 1 : 0;
    s.hdriFlags[0] = image.TestFlags(kHdriImageBackground) ? 1 : 0;
    s.labFlags = int32_t(image.flags & kHdriOwnFlags);
    s.hdriTransparency = image.transparency * 100.0f;
    s.hdriSpecularity = image.specularity * 0.5f;
    hdriLightFromInside = image.TestFlags(kHdriImageFromInside) ? 1 : 0;
    // The two fields have opposite senses: excludeMode 0 in the image is hdriIncludeMode 1 in the
    // lab. SetHdriIncludeMode_ writes the pair the same way round.
    hdriIncludeMode = image.excludeMode == 0 ? 1 : 0;
}

// Applies the inverse factors of TakeHdriSettings, so a slider at 50 goes back as 0.5.
// Orientation, falloff mode, exclude mode and the light-from-inside bit are not written here; the
// control handlers put those into the image directly.
void CEditSkyFog::GiveHdriSettings()
{
    if (!hdri)
        return;
    C3dHDRImage& image = *hdri;
    const SSkySettings& s = edited;
    image.quality = s.hdriQuality / 100.0;
    image.saturation = s.hdriSaturation / 100.0f;
    image.backgroundDof = s.hdriBackgroundDof / 100.0f;
    image.effect = s.hdriEffect / 10.0;
    image.intensity = s.hdriIntensity / 5.0;
    image.specularity = s.hdriSpecularity * 2.0f;
    image.castShadows = s.hdriCastShadows;
    image.shadowIntensity = s.hdriShadowIntensity / 100.0f;
    image.shadowSoftness = s.hdriShadowSoftness / 100.0f;
    image.transparency = s.hdriTransparency / 100.0f;
    EditSkyFogHdriFlag(&image, kHdriImageInUse, s.hdriFlags[1] != 0);
    EditSkyFogHdriFlag(&image, kHdriImageBackground, s.hdriFlags[0] != 0);
    // Only bits 4 to 8 are replaced. With image flags 0x1e6 and labFlags 0x30 the result is 0x36:
    // the low bits 0x6 survive and the old 0x1e0 is gone.
    image.flags = (image.flags & ~0x1f0u) | (uint32_t(s.labFlags) & 0x1f0u);
}

// Draws the tab from the settings and changes none of them. When the HDRI is not in use the checks
// are shown empty and inactive and the sliders blank, but the stored states remain and reappear
// once it is in use again.
void CEditSkyFog::RefreshHdriTab(bool redraw, bool withPreview)
{
    const SSkySettings& s = edited;
    const bool inUse = s.hdriFlags[1] != 0;
    SkyLabSetCheckImage(Find("HDRI check render image"), inUse ? 1 : 0, redraw);
    const bool states[] = {
        s.hdriFlags[0] != 0, (s.labFlags & kHdriToneMap) != 0, (s.labFlags & kHdriCompatSpecularity) != 0,
        hdriSpecularMap != 0, hdriLightFromInside != 0, s.hdriCastShadows != 0,
        s.hdriFalloffMode == 0, s.hdriFalloffMode == 1, s.hdriFalloffMode == 2,
        hdriIncludeMode == 0, hdriIncludeMode == 1, skyDome != 0,
    };
    for (size_t i = 0; i < sizeof states / sizeof states[0]; ++i) {
        CElement* check = Find(kEditSkyFogHdriChecks[i]);
        if (!check)
            continue;
        SkyLabSetCheckImage(check, inUse && states[i] ? 1 : 0, redraw);
        check->SetActive(inUse, redraw);
    }
    // The slider helpers receive the whole lab, so the current page is switched to 4 for the loop
    // and restored afterwards. Without this a refresh made while another tab is open would run
    // them with the wrong page.
    const int32_t saved = page;
    page = 4;
    for (int32_t i = 0; i < 11; ++i) {
        const SSkyLabControl* row = SkyLabControlRow(4, i);
        CElement* slider = Find(row->name);
        // Row 5 has no value to show without a falloff, and row 6 is blank while bit 0x800 of the
        // combination mode is set. The mode 0x1000, set when an image is accepted or the sky is
        // rendered, leaves row 6 live.
        const bool blank = !inUse || (i == 6 && (s.combinationMode & 0x800)) || (i == 5 && s.hdriFalloffMode == 0);
        if (blank)
            SkyLabDisableSlider(slider, redraw);
        else
            SkyLabSetSliderValue(slider, SkyLabStoredValue(*row, SkyLabControlValue(*this, *row)), redraw);
    }
    page = saved;
    if (CElement* disabler = Find("HDRI source disabler"))
        disabler->SetShown(!inUse, redraw);
    if (inUse)
        SkyLabShowHdriAngles(*this, false, redraw);
    if (withPreview)
        RefreshHdriPreview();
}

// Follows the pointer from a press on the HDRI ball until release. In rotate mode the movements
// turn the image; otherwise the press drags the sphere's point itself. Returns 1 when nothing was
// tracked, because the ball is missing, the HDRI is not in use or the press was refused, and
// kNoErr after a drag.
int32_t CEditSkyFog::TrackHdriControl(bool rotateMode)
{
    CElement* ball = Find("Hdri control");
    if (!ball || !edited.hdriFlags[1])
        return 1;
    const C2iVector start = PointerLocation();
    const C2iVector press = ball->FulcrumDesktopToLocal(start);
    // The direction before the drag is copied so that the end of the method can tell a real change
    // from a plain click.
    const double before[3] = {edited.hdriDirection[0], edited.hdriDirection[1], edited.hdriDirection[2]};
    if (rotateMode) {
        const CiRect r = ball->Location();
        const double half = (r.right - r.left) / 2.0;
        const C2iVector centre(int32_t(half), int32_t((r.bottom - r.top) / 2.0));
        // Only presses within the ball's circle count, not the corners of its rectangle. On a 100
        // by 100 ball the centre is (50, 50) and the limit 50: a press at (80, 80) is 42.4 away
        // and accepted, one at (90, 90) is 56.6 away and refused.
        if (std::hypot(press.x - centre.x, press.y - centre.y) > half)
            return 1;
        HidePointer(true);
        C2iVector now;
        while (TrackPointer(now)) {
            const C2iVector drag(now.x - start.x, now.y - start.y);
            // Putting the pointer back at the start can itself yield a zero movement, which is
            // skipped.
            if (drag.x == 0 && drag.y == 0)
                continue;
            SkyLabRotateHdri(*this, drag, C2iVector(press.x - centre.x, press.y - centre.y));
            SkyLabDrawSphere(*this, kSkyLabHdriSphere, true);
            // The pointer returns to the start after each step, so the next `drag` holds only the
            // new movement rather than the sum of all so far. It also keeps the screen's edge from
            // ending a long rotation.
            MovePointer(start);
        }
        MovePointer(start);
        HidePointer(false);
    } else if (SkyLabTrackSphere(*this, kSkyLabHdriSphere, press) != 0) {
        return 1;
    } else {
        // After a direct drag the X and Y angles are worked out again from the new direction
        // before they are shown; Z is not recomputed here.
        SkyLabComputeHdriX(*this);
        SkyLabComputeHdriY(*this);
    }
    SkyLabShowHdriAngles(*this, false, true);
    if (hdri)
        for (int32_t i = 0; i < 3; ++i)
            hdri->orientation[i] = shownHdri[i] * kEditSkyFogHdriRadians;
    // Exact comparison of the doubles is enough, since a component that was not moved keeps the
    // very same value. A click that leaves all three alone causes no apply and no preview redraw.
    if (before[0] != edited.hdriDirection[0] || before[1] != edited.hdriDirection[1] ||
        before[2] != edited.hdriDirection[2]) {
        ApplyWorkingSettings(true, true);
        RedrawHdriPreview();
    }
    return kNoErr;
}

// Decides whether an image that has been read becomes the lab's image. Without pixels there is
// nothing to judge and the read result is passed through unchanged.
int32_t CEditSkyFog::AcceptOpenedHdri(int32_t result)
{
    if (!hdri || !hdri->HasPixels())
        return result;
    // The shape alone is tested: 512 by 512 passes as an angular map and 1024 by 512 as
    // longitude-latitude, while 1024 by 768 is refused.
    if (hdri->width != hdri->height && hdri->width != 2 * hdri->height) {
        ReportError("Only longitute-latitude and angular map formats are supported!\n"
                    "For longitude-latitude, please make sure the image aspect ratio is 2 : 1");
        // The refused image is not kept: the lab's image is what it was before the read.
        if (hdriBackup)
            C3dHDRImage::CopyValues(hdri, hdriBackup);
        else
            hdri->ReleasePixels();
        // An error from the read itself takes precedence over the format error.
        return result != kNoErr ? result : kErrInvalidFormat;
    }
    // Sets bits 0x20, 0x40, 0x80 and 0x100, so a new image starts with compat specularity on and
    // tone mapping off.
    edited.labFlags = 0x1e0;
    hdri->ReleasePicture();
    RefreshHdriTab(true, true);
    if (auto* name = dynamic_cast<CTxElement*>(Find("HDRI name text")))
        CUIHostCanvas::SetTxLocalString(name, hdri->Name(), true, -1);
    // hdriUseSky has to be cleared before ApplyHdriSettings, which tests it to decide whether fog,
    // haze, rainbows and cloud layers are switched off in favour of the image.
    edited.hdriUseSky = 0;
    edited.combinationMode = 0x1000;
    ApplyHdriSettings();
    ApplyWorkingSettings(true, false);
    return result;
}

// Dispatches a notification by the control's name: first the bound table, then the simple toggles,
// the falloff choices and finally the sliders. Messages of other types and unknown names are
// reported as handled without any effect.
int32_t CEditSkyFog::HandleHdriTab(CUIMessage* message)
{
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return kStatusHandled;
    SSkySettings& s = edited;
    const bool inUse = s.hdriFlags[1] != 0;
    // The tab's checks, modes and buttons, each bound once; most rows work only while the HDRI
    // is in use.
    using TControl = int32_t (*)(CEditSkyFog& lab, SSkySettings& s, CUIMessage& message, bool inUse);
    // The table is static and built once, so its lambdas capture nothing and get the lab and its
    // settings as arguments. `inUse` is the state before the click is acted on.
    static const TUINameTable<TControl> kControls{
        {"HDRI check render image",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool inUse) { return lab.UseHdriImage_(inUse); }},
        {"HDRI check sky dome",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool) {
             // Only the tab is redrawn. The value matters when RenderSkyIntoHdri passes it to the
             // renderer.
             lab.skyDome = lab.skyDome ? 0 : 1;
             lab.RefreshHdriTab(true, true);
             return int32_t(kStatusHandled);
         }},
        {"HDRI check tone map",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&, bool) {
             s.labFlags ^= kHdriToneMap;
             lab.RefreshHdriTab(true, true);
             // An existing picture is reused, so switching tone mapping off and on again does not
             // repeat the work. Code that changes the pixels must therefore release the picture or
             // map it anew, as AcceptOpenedHdri, RenderSkyIntoHdri and ConvolveHdri do.
             if ((s.labFlags & kHdriToneMap) && lab.hdri && lab.hdri->HasPixels() && !lab.hdri->picture) {
                 const CProgressWindowScope progress("Tone Map", "Starting...");
                 lab.hdri->ToneMap(&ReportProgress);
             }
             lab.RedrawHdriPreview();
             lab.ApplyWorkingSettings(true, true);
             return int32_t(kStatusHandled);
         }},
        {"HDRI blend mode",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage& m, bool) { return lab.HdriModeMenu_(m, &SkyLabBlendModeMenu); }},
        {"HDRI intensity mode",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage& m, bool) {
             return lab.HdriModeMenu_(m, &SkyLabIntensityModeMenu);
         }},
        {"HDRI effect mode",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage& m, bool) { return lab.HdriModeMenu_(m, &SkyLabEffectModeMenu); }},
        {"HDRI check compat specularity",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&, bool inUse) {
             if (!inUse)
                 return int32_t(kStatusHandled);
             s.labFlags ^= kHdriCompatSpecularity;
             return lab.RefreshAndApplyHdri_();
         }},
        {"HDRI use sky hilite",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool) {
             lab.RenderSkyIntoHdri();
             return int32_t(kStatusHandled);
         }},
        {"HDRI open hilite",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool inUse) {
             if (inUse)
                 lab.OpenHdriImage();
             return int32_t(kStatusHandled);
         }},
        {"HDRI export image hilite",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&, bool) {
             if (lab.hdri && lab.hdri->HasPixels())
                 lab.ExportHdriImage(*lab.hdri, (s.labFlags & kHdriToneMap) != 0);
             return int32_t(kStatusHandled);
         }},
        {"exclude objects combo",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage& m, bool) {
             lab.objectCombo.DispatchUIMessage(&m);
             return int32_t(kStatusHandled);
         }},
        {"HDRI check exclude",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool inUse) { return lab.SetHdriIncludeMode_(inUse, true); }},
        {"HDRI check include",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&, bool inUse) { return lab.SetHdriIncludeMode_(inUse, false); }},
    };
    if (const TControl* control = kControls.Find(message->IDName()))
        return (*control)(*this, s, *message, inUse);
    // The rows below work only while the HDRI is in use.
    const struct {
        const char* name;
        uint8_t* field;
    } toggles[] = {
        {"HDRI check background image", &s.hdriFlags[0]},
        {"HDRI check light from inside", &hdriLightFromInside},
        {"HDRI check specular map", &hdriSpecularMap},
        {"HDRI check cast shadows", &s.hdriCastShadows},
    };
    // The field behind the matching row is flipped, then both image bits are written from the
    // settings whichever row it was; for the bit that did not change this writes the same value
    // again.
    for (const auto& t : toggles)
        if (message->NameEqual(t.name)) {
            if (!inUse)
                return kStatusHandled;
            *t.field = *t.field ? 0 : 1;
            EditSkyFogHdriFlag(hdri, kHdriImageBackground, s.hdriFlags[0] != 0);
            EditSkyFogHdriFlag(hdri, kHdriImageFromInside, hdriLightFromInside != 0);
            // The row is recognised by the address of its field. Cast shadows is the one toggle
            // that also goes to the image's own field and to the HDRI light.
            if (t.field == &s.hdriCastShadows) {
                if (hdri)
                    hdri->castShadows = s.hdriCastShadows;
                SetHdriLightCastsShadows(s.hdriCastShadows != 0);
            }
            return RefreshAndApplyHdri_();
        }
    const char* const falloffs[3] = {"HDRI check none", "HDRI check linear", "HDRI check squared"};
    for (uint8_t f = 0; f < 3; ++f)
        if (message->NameEqual(falloffs[f])) {
            if (!inUse)
                return kStatusHandled;
            // The position in `falloffs` is the stored mode: 0 none, 1 linear, 2 squared.
            // RefreshHdriTab tests the same numbers.
            s.hdriFalloffMode = f;
            if (hdri)
                hdri->falloffMode = f;
            if (f != 0)
                EditSkyFogHdriFlag(hdri, kHdriImageBackground, s.hdriFlags[0] != 0);
            return RefreshAndApplyHdri_();
        }
    // Names from the rows of page 4 identify the sliders, the same eleven rows that RefreshHdriTab
    // fills.
    for (int32_t i = 0; i < 11; ++i) {
        const char* name = SkyLabControlRow(4, i)->name;
        if (message->NameEqual(name)) {
            if (CElement* slider = Find(name))
                SkyLabTrackDragLabel(*this, PointerLocation(), slider);
            return kStatusHandled;
        }
    }
    return kStatusHandled;
}

// The common end of the tab's handlers. It returns kStatusHandled so that a handler can return
// this call directly.
int32_t CEditSkyFog::RefreshAndApplyHdri_()
{
    RefreshHdriTab(true, true);
    ApplyWorkingSettings(true, true);
    return kStatusHandled;
}

// Takes the state before the click and switches to the opposite one. Switching off is more than a
// flag: it empties the image and its backup, resets the image in both skies and loads the default
// sky, which can replace the other sky settings too. The undo state is therefore saved before
// anything changes.
int32_t CEditSkyFog::UseHdriImage_(bool inUse)
{
    SSkySettings& s = edited;
    SaveUndoState();
    s.hdriFlags[1] = inUse ? 0 : 1;
    if (inUse && hdri) {
        hdri->ReleasePixels();
        hdri->ResetValues();
        if (hdriBackup) {
            hdriBackup->ReleasePixels();
            hdriBackup->ResetValues();
        }
        for (C3dSky* sky : {documentSky, labSky})
            if (sky && sky->HdrImage)
                sky->HdrImage->SetDefaults();
        LoadDefaultSky();
        // LoadDefaultSky refills the settings from the image through TakeHdriSettings, which may
        // set this flag again, so it is cleared once more before the image bit is written from it.
        s.hdriFlags[1] = 0;
    }
    EditSkyFogHdriFlag(hdri, kHdriImageInUse, s.hdriFlags[1] != 0);
    return RefreshAndApplyHdri_();
}

// Shows the button's picture at full opacity while the menu runs and hides it on every outcome. A
// choice refreshes and applies, a cancelled menu counts as handled, and other results go back to
// the caller.
int32_t CEditSkyFog::HdriModeMenu_(CUIMessage& message, int32_t (*menu)(CSkyLab& lab, const C2iVector& point))
{
    auto* button = dynamic_cast<CImElement*>(Find(message.IDName()));
    if (button)
        button->SetImOpacity(1.0f, true);
    const int32_t err = menu(*this, PointerLocation());
    if (button)
        button->SetImOpacity(0.0f, true);
    if (err == kNoErr)
        return RefreshAndApplyHdri_();
    return err == kStatusCancelled ? int32_t(kStatusHandled) : err;
}

int32_t CEditSkyFog::SetHdriIncludeMode_(bool inUse, bool exclude)
{
    if (!inUse)
        return kStatusHandled;
    hdriIncludeMode = exclude ? 0 : 1;
    if (hdri)
        hdri->excludeMode = exclude ? 1 : 0;
    // The object list goes into the image before the apply, so that the working settings are
    // passed on with the set that belongs to the new mode.
    StoreHdriObjectSet();
    return RefreshAndApplyHdri_();
}

// Fills the preview from the best source available: the tone-mapped copy, then a plain thumbnail,
// then black. While the tab's container is hidden it returns at once, and then the lab sky's image
// is not brought up to date either.
void CEditSkyFog::RefreshHdriPreview()
{
    if (!tabContainers[3] || !tabContainers[3]->Visible())
        return;
    auto* element = dynamic_cast<CImElement*>(Find("HDRI preview"));
    CImage* image = element ? element->Image() : nullptr;
    if (image) {
        const uint32_t w = image->UnitsPerRow(), h = image->TotalRows();
        std::vector<CImVector> shown;
        const bool toneMapped =
            (edited.labFlags & kHdriToneMap) && hdri && hdri->HasPixels() && ShowToneMappedHdri(*image);
        CImNavigator pixels(image, nullptr, true, true);
        // The size test guards the index y * w + x below. A 128 by 64 preview reads up to index
        // 8191, so a thumbnail with fewer than 8192 entries is not used.
        if (!toneMapped && hdri && hdri->HasPixels() && hdri->MakeThumbnail(shown, w, h) &&
            shown.size() >= size_t(w) * h) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (CImVector* p = pixels.AtAbs(int32_t(x), int32_t(y)))
                        *p = shown[size_t(y) * w + x];
        } else if (!toneMapped) {
            // Without an image the preview is opaque black.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (CImVector* p = pixels.AtAbs(int32_t(x), int32_t(y)))
                        *p = CImVector(0xFF000000u);
        }
    }
    // The lab sky renders with the lab's image.
    if (labSky && hdri) {
        // The sky's image is created on first need. If that fails the pointer stays null and the
        // copy is skipped.
        if (!labSky->HdrImage)
            (void)CreateHDRImageInto(labSky->HdrImage);
        if (labSky->HdrImage)
            C3dHDRImage::CopyValues(labSky->HdrImage, hdri);
    }
    if (element)
        element->ImChanged(false, false, true);
}

// Works on a separate copy, so the lab's image and its own tone-mapped picture stay untouched.
// False tells RefreshHdriPreview to draw the thumbnail or black instead.
bool CEditSkyFog::ShowToneMappedHdri(CImage& shown)
{
    // The small copy is tone mapped, resampled onto the preview and brightened by the image's
    // intensity; its tone-mapped picture goes again afterwards.
    C3dHDRImage copy;
    copy.SetDefaults();
    if (C3dHDRImage::MakePreviewCopy(*hdri, copy) != kNoErr || !copy.ToneMap(nullptr) || !copy.picture)
        return false;
    const bool resampled = shown.Resample(copy.picture.get(), CImage::kFilterBilinear);
    copy.ReleasePicture();
    if (!resampled)
        return false;
    // An intensity of 1.0 gives 255, which leaves the channels unchanged. At 2.0 the scale is 510:
    // a channel of 100 becomes 200, and one of 200 would become 400 and is held at 255. The upper
    // clamp keeps 255 * 65535 well within 32 bits.
    const uint32_t scale = uint32_t(std::clamp(hdri->intensity * 255.0, 0.0, 65535.0));
    CImNavigator pixels(&shown, nullptr, true, true);
    for (int32_t y = 0; y < pixels.TotalRows(); ++y)
        for (int32_t x = 0; x < int32_t(pixels.UnitsPerRow()); ++x) {
            CImVector* p = pixels.AtAbs(x, y);
            const uint32_t v = p->Get();
            auto channel = [&](int shift) { return std::min(255u, ((v >> shift) & 0xFFu) * scale / 255u) << shift; };
            *p = CImVector((v & 0xFF000000u) | channel(16) | channel(8) | channel(0));
        }
    return true;
}

// Counts characters rather than bytes, so UTF-8 text is never cut inside a character. A limit of 2
// on a one-byte letter followed by a two-byte letter returns three bytes. Null text gives an empty
// string.
std::string SkyLabFirstCharacters(const char* text, size_t count)
{
    std::string out;
    if (!text)
        return out;
    // Whole characters only: a lead byte and the continuation bytes (10xxxxxx) that follow it.
    size_t n = 0;
    const char* p = text;
    while (*p && n < count) {
        const char* next = p + 1;
        while (*next && (uint8_t(*next) & 0xC0) == 0x80)
            ++next;
        out.append(p, size_t(next - p));
        p = next;
        ++n;
    }
    return out;
}

// Builds the entries of the exclude and include list. Only top-level objects of the family with a
// usable name are taken; children, unnamed objects and names containing "Copy of" are left out.
std::vector<SSkyLabObjectItem> SkyLabHdriObjectItems(const std::vector<C3dBase*>& objects, const C3dHDRImage* image)
{
    std::vector<SSkyLabObjectItem> items;
    for (size_t i = 0; i < objects.size(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(objects[i]);
        if (!object || !object->IsFamily(FourCC("3dob")) || object->Parent())
            continue;
        const char* name = object->Name();
        if (!name || !*name || std::strstr(name, "Copy of"))
            continue;
        // The identity is 10 plus the position in the input, so it keeps gaps where objects were
        // skipped: the object at index 3 is 13 even if it is the first one listed.
        items.push_back({int32_t(10 + i), SkyLabFirstCharacters(name, 16), object,
                         image && HDRINameSetContains(*image, object)});
    }
    // The background comes last and has a null object, which is also how it is looked up in the
    // image's set. Its identity 9 lies below those of the objects.
    items.push_back({9, "Background", nullptr, image && HDRINameSetContains(*image, nullptr)});
    return items;
}

void CEditSkyFog::FillObjectCombo()
{
    std::vector<C3dBase*> objects;
    if (document) {
        C3dObjectSpoolTable& table = document->ObjectTable();
        for (uint32_t i = 0; i < table.Used(); ++i)
            objects.push_back(*table.Item_(i));
    }
    // The list is rebuilt even when there is no menu, because StoreHdriObjectSet works from it and
    // not from the menu.
    hdriObjects = SkyLabHdriObjectItems(objects, hdri);
    CMenu* menu = objectCombo.Menu();
    if (!menu)
        return;
    menu->RemoveAll();
    menu->SetFlag(CMenu::kIndependentChecks);
    for (size_t i = 0; i < hdriObjects.size(); ++i) {
        // A menu item keeps 31 bytes: the label is cut there at a character's start.
        std::string label = hdriObjects[i].label;
        // Each pass removes one byte, then any continuation bytes now at the end and the lead byte
        // before them. Sixteen two-byte characters make 32 bytes; one pass takes both bytes of the
        // last one and leaves 30.
        while (label.size() > CMenuItem::kNameSize - 1) {
            label.pop_back();
            while (!label.empty() && (uint8_t(label.back()) & 0xC0u) == 0x80u)
                label.pop_back();
            if (!label.empty() && (uint8_t(label.back()) & 0x80u))
                label.pop_back();
        }
        if (!menu->AppendItem(CMenuItem(label.c_str(), hdriObjects[i].identity, CMenuItem::kCheckable)))
            return;
        // Menu positions count from 1 and hdriObjects from 0, hence the added 1 here and in
        // ObjectComboChosen.
        menu->CheckItem(uint32_t(i) + 1, hdriObjects[i].checked, nullptr, true);
    }
}

// Flips the tick of the entry at a zero-based index, in the list first and then in the menu. An
// index outside the list is ignored without an error.
int32_t CEditSkyFog::ObjectComboChosen(int32_t index)
{
    if (index < 0 || size_t(index) >= hdriObjects.size())
        return kNoErr;
    SSkyLabObjectItem& item = hdriObjects[size_t(index)];
    item.checked = !item.checked;
    if (CMenu* menu = objectCombo.Menu())
        menu->CheckItem(uint32_t(index) + 1, item.checked, nullptr, true);
    StoreHdriObjectSet();
    RefreshHdriTab(true, true);
    ApplyWorkingSettings(true, true);
    return kNoErr;
}

void CEditSkyFog::ApplyHdriSettings()
{
    const bool inUse = edited.hdriFlags[1] != 0;
    // The flag is set only for an HDRI in use that has pixels or takes them from the sky, and is
    // not cleared here otherwise.
    if (inUse && ((hdri && hdri->HasPixels()) || edited.hdriUseSky))
        edited.sunLightFlagClear = 1;
    RefreshHdriTab(true, true);
    // An image that does not come from the sky replaces the atmosphere, so its parts are switched
    // off and their pages redrawn. With hdriUseSky set they stay on, since the rendered sky is
    // meant to contain them.
    if (inUse && !edited.hdriUseSky) {
        edited.fogOn = edited.hazeOn = edited.rainbows = 0;
        edited.upperLayerOn = edited.lowerLayerOn = 0;
        SkyLabRefreshClouds(*this, true);
        SkyLabRefreshFog(*this, true);
        SkyLabRefreshHaze(*this, true);
        SkyLabRefreshRainbows(*this, true);
    }
    if (labSky && previewSun)
        ApplySkySettings(*labSky, edited, previous, *previewSun, SSkyApplyContext());
}

// Returns false and leaves `size` alone when there is no dialog, its setup fails or the user
// cancels.
bool CEditSkyFog::AskSkyResolution(int32_t& size)
{
    CRenderSkyRes* dialog = CRenderSkyRes::Current();
    if (!dialog || dialog->Setup() != kNoErr)
        return false;
    // Cancelled is assumed before the dialog runs, so closing it in any way that does not clear
    // the mark counts as a cancel.
    dialog->cancelled = 1;
    dialog->runNested = true;
    dialog->RunModal();
    dialog->runNested = false;
    if (dialog->cancelled)
        return false;
    size = dialog->Resolution();
    return true;
}

int32_t CEditSkyFog::ImportHdriImage(C3dHDRImage&)
{
    return kStatusCancelled;
}

int32_t CEditSkyFog::ExportHdriImage(const C3dHDRImage&, bool)
{
    return kStatusCancelled;
}

// Renders the lab sky into the lab's image at a size the user picks. The question comes first, so
// a cancel there leaves the settings and the image unchanged.
int32_t CEditSkyFog::RenderSkyIntoHdri()
{
    int32_t size = 0;
    if (!AskSkyResolution(size))
        return kStatusCancelled;
    int32_t result = kNoErr;
    if (edited.hdriFlags[1] && hdri && labSky) {
        SkyLabBackupHDRI(*this);
        // Set before ApplyHdriSettings, which would otherwise switch off the clouds, fog and haze
        // that are about to be rendered.
        edited.hdriUseSky = 1;
        edited.hdriFlags[0] = 0;
        edited.combinationMode = 0x1000;
        edited.labFlags = 0x1e0;
        ApplyHdriSettings();
        C3dRaytraceParm* parameters = document ? document->GetRaytraceParm() : nullptr;
        if (parameters) {
            const CProgressWindowScope progress("Rendering sky", "Rendering sky");
            if (CSkyChangeHost* host = palette ? palette->host : nullptr)
                host->EvaluateScene();
            result = labSky->RenderToHdrImage(size, hdri, *parameters, skyDome != 0);
        }
        EditSkyFogHdriFlag(hdri, C3dHDRImage::kRenderImage, edited.hdriFlags[1] != 0);
        EditSkyFogHdriFlag(hdri, C3dHDRImage::kBackgroundImage, edited.hdriFlags[0] != 0);
        // The tone-mapped picture belongs to the pixels from before the rendering and is dropped.
        hdri->ReleasePicture();
        RefreshHdriTab(true, true);
    }
    if (hdri && labSky) {
        hdri->SetName(labSky->Name());
        if (auto* name = dynamic_cast<CTxElement*>(Find("HDRI name text")))
            CUIHostCanvas::SetTxLocalString(name, hdri->Name() ? hdri->Name() : "", true, -1);
    }
    RefreshHdriPreview();
    ApplyWorkingSettings(true, false);
    return result;
}

int32_t CEditSkyFog::OpenHdriImage()
{
    if (!hdri)
        return kErrOutOfMemory;
    SaveUndoState();
    // AcceptOpenedHdri restores a refused image from hdriBackup, so the backup has to be made
    // before the import can touch the image.
    SkyLabBackupHDRI(*this);
    const int32_t result = ImportHdriImage(*hdri);
    if (result == kStatusCancelled)
        return result;
    return AcceptOpenedHdri(result);
}

void CEditSkyFog::StoreHdriObjectSet()
{
    if (!hdri || !edited.hdriFlags[1])
        return;
    // Unticked entries are passed on as well, so that a cleared tick also reaches the image's set.
    // The background goes in with its null object.
    for (const SSkyLabObjectItem& item : hdriObjects)
        HDRINameSetChange(*hdri, item.object, item.checked);
}

void CEditSkyFog::ConvolveHdri(float exponent)
{
    if (!hdri || !hdri->HasPixels())
        return;
    // The progress window stays open until the method returns, and so covers the second tone
    // mapping too.
    const CProgressWindowScope progress("Convolving the image", "Convolving the image");
    // A cancelled convolution leaves the image, and so its tone-mapped picture, as they were.
    if (hdri->ConvolvePhong(exponent) == 0 && hdri->picture)
        hdri->ToneMap(&ReportProgress);
}
