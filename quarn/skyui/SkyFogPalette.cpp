/*
 * Runs the sky and fog palette window: binds its elements, turns their messages into edits of the
 * program-wide current settings, and draws the controls from those settings. The usual path is
 * that DispatchUIMessage or a tracking loop edits the settings and redraws its control, and
 * ApplyChange then hands the result to SkyChanged, which writes the sky. Drags change only
 * settings and pictures until the button is released, which keeps a drag to one undo step. The
 * code also keeps the five memory dots in step with a second window's dots and supplies the moon
 * picture from a resource file.
 */
#include "quarn/skyui/SkyFogPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/TextureFilter.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/controls/DialogUtilities.h"

namespace {

// The palette created last, or null. The dot mirroring reaches the palette through it.
CSkyFogPaletteWindow* gSkyFogPaletteWindow = nullptr;
// May stay null; the default-sky commands test it before calling.
SkyFogRestoreDefaultProc gSkyFogRestoreDefault = nullptr;

constexpr const char* kSkyFogGroup = "sky&fog palette";
constexpr const char* kSkyFogPadNames[5] = {"shadow intensity", "fog height & intensity", "haze intensity",
                                            "cloud height", "cloud cover"};

int32_t SkyPaletteHeartbeat(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // This procedure takes the window's place in the application's heartbeat chain: the window's
    // own heartbeat (its elements' pointer procedures) goes on beside the palette's.
    CHoCanvas::Heartbeat(identity, parms, data);
    // The identity is taken to be a palette window, so only a CSkyFogPaletteWindow may be
    // subscribed with this procedure.
    auto* palette = reinterpret_cast<CSkyFogPaletteWindow*>(identity);
    if (palette->PreHeartbeatCheck(parms))
        return kNoErr;
    return palette->Heartbeat();
}

// A direct child of the root, or null.
CElement* SkyFogChild(CHoElement* root, const char* name)
{
    // A null root, a root without children and an unknown name all end in null, so callers need
    // just one test.
    CElSystem* children = root ? root->Descendency() : nullptr;
    CElement* found = nullptr;
    if (!children || children->FindByName(name, found) != kNoErr)
        return nullptr;
    return found;
}

} // namespace

void SetSkyFogRestoreDefaultProc(SkyFogRestoreDefaultProc proc)
{
    gSkyFogRestoreDefault = proc;
}

// ---- Life ------------------------------------------------------------------------------------

CSkyFogPaletteWindow::CSkyFogPaletteWindow(CUICmFunction* function, CResourceEnv* env, CSkyChangeHost* host,
                                           CAppl* appl)
    : CUIHostCanvas(function, env, WS_POPUP), CSkyFogPalette(host), appl_(appl)
{
    // MemoryDotClicked refuses to work with fewer than five items, so the table is filled here
    // before any message can arrive.
    dots.AppendFive();
    hdriDots.AppendFive();
    if (host)
        dataFolder = host->DataFolder();
    // The palette starts with the layers' extras and the sky's effects off and the sun full.
    SSkySettings& s = CurrentSkySettings();
    // These are the program-wide settings, so creating a palette changes them at once. The sky
    // itself is not written here; that waits for a SkyChanged call.
    s.upperLayerShadows = s.lowerLayerShadows = 0;
    s.upperLayerFollowsCamera = s.lowerLayerFollowsCamera = 0;
    s.upperLayerFixed = s.lowerLayerFixed = 0;
    s.illusionOn = s.ringsOn = s.moonPictureOn = s.moonPhaseOn = s.sunLinkedToView = s.starsOn = 0;
    s.rainbows = s.secondaryRainbow = s.volumetricOn = s.aerialScattering = s.blendHaze = s.blendFog = 0;
    // 100 is full strength: ApplySkySettings divides by 100 and gives the light an intensity of
    // 1.0.
    s.sunDiffuse = s.sunSpecular = 100.0f;
    s.hdriFlags[0] = 1;
    gSkyFogPaletteWindow = this;
}

CSkyFogPaletteWindow::~CSkyFogPaletteWindow()
{
    // Comes first, so that no heartbeat reaches the palette while the rest of it is taken down.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed);
    // A newer palette may have registered itself in the meantime, and its pointer must not be
    // cleared.
    if (gSkyFogPaletteWindow == this)
        gSkyFogPaletteWindow = nullptr;
    SkyFogReleaseHover();
    // The current dot may be an element of this window, so the shared pointer is cleared before
    // the elements go.
    SkyFogCurrentDot() = nullptr;
    // The palette owns this image. The picture made from it has its own pixels and is given up by
    // the base class destructor.
    delete moonImage;
    moonImage = nullptr;
}

CSkyFogPaletteWindow* CSkyFogPaletteWindow::Current()
{
    return gSkyFogPaletteWindow;
}

// ---- Set-up ----------------------------------------------------------------------------------

CImElement* CSkyFogPaletteWindow::BindImage_(const char* name, TButtonProc button, THeartbeatProc hover)
{
    // Null means that the name is missing or that the element found is not an image. The caller
    // keeps or tests the pointer, so a palette resource without that element still sets up.
    CElement* found = nullptr;
    if (FindGetElementProcs(name, found, button, hover, nullptr) != kNoErr)
        return nullptr;
    return dynamic_cast<CImElement*>(found);
}

