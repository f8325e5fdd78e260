/*
 * Runs the sky editor window: four tabs of sliders, checks, swatches and spheres that change one
 * set of working settings. A message passes from DispatchUIMessage to a button table or the shown
 * tab's handler, which alters edited; ApplyWorkingSettings then puts the change from previous to
 * edited on a private lab sky and preview sun and restarts the preview. CommitToDocument copies
 * the result into the document's sky and sun. Undo swaps the working state with a single saved
 * snapshot. SetupDialog has to succeed first, as it binds the elements and creates the private
 * objects.
 */
#include "quarn/skyui/EditSkyFog.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dCImage.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/material/TextureRandomizer.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyApply.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSpheres.h"
#include "quarn/skyui/SkyLabSunMoon.h"
#include "quarn/skyui/SkyLabValueControls.h"
#include "quarn/skyui/SkyLabValueEntry.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/controls/DialogUtilities.h"

namespace {

// Lets plain callback functions, which receive no lab pointer, reach the window. The last window
// constructed wins, and a destructor clears the pointer if it still names that window.
CEditSkyFog* gCurrentEditSkyFog = nullptr;

// The items and controls that show a cursor under the pointer (124 the hand, 112 the arrows of
// a two-way drag).
const struct {
    const char* name;
    int32_t cursor;
} kEditSkyFogHover[] = {
    {"celestial control", 124},   {"celestial option", 124},    {"moon phase control", 124},
    {"visible item", 124},        {"illusion item", 124},       {"ring item", 124},
    {"stars item", 124},          {"comets item", 124},         {"atmos item rainbows", 124},
    {"atmos item vol", 112},      {"atmos item blend", 124},    {"atmos item fog", 124},
    {"atmos item haze", 124},     {"atmos slider pers r", 112}, {"atmos slider pers g", 112},
    {"atmos slider pers b", 112},
};

const char* const kEditSkyFogNumbers[] = {"azimuth text",         "altitude text",        "atmos text pers r",
                                          "atmos text pers g",    "atmos text pers b",    "HDRI x position text",
                                          "HDRI y position text", "HDRI z position text", "HDRI name text"};

const char* const kEditSkyFogChecks[] = {
    "celestial check", "random check", "custom check", "visible check", "illusion check", "rings check",
    "secondary rings check", "phase check", "moon image check", "stars check", "comets check", "shadow check",
    "soft shadow check",
    "cloud check stratus", "cloud check cumulus", "cloud check shadows s", "cloud check shadows c",
    "cloud check link s", "cloud check link c", "cloud check fixed s", "cloud check fixed c",
    "cloud check sphere s", "cloud check sphere c", "cloud preview stratus", "cloud preview cumulus",
    "cloud dir scrubber s", "cloud dir scrubber c",
    "HDRI check render image", "HDRI check background image", "HDRI check tone map",
    "HDRI check compat specularity", "HDRI check specular map", "HDRI check light from inside",
    "HDRI check cast shadows", "HDRI check none", "HDRI check linear", "HDRI check squared",
    "HDRI check exclude", "HDRI check include", "HDRI check sky dome", "HDRI blend mode",
    "HDRI intensity mode", "HDRI effect mode",
    "atmos check rainbows",  "atmos check secondary", "atmos check vol", "atmos check blend", "atmos check blend fog",
    "atmos check blend haze", "atmos check fog",      "atmos check haze", "atmos check pers"};

constexpr uint32_t kEditSkyFogComboId = 400;

int32_t EditSkyFogComboProc(CUIControl::_CtrlMessage* message)
{
    // Three things must hold before the choice is passed on: a lab exists, the control is that
    // lab's own combo, compared by address, and the message is a choice. Anything else answers 0.
    CEditSkyFog* lab = CEditSkyFog::Current();
    auto* combo = message ? dynamic_cast<CUIComboBox*>(message->control) : nullptr;
    if (!lab || !combo || combo != &lab->objectCombo || message->code != CUIControl::kComboChosen)
        return 0;
    return lab->ObjectComboChosen(combo->Index());
}

int32_t EditSkyFogHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    // The window's own heartbeat (its elements' pointer procedures) goes on beside the lab's.
    CHoCanvas::Heartbeat(identity, parms, data);
    // The registered value is read back as a CEditSkyFog pointer. A pointer adjusted to one of the
    // two base classes may hold a different address, so it must not be registered in its place.
    auto* lab = reinterpret_cast<CEditSkyFog*>(identity);
    return lab ? lab->Heartbeat(parms) : 0;
}

// The index of the sun position fields on each tab.
constexpr int32_t kEditSkyFogAzimuthIndex[kSkyLabPageCount] = {16, 12, 15, 11};

} // namespace

CEditSkyFog::CEditSkyFog(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, WS_POPUP), CSkyLab(appl)
{
    cloudTextures[0] = &layerTextures[0];
    cloudTextures[1] = &layerTextures[1];
    gCurrentEditSkyFog = this;
    SetPreviewQuality(kSkyLabPreviewCoarse);
}

CEditSkyFog::~CEditSkyFog()
{
    // The heartbeat goes first so that no beat can reach a window whose objects are already being
    // freed.
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    // The preview's picture goes with the preview, before the window's elements.
    if (auto* image = dynamic_cast<CImElement*>(Find("sky preview")); image && image->Image() == preview.OwnImage())
        image->ImResetImage(false, false, false);
    preview.SetImageElement(nullptr);
    for (const auto& h : kEditSkyFogHover)
        SkyLabForgetHover(Find(h.name));
    root = nullptr;
    // A second name for moonList_, not an owner, so it is cleared and the list freed once below.
    moonImages = nullptr;
    delete moonList_;
    delete pendingAction;
    delete loadedHdri;
    ForgetLoadedKeys_();
    // The preview holds the lab sky's pointer, so it lets go before the sky is deleted.
    preview.SetSky(nullptr);
    if (labSky) {
        // The layer textures are the lab's members, not the sky's.
        labSky->CloudTextures[0] = labSky->CloudTextures[1] = nullptr;
        delete labSky;
        labSky = nullptr;
    }
    if (gCurrentEditSkyFog == this)
        gCurrentEditSkyFog = nullptr;
}

// Construction and setup are two steps: the caller still has to run SetupDialog on the result. Out
// is null on both failures, so a half-made window is not handed over.
int32_t CEditSkyFog::Create(CEditSkyFog*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl)
{
    out = nullptr;
    auto* made = new (std::nothrow) CEditSkyFog(function, env, appl);
    if (!made)
        return kErrOutOfMemory;
    if (!made->IsValid()) {
        delete made;
        return kErrFailedCreation;
    }
    out = made;
    return kNoErr;
}

CEditSkyFog* CEditSkyFog::Current() { return gCurrentEditSkyFog; }

void SkyLabBeginModal(CEditSkyFog& lab) { lab.BeginModal(false); }

// Gives null before the list is loaded and for n at or past Entries(), so callers must be ready
// for it.
CImage* CEditSkyFog::MoonPicture(uint32_t n) const
{
    return moonList_ && n < moonList_->Entries() ? moonList_->Image(n) : nullptr;
}

