/*
 * Replaces a document's sky and sun light with the preset stored under the default name, refills
 * the palette's memory dots, and picks the colour for a press on the sky mode picker.
 * RestoreDefaultSky drives the replacement for the palette: it hands over the pending undo action,
 * asks the preset window for the default sky, then runs SkyChanged twice with the HDRI flags
 * cleared in between. The current and previous settings are shared objects reached through
 * accessor functions, so the order of saving, changing and notifying matters.
 */
#include "quarn/sky/SkyFlags.h"
#include "quarn/skyui/SkyFogPresetsDefault.h"

#include <cmath>
#include <memory>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPresets.h"
#include "quarn/skyui/SkyFogPresetsFile.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySettings.h"
#include "quarn/sky/SkySnapshot.h"

SkyColorPickerProc gSkyColorPickerProc = nullptr;

int32_t ApplyDefaultSkyFromLibrary(const std::string& path, CSpoolSys* scratch, C3dSky& sky, C3dSunLight& sun,
                                   C3dDocument* document, bool keyAtTimeZero, CSkyChangeHost* host)
{
    // With the read-only retry off, a library that cannot be opened for writing counts as not
    // opened.
    CSkyPresetFile library(scratch);
    if (path.empty() || library.Open(path, false) != kNoErr)
        return kNoErr;
    int32_t index = -1;
    std::vector<int32_t> ids;
    // The search can answer kNoErr with index still negative, so both are tested. The index is a
    // position in the list Ids gives, not an id, and has to be translated below.
    if (library.FindPresetByName(kDefaultSkyPresetName, index) != kNoErr || index < 0 ||
        library.Ids(ids) != kNoErr || size_t(index) >= ids.size())
        return kNoErr;

    // Reading into a temporary sky keeps the caller's sky unchanged when the load fails.
    std::unique_ptr<C3dSky> preset(new (std::nothrow) C3dSky);
    if (!preset || !preset->IsValid())
        return kNoErr;
    preset->SetDefaults();
    if (library.LoadPreset(ids[size_t(index)], *preset, sun) != kNoErr)
        return kNoErr;
    sun.SetName("sunlight");
    // The two bits are taken before the copy overwrites them. With 0x401 here and 0x802 after the
    // copy, kept is 0x400 and SkyFlags ends as 0x402.
    const uint32_t kept = sky.SkyFlags & 0xC00u;
    C3dSky::CopySettings(&sky, preset.get());
    sky.SkyFlags = (sky.SkyFlags & ~0xC00u) | kept;
    preset.reset();
    sky.SkyFlags2 = (sky.SkyFlags2 | kSky2BlendDome) & ~uint32_t(kSky2Add | kSky2LayerOptions);

    if (document && document->AnimationMode()) {
        // The duration is extended before the time is read and the keys are set. Both objects
        // report through the same byte, so the host hears of a key at most once.
        document->Clock().ExtendDurationToCurrent();
        const double t = keyAtTimeZero ? 0.0 : document->Clock().AnimationTime();
        uint8_t added = 0;
        sky.SetKeyAtTime(&t, &added, -1);
        sun.SetKeyAtTime(&t, &added, -1);
        if (added && host)
            host->NotifyKeyAdded();
    }
    if (host)
        host->NotifyObjectInfoChanged(0xffff);
    return kNoErr;
}

int32_t ApplyDefaultSkyToDocument(C3dSky* sky, C3dSunLight* sun)
{
    // A missing window, sky or sun light also gives kNoErr, so the result does not tell whether a
    // preset was applied.
    CSkyFogPresets* window = CSkyFogPresets::Current();
    if (!window || !sky || !sun)
        return kNoErr;
    window->Setup();
    return window->ApplyDefaultSky(*sky, *sun, false);
}

int32_t RestoreDefaultSky(CSkyFogPalette* palette)
{
    if (!palette || !palette->host)
        return kNoErr;
    C3dDocument* document = palette->host->Document();
    C3dSky* sky = document ? dynamic_cast<C3dSky*>(document->Sky()) : nullptr;
    C3dSunLight* sun = document ? dynamic_cast<C3dSunLight*>(document->SunLight()) : nullptr;
    if (!sky || !sun)
        return kNoErr;
    // The palette lets go of the action before it is posted, so it holds no pointer to an action
    // the undo manager has taken. When posting fails, ownership stays here and the action is
    // deleted.
    if (CSkyAction* pending = palette->pendingAction) {
        palette->pendingAction = nullptr;
        if (document->UndoManager().PostAction(pending) != kNoErr)
            delete pending;
    }
    ApplyDefaultSkyToDocument(sky, sun);
    if (sky->HdrImage)
        sky->HdrImage->ResetValues();
    palette->host->NotifyKeyAdded();

    // A copy, not a reference: it is written back before the second SkyChanged, which therefore
    // starts from the same previous settings as the first, whatever the first left there.
    const SSkySettings saved = PreviousSkySettings();
    SkyChanged(palette, true, true, true, false, true);
    SSkySettings& current = CurrentSkySettings();
    current.hdriFlags[0] = 0;  // background image
    current.hdriFlags[1] = 0;  // in use
    current.hdriUseSky = 0;
    PreviousSkySettings() = saved;
    SkyChanged(palette, false, true, false, false, true);
    palette->host->NotifyObjectInfoChanged(1);
    return kNoErr;
}