int32_t CSkyFogPaletteWindow::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // The elements exist only after this call, so the bindings below have to follow it.
    if (const int32_t error = SetupFromRes(*env, "sky&fog palette"))
        return error;
    // The whole palette's cover, washed grey while it is shown.
    if (const int32_t error = AddCoverElement(HoElement(), &GreyCoveredImage))
        return error;
    for (const char* name : {"create text", "edit text"})
        if (CImElement* label = BindImage_(name, &SkyFogTabProc, &LabelHoverProc))
            label->SetImOpacity(0.0f, false);
    for (const char* name : {"create plopup", "edit plopup", "sky&fog plopup"})
        BindImage_(name, &SkyFogPopupProc, &PopupHoverProc);
    FindSetElementProcs("sky&fog text", nullptr, nullptr, nullptr);
    if (CImElement* talk = BindImage_("talk text", &SkyFogTabProc, &LabelHoverProc)) {
        talk->SetImOpacity(0.0f, false);
        talk->Hide(false);
    }
    skyModeElement = BindImage_("sky mode", &SkyModeChooserProc, &HoverProc);
    // Pads: shadow, fog, haze, cloud height, cloud cover, each with a cover when its effect is off.
    for (int i = 0; i < 5; ++i) {
        // The fog pad sets two values, density and thickness, and so has its own tracking
        // procedure and its own picture routine.
        const bool fog = i == 1;
        pads[i] = BindImage_(kSkyFogPadNames[i], fog ? &SkyFogPad2Proc : &SkyFogPadProc, &HoverProc);
        if (pads[i])
            pads[i]->SetUserData(CExObject::kUserData1, fog ? 124 : 112);
    }
    // Picker 0 is the sky mode swatch. Pickers 1 to 6 are ambient, fog, haze, dome, cumulus and
    // sun, an order that DispatchUIMessage and UpdateControls repeat in their colour lists.
    for (int i = 0; i < 7; ++i)
        pickers[i] = BindImage_(kPickerNames[i], &ColorSwatchDragProc, &HoverProc);
    cloudPadElement = BindImage_("cloud freq & amp", &CloudPadButtonProc, &HoverProc);
    if (cloudPadElement)
        cloudPadElement->SetUserData(CExObject::kUserData1, 124);
    sunGlobeElement = BindImage_("sun light control", &CloudPadButtonProc, &GlobeHoverProc);
    for (const char* name : {"sky lab button", "randomize button"})
        BindImage_(name, &CUIHostCanvas::DefIxImButton, &PulseHoverProc);
    sunMoonElement = BindImage_("sun / moon", &SunMoonToggleProc, &HoverProc);
    BindImage_("sky mode menu", &SkyFogMenuProc, &HoverProc);
    BindImage_("sky&fog menu", &SkyFogMenuProc, &PulseHoverProc);
    // Dots 1 to 5 are the memory dots; dot 0 is the button that restores the default sky. Each
    // element carries its number as user data.
    for (int n = 5; n >= 0; --n) {
        char name[32];
        std::snprintf(name, sizeof name, "sky %d dot", n);
        if (CImElement* dot = BindImage_(name, &SkyFogDotProc, &HoverProc))
            dot->SetUserData(CExObject::kUserData0, n);
    }
    // Without the heartbeat the palette could not follow the pointer, so a failure here ends the
    // set-up with an error.
    if (!SubscribeEditDialogHeartbeat(this, &SkyPaletteHeartbeat, heartbeatSubscribed))
        return kErrFailedCreation;
    // The globe takes its size from the element, so this precedes the first drawing.
    if (sunGlobeElement)
        globe.Setup(sunGlobeElement->Location().Width(), sunGlobeElement->Location().Height());
    BuildSunColorTables();
    // The first moon picture is the default one; without the file the sky has none.
    LoadMoonPicture(0);
    RenderHElemArea();
    return kNoErr;
}

int32_t CreateSkyFogPalette(CSkyFogPaletteWindow*& out, CUICmFunction* function, CResourceEnv* env,
                            CSkyChangeHost* host, CAppl* appl)
{
    // The caller sees null until creation has fully succeeded, and a half-built palette is deleted
    // here on each failing path.
    out = nullptr;
    auto* palette = new (std::nothrow) CSkyFogPaletteWindow(function, env, host, appl);
    if (!palette)
        return kErrOutOfMemory;
    if (!palette->IsValid()) {
        delete palette;
        return kErrFailedCreation;
    }
    if (const int32_t error = palette->Setup()) {
        delete palette;
        return error;
    }
    out = palette;
    return kNoErr;
}