// Binds the window's elements by name and then makes the objects behind them. The tabs, the value
// table's elements and the sky preview are required and end the setup with an error; the other
// names are skipped when absent. Elements come first, since the spheres, the combo and the preview
// look them up.
int32_t CEditSkyFog::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, "edit skyfog"))
        return err;
    root = HoElement();
    // The whole window's cover, washed lighter while it is shown.
    if (const int32_t err = AddCoverElement(root, &LightenCoveredImage))
        return err;
    // The cast to CSkyLab comes before the integer cast: it is the second base, so its address can
    // differ from this, and whoever reads UserData2 must turn it back into a CSkyLab pointer.
    const intptr_t self = reinterpret_cast<intptr_t>(static_cast<CSkyLab*>(this));
    for (int32_t t = 0; t < kSkyLabPageCount; ++t) {
        const std::string n = std::to_string(t + 1);
        tabButtons[t] = Find(("tab " + n).c_str());
        tabContainers[t] = Find(("tab " + n + " container").c_str());
        if (!tabButtons[t] || !tabContainers[t])
            return kErrUnexpectedType;
        tabButtons[t]->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    }
    for (const char* name : {"sun light control", "Hdri control", "sun / moon"})
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    if (CElement* dot = Find("sky 0 dot")) {
        dot->SetButton(&SkyLabDotProc);
        dot->SetUserData0(0);
    }
    for (int32_t n = 1; n <= 5; ++n)
        for (const std::string& name : {"sky " + std::to_string(n) + " dot", "HDRI " + std::to_string(n) + " dot"})
            if (CElement* dot = Find(name.c_str())) {
                dot->SetButton(&SkyLabDotProc);
                // Sky and HDRI dots share one procedure and carry the memory's number, 1 to 5;
                // number 0 is the default sky's dot.
                dot->SetUserData0(n);
            }

    // The value table: sliders get the slider procedure, fields the number procedure.
    for (auto& list : controls)
        list.clear();
    for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
        const SSkyLabControl& row = kSkyLabControls[i];
        CElement* element = Find(row.name);
        if (!element)
            return kErrUnexpectedType;
        // Child elements mark a slider; a plain text field has none. RefreshControls goes by the
        // same test.
        if (element->Descendency())
            element->SetButton(&SkyLabSliderButton);
        element->SetUserData0(row.index);
        element->SetUserData2(self);
        // Pages count from 1 and lists from 0. Rows may come in any order: index 5 on an empty
        // list makes six places, with 0 to 4 null until their rows arrive, so readers of the list
        // check for null.
        auto& list = controls[size_t(row.page - 1)];
        if (list.size() <= size_t(row.index))
            list.resize(size_t(row.index) + 1);
        list[size_t(row.index)] = element;
    }
    for (const char* name : kEditSkyFogNumbers)
        if (CElement* element = Find(name))
            element->SetButton(&SkyLabNumberProc);
    for (const char* name : kEditSkyFogChecks)
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    for (const char* layer : {"s", "c"})
        for (const char* button : {"plus turbulence", "minus turbulence", "plus complexity", "minus complexity",
                                   "editor", "reset"})
            if (CElement* element = Find((std::string("cloud ") + layer + " " + button).c_str()))
                element->SetButton(&CUIHostCanvas::DefImButton);
    for (const char* dial : {"cloud dir active s", "cloud dir active c"})
        if (CElement* element = Find(dial))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    for (const char* name : {"sky preview", "sky preview options", "sky preview presets", "disable check",
                             "link to view check", "moon editor"})
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
    for (const auto& h : kEditSkyFogHover) {
        CElement* element = Find(h.name);
        if (!element)
            continue;
        element->SetButton(&CUIHostCanvas::DefLocalNotifyButton);
        element->SetHeartbeat(&SkyLabHoverProc);
        element->SetUserData1(h.cursor);
        // An inactive item (not a control or slider) is drawn washed out.
        if (std::strstr(h.name, " item"))
            element->SetAfterRender(&SkyLabWashOutInactive);
    }

    if (!moonList_) {
        moonList_ = new (std::nothrow) CIxImage(*env, "moon image", 0);
        if (!moonList_)
            return kErrOutOfMemory;
    }
    moonImages = moonList_;
    for (ESkyLabSphere w : {kSkyLabSunSphere, kSkyLabCelestialSphere, kSkyLabHdriSphere, kSkyLabMoonPhaseSphere})
        SkyLabInitSphere(*this, w);
    // The HDRI tab's object list and its buttons.
    if (objectCombo.Create(this, tabContainers[3], "exclude objects combo", &EditSkyFogComboProc) == kNoErr)
        objectCombo.SetControlID(kEditSkyFogComboId);
    for (const char* name : {"HDRI use sky hilite", "HDRI open hilite", "HDRI export image hilite"})
        if (CElement* element = Find(name))
            element->SetButton(&CUIHostCanvas::DefImButton);
    if (CElement* strip = Find("time controls")) {
        timeControls.SetupElements(strip);
        for (const char* name : {"ok", "cancel", "add key", "del key", "next", "prev"}) {
            CElement* button = nullptr;
            if (strip->FindByPathName(name, button) == kNoErr && button)
                button->SetButton(&CUIHostCanvas::DefIxImButton);
        }
    }
    if (const int32_t err = CreateWorkObjects())
        return err;
    // Subscribed after the work objects exist, so the first beat finds a lab sky and a preview.
    if (!SubscribeEditDialogHeartbeat(this, &EditSkyFogHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;
    // Page 0 means no tab is shown yet. With page already 1, SelectTab(1) would return kNoErr
    // without binding anything, and the line below would turn that into kErrUnexpectedStatus.
    page = 0;
    return SelectTab(1) == kStatusHandled ? kNoErr : kErrUnexpectedStatus;
}

// Returns kStatusHandled when the tab really changes and kNoErr otherwise. A number above the last
// tab is ignored, and one below 1 redraws the current tab.
int32_t CEditSkyFog::SelectTab(int32_t tab)
{
    if (tab > kSkyLabPageCount)
        return kNoErr;
    if (tab < 1) {
        if (page >= 1)
            tabContainers[page - 1]->Invalidated(true);
        return kNoErr;
    }
    if (tab == page)
        return kNoErr;
    page = tab;
    for (int32_t t = 0; t < kSkyLabPageCount; ++t) {
        if (auto* button = dynamic_cast<CImElement*>(tabButtons[t]))
            button->SetImOpacity(t + 1 == tab ? 1.0f : 0.0f, true);
        tabContainers[t]->SetShown(t + 1 == tab, true);
    }
    // Rebinds the shared fields to the indices this tab gives them; for tab 4 azimuth becomes 11,
    // altitude 12 and the HDRI positions 13 to 15. A stale index could send a typed value to
    // another control.
    const int32_t azimuth = kEditSkyFogAzimuthIndex[tab - 1];
    if (CElement* e = Find("azimuth text"))
        e->SetUserData0(azimuth);
    if (CElement* e = Find("altitude text"))
        e->SetUserData0(azimuth + 1);
    for (int32_t i = 0; i < 3; ++i) {
        const char* names[3] = {"HDRI x position text", "HDRI y position text", "HDRI z position text"};
        if (CElement* e = Find(names[i]))
            e->SetUserData0(13 + i);
    }
    return kStatusHandled;
}

// Steps within the tab and wraps at both ends: with a last index of 15, forward from 15 gives 0
// and back from 0 gives 15. A tab must be selected, since page - 1 indexes the arrays.
int32_t CEditSkyFog::ActivateNextField(int32_t index, bool backward)
{
    const int32_t last = kSkyLabPageLastIndex[page - 1];
    int32_t next = index + (backward ? -1 : 1);
    if (next < 0)
        next = last;
    else if (next > last)
        next = 0;
    currentField[page - 1] = next;
    return SkyLabActivateNextValue(*this, next, backward);
}

// Sends a message down a fixed order of takers: the time strip, the picture library, answers from
// other windows, undo recording, the lab's buttons, the sun picker and then the shown tab. A taker
// ahead of the tabs that handles it returns at once; what falls through to the end is committed to
// the document. Nothing happens while hidden or without a tab.
int32_t CEditSkyFog::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible() || page < 1)
        return kNoErr;
    if (const int32_t strip = HandleTimeControls(message); strip != kNotTheStrip)
        return strip;
    // The picture library answers with its class.
    if ((message->GroupEqual("picttextures") || message->ClassEqual("picttextures")) &&
        message->NameEqual("edit skyfog"))
        return SetMoonPicture(gPictLibraryCurrent);
    if (!message->GroupEqual("edit skyfog")) {
        // The answers of the windows the lab opened, by their group; what they leave goes on.
        using TAnswer = std::optional<int32_t> (*)(CEditSkyFog& lab, CUIMessage& message);
        static const TUINameTable<TAnswer> kAnswers{
            {"dte",
             [](CEditSkyFog& lab, CUIMessage& m) -> std::optional<int32_t> {
                 if (!m.NameEqual("edit skyfog"))
                     return std::nullopt;
                 return lab.CloudTextureEdited(m);
             }},
            {"text edit popup", [](CEditSkyFog& lab, CUIMessage& m) -> std::optional<int32_t> { return lab.TypedValue_(m); }},
            {"skyfogpresets",
             [](CEditSkyFog& lab, CUIMessage& m) -> std::optional<int32_t> {
                 if (m.NameEqual("cancel")) {
                     lab.ShowButtonHighlight("sky preview presets", false);
                     return kNoErr;
                 }
                 if (m.NameEqual("edit skyfog"))
                     return lab.TakeChosenPreset(uint32_t(m.Par2()));
                 return std::nullopt;
             }},
        };
        // An answer without a value means not handled, so the message goes on to the open request
        // and then to the base class.
        if (const TAnswer* answer = kAnswers.Find(message->IDGroup()))
            if (const std::optional<int32_t> result = (*answer)(*this, *message))
                return *result;
        // Another window's "edit skyfog" opens the lab.
        if (message->MsgType() == CUIMessage::kUIMsgNotify && message->NameEqual("edit skyfog")) {
            SkyLabBeginModal(*this);
            return kStatusHandled;
        }
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    if (message->NameEqual("record undo")) {
        SaveUndoState();
        return kStatusHandled;
    }
    if (message->MsgType() == CUIMessage::kUIMsgNotify)
        if (const std::optional<int32_t> result = HandleOwnNotify_(*message))
            return *result;
    if (message->NameEqual("sun picker") &&
        (message->MsgType() == CUIMessage::kUIMsgTrack || message->MsgType() == CUIMessage::kUIMsgTrackEnd)) {
        const CImVector colour(uint32_t(message->Par3()));
        const bool end = message->MsgType() == CUIMessage::kUIMsgTrackEnd;
        // While dragging, a repeat of the same colour is skipped, which spares the sphere's
        // redraw. The end of the drag goes through even when the colour is unchanged, because the
        // swatch, the undo state and the preview are dealt with just there.
        if (end || !(colour == edited.sunColor)) {
            edited.sunColor = colour;
            SkyLabSunSphereRamps(*this);
            SkyLabDrawSphere(*this, kSkyLabSunSphere, true);
        }
        if (end) {
            SkyLabPaintColorSwatch(colour, Find("sun picker"), true);
            // previous still holds the colour from before the drag, as the drag steps changed
            // edited alone, so one undo takes back the whole drag.
            ApplyWorkingSettings(true, true);
        }
        return kStatusHandled;
    }
    // The tab handlers' results are not used: whatever they did, control goes on towards the
    // commit below.
    if (page == 1)
        HandleSunMoonTab(message);
    if (page == 2)
        HandleCloudsTab(message);
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->NameEqual("Hdri control")) {
        CAppl* appl = appl_;
        TrackHdriControl(appl && appl->CommandDown());
        return kStatusHandled;
    }
    if (page == 4)
        HandleHdriTab(message);
    if (page == 3)
        HandleAtmosphereTab(message);
    CommitToDocument();
    if (CSkyChangeHost* host = palette ? palette->host : nullptr) {
        host->EvaluateScene();
        host->NotifyObjectInfoChanged(4);
        host->InvalidateViews(1, 1);
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CEditSkyFog::TypedValue_(CUIMessage& message)
{
    CElement* control = nullptr;
    float value = 0.0f;
    // The popup asks for the neighbouring field; the message's class names the current one, and a
    // nonzero Par2 or Par3 turns the direction round.
    if (message.NameEqual("activate next te")) {
        if (SkyLabFindControl(*this, message.IDClass(), control, value) == kNoErr && control)
            ActivateNextField(int32_t(control->UserData0()), message.Par2() != 0 || message.Par3() != 0);
        return kStatusHandled;
    }
    // A typed value: the message names the text, its class the field.
    char* end = nullptr;
    const double typed = std::strtod(message.IDName(), &end);
    // strtod leaves end at the start when there is no number, so empty text changes nothing, while
    // 12abc is taken as 12. Infinity and NaN parse but are turned away by isfinite.
    if (end != message.IDName() && std::isfinite(typed) &&
        SkyLabFindControl(*this, message.IDClass(), control, value) == kNoErr && control) {
        // To hundredths, halves away from zero.
        const float rounded = float(std::round(typed * 100.0) / 100.0);
        SetControlValue(control, rounded, false, true, true);
        // This one value shapes the HDR image itself, so the image is convolved again before its
        // preview and the sky's are refreshed.
        if (page == 4 && control->UserData0() == 9) {
            ConvolveHdri(rounded);
            RefreshHdriPreview();
            ApplyWorkingSettings(true, false);
        }
    }
    return kStatusHandled;
}

// Answers notifications that belong to the window rather than to a tab. An empty result means the
// name is unknown here and the dispatch carries on.
std::optional<int32_t> CEditSkyFog::HandleOwnNotify_(CUIMessage& message)
{
    if (message.ClassEqual("slider text")) {
        CElement* control = nullptr;
        float value = 0.0f;
        if (SkyLabFindControl(*this, message.IDName(), control, value) == kNoErr && control) {
            // Remembered so that the Tab key goes on from the field just opened.
            currentField[page - 1] = int32_t(control->UserData0());
            SkyLabOpenValuePopup(*this, control, value);
        }
        return kStatusHandled;
    }
    for (int32_t t = 0; t < kSkyLabPageCount; ++t)
        if (message.NameEqual(("tab " + std::to_string(t + 1)).c_str())) {
            SelectTab(t + 1);
            return kStatusHandled;
        }
    for (const char* kind : {"sky ", "HDRI "})
        for (int32_t n = 1; n <= 5; ++n)
            if (message.NameEqual((kind + std::to_string(n) + " dot").c_str())) {
                // Par2 holds the memory's number and a nonzero Par3 asks to clear it. The first
                // letter of the name picks the kind: s for a sky memory, H for an HDRI one.
                const bool clear = message.Par3() != 0;
                if (kind[0] == 's')
                    RecallSkyMemory(message.Par2(), clear);
                else
                    RecallHdriMemory(message.Par2(), clear);
                return kStatusHandled;
            }
    // The lab's buttons: each answers for itself.
    using TButton = int32_t (*)(CEditSkyFog& lab, CUIMessage& message);
    // Built once and shared by later calls, so the entries capture nothing and get the lab as an
    // argument.
    static const TUINameTable<TButton> kButtons{
        {"sky 0 dot",
         [](CEditSkyFog& lab, CUIMessage&) {
             lab.LoadDefaultSky();
             return int32_t(kStatusHandled);
         }},
        {"sun light control",
         [](CEditSkyFog& lab, CUIMessage&) {
             lab.TrackSunControl();
             return int32_t(kStatusHandled);
         }},
        {"sky preview options",
         [](CEditSkyFog& lab, CUIMessage&) {
             lab.ShowButtonHighlight("sky preview options", true);
             lab.PreviewOptionsMenu(lab.PointerLocation());
             lab.ShowButtonHighlight("sky preview options", false);
             return int32_t(kStatusHandled);
         }},
        {"sky preview presets", [](CEditSkyFog& lab, CUIMessage&) { return lab.OpenPresetLibrary(); }},
        // A click renders the preview again from the lab's settings.
        {"sky preview",
         [](CEditSkyFog& lab, CUIMessage&) {
             lab.ApplyWorkingSettings(true, true);
             return int32_t(kStatusHandled);
         }},
        {"disable check",
         [](CEditSkyFog& lab, CUIMessage& m) { return lab.ToggleSunCheck_(m, lab.edited.sunLightFlagClear); }},
        {"link to view check",
         [](CEditSkyFog& lab, CUIMessage& m) { return lab.ToggleSunCheck_(m, lab.edited.sunLinkedToView); }},
        {"sun / moon",
         [](CEditSkyFog& lab, CUIMessage&) {
             // The moon stands opposite the sun.
             lab.edited.sunAboveHorizon = lab.edited.sunAboveHorizon ? 0 : 1;
             // Negating the three components turns the direction by 180 degrees: (0.6, 0.8, 0)
             // becomes (-0.6, -0.8, 0). The flag flips with it so the two stay in agreement.
             for (double& c : lab.edited.sunDirection)
                 c = -c;
             SkyLabDrawSphere(lab, kSkyLabSunSphere, true);
             SkyLabShowSunAngles(lab, true, true);
             lab.ApplyWorkingSettings(true, true);
             return int32_t(kStatusHandled);
         }},
    };
    if (const TButton* button = kButtons.Find(message.IDName()))
        return (*button)(*this, message);
    return std::nullopt;
}

// The field must be a byte of edited, as the apply step compares edited with previous; a flag kept
// elsewhere would change the check's picture alone.
int32_t CEditSkyFog::ToggleSunCheck_(CUIMessage& message, uint8_t& field)
{
    field = field ? 0 : 1;
    SkyLabSetCheckImage(Find(message.IDName()), field, true);
    ApplyWorkingSettings(true, true);
    return kStatusHandled;
}

// Finds the item the message names and drags its two sliders, one per direction. A match returns
// true even when the item is switched off, so the caller stops looking but nothing moves.
template <size_t N>
bool CEditSkyFog::TrackNamedItem(CUIMessage* message, const SItemLabel (&items)[N])
{
    for (const SItemLabel& i : items)
        if (message->NameEqual(i.item)) {
            if (i.allowed)
                SkyLabTrackItemLabel(*this, PointerLocation(), Find(i.horizontal), Find(i.vertical));
            return true;
        }
    return false;
}

namespace {

const char* const kEditSkyFogPreviews[2] = {"cloud preview stratus", "cloud preview cumulus"};

} // namespace

// Changes the lab's texture but neither saves undo nor applies; HandleCloudsTab does the first
// before this call and the second after it.
void CEditSkyFog::StepCloudTurbulence(bool up, int32_t layer)
{
    SkyLabStepLayerTurbulence(*this, layer, up);
    textureEdited[layer] = 1;
}

void CEditSkyFog::StepCloudComplexity(bool up, int32_t layer)
{
    SkyLabStepLayerComplexity(*this, layer, up);
    textureEdited[layer] = 1;
}

// Takes the texture of the document's sky as it stands now. Without a document sky, or a texture
// for that layer, nothing changes.
void CEditSkyFog::ResetCloudTexture(int32_t layer)
{
    if (!documentSky || !documentSky->CloudTextures[layer])
        return;
    documentSky->CloudTextures[layer]->CopyValuesTo(&layerTextures[layer]);
    if (CElement* preview = Find(kEditSkyFogPreviews[layer])) {
        preview->SetUserData0(4);
        preview->SetUserData1(0);
    }
    // edited carries its own copy of the texture's data, so it is brought in step when the layer's
    // texture is replaced.
    SkyLabShowCloudColors(*this, layer, layerTextures[layer].data);
    (layer == 0 ? edited.upperCloudTexture : edited.lowerCloudTexture) = layerTextures[layer].data;
}

int32_t CEditSkyFog::RandomizeCloudTexture(int32_t layer)
{
    CElement* preview = Find(kEditSkyFogPreviews[layer & 1]);
    C3dTexture& texture = layerTextures[layer & 1];
    if (!texture.IsValid() || !preview || !preview->IsValid())
        return 1;
    RandomizeTexture(&texture);
    texture.PrepareEvaluation(false);
    (layer == 0 ? edited.upperCloudTexture : edited.lowerCloudTexture) = texture.data;
    textureEdited[layer & 1] = 1;
    preview->SetUserData0(4);
    preview->SetUserData1(0);
    SkyLabShowCloudColors(*this, layer, texture.data);
    return kNoErr;
}

// Opens the texture editor on the lab's own texture, so the result is in layerTextures when it
// closes. The layer number is kept because the answer comes later as a message: closing sends edit
// skyfog, the dispatch hands it to CloudTextureEdited, and that reads the number. Other texture
// types and an absent editor are passed over quietly.
int32_t CEditSkyFog::EditCloudTexture(int32_t layer)
{
    C3dTexture& texture = layerTextures[layer & 1];
    CDTE2* editor = CDTE2::Current();
    if (texture.TypeCode() != FourCC("vltx") || !editor)
        return kStatusHandled;
    editedCloudLayer = layer & 1;
    editor->SetCloseMessage("edit skyfog");
    const int32_t error = editor->EditTexture(&texture);
    return error != kNoErr ? error : int32_t(kStatusHandled);
}

int32_t CEditSkyFog::CloudTextureEdited(const CUIMessage& message)
{
    // A nonzero Par0 means the texture is left as it is: neither the settings nor the preview take
    // anything over.
    if (message.CCFEntryParms::Par0() != 0)
        return kStatusHandled;
    const int32_t layer = editedCloudLayer;
    if (CElement* preview = Find(kEditSkyFogPreviews[layer])) {
        preview->SetUserData0(4);
        preview->SetUserData1(0);
    }
    SkyLabShowCloudColors(*this, layer, layerTextures[layer].data);
    (layer == 0 ? edited.upperCloudTexture : edited.lowerCloudTexture) = layerTextures[layer].data;
    textureEdited[layer] = 1;
    // The cloud textures are never animated.
    for (C3dTexture& texture : layerTextures)
        texture.DeleteAllTimelines(false);
    // No undo is saved here: SaveUndoState copies the layer textures as they stand, and by now
    // they already hold the edited look, so it would record the new state as the old one.
    ApplyWorkingSettings(true, false);
    return kStatusHandled;
}

int32_t CEditSkyFog::HandleCloudsTab(CUIMessage* message)
{
    SSkySettings& s = edited;
    const bool layerOn[2] = {s.upperLayerOn != 0, s.lowerLayerOn != 0};
    const bool any = layerOn[0] || layerOn[1];
    // The swatch loop compares this with >=, so it relies on the begin, track and end messages
    // having values from kUIMsgTrackBegin upward.
    const int32_t kind = message->MsgType();
    // Colour swatches: the start, the changes and the end of a pick.
    for (int32_t layer = 0; layer < 2 && kind >= CUIMessage::kUIMsgTrackBegin; ++layer)
        for (int32_t i = 0; i < 3; ++i) {
            const std::string name =
                "cloud color " + std::to_string(i) + (layer == 0 ? " stratus" : " cumulus");
            if (!message->NameEqual(name.c_str()))
                continue;
            if (!layerOn[layer])
                return kStatusHandled;
            // Saved once, before the first change to the texture, so undo returns to the look from
            // before the whole pick.
            if (kind == CUIMessage::kUIMsgTrackBegin)
                SaveUndoState();
            const CImVector colour(uint32_t(message->Par3()));
            if (CElement* swatch = Find(name.c_str()))
                swatch->SetUserData0(intptr_t(colour.Get()));
            SkyLabSetCloudColor(colour, layerTextures[layer].data, i);
            (layer == 0 ? s.upperCloudTexture : s.lowerCloudTexture) = layerTextures[layer].data;
            if (CElement* preview = Find(kEditSkyFogPreviews[layer])) {
                preview->SetUserData0(4);
                preview->SetUserData1(0);
            }
            textureEdited[layer] = 1;
            if (kind == CUIMessage::kUIMsgTrackEnd)
                SkyLabShowCloudColors(*this, layer, layerTextures[layer].data);
            return kStatusHandled;
        }
    if (kind != CUIMessage::kUIMsgNotify)
        return kStatusHandled;
    if (message->NameEqual("cloud check stratus") || message->NameEqual("cloud check cumulus")) {
        uint8_t& on = message->NameEqual("cloud check stratus") ? s.upperLayerOn : s.lowerLayerOn;
        on = on ? 0 : 1;
        SkyLabRefreshClouds(*this, true);
        ApplyWorkingSettings(true, true);
        return kStatusHandled;
    }
    const struct {
        const char* name;
        uint8_t* field;
        int32_t layer;
    } options[] = {
        {"cloud check shadows s", &s.upperLayerShadows, 0},    {"cloud check shadows c", &s.lowerLayerShadows, 1},
        {"cloud check link s", &s.upperLayerFollowsCamera, 0}, {"cloud check link c", &s.lowerLayerFollowsCamera, 1},
        {"cloud check fixed s", &s.upperLayerFixed, 0},        {"cloud check fixed c", &s.lowerLayerFixed, 1},
        {"cloud check sphere s", &s.upperLayerOnShell, 0},     {"cloud check sphere c", &s.lowerLayerOnShell, 1},
    };
    for (const auto& o : options)
        if (message->NameEqual(o.name)) {
            // An option can be flipped while either layer is on, but the preview is redone just
            // when its own layer is on: with cumulus alone shown, the stratus shadow check changes
            // its field and picture and nothing is rendered.
            if (any) {
                *o.field = *o.field ? 0 : 1;
                SkyLabSetCheckImage(Find(o.name), *o.field, true);
                if (layerOn[o.layer])
                    ApplyWorkingSettings(true, true);
            }
            return kStatusHandled;
        }
    for (int32_t layer = 0; layer < 2; ++layer) {
        const char* tag = layer == 0 ? " s" : " c";
        if (message->NameEqual((std::string("cloud dir active") + tag).c_str())) {
            // A click here stills the layer's wind: speed and turbulence go to 0 in the settings
            // and on their sliders together.
            if (any) {
                (layer == 0 ? s.windSpeed : s.lowerWindSpeed) = 0.0f;
                (layer == 0 ? s.windTurbulence : s.lowerWindTurbulence) = 0.0f;
                SkyLabSetSliderValue(Find((std::string("cloud dir speed") + tag).c_str()), 0.0f, true);
                SkyLabSetSliderValue(Find((std::string("cloud dir turbulence") + tag).c_str()), 0.0f, true);
                if (layerOn[layer])
                    ApplyWorkingSettings(true, true);
            }
            return kStatusHandled;
        }
        if (message->NameEqual((std::string("cloud dir scrubber") + tag).c_str())) {
            if (any) {
                SkyLabTrackWindDial(*this, PointerLocation(), layer == 0);
                if (layerOn[layer])
                    ApplyWorkingSettings(true, false);
            }
            return kStatusHandled;
        }
        const std::string prefix = std::string("cloud") + tag + " ";
        const struct {
            const char* button;
            int32_t action;  // 0 turbulence, 1 complexity, 2 reset
            bool up;
        } buttons[] = {{"plus turbulence", 0, true}, {"minus turbulence", 0, false}, {"plus complexity", 1, true},
                       {"minus complexity", 1, false}, {"reset", 2, false}, {"randomize", 3, false},
                       {"editor", 4, false}};
        for (const auto& b : buttons)
            if (message->NameEqual((prefix + b.button).c_str())) {
                // The editor is left out of the steps below, because its changes arrive later
                // through its closing message.
                if (layerOn[layer] && b.action == 4)
                    return EditCloudTexture(layer);
                if (layerOn[layer]) {
                    // Has to come before the step, since it copies the textures as they are; for
                    // that reason the apply below is told not to save again.
                    SaveUndoState();
                    if (b.action == 0)
                        StepCloudTurbulence(b.up, layer);
                    else if (b.action == 1)
                        StepCloudComplexity(b.up, layer);
                    else if (b.action == 3)
                        RandomizeCloudTexture(layer);
                    else
                        ResetCloudTexture(layer);
                    ApplyWorkingSettings(true, false);
                }
                return kStatusHandled;
            }
    }
    return kStatusHandled;
}

// Brings the lab sky, the preview sun and the preview in line with edited. Callers alter edited
// first and then call this; releaseDot takes the mark off the palette's memory dot, and a false
// saveUndo leaves the snapshot as it is.
void CEditSkyFog::ApplyWorkingSettings(bool releaseDot, bool saveUndo)
{
    if (releaseDot && palette)
        palette->UnmarkMemoryDot();
    SkyLabBeforeApply(*this);
    // Undo is saved while previous still holds the settings of the last apply; after the
    // assignment to previous below, it would store the new ones.
    if (saveUndo) {
        SaveUndoState();
        SkyLabBackupHDRI(*this);
    }
    // In animation mode the changed channels of the lab sky are keyed; the commit carries its
    // timelines into the document's sky.
    SSkyApplyContext context;
    if (document) {
        context.clock = &document->Clock();
        context.recordKeys = document->AnimationMode();
    }
    // The comparison of edited with previous decides which channels changed, so previous must not
    // be updated until this call is done.
    if (labSky && previewSun)
        ApplySkySettings(*labSky, edited, previous, *previewSun, context);
    if (document && document->AnimationMode())
        document->Clock().ExtendDurationToCurrent();
    previous = edited;
    if (previewSun)
        previewSun->SetName("sunlight");
    preview.PrepareSky();
    RestartPreview();
}

// Keeps one step of undo in buffers made on first use and then overwritten. It stores previous,
// the last applied settings, but the textures as they are now, so texture changes must be preceded
// by this call. A texture copy that cannot be allocated is skipped; a failed snapshot is reported.
int32_t CEditSkyFog::SaveUndoState()
{
    if (!heapSnapshot) {
        heapSnapshot = new (std::nothrow) SSkySettings();
        if (!heapSnapshot)
            return kErrOutOfMemory;
    }
    *heapSnapshot = previous;
    for (int32_t layer = 0; layer < 2; ++layer) {
        if (!heapTextures[layer])
            heapTextures[layer] = new (std::nothrow) C3dTexture;
        if (heapTextures[layer])
            layerTextures[layer].CopyValuesTo(heapTextures[layer]);
    }
    return kNoErr;
}

// Swaps the working state with the saved one, so a second undo is a redo. Say A was changed to B:
// the snapshot holds A and edited B; afterwards edited is A, previous and the snapshot are B, and
// the apply sees a change from B to A.
int32_t CEditSkyFog::UndoLastChange()
{
    if (hdriBackup && hdriBackup->HasPixels())
        return kNoErr;
    for (int32_t layer = 0; layer < 2; ++layer) {
        C3dTexture* copy = heapTextures[layer];
        if (!copy || copy == &layerTextures[layer])
            continue;
        // A third texture carries the old values across, since CopyValuesTo overwrites its target.
        C3dTexture swap;
        layerTextures[layer].CopyValuesTo(&swap);
        copy->CopyValuesTo(&layerTextures[layer]);
        swap.CopyValuesTo(copy);
        if (CElement* preview = Find(kEditSkyFogPreviews[layer])) {
            preview->SetUserData0(4);
            preview->SetUserData1(0);
        }
    }
    if (!heapSnapshot)
        return kNoErr;
    // The copy from before the swap tells which derived data is out of date; the phase table, the
    // sun's ramps, the moon's direction and the HDRI rotation are renewed for changed fields
    // alone.
    const SSkySettings before = edited;
    previous = edited;
    edited = *heapSnapshot;
    *heapSnapshot = previous;

    if (before.phaseHardness != edited.phaseHardness)
        SkyLabBuildPhaseTable(*this);
    if (!(before.sunColor == edited.sunColor))
        SkyLabSunSphereRamps(*this);
    if (before.moonPhaseAngle != edited.moonPhaseAngle || before.moonTilt != edited.moonTilt)
        SkyLabMoonPhaseDirection(*this, moonPhaseDirection);
    for (int32_t i = 0; i < 3; ++i)
        if (before.hdriAngles[i] != edited.hdriAngles[i]) {
            const float a = edited.hdriAngles[i];
            if (i == 0)
                SkyLabSetHdriX(*this, a);
            else if (i == 1)
                SkyLabSetHdriY(*this, a);
            else
                SkyLabSetHdriZ(*this, a);
        }
    std::swap(hdri, hdriBackup);
    RefreshControls();
    // Saving undo here would overwrite the snapshot that was just swapped and take away the way
    // back.
    ApplyWorkingSettings(true, false);
    return kNoErr;
}

// Copies the working state into the document in one direction: settings, moon picture, HDR image,
// cloud textures, sky keys, then the sun. w refers to edited, so the adjustments made first also
// show in the lab.
void CEditSkyFog::CommitToDocument()
{
    SSkySettings& w = edited;
    const SSkySettings& current = CurrentSkySettings();
    // A group that is switched off hands back the current settings' values, so numbers altered
    // while it was on do not reach the document once it is off.
    if (!w.illusionOn) {
        w.illusionBase = current.illusionBase;
        w.illusionMaximum = current.illusionMaximum;
    }
    if (!w.ringsOn) {
        w.secondaryRingsOn = 0;
        w.ringIntensity = current.ringIntensity;
        w.ringWidth = current.ringWidth;
    }
    // Three cases: phase off takes the current look back; phase on with a moved sphere computes
    // the angles from its direction; phase on and untouched keeps the current angles, so they are
    // not recomputed.
    if (!w.moonPhaseOn) {
        w.earthShine = current.earthShine;
        w.phaseHardness = current.phaseHardness;
        w.moonPhaseAngle = current.moonPhaseAngle;
        w.moonTilt = current.moonTilt;
    } else if (moonPhaseDirectionChanged) {
        // Facing the viewer the tilt is 0 rather than the arcsine of 0 / 0.
        SkyLabComputeMoonPhaseAngles(*this);
    } else {
        w.moonPhaseAngle = current.moonPhaseAngle;
        w.moonTilt = current.moonTilt;
    }
    // The blend group has no switch in the settings; the check's picture is its state, so it is
    // read from the element.
    if (!SkyLabIsCheckOn(Find("atmos check blend")))
        w.blendHaze = w.blendFog = 0;
    if (!celestialOn)
        w.starsOn = w.cometsOn = 0;
    // current may refer to what is overwritten here, so it must not be read after this line. The
    // settings are stored even when no document sky exists.
    SetCurrentSkySettings(w);
    if (!documentSky)
        return;
    if (labSky && labSky->MoonImage && labSky->MoonImage != documentSky->MoonImage)
        documentSky->SetMoonImage(labSky->MoonImage);
    GiveHdriSettings();
    // Values are copied into the document's own image rather than the pointer being swapped, so
    // each side keeps its image. hdriFlags[1] off sets the document's image to its defaults.
    if (C3dHDRImage* image = documentSky->HdrImage; image && hdri && image != hdri) {
        if (w.hdriFlags[1])
            C3dHDRImage::CopyValues(image, hdri);
        else
            image->SetDefaults();
        documentSky->HdrImageId = image->ResourceId();
    }
    for (int32_t layer = 0; layer < 2; ++layer) {
        C3dTexture* target = documentSky->CloudTextures[layer];
        // Copying is skipped when the document already uses this very texture.
        if (!target || target == &layerTextures[layer])
            continue;
        layerTextures[layer].SetName(layer == 0 ? "high cloud texture" : "low cloud texture");
        layerTextures[layer].CopyValuesTo(target);
    }
    // The lab's keys, then the preview sun's values and keys; a failure ends the commit.
    if (labSky && labSky != documentSky && labSky->CopyTimelinesTo(documentSky) != kNoErr)
        return;
    bool sunMoved = false;
    if (previewSun && documentSun && previewSun != documentSun) {
        // Compared before CopySunLight, which brings the document's sun into line and would hide
        // the move.
        sunMoved = !(previewSun->sunVector == documentSun->sunVector);
        if (CopySunLight(*previewSun, *documentSun) != kNoErr)
            return;
        documentSun->SetName("sunlight");
        if (previewSun->CopyTimelinesTo(documentSun) != kNoErr)
            return;
    }
    if (!palette)
        return;
    if (sunMoved && palette->host)
        palette->host->SetRedrawFlags(0x10);
    RefreshSkyFromSettings(palette, true);
}

void CEditSkyFog::RefreshControls()
{
    // page is shared with the helper functions, so the loop walks it through the tabs and puts it
    // back afterwards. Leaving the loop early would leave the wrong tab current.
    const int32_t shown = page;
    for (int32_t p = 1; p <= kSkyLabPageCount; ++p) {
        page = p;
        for (CElement* control : controls[size_t(p - 1)]) {
            const SSkyLabControl* row = control ? SkyLabControlRow(p, int32_t(control->UserData0())) : nullptr;
            const void* field = row ? SkyLabControlValue(*this, *row) : nullptr;
            if (field && control->Descendency())
                SkyLabSetSliderValue(control, SkyLabStoredValue(*row, field), false);
        }
    }
    page = shown;
    SkyLabRefreshCelestial(*this, false);
    SkyLabRefreshMoonPhase(*this, false);
    SkyLabRefreshShadow(*this, false);
    SkyLabRefreshVisible(*this, false);
    SkyLabRefreshClouds(*this, false);
    SkyLabShowCloudColors(*this, 0, layerTextures[0].data);
    SkyLabShowCloudColors(*this, 1, layerTextures[1].data);
    // This state lives in the picture alone, so a refresh has nothing to read it back from and
    // turns the check on.
    SkyLabSetCheckImage(Find("atmos check blend"), 1, false);
    SkyLabSetCheckImage(Find("disable check"), edited.sunLightFlagClear, false);
    SkyLabSetCheckImage(Find("link to view check"), edited.sunLinkedToView, false);
    for (void (*refresh)(CSkyLab&, bool) : {&SkyLabRefreshRainbows, &SkyLabRefreshVolumetric, &SkyLabRefreshBlend,
                                           &SkyLabRefreshFog, &SkyLabRefreshHaze, &SkyLabRefreshPerspective})
        refresh(*this, false);
    SkyLabShowSunAngles(*this, true, false);
    SkyLabShowHdriAngles(*this, true, false);
    for (ESkyLabSphere w : {kSkyLabSunSphere, kSkyLabCelestialSphere, kSkyLabHdriSphere, kSkyLabMoonPhaseSphere})
        SkyLabDrawSphere(*this, w, false);
    // The helpers above get false where click handlers pass true; one invalidation of the root
    // then redraws the window as a whole.
    if (root)
        root->Invalidated(true);
}

bool CEditSkyFog::OptionKeyHeld() const
{
    CAppl* appl = appl_;
    return appl && appl->OptionDown();
}

// Follows a drag on the sun ball. The direction is copied first and compared exactly afterwards,
// so a click that moves nothing leaves the undo state and the preview alone. Returns 1 when the
// ball is absent or tracking fails.
int32_t CEditSkyFog::TrackSunControl()
{
    CElement* ball = Find("sun light control");
    if (!ball)
        return 1;
    const double before[3] = {edited.sunDirection[0], edited.sunDirection[1], edited.sunDirection[2]};
    if (SkyLabTrackSphere(*this, kSkyLabSunSphere, ball->FulcrumDesktopToLocal(PointerLocation())) != 0)
        return 1;
    if (before[0] != edited.sunDirection[0] || before[1] != edited.sunDirection[1] ||
        before[2] != edited.sunDirection[2]) {
        SkyLabShowSunAngles(*this, true, true);
        ApplyWorkingSettings(true, true);
    }
    return kNoErr;
}

int32_t CEditSkyFog::HandleSunMoonTab(CUIMessage* message)
{
    SSkySettings& s = edited;
    if (message->MsgType() == CUIMessage::kUIMsgTrackEnd) {
        const bool ambient = message->NameEqual("ambient color");
        if (ambient || message->NameEqual("sky dome color")) {
            const CImVector colour(uint32_t(message->Par3()));
            (ambient ? s.ambientColor : s.domeColor) = colour;
            SkyLabPaintColorSwatch(colour, Find(message->IDName()), true);
            ApplyWorkingSettings(true, true);
        }
    }
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return kStatusHandled;
    // The tab's checks and controls, each bound once; the rings and the illusion answer only
    // while the sun and moon are shown, the stars and comets only while the sky is celestial.
    using TControl = int32_t (*)(CEditSkyFog& lab, SSkySettings& s, CUIMessage& message);
    // Shared by later calls like the button table, so the entries capture nothing; the lab and its
    // settings come in as arguments each time.
    static const TUINameTable<TControl> kControls{
        {"moon editor", [](CEditSkyFog& lab, SSkySettings&, CUIMessage&) { return lab.OpenMoonPictures(); }},
        {"celestial check",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage&) {
             return lab.ToggleCheck_(lab.celestialOn, &SkyLabRefreshCelestial);
         }},
        {"visible check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             // The field has the opposite sense of the check's name: 1 hides the sun and moon, so
             // the rings and the illusion test it for 0.
             return lab.ToggleCheck_(s.sunAndMoonHidden, &SkyLabRefreshVisible);
         }},
        {"illusion check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return s.sunAndMoonHidden == 0 ? lab.ToggleCheck_(s.illusionOn, &SkyLabRefreshIllusion)
                                            : int32_t(kStatusHandled);
         }},
        {"rings check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return s.sunAndMoonHidden == 0 ? lab.ToggleCheck_(s.ringsOn, &SkyLabRefreshRings)
                                            : int32_t(kStatusHandled);
         }},
        {"phase check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return lab.ToggleCheck_(s.moonPhaseOn, &SkyLabRefreshMoonPhase);
         }},
        {"shadow check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return lab.ToggleCheck_(s.skyShadows, &SkyLabRefreshShadow);
         }},
        {"soft shadow check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return lab.ToggleCheck_(s.softShadows, &SkyLabRefreshShadow);
         }},
        {"secondary rings check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage& m) {
             if (s.sunAndMoonHidden == 0 && s.ringsOn) {
                 s.secondaryRingsOn = s.secondaryRingsOn ? 0 : 1;
                 SkyLabSetCheckImage(lab.Find(m.IDName()), s.secondaryRingsOn, true);
                 lab.ApplyWorkingSettings(true, true);
             }
             return int32_t(kStatusHandled);
         }},
        {"moon image check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage& m) {
             s.moonPictureOn = s.moonPictureOn ? 0 : 1;
             SkyLabSetCheckImage(lab.Find(m.IDName()), s.moonPictureOn, true);
             SkyLabDrawMoonPhase(lab, true);
             lab.ApplyWorkingSettings(true, true);
             return int32_t(kStatusHandled);
         }},
        {"random check", [](CEditSkyFog& lab, SSkySettings&, CUIMessage&) { return lab.ChooseStarSeed_(true); }},
        {"custom check", [](CEditSkyFog& lab, SSkySettings&, CUIMessage&) { return lab.ChooseStarSeed_(false); }},
        {"stars check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return lab.ToggleCount_(s.starsOn, s.starCount, &SkyLabRefreshStars);
         }},
        {"comets check",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage&) {
             return lab.ToggleCount_(s.cometsOn, s.cometCount, &SkyLabRefreshComets);
         }},
        {"moon phase control",
         [](CEditSkyFog& lab, SSkySettings& s, CUIMessage& m) {
             return lab.TrackSphereControl_(m, kSkyLabMoonPhaseSphere, s.moonPhaseOn != 0);
         }},
        {"celestial control",
         [](CEditSkyFog& lab, SSkySettings&, CUIMessage& m) {
             // The sphere counts as enabled while its element has an opacity other than 0;
             // celestialOn is not consulted.
             const auto* image = dynamic_cast<CImElement*>(lab.Find(m.IDName()));
             return lab.TrackSphereControl_(m, kSkyLabCelestialSphere, image && image->ImOpacity() != 0.0f);
         }},
    };
    if (const TControl* control = kControls.Find(message->IDName()))
        return (*control)(*this, s, *message);
    const SItemLabel items[] = {
        {"visible item", "disk i slider", "glow i slider", s.sunAndMoonHidden != 1},
        {"illusion item", "illusion s slider", "illusion a slider", s.illusionOn != 0},
        {"ring item", "ring a slider", "ring r slider", s.ringsOn != 0},
        {"stars item", "stars i slider", "stars a slider", s.starsOn != 0},
        {"comets item", "comets i slider", "comets a slider", s.cometsOn != 0},
    };
    TrackNamedItem(message, items);
    return kStatusHandled;
}

