#include "quarn/shell/DocRenderOptions.h"

#include <cstdio>
#include <iterator>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/renderui/RenderButtons.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/renderui/RenderOptions.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Camera flags of the camera modes.
constexpr uint32_t kCameraModeFlags = 0x3E000;

// A switch code and its flag; turning one of the three render modes on turns the other two off.
struct SSwitchCode {
    char code[5];
    uint32_t flag;
    uint32_t clearsWhenOn;
};
constexpr SSwitchCode kSwitchCodes[] = {
    {"mask", kRenderMask, kRenderDistance | kRenderAltitude},
    {"dist", kRenderDistance, kRenderMask | kRenderAltitude},
    {"alti", kRenderAltitude, kRenderMask | kRenderDistance},
    {"gamc", kRenderPostGamma, 0},
    {"dith", kRenderDither, 0},
    {"sosh", kRenderSoftShadows, 0},
    {"blre", kRenderBlurryReflections, 0},
    {"bltr", kRenderBlurryTransmissions, 0},
    {"defi", kRenderDepthOfField, 0},
    {"tram", kRenderTram, 0},
};

bool DocOptionButtonOn(const CElement* element)
{
    const auto* image = dynamic_cast<const CImElement*>(element);
    return image && image->IxImage() && image->IxImage()->Index() == 2;
}

} // namespace

C3dRaytraceParm* CDocRenderOptions::RaytraceParm()
{
    return window_.Document().GetRaytraceParm();
}

uint32_t& CDocRenderOptions::RenderFlags()
{
    return window_.Document().EnvParm().flags;
}

SRenderChoices CDocRenderOptions::Choices()
{
    SRenderChoices c;
    C3dDocument& document = window_.Document();
    c.optimizerCode = document.OptimizerCode();
    CDocSettings* settings = document.GetDocSettings();
    CHolder holder(settings);
    if (settings && holder.IsHeld() && settings->Record()) {
        const SDocSettings& s = *settings->Record();
        c.quality = s.qualityPreset;
        c.superiorRoot = s.oversamplingRays;
        c.premiumRoot = s.stratifiedGrid;
        c.optimizerLevel = s.optimizerResolution;
    }
    if (C3dObject* camera = document.StandardCamera(0))
        c.panorama = C3dObject::TestAttributeFlag(camera, kCameraPanorama);
    return c;
}

void CDocRenderOptions::SetRaysRoot(bool premium, int32_t root)
{
    CDocSettings* settings = window_.Document().GetDocSettings();
    CHolder holder(settings, true);
    if (!settings || !holder.IsHeld() || !settings->Record())
        return;
    (premium ? settings->Record()->stratifiedGrid : settings->Record()->oversamplingRays) = root;
}

namespace {

// Render flags switched by their codes beside the three modes and the premium effects.
constexpr uint32_t kDocOptionsRebuildOptimizer = 0x80;
constexpr uint32_t kDocOptionsSwitchRfcr = 0x10;
constexpr uint32_t kDocOptionsSwitchTscr = 0x20000000;
constexpr uint32_t kDocOptionsSwitchFcsr = 0x8000000;
// The camera attribute a perspective view carries beside the panorama bit.
constexpr uint32_t kDocOptionsPerspective = 0x4000;
// The document sizes of the resolution presets 'res0' to 'res5'.
constexpr int32_t kDocOptionsPresets[][2] = {{540, 405}, {320, 240}, {640, 480}, {640, 384}, {640, 240}, {768, 512}};

// The four quality codes in the order of their quality words 0, 1, 2 and 4.
struct SDocQualityCode {
    char code[5];
    int32_t word;
};
constexpr SDocQualityCode kDocQualityCodes[] = {{"defq", 0}, {"regq", 1}, {"supq", 2}, {"preq", 4}};
constexpr char kDocLevelCodes[][5] = {"miol", "nool", "agol"};
constexpr char kDocThreadCodes[][5] = {"Lowp", "norp", "high"};

} // namespace