namespace {

// The sky dots 1-5 of one window into those of the other.
void SkyFogMirrorDots(CUIHostCanvas* from, CUIHostCanvas* to, bool markCurrent)
{
    // Either window may be closed; there is then nothing to mirror.
    if (!from || !to)
        return;
    for (int n = 1; n <= 5; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "sky %d dot", n);
        auto* source = dynamic_cast<CImElement*>(SkyFogChild(from->HoElement(), name));
        auto* target = dynamic_cast<CImElement*>(SkyFogChild(to->HoElement(), name));
        // A dot that is absent or has no indexed picture on one side is skipped, and the other
        // dots are still copied.
        if (!source || !target || !source->IxImage() || !target->IxImage())
            continue;
        // A negative index counts as state 0, because SetIndex takes an unsigned value: -1 becomes
        // 0.
        const int32_t state = std::max(source->IxImage()->Index(), 0);
        target->IxImage()->SetIndex(uint32_t(state));
        CUIHostCanvas::SetImage(target, uint32_t(state), to->Visible());
        // State 2 is the current dot. The shared pointer moves to the target window only when the
        // lab takes over the dots, not when it sends them back.
        if (markCurrent && state == 2)
            SkyFogCurrentDot() = target;
    }
}

} // namespace

void SkyLabSendDotsToPalette(CUIHostCanvas* lab)
{
    SkyFogMirrorDots(lab, CSkyFogPaletteWindow::Current(), false);
}

void SkyLabTakeDotsFromPalette(CUIHostCanvas* lab)
{
    SkyFogMirrorDots(CSkyFogPaletteWindow::Current(), lab, true);
}

int32_t SendUIMessageOfKind(CUICmFunction* function, int32_t kind)
{
    // No function to send through counts as success, so callers need not test for it.
    if (!function)
        return kNoErr;
    CUIMessage message(CUIMessage::EUIMsgType(kind), "", "", "", CUIMessage::kMsgGlobal);
    return function->SendUIMessage(&message);
}

// ---- Messages --------------------------------------------------------------------------------

void CSkyFogPaletteWindow::SendThroughHost_(const char* name, int32_t par2, bool global)
{
    // Goes to the palette's root as a notification in the palette's own group. Par2 carries the
    // one number a receiver may need, such as the -1 sent with "update clouds".
    CUIMessage message(CUIMessage::kUIMsgNotify, name, "", kSkyFogGroup,
                       global ? CUIMessage::kMsgGlobal : CUIMessage::kMsgLocal);
    message.SetPar2(par2);
    if (CHoElement* root = HoElement())
        root->Notification(message, root);
}

void CSkyFogPaletteWindow::ApplyChange()
{
    // Expects the current settings to be edited already. It commits the pending undo action,
    // unmarks the memory dot and asks for a render, but does not refresh the controls, since
    // refreshControls counts only with capture.
    SkyChanged(this, false, true, true, true, true);
}