// Flips a byte, lets the group redraw from the new value, then applies. The field may also be
// celestialOn, which is not in the settings; the commit turns it into starsOn and cometsOn by
// clearing both when it is off.
int32_t CEditSkyFog::ToggleCheck_(uint8_t& field, void (*refresh)(CSkyLab&, bool))
{
    field = field ? 0 : 1;
    refresh(*this, true);
    ApplyWorkingSettings(true, true);
    return kStatusHandled;
}

int32_t CEditSkyFog::ChooseStarSeed_(bool random)
{
    if (celestialOn) {
        SSkySettings& s = edited;
        // Custom is -1, random is 0, and random with the Option key held takes a seed made from
        // the current time.
        s.starSeed = !random ? -1 : (OptionKeyHeld() ? SkyLabRandomStarSeed(CurrentCalendarTime()) : 0);
        SkyLabSetCheckImage(Find("random check"), random ? 1 : 0, true);
        SkyLabSetCheckImage(Find("custom check"), random ? 0 : 1, true);
        ApplyWorkingSettings(true, true);
    }
    return kStatusHandled;
}

int32_t CEditSkyFog::ToggleCount_(uint8_t& on, int32_t& count, void (*refresh)(CSkyLab&, bool))
{
    if (celestialOn) {
        on = on ? 0 : 1;
        // Switching on with a count of 0 would show nothing, so it becomes 1. Switching off keeps
        // the count for next time.
        if (on && count == 0)
            count = 1;
        refresh(*this, true);
        ApplyWorkingSettings(true, true);
    }
    return kStatusHandled;
}