// Scales the image's values to the ranges of the settings: an intensity of 0.4 becomes 2, a
// quality of 0.5 becomes 50. Fields not assigned here keep what the caller put in them.
void DeriveHdriSettings(SSkySettings& s, const C3dHDRImage& image)
{
    s.hdriIntensity = float(image.intensity * 5.0);
    s.hdriQuality = float(image.quality * 100.0);
    s.hdriEffect = float(image.effect * 10.0);
    s.hdriFlags[0] = image.TestFlags(C3dHDRImage::kBackgroundImage) ? 1 : 0;
    s.hdriFlags[1] = image.TestFlags(C3dHDRImage::kRenderImage) ? 1 : 0;
    s.hdriFalloffMode = image.falloffMode;
    s.hdriCastShadows = image.castShadows;
    s.hdriRadius = float(image.RadiusSliderValue());
    // Two angles in radians become a direction of length 1: (0, 0) gives (0, 0, 1), and a quarter
    // turn of the first gives (1, 0, 0).
    const double a = image.orientation[0], b = image.orientation[1];
    s.hdriDirection[0] = std::sin(a) * std::cos(b);
    s.hdriDirection[1] = std::sin(b);
    s.hdriDirection[2] = std::cos(a) * std::cos(b);
    s.hdriSaturation = image.saturation * 100.0f;
    s.hdriBackgroundDof = image.backgroundDof * 100.0f;
    s.hdriShadowIntensity = image.shadowIntensity * 100.0f;
    s.hdriShadowSoftness = image.shadowSoftness * 100.0f;
    s.hdriTransparency = image.transparency * 100.0f;
}

void LoadMemoryDotsFromStore(CViewDotTable& dots)
{
    // The loop below indexes kDots items unchecked, so a failed append ends the function before a
    // dot is written.
    while (dots.Items.size() < SSkySnapshot::kDots)
        if (!dots.AppendFive())
            return;
    const SSkySnapshot& store = CurrentSkySnapshot();
    const SSkyMemoryImages& images = SkyMemoryImages();
    for (uint32_t i = 0; i < SSkySnapshot::kDots; ++i) {
        CViewDotItem& dot = dots.Items[i];
        // The stored settings go in first, because the values derived from the image overwrite
        // part of them. When the image cannot be set, the stored ones remain.
        dot.Settings = store.settings[i];
        dot.HasValue = store.dotUsed[i] ? 1 : 0;
        dot.Value1 = store.dotValues[i];
        const C3dHDRImage* image = (images.mask >> i) & 1 ? images.At(int32_t(i)) : nullptr;
        if (image && dot.SetHDRImage(image) == kNoErr)
            DeriveHdriSettings(dot.Settings, *dot.HdrImage);
    }
}

void CSkyFogPalette::LoadMemoryDots()
{
    LoadMemoryDotsFromStore(dots);
    ShowMemoryDots();
    UpdateControls();
}

CImVector SkyModePickerColour(const SSkySettings& settings, int32_t top, int32_t left, int32_t bottom, int32_t right,
                              int32_t x, int32_t y, CImVector datum)
{
    if (settings.skyMode == int32_t(FourCC("aoff")))
        return settings.backgroundColor;
    if (settings.skyMode != int32_t(FourCC("cust")) || y <= top || y >= bottom)
        return datum;
    // The borders lie a third and two thirds of the way across the area.
    const int32_t width = right - left;
    // Integer division: an area from 10 to 110 has its borders at 43 and 76. Presses at x 42, 44
    // and 77 give the three colours in turn, while 43 and 76 themselves leave the datum unchanged.
    const int32_t r1 = left + width / 3, r2 = left + 2 * width / 3;
    if (left < x && x < r1)
        return settings.sunSecondColor;
    if (r1 < x && x < r2)
        return settings.baseColor;
    if (r2 < x && x < right)
        return settings.horizonColor;
    return datum;
}

int32_t SkyModePickerProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (element) {
        const CiRect area = element->LocalLocation();
        const CImVector datum(uint32_t(element->UserData(CExObject::kUserData0)));
        const CImVector colour = SkyModePickerColour(CurrentSkySettings(), area.top, area.left, area.bottom,
                                                     area.right, point.x, point.y, datum);
        // Stored before the standard procedure runs, which thus receives the element with its new
        // colour.
        element->SetUserData(CExObject::kUserData0, intptr_t(colour.Get()));
    }
    return gSkyColorPickerProc ? gSkyColorPickerProc(element, hit, point, event) : 0;
}