int32_t CSkyFogPaletteWindow::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const int32_t kind = message->MsgType();
    SSkySettings& s = CurrentSkySettings();
    // Tested before the group, so this notification brings the palette to the front whichever
    // group it comes from.
    if (kind == CUIMessage::kUIMsgNotify && message->NameEqual("sky&fog text")) {
        BringToFrontNoErase();
        Show(true);
        ForceUpdate();
        return kStatusHandled;
    }
    // Beyond this point the message belongs to the palette's group; others go to the base class
    // untouched.
    if (!message->GroupEqual(kSkyFogGroup))
        return CUIHostCanvas::DispatchUIMessage(message);
    if (kind == CUIMessage::kUIMsgNotify) {
        for (int n = 1; n <= 5; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "sky %d dot", n);
            if (message->NameEqual(name)) {
                // A non-zero third parameter asks for the dot to be cleared instead of recalled or
                // filled.
                MemoryDotClicked(n, message->Par3() != 0);
                return kStatusHandled;
            }
        }
        // The palette's buttons, each bound once: true when the button is answered here, false
        // when the elements answer it too.
        using TButton = bool (*)(CSkyFogPaletteWindow& palette, SSkySettings& s, CUIMessage& message);
        // The table is built once and shared by all palettes, so the entries capture nothing and
        // get their palette and settings as arguments.
        static const TUINameTable<TButton> kButtons{
            {"sky 0 dot",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage&) {
                 // The button counts as handled even when no procedure is installed.
                 if (gSkyFogRestoreDefault)
                     (void)gSkyFogRestoreDefault(&p);
                 return true;
             }},
            {"update clouds",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage& m) {
                 p.UpdateClouds(m.Par2());
                 return true;
             }},
            {"sky mode menu",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage& m) {
                 p.SkyModeMenu(m.XY0());
                 return true;
             }},
            {"sky&fog menu",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage& m) {
                 p.SkyFogMenu(m.XY0());
                 return true;
             }},
            {"sky lab button",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage&) {
                 p.SendThroughHost_("edit sky&fog", 0, true);
                 return true;
             }},
            {"randomize button",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage&) {
                 // The random values go into the current settings first; ApplyChange then compares
                 // them with the previous ones and writes the sky.
                 RandomizeSkySettings(&p);
                 p.ApplyChange();
                 return false;
             }},
            {"sun light control",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage&) {
                 p.DrawSunControl(true);
                 return false;
             }},
            {"sun / moon",
             [](CSkyFogPaletteWindow& p, SSkySettings& s, CUIMessage&) {
                 // Negating the whole vector puts the light at the opposite point of the sphere:
                 // (0.2, 0.6, -0.3) becomes (-0.2, -0.6, 0.3). The length stays the same and the
                 // sign of the middle component, the height, agrees with the flipped flag.
                 s.sunAboveHorizon = s.sunAboveHorizon ? 0 : 1;
                 for (double& c : s.sunDirection)
                     c = -c;
                 p.DrawSunControl(true);
                 p.ApplyChange();
                 return false;
             }},
        };
        // An entry that returns false lets the message run on to the base class, so that the
        // button elements see it as well.
        if (const TButton* button = kButtons.Find(message->IDName()))
            if ((*button)(*this, s, *message))
                return kStatusHandled;
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    if (kind == CUIMessage::kUIMsgTrackEnd) {
        // Entry 0 is null because the sky mode picker stands for several colours and is handled by
        // TrackSkyModePicker_; the loop starts at 1 for that reason.
        CImVector* colours[7] = {nullptr,       &s.ambientColor, &s.fogColor, &s.hazeColor,
                                 &s.domeColor, &s.cumulusColor, &s.sunColor};
        for (int i = 1; i < 7; ++i)
            if (message->NameEqual(kPickerNames[i])) {
                *colours[i] = CImVector(uint32_t(message->Par2()));
                FillSwatch(*colours[i], true, pickers[i]);
                // Picker 6 is the sun colour. The ramps are rebuilt before the globe is drawn, or
                // it would still show the old colour.
                if (i == 6) {
                    BuildSunColorTables();
                    DrawSunControl(true);
                }
                ApplyChange();
                return CUIHostCanvas::DispatchUIMessage(message);
            }
    }
    // A track end that matched no colour picker above arrives here too.
    if (kind == CUIMessage::kUIMsgTrack || kind == CUIMessage::kUIMsgTrackEnd) {
        // The pickers and pads that track the pointer, each bound once; every one is answered.
        using TTrack = void (*)(CSkyFogPaletteWindow& palette, SSkySettings& s, CUIMessage& message);
        static const TUINameTable<TTrack> kTracks{
            {"sky mode picker",
             [](CSkyFogPaletteWindow& p, SSkySettings& s, CUIMessage& m) { p.TrackSkyModePicker_(s, m); }},
            {"sun light control",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage& m) { p.TrackSunControl(m.XY1()); }},
            {"cloud freq & amp",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage& m) {
                 // Zero starts a drag, and TrackCloudPad applies its own result. With another
                 // value there is only the change to apply.
                 if (m.Par2() == 0)
                     p.TrackCloudPad(m.XY1());
                 else
                     p.ApplyChange();
             }},
            {"sky mode",
             [](CSkyFogPaletteWindow& p, SSkySettings&, CUIMessage&) {
                 DrawSkyModeSwatch(p.pickers[0], true);
                 p.ApplyChange();
             }},
        };
        for (const char* pad : kSkyFogPadNames)
            if (message->NameEqual(pad)) {
                // No value is read from the message here; what stands in the current settings is
                // applied.
                ApplyChange();
                return kStatusHandled;
            }
        if (const TTrack* track = kTracks.Find(message->IDName())) {
            (*track)(*this, s, *message);
            return kStatusHandled;
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

void CSkyFogPaletteWindow::TrackSkyModePicker_(SSkySettings& s, CUIMessage& message)
{
    // The chosen colour comes packed in Par2, and the sky mode decides which setting it belongs
    // to. In modes other than "aoff" and "cust" no colour is stored.
    const CImVector colour(uint32_t(message.Par2()));
    if (s.skyMode == SkyFogCode("aoff")) {
        s.backgroundColor = colour;
    } else if (s.skyMode == SkyFogCode("cust") && pickers[0]) {
        const CiRect area = pickers[0]->Location();
        // The custom swatch has three parts, and the pointer position picks one: 0 is the second
        // sun colour, 1 the base colour, 2 the horizon colour. A negative result lies outside and
        // changes nothing.
        const int32_t third = SkyModePickerThird(area.left, area.top, area.right, area.bottom, message.XY1());
        CImVector* custom[3] = {&s.sunSecondColor, &s.baseColor, &s.horizonColor};
        if (third >= 0)
            *custom[third] = colour;
    }
    DrawSkyModeSwatch(pickers[0], true);
    // While the pointer is still tracking, only the swatch is redrawn; the sky is written once at
    // the end, which gives one undo step.
    if (message.MsgType() == CUIMessage::kUIMsgTrackEnd)
        ApplyChange();
}

void CSkyFogPaletteWindow::ResetToDefaults()
{
    // Reads the document's sky back into the current settings and shows it; the sky itself gets no
    // new settings. The hover state and help text go first because they may refer to the state
    // being left.
    SkyFogReleaseHover();
    if (helpOwner) {
        // Cleared before the empty help is sent, so the palette no longer names an owner while the
        // text disappears.
        helpOwner = nullptr;
        SendHelp(nullptr, nullptr, nullptr);
    }
    UnmarkMemoryDot();
    // With refreshControls off, SkyChanged neither updates the controls nor asks for a render, so
    // UpdateControls is called separately.
    SkyChanged(this, true, false, false, false, false);
    UpdateControls();
}

void CSkyFogPaletteWindow::UpdateClouds(int32_t p)
{
    SSkySettings& s = CurrentSkySettings();
    // The remembered layers let clouds come back as they were last seen. This changes the settings
    // and the covers; applying them to the sky is left to the caller.
    SkyFogUpdateClouds(s, p, RememberedCloudLayers());
    // The three cloud controls belong to both layers and are uncovered as soon as one of them is
    // on.
    const bool clouds = s.upperLayerOn || s.lowerLayerOn;
    SetControlCover(pads[3], clouds, true);
    SetControlCover(pads[4], clouds, true);
    SetControlCover(cloudPadElement, clouds, true);
}

// ---- The controls ----------------------------------------------------------------------------

void CSkyFogPaletteWindow::UpdateControls()
{
    CHoElement* root = HoElement();
    // The pictures are drawn even while the palette is hidden, but nothing is asked to repaint
    // until it shows.
    const bool visible = root && root->Visible() && Visible();
    const SSkySettings& s = CurrentSkySettings();
    SkyFogShowSkyMode(s.skyMode, skyModeElement);
    // The parts are drawn without repainting one by one; the root is invalidated once at the end
    // instead.
    DrawSkyModeSwatch(pickers[0], false);
    SetControlCover(pads[0], s.skyShadows != 0, false);
    SkyFogPadPicture(pads[0], s.shadow, false);
    SetControlCover(pads[1], s.fogOn != 0, false);
    SkyFogPad2Picture(pads[1], s.fogDensity, s.fogThickness, false);
    SetControlCover(pads[2], s.hazeOn != 0, false);
    SkyFogPadPicture(pads[2], s.hazeDensity, false);
    const bool clouds = s.upperLayerOn || s.lowerLayerOn;
    SetControlCover(pads[3], clouds, false);
    // With two layers and one pad, the upper layer's height and cover are what the pads show.
    SkyFogPadPicture(pads[3], s.upperCloudHeight, false);
    SetControlCover(pads[4], clouds, false);
    SkyFogPadPicture(pads[4], s.upperCover, false);
    SetControlCover(cloudPadElement, clouds, false);
    DrawCloudProfile(cloudPadElement, false);
    const CImVector colours[6] = {s.ambientColor, s.fogColor, s.hazeColor, s.domeColor, s.cumulusColor, s.sunColor};
    // The list starts at the ambient colour, so colour i belongs to picker i + 1.
    for (int i = 0; i < 6; ++i)
        FillSwatch(colours[i], false, pickers[i + 1]);
    BuildSunColorTables();
    DrawSunControl(visible);
    // The direction is what decides here: a height of exactly 0 counts as below the horizon. The
    // call also writes sunAboveHorizon, so refreshing the controls brings that setting into line.
    SetSunIndicator(s.sunDirection[1] > 0.0, false);
    if (visible)
        root->Invalidated(true);
}

void CSkyFogPaletteWindow::BuildSunColorTables()
{
    // Has to run after each change of the sun colour and before the globe is drawn.
    globe.BuildRamps(CurrentSkySettings().sunColor);
}

void CSkyFogPaletteWindow::UnmarkMemoryDot()
{
    // The base class forgets the dot's number; the shared element pointer is cleared as well, so
    // that no dot is left looking current.
    CSkyFogPalette::UnmarkMemoryDot();
    SkyFogClearCurrentDot();
}

void CSkyFogPaletteWindow::DrawSunControl(bool invalidate)
{
    CImage* image = sunGlobeElement ? sunGlobeElement->Image() : nullptr;
    if (!image)
        return;
    {
        // The navigator lives only inside this block, so it is gone before the element is told
        // that its image changed.
        CImNavigator pixels(image, nullptr, true, true);
        if (!pixels.IsValid() || pixels.TotalX() <= 0 || pixels.TotalY() <= 0)
            return;
        CImVector* first = pixels.AtAbs(0, 0);
        // The step between rows is measured from two pixel addresses because rows may be padded or
        // run upwards. An image with one row has no second address, and its width serves instead.
        const int32_t row = pixels.TotalY() > 1 ? int32_t(pixels.AtAbs(0, 1) - first) : pixels.TotalX();
        // The globe is drawn over a clear picture: outside the circle the palette shows through.
        for (int32_t y = 0; y < pixels.TotalY(); ++y)
            std::fill(first + size_t(y) * row, first + size_t(y) * row + pixels.TotalX(), CImVector(0u));
        globe.Draw(CurrentSkySettings().sunDirection, first, row, pixels.TotalX(), pixels.TotalY());
    }
    sunGlobeElement->ImChanged(false, false, invalidate);
}

void CSkyFogPaletteWindow::DrawCloudProfile(CImElement* pad, bool invalidate)
{
    // Draws a cross-section of the upper cloud layer, using the real cloud texture when the
    // document's sky has one.
    CImage* image = pad ? pad->Image() : nullptr;
    if (!image)
        return;
    const SSkySettings& s = CurrentSkySettings();
    C3dTexture* texture = nullptr;
    if (host)
        if (C3dDocument* document = host->Document())
            if (auto* sky = dynamic_cast<C3dSky*>(document->Sky()))
                texture = sky->CloudTextures[0];
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid() || pixels.TotalX() <= 0 || pixels.TotalY() <= 0)
        return;
    const int32_t w = pixels.TotalX(), h = pixels.TotalY();
    // Drawn at twice the size and shrunk, so that the profile's edge is smooth.
    const int32_t W = 2 * w, H = 2 * h;
    // Starts as plain blue sky; the clouds are painted over it column by column.
    std::vector<uint32_t> big(size_t(W) * H, CImVector::MakeRGB(0, 0, 160));
    // The width rounded down to an even number, at least 1. For w = 61, L is 60 and c runs from
    // -60 to 60, which fills columns 0 to 120 of 122. For w = 60 the loop stops at column 119
    // through the break.
    const int32_t L = std::max(1, w & ~1);
    if (texture) {
        texture->PrepareEvaluation(true);
        gTextureContextST.a = 1.0;
        gTextureContextST.b = 10.0;
        gTextureContextST.c = 0.0;
    }
    const double height = s.upperCloudHeight / 100.0 * 160000.0 + 30000.0;
    for (int32_t c = -L; c <= L; ++c) {
        const int32_t column = c + L;
        if (column >= W)
            break;
        // Without a texture the profile is a flat line at half height, since 0.5 cancels the
        // amplitude.
        double value = 0.5;
        if (texture) {
            // The frequency sets how wide a strip of the texture is sampled: at 100 the coordinate
            // runs from -1 to 1, at 200 from -2 to 2.
            texture->EvaluateST(s.upperFrequency / 200.0 * 2.0 * c / L, height, 107.0);
            value = texture->data.output.value;
        }
        // Swings around the middle and is clamped to the picture. A value of 0.75 with amplitude
        // 100 gives (0.5 * 1 + 1) * 0.5 = 0.75.
        const double top = std::clamp(((2.0 * value - 1.0) * (s.upperAmplitude / 500.0 * 5.0) + 1.0) * 0.5, 0.0, 1.0);
        // Rows count from the top, so the height is turned over: 0.75 with H = 40 gives row 10,
        // and rows 10 to 39 become cloud.
        const int32_t r = std::clamp(int32_t(H - top * H), 0, H);
        // The dark outline sits one row above the cloud. A cloud that reaches row 0 leaves no room
        // for it.
        if (r > 0)
            big[size_t(r - 1) * W + column] = CImVector::MakeRGB(87, 57, 37);
        for (int32_t y = r; y < H; ++y)
            big[size_t(y) * W + column] = CImVector::MakeRGB(203, 203, 203);
    }
    // Columns past the right edge repeat the last one.
    for (int32_t column = 2 * L + 1; column < W; ++column)
        for (int32_t y = 0; y < H; ++y)
            big[size_t(y) * W + column] = big[size_t(y) * W + 2 * L];
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Each final pixel averages a block of 2 by 2 large ones, channel by channel. Three
            // cloud pixels and one of sky give a red of (3 * 203 + 0) / 4 = 152.
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t k = 0; k < 4; ++k) {
                const uint32_t p = big[size_t(2 * y + k / 2) * W + 2 * x + k % 2];
                sum[0] += (p >> 16) & 0xFF;
                sum[1] += (p >> 8) & 0xFF;
                sum[2] += p & 0xFF;
            }
            *pixels.AtAbs(x, y) = CImVector(0xFF000000u | (sum[0] / 4) << 16 | (sum[1] / 4) << 8 | sum[2] / 4);
        }
    pad->ImChanged(false, false, invalidate);
}