int32_t CEditSkyFog::TrackSphereControl_(CUIMessage& message, ESkyLabSphere sphere, bool allowed)
{
    CElement* ball = Find(message.IDName());
    if (ball && allowed && SkyLabTrackSphere(*this, sphere, ball->FulcrumDesktopToLocal(PointerLocation())) == 0)
        ApplyWorkingSettings(true, true);
    return kStatusHandled;
}

int32_t CEditSkyFog::HandleAtmosphereTab(CUIMessage* message)
{
    SSkySettings& s = edited;
    if (message->MsgType() == CUIMessage::kUIMsgTrackEnd) {
        const bool fog = message->NameEqual("atmos color fog");
        if (fog || message->NameEqual("atmos color haze")) {
            const CImVector colour(uint32_t(message->Par3()));
            (fog ? s.fogColor : s.hazeColor) = colour;
            SkyLabPaintColorSwatch(colour, Find(message->IDName()), true);
            ApplyWorkingSettings(true, true);
        }
    }
    // Read once, before the switches, because the blend check has no field in the settings. The
    // dependent checks and the drag item use this value.
    const bool blend = SkyLabIsCheckOn(Find("atmos check blend"));
    // A switch of the settings toggled, its group refreshed, the apply step run.
    const struct {
        const char* name;
        uint8_t* field;
        void (*refresh)(CSkyLab&, bool);
    } switches[] = {
        {"atmos check rainbows", &s.rainbows, &SkyLabRefreshRainbows},
        {"atmos check vol", &s.volumetricOn, &SkyLabRefreshVolumetric},
        {"atmos check fog", &s.fogOn, &SkyLabRefreshFog},
        {"atmos check haze", &s.hazeOn, &SkyLabRefreshHaze},
        {"atmos check pers", &s.perspectiveOn, &SkyLabRefreshPerspective},
    };
    for (const auto& w : switches)
        if (message->NameEqual(w.name)) {
            *w.field = *w.field ? 0 : 1;
            w.refresh(*this, true);
            ApplyWorkingSettings(true, true);
            return kStatusHandled;
        }
    // A check that only works while its group is on: its image and its switch toggled.
    const struct {
        const char* name;
        uint8_t* field;
        // Whether the group the check depends on is switched on; if not, the message is still
        // consumed.
        bool allowed;
    } dependents[] = {
        {"atmos check secondary", &s.secondaryRainbow, s.rainbows != 0},
        {"atmos check blend fog", &s.blendFog, blend},
        {"atmos check blend haze", &s.blendHaze, blend},
    };
    for (const auto& d : dependents)
        if (message->NameEqual(d.name)) {
            if (d.allowed) {
                *d.field = *d.field ? 0 : 1;
                SkyLabSetCheckImage(Find(d.name), *d.field, true);
                ApplyWorkingSettings(true, true);
            }
            return kStatusHandled;
        }
    if (message->NameEqual("atmos check blend")) {
        SkyLabSetCheckImage(Find("atmos check blend"), blend ? 0 : 1, true);
        SkyLabRefreshBlend(*this, true);
        ApplyWorkingSettings(true, true);
        return kStatusHandled;
    }
    const SItemLabel items[] = {
        {"atmos item rainbows", "atmos slider radius", "atmos slider opacity", s.rainbows != 0},
        {"atmos item vol", "atmos slider density", "atmos slider quality", s.volumetricOn != 0},
        {"atmos item blend", "atmos slider color", "atmos slider luminance", blend},
        {"atmos item fog", "atmos slider fog density", "atmos slider fog thick", s.fogOn != 0},
        {"atmos item haze", "atmos slider haze density", "atmos slider haze thick", s.hazeOn != 0},
    };
    if (TrackNamedItem(message, items))
        return kStatusHandled;
    const char* const labels[3] = {"atmos slider pers r", "atmos slider pers g", "atmos slider pers b"};
    const char* const fields[3] = {"atmos text pers r", "atmos text pers g", "atmos text pers b"};
    for (int32_t c = 0; c < 3; ++c)
        if (message->NameEqual(labels[c])) {
            if (CElement* field = Find(fields[c]); field && s.perspectiveOn)
                SkyLabTrackDragLabel(*this, PointerLocation(), field);
            return kStatusHandled;
        }
    return kStatusHandled;
}

