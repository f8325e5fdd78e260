#include "quarn/shell/DocRenderOptions.h"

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
    {"mask", CDocRenderOptions::kFlagMask, CDocRenderOptions::kFlagDistance | CDocRenderOptions::kFlagAltitude},
    {"dist", CDocRenderOptions::kFlagDistance, CDocRenderOptions::kFlagMask | CDocRenderOptions::kFlagAltitude},
    {"alti", CDocRenderOptions::kFlagAltitude, CDocRenderOptions::kFlagMask | CDocRenderOptions::kFlagDistance},
    {"gamc", CDocRenderOptions::kFlagGamma, 0},
    {"dith", CDocRenderOptions::kFlagDither, 0},
    {"sosh", CDocRenderOptions::kFlagSoftShadows, 0},
    {"blre", CDocRenderOptions::kFlagBlurryReflections, 0},
    {"bltr", CDocRenderOptions::kFlagBlurryTransmissions, 0},
    {"defi", CDocRenderOptions::kFlagDepthOfField, 0},
    {"tram", CDocRenderOptions::kFlagTram, 0},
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

int32_t CDocRenderOptions::ApplyRenderOption(uint32_t code, int32_t value)
{
    C3dDocument& document = window_.Document();
    uint32_t& flags = RenderFlags();
    bool known = true;
    if (code == FourCC("rprt")) {
        reportOption = value ? 1 : 0;
        return kStatusHandled;
    }
    bool switched = false;
    for (const SSwitchCode& s : kSwitchCodes)
        if (code == FourCC(s.code)) {
            SetRenderOptionFlag(s.flag, flags, value != 0);
            if (value)
                flags &= ~s.clearsWhenOn;
            switched = true;
        }
    if (!switched) {
        const auto setQuality = [&](int32_t choice) {
            CDocSettings* settings = document.GetDocSettings();
            CHolder holder(settings, true);
            if (settings && holder.IsHeld() && settings->Record())
                settings->Record()->qualityPreset = choice;
            SetRenderOptionFlag(kFlagAntialias, flags, choice == 1);
        };
        const auto setLevel = [&](int32_t level) {
            CDocSettings* settings = document.GetDocSettings();
            CHolder holder(settings, true);
            if (settings && holder.IsHeld() && settings->Record())
                settings->Record()->optimizerResolution = level;
        };
        if (code == FourCC("defq"))
            setQuality(0);
        else if (code == FourCC("regq"))
            setQuality(1);
        else if (code == FourCC("supq"))
            setQuality(2);
        else if (code == FourCC("preq"))
            setQuality(4);
        else if (code == FourCC("Lowp"))
            ApplyRenderThreadSetting(0);
        else if (code == FourCC("norp"))
            ApplyRenderThreadSetting(1);
        else if (code == FourCC("high"))
            ApplyRenderThreadSetting(2);
        else if (code == FourCC("bspo"))
            document.SetOptimizerCode(FourCC("bspT"));
        else if (code == FourCC("grio"))
            document.SetOptimizerCode(FourCC("grid"));
        else if (code == FourCC("miol"))
            setLevel(0);
        else if (code == FourCC("nool"))
            setLevel(1);
        else if (code == FourCC("agol"))
            setLevel(2);
        else if (code == FourCC("pers") || code == FourCC("360p")) {
            if (C3dObject* camera = document.StandardCamera(0))
                C3dObject::SetAttributeFlag(kCameraPanorama, camera, code == FourCC("360p"));
        } else if (code == FourCC("trlm")) {
            if (C3dRaytraceParm* p = RaytraceParm())
                p->legacyTransmission = value ? 1 : 0;
        } else
            known = false;
    }
    if (!known)
        return kNoErr;
    window_.SetRenderRequest(window_.RenderRequest() | kRequestRestart);
    if (C3dRaytraceParm* p = RaytraceParm())
        p->ResetProgress();
    if (code == FourCC("gamc"))
        UpdateFromDocument();
    return kStatusHandled;
}

int32_t CDocRenderOptions::SetSubdivisionRender(bool on)
{
    SetRenderOptionFlag(kFlagSubdivision, RenderFlags(), on);
    return kStatusHandled;
}

int32_t CDocRenderOptions::SetTexturesOff(bool on)
{
    SetRenderOptionFlag(kFlagTextured, RenderFlags(), !on);
    SetRenderOptionFlag(kViewUntextured, viewDrawingFlags, on);
    window_.SceneChanged();
    return kStatusHandled;
}

void CDocRenderOptions::DocumentChanged()
{
    window_.SetDocumentFlags(window_.DocumentFlags() | CDocWindow::kDocumentChanged);
    (void)window_.NotifyObjectInfoChanged(CDocWindow::kInfoSelection, false);
}

void CDocRenderOptions::UpdateFromDocument()
{
    if (!window_.UICmF())
        return;
    const CUIMessage update(CUIMessage::kUIMsgNotify, "update from document", "", "control palette",
                            CUIMessage::kMsgGlobal);
    (void)window_.UICmF()->PostMessageA(update);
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
    static const SMode kModes[] = {
        {"cnts", 1, 0x20000 | 0x4000}, {"free", 3, 0x10000}, {"trak", 0, 0x22000}, {"trpd", 2, 0x28000}};
    for (const SMode& m : kModes) {
        if (code != FourCC(m.code))
            continue;
        camera->cameraMode = m.mode;
        C3dObject::SetObjectFlags(kCameraModeFlags & ~m.on, camera, false);
        C3dObject::SetObjectFlags(m.on, camera, true);
        if (m.mode == 2)
            (void)camera->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    window.SceneChanged();
    return kStatusHandled;
}

void ApplyRenderOptions(SControlPaletteRenderOptions& o, CDocRenderOptions& window, bool sendReport)
{
    gRenderButtonState.pressed = 0;
    SetRenderOptionFlag(0x200, window.secondFlags, o.viewMode == FourCC("wire") && o.wireFrame);
    (void)window.ApplyCameraMode(o.cameraMode);
    if (sendReport) {
        (void)window.ApplyRenderOption(o.optionCodes[0], 0);
        (void)window.ApplyRenderOption(FourCC("rprt"), o.report);
    }
    for (uint32_t i = 1; i < 4; ++i)
        (void)window.ApplyRenderOption(o.optionCodes[i], 0);
    for (uint32_t i = 0; i < 10; ++i)
        (void)window.ApplyRenderOption(FourCC(kSwitchCodes[i].code), o.switches[i]);
    if (!o.wireFrame && o.wireFrameElement)
        if (auto* image = dynamic_cast<CImElement*>(o.wireFrameElement))
            (void)image->SetImOpacity(0.0f, true);
    if (o.subdivisionButton)
        (void)window.SetSubdivisionRender(DocOptionButtonOn(o.subdivisionButton));
    if (o.texturesButton)
        (void)window.SetTexturesOff(DocOptionButtonOn(o.texturesButton));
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