void CSkyFogPaletteWindow::SetSunIndicator(bool above, bool refresh)
{
    // The setting is stored even when the palette has no such element. Picture 0 stands for above
    // the horizon and 1 for below.
    CurrentSkySettings().sunAboveHorizon = above ? 1 : 0;
    if (sunMoonElement && sunMoonElement->IxImage()) {
        sunMoonElement->IxImage()->SetIndex(above ? 0 : 1);
        SetImage(sunMoonElement, uint32_t(above ? 0 : 1), refresh && Visible());
    }
}

void CSkyFogPaletteWindow::SunGlobeDrag(int32_t dx, int32_t dy)
{
    SSkySettings& s = CurrentSkySettings();
    // The direction is changed in place, and the result tells on which side of the horizon it
    // ended, so the indicator follows the drag.
    const bool above = SunGlobeMoveDirection(s.sunDirection, dx, dy);
    SetSunIndicator(above, true);
}

int32_t CSkyFogPaletteWindow::TrackSunControl(const C2iVector& press)
{
    if (!sunGlobeElement)
        return kNoErr;
    const CiRect area = sunGlobeElement->Location();
    const C2iVector centre((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    const double half = area.Width() / 2.0;
    const double dx0 = press.x - centre.x, dy0 = press.y - centre.y;
    // The globe is round but its element is a rectangle, so presses in the corners are ignored.
    // For an area 100 wide centred on (50, 50), (85, 85) is inside with 2450 against 2500, and
    // (90, 90) is outside with 3200.
    if (dx0 * dx0 + dy0 * dy0 > half * half)
        return kNoErr;
    const C2iVector start = PointerLocation();
    C2iVector at;
    bool moved = false;
    // The pointer is hidden because it is put back to the press point after each move; each exit
    // from the loop below shows it again.
    HidePointer(true);
    while (TrackPointer(at)) {
        const int32_t dx = at.x - start.x, dy = at.y - start.y;
        // Putting the pointer back can itself come round as a position without movement, which
        // must not redraw the globe.
        if (dx == 0 && dy == 0)
            continue;
        SunGlobeDrag(dx, dy);
        DrawSunControl(true);
        moved = true;
        // Back on the press point, so that the drag is not stopped by the screen's edge.
        MovePointer(start);
    }
    MovePointer(start);
    HidePointer(false);
    SkyFogRestartHover();
    // A press without movement leaves the sky and the undo chain alone.
    if (moved)
        ApplyChange();
    return kNoErr;
}

int32_t CSkyFogPaletteWindow::TrackCloudPad(const C2iVector&)
{
    SSkySettings& s = CurrentSkySettings();
    auto readOut = [&] {
        char text[64];
        // The settings are fractional, and the cast cuts them towards zero: 12.7 is shown as 12.
        std::snprintf(text, sizeof text, "22%ld  %ld", long(s.upperFrequency), long(s.upperAmplitude));
        CUIMessage show(CUIMessage::EUIMsgType(5), text, "02 ", kSkyFogGroup, CUIMessage::kMsgLocal);
        if (cloudPadElement)
            cloudPadElement->Notification(show, cloudPadElement);
    };
    readOut();
    // Each step changes the settings and redraws the profile and the numbers; the sky follows
    // after the drag, in ApplyChange.
    SkyFogTrackMoves(*this, [&](int32_t dx, int32_t dy) {
        CloudPadStep(s, dx, dy);
        DrawCloudProfile(cloudPadElement, true);
        readOut();
    });
    SkyFogRestartHover();
    ApplyChange();
    SkyFogHoverElement() = nullptr;
    return kNoErr;
}

// ---- Menus -----------------------------------------------------------------------------------

bool CSkyFogPaletteWindow::TrackMenu(CMenu& menu, const C2iVector& at, int32_t& code)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu.TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true))
        return false;
    // Written only when an item was chosen, so otherwise the caller's value stays. The menu's
    // result is narrowed to the 32 bits of a four-letter code.
    code = int32_t(chosen);
    return true;
}