// Command-Z undoes. Tab moves to the next value, Shift-Tab to the one before, but not while the
// value popup is open, which asks for its neighbour through its own message. The page test
// protects the array index, as page is 0 before the first tab.
int32_t CEditSkyFog::HandleKeyDown(CPlatformData& data)
{
    if (Visible() && data.CommandWasDown() && (data.KeyCode() == 'Z' || data.KeyCode() == 'z'))
        return UndoLastChange();
    if (Visible() && page >= 1 && data.KeyCode() == VK_TAB && !ValuePopupVisible())
        return SkyLabActivateNextValue(*this, currentField[page - 1], data.ShiftWasDown()) == kStatusHandled
                   ? kStatusHandled
                   : kNoErr;
    return CUIHostCanvas::HandleKeyDown(data);
}

int32_t CEditSkyFog::HandleButtonDown(CPlatformData& data)
{
    // An open popup is closed before the window sees the click, so that the click acts on a lab
    // without it.
    SkyLabCloseValuePopupForClick(*this);
    return CUIHostCanvas::HandleButtonDown(data);
}

// Creates what is not there yet, so a repeated call keeps the sky, the image and the scene. The
// order matters: the layer textures go into the sky, the scene is made to the preview element's
// size, and then the sky is given to the preview.
int32_t CEditSkyFog::CreateWorkObjects()
{
    if (!labSky) {
        labSky = new (std::nothrow) C3dSky;
        if (!labSky)
            return kErrOutOfMemory;
        labSky->SetDefaults();
        for (int32_t layer = 0; layer < 2; ++layer) {
            // The extra reference goes with the sky's pointer to a texture it does not own; the
            // destructor empties these slots before deleting the sky.
            layerTextures[layer].Reference();
            labSky->CloudTextures[layer] = &layerTextures[layer];
        }
    }
    if (!hdri)
        if (const int32_t err = CreateHDRImageInto(hdri))
            return err;
    CElement* element = Find("sky preview");
    if (!element)
        return kErrUnexpectedType;
    if (!preview.OwnImage()) {
        previewRect = element->Location();
        if (const int32_t err = preview.SetupScene(previewRect.Width(), previewRect.Height(), true))
            return err;
        preview.SetImage(preview.OwnImage());
        preview.SetImageElement(element);
        if (auto* image = dynamic_cast<CImElement*>(element); image && preview.OwnImage()) {
            image->SetImage(preview.OwnImage(), true, true, false, false, false);
            image->SetImUseAlpha(false, false);
        }
    }
    preview.SetSky(labSky);
    // Borrowed from the preview's scene, so it is fetched once that scene exists and is not
    // deleted here; it may be null.
    previewSun = preview.SunLight();
    if (previewSun)
        previewSun->SetName("sunlight");
    return kNoErr;
}