int32_t CDocRenderOptions::ApplyRenderOption(uint32_t code, int32_t value)
{
    C3dDocument& document = window_.Document();
    C3dRaytraceParm* parm = RaytraceParm();
    uint32_t& flags = RenderFlags();
    // The render starts again from scratch at the next render: result 0 (tail A) or 26 (tail B).
    const auto restart = [&](int32_t result) {
        window_.SetRenderRequest(window_.RenderRequest() | kRequestRestart);
        if (parm)
            parm->ResetProgress();
        return result;
    };
    const auto settingsRecord = [&](const auto& change) {
        CDocSettings* settings = document.GetDocSettings();
        CHolder holder(settings, true);
        if (settings && holder.IsHeld() && settings->Record())
            change(*settings->Record());
    };

    for (const SSwitchCode& s : kSwitchCodes)
        if (code == FourCC(s.code)) {
            SetRenderOptionFlag(s.flag, flags, value != 0);
            if (value)
                flags &= ~s.clearsWhenOn;
            if (code == FourCC("gamc"))
                UpdateFromDocument();
            return restart(kNoErr);
        }
    for (const SDocQualityCode& q : kDocQualityCodes)
        if (code == FourCC(q.code)) {
            if (parm)
                parm->qualityPreset = q.word;
            settingsRecord([&](SDocSettings& s) { s.qualityPreset = q.word; });
            SetRenderOptionFlag(kRenderAntialias, flags, q.word == 1);
            return restart(kStatusHandled);
        }
    for (int32_t level = 0; level < 3; ++level)
        if (code == FourCC(kDocLevelCodes[level])) {
            if (parm)
                parm->optimizerResolution = level;
            settingsRecord([&](SDocSettings& s) { s.optimizerResolution = level; });
            return restart(kNoErr);
        }
    for (int32_t mode = 0; mode < 3; ++mode)
        if (code == FourCC(kDocThreadCodes[mode])) {
            ApplyRenderThreadSetting(mode);
            if (parm)
                parm->threadMode = mode;
            settingsRecord([&](SDocSettings& s) { s.threadMode = mode; });
            return restart(kStatusHandled);
        }
    if (code == FourCC("bspo") || code == FourCC("grio")) {
        // The structure is built anew when the next render starts; this render goes on.
        document.SetOptimizerCode(code == FourCC("bspo") ? FourCC("bspT") : FourCC("grid"));
        flags |= kDocOptionsRebuildOptimizer;
        return kStatusHandled;
    }
    if (code == FourCC("pers") || code == FourCC("360p")) {
        const bool panorama = code == FourCC("360p");
        for (uint32_t camera : {0u, 7u})
            if (C3dObject* c = document.StandardCamera(camera)) {
                C3dObject::SetAttributeFlag(kCameraPanorama, c, panorama);
                C3dObject::SetAttributeFlag(kDocOptionsPerspective, c, !panorama);
            }
        window_.SyncViewToCamera();
        return restart(kStatusHandled);
    }
    if (code == FourCC("rfcr") || code == FourCC("tscr")) {
        SetRenderOptionFlag(code == FourCC("rfcr") ? kDocOptionsSwitchRfcr : kDocOptionsSwitchTscr, flags, value != 0);
        return kStatusHandled;
    }
    if (code == FourCC("fcsr")) {
        // Stored inverted: the switch is on while its bit is clear.
        SetRenderOptionFlag(kDocOptionsSwitchFcsr, flags, value == 0);
        return kStatusHandled;
    }
    if (code == FourCC("bslg") || code == FourCC("trlm")) {
        if (parm)
            (code == FourCC("bslg") ? parm->bslgSwitch : parm->legacyTransmission) = value ? 1 : 0;
        return kStatusHandled;
    }
    if (code == FourCC("rprt")) {
        reportOption = value ? 1 : 0;
        return kNoErr;
    }
    for (uint32_t i = 0; i < std::size(kDocOptionsPresets); ++i) {
        char preset[5];
        std::snprintf(preset, sizeof preset, "res%u", i);
        if (code != FourCC(preset))
            continue;
        const C2iVector size(kDocOptionsPresets[i][0], kDocOptionsPresets[i][1]);
        if (const int32_t err = window_.SetDocumentSize(size, size))
            return err;
        window_.SetRedrawFlags(window_.RedrawFlags() | CDocWindow::kRedrawSetupView | CDocWindow::kRedrawScene);
        return restart(kStatusHandled);
    }
    return kNoErr;
}

int32_t CDocRenderOptions::GetRenderOptionState(int32_t selector)
{
    C3dDocument& document = window_.Document();
    const C3dRaytraceParm* parm = RaytraceParm();
    const uint32_t flags = RenderFlags();
    const auto bit = [&](uint32_t b) { return int32_t((flags & b) != 0); };
    switch (selector) {
    case 0:
        for (const SDocQualityCode& q : kDocQualityCodes)
            if (parm && parm->qualityPreset == q.word)
                return int32_t(FourCC(q.code));
        return 0;
    case 1:
        return parm && parm->optimizerResolution >= 0 && parm->optimizerResolution < 3
                   ? int32_t(FourCC(kDocLevelCodes[parm->optimizerResolution]))
                   : 0;
    case 2:
        return document.OptimizerCode() == FourCC("grid")   ? int32_t(FourCC("grio"))
               : document.OptimizerCode() == FourCC("bspT") ? int32_t(FourCC("bspo"))
                                                             : 0;
    case 3:
        return reportOption;
    case 4: {
        const C3dObject* camera = document.StandardCamera(0);
        return int32_t(camera && C3dObject::TestAttributeFlag(camera, kCameraPanorama) ? FourCC("360p")
                                                                                        : FourCC("pers"));
    }
    case 5: return bit(kRenderMask);
    case 6: return bit(kRenderDistance);
    case 7: return bit(kRenderAltitude);
    case 8: return bit(kRenderPostGamma);
    case 9: return bit(kRenderDither);
    case 10: return bit(kRenderSoftShadows);
    case 11: return bit(kRenderBlurryReflections);
    case 12: return bit(kRenderBlurryTransmissions);
    case 13: return bit(kRenderDepthOfField);
    case 14: return bit(kRenderTram);
    case 15:
        return parm && parm->threadMode >= 0 && parm->threadMode < 3 ? int32_t(FourCC(kDocThreadCodes[parm->threadMode]))
                                                                     : 0;
    case 16: return parm ? parm->legacyTransmission : 0;
    case 17: return int32_t((flags & kDocOptionsSwitchFcsr) == 0);
    case 18: return bit(kDocOptionsSwitchTscr);
    case 19: return parm ? parm->bslgSwitch : 0;
    case 20: return bit(kDocOptionsSwitchRfcr);
    default: return 0;
    }
}