int32_t CSkyFogPaletteWindow::SkyFogMenu(const C2iVector& at)
{
    CMenu* menu = nullptr;
    if (const int32_t error = CMenu::GetResMenu(ResEnv(), 201, menu, DestWindow()))
        return error;
    if (!menu)
        return kNoErr;
    SSkySettings& s = CurrentSkySettings();
    for (int32_t code : kSkyFogMenuCodes)
        if (const uint32_t n = menu->Index(code))
            menu->CheckItem(n, SkyFogMenuChecked(s, code, autoRender != 0), nullptr, true);
    int32_t code = 0;
    if (TrackMenu(*menu, at, code)) {
        // The choice edits the settings or the automatic-render switch directly; the returned
        // action says only what has to follow.
        switch (SkyFogMenuChoose(s, code, autoRender)) {
        case ESkyFogMenuAction::kNone: break;
        case ESkyFogMenuAction::kSkyChanged: ApplyChange(); break;
        case ESkyFogMenuAction::kSkyChangedClouds:
            // The order matters: SkyChanged records which layers were on before the change, and
            // "update clouds" then leads to UpdateClouds, which reads that record.
            ApplyChange();
            SendThroughHost_("update clouds", -1, false);
            break;
        case ESkyFogMenuAction::kRestoreDefault:
            if (gSkyFogRestoreDefault)
                (void)gSkyFogRestoreDefault(this);
            break;
        case ESkyFogMenuAction::kEditSky:
            SendThroughHost_("edit sky&fog", 0, true);
            break;
        }
    }
    // The menu belongs to this method and is deleted whether or not something was chosen.
    delete menu;
    return kNoErr;
}

int32_t CSkyFogPaletteWindow::SkyModeMenu(const C2iVector& at)
{
    CMenu* menu = nullptr;
    if (const int32_t error = CMenu::GetResMenu(ResEnv(), 200, menu, DestWindow()))
        return error;
    if (!menu)
        return kNoErr;
    SSkySettings& s = CurrentSkySettings();
    if (const uint32_t n = menu->Index(s.skyMode))
        menu->CheckItem(n, true, nullptr, true);
    int32_t code = 0;
    // Choosing the mode already in force does nothing, which avoids an empty undo step, and a code
    // that is not a sky mode is refused.
    if (TrackMenu(*menu, at, code) && code != s.skyMode && SkyModeIndex(code) >= 0) {
        s.skyMode = code;
        SkyFogShowSkyMode(code, skyModeElement);
        DrawSkyModeSwatch(pickers[0], true);
        ApplyChange();
    }
    delete menu;
    return kNoErr;
}

// ---- Memory dots -----------------------------------------------------------------------------

int32_t CSkyFogPaletteWindow::MemoryDotClicked(int32_t number, bool clear)
{
    // Dots are numbered 1 to 5 and stored at 0 to 4, so dot 3 is item 2.
    if (number < 1 || number > 5 || dots.Items.size() < 5)
        return kErrInvalidParameter;
    CViewDotItem& entry = dots.Items[size_t(number - 1)];
    C3dHDRImage* skyImage = nullptr;
    if (host)
        if (C3dDocument* document = host->Document())
            if (auto* sky = dynamic_cast<C3dSky*>(document->Sky()))
                skyImage = sky->HdrImage;
    if (clear) {
        // Just the mark is taken away; the stored settings stay in the item but are no longer
        // recalled, and the next click stores new ones.
        entry.HasValue = 0;
        return kNoErr;
    }
    // A filled dot is recalled and an empty one is filled, so the same click does either.
    if (entry.HasValue) {
        CurrentSkySettings() = entry.Settings;
        if (skyImage) {
            // A dot stored without an HDR picture resets the sky's picture, or the one from the
            // sky shown before would remain.
            if (entry.Settings.hdriFlags[1])
                entry.CopyHDRImageTo(skyImage);
            else
                skyImage->SetDefaults();
        }
        markedDot = number;
        // The dot is not unmarked here, since it has just become the marked one. The recall goes
        // into the undo chain like other edits.
        SkyChanged(this, false, true, true, false, true);
        UpdateControls();
        return kNoErr;
    }
    entry.SetSettings(CurrentSkySettings());
    if (skyImage)
        entry.SetHDRImage(skyImage);
    entry.HasValue = 1;
    return kNoErr;
}