int32_t CDocRenderOptions::SetSubdivisionRender(bool on)
{
    SetRenderOptionFlag(kRenderSubdivision, RenderFlags(), on);
    return kStatusHandled;
}

int32_t CDocRenderOptions::SetTexturesOff(bool on)
{
    SetRenderOptionFlag(kRenderTextures, RenderFlags(), !on);
    SetRenderOptionFlag(kViewUntextured, viewDrawingFlags, on);
    window_.SceneChanged();
    return kStatusHandled;
}

void CDocRenderOptions::DocumentChanged()
{
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
    window_.NotifyObjectInfoChanged(CDocWindow::kInfoSelection, false);
}

void CDocRenderOptions::UpdateFromDocument()
{
    if (!window_.UICmF())
        return;
    const CUIMessage update(CUIMessage::kUIMsgNotify, "update from document", "", "control palette",
                            CUIMessage::kMsgGlobal);
    window_.UICmF()->PostMessageA(update);
}

int32_t CDocRenderOptions::ApplyCameraMode(uint32_t code)
{
    return SetCameraMode(window_, code);
}

int32_t SetCameraMode(CDocWindow& window, uint32_t code)
{
    C3dDocument& document = window.Document();
    auto* camera = dynamic_cast<C3dCamera*>(document.CurrentCamera());
    if (!camera)
        camera = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
    if (!camera)
        return kErrNotFound;
    struct SMode {
        char code[5];
        int32_t mode;
        uint32_t on;
    };
    using C = C3dCamera;
    static const SMode kModes[] = {{"cnts", 1, C::kCentred | C::kCentreOnSelection},
                                   {"free", 3, C::kCentreNone},
                                   {"trak", 0, C::kCentred | C::kCentreOnScene},
                                   {"trpd", 2, C::kCentred | C::kCentreOnItself}};
    for (const SMode& m : kModes) {
        if (code != FourCC(m.code))
            continue;
        camera->cameraMode = m.mode;
        C3dObject::SetObjectFlags(kCameraModeFlags & ~m.on, camera, false);
        C3dObject::SetObjectFlags(m.on, camera, true);
        if (m.mode == 2)
            camera->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    window.SceneChanged();
    return kStatusHandled;
}

void ApplyRenderOptions(SControlPaletteRenderOptions& o, CDocRenderOptions& window, bool sendReport)
{
    gRenderButtonState.pressed = 0;
    SetRenderOptionFlag(CDocRenderOptions::kSecondWireFrame, window.secondFlags,
                        o.viewMode == FourCC("wire") && o.wireFrame);
    window.ApplyCameraMode(o.cameraMode);
    if (sendReport) {
        window.ApplyRenderOption(o.optionCodes[0], 0);
        window.ApplyRenderOption(FourCC("rprt"), o.report);
    }
    for (uint32_t i = 1; i < 4; ++i)
        window.ApplyRenderOption(o.optionCodes[i], 0);
    for (uint32_t i = 0; i < 10; ++i)
        window.ApplyRenderOption(FourCC(kSwitchCodes[i].code), o.switches[i]);
    if (!o.wireFrame && o.wireFrameElement)
        if (auto* image = dynamic_cast<CImElement*>(o.wireFrameElement))
            image->SetImOpacity(0.0f, true);
    if (o.subdivisionButton)
        window.SetSubdivisionRender(DocOptionButtonOn(o.subdivisionButton));
    if (o.texturesButton)
        window.SetTexturesOff(DocOptionButtonOn(o.texturesButton));
}

CUIMessage MakeRenderOptionMessage(uint32_t code, int32_t value)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, "render options menu", "", "doc window", CUIMessage::kMsgGlobal);
    message.SetPar2(int32_t(code));
    message.SetPar3(value);
    return message;
}

int32_t DispatchRenderOptionMessage(CDocRenderOptions& window, const CUIMessage& message)
{
    if (message.MsgType() != CUIMessage::kUIMsgNotify || !message.GroupEqual("doc window") ||
        !message.NameEqual("render options menu"))
        return 0;
    return window.ApplyRenderOption(uint32_t(message.Par2()), message.Par3());
}