int32_t CSkyFogPaletteWindow::DotState(int32_t index) const
{
    char name[32];
    // The index counts from 0 and the element names from 1: index 0 is "sky 1 dot". A missing dot
    // gives -1, and a dot without an indexed picture gives 0.
    std::snprintf(name, sizeof name, "sky %d dot", index + 1);
    auto* dot = dynamic_cast<CImElement*>(SkyFogChild(HoElement(), name));
    if (!dot)
        return -1;
    return dot->IxImage() ? dot->IxImage()->Index() : 0;
}

int32_t CSkyFogPaletteWindow::SetDotState(int32_t state, int32_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "sky %d dot", index + 1);
    auto* dot = dynamic_cast<CImElement*>(SkyFogChild(HoElement(), name));
    if (!dot)
        return kErrInvalidParameter;
    if (dot->IxImage())
        dot->IxImage()->SetIndex(uint32_t(state));
    SetImage(dot, uint32_t(state), Visible());
    // State 2 makes this dot the shared current one. Other states leave that pointer as it is.
    if (state == 2)
        SkyFogCurrentDot() = dot;
    return kNoErr;
}

// ---- The moon picture ------------------------------------------------------------------------

int32_t CSkyFogPaletteWindow::LoadMoonPicture(int32_t index)
{
    // An empty folder gives the bare file name, and a slash is added only where the folder does
    // not end in one.
    std::string path = dataFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "moonimage.dat";
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                     nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                     CResourceEnv::kTablePriority, true);
    if (!env.IsValid())
        return env.ResResult() ? env.ResResult() : kErrFileNotFound;
    const CImParms parms(true, CImResRef(kMoonPictureBase + index, false), CSmRef(), &CImage::StorageP,
                         &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    CImage* read = nullptr;
    if (const int32_t error = SubscribePrivate(read, CImCreation(&env, 0, 0), parms)) {
        delete read;
        return error;
    }
    if (!read)
        return kErrFileNotFound;
    // The palette keeps its own copy: the resource file closes when this returns.
    CImage* copy = nullptr;
    // The copy needs the application's spool environment. Without one the copy stays null and the
    // result is out of memory.
    if (appl_ && appl_->SpoolEnv()) {
        CImParms fresh;
        copy = new (std::nothrow) CImage(CImCreation(appl_->SpoolEnv(), read->UnitsPerRow(), read->TotalRows()), fresh);
        if (copy && (!copy->IsValid() || !copy->CopyIVs(read))) {
            delete copy;
            copy = nullptr;
        }
    }
    // The image read from the file has to go before env, which closes at the end of this method.
    delete read;
    if (!copy)
        return kErrOutOfMemory;
    // The old image is replaced only now, so a failure on the way here leaves the palette with the
    // one it had.
    delete moonImage;
    moonImage = copy;
    // Makes the default picture if there is none yet; once made, it is kept even if another moon
    // image is loaded.
    DefaultMoonPicture();
    return kNoErr;
}

CPictureHolder* CSkyFogPaletteWindow::MakeMoonPicture()
{
    CAppl* appl = appl_;
    // Null when no moon image was loaded or there is no place for the pixels; the sky then goes
    // without a default moon.
    if (!moonImage || !appl || !appl->SpoolEnv())
        return nullptr;
    C3dCImage* picture = NewDocumentPicture(appl->SpoolEnv(), moonImage->UnitsPerRow(), moonImage->TotalRows());
    if (!picture)
        return nullptr;
    if (!picture->Image() || !picture->Image()->CopyIVs(moonImage)) {
        // The new picture has one use, held here, and dropping it gives the picture up. On success
        // that use passes to the caller, and ~CSkyFogPalette drops it.
        CPictureHolder::DropUse(picture);
        return nullptr;
    }
    return picture;
}

// ---- Random skies ----------------------------------------------------------------------------

void RandomizeSkySettings(CSkyFogPaletteWindow* palette)
{
    // Fills only the current settings; the caller has to apply them, as the "randomize button"
    // entry does. Without a palette there are simply no controls to refresh.
    RandomizeSkyValues(CurrentSkySettings(), CRandom::gs);
    if (palette) {
        palette->BuildSunColorTables();
        palette->UpdateControls();
    }
}
